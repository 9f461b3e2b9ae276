// The bonus mini-games as pure state machines: every game played to its end
// with each outcome kind, the reply layouts the windows read, the values the
// client must never get out of range, the chained totals, the stored form and
// each kind's return against the free spins it stands in for.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>

#include "server/Commands.h"
#include "server/Replies.h"
#include "server/Wire.h"
#include "server/slot/MiniGames.h"
#include "server/slot/Slot.h"
#include "server/slot/VideoFeatures.h"

using namespace gameserver;
using namespace gameserver::slot;

namespace {

// Reader over a reply's payload, checked against its own command (the bytes
// are kept for the test's life: a Reader does not own them).
Reader payload(const Bytes& reply, int16_t command) {
  static std::deque<Bytes> kept;
  EXPECT_EQ(replyCommand(reply), command);
  kept.emplace_back(reply.begin() + kReplyHeader, reply.end());
  return Reader(kept.back());
}

struct Step {
  int16_t command;
  int item;
  int forced;  // -1: drawn
};

// Plays steps in order, each one legal, and returns the replies.
std::vector<Bytes> playAll(MiniState& s, const std::vector<Step>& steps, Random& rng, int64_t* paid = nullptr) {
  std::vector<Bytes> out;
  for (const Step& st : steps) {
    auto no = checkPick(s, st.command, st.item);
    EXPECT_FALSE(no) << st.command << " item " << st.item << ": " << (no ? no->why : "");
    if (no) break;
    std::optional<uint8_t> f;
    if (st.forced >= 0) f = static_cast<uint8_t>(st.forced);
    PickOutcome o = playPick(s, st.command, st.item, rng, f);
    if (paid) *paid += o.paid;
    out.push_back(o.reply);
  }
  return out;
}

int32_t lastTotal(const Bytes& reply) {
  // Every pick reply ends with the total, except 23 (short bet after it).
  const size_t end = reply.size() - (replyCommand(reply) == cmd::WitchMagic ? 2 : 0);
  const Bytes tail(reply.begin() + static_cast<long>(end) - 4, reply.begin() + static_cast<long>(end));
  Reader r(tail);
  return r.getInt();
}

}  // namespace

