// Spins through the game service on both backends: opening machines, bets,
// boosts, free-spin series, the ledger and the stored rounds.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "server/Game.h"
#include "server/Rules.h"
#include "server/slot/MiniGames.h"
#include "server/slot/SpinReplies.h"
#include "server/slot/SpinStore.h"
#include "server/slot/VideoFeatures.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;
using gstest::replies;

using Player = gstest::Session;

// Plays spins through the game service and checks each answer against the rows the database holds
// afterwards. A test logs a guest in, grants coins, gems or experience, opens a machine and then
// spins; without an open machine a spin is answered with a reason only. The helpers build the
// request payloads, while scalar and snapshot read the tables directly, so a wrong answer and a
// wrong row are both noticed. The service's generator is seeded, which makes drawn spins
// repeatable, and some tests seed it again or force an outcome through the test panel.
class SpinGameTest : public gstest::ServiceTest {
 protected:
  // The base class has to build the service first, since the generator is set on the finished
  // game. Each newly made service starts again at seed 1234.
  void makeService() override {
    gstest::ServiceTest::makeService();
    game_->setRandom(std::make_unique<slot::SeededRandom>(1234));
  }

  Player login(const std::string& device) { return guest(device); }
  // The amounts are changes, not new totals, and may be negative: a grant of -49000 takes a new
  // player from 50000 coins to 1000.
  void grant(const Player& p, int32_t coins, int32_t gems, int32_t exp) {
    PayloadWriter w;
    w.putInt(coins).putInt(gems).putInt(exp);
    call(p, cmd::DevGrant, w.bytes());
  }
  std::vector<Bytes> open(const Player& p, int16_t command, uint8_t index) {
    PayloadWriter w;
    w.putChar(index);
    return call(p, command, w.bytes());
  }
  // The payload is the bet as an int followed by one byte for the boost level, where 0 means no
  // boost.
  std::vector<Bytes> spin(const Player& p, int16_t command, int32_t bet, uint8_t boost = 0) {
    PayloadWriter w;
    w.putInt(bet).putChar(boost);
    return call(p, command, w.bytes());
  }
  // Returns the first column of the first row, so the query must yield a row. Sums and maxima that
  // could be null are wrapped in COALESCE by the callers.
  int64_t scalar(const std::string& sql, const Params& params = {}) {
    auto c = db_->acquire();
    return c->query(sql, params).at(0).getInt(0);
  }
  // Coins come first, which a caller relies on by reading element 0. The last three values count
  // whole tables, so two snapshots compare only as long as no other player logs in or spins in
  // between.
  std::vector<int64_t> snapshot(const Player& p) {
    return {scalar("SELECT coins FROM players WHERE id = ?", {p.id}), scalar("SELECT gems FROM players WHERE id = ?", {p.id}),
            scalar("SELECT exp FROM players WHERE id = ?", {p.id}), scalar("SELECT COUNT(*) FROM ledger"),
            scalar("SELECT COUNT(*) FROM spin_rounds"), scalar("SELECT COUNT(*) FROM spin_series")};
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, SpinGameTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(SpinGameTest, MachinesOpenByLevelAndOfferTheUnlockOtherwise) {
  Player p = login("spin-open");
  EXPECT_EQ(commands(open(p, cmd::OpenVideo, 0)), (std::vector<int>{11}));
  auto locked = open(p, cmd::OpenVideo, 2);
  ASSERT_EQ(commands(locked), (std::vector<int>{103}));
  Reader offer = payloadOf(locked[0]);
  // The offer names the list first, 0 for video and 1 for classic, and then the entry's index in
  // that list.
  EXPECT_EQ(offer.getChar(), 0);
  EXPECT_EQ(offer.getChar(), 2);
  EXPECT_GT(offer.getShort(), 0);
  auto classic = open(p, cmd::OpenClassic, 0);
  ASSERT_EQ(commands(classic), (std::vector<int>{103}));
  EXPECT_EQ(payloadOf(classic[0]).getChar(), 1);
  // Index 4 is past the four video machines, so the answer is 308 and not an unlock offer.
  EXPECT_EQ(commands(open(p, cmd::OpenVideo, 4)), (std::vector<int>{308}));

  grant(p, 0, 0, 45000);  // level 10
  auto opened = open(p, cmd::OpenClassic, 0);
  ASSERT_EQ(commands(opened), (std::vector<int>{1001}));
  EXPECT_EQ(payloadOf(opened[0]).getChar(), 0);
  // The login's machine list now shows classic entry 0 open and the others locked.
  Bytes req = gstest::guestLogin("spin-open");
  // Logs in again with the same device name through the raw handler, because the machine list is
  // part of the login's answer, directly after the first reply.
  auto rs = replies(game_->handle(req.data(), req.size(), "", "127.0.0.1").body);
  ASSERT_EQ(replyCommand(rs.at(1)), 102);
  Bytes list = rs[1];
  EXPECT_EQ(gstest::classicFlagsOf(list), (Bytes{1, 0, 0, 0}));
}

TEST_P(SpinGameTest, SpinsNotPlayedStillAnswerAndChangeNothing) {
  Player p = login("spin-refused");
  // No machine open: there is no shape to answer with, only the reason.
  auto before = snapshot(p);
  EXPECT_EQ(commands(spin(p, cmd::VideoSpin, 500)), (std::vector<int>{307}));
  EXPECT_EQ(commands(spin(p, cmd::ClassicSpin, 2500)), (std::vector<int>{307}));
  open(p, cmd::OpenVideo, 2);  // locked: stays closed
  EXPECT_EQ(commands(spin(p, cmd::VideoSpin, 500)), (std::vector<int>{307}));
  open(p, cmd::OpenVideo, 1);  // locked too at level 1
  open(p, cmd::OpenVideo, 0);
  grant(p, -49000, -10, 0);    // 1000 coins, no gems left
  // Uses up the one free boost, so that the boosted case in the table has to pay with gems the
  // player does not have. It changes coins and tables too, so the snapshot is taken again
  // afterwards.
  spin(p, cmd::VideoSpin, 500, 2);  // the first boosted spin is free
  before = snapshot(p);
  struct Case {
    const char* what;
    int32_t bet;
    uint8_t boost;
    // The command of the message that follows the spin result: 307 or 308.
    int reason;
  };
  const Case cases[] = {
      {"bet not on any ladder", 777, 0, 307},
      {"bet on the full ladder but not yet the player's", 250000, 0, 307},
      {"bet above the balance", 2500, 0, 307},
      {"boost level the menu never offers", 500, 1, 308},
      {"boost above the gem balance", 500, 3, 307},
      {"zero bet", 0, 0, 307},
      {"negative bet", -500, 0, 307},
  };
  for (const Case& c : cases) {
    if (c.bet == 2500) {
      // A bet on the ladder but above the 1000-ish coins left.
      ASSERT_LT(snapshot(p)[0], 2500);
    }
    auto rs = spin(p, cmd::VideoSpin, c.bet, c.boost);
    // With a machine open, the refusal still starts with a complete spin result, and the reason
    // comes second.
    ASSERT_EQ(commands(rs), (std::vector<int>{12, c.reason})) << c.what;
    slot::ReadSpin r;
    // The result must parse as a normal spin of machine 0, with no win and no feature pending, so
    // the client can show it like a losing spin.
    ASSERT_TRUE(slot::readVideoSpin(0, rs[0], r)) << c.what;
    EXPECT_EQ(r.win, 0) << c.what;
    EXPECT_FALSE(r.pending) << c.what;
    EXPECT_EQ(snapshot(p), before) << c.what;
  }
  // A spin too short to read is answered the same way.
  auto rs = call(p, cmd::VideoSpin, Bytes{0, 0});
  // Two bytes cannot hold the four-byte bet. The reason is 308 here, not the 307 of a readable but
  // refused bet.
  EXPECT_EQ(commands(rs), (std::vector<int>{12, 308}));
  EXPECT_EQ(snapshot(p), before);
}

TEST_P(SpinGameTest, LedgerAndRoundsExplainTheBalanceAfterManySpins) {
  Player p = login("spin-many");
  grant(p, 5000000, 100, 0);
  // Read after the coin grant and before the experience grant, so the level-up rewards count as
  // gains on top of this start.
  int64_t start = scalar("SELECT coins FROM players WHERE id = ?", {p.id});
  // Levels 1 -> 25 open every classic entry; the rewards go through the ledger too.
  grant(p, 0, 0, 400000);
  open(p, cmd::OpenVideo, 2);
  open(p, cmd::OpenClassic, 1);
  const struct {
    int16_t command;
    int machine, classicIndex;
    int32_t bet;
  } plays[] = {{cmd::VideoSpin, 2, -1, 1000}, {cmd::ClassicSpin, 6, 1, 500}};
  int spins = 0, features = 0;
  constexpr int kFirstVideoFreeSpin = -2;  // the next reply is the first free spin after a pick
  // Drawn spins, but the next selector's boxes hold free spins: this test is
  // about the series (mini-games: mini_games_test.cpp). Nothing else is forced.
  auto freeSpinBoardNext = [&] {
    // The first four bytes are flags and stay off, so the reels are still drawn. The setting
    // serves the next selector only, which is why it is sent before the first spin and again after
    // each pick.
    ASSERT_EQ(commands(call(p, 200, Bytes{0, 0, 0, 0, 4, 4, 4, 4, 4, 0})), (std::vector<int>{200}));
  };
  freeSpinBoardNext();
  for (const auto& play : plays) {
    // Tracks the series across replies: -1 outside one, -2 right after a pick, and otherwise the
    // exact number of free spins the next reply must report.
    int expectLeft = -1;  // free spins the next reply must report, -1 outside a series
    for (int s = 0; s < 250; ++s) {
      auto rs = spin(p, play.command, play.bet);
      ++spins;
      ASSERT_GE(rs.size(), 2u) << gstest::asString(rs.at(0).size() > 6 ? Bytes(rs[0].begin() + 6, rs[0].end()) : Bytes{});
      ASSERT_EQ(replyCommand(rs[0]), play.command) << "the spin result leads the answer";
      ASSERT_EQ(replyCommand(rs[1]), 201);
      int32_t lastCoins = -1;
      // A level-up adds a second 201 after its reward, so the last one is the balance to compare
      // with the table.
      for (const Bytes& x : rs)
        if (replyCommand(x) == 201) lastCoins = payloadOf(x).getInt();
      EXPECT_EQ(lastCoins, scalar("SELECT coins FROM players WHERE id = ?", {p.id})) << "201 carries the balance after";
      slot::ReadSpin r;
      const slot::MachineDef& m = *slot::machineByIndex(play.machine);
      if (m.classicList) {
        ASSERT_TRUE(slot::readClassicSpin(play.classicIndex, rs[0], r));
      } else {
        ASSERT_TRUE(slot::readVideoSpin(play.machine, rs[0], r));
      }
      // What the client cannot take: counts, icons, indexes.
      if (m.cascade) {
        ASSERT_GE(r.steps.size(), 1u);
        ASSERT_LE(r.steps.size(), 12u);
        for (const auto& st : r.steps) {
          EXPECT_EQ(st.matrix.size(), 15u);
          EXPECT_EQ(st.masks.size(), 30u);
          // A single step cannot pay more than the whole spin.
          EXPECT_LE(st.amount, r.win);
        }
      } else {
        EXPECT_EQ(r.matrix.size(), m.matrixCells);
        EXPECT_EQ(r.lineWins.size(), m.lines.size());
        EXPECT_EQ(r.lineMasks.size(), m.lines.size());
        for (uint8_t icon : r.matrix) EXPECT_LT(icon, 14);
      }
      EXPECT_GE(r.win, 0);
      EXPECT_LE(r.history.size(), 5u);
      // The free-spin sequence the client recognises.
      if (expectLeft == kFirstVideoFreeSpin) {
        EXPECT_TRUE(r.pending && r.running);
        EXPECT_EQ(r.feature, 4);
        EXPECT_LE(r.left, 7) << "the cascade screen goes on only while at most 7 are left";
        // Counts down by one per reply. When the first reports 7, the next must report 6 and so on
        // to 0, and after the 0 the value returns to -1. That makes eight free spins.
        expectLeft = r.left > 0 ? r.left - 1 : -1;
      } else if (expectLeft >= 0) {
        EXPECT_TRUE(r.pending && r.running) << "every free spin, the last one included, is pending and running";
        EXPECT_EQ(r.left, expectLeft);
        EXPECT_EQ(r.bonusCount, 0) << "a start-spin count mid-series replays the transition";
        expectLeft = r.left > 0 ? r.left - 1 : -1;
      } else if (r.pending && !m.classicList) {
        // The box selector: the pick starts the free spins at this bet.
        ++features;
        // The selector is pending but not yet running, which tells it apart from a free spin. The
        // spins begin only after the pick.
        EXPECT_FALSE(r.running);
        EXPECT_EQ(r.feature, 0);
        ASSERT_EQ(r.choices.size(), 4u);
        // 32 is the pick command of machine 2, the only video machine in this test. Its boxes
        // count from 0, so this opens the third one.
        auto pick = call(p, 32, Bytes{2});
        ASSERT_EQ(commands(pick), (std::vector<int>{32}));
        Reader q = payloadOf(pick[0]);
        EXPECT_EQ(q.getChar(), 2);
        EXPECT_EQ(q.getChar(), 4) << "free spins";
        expectLeft = kFirstVideoFreeSpin;
        freeSpinBoardNext();
      } else if (r.pending) {
        ++features;
        // A classic machine has no selector, so the triggering reply already runs the series and
        // reports all 8 spins; the next reply must say 7.
        EXPECT_TRUE(r.running);
        EXPECT_EQ(r.left, 8) << "classic entry 1 starts with 8";
        EXPECT_GE(r.bonusCount, 3);
        expectLeft = 7;
      } else {
        EXPECT_FALSE(r.running);
      }
    }
  }
  // Zero features would mean that the series branches above were not reached.
  EXPECT_GT(features, 0) << "the seed should reach a free-spin series";

  int64_t coins = scalar("SELECT coins FROM players WHERE id = ?", {p.id});
  {
    // The block limits how long this connection is held; the scalar calls after it take their own.
    auto c = db_->acquire();
    Store store(*c);
    EXPECT_TRUE(store.ledgerMismatches(10).empty());
    EXPECT_EQ(coins, store.ledgerSum(p.id, Currency::Coins));
  }
  // Each answered spin stores one round, free spins included, so 500 spins must give 500 rows.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM spin_rounds WHERE player_id = ?", {p.id}), spins);
  int64_t net = scalar("SELECT COALESCE(SUM(win - staked), 0) FROM spin_rounds WHERE player_id = ?", {p.id});
  int64_t rewards = scalar("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE player_id = ? AND reason = 'level-up reward'", {p.id});
  // Wins less stakes come from the rounds and the rewards from the ledger. Together with the start
  // they must give the balance, so a coin change recorded in neither place shows up here.
  EXPECT_EQ(coins, start + net + rewards);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM spin_rounds WHERE free_spin = 1 AND staked <> 0"), 0) << "free spins cost nothing";
  EXPECT_GT(scalar("SELECT COUNT(*) FROM spin_rounds WHERE free_spin = 1"), 0);
}

// The bet, the win and the level-up reward of one spin: their ledger rows in
// that order, each balance following the one before, the answers' balances
// those rows end at, and a reward past the balance limit cut as a win is.
TEST_P(SpinGameTest, OneSpinsBetWinAndLevelUpRewardAreLedgerRowsInOrderUpToTheBalanceLimit) {
  // Balances are sent as 32-bit ints, so 2,147,483,647 is the most a player can hold.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* what;
    bool bigWin;          // else the reels are forced to lose
    int64_t coinsBefore;  // before the spin at bet 500
    std::vector<std::string> reasons;
    // The full reward for level 2 is 2500. In the second case the balance is 1000 below the limit,
    // the lost bet makes that 1500, and so only 1500 of the reward is paid.
    int64_t rewardPaid;
  };
  const Case cases[] = {
      {"a win and the whole reward", true, 50000, {"spin bet on machine 0", "spin win on machine 0", "level-up reward"}, 2500},
      {"a loss and a reward cut to the room left", false, kMax - 1000, {"spin bet on machine 0", "level-up reward"}, 1500},
      {"a win up to the limit and no room for the reward", true, kMax, {"spin bet on machine 0", "spin win on machine 0"}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    Player p = login("spin-levelup-" + std::to_string(n++));
    open(p, cmd::OpenVideo, 0);
    // The coin grant is the difference to the wanted balance. With 990 experience the player is 10
    // short of level 2, which is what the spin at bet 500 brings.
    grant(p, static_cast<int32_t>(c.coinsBefore - scalar("SELECT coins FROM players WHERE id = ?", {p.id})), 0, 990);
    PayloadWriter force;
    // The payload starts with a flag for forced cells. If it is set, the cells come directly after
    // it and the other three flags follow them. The last flag forces the big win.
    if (c.bigWin) {
      force.putBool(false).putBool(false).putBool(false).putBool(true);
    } else {
      force.putBool(true);
      for (uint8_t cell : slot::losingCells(*slot::machineByIndex(0))) force.putChar(cell);
      force.putBool(false).putBool(false).putBool(false);
    }
    ASSERT_EQ(commands(call(p, cmd::TestPanel, force.bytes())), (std::vector<int>{200})) << c.what;
    // Remembers the newest ledger row, so the rows of the login and the grant are left out of the
    // comparison below.
    const int64_t lastRow = scalar("SELECT COALESCE(MAX(id), 0) FROM ledger");

    auto rs = spin(p, cmd::VideoSpin, 500);  // 10 experience: level 2
    // The four replies are the spin, the balance after bet and win, the new level, and the balance
    // after the reward.
    ASSERT_GE(rs.size(), 4u) << c.what;
    slot::ReadSpin r;
    ASSERT_TRUE(slot::readVideoSpin(0, rs[0], r)) << c.what;
    EXPECT_EQ(r.win > 0, c.bigWin) << c.what;
    const int64_t coins = scalar("SELECT coins FROM players WHERE id = ?", {p.id});
    // In the third case the bet makes room for 500 coins and the win fills it, so the sum is cut
    // at the limit even though the spin's own win is larger or equal.
    EXPECT_EQ(coins, std::min(kMax, c.coinsBefore - 500 + r.win + c.rewardPaid)) << c.what;
    EXPECT_EQ(scalar("SELECT level FROM players WHERE id = ?", {p.id}), 2) << c.what;
    EXPECT_EQ(replyCommand(rs[1]), cmd::Coins) << c.what;
    // This balance already contains the bet and the win. When the reward had no room it equals the
    // final balance.
    EXPECT_EQ(payloadOf(rs[1]).getInt(), coins - c.rewardPaid) << c.what << ": the balance before the reward";
    ASSERT_EQ(replyCommand(rs[2]), cmd::LevelExp) << c.what;
    Reader le = payloadOf(rs[2]);
    EXPECT_EQ(le.getShort(), 2) << c.what;
    le.getInt();
    le.getInt();
    // The level reply has to name the amount really paid, 1500 or 0 in the cut cases, not the full
    // 2500.
    EXPECT_EQ(le.getInt(), c.rewardPaid) << c.what;
    ASSERT_EQ(replyCommand(rs[3]), cmd::Coins) << c.what;
    EXPECT_EQ(payloadOf(rs[3]).getInt(), coins) << c.what;

    auto db = db_->acquire();
    Rows rows = db->query("SELECT reason, delta, balance FROM ledger WHERE player_id = ? AND id > ? ORDER BY id",
                          {p.id, lastRow});
    std::vector<std::string> reasons;
    int64_t balance = c.coinsBefore;
    for (const Row& row : rows) {
      reasons.push_back(row.getText(0));
      balance += row.getInt(1);
      // Rebuilds the balance from the deltas. In the second case the rows run from kMax - 1000 to
      // kMax - 1500 and then to kMax.
      EXPECT_EQ(row.getInt(2), balance) << c.what << ": " << row.getText(0);
    }
    // A reward of 0 must leave no row, which is why the third case lists two reasons.
    EXPECT_EQ(reasons, c.reasons) << c.what;
    EXPECT_EQ(balance, coins) << c.what;
    EXPECT_TRUE(Store(*db).ledgerMismatches(10).empty()) << c.what;
  }
}

TEST_P(SpinGameTest, TheStoredRoundIsTheAnswerAndAFixedSeedRepeatsIt) {
  Player a = login("spin-seed-a");
  Player b = login("spin-seed-b");
  open(a, cmd::OpenVideo, 0);
  open(b, cmd::OpenVideo, 0);
  std::vector<Bytes> first, second;
  // Seeded after both logins and opens, so nothing drawn there can shift the spins. It is seeded
  // the same way again before b plays.
  game_->setRandom(std::make_unique<slot::SeededRandom>(42));
  for (int s = 0; s < 15; ++s) {
    Bytes reply = spin(a, cmd::VideoSpin, 500).at(0);
    auto c = db_->acquire();
    // Compared after each spin, because lastReply gives only the player's newest one.
    EXPECT_EQ(slot::SpinStore(*c).lastReply(a.id), reply) << "stored exactly as answered";
    first.push_back(reply);
  }
  game_->setRandom(std::make_unique<slot::SeededRandom>(42));
  for (int s = 0; s < 15; ++s) second.push_back(spin(b, cmd::VideoSpin, 500).at(0));
  // Whole replies are compared byte by byte. That works because a and b start alike and make the
  // same bets.
  EXPECT_EQ(first, second);
  game_->setRandom(std::make_unique<slot::SeededRandom>(43));
  EXPECT_NE(spin(b, cmd::VideoSpin, 500).at(0), first[0]);
}

TEST_P(SpinGameTest, BoostIsFreeOnceThenCostsItsLevelInGemsAndMultipliesTheWin) {
  Player a = login("spin-boost-a");
  Player b = login("spin-boost-b");
  open(a, cmd::OpenVideo, 3);  // locked: 3 needs level 30
  open(a, cmd::OpenVideo, 0);
  open(b, cmd::OpenVideo, 0);
  auto gemsOf = [&](const Player& p) { return scalar("SELECT gems FROM players WHERE id = ?", {p.id}); };
  // Same seed for both: b's boosted spins see a's draws, their wins multiplied.
  bool sawWin = false;
  // Stops at the first winning pair. Even 40 losing spins cost a only 20,000 of the 50,000
  // starting coins, so the bets stay affordable.
  for (int s = 0; s < 40 && !sawWin; ++s) {
    game_->setRandom(std::make_unique<slot::SeededRandom>(500 + s));
    auto plain = spin(a, cmd::VideoSpin, 500);
    // Seeded again between the two players; otherwise b would continue with the draws after a's
    // spin and the grids could not match.
    game_->setRandom(std::make_unique<slot::SeededRandom>(500 + s));
    int64_t gemsBefore = gemsOf(b);
    auto boosted = spin(b, cmd::VideoSpin, 500, 3);
    slot::ReadSpin ra, rb;
    ASSERT_TRUE(slot::readVideoSpin(0, plain[0], ra));
    ASSERT_TRUE(slot::readVideoSpin(0, boosted[0], rb));
    EXPECT_EQ(rb.matrix, ra.matrix);
    // Boost level 3 triples the win. On a losing spin this compares 0 with 0, so the test also
    // needs sawWin at the end.
    EXPECT_EQ(rb.win, 3 * ra.win);
    sawWin = ra.win > 0;
    std::vector<int> cmds = commands(boosted);
    if (s == 0) {
      EXPECT_EQ(gemsOf(b), gemsBefore) << "the first use is free";
      // 202 carries the gem balance, so it must be missing when no gems were taken and present
      // when they were.
      EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 202), 0);
    } else {
      EXPECT_EQ(gemsOf(b), gemsBefore - 3);
      ASSERT_NE(std::find(cmds.begin(), cmds.end(), 202), cmds.end());
    }
    // Refills only after the checks, so the grant does not disturb the gem comparison, and the
    // next boost can be paid.
    if (gemsOf(b) < 3) grant(b, 0, 10, 0);
  }
  EXPECT_TRUE(sawWin);
  auto c = db_->acquire();
  EXPECT_TRUE(Store(*c).ledgerMismatches(10).empty());
}

