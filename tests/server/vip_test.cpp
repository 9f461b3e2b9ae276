// VIP, gem unlocks, the operator's activities and the boost prices through
// the game service on both backends: points from paid spins, the ladder and
// its level-up notice, the daily and level rewards paid once (also when two
// servers race), machines bought with gems for good, the activity list,
// clock and details, and refusals that change nothing.
#include <gtest/gtest.h>

#include <thread>

#include "server/Activities.h"
#include "server/Rules.h"
#include "server/Store.h"
#include "server/features/Features.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;
using gstest::replies;
using Player = gstest::Session;

namespace {

// The commas sit inside the parentheses of a call, so a braced list can be passed to the EXPECT
// and ASSERT macros, which would otherwise split it into several arguments.
std::vector<int> cmds(std::initializer_list<int> l) { return std::vector<int>(l); }

}  // namespace

// Fixture for the VIP tests. Its helpers borrow a database connection for the length of one call,
// so a test must not hold one of its own while it uses them.
class VipTest : public gstest::ServiceTest {
 protected:
  void configure(Config& c) override {
    // The base settings go in first, so that the level and coins set below are not overwritten.
    gstest::ServiceTest::configure(c);
    c.startLevel = 30;  // the whole ladder: 250000 a spin, 2500 VIP points
    // Enough for 400 stakes of 250000, so no test here runs short of coins, whatever the spins
    // win.
    c.startCoins = 100000000;
  }
  void makeService() override {
    gstest::ServiceTest::makeService();
    // Seeded after the base call, because the generator belongs to the service which that call
    // sets up. A test that calls makeService() again to play a restart starts over from the same
    // seed.
    game_->setRandom(std::make_unique<slot::SeededRandom>(5));
  }
  std::vector<Bytes> spin(const Player& p, int32_t bet) {
    PayloadWriter w;
    w.putInt(bet).putChar(0);
    return call(p, cmd::VideoSpin, w.bytes());
  }
  // Returns the first column of the first row. A query without rows throws at at(0) instead of
  // passing for a zero. The connection goes back on return.
  int64_t scalar(const std::string& sql, const Params& params = {}) {
    auto c = db_->acquire();
    return c->query(sql, params).at(0).getInt(0);
  }
  // The fields of reply 503 in the order they are sent: the points, then whether the daily and the
  // level-up reward can be collected.
  struct Status {
    int32_t points;
    bool daily, levelUp;
  };
  Status status(const Player& p) {
    auto rs = call(p, cmd::VipList);
    EXPECT_EQ(commands(rs), cmds({503}));
    Reader r = payloadOf(rs.at(0));
    // A braced initializer evaluates its parts from left to right, so the three reads follow the
    // order of the payload. Reordering the fields of Status would break this.
    Status s{r.getInt(), r.getBool(), r.getBool()};
    EXPECT_EQ(r.remaining(), 0u);
    return s;
  }
  // Each balance must equal the sum of the player's ledger entries in that currency, so a reward
  // paid without an entry, or entered twice, shows up here.
  void expectLedgerExplainsBalances(const Player& p) {
    const int64_t coins = scalar("SELECT coins FROM players WHERE id = ?", {p.id});
    const int64_t gems = scalar("SELECT gems FROM players WHERE id = ?", {p.id});
    // Acquired only after both scalar() calls have given theirs back: SQLite has a single
    // connection, and holding it here first would leave them none.
    auto c = db_->acquire();
    Store store(*c);
    EXPECT_EQ(coins, store.ledgerSum(p.id, Currency::Coins));
    EXPECT_EQ(gems, store.ledgerSum(p.id, Currency::Gems));
  }
  // The first int of the last reply with this command, or -1 when there is none, which cannot pass
  // for an expected balance.
  int32_t last(const std::vector<Bytes>& rs, int16_t command) {
    int32_t v = -1;
    for (const Bytes& b : rs)
      if (replyCommand(b) == command) v = payloadOf(b).getInt();
    return v;
  }
};
INSTANTIATE_TEST_SUITE_P(Backends, VipTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(VipTest, TheTableFollowsTheFriendsAfterLoginWithSixRisingThresholds) {
  Player p = guest("vip-table");
  auto rs = call(p, cmd::Friends, Bytes{0, 0, 0, 0});
  // The order counts: the table is read from index 1 (501) and the collect flag from index 2
  // (506).
  ASSERT_EQ(commands(rs), cmds({601, 501, 506, 113, 110}));
  Reader r = payloadOf(rs[1]);
  ASSERT_EQ(r.getChar(), 6);
  // Starts below zero so that a first threshold of 0 still passes the strict comparison.
  int32_t previous = -1;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(r.getInt(), i);
    // The daily gems travel as text, not as a number, hence the comparison with to_string.
    const std::string gems = r.getString();
    EXPECT_EQ(gems, std::to_string(vip::ladder()[static_cast<size_t>(i)].dailyGems));
    EXPECT_EQ(r.getInt(), 10 * i);  // the wheel's +10 % per level
    // Two ints are read without a check; they must be consumed to reach the threshold behind them.
    r.getInt();
    r.getInt();
    const int32_t threshold = r.getInt();
    EXPECT_GT(threshold, previous);
    previous = threshold;
    EXPECT_EQ(r.getBool(), i >= 2);  // 200 auto-spins from VIP 2
  }
  // With nothing left over, the six rows have exactly the layout read above; an added or widened
  // field would fail here.
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_FALSE(payloadOf(rs[2]).getBool());  // nothing to collect at VIP 0
}

