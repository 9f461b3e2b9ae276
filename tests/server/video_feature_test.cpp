// The video machines' free game through the game service on both backends:
// the trigger fixes the box selector, the pick starts free spins at the
// triggering bet, 201 ends the feature; restarts resume it; forced outcomes
// exist only on a test server.
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "server/Game.h"
#include "server/Rules.h"
#include "server/slot/SpinReplies.h"
#include "server/slot/VideoFeatures.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;
using gstest::replies;

namespace {

using Player = gstest::Session;

struct Pick {
  uint8_t box = 0, kind = 0, count = 0;
};

// Request 200 as the test panel sends it.
Bytes forcePayload(const std::vector<uint8_t>* stops, bool freeGame, bool extras, bool bigWin) {
  PayloadWriter w;
  w.putBool(stops != nullptr);
  if (stops)
    for (uint8_t c : *stops) w.putChar(c);
  w.putBool(freeGame).putBool(extras).putBool(bigWin);
  return w.bytes();
}

}  // namespace

class VideoFeatureTest : public gstest::ServiceTest {
 protected:
  void makeService() override {
    gstest::ServiceTest::makeService();
    game_->setRandom(std::make_unique<slot::SeededRandom>(77));
  }
  // A new service on the same database: what a server restart keeps.
  void restart() { makeService(); }

