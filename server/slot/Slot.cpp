#include "server/slot/Slot.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace gameserver::slot {

namespace {

bool contains(const std::vector<uint8_t>& v, uint8_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The blood moon shows when icon 13 stands on the last reel.
bool moonUp(const MachineDef& m, const Cells& cells) {
  if (!m.bloodMoon) return false;
  for (int r = 0; r < m.rowsOf(4); ++r)
    if (cells[static_cast<size_t>(5 * r + 4)] == 13) return true;
  return false;
}

// What the client shows is what pays: under the blood moon 3 reads as 1 and 4 as 2.
Cells shownCells(const MachineDef& m, const Cells& cells) {
  if (!moonUp(m, cells)) return cells;
  Cells out = cells;
  for (size_t i = 0; i < out.size(); ++i) {
    if (!m.cellUsed(i)) continue;
    if (out[i] == 3) out[i] = 1;
    else if (out[i] == 4) out[i] = 2;
  }
  return out;
}

}  // namespace

// A cell's part on a line: a paying icon (0-13 as itself), a wild, or the end of the line.
constexpr uint8_t kCodeWild = 14, kCodeEnd = 15;

// Where the lines of one table go through their first three cells: for
// position i, each cell some line visits there with the lines (bit k = line k)
// that do.
struct LineSet {
  const std::vector<LineCells>* source = nullptr;
  const LineCells* data = nullptr;
  size_t size = 0;
  struct At {
    uint8_t cell;
    uint64_t lines;
  };
  std::array<FixedList<At, 20>, 3> at;

