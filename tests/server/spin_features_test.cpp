// The video machines' free game as pure slot math: what triggers the box
// selector, what the boxes hold, big wilds, forced outcomes, the pick reply
// and the simulator's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "server/Wire.h"
#include "server/slot/Jackpot.h"
#include "server/slot/MiniGames.h"
#include "server/slot/Simulation.h"
#include "server/slot/Slot.h"
#include "server/slot/VideoFeatures.h"

using namespace gameserver;
using namespace gameserver::slot;

namespace {

// Dereferences the lookup directly, so the index must name a machine. The tests here use 0 to 3
// for the video machines and 5 to 8 for machines without a box selector.
const MachineDef& machine(int index) { return *machineByIndex(index); }

}  // namespace

TEST(SpinSelector, ThreeBonusIconsOnAPaidVideoSpinOpenIt) {
  SeededRandom rng(3);
  Forced trigger;
  trigger.bonusTrigger = true;
  for (const MachineDef* m : allMachines()) {
    SCOPED_TRACE(m->name);
    Outcome paid = play(*m, 1000, false, rng, &trigger);
    EXPECT_GE(paid.bonusCount, 3);
    // A classic machine also shows three or more bonus icons here, yet must not open the selector,
    // so the expected value flips with classicList.
    EXPECT_EQ(triggersSelector(*m, paid), !m->classicList) << "the classic list starts its free spins directly";
    if (m->classicList) continue;
    // With a bet of 1000, the scatter alone must bring at least twice the bet, whatever the lines
    // add.
    EXPECT_GE(paid.win, 2000) << "the bonus icons still pay as a scatter";
    // The same forced icons are played again with the free-spin flag set, so a closed selector can
    // only come from that flag.
    Outcome free = play(*m, 1000, true, rng, &trigger);
    EXPECT_FALSE(triggersSelector(*m, free)) << "no retrigger during free spins";
  }
  // Drawn spins open it about as often as three bonus icons show.
  SeededRandom draw(4);
  int opened = 0;
  for (int s = 0; s < 40000; ++s) opened += triggersSelector(machine(3), play(machine(3), 500, false, draw));
  // 40000 / 110 is 363 and 40000 / 55 is 727, so the drawn rate has to lie between one in 110 and
  // one in 55. The fixed seed keeps the count the same on each run.
  EXPECT_GT(opened, 40000 / 110);
  EXPECT_LT(opened, 40000 / 55);
}

