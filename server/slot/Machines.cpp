// The eight machines' reel strips and pay tables. Returns were set with
// tidemarrow-sim (see server/README.md, "Spins").
#include <algorithm>
#include <cmath>

#include "server/slot/Slot.h"

namespace gameserver::slot {

namespace {

// How often each icon 0-13 stands on one reel.
using IconCounts = std::array<int, kIconCount>;

// Spreads every icon evenly over the strip so that equal icons, and above all
// the bonus icon, never bunch up in one window.
std::vector<uint8_t> buildStrip(const IconCounts& counts) {
  struct Slot {
    double key;
    uint8_t icon;
  };
  int total = 0;
  for (int n : counts) total += n;
  std::vector<Slot> slots;
  for (int icon = 0; icon < kIconCount; ++icon) {
    int n = counts[static_cast<size_t>(icon)];
    for (int k = 0; k < n; ++k)
      slots.push_back({(k + 0.5 + 0.37 * icon / kIconCount) * total / n, static_cast<uint8_t>(icon)});
  }
  std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.key < b.key; });
  std::vector<uint8_t> strip;
  for (const Slot& s : slots) strip.push_back(s.icon);
  return strip;
}

// A run of `length` equal icons put into the middle of a strip, so that a
// whole reel can show it.
std::vector<uint8_t> withStack(std::vector<uint8_t> strip, uint8_t icon, int length) {
  strip.insert(strip.begin() + static_cast<long>(strip.size() / 2), static_cast<size_t>(length), icon);
  return strip;
}

// Base pay table in line bets for runs of 3, 4 and 5; scaled per machine.
struct BasePay {
  int three, four, five;
};

std::array<PayRow, kIconCount> scaledPays(const std::array<BasePay, kIconCount>& base, int percent) {
  std::array<PayRow, kIconCount> out{};
  for (size_t i = 0; i < base.size(); ++i) {
    auto scale = [percent](int v) { return v == 0 ? 0 : std::max(1, static_cast<int>(std::lround(v * percent / 100.0))); };
    out[i] = {0, 0, 0, scale(base[i].three), scale(base[i].four), scale(base[i].five)};
  }
  return out;
}

// Pays shared by the machines: 0 wild, 1 the richest icon ... 11 the poorest;
// 12 the bonus icon pays as a scatter; 13 as set per machine.
const std::array<BasePay, kIconCount> kVideoPays{{
    {50, 200, 1000},  // 0 wild
    {25, 100, 500},   // 1
    {20, 80, 300},    // 2
    {15, 60, 200},    // 3
    {12, 50, 150},    // 4
    {10, 30, 100},    // 5
    {8, 25, 80},      // 6
    {6, 20, 60},      // 7
    {5, 15, 50},      // 8
    {5, 12, 40},      // 9
    {4, 10, 30},      // 10
    {3, 8, 25},       // 11
    {0, 0, 0},        // 12 bonus
    {0, 0, 0},        // 13
}};

//                              0  1  2  3  4  5  6  7  8  9 10 11 12 13
const IconCounts kVideoReel{{2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 6, 6, 2, 0}};

MachineDef video(int index, const char* name, int payPercent) {
  MachineDef m;
  m.index = index;
  m.name = name;
  m.rowsPerColumn = {3, 3, 3, 3, 3};
  m.matrixCells = 15;
  m.lines = cellsOf(standardLines());
  for (int c = 0; c < 5; ++c) m.reels.push_back(buildStrip(kVideoReel));
  m.pays = scaledPays(kVideoPays, payPercent);
  m.wilds = {0};
  m.scatterPays = {0, 0, 0, 2, 10, 50};
  m.selectorCounts = {8, 8, 8, 8};  // the selectors' own count for a free-spin box
  return m;
}