// Walks one player from VIP 0 to VIP 2 with two spins, collecting nothing in between, so that the
// rewards of both levels wait together.
TEST_P(VipTest, PaidSpinsClimbTheLadderAndEachRewardIsPaidOnce) {
  Player p = guest("vip-climb");
  ASSERT_EQ(commands(call(p, cmd::OpenVideo, Bytes{0})), cmds({11}));
  EXPECT_EQ((status(p).points), 0);
  // VIP 0 has nothing to collect: the true state again, and a tip.
  EXPECT_EQ(commands(call(p, cmd::VipDailyReward)), cmds({503, 307}));
  EXPECT_EQ(commands(call(p, cmd::VipLevelUpReward)), cmds({503, 307}));

  // One point per 100 staked: 250000 gives 2500, past the 1000 of VIP 1 but short of VIP 2, which
  // the next spin reaches with 5000.
  auto rs = spin(p, 250000);  // 2500 points: VIP 1
  auto c = commands(rs);
  // The notice is searched for rather than expected at a fixed place, since the other replies
  // depend on how the spin turned out.
  ASSERT_NE(std::find(c.begin(), c.end(), 502), c.end()) << "no level-up notice";
  for (const Bytes& b : rs) {
    if (replyCommand(b) == cmd::VipLevelUp) {
      EXPECT_EQ(payloadOf(b).getInt(), 1);
    }
  }
  EXPECT_EQ(scalar("SELECT vip FROM players WHERE id = ?", {p.id}), 1);
  Status s = status(p);
  EXPECT_EQ(s.points, 2500);
  EXPECT_TRUE(s.daily);
  EXPECT_TRUE(s.levelUp);

  rs = spin(p, 250000);  // 5000: VIP 2
  EXPECT_EQ(scalar("SELECT vip FROM players WHERE id = ?", {p.id}), 2);

  // Read after both spins, so that the differences below come from the rewards alone and not from
  // stakes or wins.
  const int64_t coinsBefore = scalar("SELECT coins FROM players WHERE id = ?", {p.id});
  const int64_t gemsBefore = scalar("SELECT gems FROM players WHERE id = ?", {p.id});
  rs = call(p, cmd::VipDailyReward);
  ASSERT_EQ(commands(rs), cmds({504, 201, 202, 506}));
  EXPECT_TRUE(payloadOf(rs[0]).getBool());
  // The daily reward is that of the level held when it is collected, here 2; nothing is added for
  // level 1. The level-up rewards further down do add up.
  EXPECT_EQ(last(rs, cmd::Coins), coinsBefore + vip::ladder()[2].dailyCoins);
  EXPECT_EQ(last(rs, cmd::Gems), gemsBefore + vip::ladder()[2].dailyGems);
  EXPECT_TRUE(payloadOf(rs[3]).getBool());  // the level rewards still wait
  EXPECT_EQ(commands(call(p, cmd::VipDailyReward)), cmds({503, 307}));  // once a day

  rs = call(p, cmd::VipLevelUpReward);  // levels 1 and 2 together
  ASSERT_EQ(commands(rs), cmds({505, 201, 506}));
  EXPECT_EQ(last(rs, cmd::Coins),
            coinsBefore + vip::ladder()[2].dailyCoins + vip::ladder()[1].levelUpCoins + vip::ladder()[2].levelUpCoins);
  EXPECT_FALSE(payloadOf(rs[2]).getBool());
  EXPECT_EQ(commands(call(p, cmd::VipLevelUpReward)), cmds({503, 307}));
  s = status(p);
  EXPECT_FALSE(s.daily);
  EXPECT_FALSE(s.levelUp);
  // One row for the daily reward and one for each of levels 1 and 2.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM vip_rewards WHERE player_id = ?", {p.id}), 3);
  expectLedgerExplainsBalances(p);

  // A restart keeps the level, the points and what was paid.
  makeService();
  // The points and the paid daily reward must come from the database, as the service that handled
  // them has been replaced.
  s = status(p);
  EXPECT_EQ(s.points, 5000);
  EXPECT_FALSE(s.daily);
}

