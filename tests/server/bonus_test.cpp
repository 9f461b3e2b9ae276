// The free rewards on both backends: the daily bonus run by the bonus clock,
// the daily free wheel, the timed chest and its wheel, the gem wheel, the
// lucky chest and its ranking, the treasure vault. Each is paid once through
// the ledger and refused, changing nothing, when it is not due.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "server/features/Features.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;
using gstest::replies;

namespace {

// Plays the rewards through the service as a client would: a guest logs in, sends commands, and
// the test compares the command ids and fields of the replies with the balances and ledger rows in
// the database. Time passes by moving the bonus clock with a developer command, so days and chest
// waits need no sleeping. NewDayTest instead also backdates rows to imitate a session that lasts
// over midnight. Most tests end by checking that the ledger sums to the balances, so a payment
// outside the ledger would show.
constexpr int32_t kDay = 86400;

// The bonus fields of a login record (101).
struct BonusFields {
  // count is the number of chests collected in the present cycle and seconds the wait for the
  // next. state is 1 when the daily bonus is due and 2 when it is collected or switched off.
  int count = -1, seconds = 0, day = 0, state = 0;
  bool freeWheel = false;
};

// The record has no field names, so everything before the bonus part must be read with the exact
// type and order. A field added to the login record ahead of it has to be skipped here too.
BonusFields bonusFields(const Bytes& record) {
  Reader r = payloadOf(record);
  for (int i = 0; i < 3; ++i) r.getInt();  // id, coins, gems
  r.getShort();
  r.getInt();
  r.getInt();
  r.getChar();
  r.getShort();
  // Each list starts with its length, which is read once and then counts down. An empty list reads
  // nothing more.
  for (int n = r.getChar(); n > 0; --n) r.getInt();
  for (int n = r.getChar(); n > 0; --n) r.getChar();
  r.getInt();
  r.getBool();
  BonusFields f;
  f.count = r.getChar();
  f.seconds = r.getInt();
  f.day = r.getChar();
  f.state = r.getChar();
  f.freeWheel = r.getBool();
  EXPECT_TRUE(r.ok());
  return f;
}

class BonusTest : public gstest::ServiceTest {
 protected:
  // The base must build the game first, since the random source is set on it. Tests that change
  // config_ call this again, and the draws then start over from the same seed.
  void makeService() override {
    gstest::ServiceTest::makeService();
    game_->setRandom(std::make_unique<slot::SeededRandom>(99));
  }
  std::vector<Bytes> moveClock(const gstest::Session& p, int32_t seconds) {
    PayloadWriter w;
    w.putInt(seconds);
    return call(p, cmd::DevBonusClock, w.bytes());
  }
  // Moves the bonus clock to an hour past the next midnight, so that no day
  // ends while the test runs.
  void startOfADay(const gstest::Session& p) {
    // The remainder is the number of seconds since midnight UTC. At 80000 seconds into the day the
    // clock moves 6400 to midnight and 3600 more, landing at 01:00 with 23 hours to spare. This
    // counts from the real time, so earlier moves may only have been whole days.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    moveClock(p, static_cast<int32_t>(kDay - now % kDay + 3600));
  }
  // Amounts may be negative, which is how a test makes a player poor.
  void grant(const gstest::Session& p, int32_t coins, int32_t gems) {
    PayloadWriter w;
    w.putInt(coins).putInt(gems).putInt(0);
    call(p, cmd::DevGrant, w.bytes());
  }
  // Takes a connection for this one query and gives it back on return. It throws if the query
  // yields no row.
  int64_t scalar(const std::string& sql, const Params& params = {}) {
    auto c = db_->acquire();
    return c->query(sql, params).at(0).getInt(0);
  }
  int64_t coins(const gstest::Session& p) { return scalar("SELECT coins FROM players WHERE id = ?", {p.id}); }
  int64_t gems(const gstest::Session& p) { return scalar("SELECT gems FROM players WHERE id = ?", {p.id}); }
  int64_t ledgerRows(const gstest::Session& p) { return scalar("SELECT COUNT(*) FROM ledger WHERE player_id = ?", {p.id}); }
  // Both balances are read before a connection is taken here, because coins and gems each acquire
  // one of their own. The sums must match the whole balance, so what a new player starts with has
  // to be in the ledger as well.
  void expectLedgerExplains(const gstest::Session& p) {
    const int64_t c0 = coins(p), g0 = gems(p);
    auto c = db_->acquire();
    Store store(*c);
    EXPECT_EQ(store.ledgerSum(p.id, Currency::Coins), c0);
    EXPECT_EQ(store.ledgerSum(p.id, Currency::Gems), g0);
  }
  // A fresh login of the device (its session replaces p's).
  BonusFields relogin(gstest::Session& p, const std::string& device) {
    std::vector<Bytes> answer;
    p = guest(device, &answer);
    return bonusFields(answer.at(0));
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, BonusTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(BonusTest, TheDailyRunFollowsConsecutiveDaysAndRestartsAfterAMissedOne) {
  std::vector<Bytes> login;
  gstest::Session p = guest("daily", &login);
  BonusFields first = bonusFields(login.at(0));
  EXPECT_EQ(first.day, 1);
  EXPECT_EQ(first.state, 1) << "a new player's first bonus is due at once";
  EXPECT_TRUE(first.freeWheel);
  // Crosses a midnight before anything was collected. The run has not begun, so the first
  // collection still pays day 1.
  startOfADay(p);

  // Seconds the clock moves before the collection, the day paid (0: refused).
  const struct {
    // The second and third steps stay within the first day, at 01:00 and 02:00, and are refused.
    // After day 7 the run wraps to day 1. The step of two days skips one, so it pays day 1 again
    // where an unbroken run would pay day 2, and the last step shows that the new run goes on.
    int32_t move;
    int day;
  } steps[] = {{0, 1}, {0, 0}, {3600, 0}, {kDay, 2}, {kDay, 3}, {kDay, 4}, {kDay, 5},
               {kDay, 6}, {kDay, 7}, {kDay, 1}, {2 * kDay, 1}, {kDay, 2}};
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "move " << s.move << " day " << s.day);
    if (s.move) moveClock(p, s.move);
    if (s.day) {
      // The login before the collection must already announce the day that is then paid.
      EXPECT_EQ(relogin(p, "daily").day, s.day);
    }
    const int64_t before = coins(p), rows = ledgerRows(p);
    auto rs = call(p, cmd::DailyBonus);
    if (s.day == 0) {
      EXPECT_EQ(commands(rs), (std::vector<int>{307}));
      EXPECT_EQ(coins(p), before);
      EXPECT_EQ(ledgerRows(p), rows);
      EXPECT_EQ(relogin(p, "daily").state, 2);
      continue;
    }
    ASSERT_EQ(commands(rs), (std::vector<int>{306, 201}));
    // The 306 that answers a collection carries state 2, collected. The new balance follows in the
    // 201.
    EXPECT_EQ(payloadOf(rs[0]).getChar(), 2);
    EXPECT_EQ(payloadOf(rs[1]).getInt(), before + bonus::kDailyPrizes[s.day - 1]);
    EXPECT_EQ(ledgerRows(p), rows + 1);
  }
  expectLedgerExplains(p);
}

TEST_P(BonusTest, TheDailyFreeWheelTurnsOncePerDayOnASectorItPays) {
  gstest::Session p = guest("free-wheel");
  startOfADay(p);
  for (int day = 0; day < 3; ++day) {
    SCOPED_TRACE(day);
    const int64_t before = coins(p);
    auto rs = call(p, cmd::FreeWheel);
    ASSERT_EQ(commands(rs), (std::vector<int>{313}));
    const int sector = payloadOf(rs[0]).getChar();
    ASSERT_GE(sector, 1);
    ASSERT_LE(sector, 10);
    // The sector in the reply is all the client learns of the prize, so the coins paid must be
    // what wheelPrize gives for that sector, at VIP level 0.
    EXPECT_EQ(coins(p), before + bonus::wheelPrize(bonus::WheelKind::Free, static_cast<uint8_t>(sector), 0));
    // The wheel's 201 answers the balance with the prize in it.
    auto balance = call(p, cmd::FeatureBalance);
    EXPECT_EQ(payloadOf(balance.at(0)).getInt(), coins(p));
    EXPECT_EQ(commands(call(p, cmd::FreeWheel)), (std::vector<int>{307})) << "a second turn the same day";
    EXPECT_EQ(coins(p), before + bonus::wheelPrize(bonus::WheelKind::Free, static_cast<uint8_t>(sector), 0));
    moveClock(p, kDay);
  }
  expectLedgerExplains(p);
}

TEST_P(BonusTest, OffTheDailyBonusIsNeitherOfferedNorPaid) {
  config_.dailyBonus = false;
  // The service is rebuilt before the login, so the login record is already written with the bonus
  // off. The player is new and would otherwise have the first bonus due at once.
  makeService();
  std::vector<Bytes> login;
  gstest::Session p = guest("no-daily", &login);
  BonusFields f = bonusFields(login.at(0));
  EXPECT_EQ(f.state, 2);
  EXPECT_FALSE(f.freeWheel);
  EXPECT_EQ(commands(call(p, cmd::DailyBonus)), (std::vector<int>{307}));
  EXPECT_EQ(commands(call(p, cmd::FreeWheel)), (std::vector<int>{307}));
}

TEST_P(BonusTest, TheTimedChestWaitsItsTimeEightTimesThenTheWheelRestartsTheCycle) {
  std::vector<Bytes> login;
  gstest::Session p = guest("chest", &login);
  BonusFields f = bonusFields(login.at(0));
  EXPECT_EQ(f.count, 0);
  EXPECT_EQ(f.seconds, 600);
  EXPECT_EQ(commands(call(p, cmd::CollectChest)), (std::vector<int>{307})) << "not ready yet";
  // Eight waits for the chests, and a ninth for the wheel that closes the cycle.
  const int32_t waits[9] = {600, 1200, 1800, 1800, 3600, 3600, 5400, 5400, 7200};
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    // A minute early (the server's own clock also runs meanwhile).
    moveClock(p, waits[n] - 60);
    EXPECT_EQ(commands(call(p, cmd::CollectChest)), (std::vector<int>{307})) << "a minute early";
    auto moved = moveClock(p, 60);
    // The moves add up to hours and may pass midnight, yet only the 304 comes: the daily bonus is
    // never collected here, so it has been due since the login and is not announced again.
    ASSERT_EQ(commands(moved), (std::vector<int>{304}));
    Reader ready = payloadOf(moved[0]);
    EXPECT_EQ(ready.getChar(), n);
    // A wait of -1 means ready now. For the first chest the clock moves 540 seconds and is
    // refused, then 60 more, giving {0, -1}. Collecting answers {1, 1200}.
    EXPECT_EQ(ready.getInt(), -1);
    const int64_t before = coins(p);
    auto rs = call(p, cmd::CollectChest);
    ASSERT_EQ(commands(rs), (std::vector<int>{304, 201}));
    Reader r = payloadOf(rs[0]);
    EXPECT_EQ(r.getChar(), n + 1);
    EXPECT_EQ(r.getInt(), waits[n + 1]);  // the whole wait from now
    EXPECT_EQ(payloadOf(rs[1]).getInt(), before + bonus::kChestPrizes[n]);
  }
  moveClock(p, waits[8]);
  const int64_t before = coins(p);
  auto rs = call(p, cmd::CollectChest);
  // The ninth collection answers twice: first count 9 with the sector that was drawn, then count 0
  // with the 600 seconds of a new cycle. No 201 comes with it, so the prize is checked in the
  // database.
  ASSERT_EQ(commands(rs), (std::vector<int>{304, 304}));
  Reader wheel = payloadOf(rs[0]);
  EXPECT_EQ(wheel.getChar(), 9);
  wheel.getInt();
  const uint8_t sector = wheel.getChar();
  ASSERT_TRUE(wheel.ok());
  EXPECT_GE(sector, 1);
  EXPECT_LE(sector, 10);
  EXPECT_EQ(coins(p), before + bonus::wheelPrize(bonus::WheelKind::Free, sector, 0));
  Reader again = payloadOf(rs[1]);
  EXPECT_EQ(again.getChar(), 0);
  EXPECT_EQ(again.getInt(), 600);
  EXPECT_EQ(commands(call(p, cmd::CollectChest)), (std::vector<int>{307}));
  expectLedgerExplains(p);
}