  bool built(const std::vector<LineCells>& lines) const {
    return source == &lines && data == lines.data() && size == lines.size();
  }
};

struct LineTables {
  // Icon -> code, on paid spins [0] and free spins [1] (their wilds may
  // differ); moonCode the same under the blood moon (3 reads as 1, 4 as 2).
  std::array<std::array<uint8_t, 256>, 2> code{}, moonCode{};
  std::array<PayRow, kIconCount> pays{};
  // No run shorter than three pays, so only lines whose first three cells
  // can take part need to be walked.
  bool shortRunsPayNothing = false;
  LineSet lines, reverseLines;
  std::array<uint8_t, 20> used{};  // 1 for the cells the machine shows
  uint64_t usedHigh[3] = {0, 0, 0};  // the same as the top bit of each byte of the cells' three words
  // The reels as built: each stop's column already in its cells (bytes 5 * row
  // + column of three words, zero elsewhere), so a board is five stops ORed
  // together, and the strip lengths with their reciprocals for the draws.
  struct Reel {
    const uint8_t* strip = nullptr;
    size_t size = 0;
    std::vector<std::array<uint64_t, 3>> columns;
  };
  std::array<Reel, 5> reels;
  std::array<Bound, 5> stopBounds;
  bool reelsBuilt = false;
};

namespace {

// The longer of the icon's run and the wilds' own run, whichever pays more
// (the icon on a tie); pay 0 when neither does.
inline void settle(const std::array<PayRow, kIconCount>& pays, int symbol, int run, int wildRun, int64_t& pay, int& length) {
  const int64_t wildPay = pays[0][static_cast<size_t>(wildRun)];
  const int64_t symbolPay = symbol >= 0 ? pays[static_cast<size_t>(symbol)][static_cast<size_t>(run)] : 0;
  length = symbolPay >= wildPay ? run : wildRun;
  pay = std::max(symbolPay, wildPay);
}

LineSet lineSetOf(const std::vector<LineCells>& lines) {
  LineSet set;
  if (lines.empty() || lines.size() > 64) return set;  // unbuilt: every line is walked
  set.source = &lines;
  set.data = lines.data();
  set.size = lines.size();
  for (size_t i = 0; i < 3; ++i) {
    for (size_t k = 0; k < lines.size(); ++k) {
      const uint8_t cell = lines[k].cells[i];
      LineSet::At* found = nullptr;
      for (LineSet::At& a : set.at[i])
        if (a.cell == cell) found = &a;
      if (!found) found = &set.at[i].emplace_back(cell, uint64_t{0});
      found->lines |= uint64_t{1} << k;
    }
  }
  return set;
}

std::shared_ptr<LineTables> buildTables(const MachineDef& m) {
  auto t = std::make_shared<LineTables>();
  t->pays = m.pays;
  for (int mode = 0; mode < 2; ++mode) {
    const std::vector<uint8_t>& wilds = mode == 1 && !m.freeSpinWilds.empty() ? m.freeSpinWilds : m.wilds;
    auto& code = t->code[static_cast<size_t>(mode)];
    code.fill(kCodeEnd);
    for (int i = 0; i < kIconCount; ++i) {
      const auto icon = static_cast<uint8_t>(i);
      if (i == kBonusIcon || contains(m.blockers, icon)) code[icon] = kCodeEnd;
      else if (contains(wilds, icon)) code[icon] = kCodeWild;
      else code[icon] = icon;
    }
    auto& moon = t->moonCode[static_cast<size_t>(mode)];
    moon = code;
    moon[3] = code[1];
    moon[4] = code[2];
  }
  t->shortRunsPayNothing = true;
  for (const PayRow& row : m.pays)
    for (size_t run = 0; run < 3; ++run) t->shortRunsPayNothing = t->shortRunsPayNothing && row[run] == 0;
  for (size_t i = 0; i < 20; ++i) {
    t->used[i] = m.cellUsed(i);
    if (t->used[i]) t->usedHigh[i / 8] |= uint64_t{0x80} << (8 * (i % 8));
  }
  t->lines = lineSetOf(m.lines);
  t->reverseLines = lineSetOf(m.reverseLines);
  t->reelsBuilt = m.reels.size() == 5;
  for (size_t c = 0; c < 5 && t->reelsBuilt; ++c) {
    const std::vector<uint8_t>& strip = m.reels[c];
    if (strip.empty() || strip.size() > UINT32_MAX) {
      t->reelsBuilt = false;
      break;
    }
    LineTables::Reel& reel = t->reels[c];
    reel.strip = strip.data();
    reel.size = strip.size();
    reel.columns.resize(strip.size());
    for (size_t stop = 0; stop < strip.size(); ++stop) {
      std::array<uint8_t, 24> bytes{};
      for (int r = 0; r < m.rowsOf(static_cast<int>(c)); ++r)
        bytes[5 * static_cast<size_t>(r) + c] = strip[(stop + static_cast<size_t>(r)) % strip.size()];
      std::memcpy(reel.columns[stop].data(), bytes.data(), bytes.size());
    }
    t->stopBounds[c] = Bound(static_cast<uint32_t>(strip.size()));
  }
  return t;
}

const LineTables& tablesOf(const MachineDef& m, std::shared_ptr<const LineTables>& spare) {
  if (m.tables) return *m.tables;
  spare = buildTables(m);
  return *spare;
}

std::array<bool, 5> vampireReelsShown(const MachineDef& m, const Cells& cells) {
  std::array<bool, 5> out{};
  for (int c = 0; c < 5; ++c) {
    bool all = m.rowsOf(c) > 0;
    for (int r = 0; r < m.rowsOf(c); ++r) all = all && cells[static_cast<size_t>(5 * r + c)] == 1;
    out[static_cast<size_t>(c)] = all;
  }
  return out;
}

// The lines whose first three cells all take part (one icon, wilds standing
// in): the only ones that can pay when shorter runs pay nothing. A line
// starting on a wild is kept whenever its next two cells do not end it.
uint64_t candidateLines(const LineSet& set, const uint8_t* codes) {
  // By code: the lines whose second (third) cell shows it. Only the entries
  // read are cleared (a whole clear costs more than the walk).
  uint64_t by1[16], by2[16];
  by1[kCodeWild] = by1[kCodeEnd] = by2[kCodeWild] = by2[kCodeEnd] = 0;
  for (const LineSet::At& a : set.at[0]) by1[codes[a.cell]] = by2[codes[a.cell]] = 0;
  for (const LineSet::At& a : set.at[1]) by1[codes[a.cell]] = 0;
  for (const LineSet::At& a : set.at[2]) by2[codes[a.cell]] = 0;
  for (const LineSet::At& a : set.at[1]) by1[codes[a.cell]] |= a.lines;
  for (const LineSet::At& a : set.at[2]) by2[codes[a.cell]] |= a.lines;
  const uint64_t wild1 = by1[kCodeWild], wild2 = by2[kCodeWild];
  const uint64_t live = ~by1[kCodeEnd] & ~by2[kCodeEnd];
  uint64_t out = 0;
  for (const LineSet::At& a0 : set.at[0]) {
    const uint8_t s = codes[a0.cell];
    const uint64_t on = s == kCodeWild ? live : (by1[s] | wild1) & (by2[s] | wild2);
    out |= s == kCodeEnd ? 0 : a0.lines & on;
  }
  return out;
}

}  // namespace

void prepareTables(MachineDef& m) { m.tables = buildTables(m); }

std::array<bool, 5> vampireReels(const MachineDef& m, const Cells& raw) {
  if (!m.vampireReels) return {};
  return vampireReelsShown(m, shownCells(m, raw));
}

void evaluateLinesInto(LineResult& out, const MachineDef& m, const Cells& raw, const std::vector<LineCells>& lines,
                       bool freeSpin) {
  std::shared_ptr<const LineTables> spare;
  const LineTables& t = tablesOf(m, spare);
  if (lines.size() > kMaxLines) throw std::length_error("more lines than a machine holds");
  const bool moon = moonUp(m, raw);
  // Each cell's code once per board (what the client shows is what pays); a
  // vampire reel stands wild wherever it does not end the line.
  const auto& code = moon ? t.moonCode[freeSpin ? 1 : 0] : t.code[freeSpin ? 1 : 0];
  // Put together a word at a time and only read back a byte at a time: a
  // wide read of narrower writes waits for them to retire.
  alignas(8) uint8_t codes[24];
  for (size_t j = 0; j < 3; ++j) {
    uint64_t word = 0;
    for (size_t b = 0; b < 8 && 8 * j + b < 20; ++b) word |= uint64_t{code[raw[8 * j + b]]} << (8 * b);
    std::memcpy(codes + 8 * j, &word, 8);
  }
  if (m.vampireReels) {
    for (size_t c = 0; c < 5; ++c) {
      bool all = m.rowsOf(static_cast<int>(c)) > 0;
      for (int r = 0; r < m.rowsOf(static_cast<int>(c)); ++r) {
        const uint8_t x = raw[5 * static_cast<size_t>(r) + c];
        all = all && (x == 1 || (moon && x == 3));
      }
      if (!all) continue;
      for (size_t i = c; i < 20; i += 5)
        if (codes[i] != kCodeEnd) codes[i] = kCodeWild;
    }
  }
  out.wins.assign(lines.size(), 0);
  out.masks.assign(lines.size(), 0);
  out.pay = 0;
  const LineSet* set = t.lines.built(lines) ? &t.lines : t.reverseLines.built(lines) ? &t.reverseLines : nullptr;
  uint8_t* wins = out.wins.data();
  uint8_t* masks = out.masks.data();
  int64_t total = 0;
  uint64_t paying = 0;
  auto line = [&](size_t k) {
    const uint8_t* lc = lines[k].cells.data();
    int symbol = -1, run = 0, wildRun = 0;
    for (size_t i = 0; i < 5; ++i) {
      const uint8_t x = codes[lc[i]];
      if (x == kCodeEnd) break;
      if (x == kCodeWild) {
        if (symbol < 0) ++wildRun;
      } else if (symbol < 0) {
        symbol = x;
      } else if (x != symbol) {
        break;
      }
      ++run;
    }
    int64_t pay = 0;
    int length = 0;
    settle(t.pays, symbol, run, wildRun, pay, length);
    if (pay <= 0) return;
    if (m.columnMultiplier) {
      int mult = 1;
      for (int i = 0; i < length; ++i) {
        uint8_t cell = lc[i];
        if (raw[cell] == 0) mult = std::max(mult, cell % 5 + 1);  // the moon leaves 0 as it is
      }
      pay *= mult;
    }
    wins[k] = 1;
    masks[k] = static_cast<uint8_t>((1u << length) - 1);
    if (k < 64) paying |= uint64_t{1} << k;
    total += pay;
  };
  if (set && t.shortRunsPayNothing) {
    for (uint64_t walk = candidateLines(*set, codes); walk; walk &= walk - 1)
      line(static_cast<size_t>(__builtin_ctzll(walk)));
  } else {
    for (size_t k = 0; k < lines.size(); ++k) line(k);
  }
  out.pay = total;
  out.paying = paying;
}

LineResult evaluateLines(const MachineDef& m, const Cells& cells, const std::vector<LineCells>& lines, bool freeSpin) {
  LineResult out;
  evaluateLinesInto(out, m, cells, lines, freeSpin);
  return out;
}

namespace {

// Shown cells holding `icon`, eight cells at a time, read as the board was
// written: the top bit of each byte of z is set where a shown cell holds it.
int countShown(const LineTables& t, const Cells& cells, uint8_t icon) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t pattern = 0x0101010101010101ULL * icon;
  uint64_t w[3];
  uint32_t last;
  std::memcpy(&w[0], cells.data(), 8);
  std::memcpy(&w[1], cells.data() + 8, 8);
  std::memcpy(&last, cells.data() + 16, 4);
  w[2] = last;
  int n = 0;
  for (size_t j = 0; j < 3; ++j) {
    const uint64_t x = w[j] ^ pattern;
    const uint64_t z = ~(((x & kLow7) + kLow7) | x) & t.usedHigh[j];
    n += static_cast<int>(((z >> 7) * 0x0101010101010101ULL) >> 56);
  }
  return n;
}

}  // namespace