TEST(SpinSelector, BoxesHoldFreeSpinsOrTheSwitchedOnMiniGamesInADrawnOrder) {
  // This landing's client shows every video machine's mini-games (flip a
  // line, then this); a machine switched off holds free spins only.
  const std::array<MiniGameSwitches, 4> shown{{{true, true, true}, {true, true, true}, {true, true, true}, {true, true, true}}};
  for (int index : {0, 1, 2, 3}) {
    const MachineDef& m = machine(index);
    SCOPED_TRACE(m.name);
    // The switch table is compared with what the client can show, so changing a switch without
    // updating this list fails here first.
    const MiniGameSwitches& on = kMiniGameOn[static_cast<size_t>(index)];
    EXPECT_EQ(on, shown[static_cast<size_t>(index)]) << "a mini-game this landing cannot show, or one left off";
    SeededRandom rng(30 + static_cast<uint64_t>(index));
    // Five slots let kinds 1 to 4 index the array directly; slot 0 stays unused.
    std::array<int, 5> seen{};
    for (int t = 0; t < 400; ++t) {
      SelectorBoard b = drawBoard(m, rng);
      // Sorting a copy checks which kinds are on the board, while b.kinds keeps the drawn order
      // for the count of box 1 below.
      std::array<uint8_t, 4> sorted = b.kinds;
      std::sort(sorted.begin(), sorted.end());
      if (on == MiniGameSwitches{}) {
        EXPECT_EQ(b.kinds, (std::array<uint8_t, 4>{4, 4, 4, 4})) << "no mini-game window of this machine yet";
        std::array<uint8_t, 4> counts = b.counts, want = m.selectorCounts;
        std::sort(counts.begin(), counts.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(counts, want);
        // 8: what every selector hands on for a free-spin box (and on the
        // cascade machine, whose screen goes on only while at most 7 are left).
        for (uint8_t c : b.counts) EXPECT_EQ(c, 8);
      } else {
        EXPECT_EQ(sorted, (std::array<uint8_t, 4>{1, 2, 3, 4})) << "its three games and free spins";
        // Only a free-spin box carries a count. A board of kinds 3, 4, 1, 2 must have counts 0, 8,
        // 0, 0.
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(b.counts[i], b.kinds[i] == 4 ? 8 : 0);
      }
      ++seen[b.kinds[0]];
    }
    if (on != MiniGameSwitches{}) {
      // An even draw puts each kind in box 1 about 100 times in 400 boards, so more than 60 leaves
      // room for chance but catches a fixed or lopsided order.
      for (int kind = 1; kind <= 4; ++kind) EXPECT_GT(seen[static_cast<size_t>(kind)], 60) << "box 1 holds any kind";
    }
  }
  // Switched on, each kind is behind one box, in a drawn order, the rest free spins.
  for (int index : {0, 1, 2, 3}) {
    SeededRandom rng(40 + static_cast<uint64_t>(index));
    std::set<std::array<uint8_t, 4>> orders;
    for (int t = 0; t < 200; ++t) {
      // The switches passed here replace the machine's own, which tests a mixed setting whatever
      // the table holds. Kinds 1 and 3 get a box each, and the two boxes left over become kind 4.
      SelectorBoard b = drawBoard(machine(index), rng, MiniGameSwitches{true, false, true});
      std::array<uint8_t, 4> sorted = b.kinds;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, (std::array<uint8_t, 4>{1, 3, 4, 4})) << "kind 2 is off: free spins";
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(b.counts[i], b.kinds[i] == 4 ? 8 : 0);
      orders.insert(b.kinds);
    }
    // Four boxes with two equal kinds can be arranged in 4! / 2! = 12 ways, and 200 draws give
    // each about 17 chances.
    EXPECT_EQ(orders.size(), 12u) << "every arrangement comes up";
  }
  for (int index : {5, 6, 7, 8}) EXPECT_FALSE(hasSelector(machine(index)));
}

TEST(SpinSelector, BoxNumbersCommandsAndThePickReply) {
  struct Case {
    int machine;
    int16_t command;
    int lowest;
  };
  // Each row holds a machine, its pick command and its lowest box number. Machines 0 and 1 number
  // their boxes 1 to 4, machines 2 and 3 number them 0 to 3, so for machine 0 the numbers 0 and 5
  // must be turned down.
  for (const Case& c : {Case{0, 13, 1}, Case{1, 20, 1}, Case{2, 32, 0}, Case{3, 40, 0}}) {
    EXPECT_EQ(selectorCommand(c.machine), c.command);
    EXPECT_EQ(selectorMachine(c.command), c.machine);
    EXPECT_FALSE(boxIndex(c.machine, c.lowest - 1).has_value());
    EXPECT_FALSE(boxIndex(c.machine, c.lowest + 4).has_value());
    for (int k = 0; k < 4; ++k) {
      // An empty optional does not equal any number, so this also fails when a valid box is
      // rejected.
      ASSERT_EQ(boxIndex(c.machine, c.lowest + k), k);
      EXPECT_EQ(boxNumber(c.machine, k), c.lowest + k);
    }
  }
  EXPECT_EQ(selectorMachine(12), -1);
  // The seven bytes read as 0007 for the length, 000d for command 13, then box 3, kind 4 and count
  // 10 (0a).
  EXPECT_EQ(toHex(buildPickReply(0, 3, 4, 10)), "0007000d03040a");
  // Command 32 is 0020 in hex. The count 7 passed in must come out as 00.
  EXPECT_EQ(toHex(buildPickReply(2, 1, 4, 7)), "00070020010400") << "reply 32's third field carries no count";
}

