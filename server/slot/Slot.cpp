#include "server/slot/Slot.h"

#include <algorithm>
#include <stdexcept>

namespace gameserver::slot {

namespace {

bool contains(const std::vector<uint8_t>& v, uint8_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// What the client shows is what pays: under the blood moon 3 reads as 1 and 4 as 2.
Cells shownCells(const MachineDef& m, const Cells& cells) {
  if (!m.bloodMoon) return cells;
  bool moon = false;
  for (int r = 0; r < m.rowsOf(4); ++r) moon = moon || cells[static_cast<size_t>(5 * r + 4)] == 13;
  if (!moon) return cells;
  Cells out = cells;
  for (size_t i = 0; i < out.size(); ++i) {
    if (!m.cellUsed(i)) continue;
    if (out[i] == 3) out[i] = 1;
    else if (out[i] == 4) out[i] = 2;
  }
  return out;
}

}  // namespace

std::array<bool, 5> vampireReels(const MachineDef& m, const Cells& raw) {
  std::array<bool, 5> out{};
  if (!m.vampireReels) return out;
  const Cells cells = shownCells(m, raw);
  for (int c = 0; c < 5; ++c) {
    bool all = m.rowsOf(c) > 0;
    for (int r = 0; r < m.rowsOf(c); ++r) all = all && cells[static_cast<size_t>(5 * r + c)] == 1;
    out[static_cast<size_t>(c)] = all;
  }
  return out;
}

LineResult evaluateLines(const MachineDef& m, const Cells& raw, const std::vector<LineCells>& lines, bool freeSpin) {
  const Cells cells = shownCells(m, raw);
  const std::array<bool, 5> vampire = vampireReels(m, raw);
  const std::vector<uint8_t>& wilds = freeSpin && !m.freeSpinWilds.empty() ? m.freeSpinWilds : m.wilds;
  // Per icon: ends a line, substitutes, or neither; looked up per cell rather than searched.
  std::array<bool, 256> ends, wild{};
  ends.fill(true);
  for (int i = 0; i < kIconCount; ++i) ends[static_cast<size_t>(i)] = i == kBonusIcon || contains(m.blockers, static_cast<uint8_t>(i));
  for (uint8_t w : wilds) wild[w] = true;
  LineResult out;
  out.wins.assign(lines.size(), 0);
  out.masks.assign(lines.size(), 0);
  for (size_t k = 0; k < lines.size(); ++k) {
    const LineCells& line = lines[k];
    int symbol = -1, run = 0, wildRun = 0;
    for (size_t i = 0; i < 5; ++i) {
      uint8_t ic = cells[line.cells[i]];
      if (ends[ic]) break;
      if (wild[ic] || vampire[line.cells[i] % 5]) {
        if (symbol < 0) ++wildRun;
        ++run;
        continue;
      }
      if (symbol < 0) {
        symbol = ic;
        ++run;
      } else if (ic == symbol) {
        ++run;
      } else {
        break;
      }
    }
    int64_t wildPay = m.pays[0][static_cast<size_t>(wildRun)];
    int64_t symbolPay = symbol >= 0 ? m.pays[static_cast<size_t>(symbol)][static_cast<size_t>(run)] : 0;
    int length = symbolPay >= wildPay ? run : wildRun;
    int64_t pay = std::max(symbolPay, wildPay);
    if (pay <= 0) continue;
    if (m.columnMultiplier) {
      int mult = 1;
      for (int i = 0; i < length; ++i) {
        uint8_t cell = line.cells[static_cast<size_t>(i)];
        if (cells[cell] == 0) mult = std::max(mult, cell % 5 + 1);
      }
      pay *= mult;
    }
    out.wins[k] = 1;
    out.masks[k] = static_cast<uint8_t>((1u << length) - 1);
    out.pay += pay;
  }
  return out;
}

int countBonus(const MachineDef& m, const Cells& cells) {
  int n = 0;
  for (size_t i = 0; i < cells.size(); ++i)
    if (m.cellUsed(i) && cells[i] == kBonusIcon) ++n;
  return n;
}

Cells drawCells(const MachineDef& m, Random& rng, std::array<uint32_t, 5>* stops) {
  Cells cells{};
  for (int c = 0; c < 5; ++c) {
    const auto& strip = m.reels[static_cast<size_t>(c)];
    uint32_t stop = rng.below(static_cast<uint32_t>(strip.size()));
    if (stops) (*stops)[static_cast<size_t>(c)] = stop;
    for (int r = 0; r < m.rowsOf(c); ++r) cells[static_cast<size_t>(5 * r + c)] = strip[(stop + static_cast<uint32_t>(r)) % strip.size()];
  }
  return cells;
}

int64_t coinsFor(const MachineDef& m, int64_t bet, int64_t linePay, int64_t scatterPay) {
  return bet * linePay / static_cast<int64_t>(m.lines.size()) + bet * scatterPay;
}

namespace {

// Removes the winning cells, lets the rest fall and refills each column from
// the strip above its stop.
Cells dropWinners(const MachineDef& m, const Cells& cells, const LineResult& lr, std::array<uint32_t, 5>& above) {
  std::array<bool, 20> gone{};
  for (size_t k = 0; k < m.lines.size(); ++k) {
    if (!lr.wins[k]) continue;
    for (size_t i = 0; i < 5; ++i)
      if (lr.masks[k] & (1u << i)) gone[m.lines[k].cells[i]] = true;
  }
  Cells out = cells;
  for (int c = 0; c < 5; ++c) {
    const auto& strip = m.reels[static_cast<size_t>(c)];
    int rows = m.rowsOf(c);
    std::vector<uint8_t> kept;  // bottom up
    for (int r = rows - 1; r >= 0; --r)
      if (!gone[static_cast<size_t>(5 * r + c)]) kept.push_back(cells[static_cast<size_t>(5 * r + c)]);
    uint32_t& pos = above[static_cast<size_t>(c)];
    while (static_cast<int>(kept.size()) < rows) {
      pos = (pos + static_cast<uint32_t>(strip.size()) - 1) % static_cast<uint32_t>(strip.size());
      kept.push_back(strip[pos]);
    }
    for (int r = rows - 1, j = 0; r >= 0; --r, ++j) out[static_cast<size_t>(5 * r + c)] = kept[static_cast<size_t>(j)];
  }
  return out;
}

// Each ninja throws its clones to cells that hold neither a ninja nor the
// bonus icon; a forced spin throws them to the first such cells, in order.
void throwClones(const MachineDef& m, Outcome& o, Random& rng, bool forced) {
  std::vector<uint8_t> free;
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
  if (bet <= 0) throw std::invalid_argument("bet must be positive");
  Outcome o;
  o.machine = m.index;
  o.freeSpin = freeSpin;
  std::array<uint32_t, 5> stops{};
  if (forced && forced->useCells) {
    for (size_t i = 0; i < 20; ++i)
      o.cells[i] = m.cellUsed(i) ? forced->cells[i] : 0;
  } else {
    o.cells = drawCells(m, rng, &stops);
  }
  if (forced && forced->bonusTrigger)
    for (size_t c = 0; c < 3; ++c) o.cells[5 + c] = kBonusIcon;

  if (m.wildReward && !freeSpin) {
    std::vector<uint8_t> candidates;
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
  o.vampireReel = vampireReels(m, o.cells);

  if (m.cascade) {
    // The spin's line pay is rounded down once: every step shows the coins of
    // the line bets won so far, so the last step's amount is the line win.
    Cells cur = o.cells;
    std::array<uint32_t, 5> above = stops;
    for (int step = 0; step < kMaxCascadeSteps; ++step) {
      LineResult lr = evaluateLines(m, cur, m.lines, freeSpin);
      o.linePay += lr.pay;
      CascadeStep s;
      s.cells = cur;
      s.masks = lr.masks;
      for (size_t k = 0; k < s.masks.size(); ++k)
        if (!lr.wins[k]) s.masks[k] = 0;
      s.amount = coinsFor(m, bet, o.linePay, 0);
      o.steps.push_back(s);
      if (step == 0) o.lines = lr;
      if (lr.pay == 0) break;
      cur = dropWinners(m, cur, lr, above);
    }
    o.cells = o.steps.back().cells;
    o.win = o.steps.back().amount;
  } else {
    o.lines = evaluateLines(m, o.cells, m.lines, freeSpin);
    o.linePay = o.lines.pay;
    if (freeSpin && !m.reverseLines.empty()) {
      o.reverse = evaluateLines(m, o.cells, m.reverseLines, freeSpin);
      o.linePay += o.reverse.pay;
    }
    o.win = coinsFor(m, bet, o.linePay, 0);
  }
  o.scatterPay = m.scatterPays[static_cast<size_t>(std::min(o.bonusCount, 5))];
  o.win += bet * o.scatterPay;
  if (!freeSpin) o.freeSpinsAwarded = m.freeSpinsFor[static_cast<size_t>(std::min(o.bonusCount, 5))];
  if (m.pumpkins)
    for (size_t i = 0; i < o.cells.size(); ++i)
      if (m.cellUsed(i) && o.cells[i] == 13) ++o.pumpkins;
  return o;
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