// Sends the same request to two services at once. They share only the database, so paying once
// cannot rest on a lock or a cache inside one service.
TEST_P(VipTest, TwoServersRacingForOneRewardPayItOnce) {
  Player p = guest("vip-race");
  ASSERT_EQ(commands(call(p, cmd::OpenVideo, Bytes{0})), cmds({11}));
  // 2500 points make VIP 1, which leaves one daily and one level-up reward to fight over.
  spin(p, 250000);
  GameService other(config_, *db_, metrics_);
  for (int16_t command : {cmd::VipDailyReward, cmd::VipLevelUpReward}) {
    SCOPED_TRACE(command);
    Bytes req = encodeRequest(p.id, command, {});
    std::vector<Bytes> answers[2];
    // Each thread writes its own element of answers, and both are read only after the joins, so
    // the test itself has no data race.
    std::thread t1([&] { answers[0] = replies(game_->handle(req.data(), req.size(), p.token, "127.0.0.1").body); });
    std::thread t2([&] { answers[1] = replies(other.handle(req.data(), req.size(), p.token, "127.0.0.1").body); });
    t1.join();
    t2.join();
    int paid = 0;
    // A paid request is answered first with its own command number, a refused one with 503, so
    // this counts the payments: 0 would mean neither server paid, 2 that both did.
    for (auto& rs : answers) paid += !rs.empty() && replyCommand(rs[0]) == command;
    EXPECT_EQ(paid, 1);
  }
  // One daily row and one for level 1, although four requests were sent.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM vip_rewards WHERE player_id = ?", {p.id}), 2);
  expectLedgerExplainsBalances(p);
}

TEST(VipRules, PointsAndLevels) {
  // Points are stake / 100, but a stake of 50, which would round down to 0, still earns 1; only a
  // stake of 0 earns nothing.
  EXPECT_EQ(vip::pointsForStake(0), 0);
  EXPECT_EQ(vip::pointsForStake(50), 1);  // every paid spin counts
  EXPECT_EQ(vip::pointsForStake(25000), 250);
  EXPECT_EQ(vip::levelForPoints(0), 0);
  // Thresholds are inclusive: 999 stays at level 0 and 1000 is level 1.
  EXPECT_EQ(vip::levelForPoints(999), 0);
  EXPECT_EQ(vip::levelForPoints(1000), 1);
  EXPECT_EQ(vip::levelForPoints(499999), 4);
  // Far more points than fit in 32 bits still give the top level 5. The shift needs the 64-bit
  // one, as shifting an int by 40 is undefined.
  EXPECT_EQ(vip::levelForPoints(int64_t{1} << 40), 5);
}

// ---- gem unlocks -------------------------------------------------------------