TEST_P(SpinGameTest, TakeWinAnswersTheBalance) {
  Player p = login("spin-take");
  auto rs = call(p, cmd::TakeWin);
  ASSERT_EQ(commands(rs), (std::vector<int>{201}));
  // The player has not spun yet, so the answer is the balance a new guest starts with.
  EXPECT_EQ(payloadOf(rs[0]).getInt(), 50000);
}

TEST_P(SpinGameTest, AFailedSpinRollsBackAndStillStopsTheReels) {
  Player p = login("spin-fail");
  open(p, cmd::OpenVideo, 0);
  spin(p, cmd::VideoSpin, 500);
  auto before = snapshot(p);
  {
    // The round can no longer be stored: the whole spin must roll back.
    auto c = db_->acquire();
    // With the table renamed, storing the round fails after the spin has been played, which makes
    // the service undo the bet and any win.
    c->execScript("ALTER TABLE spin_rounds RENAME TO spin_rounds_gone");
  }
  auto rs = spin(p, cmd::VideoSpin, 500);
  // A failed spin answers like a refused one: a losing result for the open machine, then 307.
  ASSERT_EQ(commands(rs), (std::vector<int>{12, 307}));
  slot::ReadSpin r;
  ASSERT_TRUE(slot::readVideoSpin(0, rs[0], r));
  EXPECT_EQ(r.win, 0);
  {
    auto c = db_->acquire();
    // The table must have its name back before the snapshot, which counts its rows.
    c->execScript("ALTER TABLE spin_rounds_gone RENAME TO spin_rounds");
  }
  EXPECT_EQ(snapshot(p), before) << "no bet taken, no win paid, no round stored";
  // Someone else's session gets no hint of the player's machine.
  Player other = login("spin-fail-other");
  Bytes req = encodeRequest(p.id, cmd::VideoSpin, PayloadWriter().putInt(500).putChar(0).bytes());
  // The request names p but carries the other player's token. The answer is 105 alone, without the
  // spin result that would show which machine p has open.
  EXPECT_EQ(commands(replies(game_->handle(req.data(), req.size(), other.token, "127.0.0.1").body)),
            (std::vector<int>{105}));
}