TEST_P(BonusTest, TheGemWheelCostsTwentyGemsAndPaysTenTimesTheFreeWheel) {
  gstest::Session p = guest("gem-wheel");
  const int64_t rows = ledgerRows(p);
  EXPECT_EQ(commands(call(p, cmd::GemWheel)), (std::vector<int>{307})) << "10 gems are not enough";
  EXPECT_EQ(ledgerRows(p), rows);
  grant(p, 0, 30);
  const int64_t before = coins(p);
  auto rs = call(p, cmd::GemWheel);
  ASSERT_EQ(commands(rs), (std::vector<int>{305, 202}));
  Reader r = payloadOf(rs[0]);
  // The reply begins with the chest's count and wait, which the gem wheel leaves at 0 and 600. The
  // sector comes after them.
  EXPECT_EQ(r.getChar(), 0);
  EXPECT_EQ(r.getInt(), 600);
  const uint8_t sector = r.getChar();
  // A new player has 10 gems. With 30 granted and 20 paid, 20 are left.
  EXPECT_EQ(payloadOf(rs[1]).getInt(), 20);
  EXPECT_EQ(coins(p), before + bonus::wheelPrize(bonus::WheelKind::Gem, sector, 0));
  EXPECT_EQ(bonus::wheelPrize(bonus::WheelKind::Gem, 10, 3), 1300000) << "VIP 3 adds 30 %";
  EXPECT_EQ(bonus::wheelPrize(bonus::WheelKind::Free, 0, 0), 0);
  expectLedgerExplains(p);
}