class UnlockTest : public gstest::ServiceTest {};
INSTANTIATE_TEST_SUITE_P(Backends, UnlockTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(UnlockTest, ALockedMachineBoughtWithGemsStaysOpenAndRefusalsChangeNothing) {
  Player p = guest("unlock");  // level 1, 10 gems
  // Acquires and releases a connection on each call, so it can be used between requests but not
  // while the test holds one.
  auto gems = [&] {
    auto c = db_->acquire();
    return c->query("SELECT gems FROM players WHERE id = ?", {p.id}).at(0).getInt(0);
  };
  // The offer names the price of the documented rule.
  auto rs = call(p, cmd::OpenVideo, Bytes{2});
  // A locked machine is answered with the offer 103 instead of the 11 that opens it: list 0,
  // machine 2, and the price as a short.
  ASSERT_EQ(commands(rs), cmds({103}));
  Reader offer = payloadOf(rs[0]);
  EXPECT_EQ(offer.getChar(), 0);
  EXPECT_EQ(offer.getChar(), 2);
  EXPECT_EQ(offer.getShort(), unlockGemPrice(0, 2));

  // The payload is a list (0 video, 1 classic) and an index. 307 refuses a well-formed request
  // that cannot be granted now, 308 one that is malformed or out of range.
  const struct {
    Bytes payload;
    std::vector<int> replies;
  } refused[] = {
      {{0, 2}, {307}},  // 80 gems asked, 10 held
      {{0, 0}, {307}},  // the first machine is always open
      {{2, 0}, {308}},  // no such list
      {{0, 4}, {308}},  // no such machine
      {{0}, {308}},     // no index
  };
  for (const auto& r : refused) {
    EXPECT_EQ(commands(call(p, cmd::UnlockMachine, r.payload)), r.replies);
    EXPECT_EQ(gems(), 10);
  }

  PayloadWriter grant;
  // Coins, gems, experience: only gems are granted, so the level stays at 1 and the machine can
  // open only through the purchase. 10 + 200 makes 210.
  grant.putInt(0).putInt(200).putInt(0);
  call(p, cmd::DevGrant, grant.bytes());
  rs = call(p, cmd::UnlockMachine, Bytes{0, 2});
  ASSERT_EQ(commands(rs), cmds({104, 202}));
  EXPECT_EQ(payloadOf(rs[0]).getChar(), 0);
  // The price is 80, so 130 gems are left.
  EXPECT_EQ(payloadOf(rs[1]).getInt(), 210 - unlockGemPrice(0, 2));
  EXPECT_EQ(commands(call(p, cmd::OpenVideo, Bytes{2})), cmds({11}));
  EXPECT_EQ(commands(call(p, cmd::UnlockMachine, Bytes{0, 2})), cmds({307}));  // bought already

  // Classic entry 3 opens only this way; the next login lists it open.
  rs = call(p, cmd::UnlockMachine, Bytes{1, 3});
  ASSERT_EQ(commands(rs), cmds({104, 202}));
  EXPECT_EQ(commands(call(p, cmd::OpenClassic, Bytes{3})), cmds({1001}));
  std::vector<Bytes> login;
  guest("unlock", &login);
  // The second login reply carries the machine lists: a count and the video entries, then a short,
  // then one flag for each classic machine.
  Reader list = payloadOf(login.at(1));
  ASSERT_EQ(list.getChar(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.getBool(), i == 0 || i == 2) << i;  // unlocked
    list.getBool();
    // With 7 the next entry follows at once. Features 0 and 4 would add bytes here and shift every
    // later read.
    EXPECT_EQ(list.getChar(), 7);  // no feature, no resume block
  }
  list.getShort();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.getBool(), i == 3) << i;
  // Taken before the connection below is acquired, since gems() needs one itself.
  const int64_t left = gems();
  EXPECT_EQ(left, 210 - unlockGemPrice(0, 2) - unlockGemPrice(1, 3));
  auto c = db_->acquire();  // SQLite has one connection: nothing else may hold one
  Store store(*c);
  EXPECT_EQ(store.ledgerSum(p.id, Currency::Gems), left);
  auto player = store.loadPlayer(p.id);
  bool classic[4];
  unlocks::classicOpen(store, *player, classic);
  EXPECT_TRUE(classic[3]);
  EXPECT_TRUE(game_->machinesFor(store, *player)[2].unlocked);
}

// ---- activities --------------------------------------------------------------