TEST(SpinBigWilds, OnlyTheMiddleReelsOfVideoOneInFreeSpins) {
  const MachineDef& m = machine(1);
  SeededRandom rng(8);
  int reels = 0;
  const int spins = 30000;
  for (int s = 0; s < spins; ++s) {
    Outcome o = play(m, 500, true, rng);
    EXPECT_FALSE(o.bigWild[0] || o.bigWild[4]);
    for (size_t c = 1; c <= 3; ++c) {
      if (!o.bigWild[c]) continue;
      ++reels;
      // Cells are stored row by row, five to a row, so reel 2 covers cells 2, 7 and 12.
      for (size_t r = 0; r < 3; ++r) EXPECT_EQ(o.cells[5 * r + c], 0) << "a big wild is wild in every row";
    }
    // Evaluating the final cells again must give the same pay. It would differ if the lines were
    // paid before the big wilds were laid over the reels.
    EXPECT_EQ(o.lines.pay, evaluateLines(m, o.cells, m.lines, true).pay) << "lines read the big wilds";
  }
  // Three reels each turn wild once in bigWildOdds spins, which gives 3 * spins / bigWildOdds
  // expected reels; 15 percent either way is accepted.
  EXPECT_NEAR(reels, 3.0 * spins / m.bigWildOdds, 3.0 * spins / m.bigWildOdds * 0.15);
  for (int index : {0, 1, 2, 3}) {
    SeededRandom paid(9);
    for (int s = 0; s < 500; ++s) {
      // The free flag is false for machine 1 and true for the others, so together with the loop
      // above this covers big wilds in the wrong mode and on the wrong machine.
      Outcome o = play(machine(index), 500, index != 1, paid);
      EXPECT_EQ(o.bigWild, (std::array<bool, 5>{})) << machine(index).name;
    }
  }
}

TEST(SpinForced, ForcedCellsAndExtrasLandExactlyWithNothingDrawn) {
  Forced f;
  f.useCells = true;
  f.cells = {2, 2, 2, 2, 2, 5, 6, 7, 8, 9, 10, 11, 1, 3, 4, 9, 9, 9, 9, 9};
  // The two generators have different seeds, so equal wins below show that the draws did not
  // influence the result.
  SeededRandom a(1), b(2);
  for (const MachineDef* m : allMachines()) {
    SCOPED_TRACE(m->name);
    Outcome x = play(*m, 1000, false, a, &f), y = play(*m, 1000, false, b, &f);
    EXPECT_EQ(x.win, y.win) << "the generator plays no part";
    // On a cascade machine the forced grid is the first step's, so the comparison starts there
    // instead of at the outcome's cells.
    const Cells& first = m->cascade ? x.steps.front().cells : x.cells;
    // The forced grid has 20 cells, and a machine that leaves some of them unused must report
    // those as 0, not as the forced icon.
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(first[i], m->cellUsed(i) ? f.cells[i] : 0) << i;
    EXPECT_TRUE(x.wildReward.empty());
  }
  Forced extras = f;
  extras.wildReward = true;
  Outcome w = play(machine(0), 1000, false, a, &extras);
  ASSERT_EQ(w.wildReward.size(), 3u);
  EXPECT_EQ(w.wildReward[0], std::make_pair(uint8_t{6}, uint8_t{6}));
  extras.wildReward = false;
  extras.bigWilds = true;
  Outcome big = play(machine(1), 1000, true, a, &extras);
  EXPECT_EQ(big.bigWild, (std::array<bool, 5>{false, true, false, true, false}));
}