int countBonus(const MachineDef& m, const Cells& cells) {
  if (m.tables) return countShown(*m.tables, cells, kBonusIcon);
  std::shared_ptr<const LineTables> spare;
  const std::array<uint8_t, 20>& used = tablesOf(m, spare).used;
  int n = 0;
  for (size_t i = 0; i < 20; ++i) n += (cells[i] == kBonusIcon) & used[i];
  return n;
}

namespace {

// Into `cells` (every byte replaced); from the prebuilt columns a word at a
// time, as countBonus and the line codes read them back.
void drawInto(Cells& cells, const MachineDef& m, Random& rng, std::array<uint32_t, 5>* stops) {
  if (m.tables && m.tables->reelsBuilt) {
    const LineTables& t = *m.tables;
    bool same = true;  // a copy of a machine may have changed its reels since
    for (size_t c = 0; c < 5; ++c) same = same && t.reels[c].strip == m.reels[c].data() && t.reels[c].size == m.reels[c].size();
    if (same) {
      std::array<uint32_t, 5> drawn;
      rng.belowEach(t.stopBounds.data(), drawn.data(), 5);
      if (stops) *stops = drawn;
      uint64_t w[3] = {0, 0, 0};
      for (size_t c = 0; c < 5; ++c) {
        const std::array<uint64_t, 3>& col = t.reels[c].columns[drawn[c]];
        w[0] |= col[0];
        w[1] |= col[1];
        w[2] |= col[2];
      }
      std::memcpy(cells.data(), &w[0], 8);
      std::memcpy(cells.data() + 8, &w[1], 8);
      std::memcpy(cells.data() + 16, &w[2], 4);
      return;
    }
  }
  cells.fill(0);
  std::array<uint32_t, 5> sizes, drawn;
  for (size_t c = 0; c < 5; ++c) sizes[c] = static_cast<uint32_t>(m.reels[c].size());
  rng.belowEach(sizes.data(), drawn.data(), 5);
  if (stops) *stops = drawn;
  for (int c = 0; c < 5; ++c) {
    const auto& strip = m.reels[static_cast<size_t>(c)];
    const uint32_t size = sizes[static_cast<size_t>(c)];
    uint32_t at = drawn[static_cast<size_t>(c)];
    for (int r = 0; r < m.rowsOf(c); ++r) {
      cells[static_cast<size_t>(5 * r + c)] = strip[at];
      if (++at == size) at = 0;  // the strip is a loop
    }
  }
}

}  // namespace