  std::vector<Bytes> loginReplies(const std::string& device, Player* p = nullptr) {
    std::vector<Bytes> rs;
    Player s = guest(device, &rs);
    if (p) *p = s;
    return rs;
  }
  Player login(const std::string& device) { return guest(device); }
  void levelUp(const Player& p, int32_t exp) {
    PayloadWriter w;
    w.putInt(5000000).putInt(0).putInt(exp);
    call(p, cmd::DevGrant, w.bytes());
  }
  void open(const Player& p, uint8_t machine) {
    ASSERT_EQ(commands(call(p, cmd::OpenVideo, Bytes{machine})), (std::vector<int>{11}));
  }
  std::vector<Bytes> spin(const Player& p, int32_t bet) {
    PayloadWriter w;
    w.putInt(bet).putChar(0);
    return call(p, cmd::VideoSpin, w.bytes());
  }
  slot::ReadSpin read(int machine, const Bytes& reply) {
    slot::ReadSpin r;
    EXPECT_TRUE(slot::readVideoSpin(machine, reply, r)) << toHex(reply);
    return r;
  }
  std::vector<Bytes> force(const Player& p, const std::vector<uint8_t>* stops, bool freeGame, bool extras = false,
                           bool bigWin = false) {
    return call(p, 200, forcePayload(stops, freeGame, extras, bigWin));
  }
  Pick pick(const Player& p, int machine, uint8_t box) {
    auto rs = call(p, slot::selectorCommand(machine), Bytes{box});
    EXPECT_EQ(commands(rs), (std::vector<int>{slot::selectorCommand(machine)}));
    Pick k;
    if (rs.empty()) return k;
    Reader q = payloadOf(rs[0]);
    k.box = q.getChar();
    k.kind = q.getChar();
    k.count = q.getChar();
    EXPECT_TRUE(q.ok());
    EXPECT_EQ(q.remaining(), 0u);
    return k;
  }
  // Opens the selector of `machine` with one forced paid spin at `bet`. On a
  // machine whose boxes may hold mini-games (tests/server/mini_games_test.cpp)
  // the board is forced to free spins, as these tests are about them.
  slot::ReadSpin trigger(const Player& p, int machine, int32_t bet) {
    const slot::MiniGameSwitches& on = slot::kMiniGameOn[static_cast<size_t>(machine)];
    if (on[0] || on[1] || on[2]) {
      Bytes f = forcePayload(nullptr, true, false, false);
      f.insert(f.end(), {4, 4, 4, 4, 4, 0});
      EXPECT_EQ(commands(call(p, 200, f)), (std::vector<int>{200}));
    } else {
      EXPECT_EQ(commands(force(p, nullptr, true)), (std::vector<int>{200}));
    }
    auto rs = spin(p, bet);
    EXPECT_EQ(replyCommand(rs.at(0)), 12);
    slot::ReadSpin r = read(machine, rs[0]);
    EXPECT_TRUE(r.pending);
    EXPECT_EQ(r.feature, 0);
    EXPECT_FALSE(r.running);
    return r;
  }
  int64_t scalar(const std::string& sql, const Params& params = {}) {
    auto c = db_->acquire();
    return c->query(sql, params).at(0).getInt(0);
  }
  int64_t coins(const Player& p) { return scalar("SELECT coins FROM players WHERE id = ?", {p.id}); }
  std::vector<int64_t> snapshot(const Player& p) {
    return {coins(p),
            scalar("SELECT COUNT(*) FROM ledger"),
            scalar("SELECT COUNT(*) FROM spin_rounds"),
            scalar("SELECT COUNT(*) FROM spin_series"),
            scalar("SELECT COUNT(*) FROM video_features"),
            scalar("SELECT COALESCE(SUM(stage * 10 + picked), 0) FROM video_features"),
            scalar("SELECT COUNT(*) FROM forced_spins")};
  }
  void expectLedgerExplainsBalances() {
    auto c = db_->acquire();
    EXPECT_TRUE(Store(*c).ledgerMismatches(10).empty());
  }
  // The machine entry of a login's 102, from the first byte after the count.
  static Bytes entryOf(const Bytes& list, int machine) {
    Reader r = payloadOf(list);
    r.getChar();
    for (int i = 0; i <= machine; ++i) {
      size_t start = r.position();
      r.getBool();
      r.getBool();
      uint8_t feature = r.getChar();
      if (feature == 0) {
        for (int k = 0; k < 4; ++k) r.getChar();
      } else if (feature == 4) {
        r.getBool();
        r.getChar();
      }
      if (i == machine)
        return Bytes(list.begin() + 4 + static_cast<long>(start), list.begin() + 4 + static_cast<long>(r.position()));
    }
    return {};
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, VideoFeatureTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(VideoFeatureTest, TriggerPickFreeSpinsAtTheTriggeringBetAndTheEnd) {
  Player p = login("vf-flow");
  levelUp(p, 60000);  // a longer ladder: the free spins must keep the triggering bet
  open(p, 0);
  slot::ReadSpin t = trigger(p, 0, 1000);
  EXPECT_GE(t.win, 2 * 1000) << "three bonus icons also pay as a scatter";
  EXPECT_EQ(t.choices, (std::vector<uint8_t>{4, 4, 4, 4})) << "every box holds free spins (forced)";

  // While the selector waits a spin is not played: the selector comes again.
  auto before = snapshot(p);
  auto again = spin(p, 5000);
  ASSERT_EQ(commands(again), (std::vector<int>{12, 201}));
  slot::ReadSpin a = read(0, again[0]);
  EXPECT_TRUE(a.pending);
  EXPECT_EQ(a.feature, 0);
  EXPECT_EQ(a.choices, t.choices);
  EXPECT_EQ(a.win, 0);
  EXPECT_EQ(snapshot(p), before) << "nothing charged, nothing stored";

  Pick k = pick(p, 0, 3);
  EXPECT_EQ(k.box, 3);
  EXPECT_EQ(k.kind, 4);
  EXPECT_EQ(k.count, 8) << "the selector's own count for a free-spin box";

  // Free spins: the client's bet is ignored, the triggering bet is played for free.
  int64_t total = 0;
  for (int left = k.count - 1; left >= 0; --left) {
    int64_t coinsBefore = coins(p);
    auto rs = spin(p, left % 2 ? 500 : 25000);
    ASSERT_EQ(replyCommand(rs.at(0)), 12);
    slot::ReadSpin r = read(0, rs[0]);
    EXPECT_TRUE(r.pending && r.running) << "every free spin, the last included";
    EXPECT_EQ(r.feature, 4);
    EXPECT_EQ(r.left, left);
    total += r.win;
    EXPECT_EQ(r.featureTotal, total);
    EXPECT_EQ(coins(p), coinsBefore + r.win) << "wins are credited, nothing is staked";
    EXPECT_EQ(payloadOf(rs.at(1)).getInt(), coins(p));
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM spin_rounds WHERE free_spin = 1 AND (bet <> 1000 OR staked <> 0)"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM spin_rounds WHERE free_spin = 1"), k.count);
  EXPECT_EQ(
      scalar("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE player_id = ? AND reason = 'free spin win on machine 0'", {p.id}),
      total);

  // The summary's 201 ends the feature once; a later 201 only answers the balance.
  auto end = call(p, cmd::FeatureBalance);
  ASSERT_EQ(commands(end), (std::vector<int>{201, 205}));
  Reader st = payloadOf(end[1]);
  EXPECT_EQ(st.getChar(), 0);
  EXPECT_FALSE(st.getBool());
  EXPECT_EQ(commands(call(p, cmd::FeatureBalance)), (std::vector<int>{201}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM video_features"), 0);

  // The next spin is an ordinary paid one.
  int64_t coinsBefore = coins(p);
  slot::ReadSpin n = read(0, spin(p, 500).at(0));
  EXPECT_FALSE(n.running);
  EXPECT_EQ(coins(p), coinsBefore - 500 + n.win);
  expectLedgerExplainsBalances();
}

TEST_P(VideoFeatureTest, RepeatedAndIllegalPicksChangeNothing) {
  Player p = login("vf-picks");
  levelUp(p, 600000);  // every machine open
  struct Illegal {
    const char* what;
    int16_t command;
    Bytes payload;
    int reason;
  };
  open(p, 1);
  const Illegal beforeTrigger[] = {
      {"no selector waits on machine 1", 20, {2}, 307},
      {"no selector waits on machine 2", 32, {0}, 307},
  };
  for (const Illegal& c : beforeTrigger) {
    auto before = snapshot(p);
    EXPECT_EQ(commands(call(p, c.command, c.payload)), (std::vector<int>{c.reason})) << c.what;
    EXPECT_EQ(snapshot(p), before) << c.what;
  }
  trigger(p, 1, 500);
  const Illegal whileWaiting[] = {
      {"box 0 on a selector numbered 1-4", 20, {0}, 308},
      {"box 5 on a selector numbered 1-4", 20, {5}, 308},
      {"no box at all", 20, {}, 308},
      {"a selector of another machine", 40, {1}, 307},
      {"the third machine's selector", 32, {1}, 307},
  };
  for (const Illegal& c : whileWaiting) {
    auto before = snapshot(p);
    EXPECT_EQ(commands(call(p, c.command, c.payload)), (std::vector<int>{c.reason})) << c.what;
    EXPECT_EQ(snapshot(p), before) << c.what;
  }
  Pick first = pick(p, 1, 4);
  ASSERT_EQ(first.kind, 4);
  // A repeated pick, of the same box or another, answers what was fixed.
  auto before = snapshot(p);
  for (uint8_t box : {4, 1}) {
    Pick again = pick(p, 1, box);
    EXPECT_EQ(again.box, 4);
    EXPECT_EQ(again.kind, 4);
    EXPECT_EQ(again.count, first.count);
  }
  EXPECT_EQ(snapshot(p), before);
  spin(p, 500);
  spin(p, 500);
  Pick late = pick(p, 1, 2);
  EXPECT_EQ(late.box, 4);
  EXPECT_EQ(late.count, first.count - 2) << "a late pick reports the spins still left";

  // The fourth machine numbers its boxes 0-3.
  open(p, 3);
  trigger(p, 3, 500);
  auto beforeFour = snapshot(p);
  EXPECT_EQ(commands(call(p, 40, Bytes{4})), (std::vector<int>{308}));
  EXPECT_EQ(snapshot(p), beforeFour);
  EXPECT_EQ(pick(p, 3, 0).box, 0);
  expectLedgerExplainsBalances();
}

TEST_P(VideoFeatureTest, ThirdMachineSelectorAndItsFirstFreeSpinWhateverTheBet) {
  Player p = login("vf-third");
  levelUp(p, 600000);
  open(p, 2);
  slot::ReadSpin t = trigger(p, 2, 2500);
  EXPECT_EQ(t.choices.size(), 4u) << "the layout of 12 carries the choices on this machine too";
  Pick k = pick(p, 2, 1);
  EXPECT_EQ(k.box, 1);
  EXPECT_EQ(k.kind, 4);
  EXPECT_EQ(k.count, 0) << "reply 32's third field is not a count";
  // Reply 32 sets no count on the client: the next spin is free whatever it asks.
  int64_t before = coins(p);
  slot::ReadSpin f = read(2, spin(p, 500).at(0));
  EXPECT_TRUE(f.running);
  EXPECT_EQ(f.left, 7) << "8 granted: the cascade screen goes on only while at most 7 are left";
  EXPECT_EQ(coins(p), before + f.win);
  EXPECT_EQ(scalar("SELECT bet FROM spin_rounds WHERE player_id = ? ORDER BY id DESC LIMIT 1", {p.id}), 2500);
}

TEST_P(VideoFeatureTest, AFeatureInProgressSurvivesServerAndClientRestarts) {
  Player p = login("vf-resume");
  levelUp(p, 60000);  // level 10: machine 1 open
  open(p, 1);
  slot::ReadSpin t = trigger(p, 1, 500);

  restart();
  auto rs = loginReplies("vf-resume", &p);
  ASSERT_EQ(commands(rs).at(1), 102);
  Bytes want{1, 1, 0};
  want.insert(want.end(), t.choices.begin(), t.choices.end());
  EXPECT_EQ(toHex(entryOf(rs[1], 1)), toHex(want)) << "the selector waits, with its boxes";
  open(p, 1);
  Pick k = pick(p, 1, 2);
  ASSERT_EQ(k.kind, 4);
  spin(p, 500);
  spin(p, 500);

  restart();
  rs = loginReplies("vf-resume", &p);
  EXPECT_EQ(toHex(entryOf(rs[1], 1)), toHex(Bytes{1, 1, 4, 1, static_cast<uint8_t>(k.count - 2)}))
      << "free spins running with what is left";
  open(p, 1);
  EXPECT_EQ(pick(p, 1, 3).box, 2) << "the pick stays as it was";
  for (int left = k.count - 3; left >= 0; --left) {
    slot::ReadSpin r = read(1, spin(p, 500).at(0));
    EXPECT_EQ(r.left, left);
    ASSERT_EQ(r.bigWild.size(), 5u);
    EXPECT_FALSE(r.bigWild[0] || r.bigWild[4]) << "only reels 1-3 turn into big wilds";
  }
  // A client that restarts before closing the summary finds nothing to resume.
  restart();
  rs = loginReplies("vf-resume", &p);
  EXPECT_EQ(toHex(entryOf(rs[1], 1)), toHex(Bytes{1, 0, 7}));
  EXPECT_EQ(commands(call(p, cmd::FeatureBalance)), (std::vector<int>{201, 205}));
  expectLedgerExplainsBalances();
}

TEST_P(VideoFeatureTest, ForcedOutcomesOnlyOnATestServer) {
  config_.dev = false;
  restart();
  Player p = login("vf-force");
  open(p, 0);
  auto before = snapshot(p);
  std::vector<uint8_t> stops(20, 1);
  EXPECT_EQ(commands(force(p, &stops, true)), (std::vector<int>{307}));
  EXPECT_EQ(snapshot(p), before) << "nothing stored without --dev";
  for (int s = 0; s < 5; ++s) EXPECT_NE(read(0, spin(p, 500).at(0)).matrix, std::vector<uint8_t>(15, 1));

  config_.dev = true;
  restart();
  before = snapshot(p);
  struct Bad {
    const char* what;
    Bytes payload;
  };
  const Bad bad[] = {
      {"stops cut short", Bytes{1, 0, 1, 2}},
      {"an icon no machine has",
       [] {
         std::vector<uint8_t> s(20, 3);
         s[7] = 14;
         return forcePayload(&s, false, false, false);
       }()},
      {"flags missing", Bytes{0, 1}},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(commands(call(p, 200, b.payload)), (std::vector<int>{308})) << b.what;
    EXPECT_EQ(snapshot(p), before) << b.what;
  }
  // Stops: exactly these icons, once.
  std::vector<uint8_t> grid{3, 3, 3, 3, 3, 5, 6, 7, 8, 9, 10, 11, 1, 2, 4, 0, 0, 0, 0, 0};
  EXPECT_EQ(commands(force(p, &grid, false)), (std::vector<int>{200}));
  slot::ReadSpin r = read(0, spin(p, 500).at(0));
  EXPECT_EQ(r.matrix, std::vector<uint8_t>(grid.begin(), grid.begin() + 15));
  EXPECT_FALSE(r.wildReward);
  EXPECT_GT(r.win, 0) << "five of icon 3 on the top row";
  EXPECT_NE(read(0, spin(p, 500).at(0)).matrix, std::vector<uint8_t>(grid.begin(), grid.begin() + 15));

  // Extras on video 0: the middle row of reels 1-3 turns wild after the stop.
  force(p, &grid, false, true);
  r = read(0, spin(p, 500).at(0));
  EXPECT_TRUE(r.wildReward);
  EXPECT_EQ(r.changedCells, (std::vector<uint8_t>{6, 7, 8}));
  EXPECT_EQ(r.recorded, (std::vector<uint8_t>{0, 0, 0})) << "the final icons are wild";

  // Big win: wilds on the whole middle row, a mega win.
  force(p, nullptr, false, false, true);
  r = read(0, spin(p, 500).at(0));
  EXPECT_GE(r.win, 20 * 500);

  // On the cascade machine a forced win drops and refills at least once.
  levelUp(p, 600000);
  open(p, 2);
  force(p, nullptr, false, false, true);
  r = read(2, spin(p, 500).at(0));
  ASSERT_GE(r.steps.size(), 2u);
  for (size_t s = 1; s < r.steps.size(); ++s) EXPECT_GE(r.steps[s].amount, r.steps[s - 1].amount);
  EXPECT_EQ(r.win, r.steps.back().amount) << "no bonus icon: the win is the last running amount";

  // Big wilds on video 1: the extras wait for its next free spin (its
  // boxes, which may hold mini-games, forced to free spins).
  open(p, 1);
  Bytes bigWilds = forcePayload(nullptr, true, true, false);
  bigWilds.insert(bigWilds.end(), {4, 4, 4, 4, 4, 0});
  EXPECT_EQ(commands(call(p, 200, bigWilds)), (std::vector<int>{200}));
  r = read(1, spin(p, 500).at(0));
  EXPECT_TRUE(r.pending);
  EXPECT_TRUE(r.bigWild.empty());
  pick(p, 1, 1);
  r = read(1, spin(p, 500).at(0));
  EXPECT_EQ(r.bigWild, (std::vector<uint8_t>{0, 1, 0, 1, 0}));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(r.matrix[static_cast<size_t>(5 * row + 1)], 0);
    EXPECT_EQ(r.matrix[static_cast<size_t>(5 * row + 3)], 0);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM forced_spins"), 0) << "every force was used";
  expectLedgerExplainsBalances();
}