TEST(SpinRounds, SelectorFreeSpinsCountInTheRoundAndTheFigures) {
  for (int index : {0, 2}) {
    const MachineDef& m = machine(index);
    SeededRandom rng(21);
    std::set<int> counts(m.selectorCounts.begin(), m.selectorCounts.end());
    int features = 0;
    for (int s = 0; s < 20000; ++s) {
      RoundResult r = playRound(m, 1000, rng);
      // The round must take its feature flag from the paid spin alone, by the same test the
      // selector uses.
      EXPECT_EQ(r.feature, triggersSelector(m, r.paid));
      if (!r.feature) {
        EXPECT_EQ(r.freeSpins, 0);
        continue;
      }
      ++features;
      if (r.kind == kKindFreeSpins) {
        EXPECT_EQ(counts.count(r.freeSpins), 1u) << r.freeSpins;
      } else {
        EXPECT_EQ(r.freeSpins, 0) << "a mini-game box: its picks are played, no free spins";
        // Kinds run from 1 to 3 and the switches from 0 to 2, hence the minus one.
        EXPECT_TRUE(miniGamesOf(m)[r.kind - 1u]) << "only a kind switched on";
      }
    }
    EXPECT_GT(features, 100);
  }
  SimFigures f = simulate(machine(0), 1000, 50000, 5);
  EXPECT_EQ(f.rounds, 50000);
  EXPECT_GT(f.features, 0);
  EXPECT_GT(f.freeWon, 0);
  // The tolerance follows the run's own 95 percent half width, and the two checks below bound that
  // width so that a very wide interval cannot make this pass.
  EXPECT_NEAR(f.rtp(), 95.5, 5 * f.rtpHalfWidth95());
  EXPECT_GT(f.rtpHalfWidth95(), 0.3);
  EXPECT_LT(f.rtpHalfWidth95(), 5);
  // Starts with the percentage of rounds that won nothing. The seven buckets must add just the
  // winning rounds, so the first one, from 0 to 1, may not count a win of zero again.
  double shares = 100.0 - f.hitRate();
  const double edges[] = {0, 1, 2, 5, 10, 20, 50, 1e18};
  for (int b = 0; b + 1 < 8; ++b) shares += f.share(edges[b], edges[b + 1]);
  EXPECT_NEAR(shares, 100.0, 1e-9) << "the buckets cover every round once";
  EXPECT_LE(f.winQuantile(0.5), f.winQuantile(0.9));
  EXPECT_LE(f.winQuantile(0.99), f.maxX);
  // Same seed, same figures.
  EXPECT_EQ(simulate(machine(2), 500, 3000, 7).winCents, simulate(machine(2), 500, 3000, 7).winCents);
}