TEST_P(SpinGameTest, EveryMachinesSpinRepliesFitTheClient) {
  Player p = login("spin-limits");
  grant(p, 20000000, 0, 600000);  // level 30 and above: every machine open
  for (const slot::MachineDef* m : slot::allMachines()) {
    SCOPED_TRACE(m->name);
    int16_t command = m->classicList ? cmd::ClassicSpin : cmd::VideoSpin;
    // Classic machines are opened by their place in the classic list, video machines by their own
    // index, and the two commands confirm with different replies.
    ASSERT_EQ(commands(open(p, m->classicList ? cmd::OpenClassic : cmd::OpenVideo,
                            static_cast<uint8_t>(m->classicList ? m->classicIndex : m->index))),
              (std::vector<int>{m->classicList ? 1001 : 11}));
    int32_t bet = slot::ladderFor(*m, videoLadder(11), kClassicDivisor, kFourRowDivisor).front();
    // The first spin is forced to start the machine's free game (and extras:
    // the wild reward, big wilds, a classic jackpot), so every feature reply
    // is checked too; its boxes hold free spins (mini-games: mini_games_test.cpp).
    ASSERT_EQ(commands(call(p, 200, Bytes{0, 1, 1, 0, 4, 4, 4, 4, 4, 0})), (std::vector<int>{200}));
    int featureReplies = 0, jackpots = 0;
    for (int s = 0; s < 120; ++s) {
      auto rs = spin(p, command, bet);
      ASSERT_EQ(replyCommand(rs.at(0)), command);
      slot::ReadSpin r;
      if (m->classicList) {
        ASSERT_TRUE(slot::readClassicSpin(m->classicIndex, rs[0], r));
      } else {
        ASSERT_TRUE(slot::readVideoSpin(m->index, rs[0], r));
      }
      // Collects each grid of the spin, one per step on the cascade machine, so a single loop can
      // check sizes and icons for both shapes.
      std::vector<std::vector<uint8_t>> matrices;
      if (m->cascade) {
        ASSERT_GE(r.steps.size(), 1u);
        ASSERT_LE(r.steps.size(), 12u);
        for (const auto& st : r.steps) {
          matrices.push_back(st.matrix);
          EXPECT_EQ(st.masks.size(), 30u);
        }
      } else {
        matrices.push_back(r.matrix);
        EXPECT_EQ(r.lineWins.size(), m->lines.size());
        EXPECT_EQ(r.lineMasks.size(), m->lines.size());
      }
      for (const auto& mx : matrices) {
        EXPECT_EQ(mx.size(), m->cascade ? 15u : m->matrixCells);
        // Machine 0 has pictures for icons 0 to 16, the others for 0 to 13.
        for (uint8_t icon : mx) EXPECT_LT(icon, m->index == 0 ? 17 : 14) << "an icon without a picture";
      }
      for (uint8_t cell : r.changedCells) EXPECT_LE(cell, 14);
      if (!m->classicList && r.pending && r.feature == 0) {
        ASSERT_EQ(r.choices.size(), 4u);
        for (uint8_t kind : r.choices)
          EXPECT_TRUE(kind == 4 || (kind >= 1 && kind <= 3 && slot::miniGamesOf(*m)[kind - 1u]))
              << "only what this client can show: " << int(kind);
        // The pick's answer repeats the kind behind the box (N24); kind 4
        // carries the free-spin count, never on the third machine's 32.
        int16_t pickCommand = slot::selectorCommand(m->index);
        // The spin number picks the box, so the choice varies over the run. boxNumber turns the
        // position 0 to 3 into the number this machine expects, and r.choices is read at the same
        // position below.
        uint8_t box = slot::boxNumber(m->index, s % 4);
        auto picked = call(p, pickCommand, Bytes{box});
        ASSERT_EQ(commands(picked), (std::vector<int>{pickCommand}));
        Reader q = payloadOf(picked[0]);
        EXPECT_EQ(q.getChar(), box);
        EXPECT_EQ(q.getChar(), r.choices[static_cast<size_t>(s % 4)]);
        uint8_t count = q.getChar();
        EXPECT_EQ(q.remaining(), 0u);
        const uint8_t kind = r.choices[static_cast<size_t>(s % 4)];
        if (m->index == 2) {
          EXPECT_EQ(count, 0);
        } else if (kind == 4) {
          // Machine 2 was handled before this, so a free-spin box must name a real count here.
          EXPECT_GT(count, 0);
        } else {
          EXPECT_EQ(count, slot::selectorCount(m->index, kind)) << "the count the client hands on itself";
        }
        ++featureReplies;
      }
      if (!m->classicList && r.running) {
        EXPECT_TRUE(r.pending) << "the last free spin too (A11)";
        EXPECT_EQ(r.feature, 4);
        if (m->index == 2) {
          EXPECT_LE(r.left, 7) << "N15";
        }
        // The last free spin reports 0 left. The client then asks for the balance, and that answer
        // also has to end the pending state.
        if (r.left == 0) {
          // The summary's 201: the balance, then 205 clearing the pending flag (N22).
          auto end = call(p, cmd::FeatureBalance);
          ASSERT_EQ(commands(end), (std::vector<int>{201, 205}));
          EXPECT_GE(payloadOf(end[0]).getInt(), 0);
          Reader st = payloadOf(end[1]);
          EXPECT_EQ(st.getChar(), m->index) << "an index the client's four records hold";
          EXPECT_EQ(st.getChar(), 0);
          EXPECT_EQ(st.remaining(), 0u);
          ++featureReplies;
        }
      }
      if (m->index == 1 && r.running) {
        EXPECT_EQ(r.bigWild.size(), 5u);
      }
      if (m->classicIndex == 2 && r.running) {
        // One entry for each of the 20 grid cells.
        EXPECT_EQ(r.special.size(), 20u);
      }
      if (m->classicIndex == 3 && r.running) {
        EXPECT_EQ(r.freeWins.size(), 40u);
      }
      if (m->classicIndex == 0 && r.running && r.bonusCount) {
        EXPECT_EQ(r.left, r.bonusCount * 2 - 1) << "start counts 3/4/5 with 5/7/9 left";
      }
      EXPECT_LE(r.history.size(), 5u);
      // A jackpot only on a paid spin, and jackpot + win within what the client adds up (A17).
      EXPECT_GE(r.jackpot, 0);
      if (r.jackpot) {
        // The spin that starts a classic series is paid and may win the jackpot although it is
        // already running. It is recognised by its bonus count, which is 0 on the free spins after
        // it.
        EXPECT_FALSE(r.running && r.bonusCount == 0) << "a free spin won a jackpot";
        // Widened to 64 bits first, so the sum itself cannot overflow before it is compared with
        // the 32-bit limit.
        EXPECT_LE(int64_t{r.jackpot} + r.win, int64_t{std::numeric_limits<int32_t>::max()});
        ++jackpots;
      }
      if (m->index == 1 && r.running) {
        for (uint8_t flag : r.bigWild) EXPECT_LE(flag, 1);
      }
      for (const Bytes& x : rs) {
        Reader q = payloadOf(x);
        if (replyCommand(x) == 203) {
          EXPECT_LE(q.getShort(), 39);
          q.getInt();
          EXPECT_GT(q.getInt(), 0);
        } else if (replyCommand(x) == 201 || replyCommand(x) == 202) {
          EXPECT_GE(q.getInt(), 0);
        }
      }
    }
    if (!m->classicList) {
      // The forced trigger on the first spin guarantees one selector. Its pick and the balance
      // request after the last free spin make two.
      EXPECT_GE(featureReplies, 2) << "a pick and the end of its free spins";
    } else {
      EXPECT_EQ(jackpots, 1) << "extras force the first paid spin after the free spins to win the jackpot";
    }
  }
  auto c = db_->acquire();
  EXPECT_TRUE(Store(*c).ledgerMismatches(10).empty());
}