TEST_P(BonusTest, TheLuckyChestTakesThreeGemsPaysItsDrawAndRanksTheBestCoinFinds) {
  gstest::Session a = guest("lucky-a");
  // With the 10 gems of a new player this makes 110. Twelve openings cost 36 at most, so none is
  // refused for lack of gems.
  grant(a, 0, 100);
  int coinFinds = 0;
  int64_t best = 0;
  for (int i = 0; i < 12; ++i) {
    const int64_t gemsBefore = gems(a), coinsBefore = coins(a);
    auto rs = call(a, cmd::LuckyChestOpen);
    Reader r = payloadOf(rs.at(0));
    const int type = r.getChar();
    const int32_t amount = r.getInt();
    EXPECT_GT(amount, 0);
    if (type == 1) {
      EXPECT_EQ(commands(rs), (std::vector<int>{314, 202}));
      // A gem find is set off against the price: finding 5 changes the balance by 2. One 202
      // reports the result, and no 201 is sent because the coins did not change.
      EXPECT_EQ(gems(a), gemsBefore - 3 + amount);
    } else {
      EXPECT_EQ(commands(rs), (std::vector<int>{314, 201, 202}));
      EXPECT_EQ(coins(a), coinsBefore + amount);
      EXPECT_EQ(gems(a), gemsBefore - 3);
      ++coinFinds;
      best = std::max<int64_t>(best, amount);
    }
  }
  // Without a coin find there would be no entry to read below. The fixed seed keeps the number of
  // finds the same from run to run.
  ASSERT_GT(coinFinds, 0);
  auto rank = call(a, cmd::LuckyChestRank);
  ASSERT_EQ(commands(rank), (std::vector<int>{315}));
  Reader r = payloadOf(rank[0]);
  // The ranking lists finds, not players: this player alone fills up to three places. The best
  // find comes first.
  EXPECT_EQ(r.getChar(), std::min(coinFinds, 3));
  EXPECT_EQ(r.getString(), "Captain " + std::to_string(a.id));
  EXPECT_EQ(r.getString(), "");
  EXPECT_EQ(r.getLong(), best);
  expectLedgerExplains(a);

  gstest::Session poor = guest("lucky-poor");
  // Leaves 2 gems, one short of the price.
  grant(poor, 0, -8);
  const int64_t rows = ledgerRows(poor);
  EXPECT_EQ(commands(call(poor, cmd::LuckyChestOpen)), (std::vector<int>{307}));
  EXPECT_EQ(ledgerRows(poor), rows);
}