// One scenario per outcome path: the machine and kind, the picks (with forced
// outcomes), and what the end must look like.
struct Scenario {
  const char* name;
  int machine;
  uint8_t kind;
  std::vector<Step> steps;
  MiniGame endsIn;  // the game whose pick ended the bonus
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class MiniGamePaths : public ::testing::TestWithParam<Scenario> {};

TEST_P(MiniGamePaths, PlaysToItsEndWithTheTotalEqualToWhatWasPaid) {
  const Scenario& sc = GetParam();
  SeededRandom rng(5);
  MiniState s = startMiniGame(sc.machine, sc.kind, 1000);
  int64_t paid = 0;
  MiniGame last = s.game;
  std::vector<Bytes> replies;
  for (const Step& st : sc.steps) {
    last = s.game;
    auto more = playAll(s, {st}, rng, &paid);
    replies.insert(replies.end(), more.begin(), more.end());
  }
  ASSERT_EQ(replies.size(), sc.steps.size());
  EXPECT_TRUE(s.over) << "the last pick ends the bonus";
  EXPECT_EQ(last, sc.endsIn);
  EXPECT_EQ(paid, s.total) << "every coin of the total was paid by a pick";
  EXPECT_EQ(lastTotal(replies.back()), s.total) << "the last reply shows the whole total";
  // Whatever comes next is refused: the bonus is over.
  for (int16_t c : {cmd::CaptainDrink, cmd::OctopusAttack, cmd::SeaWitchRoom, cmd::GoldChariot, cmd::SweetWine})
    EXPECT_TRUE(checkPick(s, c, 1));
  // The stored form reads back the same.
  MiniState back;
  ASSERT_TRUE(decodeMiniState(encodeMiniState(s), back));
  EXPECT_EQ(encodeMiniState(back), encodeMiniState(s));
}

INSTANTIATE_TEST_SUITE_P(
    Games, MiniGamePaths,
    ::testing::Values(
        Scenario{"CaptainCoinsBottleThenEnd", 0, 1, {{14, 0, 0}, {14, 5, 2}, {15, -1, 31}, {14, 7, 0}, {14, 19, 1}}, MiniGame::CaptainDrink},
        Scenario{"OctopusUntilNoPicksLeft", 0, 2, {{17, 1, 0}, {17, 1, 0}, {17, 2, 0}, {17, 8, 0}, {17, 3, 0}}, MiniGame::OctopusAttack},
        Scenario{"OctopusOver", 0, 2, {{17, 4, 0}, {17, 5, 8}}, MiniGame::OctopusAttack},
        Scenario{"OctopusToNavyAttack", 0, 2, {{17, 4, 0}, {17, 5, 9}, {18, 0, -1}, {18, 1, -1}, {18, 0, -1}, {18, 4, 3}}, MiniGame::NavyAttack},
        Scenario{"BansheeGirlsThenTheBanshee", 0, 3, {{19, 0, 0}, {19, 0, 3}, {19, 2, 6}}, MiniGame::Banshee},
        Scenario{"BansheeToNavyAttack", 0, 3, {{19, 1, 7}, {18, 5, -1}, {18, 5, -1}, {18, 5, -1}, {18, 5, 5}}, MiniGame::NavyAttack},
        Scenario{"WitchRoomWheelHitMissThenEnd", 1, 1, {{21, 0, 0}, {21, 1, 2}, {23, 0, 36}, {21, 2, 0}, {21, 3, 1}}, MiniGame::SeaWitchRoom},
        Scenario{"WitchWheelMiss", 1, 1, {{21, 4, 2}, {23, 1, 0}, {21, 5, 1}}, MiniGame::SeaWitchRoom},
        Scenario{"TreasureEmptyShell", 1, 2, {{22, 0, 0}, {22, 0, 1}}, MiniGame::MermaidTreasure},
        Scenario{"TreasureAllPicks", 1, 2, {{22, 0, 0}, {22, 1, 0}, {22, 2, 0}, {22, 3, 0}, {22, 4, 0}}, MiniGame::MermaidTreasure},
        Scenario{"TreasureToGiftFinalAtLevelFive", 1, 2, {{22, 0, 2}, {24, 0, 0}, {24, 1, 0}, {24, 2, 0}, {24, 3, 0}, {24, 9, 1}}, MiniGame::MermaidGift},
        Scenario{"PrinceWitch", 1, 3, {{25, 0, 1}, {25, 1, 2}}, MiniGame::PrinceWife},
        Scenario{"PrinceToGiftToTheTop", 1, 3, {{25, 4, 3}, {24, 0, 0}, {24, 1, 0}, {24, 2, 0}, {24, 3, 0}, {24, 4, 0}, {24, 5, 0}, {24, 6, 0}}, MiniGame::MermaidGift},
        Scenario{"ArtifactChariotThenEnd", 2, 1, {{30, 3, 0}, {30, 4, 2}, {31, 0, 0}, {31, 0, 2}, {31, 5, 3}, {31, 2, 5}, {30, 5, 1}}, MiniGame::PoseidonArtifact},
        Scenario{"CrownToOrdeal", 2, 2, {{34, 0, 1}, {34, 1, 2}, {36, -1, -1}, {35, 0, 1}, {35, 1, 0}, {35, 2, 1}, {35, 3, 2}}, MiniGame::GoddessOrdeal},
        Scenario{"CrownEnd", 2, 2, {{34, 0, 0}}, MiniGame::GiantCrown},
        Scenario{"OliveCoinsThenEnd", 2, 3, {{33, 5, 1}, {33, 5, 3}}, MiniGame::GoddessOlive},
        Scenario{"OliveFivePicks", 2, 3, {{33, 0, 1}, {33, 0, 1}, {33, 0, 1}, {33, 0, 1}, {33, 0, 1}}, MiniGame::GoddessOlive},
        Scenario{"SweetWineOver", 3, 1, {{41, 0, 0}, {41, 1, 0}, {41, 2, 1}}, MiniGame::SweetWine},
        Scenario{"BattleHeroWins", 3, 2, {{43, 0, 0}, {43, 1, 0}, {43, 2, 0}}, MiniGame::ScoullarBattle},
        Scenario{"BattleStruckBack", 3, 2, {{43, 0, 0}, {43, 1, 6}}, MiniGame::ScoullarBattle},
        Scenario{"SheepAllPicks", 3, 3, {{42, 0, 0}, {42, 0, 0}, {42, 1, 0}, {42, 1, 0}}, MiniGame::GiantSheep},
        Scenario{"SheepGiantStruck", 3, 3, {{42, 3, 1}}, MiniGame::GiantSheep}),
    [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

TEST(MiniGameReplies, LayoutsAndValuesAsTheWindowsReadThem) {
  SeededRandom rng(9);
  // Captain's drink: {cannon, kind, pickWin, total}; the bottle {stop, roulette, short units, total}.
  MiniState s = startMiniGame(0, 1, 2000);
  Bytes r = playPick(s, 14, 6, rng, 2).reply;
  Reader q = payload(r, 14);
  EXPECT_EQ(q.getChar(), 6);
  EXPECT_EQ(q.getChar(), 2);
  EXPECT_EQ(q.getInt(), 0);
  EXPECT_EQ(q.getInt(), 0);
  EXPECT_EQ(q.remaining(), 0u);
  EXPECT_EQ(s.game, MiniGame::RotateBottle);
  EXPECT_EQ(s.taken[6], 20) << "the bottle cannon is marked 20";
  r = playPick(s, 15, -1, rng, 31).reply;
  q = payload(r, 15);
  EXPECT_EQ(q.getChar(), 3);
  EXPECT_EQ(q.getChar(), 1);
  EXPECT_EQ(q.getShort(), 4) << "bet 2000 is 4 units of 500";
  EXPECT_EQ(q.getInt(), 9750 * 4) << "stop 3 shows 9750 on label 1: the win is the label times the units";
  EXPECT_EQ(s.game, MiniGame::CaptainDrink) << "the wheel hands the total back to the board";
  EXPECT_TRUE(checkPick(s, 15, -1)) << "one wheel per bonus";

  // Drawn wheels always stop in range.
  for (int t = 0; t < 300; ++t) {
    MiniState b = startMiniGame(0, 1, 500);
    playPick(b, 14, 0, rng, 2);
    Reader w = payload(playPick(b, 15, -1, rng).reply, 15);
    const int stop = w.getChar(), roulette = w.getChar();
    EXPECT_TRUE(stop >= 1 && stop <= 4 && roulette >= 1 && roulette <= 8) << stop << " " << roulette;
    MiniState m = startMiniGame(1, 1, 500);
    playPick(m, 21, 0, rng, 2);
    Reader x = payload(playPick(m, 23, 1, rng).reply, 23);
    x.getChar();
    x.getBool();
    const int prize = x.getChar(), index = x.getChar();
    EXPECT_TRUE(prize >= 1 && prize <= 3 && index >= 1 && index <= 6) << prize << " " << index;
  }

  // Mermaid gift: a final box at level 5 shows pickWin x 5, and the total grows by that.
  MiniState g = startMiniGame(1, 2, 1000);
  playPick(g, 22, 0, rng, 2);
  const int32_t carried = g.total;
  for (int box = 0; box < 4; ++box) playPick(g, 24, box, rng, 0);
  q = payload(playPick(g, 24, 7, rng, 1).reply, 24);
  EXPECT_EQ(q.getChar(), 7);
  EXPECT_EQ(q.getChar(), 5);
  EXPECT_TRUE(q.getBool());
  const int32_t pickWin = q.getInt();
  EXPECT_GT(pickWin, 0);
  EXPECT_EQ(q.getInt(), carried + 5 * pickWin);

  // Gold chariot: its totals are the whole bonus; the unicorn multiplies the chariot's own cells.
  MiniState a = startMiniGame(2, 1, 1000);
  playPick(a, 30, 0, rng, 0);
  const int32_t board = a.total;
  playPick(a, 30, 1, rng, 2);
  q = payload(playPick(a, 31, 2, rng, 3).reply, 31);
  EXPECT_EQ(q.getChar(), 2);
  q.getChar();
  const int32_t cell = q.getInt();
  EXPECT_EQ(q.getChar(), 3) << "coins, then the unicorns";
  EXPECT_EQ(q.getInt(), board + cell);
  q = payload(playPick(a, 31, 1, rng, 5).reply, 31);
  EXPECT_EQ(q.getChar(), 1);
  EXPECT_EQ(q.getChar(), 5);
  EXPECT_EQ(q.getInt(), board + 5 * cell) << "the score shows the whole total";
  EXPECT_EQ(q.getChar(), 4);
  EXPECT_EQ(q.getInt(), board + 5 * cell);
  EXPECT_EQ(a.game, MiniGame::PoseidonArtifact);

  // The ordeal's stake and its level ladder.
  MiniState o = startMiniGame(2, 3, 2500);
  playPick(o, 33, 0, rng, 2);
  q = payload(playPick(o, 36, -1, rng).reply, 36);
  EXPECT_EQ(q.getInt(), 2500);
  q = payload(playPick(o, 35, 11, rng, 1).reply, 35);
  EXPECT_EQ(q.getChar(), 1);
  EXPECT_EQ(q.getChar(), 11);
  EXPECT_EQ(q.getChar(), 1) << "a climb moves one level";

  // Scoullar battle: only hpCodes the client's bars can show.
  const std::set<int> valid{66, 44, 22, 0, 64, 42, 20};
  for (int t = 0; t < 300; ++t) {
    MiniState b = startMiniGame(3, 2, 500);
    EXPECT_EQ(b.left, 66) << "the selector's starting hpCode";
    while (!b.over) {
      Reader w = payload(playPick(b, 43, t % 3, rng).reply, 43);
      EXPECT_EQ(w.getChar(), t % 3);
      const int result = w.getChar(), code = w.getChar();
      const bool end = w.getBool();
      EXPECT_EQ(valid.count(code), 1u) << code;
      const int hero = code % 10 - code / 10 + 2;
      EXPECT_TRUE(hero >= 0 && hero <= 2);
      EXPECT_EQ(end, code / 10 == 0 || hero == 0);
      EXPECT_EQ(result >= 6, hero == 0) << "a strike back is the only way the hero loses";
    }
  }
}

TEST(MiniGameRules, WhatEachStateRefuses) {
  SeededRandom rng(2);
  MiniState s = startMiniGame(0, 1, 500);
  struct Case {
    int16_t command;
    int item;
    bool malformed;
  };
  for (const Case& c : {Case{14, 20, true}, Case{14, -1, true}, Case{17, 1, false}, Case{15, -1, false}, Case{21, 0, false}})
    EXPECT_EQ(checkPick(s, c.command, c.item).value_or(PickRefusal{!c.malformed, ""}).malformed, c.malformed)
        << c.command << " " << c.item;
  playPick(s, 14, 3, rng, 0);
  EXPECT_TRUE(checkPick(s, 14, 3)) << "a cannon is shot once";
  // The last free cannon always ends the board.
  MiniState full = startMiniGame(0, 1, 500);
  for (int i = 0; i < 19; ++i) full.taken[static_cast<size_t>(i)] = 1;
  PickOutcome end = playPick(full, 14, 19, rng, 0);
  EXPECT_TRUE(end.ended);
  // Counted games may pick the same item again; the navy's female wave only lands on 3-5.
  MiniState o = startMiniGame(0, 2, 500);
  playPick(o, 17, 2, rng, 0);
  EXPECT_FALSE(checkPick(o, 17, 2));
  EXPECT_TRUE(checkPick(o, 17, 0)->malformed) << "captives are 1-8";
  playPick(o, 17, 2, rng, 9);
  for (int i = 0; i < 3; ++i) playPick(o, 18, 0, rng);
  EXPECT_TRUE(checkPick(o, 18, 0));
  EXPECT_FALSE(checkPick(o, 18, 3));
  // A forced code that does not fit is not used: the pick draws.
  MiniState w = startMiniGame(3, 1, 500);
  playPick(w, 41, 0, rng, 9);
  EXPECT_EQ(w.taken[0], 1);
  // Unknown stored bytes are refused, not guessed.
  MiniState back;
  Bytes bad = encodeMiniState(s);
  bad[0] = 99;
  EXPECT_FALSE(decodeMiniState(bad, back));
  bad = encodeMiniState(s);
  bad.pop_back();
  EXPECT_FALSE(decodeMiniState(bad, back));
}

TEST(MiniGameRules, ResumeEntriesOfTheLoginsMachineList) {
  SeededRandom rng(4);
  struct Case {
    int machine;
    uint8_t kind;
    std::vector<Step> steps;
    uint8_t feature;
    const char* block;  // the resume block after the feature number, hex
  };
  auto hexOf = [](MachineEntry e) { return toHex(encodeResume(e)); };
  const Case cases[] = {
      {0, 1, {{14, 2, 2}}, 1, ""},
      {0, 2, {{17, 3, 0}}, 2, ""},
      {0, 3, {{19, 3, 7}, {18, 1, -1}}, 5, ""},
      {1, 2, {{22, 1, 2}, {24, 4, 0}}, 6, "0a00000000010000000000"},
      {2, 2, {{34, 1, 2}, {35, 2, 0}, {35, 7, 1}}, 6, "0c000001000000000600000000"},
      {3, 2, {{43, 1, 0}}, 2, ""},
      {1, 3, {{25, 1, 1}, {25, 3, 1}}, 3, ""},
  };
  for (const Case& c : cases) {
    MiniState s = startMiniGame(c.machine, c.kind, 500);
    playAll(s, c.steps, rng);
    MachineEntry e;
    resumeEntry(c.machine, s, e);
    EXPECT_TRUE(e.pending);
    EXPECT_EQ(e.feature, c.feature) << miniGameName(s.game);
    if (*c.block) {
      EXPECT_EQ(hexOf(e), c.block) << miniGameName(s.game);
    }
    if (c.feature == 1) {
      ASSERT_EQ(e.selected.size(), 20u);
      EXPECT_EQ(e.selected[2], 20) << "the bottle cannon";
      EXPECT_TRUE(e.stageReached) << "the wheel is open";
      EXPECT_EQ(e.chips.size(), 20u);
    }
    if (c.feature == 2) {
      EXPECT_EQ(e.choice, c.machine == 3 ? 44 : 4) << "picks left, or the battle's hpCode";
    }
    if (c.feature == 5) {
      EXPECT_EQ(e.boatmanChoice, 1) << "one male shot made";
    }
    // The total goes with every game, the taken items with the prince's wife only.
    EXPECT_EQ(e.total, s.total) << miniGameName(s.game);
    if (s.game == MiniGame::PrinceWife)
      EXPECT_EQ(e.taken, (std::vector<uint8_t>{0, 1, 0, 1, 0})) << "the lifted cloths";
    else
      EXPECT_TRUE(e.taken.empty()) << miniGameName(s.game);
  }
}

// Every kind pays on average what the free spins behind a box pay on its
// machine, so switching a kind on keeps the machine's return. One case per
// machine: each is a long simulation, and ctest runs them side by side.
class MiniGameReturn : public ::testing::TestWithParam<int> {};

TEST_P(MiniGameReturn, EveryKindReturnsWhatTheFreeSpinsReturn) {
  const int machine = GetParam();
  const MachineDef& m = *machineByIndex(machine);
  {
    SeededRandom rng(100 + static_cast<uint64_t>(machine));
    double free = 0;
    const int spins = 40000;
    for (int i = 0; i < spins; ++i) free += static_cast<double>(play(m, 1000, true, rng).win);
    const double freeBets = free / spins * m.selectorCounts[0] / 1000.0;
    for (uint8_t kind = 1; kind <= 3; ++kind) {
      const int games = 40000;
      double sum = 0, sum2 = 0;
      for (int g = 0; g < games; ++g) {
        const double x = static_cast<double>(playMiniGameToEnd(machine, kind, 1000, rng)) / 1000.0;
        sum += x;
        sum2 += x * x;
      }
      const double mean = sum / games, sd = std::sqrt(sum2 / games - mean * mean);
      EXPECT_NEAR(mean, freeBets, 4 * sd / std::sqrt(games) + 0.06 * freeBets)
          << m.name << " kind " << int(kind) << " (" << miniGameName(gameOfKind(machine, kind)) << ")";
    }
  }
  // With every kind on, a machine still returns inside its band.
  if (machine == 0 || machine == 3) {
    SeededRandom rng(7);
    double staked = 0, won = 0;
    int minis = 0;
    for (int r = 0; r < 60000; ++r) {
      RoundResult rr = playRound(m, 1000, rng, kAllMiniGames);
      staked += 1000;
      won += static_cast<double>(rr.paid.win + rr.freeWon);
      minis += rr.kind >= 1 && rr.kind <= 3;
    }
    EXPECT_GT(minis, 300) << "three boxes of four hold a mini-game";
    EXPECT_NEAR(100 * won / staked, 95.5, 3.5) << m.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, MiniGameReturn, ::testing::Range(0, 4));