class ActivityTest : public gstest::ServiceTest {
 protected:
  // Writes the activity file relative to the current time: 3, 7 and 9 run, 5 is still to come and
  // 4 is over. The lines are out of id order on purpose for the tests, which expect ascending ids.
  void configure(Config& c) override {
    gstest::ServiceTest::configure(c);
    // Read once, so that all the times in the file are offsets from the same second.
    const int64_t now = nowSeconds();
    auto at = [&](int64_t d) { return std::to_string(now + d); };
    const std::string file = "# id start end window kind ...\n"
                             "7 " + at(-60) + " " + at(3600) + " 3 1 1 20 Lucky chest week\n"
                             "3 " + at(-60) + " " + at(90) + " 6 0\n"
                             "9 " + at(-60) + " " + at(7200) + " 0 2 40 0 2\n"
                             "5 " + at(3600) + " " + at(7200) + " 3 0   # not started\n"
                             "4 " + at(-7200) + " " + at(-60) + " 3 0   # over\n";
    ASSERT_EQ(parseActivities(file, "test", c.activities), "");
  }
};
INSTANTIATE_TEST_SUITE_P(Backends, ActivityTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(ActivityTest, TheRunningActivitiesTheirClockAndDetails) {
  Player p = guest("activities");
  auto rs = call(p, cmd::ActivityList);
  ASSERT_EQ(commands(rs), cmds({113, 110}));
  Reader list = payloadOf(rs[0]);
  ASSERT_EQ(list.getShort(), 3);
  for (int32_t id : {3, 7, 9}) {  // ascending; resource id = id
    EXPECT_EQ(list.getInt(), id);
    EXPECT_EQ(list.getInt(), id);
  }
  Reader clock = payloadOf(rs[1]);
  EXPECT_EQ(clock.getChar(), 1);
  const int64_t ms = clock.getLong();
  // The lower bound allows ten seconds for a slow run; the upper one holds because the time left
  // only shrinks after configure().
  EXPECT_GT(ms, 80000);  // activity 3 ends first, in 90 s
  EXPECT_LE(ms, 90000);

  auto detail = [&](int32_t id) {
    PayloadWriter w;
    w.putInt(id);
    return call(p, cmd::ActivityDetail, w.bytes());
  };
  rs = detail(3);
  ASSERT_EQ(commands(rs), cmds({115}));
  Reader k0 = payloadOf(rs[0]);
  EXPECT_EQ(k0.getInt(), 3);
  EXPECT_EQ(k0.getChar(), 0);
  // The window number from the file. Kind 0 ends with it and has no clock, unlike kinds 1 and 2.
  EXPECT_EQ(k0.getInt(), 6);
  EXPECT_EQ(k0.remaining(), 0u);

  const auto r7 = detail(7);
  Reader k1 = payloadOf(r7.at(0));
  EXPECT_EQ(k1.getInt(), 7);
  EXPECT_EQ(k1.getChar(), 1);
  EXPECT_EQ(k1.getChar(), 1);
  // The end is 3600 s after the setup, so up to 3600000 ms remain; the bound leaves 100 s of
  // slack.
  EXPECT_GT(k1.getLong(), 3500000);
  EXPECT_EQ(k1.getInt(), 3);
  // The text comes before the two numbers in the reply, though it follows them in the file.
  EXPECT_EQ(k1.getString(), "Lucky chest week");
  EXPECT_EQ(k1.getChar(), 1);
  EXPECT_EQ(k1.getInt(), 20);
  EXPECT_EQ(k1.remaining(), 0u);

  const auto r9 = detail(9);
  Reader k2 = payloadOf(r9.at(0));
  EXPECT_EQ(k2.getInt(), 9);
  EXPECT_EQ(k2.getChar(), 2);
  EXPECT_EQ(k2.getChar(), 1);
  k2.getLong();
  // The file's "0 2 40 0 2" is window 0, kind 2, then 40, 0 and 2, which come back as an int, a
  // char and a short.
  EXPECT_EQ(k2.getInt(), 0);
  EXPECT_EQ(k2.getInt(), 40);
  EXPECT_EQ(k2.getChar(), 0);
  EXPECT_EQ(k2.getShort(), 2);
  EXPECT_EQ(k2.remaining(), 0u);

  // Over, not started, unknown: the page goes (114).
  for (int32_t id : {4, 5, 77}) {
    rs = detail(id);
    ASSERT_EQ(commands(rs), cmds({114})) << id;
    EXPECT_EQ(payloadOf(rs[0]).getInt(), id);
  }
  // One byte is too short for the int id, so the request is malformed (308) rather than about an
  // unknown activity (114).
  EXPECT_EQ(commands(call(p, cmd::ActivityDetail, Bytes{1})), cmds({308}));
}

// A session hears of the pages that started (118) or ended (114) since its
// previous request, then the clock (110); a list request gets only the list.
TEST_P(ActivityTest, StartsAndEndsSinceTheSessionsLastRequestArePushed) {
  Player p = guest("pushes");
  // Moves the session's last request into the past, which plays an absence without waiting for
  // one.
  auto lastSeen = [&](int64_t ago) {
    auto c = db_->acquire();
    c->exec("UPDATE sessions SET last_seen = ? WHERE player_id = ?", {nowSeconds() - ago, p.id});
  };
  EXPECT_EQ(commands(call(p, cmd::Heartbeat)), cmds({})) << "nothing changed since the login";

  // 120 s ago: 3, 7 and 9 had not started (they started 60 s ago), 4 still ran.
  lastSeen(120);
  auto rs = call(p, cmd::Heartbeat);
  // Starts and ends come merged in id order, 3, 4, 7, 9, which puts the single 114 second.
  // Activity 5 has not started and is left out.
  ASSERT_EQ(commands(rs), cmds({118, 114, 118, 118, 110}));
  const int32_t ids[] = {3, 4, 7, 9};
  for (size_t i = 0; i < 4; ++i) {
    Reader r = payloadOf(rs[i]);
    EXPECT_EQ(r.getInt(), ids[i]);
    // A start carries the id and the resource id, an end only the id.
    if (i != 1) {
      EXPECT_EQ(r.getInt(), ids[i]) << "resource id";
    }
    EXPECT_EQ(r.remaining(), 0u);
  }
  Reader clock = payloadOf(rs[4]);
  EXPECT_EQ(clock.getChar(), 1);
  EXPECT_LE(clock.getLong(), 90000) << "counts down to activity 3's end";
  // The previous heartbeat moved last_seen up to now, so the same changes no longer lie after it.
  EXPECT_EQ(commands(call(p, cmd::Heartbeat)), cmds({})) << "told once";

  // 30 s ago nothing started or ended since: a spin or any request says nothing.
  lastSeen(30);
  // The changes 60 s ago are older than this last request and count as already told.
  EXPECT_EQ(commands(call(p, cmd::Heartbeat)), cmds({}));

  // The list is the whole truth: no change follows it.
  lastSeen(120);
  EXPECT_EQ(commands(call(p, cmd::ActivityList)), cmds({113, 110}));
}

TEST_P(ActivityTest, TheBoostPricesSayTheFirstUseIsFree) {
  Player p = guest("boost");
  auto rs = call(p, cmd::BoostChoice);
  ASSERT_EQ(commands(rs), cmds({310}));
  Reader r = payloadOf(rs[0]);
  EXPECT_TRUE(r.getBool());
  ASSERT_EQ(r.getChar(), 4);
  // Four entries for levels 2 to 5, each with its price and multiplier as single bytes, checked
  // against the rule functions rather than fixed numbers.
  for (int level = 2; level <= 5; ++level) {
    EXPECT_EQ(r.getChar(), level);
    EXPECT_EQ(r.getChar(), boostGemPrice(level));
    EXPECT_EQ(r.getChar(), boostMultiplier(level));
  }
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ActivityFile, LinesAreCheckedAndNamed) {
  const struct {
    const char* text;
    const char* error;  // "" when it parses
  } cases[] = {
      {"", ""},
      {"# only a comment\n\n", ""},
      {"1 2026-12-24T00:00:00Z 2026-12-31T00:00:00Z 3 0\n", ""},
      {"1 100 200 3 1 0 5 Text with spaces  \n", ""},
      {"1 100 200 3 2 40 1 3\n", ""},
      {"1 100 200 3\n", "f:1: expected ID START END WINDOW KIND"},
      {"0 100 200 3 0\n", "f:1: activity id must be 1..2147483647"},
      {"1 200 100 3 0\n", "f:1: the end must come after the start"},
      {"1 2026-13-01T00:00:00Z 200 3 0\n", "f:1: start: expected seconds or 2026-12-24T00:00:00Z"},
      {"1 100 200 3 4\n", "f:1: kind must be 0, 1 or 2"},
      {"1 100 200 3 2 40 1 4\n", "f:1: machine index must be 0..3"},
      {"1 100 200 3 0 extra\n", "f:1: unexpected 'extra' after the fields"},
      {"1 100 200 3 0\n\n1 100 300 3 0\n", "f:3: activity id 1 given twice"},
  };
  for (const auto& c : cases) {
    // A fresh list for each case, so that ids from an earlier text cannot count as duplicates.
    std::vector<ActivityDef> out;
    EXPECT_EQ(parseActivities(c.text, "f", out), c.error) << c.text;
  }
  int64_t t = 0;
  ASSERT_TRUE(parseUtcTime("2026-12-24T00:00:00Z", t));
  // 2026 begins at 1767225600; 357 days of 86400 s later is 1798070400.
  EXPECT_EQ(t, 1798070400);
  std::vector<ActivityDef> out;
  ASSERT_EQ(parseActivities("9 1 2 0 0\n2 1 2 0 0\n", "f", out), "");
  EXPECT_EQ(out.at(0).id, 2);  // kept in id order
}