std::vector<MachineDef> build() {
  std::vector<MachineDef> all;

  MachineDef v0 = video(0, "video 0 (wild reward)", 308);
  v0.wildReward = true;
  all.push_back(v0);

  MachineDef v1 = video(1, "video 1 (big wilds)", 363);
  v1.bigWildOdds = 30;
  all.push_back(v1);

  MachineDef v2 = video(2, "video 2 (cascade)", 176);
  v2.cascade = true;
  all.push_back(v2);

  all.push_back(video(3, "video 3", 385));

  // Classic 0: rows 3-4-3-4-3, 50 lines; 13 (blood moon) only on the last reel.
  MachineDef c0;
  c0.index = 5;
  c0.name = "classic 0 (blood moon)";
  c0.classicList = true;
  c0.classicIndex = 0;
  c0.rowsPerColumn = {3, 4, 3, 4, 3};
  c0.matrixCells = 20;
  c0.lines = cellsOf(classicLines());
  //                               0  1  2  3  4  5  6  7  8  9 10 11 12 13
  const IconCounts c0Reel{{2, 2, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 1, 0}};
  const IconCounts c0Last{{2, 2, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 2, 2}};
  // The middle reel holds one stack of vampires as tall as the reel: a vampire reel.
  for (int c = 0; c < 4; ++c) c0.reels.push_back(c == 2 ? withStack(buildStrip(c0Reel), 1, 3) : buildStrip(c0Reel));
  c0.reels.push_back(buildStrip(c0Last));
  c0.vampireReels = true;
  c0.pays = scaledPays(kVideoPays, 293);
  c0.wilds = {0};
  c0.freeSpinWilds = {0, 1, 2};  // drawn as wild art during the free spins
  c0.blockers = {13};
  c0.bloodMoon = true;
  c0.scatterPays = {0, 0, 0, 2, 5, 20};
  c0.freeSpinsFor = {0, 0, 0, 5, 7, 9};
  all.push_back(c0);

  // Classic 1: 5 x 3, 30 lines, a wild multiplies its line by its column + 1.
  MachineDef c1;
  c1.index = 6;
  c1.name = "classic 1 (column multipliers)";
  c1.classicList = true;
  c1.classicIndex = 1;
  c1.rowsPerColumn = {3, 3, 3, 3, 3};
  c1.matrixCells = 15;
  c1.lines = cellsOf(standardLines());
  const IconCounts c1Reel{{2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 6, 6, 2, 4}};
  for (int c = 0; c < 5; ++c) c1.reels.push_back(buildStrip(c1Reel));
  auto c1Base = kVideoPays;
  c1Base[13] = {3, 8, 25};
  c1.pays = scaledPays(c1Base, 228);
  c1.wilds = {0};
  c1.columnMultiplier = true;
  c1.scatterPays = {0, 0, 0, 2, 5, 20};
  c1.freeSpinsFor = {0, 0, 0, 8, 8, 8};
  all.push_back(c1);

  // Four-row machines: 5 x 4, 40 lines.
  MachineDef ninja;
  ninja.index = 7;
  ninja.name = "ninja (four rows)";
  ninja.classicList = true;
  ninja.classicIndex = 2;
  ninja.rowsPerColumn = {4, 4, 4, 4, 4};
  ninja.matrixCells = 20;
  ninja.lines = cellsOf(fourRowLines());
  const IconCounts ninjaReel{{2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 6, 6, 1, 2}};
  for (int c = 0; c < 5; ++c) ninja.reels.push_back(buildStrip(ninjaReel));
  auto ninjaBase = kVideoPays;
  ninjaBase[13] = {30, 120, 600};  // the ninja
  ninja.pays = scaledPays(ninjaBase, 402);
  ninja.wilds = {0};
  ninja.ninjaLists = true;
  ninja.ninjaClones = 2;
  ninja.scatterPays = {0, 0, 0, 2, 5, 20};
  ninja.freeSpinsFor = {0, 0, 0, 5, 5, 5};
  all.push_back(ninja);

  MachineDef egypt;
  egypt.index = 8;
  egypt.name = "egypt (four rows, both ways in free spins)";
  egypt.classicList = true;
  egypt.classicIndex = 3;
  egypt.rowsPerColumn = {4, 4, 4, 4, 4};
  egypt.matrixCells = 20;
  egypt.lines = cellsOf(fourRowLines());
  egypt.reverseLines = mirroredCellsOf(fourRowLines());
  const IconCounts egyptReel{{2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 6, 6, 1, 2}};
  for (int c = 0; c < 5; ++c) egypt.reels.push_back(buildStrip(egyptReel));
  egypt.pays = scaledPays(kVideoPays, 448);
  egypt.wilds = {0};  // the pyramid
  egypt.blockers = {13};  // the pumpkin is collected, not paid
  egypt.pumpkins = true;
  egypt.scatterPays = {0, 0, 0, 2, 5, 20};
  egypt.freeSpinsFor = {0, 0, 0, 5, 5, 5};
  all.push_back(egypt);
  for (MachineDef& m : all) prepareTables(m);
  return all;
}

const std::vector<MachineDef>& definitions() {
  static const std::vector<MachineDef> defs = build();
  return defs;
}

}  // namespace

const std::vector<const MachineDef*>& allMachines() {
  static const std::vector<const MachineDef*> list = [] {
    std::vector<const MachineDef*> v;
    for (const MachineDef& m : definitions()) v.push_back(&m);
    return v;
  }();
  return list;
}

const MachineDef* machineByIndex(int index) {
  for (const MachineDef* m : allMachines())
    if (m->index == index) return m;
  return nullptr;
}

const MachineDef* classicMachine(int classicIndex) {
  if (classicIndex < 0 || classicIndex > 3) return nullptr;
  return machineByIndex(5 + classicIndex);
}

}  // namespace gameserver::slot