Cells drawCells(const MachineDef& m, Random& rng, std::array<uint32_t, 5>* stops) {
  Cells cells;
  drawInto(cells, m, rng, stops);
  return cells;
}

int64_t coinsFor(const MachineDef& m, int64_t bet, int64_t linePay, int64_t scatterPay) {
  if (linePay == 0) return bet * scatterPay;  // most spins: no division
  return bet * linePay / static_cast<int64_t>(m.lines.size()) + bet * scatterPay;
}

namespace {

// Removes the winning cells, lets the rest fall and refills each column from
// the strip above its stop.
Cells dropWinners(const MachineDef& m, const Cells& cells, const LineResult& lr, std::array<uint32_t, 5>& above) {
  std::array<bool, 20> gone{};
  auto drop = [&](size_t k) {
    for (size_t i = 0; i < 5; ++i)
      if (lr.masks[k] & (1u << i)) gone[m.lines[k].cells[i]] = true;
  };
  if (m.lines.size() <= 64) {
    for (uint64_t walk = lr.paying; walk; walk &= walk - 1) drop(static_cast<size_t>(__builtin_ctzll(walk)));
  } else {
    for (size_t k = 0; k < m.lines.size() && k < lr.wins.size(); ++k)
      if (lr.wins[k]) drop(k);
  }
  Cells out = cells;
  for (int c = 0; c < 5; ++c) {
    const auto& strip = m.reels[static_cast<size_t>(c)];
    int rows = m.rowsOf(c);
    std::array<uint8_t, 4> kept{};  // bottom up
    int n = 0;
    for (int r = rows - 1; r >= 0; --r)
      if (!gone[static_cast<size_t>(5 * r + c)]) kept[static_cast<size_t>(n++)] = cells[static_cast<size_t>(5 * r + c)];
    uint32_t& pos = above[static_cast<size_t>(c)];
    while (n < rows) {
      pos = (pos + static_cast<uint32_t>(strip.size()) - 1) % static_cast<uint32_t>(strip.size());
      kept[static_cast<size_t>(n++)] = strip[pos];
    }
    for (int r = rows - 1, j = 0; r >= 0; --r, ++j) out[static_cast<size_t>(5 * r + c)] = kept[static_cast<size_t>(j)];
  }
  return out;
}

// Each ninja throws its clones to cells that hold neither a ninja nor the
// bonus icon; a forced spin throws them to the first such cells, in order.
void throwClones(const MachineDef& m, Outcome& o, Random& rng, bool forced) {
  FixedList<uint8_t, 20> free;
  for (uint8_t i = 0; i < 20; ++i) {
    if (!m.cellUsed(i)) continue;
    if (o.cells[i] == 13) o.ninjaCells[i] = 1;
    else if (o.cells[i] != kBonusIcon) free.push_back(i);
  }
  size_t taken = 0;
  for (uint8_t i = 0; i < 20; ++i) {
    if (!o.ninjaCells[i]) continue;
    for (int k = 0; k < m.ninjaClones && taken < free.size(); ++k, ++taken) {
      size_t pick = forced ? taken : taken + rng.below(static_cast<uint32_t>(free.size() - taken));
      std::swap(free[taken], free[pick]);
      o.cloneCells[free[taken]] = 1;
    }
  }
  for (uint8_t i = 0; i < 20; ++i)
    if (o.cloneCells[i]) o.cells[i] = 13;
}

}  // namespace

