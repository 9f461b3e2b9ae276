// Slot math: machine definitions (reel strips, pay tables, paylines), line
// evaluation and the drawing of one spin. Pure computation: no storage.
//
// Threads: the machine definitions are built once on first use and then only
// read; play() uses only the Random it is given.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "server/slot/Paylines.h"
#include "server/slot/Random.h"

namespace gameserver::slot {

constexpr uint8_t kBonusIcon = 12;
constexpr int kIconCount = 14;    // ids 0-13 are drawn on every machine
constexpr int kMaxCascadeSteps = 12;  // keeps reply 12 of the cascade machine inside one batch

constexpr size_t kMaxLines = 50;      // the longest payline table
constexpr size_t kMaxWildReward = 15;  // cells of the matrix that can turn wild

using Cells = std::array<uint8_t, 20>;
using PayRow = std::array<int32_t, 6>;  // by run length 0-5

// A list of at most N items held in place, so that drawing and evaluating a
// spin never touches the heap. Only the items in use are copied.
template <class T, size_t N>
class FixedList {
  static_assert(std::is_trivially_destructible_v<T>, "items are dropped without being destroyed");

 public:
  // Leaves the room as it is even when value-initialised (T{} of a holder):
  // only the items in use are ever read.
  FixedList() noexcept {}
  FixedList(const FixedList& o) : n_(0) { copyFrom(o); }
  FixedList(std::initializer_list<T> items) { *this = items; }
  FixedList& operator=(std::initializer_list<T> items) {
    if (items.size() > N) throw std::length_error("fixed list is too short");
    n_ = 0;
    for (const T& x : items) new (data() + n_++) T(x);
    return *this;
  }
  FixedList& operator=(const FixedList& o) {
    if (this != &o) copyFrom(o);
    return *this;
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  static constexpr size_t capacity() { return N; }
  T* data() { return std::launder(reinterpret_cast<T*>(raw_)); }
  const T* data() const { return std::launder(reinterpret_cast<const T*>(raw_)); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + n_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + n_; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[n_ - 1]; }
  const T& back() const { return data()[n_ - 1]; }
  void clear() { n_ = 0; }
  void push_back(const T& x) { emplace_back(x); }
  template <class... A>
  T& emplace_back(A&&... a) {
    if (n_ == N) throw std::length_error("fixed list is full");
    T* p = new (data() + n_) T{std::forward<A>(a)...};
    ++n_;
    return *p;
  }
  // Appends an item made by default-initialisation (T, not T{}): the members
  // without initialisers are left for the caller to set.
  T& append() {
    if (n_ == N) throw std::length_error("fixed list is full");
    T* p = new (data() + n_) T;
    ++n_;
    return *p;
  }
  void assign(size_t n, const T& x) {
    if (n > N) throw std::length_error("fixed list is too short");
    if constexpr (sizeof(T) == 1 && std::is_trivially_copyable_v<T> && N <= 64) {
      std::memset(raw_, static_cast<unsigned char>(x), N);  // the whole room: a fixed size needs no call
    } else if constexpr (sizeof(T) == 1 && std::is_trivially_copyable_v<T>) {
      std::memset(raw_, static_cast<unsigned char>(x), n);
    } else {
      for (size_t i = 0; i < n; ++i) new (data() + i) T(x);
    }
    n_ = n;
  }
  void resize(size_t n) {
    if (n > N) throw std::length_error("fixed list is too short");
    for (size_t i = n_; i < n; ++i) new (data() + i) T{};
    n_ = n;
  }

 private:
  void copyFrom(const FixedList& o) {
    if constexpr (std::is_trivially_copyable_v<T> && sizeof raw_ <= 64) {
      std::memcpy(raw_, o.raw_, sizeof raw_);  // the whole room: a fixed size needs no call
    } else if constexpr (std::is_trivially_copyable_v<T>) {
      if (o.n_) std::memcpy(raw_, o.raw_, o.n_ * sizeof(T));
    } else {
      for (size_t i = 0; i < o.n_; ++i) new (data() + i) T(o[i]);
    }
    n_ = o.n_;
  }
  size_t n_ = 0;
  alignas(T) unsigned char raw_[N * sizeof(T)];
};

template <class T, size_t N>
bool operator==(const FixedList<T, N>& a, const FixedList<T, N>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

struct LineTables;  // per machine: what each icon does on a line, and pays by the first three cells

struct MachineDef {
  int index = 0;           // MACHINE_INDEX: 0-3 video, 5-8 classic list
  const char* name = "";
  bool classicList = false;  // spun with 1002
  int classicIndex = -1;     // position in the classic list
  std::array<uint8_t, 5> rowsPerColumn{};
  size_t matrixCells = 15;   // cells sent in the matrix (15 or 20)
  std::vector<LineCells> lines;
  std::vector<LineCells> reverseLines;  // right-to-left lines of the four-row free spins (egypt)
  std::vector<std::vector<uint8_t>> reels;
  std::array<PayRow, kIconCount> pays{};  // in line bets; a line bet is the total bet / line count
  std::vector<uint8_t> wilds;             // substitute for every paying icon on lines
  std::vector<uint8_t> freeSpinWilds;     // wilds during free spins
  PayRow scatterPays{};                   // in total bets, by bonus-icon count
  std::array<uint8_t, 6> freeSpinsFor{};  // free spins started by a bonus-icon count (0 = none)
  bool cascade = false;          // winning cells drop out and the reels refill (video 2)
  bool wildReward = false;       // random cells turn wild after the stop (video 0)
  bool bloodMoon = false;        // icon 13 on the last reel shows 3 as 1 and 4 as 2 (classic 0)
  bool columnMultiplier = false; // a wild on a winning line multiplies it by its column + 1 (classic 1)
  bool pumpkins = false;         // icon 13 is a collectible (egypt)
  // Video machines: three or more bonus icons on a paid spin open the box
  // selector; each box hides this many free spins (shuffled per trigger).
  std::array<uint8_t, 4> selectorCounts{};
  // Free spins of video 1: reels 1-3 each turn into one big wild with odds
  // 1 in bigWildOdds (0: never).
  uint32_t bigWildOdds = 0;
  bool ninjaLists = false;       // free-spin replies carry the three ninja lists
  // Classic 0: a reel showing the vampire (icon 1, or 3 under the blood moon)
  // on every row stands wild on the lines of that spin (the reel feature).
  bool vampireReels = false;
  // Ninja free spins: every ninja (icon 13) throws this many shadow clones to
  // other cells, which turn into ninjas before the lines are paid.
  int ninjaClones = 0;
  std::vector<uint8_t> blockers; // icons that pay nothing and end a line
  // Built from the fields above by prepareTables once the machine is set up
  // (a copy whose fields change afterwards needs prepareTables again).
  std::shared_ptr<const LineTables> tables;

  bool cellUsed(size_t cell) const { return cell < 20 && cell / 5 < rowsPerColumn[cell % 5]; }
  int rowsOf(int column) const { return rowsPerColumn[static_cast<size_t>(column)]; }
};

// MACHINE_INDEX -> definition; nullptr for 4 and anything outside 0-8.
const MachineDef* machineByIndex(int index);
// The classic-list entry 0-3 -> definition.
const MachineDef* classicMachine(int classicIndex);
const std::vector<const MachineDef*>& allMachines();
// Builds m.tables from its icons, wilds, blockers and pays; evaluation builds
// them on the spot (slowly) for a machine that has none.
void prepareTables(MachineDef& m);

using LineFlags = FixedList<uint8_t, kMaxLines>;

struct LineResult {
  LineFlags wins;   // per line, 1 when it pays
  LineFlags masks;  // per line, bit i = cells[i] of the line takes part
  int64_t pay = 0;             // in line bets
  uint64_t paying = 0;         // bit k set when line k pays (tables of up to 64 lines)
};

// Evaluates `lines` on a matrix: a line pays the longest run from its first
// cell of one icon, wilds standing in; a run of wilds alone pays as icon 0
// when that pays more. The bonus icon and blockers end a run.
LineResult evaluateLines(const MachineDef& m, const Cells& cells, const std::vector<LineCells>& lines, bool freeSpin);
// The same into `out` (every field replaced).
void evaluateLinesInto(LineResult& out, const MachineDef& m, const Cells& cells, const std::vector<LineCells>& lines,
                       bool freeSpin);
// Classic 0: the reels whose every row shows the vampire (1, or 3 under the
// blood moon); all false on other machines.
std::array<bool, 5> vampireReels(const MachineDef& m, const Cells& cells);
// Bonus icons among the cells the machine shows.
int countBonus(const MachineDef& m, const Cells& cells);

struct CascadeStep {
  Cells cells{};
  LineFlags masks;             // non-zero where the line wins in this step
  int64_t amount = 0;          // running total of the spin's coins up to this step
};

struct Outcome {
  int machine = 0;
  bool freeSpin = false;
  Cells cells{};  // the matrix sent (final icons)
  std::array<bool, 5> bigWild{};   // video 1 free spins: reels standing as one big wild
  std::array<bool, 5> vampireReel{};  // classic 0: reels of vampires standing wild
  bool reelFeature() const { return vampireReel[0] || vampireReel[1] || vampireReel[2] || vampireReel[3] || vampireReel[4]; }
  // Ninja free spins, by cell: 1 where a ninja stood (a clone source) and 1
  // where a clone landed (the cell then holds 13 in `cells`).
  std::array<uint8_t, 20> ninjaCells{}, cloneCells{};
  int bonusCount = 0;
  int freeSpinsAwarded = 0;
  int pumpkins = 0;
  int64_t linePay = 0;     // line bets won over every step and direction
  int64_t scatterPay = 0;  // total bets won by bonus icons
  int64_t win = 0;         // coins for the bet
  // The lists last: a new outcome then sets their counts and leaves their room alone.
  LineResult lines;
  LineResult reverse;  // egypt free spins: the right-to-left lines
  FixedList<std::pair<uint8_t, uint8_t>, kMaxWildReward> wildReward;  // (cell, icon shown before it turned wild)
  FixedList<CascadeStep, kMaxCascadeSteps> steps;                     // cascade machine: at least one
};

// Stops every reel at a uniformly drawn position and reads the columns.
Cells drawCells(const MachineDef& m, Random& rng, std::array<uint32_t, 5>* stops = nullptr);

// Outcomes a test server may force on a spin instead of drawing them.
struct Forced {
  bool useCells = false;
  Cells cells{};              // lands on exactly these icons; cascades refill from above stop 0
  bool bonusTrigger = false;  // bonus icons on the middle row of reels 0, 1 and 2
  bool wildReward = false;    // video 0: the middle row of reels 1-3 turns wild
  bool bigWilds = false;      // video 1 free spins: reels 1 and 3 stand as big wilds
  bool jackpot = false;       // classic list paid spin: wins its jackpot pool
};

// Everything the grid pays for `bet`, cascades and features included.
Outcome play(const MachineDef& m, int64_t bet, bool freeSpin, Random& rng, const Forced* forced = nullptr);
// The same into `o`, which must be as newly made (the simulator keeps its
// outcomes in place).
void playInto(Outcome& o, const MachineDef& m, int64_t bet, bool freeSpin, Random& rng, const Forced* forced = nullptr);
// A matrix of the machine that pays nothing and shows no bonus icon.
Cells losingCells(const MachineDef& m);
// Coins for a line-bet and total-bet amount at `bet` (integer, rounded down).
int64_t coinsFor(const MachineDef& m, int64_t bet, int64_t linePay, int64_t scatterPay);

// The bets a machine accepts, derived from the player's video ladder.
std::vector<int32_t> ladderFor(const MachineDef& m, const std::vector<int32_t>& videoLadder, int classicDivisor,
                               int fourRowDivisor);

}  // namespace gameserver::slot