TEST_P(BonusTest, PaidSpinsFillTheVaultWhichOpensOnceFull) {
  gstest::Session p = guest("vault");
  grant(p, 500000, 0);
  EXPECT_EQ(commands(call(p, cmd::TreasureLibrary)), (std::vector<int>{307})) << "an empty vault";
  PayloadWriter open;
  open.putChar(0);
  // The machine is opened before the spin.
  call(p, cmd::OpenVideo, open.bytes());
  // A paid spin puts its share into the vault and says so.
  PayloadWriter w;
  w.putInt(10000).putChar(0);
  auto spun = call(p, cmd::VideoSpin, w.bytes());
  auto spunIds = commands(spun);
  // The other replies of a spin are not of interest here, so the 317 is looked for by its id. The
  // check after it keeps the index below within the list.
  auto reported = std::find(spunIds.begin(), spunIds.end(), 317);
  ASSERT_NE(reported, spunIds.end()) << testing::PrintToString(spunIds);
  Reader fill = payloadOf(spun[static_cast<size_t>(reported - spunIds.begin())]);
  EXPECT_TRUE(fill.getBool());
  // The vault was empty, so it now holds exactly the share of this one bet. The last field says
  // whether it can be opened.
  EXPECT_EQ(fill.getInt(), 10000 * bonus::kVaultSharePercent / 100);
  EXPECT_FALSE(fill.getBool());
  EXPECT_EQ(commands(call(p, cmd::TreasureLibrary)), (std::vector<int>{307})) << "not full yet";
  // Many spins later.
  const int64_t vault = bonus::kVaultOpenAt + 123;
  {
    auto c = db_->acquire();
    // An UPDATE changes nothing if the player has no row yet. The paid spin above has already
    // stored a share for this player.
    c->exec("UPDATE player_bonuses SET vault = ? WHERE player_id = ?", {vault, int64_t{p.id}});
  }
  // The next login says what the vault holds.
  std::vector<Bytes> login;
  p = guest("vault", &login);
  auto ids = commands(login);
  auto at = std::find(ids.begin(), ids.end(), 316);
  ASSERT_NE(at, ids.end()) << testing::PrintToString(ids);
  Reader init = payloadOf(login[static_cast<size_t>(at - ids.begin())]);
  EXPECT_TRUE(init.getBool());
  EXPECT_EQ(init.getInt(), vault);
  EXPECT_TRUE(init.getBool());

  const int64_t before = coins(p);
  auto rs = call(p, cmd::TreasureLibrary);
  ASSERT_EQ(commands(rs), (std::vector<int>{317, 201}));
  Reader r = payloadOf(rs[0]);
  EXPECT_TRUE(r.getBool());
  EXPECT_EQ(r.getInt(), 0);
  EXPECT_FALSE(r.getBool());
  // After the payment the 317 reports an empty, closed vault, and the coins grow by everything it
  // held.
  EXPECT_EQ(payloadOf(rs[1]).getInt(), before + vault);
  EXPECT_EQ(commands(call(p, cmd::TreasureLibrary)), (std::vector<int>{307}));
  expectLedgerExplains(p);
}

