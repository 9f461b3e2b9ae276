// Slot math: payline tables, line evaluation on hand-written grids, reel
// strips, cascades, features and the seeded generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "server/Rules.h"
#include "server/slot/Slot.h"
#include "server/slot/VideoFeatures.h"

using namespace gameserver;
using namespace gameserver::slot;

namespace {

const MachineDef& machine(int index) {
  const MachineDef* m = machineByIndex(index);
  if (!m) throw std::runtime_error("no machine");
  return *m;
}

// Places five icons on one line of the machine; every other cell holds `fill`.
Cells onLine(const MachineDef& m, const LineCells& line, std::array<uint8_t, 5> icons, uint8_t fill = 11) {
  Cells c{};
  for (size_t i = 0; i < c.size(); ++i) c[i] = m.cellUsed(i) ? fill : 0;
  for (size_t i = 0; i < 5; ++i) c[line.cells[i]] = icons[i];
  return c;
}

Cells rowsGrid(const std::vector<std::array<uint8_t, 5>>& rows) {
  Cells c{};
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t col = 0; col < 5; ++col) c[5 * r + col] = rows[r][col];
  return c;
}

}  // namespace

TEST(SpinPaylines, TablesHaveTheirSizesAndCellsFromTheirRows) {
  EXPECT_EQ(standardLines().size(), 30u);
  EXPECT_EQ(classicLines().size(), 50u);
  EXPECT_EQ(fourRowLines().size(), 40u);
  struct Case {
    const char* table;
    const std::vector<LineCells> lines;
    size_t line;
    std::array<uint8_t, 5> cells;
  };
  const Case cases[] = {
      {"standard", cellsOf(standardLines()), 0, {5, 6, 7, 8, 9}},        // 1-1-1-1-1
      {"standard", cellsOf(standardLines()), 3, {0, 6, 12, 8, 4}},       // 0-1-2-1-0
      {"standard", cellsOf(standardLines()), 19, {0, 1, 12, 3, 4}},      // 0-0-2-0-0
      {"standard", cellsOf(standardLines()), 29, {5, 1, 2, 3, 9}},       // 1-0-0-0-1
      {"classic", cellsOf(classicLines()), 2, {0, 1, 7, 18, 14}},        // 0-0-1-3-2
      {"classic", cellsOf(classicLines()), 13, {0, 16, 2, 18, 4}},       // 0-3-0-3-0
      {"classic", cellsOf(classicLines()), 48, {10, 1, 7, 18, 4}},       // 2-0-1-3-0
      {"classic", cellsOf(classicLines()), 49, {10, 1, 2, 3, 14}},       // 2-0-0-0-2
      {"four-row", cellsOf(fourRowLines()), 3, {15, 16, 17, 18, 19}},    // 3-3-3-3-3
      {"four-row", cellsOf(fourRowLines()), 11, {5, 11, 17, 18, 19}},    // 1-2-3-3-3
      {"four-row", cellsOf(fourRowLines()), 39, {10, 6, 12, 8, 14}},     // 2-1-2-1-2
      {"mirrored", mirroredCellsOf(fourRowLines()), 4, {4, 3, 2, 6, 10}},  // 0-0-0-1-2 read from the right
      {"mirrored", mirroredCellsOf(fourRowLines()), 3, {19, 18, 17, 16, 15}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines.at(c.line).cells, c.cells) << c.table << " line " << c.line;
}

TEST(SpinPaylines, ClassicRowThreeOnlyInColumnsOneAndThree) {
  std::set<size_t> withRowThree;
  for (size_t k = 0; k < classicLines().size(); ++k)
    for (size_t c = 0; c < 5; ++c)
      if (classicLines()[k][c] == 3) {
        EXPECT_TRUE(c == 1 || c == 3) << "line " << k;
        withRowThree.insert(k);
      }
  std::set<size_t> expected{2, 13, 14, 15, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 48};
  EXPECT_EQ(withRowThree, expected);
  // No line of any machine touches a cell outside its shape.
  for (const MachineDef* m : allMachines())
    for (const LineCells& l : m->lines)
      for (uint8_t cell : l.cells) EXPECT_TRUE(m->cellUsed(cell)) << m->name << " cell " << int(cell);
}

TEST(SpinEvaluation, OneLineFromHandWrittenIcons) {
  struct Case {
    int machine;
    size_t line;
    std::array<uint8_t, 5> icons;
    bool freeSpin;
    uint8_t mask;  // 0: the line does not win
    int payIcon, payRun, multiplier;
  };
  const Case cases[] = {
      {3, 0, {5, 5, 5, 5, 5}, false, 0x1F, 5, 5, 1},
      {3, 3, {5, 5, 5, 9, 5}, false, 0x07, 5, 3, 1},
      {3, 7, {5, 5, 9, 5, 5}, false, 0, 0, 0, 1},          // two of a kind pay nothing
      {3, 12, {0, 4, 0, 4, 9}, false, 0x0F, 4, 4, 1},      // wilds stand in before and inside the run
      {3, 21, {0, 0, 0, 11, 2}, false, 0x07, 0, 3, 1},     // three wilds pay more than four 11s
      {3, 1, {0, 0, 0, 0, 0}, false, 0x1F, 0, 5, 1},
      {3, 2, {5, 5, 12, 5, 5}, false, 0, 0, 0, 1},         // the bonus icon ends the line
      {3, 4, {12, 5, 5, 5, 5}, false, 0, 0, 0, 1},
      {6, 0, {5, 0, 5, 0, 5}, false, 0x1F, 5, 5, 4},       // classic 1: wilds in columns 1 and 3, largest is 3 + 1
      {6, 1, {0, 7, 7, 1, 1}, false, 0x07, 7, 3, 1},       // a wild in column 0 multiplies by 1
      {5, 0, {1, 5, 5, 5, 9}, false, 0, 0, 0, 1},          // classic 0, base game: 1 is a plain icon
      {5, 0, {1, 5, 5, 5, 9}, true, 0x0F, 5, 4, 1},        // ... and a wild during the free spins
      {5, 13, {2, 2, 2, 6, 6}, false, 0x07, 2, 3, 1},      // through row 3 of column 1
      {7, 3, {13, 13, 0, 13, 4}, false, 0x0F, 13, 4, 1},   // ninja pays on the bottom row
      {8, 0, {13, 5, 5, 5, 5}, false, 0, 0, 0, 1},         // egypt: the pumpkin pays nothing
      {8, 9, {6, 6, 0, 6, 1}, false, 0x0F, 6, 4, 1},
  };
  for (const Case& c : cases) {
    const MachineDef& m = machine(c.machine);
    std::vector<LineCells> one{m.lines.at(c.line)};
    LineResult r = evaluateLines(m, onLine(m, one[0], c.icons), one, c.freeSpin);
    SCOPED_TRACE(std::string(m.name) + " line " + std::to_string(c.line));
    EXPECT_EQ(r.wins[0], c.mask ? 1 : 0);
    EXPECT_EQ(r.masks[0], c.mask);
    EXPECT_EQ(r.pay, c.mask ? int64_t{m.pays[c.payIcon][c.payRun]} * c.multiplier : 0);
  }
}

TEST(SpinEvaluation, WholeGridsWinOnlyTheirLines) {
  const MachineDef& m = machine(3);
  // Five 5s across the middle row: only line 0.
  LineResult a = evaluateLines(m, rowsGrid({{1, 2, 3, 4, 6}, {5, 5, 5, 5, 5}, {7, 8, 9, 10, 11}}), m.lines, false);
  // A wild in the middle of the top row: only line 1, four 4s.
  LineResult b = evaluateLines(m, rowsGrid({{4, 4, 0, 4, 9}, {1, 2, 3, 5, 6}, {7, 8, 9, 10, 11}}), m.lines, false);
  for (size_t k = 0; k < 30; ++k) {
    EXPECT_EQ(a.wins[k], k == 0 ? 1 : 0) << k;
    EXPECT_EQ(b.wins[k], k == 1 ? 1 : 0) << k;
  }
  EXPECT_EQ(a.masks[0], 0x1F);
  EXPECT_EQ(a.pay, m.pays[5][5]);
  EXPECT_EQ(b.masks[1], 0x0F);
  EXPECT_EQ(b.pay, m.pays[4][4]);
  // Every machine's losing matrix pays nothing and shows no bonus icon.
  for (const MachineDef* x : allMachines()) {
    Cells c = losingCells(*x);
    EXPECT_EQ(evaluateLines(*x, c, x->lines, false).pay, 0) << x->name;
    EXPECT_EQ(countBonus(*x, c), 0) << x->name;
  }
}

TEST(SpinEvaluation, BloodMoonShowsThreeAsOneAndFourAsTwo) {
  const MachineDef& m = machine(5);
  std::vector<LineCells> top{m.lines[0]};  // 0-0-0-0-0
  Cells moon = onLine(m, top[0], {3, 1, 3, 1, 13});
  Cells noMoon = onLine(m, top[0], {3, 1, 3, 1, 7});
  LineResult with = evaluateLines(m, moon, top, false);
  EXPECT_EQ(with.masks[0], 0x0F);
  EXPECT_EQ(with.pay, m.pays[1][4]);
  EXPECT_EQ(evaluateLines(m, noMoon, top, false).pay, 0);
  Cells fours = onLine(m, top[0], {4, 2, 2, 4, 8});
  fours[14] = 13;  // the moon on the last reel's bottom row
  EXPECT_EQ(evaluateLines(m, fours, top, false).pay, m.pays[2][4]);
}

TEST(SpinEvaluation, EgyptFreeSpinsPayRightToLeftToo) {
  const MachineDef& m = machine(8);
  Cells c = rowsGrid({{9, 2, 5, 5, 5}, {1, 3, 4, 6, 7}, {8, 10, 11, 1, 3}, {4, 6, 7, 8, 10}});
  LineResult rev = evaluateLines(m, c, m.reverseLines, true);
  // Lines 0 (0-0-0-0-0) and 4 (0-0-0-1-2) start on the top row's right three cells.
  for (size_t k = 0; k < rev.wins.size(); ++k) EXPECT_EQ(rev.wins[k], k == 0 || k == 4 ? 1 : 0) << k;
  EXPECT_EQ(rev.masks[0], 0x07);  // the three cells nearest the right edge
  EXPECT_EQ(rev.masks[4], 0x07);
  EXPECT_EQ(rev.pay, 2 * m.pays[5][3]);
  EXPECT_EQ(evaluateLines(m, c, m.lines, true).pay, 0);
}

TEST(SpinEvaluation, BonusIconsCountOnlyShownCells) {
  const MachineDef& c0 = machine(5);
  Cells c = losingCells(c0);
  c[0] = c[16] = c[18] = kBonusIcon;
  c[15] = c[17] = c[19] = kBonusIcon;  // filler cells the client never shows
  EXPECT_EQ(countBonus(c0, c), 3);
  const MachineDef& ninja = machine(7);
  Cells n = losingCells(ninja);
  n[15] = n[19] = kBonusIcon;
  EXPECT_EQ(countBonus(ninja, n), 2);
}

TEST(SpinMachines, StripsShowOnlyKnownIconsAndAtMostOneBonusPerReel) {
  for (const MachineDef* m : allMachines()) {
    ASSERT_EQ(m->reels.size(), 5u) << m->name;
    for (int c = 0; c < 5; ++c) {
      const auto& strip = m->reels[static_cast<size_t>(c)];
      ASSERT_GE(strip.size(), 10u);
      for (size_t stop = 0; stop < strip.size(); ++stop) {
        int bonus = 0;
        for (int r = 0; r < m->rowsOf(c); ++r) {
          uint8_t icon = strip[(stop + static_cast<size_t>(r)) % strip.size()];
          EXPECT_LT(icon, 14) << m->name;
          bonus += icon == kBonusIcon;
        }
        EXPECT_LE(bonus, 1) << m->name << " reel " << c << " stop " << stop;
      }
      bool hasMoon = std::find(strip.begin(), strip.end(), 13) != strip.end();
      if (!m->classicList) {
        EXPECT_FALSE(hasMoon) << m->name << ": icon 13 is a wild-reward picture only";
      }
      if (m->bloodMoon) {
        EXPECT_EQ(hasMoon, c == 4) << "the blood moon lands on the last reel only";
      }
    }
  }
}

TEST(SpinMachines, DrawnBoardsReadTheStripsAtTheirStops) {
  auto expect = [](const MachineDef& m, const std::array<uint32_t, 5>& stops, const Cells& got) {
    for (int c = 0; c < 5; ++c) {
      const auto& strip = m.reels[static_cast<size_t>(c)];
      ASSERT_LT(stops[static_cast<size_t>(c)], strip.size()) << m.name;
      for (int r = 0; r < 4; ++r) {
        const size_t cell = static_cast<size_t>(5 * r + c);
        const uint8_t want = r < m.rowsOf(c) ? strip[(stops[static_cast<size_t>(c)] + static_cast<size_t>(r)) % strip.size()] : 0;
        ASSERT_EQ(got[cell], want) << m.name << " column " << c << " row " << r;
      }
    }
  };
  for (const MachineDef* m : allMachines()) {
    SeededRandom rng(11);
    std::set<uint32_t> lastStops;  // the strip's end wraps round to its start
    for (int n = 0; n < 3000; ++n) {
      std::array<uint32_t, 5> stops{};
      const Cells cells = drawCells(*m, rng, &stops);
      expect(*m, stops, cells);
      lastStops.insert(stops[0]);
    }
    EXPECT_TRUE(lastStops.count(static_cast<uint32_t>(m->reels[0].size() - 1))) << m->name;
  }
  // A copy whose strips changed after its tables were built reads its own strips.
  MachineDef copy = machine(0);
  for (auto& strip : copy.reels) {
    std::reverse(strip.begin(), strip.end());
    strip.resize(strip.size() - 3);
  }
  SeededRandom rng(12);
  for (int n = 0; n < 500; ++n) {
    std::array<uint32_t, 5> stops{};
    const Cells cells = drawCells(copy, rng, &stops);
    expect(copy, stops, cells);
  }
}

TEST(SpinMachines, FreeSpinCountsAreTheOnesTheClientRecognises) {
  // Classic 0 starts with 5, 7 or 9 for 3, 4 or 5 bonus icons; classic 1 with 8; the four-row machines with 5.
  struct Case {
    int machine;
    std::array<uint8_t, 6> spins;
  };
  const Case cases[] = {{5, {0, 0, 0, 5, 7, 9}}, {6, {0, 0, 0, 8, 8, 8}}, {7, {0, 0, 0, 5, 5, 5}},
                        {8, {0, 0, 0, 5, 5, 5}}, {0, {}}, {1, {}}, {2, {}}, {3, {}}};
  for (const Case& c : cases) EXPECT_EQ(machine(c.machine).freeSpinsFor, c.spins) << c.machine;
}

TEST(SpinMachines, LaddersFollowTheClientsDivisors) {
  // The client's derivation: video 1000 and 5000 with divisors 4 and 3.
  EXPECT_EQ(ladderFor(machine(5), {1000, 5000}, 4, 3), (std::vector<int32_t>{2500, 12500}));
  EXPECT_EQ(ladderFor(machine(7), {1000, 5000}, 4, 3), (std::vector<int32_t>{33300, 166600}));
  EXPECT_EQ(ladderFor(machine(8), {1000, 5000}, 4, 3), (std::vector<int32_t>{33300, 166600}));
  EXPECT_EQ(ladderFor(machine(6), {1000, 5000}, 4, 3), (std::vector<int32_t>{1000, 5000}));
  EXPECT_EQ(ladderFor(machine(2), {1000, 5000}, 4, 3), (std::vector<int32_t>{1000, 5000}));
  EXPECT_EQ(machineByIndex(4), nullptr);
  EXPECT_EQ(machineByIndex(9), nullptr);
  EXPECT_EQ(classicMachine(3), machineByIndex(8));
}

TEST(SpinPlay, CascadeStepsDropSurvivorsAndRefillFromAbove) {
  const MachineDef& m = machine(2);
  SeededRandom rng(2024);
  int multiStep = 0;
  for (int s = 0; s < 4000; ++s) {
    Outcome o = play(m, 500, false, rng);  // a line bet of 16.67 coins: rounding shows
    int64_t linePay = 0;
    ASSERT_GE(o.steps.size(), 1u);
    ASSERT_LE(o.steps.size(), static_cast<size_t>(kMaxCascadeSteps));
    int64_t prev = 0;
    for (size_t k = 0; k < o.steps.size(); ++k) {
      const CascadeStep& st = o.steps[k];
      LineResult lr = evaluateLines(m, st.cells, m.lines, false);
      EXPECT_EQ(st.masks, lr.masks) << "step masks are the step's own wins";
      EXPECT_GE(st.amount, prev);
      prev = st.amount;
      linePay += lr.pay;
      EXPECT_EQ(st.amount, 500 * linePay / 30) << "the line bets won so far, rounded down once";
      bool last = k + 1 == o.steps.size();
      if (!last) {
        ASSERT_GT(lr.pay, 0) << "only a winning step drops";
        std::array<bool, 15> gone{};
        for (size_t l = 0; l < m.lines.size(); ++l)
          for (size_t i = 0; i < 5; ++i)
            if (lr.masks[l] & (1u << i)) gone[m.lines[l].cells[i]] = true;
        const Cells& next = o.steps[k + 1].cells;
        for (int c = 0; c < 5; ++c) {
          int to = 2;
          for (int r = 2; r >= 0; --r) {
            if (gone[static_cast<size_t>(5 * r + c)]) continue;
            EXPECT_EQ(next[static_cast<size_t>(5 * to + c)], st.cells[static_cast<size_t>(5 * r + c)])
                << "survivors fall to the bottom in order";
            --to;
          }
        }
        ++multiStep;
      } else if (o.steps.size() < static_cast<size_t>(kMaxCascadeSteps)) {
        EXPECT_EQ(lr.pay, 0);
      }
    }
    EXPECT_EQ(o.win, o.steps.back().amount + 500 * o.scatterPay);
    EXPECT_EQ(o.cells, o.steps.back().cells);
  }
  EXPECT_GT(multiStep, 100);
}

TEST(SpinPlay, WildRewardTurnsCellsWildAndLinesReadTheFinalMatrix) {
  const MachineDef& m = machine(0);
  SeededRandom rng(99);
  int rewarded = 0;
  for (int s = 0; s < 3000; ++s) {
    Outcome o = play(m, 500, false, rng);
    LineResult again = evaluateLines(m, o.cells, m.lines, false);
    EXPECT_EQ(again.masks, o.lines.masks);
    EXPECT_EQ(o.win, coinsFor(m, 500, again.pay, o.scatterPay));
    std::set<uint8_t> cells;
    for (auto [cell, icon] : o.wildReward) {
      EXPECT_LE(cell, 14);
      EXPECT_TRUE(cells.insert(cell).second) << "a cell turns wild once";
      EXPECT_EQ(o.cells[cell], 0);
      EXPECT_NE(icon, 0);
      EXPECT_NE(icon, kBonusIcon);
    }
    rewarded += !o.wildReward.empty();
  }
  EXPECT_GT(rewarded, 60);
  EXPECT_LT(rewarded, 250);
}

TEST(SpinRandom, SeededOutcomesRepeatAndStayInRange) {
  SeededRandom a(7), b(7), c(8);
  std::vector<uint32_t> va, vb, vc;
  for (int i = 0; i < 64; ++i) {
    va.push_back(a.below(1000));
    vb.push_back(b.below(1000));
    vc.push_back(c.below(1000));
  }
  EXPECT_EQ(va, vb);
  EXPECT_NE(va, vc);
  // Every value of a small range comes up, none outside it, and none wildly more often.
  SeededRandom d(1);
  std::map<uint32_t, int> seen;
  for (int i = 0; i < 70000; ++i) ++seen[d.below(7)];
  ASSERT_EQ(seen.size(), 7u);
  for (auto [v, n] : seen) {
    EXPECT_LT(v, 7u);
    EXPECT_NEAR(n, 10000, 500);
  }
  SodiumRandom live;
  for (int i = 0; i < 1000; ++i) EXPECT_LT(live.below(3), 3u);
  EXPECT_EQ(live.below(1), 0u);
  // The live source draws from the system a block at a time: across many
  // blocks every value still comes up as often, and a bound past 2^31 is kept.
  std::map<uint32_t, int> liveSeen;
  for (int i = 0; i < 70000; ++i) ++liveSeen[live.below(7)];
  ASSERT_EQ(liveSeen.size(), 7u);
  for (auto [v, n] : liveSeen) {
    EXPECT_LT(v, 7u);
    EXPECT_NEAR(n, 10000, 600);
  }
  bool upper = false;
  for (int i = 0; i < 200; ++i) {
    const uint32_t r = live.below(3000000000u);
    EXPECT_LT(r, 3000000000u);
    upper = upper || r >= 2000000000u;
  }
  EXPECT_TRUE(upper);
  for (const MachineDef* m : allMachines()) {
    SeededRandom x(5), y(5);
    for (int i = 0; i < 50; ++i) {
      Outcome ox = play(*m, 2500, i % 7 == 0, x), oy = play(*m, 2500, i % 7 == 0, y);
      EXPECT_EQ(ox.cells, oy.cells);
      EXPECT_EQ(ox.win, oy.win);
    }
  }
}

TEST(SpinPlay, ReturnsStayInTheirBandForAFixedSeed) {
  // A coarse guard on the tables; tidemarrow-sim gives the precise figures.
  for (const MachineDef* m : allMachines()) {
    SeededRandom rng(11);
    int64_t bet = ladderFor(*m, {1000}, kClassicDivisor, kFourRowDivisor)[0];
    double staked = 0, won = 0;
    for (int s = 0; s < 15000; ++s) {
      RoundResult r = playRound(*m, bet, rng);  // with the free spins it starts, selector picks included
      staked += static_cast<double>(bet);
      won += static_cast<double>(r.paid.win + r.freeWon);
    }
    double rtp = 100 * won / staked;
    EXPECT_GT(rtp, 80) << m->name;
    EXPECT_LT(rtp, 112) << m->name;
  }
}

// Classic 0: a reel showing the vampire on every row (3 counts under the
// blood moon) is a vampire reel and stands wild on that spin's lines.
TEST(SpinEvaluation, VampireReelsStandWildOnTheFirstClassicMachine) {
  const MachineDef& m = machine(5);
  std::vector<LineCells> top{m.lines[0]};  // 0-0-0-0-0
  struct Case {
    const char* what;
    std::array<uint8_t, 4> column2;  // rows 0-2 of reel 2 (row 3 unused)
    uint8_t moonCell14;
    bool vampire;
    uint8_t mask;
  };
  const Case cases[] = {
      {"three vampires", {1, 1, 1, 0}, 9, true, 0x0F},
      {"one row short", {1, 1, 7, 0}, 9, false, 0},
      {"bats under the moon", {3, 1, 3, 0}, 13, true, 0x0F},
      {"bats without the moon", {3, 1, 3, 0}, 9, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cells cells = onLine(m, top[0], {5, 5, c.column2[0], 5, 9}, 10);
    for (size_t r = 0; r < 3; ++r) cells[5 * r + 2] = c.column2[r];
    cells[14] = c.moonCell14;
    std::array<bool, 5> reels = vampireReels(m, cells);
    EXPECT_EQ(reels[2], c.vampire);
    EXPECT_FALSE(reels[0] || reels[1] || reels[3] || reels[4]);
    LineResult r = evaluateLines(m, cells, top, false);
    EXPECT_EQ(r.masks[0], c.mask);
    EXPECT_EQ(r.pay, c.vampire ? int64_t{m.pays[5][4]} : 0);
  }
  // A four-row reel needs its fourth row too; no other machine has vampire reels.
  Cells tall = losingCells(m);
  for (size_t r = 0; r < 3; ++r) tall[5 * r + 1] = 1;
  EXPECT_FALSE(vampireReels(m, tall)[1]);
  tall[16] = 1;
  EXPECT_TRUE(vampireReels(m, tall)[1]);
  Cells other = rowsGrid({{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}});
  for (int index : {0, 6, 7}) {
    std::array<bool, 5> none = vampireReels(machine(index), other);
    EXPECT_EQ(std::count(none.begin(), none.end(), true), 0) << index;
  }
}

// Ninja free spins: each ninja throws two clones to cells that hold neither a
// ninja nor the bonus icon; the clones are ninjas before the lines are paid.
TEST(SpinPlay, NinjaClonesTakeFreeCellsInFreeSpinsOnly) {
  const MachineDef& m = machine(7);
  SeededRandom rng(3);
  Forced f;
  f.useCells = true;
  f.cells = losingCells(m);
  f.cells[6] = kBonusIcon;  // never a target
  f.cells[2] = 13;
  f.cells[17] = 13;
  Outcome free = play(m, 4000, true, rng, &f);
  std::vector<int> sources, clones;
  for (int i = 0; i < 20; ++i) {
    if (free.ninjaCells[static_cast<size_t>(i)]) sources.push_back(i);
    if (free.cloneCells[static_cast<size_t>(i)]) clones.push_back(i);
  }
  EXPECT_EQ(sources, (std::vector<int>{2, 17}));
  EXPECT_EQ(clones, (std::vector<int>{0, 1, 3, 4})) << "forced: the first free cells in order";
  for (int c : clones) EXPECT_EQ(free.cells[static_cast<size_t>(c)], 13);
  EXPECT_EQ(free.lines.pay, evaluateLines(m, free.cells, m.lines, true).pay);
  EXPECT_EQ(free.lines.wins[0], 1) << "five ninjas on the top row";
  Outcome paid = play(m, 4000, false, rng, &f);
  EXPECT_EQ(std::count(paid.cloneCells.begin(), paid.cloneCells.end(), 1), 0);
  EXPECT_EQ(paid.cells, f.cells);
  // Drawn clones: two per ninja, never onto a ninja or a bonus icon.
  for (int s = 0; s < 200; ++s) {
    Outcome o = play(m, 4000, true, rng);
    int ninjas = 0, thrown = 0;
    for (size_t i = 0; i < 20; ++i) {
      ninjas += o.ninjaCells[i];
      thrown += o.cloneCells[i];
      EXPECT_FALSE(o.ninjaCells[i] && o.cloneCells[i]);
    }
    EXPECT_EQ(thrown, 2 * ninjas);
  }
}

// Drawn spins reach the features by themselves, as the simulator plays them:
// vampire reels on classic 0 (one stack on reel 2: about 1 spin in 55) and
// clones on every ninja free spin with a ninja.
TEST(SpinPlay, DrawnSpinsReachVampireReelsAndNinjaClones) {
  SeededRandom rng(5);
  const MachineDef& c0 = machine(5);
  int vampire = 0;
  for (int s = 0; s < 11000; ++s) vampire += play(c0, 2500, false, rng).reelFeature() ? 1 : 0;
  EXPECT_GT(vampire, 100);
  EXPECT_LT(vampire, 400);
  const MachineDef& ninja = machine(7);
  int withNinja = 0, withClones = 0;
  for (int s = 0; s < 2000; ++s) {
    Outcome o = play(ninja, 4000, true, rng);
    withNinja += std::count(o.ninjaCells.begin(), o.ninjaCells.end(), 1) > 0;
    withClones += std::count(o.cloneCells.begin(), o.cloneCells.end(), 1) > 0;
  }
  EXPECT_GT(withNinja, 100);
  EXPECT_EQ(withClones, withNinja);
}