Outcome play(const MachineDef& m, int64_t bet, bool freeSpin, Random& rng, const Forced* forced) {
  Outcome o;
  playInto(o, m, bet, freeSpin, rng, forced);
  return o;
}

void playInto(Outcome& o, const MachineDef& m, int64_t bet, bool freeSpin, Random& rng, const Forced* forced) {
  if (bet <= 0) throw std::invalid_argument("bet must be positive");
  o.machine = m.index;
  o.freeSpin = freeSpin;
  std::array<uint32_t, 5> stops{};
  if (forced && forced->useCells) {
    for (size_t i = 0; i < 20; ++i)
      o.cells[i] = m.cellUsed(i) ? forced->cells[i] : 0;
  } else {
    drawInto(o.cells, m, rng, &stops);
  }
  if (forced && forced->bonusTrigger)
    for (size_t c = 0; c < 3; ++c) o.cells[5 + c] = kBonusIcon;

  if (m.wildReward && !freeSpin) {
    FixedList<uint8_t, kMaxWildReward> candidates;
    if (forced && forced->wildReward) {
      for (uint8_t cell : {6, 7, 8})
        if (o.cells[cell] != 0 && o.cells[cell] != kBonusIcon) candidates.push_back(cell);
      for (uint8_t cell : candidates) {
        o.wildReward.emplace_back(cell, o.cells[cell]);
        o.cells[cell] = 0;
      }
    } else if (!forced && rng.below(25) == 0) {  // a forced spin has no drawn extras
      for (uint8_t i = 0; i < 15; ++i)
        if (o.cells[i] != 0 && o.cells[i] != kBonusIcon) candidates.push_back(i);
      size_t k = std::min<size_t>(candidates.size(), 1 + rng.below(3));
      for (size_t j = 0; j < k; ++j) {
        size_t pick = j + rng.below(static_cast<uint32_t>(candidates.size() - j));
        std::swap(candidates[j], candidates[pick]);
        uint8_t cell = candidates[j];
        o.wildReward.emplace_back(cell, o.cells[cell]);
        o.cells[cell] = 0;
      }
    }
  }

  if (freeSpin && m.bigWildOdds > 0) {
    for (size_t c = 1; c <= 3; ++c) {
      bool big = forced ? forced->bigWilds && (c == 1 || c == 3) : rng.below(m.bigWildOdds) == 0;
      if (!big) continue;
      o.bigWild[c] = true;
      for (int r = 0; r < m.rowsOf(static_cast<int>(c)); ++r) o.cells[static_cast<size_t>(5 * r) + c] = 0;
    }
  }
  if (freeSpin && m.ninjaClones > 0) throwClones(m, o, rng, forced != nullptr);
  o.bonusCount = countBonus(m, o.cells);
  if (m.vampireReels) o.vampireReel = vampireReels(m, o.cells);

  if (m.cascade) {
    // The spin's line pay is rounded down once: every step shows the coins of
    // the line bets won so far, so the last step's amount is the line win.
    Cells cur = o.cells;
    std::array<uint32_t, 5> above = stops;
    LineResult lr;
    for (int step = 0; step < kMaxCascadeSteps; ++step) {
      evaluateLinesInto(step == 0 ? o.lines : lr, m, cur, m.lines, freeSpin);
      const LineResult& got = step == 0 ? o.lines : lr;
      o.linePay += got.pay;
      CascadeStep& s = o.steps.append();  // every field set below
      s.cells = cur;
      s.masks = got.masks;  // evaluation leaves a losing line's mask 0
      s.amount = coinsFor(m, bet, o.linePay, 0);
      if (got.pay == 0) break;
      cur = dropWinners(m, cur, got, above);
    }
    o.cells = o.steps.back().cells;
    o.win = o.steps.back().amount;
  } else {
    evaluateLinesInto(o.lines, m, o.cells, m.lines, freeSpin);
    o.linePay = o.lines.pay;
    if (freeSpin && !m.reverseLines.empty()) {
      evaluateLinesInto(o.reverse, m, o.cells, m.reverseLines, freeSpin);
      o.linePay += o.reverse.pay;
    }
    o.win = coinsFor(m, bet, o.linePay, 0);
  }
  o.scatterPay = m.scatterPays[static_cast<size_t>(std::min(o.bonusCount, 5))];
  o.win += bet * o.scatterPay;
  if (!freeSpin) o.freeSpinsAwarded = m.freeSpinsFor[static_cast<size_t>(std::min(o.bonusCount, 5))];
  if (m.pumpkins) {
    if (m.tables) {
      o.pumpkins = countShown(*m.tables, o.cells, 13);
    } else {
      for (size_t i = 0; i < o.cells.size(); ++i)
        if (m.cellUsed(i) && o.cells[i] == 13) ++o.pumpkins;
    }
  }
}

Cells losingCells(const MachineDef& m) {
  // Columns 0 and 1 share no icon and nothing is wild or a bonus icon, so no
  // line gets a run of more than one.
  static const uint8_t col0[4] = {1, 2, 3, 5}, col1[4] = {6, 7, 8, 9}, rest[4] = {10, 11, 6, 7};
  Cells cells{};
  for (int c = 0; c < 5; ++c)
    for (int r = 0; r < m.rowsOf(c); ++r)
      cells[static_cast<size_t>(5 * r + c)] = c == 0 ? col0[r] : c == 1 ? col1[r] : rest[(r + c) % 4];
  return cells;
}

std::vector<int32_t> ladderFor(const MachineDef& m, const std::vector<int32_t>& video, int classicDivisor,
                               int fourRowDivisor) {
  std::vector<int32_t> out;
  for (int32_t b : video) {
    if (!m.classicList || m.classicIndex == 1) out.push_back(b);
    else if (m.classicIndex == 0) out.push_back(b / classicDivisor * 10);
    else out.push_back(b / fourRowDivisor * 100);
  }
  return out;
}

}  // namespace gameserver::slot