// The simulator's figures against one plain loop over the same streams (chunk
// k from the seed jumped k times) with one jackpot pool: chunks and threads
// change nothing. The bet is large enough for the pool to reach its cap
// between wins, and the run ends inside a chunk.
TEST(SpinSimulation, ChunksAddUpToOneSequentialPlayOnAnyThreadCount) {
  const MachineDef& m = machine(6);
  const int64_t bet = 5000000;  // the pool starts at half its cap and reaches it in 10,000 spins
  const long long rounds = 3 * kSimChunk + 1234;
  const uint64_t seed = 10;
  SeededRandom stream(seed), rng(0);
  int64_t pool = jackpotSeed(bet);
  SimFigures want;
  bool capped = false;
  for (long long n = 0; n < rounds; ++n) {
    if (n % kSimChunk == 0) {
      // The copy comes before the jump, so chunk 0 plays the seed's own stream and chunk k the one
      // jumped k times. This also replaces the placeholder seed 0 at the first round.
      rng = stream;
      stream.jump();
    }
    const RoundResult r = playRound(m, bet, rng);
    // The spin's share goes in before the jackpot draw, so a winning spin is paid its own share
    // too. Anything over the cap is dropped.
    pool = std::min(kJackpotCap, pool + jackpotShare(bet));
    capped = capped || pool == kJackpotCap;
    int64_t jackpot = 0;
    // Drawn after the round from the same generator and in each round, won or not. Moving or
    // skipping this draw would shift the rounds that follow in the chunk.
    if (rng.below(kJackpotOdds) == 0) {
      jackpot = pool;
      pool = jackpotSeed(bet);
      ++want.jackpots;
      want.jackpotWon += static_cast<double>(jackpot);
    }
    want.baseWon += static_cast<double>(r.paid.win);
    want.freeWon += static_cast<double>(r.freeWon);
    want.freeSpins += r.freeSpins;
    want.features += r.feature;
    const int64_t won = r.paid.win + r.freeWon + jackpot;
    const double x = static_cast<double>(won) / static_cast<double>(bet);
    want.sumX += x;
    if (won > 0) {
      ++want.hits;
      // Wins are keyed in hundredths of the bet, rounded down: 7,500,000 won at a bet of 5,000,000
      // is key 150.
      ++want.winCents[won * 100 / bet];
      want.maxX = std::max(want.maxX, x);
    }
  }
  // What the pool has collected above its starting value and not yet paid out when the run ends.
  want.jackpotOwed = static_cast<double>(pool - jackpotSeed(bet));
  // Without a capped pool and at least two jackpots, the comparison would not cover the cap or a
  // pool carried over after a win.
  ASSERT_TRUE(capped);
  ASSERT_GE(want.jackpots, 2);

  std::vector<SimPoint> curve;
  // One thread goes first because its curve is the reference for the others. The run has four
  // chunks, so five threads also covers more threads than work.
  for (int threads : {1, 2, 5}) {
    SimOptions o;
    o.threads = threads;
    o.curvePoints = 40;
    const SimFigures got = simulate(m, bet, rounds, seed, o);
    EXPECT_EQ(got.rounds, rounds) << threads;
    EXPECT_EQ(got.hits, want.hits) << threads;
    EXPECT_EQ(got.features, want.features) << threads;
    EXPECT_EQ(got.freeSpins, want.freeSpins) << threads;
    EXPECT_EQ(got.jackpots, want.jackpots) << threads;
    EXPECT_EQ(got.baseWon, want.baseWon) << threads;
    EXPECT_EQ(got.freeWon, want.freeWon) << threads;
    EXPECT_EQ(got.jackpotWon, want.jackpotWon) << threads;
    EXPECT_EQ(got.jackpotOwed, want.jackpotOwed) << threads;
    EXPECT_EQ(got.maxX, want.maxX) << threads;
    EXPECT_EQ(got.winCents, want.winCents) << threads;
    // sumX adds fractions, so its last digits depend on the order of adding. The won amounts are
    // sums of whole numbers and can be compared exactly.
    EXPECT_NEAR(got.sumX, want.sumX, 1e-9 * want.sumX) << threads;
    ASSERT_FALSE(got.curve.empty());
    EXPECT_EQ(got.curve.back().rounds, rounds);
    EXPECT_DOUBLE_EQ(got.curve.back().rtp, got.rtp()) << "the running return ends at the final one";
    for (size_t i = 1; i < got.curve.size(); ++i) EXPECT_LT(got.curve[i - 1].rounds, got.curve[i].rounds);
    if (threads == 1) curve = std::vector<SimPoint>(got.curve.begin(), got.curve.end());
    ASSERT_EQ(got.curve.size(), curve.size());
    for (size_t i = 0; i < curve.size(); ++i) {
      EXPECT_EQ(got.curve[i].rounds, curve[i].rounds);
      EXPECT_EQ(got.curve[i].rtp, curve[i].rtp) << "the same on every thread count";
      EXPECT_EQ(got.curve[i].halfWidth95, curve[i].halfWidth95);
    }
  }
}