TEST_P(BonusTest, TwoRacingRequestsForOneRewardPayItOnce) {
  gstest::Session p = guest("race");
  grant(p, 0, 20);  // 30 gems: one gem wheel, not two
  for (int16_t command : {cmd::DailyBonus, cmd::FreeWheel, cmd::GemWheel}) {
    SCOPED_TRACE(command);
    const int64_t rows = ledgerRows(p);
    std::atomic<int> paid{0}, refused{0};
    // Both threads send the same request with the same token and share only the two counters. A
    // reward that was paid answers with the id of its own command, a refusal with 307. Any other
    // answer raises neither counter, so the checks below would fail.
    auto one = [&] {
      auto rs = replies(handle(encodeRequest(p.id, command, {}), p.token).body);
      if (!rs.empty() && commands(rs)[0] == command) ++paid;
      else if (!rs.empty() && commands(rs)[0] == 307) ++refused;
    };
    std::thread a(one), b(one);
    a.join();
    b.join();
    EXPECT_EQ(paid.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    // The gem wheel writes two ledger rows, the price in gems and the prize in coins. The others
    // cost nothing and write one. After it 10 gems are left, too few for the request that came
    // second.
    EXPECT_EQ(ledgerRows(p), rows + (command == cmd::GemWheel ? 2 : 1));
  }
  expectLedgerExplains(p);
}

TEST_P(BonusTest, TheBonusClockMovesOnlyOnADevServerAndOnlyForward) {
  gstest::Session p = guest("clock");
  EXPECT_EQ(commands(moveClock(p, -5)), (std::vector<int>{308}));
  config_.dev = false;
  makeService();
  p = guest("clock");
  EXPECT_EQ(commands(moveClock(p, 600)), (std::vector<int>{308})) << "no such command without --dev";
  // Had the clock moved by those 600 seconds, the first chest would be ready. The refusal shows
  // that it stood still.
  EXPECT_EQ(commands(call(p, cmd::CollectChest)), (std::vector<int>{307}));
}


// A day that begins while the player plays is told in the session: 306
// {0, the run's day, the free wheel}, and 506 {true} when a VIP daily reward
// waits; the daily panel then shows at the next return to the lobby.
class NewDayTest : public BonusTest {
 protected:
  void configure(Config& c) override {
    BonusTest::configure(c);
    c.sessionIdleSeconds = 3 * kDay;  // a session whose last request was yesterday
  }
  void exec(const std::string& sql, const Params& params) {
    auto c = db_->acquire();
    c->exec(sql, params);
  }
  // The starting values cannot come from a real announcement, so a test fails plainly when no 306
  // was among the replies.
  struct Told {
    int state = -1, day = -1;
    bool wheel = false;
    size_t left = 99;
  };
  // Meant for the replies to other commands: a collected daily bonus also answers 306, but with
  // state 2. The remaining bytes are kept so a test can check that nothing follows the wheel
  // field.
  static Told dailyNews(const std::vector<Bytes>& rs) {
    Told t;
    for (const Bytes& r : rs) {
      if (replyCommand(r) != cmd::DailyBonus) continue;
      Reader in = payloadOf(r);
      t.state = in.getChar();
      t.day = in.getChar();
      t.wheel = in.getBool();
      t.left = in.remaining();
    }
    return t;
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, NewDayTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(NewDayTest, TheBonusClockMovingIntoANewDayTellsTheDailyBonusAndItsWheel) {
  gstest::Session p = guest("newday");
  // An uncollected bonus is old news, even on the next day. Only a bonus that becomes due again
  // after a collection is announced.
  EXPECT_EQ(commands(moveClock(p, kDay)), (std::vector<int>{304})) << "due since the login, which told it";
  startOfADay(p);
  ASSERT_EQ(commands(call(p, cmd::DailyBonus)), (std::vector<int>{306, 201}));
  ASSERT_EQ(commands(call(p, cmd::FreeWheel)), (std::vector<int>{313}));
  // The clock goes from 01:00 to 02:00. The full day added next lands at 02:00 of the following
  // day, which is the one that brings news.
  EXPECT_EQ(commands(moveClock(p, 3600)), (std::vector<int>{304})) << "the same day: nothing to tell";
  auto rs = moveClock(p, kDay);
  EXPECT_EQ(commands(rs), (std::vector<int>{304, 306}));
  Told t = dailyNews(rs);
  EXPECT_EQ(t.state, 0);
  EXPECT_EQ(t.day, 2);
  EXPECT_TRUE(t.wheel);
  EXPECT_EQ(t.left, 0u);
  EXPECT_EQ(commands(call(p, cmd::Heartbeat)), (std::vector<int>{})) << "told once";
  // What it announced is what is paid.
  const int64_t before = coins(p);
  ASSERT_EQ(commands(call(p, cmd::DailyBonus)), (std::vector<int>{306, 201}));
  EXPECT_EQ(coins(p) - before, bonus::kDailyPrizes[1]);
}

TEST_P(NewDayTest, TheServersMidnightBetweenTwoRequestsTellsWhatIsDueOnce) {
  // Player a collected yesterday's bonus (day 1) in a session that is still
  // on; v collected today's and has a VIP level whose daily reward waits.
  gstest::Session a = guest("midnight-a");
  ASSERT_EQ(commands(call(a, cmd::DailyBonus)), (std::vector<int>{306, 201}));
  // Puts the collection on yesterday and the wheel on an earlier day than today, so both are due
  // again. The bonus clock is not touched in this test: the new day comes from the server's own
  // time.
  exec("UPDATE player_bonuses SET daily_last_day = daily_last_day - 1, wheel_last_day = daily_last_day - 1 "
       "WHERE player_id = ?",
       {a.id});
  gstest::Session v = guest("midnight-vip");
  ASSERT_EQ(commands(call(v, cmd::DailyBonus)), (std::vector<int>{306, 201}));
  exec("UPDATE players SET vip = 2 WHERE id = ?", {v.id});
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Ten seconds before the last midnight UTC. At 50000 seconds into the day that is 50010 seconds
  // ago. It is never much over one day, so the idle limit of three days keeps the sessions alive.
  const int64_t beforeMidnight = now - now % kDay - 10;
  // Has no WHERE, so it backdates the sessions of both players. It comes after their logins and
  // collections, so that the next request of each is the first one of the new day.
  exec("UPDATE sessions SET last_seen = ?", {beforeMidnight});

  // A refused request rolls its news back with it: the next one tells it.
  EXPECT_EQ(commands(moveClock(a, -1)), (std::vector<int>{308}));
  auto rs = call(a, cmd::Heartbeat);
  EXPECT_EQ(commands(rs), (std::vector<int>{306}));
  Told t = dailyNews(rs);
  EXPECT_EQ(t.state, 0);
  EXPECT_EQ(t.day, 2) << "the run goes on: yesterday's was day 1";
  EXPECT_TRUE(t.wheel);
  EXPECT_EQ(commands(call(a, cmd::Heartbeat)), (std::vector<int>{})) << "told once";

  // v has collected today's bonus, so no 306 comes although the session also passed midnight.
  rs = call(v, cmd::Heartbeat);
  ASSERT_EQ(commands(rs), (std::vector<int>{506})) << "only the VIP reward is due";
  EXPECT_TRUE(payloadOf(rs[0]).getBool());
}

}  // namespace