// The vampire machine's start spin names its bonus count, and the client
// knows the start only as 3, 4 or 5 icons with 5, 7 or 9 spins left: a
// start with more icons on the reels is still announced as five.
TEST_P(SpinGameTest, TheVampireStartSpinCountsAtMostFiveBonusIcons) {
  const slot::MachineDef& m = *slot::classicMachine(0);
  struct Case {
    const char* what;
    // Cells count row by row in fives, so the forced icons lie on cells 5, 6 and 7. Cell 3 is the
    // top of reel 3, and cell 0 puts a second icon on reel 0.
    std::vector<uint8_t> extraBonusCells;  // beside the forced middle row of reels 0 to 2
    int count, left;
  };
  const Case cases[] = {
      {"the forced three", {}, 3, 5},
      {"four", {3}, 4, 7},
      {"five", {3, 4}, 5, 9},
      {"six: a second icon on the first reel", {0, 3, 4}, 5, 9},
      {"every cell of the grid", {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 14, 16, 18}, 5, 9},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player p = login("spin-vampire-start-" + std::to_string(n++));
    grant(p, 0, 0, 45000);  // level 10 opens classic entry 0
    ASSERT_EQ(commands(open(p, cmd::OpenClassic, 0)), (std::vector<int>{1001}));
    // Starts from a losing grid, so the bonus icons on the reels are just the three forced ones
    // and those added here.
    slot::Cells cells = slot::losingCells(m);
    for (uint8_t cell : c.extraBonusCells) cells[cell] = slot::kBonusIcon;
    PayloadWriter force;
    force.putBool(true);
    for (uint8_t icon : cells) force.putChar(icon);
    // The first flag after the cells forces the three bonus icons over the grid; the extras and
    // the big win stay off.
    force.putBool(true).putBool(false).putBool(false);
    ASSERT_EQ(commands(call(p, cmd::TestPanel, force.bytes())), (std::vector<int>{200}));
    const int32_t bet = slot::ladderFor(m, videoLadder(1), kClassicDivisor, kFourRowDivisor).front();
    auto rs = spin(p, cmd::ClassicSpin, bet);
    slot::ReadSpin r;
    ASSERT_TRUE(slot::readClassicSpin(0, rs.at(0), r));
    int shown = 0;
    // Unused positions are skipped, as the reply's matrix also holds cells that are not on the
    // reels.
    for (size_t i = 0; i < r.matrix.size(); ++i) shown += m.cellUsed(i) && r.matrix[i] == slot::kBonusIcon;
    // The icons shown are not limited, only the announced count is. The last case shows 3 + 14 =
    // 17 icons and is still announced as five.
    EXPECT_EQ(shown, 3 + static_cast<int>(c.extraBonusCells.size())) << "the reels show every icon drawn";
    EXPECT_TRUE(r.pending && r.running);
    EXPECT_EQ(r.bonusCount, c.count);
    // The spins left follow the announced count: 3, 4 and 5 give 5, 7 and 9. Using the six or
    // seventeen icons shown would give a start the client does not know.
    EXPECT_EQ(r.left, c.left);
  }
}
