// The classic list's jackpot pools through the game service on both backends:
// the level gates, what 1003 / 1004 show, the share of each paid spin, a won
// pool (credited, reset, announced to the others), the cap, and pools fed and
// won by many players on two servers at once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <thread>

#include "server/Game.h"
#include "server/Http.h"
#include "server/Rules.h"
#include "server/features/Jackpot.h"
#include "server/slot/Jackpot.h"
#include "server/slot/SpinReplies.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SharedDbServers.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;

namespace {

// Plays the jackpot pools at three depths: game commands through a service inside the test,
// JackpotStore calls on an open transaction, and threads that compete through two servers or many
// connections. Small helpers encode the request payloads and decode replies. The pool tests end by
// comparing money kept in two places, such as pool against pool ledger or balance against player
// ledger. In the race tests all writers are joined before those sums are read, since a spin still
// in progress would upset them.
Bytes charPayload(uint8_t v) {
  PayloadWriter w;
  w.putChar(v);
  return w.bytes();
}
// The bet is followed by a zero char, and every spin in these tests sends it that way.
Bytes spinPayload(int32_t bet) {
  PayloadWriter w;
  w.putInt(bet).putChar(0);
  return w.bytes();
}
// Three ints: coins, a zero, experience. levelled() picks the experience to land a player on an
// exact level.
Bytes grantPayload(int32_t coins, int32_t exp) {
  PayloadWriter w;
  w.putInt(coins).putInt(0).putInt(exp);
  return w.bytes();
}
// 200: no stops, no free game, extras (a classic entry's next paid spin wins its jackpot), no big win.
Bytes forceJackpot() {
  PayloadWriter w;
  w.putBool(false).putBool(false).putBool(true).putBool(false);
  return w.bytes();
}
// The first byte gives the number of ints that follow. The parentheses make it the vector's size;
// braces would make it a single element.
std::vector<int32_t> values(const Bytes& reply) {
  Reader r = payloadOf(reply);
  std::vector<int32_t> out(r.getChar());
  for (int32_t& v : out) v = r.getInt();
  return out;
}
// Experience at which a level begins: level 10 needs 500 * 10 * 9 = 45000, level 25 needs 300000,
// which fits the int32 the grant payload takes.
int64_t expForLevel(int level) { return 500LL * level * (level - 1); }

}  // namespace

class JackpotTest : public gstest::ServiceTest {
 protected:
  // The base class runs first, as its game_ is what receives the fixed seed. With it the spins
  // repeat from run to run, and the tests can rely on exact sums.
  void makeService() override {
    gstest::ServiceTest::makeService();
    game_->setRandom(std::make_unique<slot::SeededRandom>(77));
  }
  int64_t scalar(const std::string& sql, const Params& params = {}) {
    auto c = db_->acquire();
    return c->query(sql, params).at(0).getInt(0);
  }
  // The grant goes through the normal command path, so the level comes from the experience and is
  // not written to the table. The coins cover all bets made here.
  gstest::Session levelled(const std::string& device, int level) {
    gstest::Session p = guest(device);
    call(p, cmd::DevGrant, grantPayload(5000000, static_cast<int32_t>(expForLevel(level))));
    return p;
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, JackpotTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(JackpotTest, ClassicEntriesOpenAtTheLevelsTheLobbyShows) {
  const struct {
    int level;
    std::vector<int> open;  // 1001 (open) or 103 (offer) per entry
    Bytes flags;            // the login's four classic flags
  } cases[] = {
      {9, {103, 103, 103, 103}, {0, 0, 0, 0}},   {10, {1001, 103, 103, 103}, {1, 0, 0, 0}},
      {14, {1001, 103, 103, 103}, {1, 0, 0, 0}}, {15, {1001, 1001, 103, 103}, {1, 1, 0, 0}},
      {20, {1001, 1001, 1001, 103}, {1, 1, 1, 0}}, {25, {1001, 1001, 1001, 1001}, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    const std::string device = "gate-" + std::to_string(c.level);
    gstest::Session p = levelled(device, c.level);
    // Confirms the grant gave exactly this level; otherwise the gates would be judged against the
    // wrong row.
    ASSERT_EQ(scalar("SELECT level FROM players WHERE id = ?", {p.id}), c.level);
    std::vector<int> got;
    for (uint8_t i = 0; i < 4; ++i) got.push_back(commands(call(p, cmd::OpenClassic, charPayload(i))).at(0));
    EXPECT_EQ(got, c.open);
    std::vector<Bytes> login;
    // Logging in again with the same device returns the same player, now levelled, so the new 102
    // reply must carry the current flags in its last four bytes.
    guest(device, &login);
    ASSERT_EQ(replyCommand(login.at(1)), 102);
    EXPECT_EQ(Bytes(login[1].end() - 4, login[1].end()), c.flags);
  }
}

TEST_P(JackpotTest, PaidSpinsFeedTheirPoolAndAForcedWinPaysResetsAndIsAnnounced) {
  gstest::Session a = levelled("jp-a", 25), b = levelled("jp-b", 25);
  ASSERT_EQ(commands(call(a, cmd::OpenClassic, charPayload(1))), (std::vector<int>{1001}));
  const int32_t bet = 500;  // classic 1 plays the video ladder: level 0
  const int64_t seed = slot::jackpotSeed(bet);
  auto lobby = call(a, cmd::LobbyJackpots);
  ASSERT_EQ(commands(lobby), (std::vector<int>{1003}));
  ASSERT_EQ(values(lobby[0]).size(), 4u);
  auto table = values(call(a, cmd::ClassicJackpots).at(0));
  ASSERT_FALSE(table.empty());
  EXPECT_LE(table.size(), 11u);
  // Nobody has bet yet, so the lowest level shows its bare seed.
  EXPECT_EQ(table[0], seed);

  constexpr int kSpins = 20;
  // The sum below holds only if all twenty spins are paid ones, because a free spin adds no share.
  // The fixed random seed keeps that repeatable.
  for (int i = 0; i < kSpins; ++i) ASSERT_EQ(replyCommand(call(a, cmd::ClassicSpin, spinPayload(bet)).at(0)), 1002);
  const int64_t fed = seed + kSpins * slot::jackpotShare(bet);
  EXPECT_EQ(values(call(a, cmd::ClassicJackpots).at(0))[0], fed);

  // Read before the winning spin, to give the starting point for the balance equation below.
  int64_t before = scalar("SELECT coins FROM players WHERE id = ?", {a.id});
  ASSERT_EQ(commands(call(a, cmd::TestPanel, forceJackpot())), (std::vector<int>{200}));
  auto won = call(a, cmd::ClassicSpin, spinPayload(bet));
  ASSERT_GE(won.size(), 2u);
  slot::ReadSpin r;
  ASSERT_TRUE(slot::readClassicSpin(1, won[0], r));
  // The winning spin's own share enters the pool before the payout, so the win is one share more
  // than the table showed a moment ago.
  EXPECT_EQ(r.jackpot, fed + slot::jackpotShare(bet));
  // The bet is taken off, then the line win and the jackpot are added, and the reply must already
  // show the final balance.
  EXPECT_EQ(payloadOf(won[1]).getInt(), before - bet + r.win + r.jackpot);
  EXPECT_EQ(scalar("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE player_id = ? AND reason = 'jackpot win on machine 6'",
                   {a.id}),
            r.jackpot);
  // Exactly the seed: the winner's share went out with the win and is not left in the new pool.
  EXPECT_EQ(values(call(a, cmd::ClassicJackpots).at(0))[0], seed);

  // The others hear of it with their next answer; the winner does not.
  auto heard = call(b, cmd::Heartbeat);
  ASSERT_EQ(commands(heard), (std::vector<int>{1006}));
  Reader n = payloadOf(heard[0]);
  EXPECT_EQ(n.getChar(), 1);
  EXPECT_EQ(n.getInt(), r.jackpot);
  EXPECT_TRUE(n.ok());
  // Also shows that the winner is not told later than the others; the notice is withheld
  // altogether.
  EXPECT_TRUE(commands(call(a, cmd::Heartbeat)).empty());

  // Pools and their ledger agree, and so do the balance and its ledger.
  const int64_t coins = scalar("SELECT coins FROM players WHERE id = ?", {a.id});
  auto c = db_->acquire();
  slot::JackpotStore pools(*c);
  EXPECT_EQ(pools.poolSum(), pools.ledgerSum());
  EXPECT_EQ(Store(*c).ledgerSum(a.id, Currency::Coins), coins);
}

TEST_P(JackpotTest, APoolStopsAtItsCapAndAWinnerWithoutRoomLeavesTheRest) {
  gstest::Session p = guest("jp-cap");
  auto c = db_->acquire();
  slot::JackpotStore pools(*c);
  // All steps share one transaction that is rolled back at the end, so the forced amounts never
  // reach the database for good.
  c->begin();
  const int64_t seed = slot::jackpotSeed(10000);
  pools.contribute(0, 3, 10000);
  EXPECT_EQ(pools.amount(0, 3, 10000), seed + 100);  // a share shows before any fold
  EXPECT_EQ(pools.fold(0, 3, 10000, 1).added, 100);
  // Sets the pool 10 below the cap directly, because filling it with shares of 100 would take far
  // too many spins.
  c->exec("UPDATE jackpot_pools SET amount = ? WHERE classic = 0 AND level = 3", {slot::kJackpotCap - 10});
  // The direct update bypassed the ledger, so this adds the difference as one row: the new amount
  // minus all deltas so far. Without it the poolSum() check at the end would fail. The select
  // yields one row per pool and so counts on this pool being the only one.
  c->exec("INSERT INTO jackpot_ledger (classic, level, player_id, delta, amount, reason, created_at) "
          "SELECT 0, 3, 0, amount - (SELECT COALESCE(SUM(delta), 0) FROM jackpot_ledger), amount, 'test', 1 FROM jackpot_pools",
          {});
  pools.contribute(0, 3, 10000);  // a 100 share, 10 of room
  EXPECT_EQ(pools.amount(0, 3, 10000), slot::kJackpotCap);  // shown at the cap, never past it
  slot::JackpotFold f = pools.fold(0, 3, 10000, 2);
  // Of the 100 share 10 fit, and the other 90 are dropped, not kept for later; the spin still
  // counts as one.
  EXPECT_EQ(f.added, 10);
  EXPECT_EQ(f.spins, 1);
  pools.contribute(0, 3, 1000);
  EXPECT_EQ(pools.fold(0, 3, 10000, 3).added, 0);  // full: the spin is counted, nothing taken
  EXPECT_EQ(pools.amount(0, 3, 10000), slot::kJackpotCap);
  // The fourth number limits what the winner can take. The pool is full, so this winner's own
  // share finds no room: exactly 400000000 leaves and the rest stays, with no reset to the seed.
  slot::JackpotWin w = pools.win(0, 3, 10000, 400000000, p.id, 4);
  EXPECT_EQ(w.paid, 400000000);
  EXPECT_EQ(w.poolAfter, slot::kJackpotCap - 400000000);
  // Now there is room in the pool, so the share of 100 goes in first. The limit is above the
  // total, so everything is paid and the pool restarts at its seed.
  w = pools.win(0, 3, 10000, slot::kJackpotCap, p.id, 5);
  EXPECT_EQ(w.paid, slot::kJackpotCap - 400000000 + 100);  // with the winner's own share
  EXPECT_EQ(w.poolAfter, seed);
  EXPECT_EQ(pools.poolSum(), pools.ledgerSum());
  EXPECT_EQ(pools.unsettledSum(), 0);
  // Three contribute() calls and two wins make five, including the spins whose share found no
  // room.
  EXPECT_EQ(c->query("SELECT COALESCE(SUM(spins), 0) FROM jackpot_ledger WHERE reason = 'contribution'").at(0).getInt(0), 5);
  c->rollback();
}

TEST_P(JackpotTest, PoolsOutsideTheTableAreRefused) {
  auto c = db_->acquire();
  slot::JackpotStore pools(*c);
  // Classics run from 0 to 3 and levels from 0 to 10; each pair is one step outside on one side.
  // Reading is refused just like writing.
  for (auto [classic, level] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 11}}) {
    SCOPED_TRACE(std::to_string(classic) + "/" + std::to_string(level));
    EXPECT_THROW(pools.contribute(classic, level, 1000), std::invalid_argument);
    EXPECT_THROW(pools.amount(classic, level, 1000), std::invalid_argument);
  }
}

TEST(JackpotNotice, TheWinnerNameCannotNameAPath) {
  const struct {
    // Path characters are dropped and the rest is kept, so "a/b\c" becomes "abc". An empty name
    // turns into "Player", and 100 letters are cut to 64.
    std::string name, sent;
  } cases[] = {{"Ann Lee", "Ann Lee"}, {"../../x", "x"}, {"", "Player"}, {"a/b\\c", "abc"}, {std::string(100, 'z'), std::string(64, 'z')}};
  for (const auto& c : cases) {
    Bytes notice = buildJackpotWinner(2, 1234, c.name, "http://pic");
    Reader r = payloadOf(notice);
    EXPECT_EQ(r.getChar(), 2);
    EXPECT_EQ(r.getInt(), 1234);
    EXPECT_EQ(r.getString(), c.sent) << c.name;
    EXPECT_EQ(r.getString(), "http://pic");
  }
}

// Has no set-up of its own: each test makes its database and threads itself, as one needs two
// servers and the other only connections.
class JackpotRaceTest : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Backends, JackpotRaceTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

// Many players on two servers feed and win the same pool: nothing lost, nothing doubled.
TEST_P(JackpotRaceTest, TwoServersFeedAndWinOnePoolWithoutLosingACoin) {
  GS_SKIP_WITHOUT_BACKEND(GetParam());
  gstest::TempDb db(GetParam());
  Config c = gstest::sharedDbConfig(db);
  ServerApp a(c), b(c);
  // Both servers are started, and their ports known, before any player thread begins.
  int ports[2] = {a.start(), b.start()};
  std::thread ta([&] { a.run(); }), tb([&] { b.run(); });

  const auto post = gstest::postGame;
  constexpr int kPlayers = 6, kSpins = 30;
  std::atomic<int> played{0}, jackpots{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < kPlayers; ++t) {
    ts.emplace_back([&, t] {
      std::string cookie;
      // Even players log in on the first server, odd ones on the second. Their spins then switch
      // servers each time, so a session made on one must be accepted by the other.
      auto rs = post(ports[t % 2], gstest::guestLogin("race-" + std::to_string(t)), "", &cookie);
      // A failed login is not reported here; it shows later as fewer played spins than expected.
      if (rs.empty()) return;
      int32_t id = payloadOf(rs[0]).getInt();
      cookie = cookie.substr(0, cookie.find(';'));
      post(ports[t % 2], encodeRequest(id, cmd::DevGrant, grantPayload(10000000, static_cast<int32_t>(expForLevel(25)))),
           cookie, nullptr);
      post(ports[t % 2], encodeRequest(id, cmd::OpenClassic, charPayload(1)), cookie, nullptr);
      for (int i = 0; i < kSpins; ++i) {
        // True for i = 5, 15 and 25. The panel request goes to the same server as the spin right
        // after it, since both use (t + i) % 2.
        if (i % 10 == 5) post(ports[(t + i) % 2], encodeRequest(id, cmd::TestPanel, forceJackpot()), cookie, nullptr);
        auto got = post(ports[(t + i) % 2], encodeRequest(id, cmd::ClassicSpin, spinPayload(500)), cookie, nullptr);
        slot::ReadSpin r;
        if (!got.empty() && slot::readClassicSpin(1, got[0], r)) {
          // Counts paid and free spins alike, so the total must reach 6 * 30 = 180.
          ++played;
          if (r.jackpot) ++jackpots;
        }
      }
    });
  }
  for (auto& t : ts) t.join();
  // Both servers are stopped and joined before the audit, so nothing writes while the sums are
  // compared.
  a.stop();
  b.stop();
  ta.join();
  tb.join();

  auto database = Database::open(db.url(), 1);
  auto conn = database->acquire();
  auto count = [&](const std::string& sql) { return conn->query(sql).at(0).getInt(0); };
  EXPECT_EQ(played.load(), kPlayers * kSpins);
  EXPECT_GE(jackpots.load(), 2);  // a forced win waits while a free-spin series runs
  // Every paid spin left one share, folded or still waiting; every jackpot
  // paid is one payout and one ledger credit.
  slot::JackpotStore pools(*conn);
  // A stake above zero leaves out free spins, which add no share to the pool.
  const int64_t paidSpins = count("SELECT COUNT(*) FROM spin_rounds WHERE machine = 6 AND staked > 0");
  EXPECT_EQ(count("SELECT COALESCE(SUM(spins), 0) FROM jackpot_ledger WHERE reason = 'contribution'") +
                pools.unsettledSpins(),
            paidSpins);
  EXPECT_EQ(count("SELECT COALESCE(SUM(delta), 0) FROM jackpot_ledger WHERE reason = 'contribution'") +
                pools.unsettledSum(),
            paidSpins * slot::jackpotShare(500));
  EXPECT_EQ(count("SELECT COUNT(*) FROM jackpot_ledger WHERE reason = 'payout'"), jackpots.load());
  // Payouts are negative in the pool ledger and positive in the player ledger, hence the minus
  // sign.
  EXPECT_EQ(-count("SELECT COALESCE(SUM(delta), 0) FROM jackpot_ledger WHERE reason = 'payout'"),
            count("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE reason = 'jackpot win on machine 6'"));
  // Each row starts from the amount the row before left: no two spins read the same pool.
  Rows rows = conn->query("SELECT delta, amount FROM jackpot_ledger WHERE classic = 1 AND level = 0 ORDER BY id");
  ASSERT_FALSE(rows.empty());
  // If one row leaves 1000 and the next has a delta of 5, that next row must say 1005. Two spins
  // working from the same old amount would break the chain.
  for (size_t i = 1; i < rows.size(); ++i)
    ASSERT_EQ(rows[i].getInt(1), rows[i - 1].getInt(1) + rows[i].getInt(0)) << "row " << i;
  EXPECT_EQ(pools.poolSum(), pools.ledgerSum());
  // Only this one pool is played, so the sum over all pools is the amount in its last row.
  EXPECT_EQ(pools.poolSum(), rows.back().getInt(1));
  Store s(*conn);
  for (const Row& p : conn->query("SELECT id, coins FROM players"))
    EXPECT_EQ(s.ledgerSum(p.getInt(0), Currency::Coins), p.getInt(1)) << "player " << p.getInt(0);
}

// Many sessions add shares to one pool while two of them win it at once and a
// housekeeper folds: every share counted once, each pool paid once.
TEST_P(JackpotRaceTest, ManyContributorsTwoWinnersAndAFolderKeepEveryShare) {
  GS_SKIP_WITHOUT_BACKEND(GetParam());
  gstest::TempDb db(GetParam());
  constexpr int kContributors = 12, kSpins = 60, kWinners = 2;
  constexpr int64_t kBet = 500;
  // One connection for each of the 15 threads, so none waits for a connection and the contest is
  // over the pool's rows.
  auto database = Database::open(db.url(), kContributors + kWinners + 1);
  std::atomic<int> failures{0}, atHalf{0}, winnersReady{0};
  std::atomic<bool> contributing{true};
  std::vector<int64_t> paid(kWinners, 0);
  // An exception that leaves a thread's function ends the whole process, so it is caught, counted
  // and reported as a test failure instead.
  auto guarded = [&](const std::function<void()>& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      ++failures;
      ADD_FAILURE() << e.what();
    }
  };
  std::vector<std::thread> ts;
  for (int t = 0; t < kContributors; ++t)
    ts.emplace_back([&] {
      guarded([&] {
        for (int i = 0; i < kSpins; ++i) {
          // Each contributor reports once, at its 30th of 60 shares. Winners wait for all twelve,
          // so they strike while the pool holds shares and more are still coming.
          if (i == kSpins / 2) ++atHalf;
          auto c = database->acquire();
          inTransaction(*c, [&] {
            slot::JackpotStore(*c).contribute(1, 0, kBet);
            // The rest of a spin's transaction keeps the share's row held a while.
            c->query("SELECT COUNT(*) FROM jackpot_pools");
          });
        }
      });
    });
  for (int w = 0; w < kWinners; ++w)
    ts.emplace_back([&, w] {
      guarded([&] {
        while (atHalf.load() < kContributors) std::this_thread::yield();
        for (++winnersReady; winnersReady.load() < kWinners;) std::this_thread::yield();  // both at once
        auto c = database->acquire();
        // Each winner writes its own element, so the vector needs no lock; the main thread reads
        // it only after joining them.
        paid[static_cast<size_t>(w)] = inTransaction(*c, [&] {
          // The limit of 2 to the power of 40 is meant to exceed any pool here, so each win
          // empties it; the payout rows checked below must leave 0.
          int64_t got = slot::JackpotStore(*c).win(1, 0, kBet, int64_t{1} << 40, 100 + w, 2).paid;
          // The winner's spin goes on (balance, notices) with the pool held.
          for (int k = 0; k < 20; ++k) c->query("SELECT COUNT(*) FROM jackpot_shards");
          return got;
        });
      });
    });
  // Added last on purpose: ts.back() must be the folder, which is joined separately from the
  // others.
  ts.emplace_back([&] {
    guarded([&] {
      while (contributing.load()) {
        {
          auto c = database->acquire();
          inTransaction(*c, [&] { slot::JackpotStore(*c).fold(1, 0, kBet, 3); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  });
  for (int t = 0; t < kContributors + kWinners; ++t) ts[static_cast<size_t>(t)].join();
  // The folder loops until this flag drops. Joining it before the others end would need the flag
  // cleared too early, and joining it without clearing the flag would wait forever.
  contributing = false;
  ts.back().join();
  // After a failed transaction the expected totals no longer apply, so the audit is not attempted.
  ASSERT_EQ(failures.load(), 0);

  auto c = database->acquire();
  slot::JackpotStore pools(*c);
  auto count = [&](const std::string& sql) { return c->query(sql).at(0).getInt(0); };
  // 12 * 60 + 2 = 722. Folded shares are in the ledger and the rest is still waiting, so only the
  // two together give this number, wherever the last fold stopped.
  const int64_t shares = kContributors * kSpins + kWinners;  // a winner's share goes in with its win
  EXPECT_EQ(count("SELECT COALESCE(SUM(spins), 0) FROM jackpot_ledger WHERE reason = 'contribution'") +
                pools.unsettledSpins(),
            shares);
  EXPECT_EQ(count("SELECT COALESCE(SUM(delta), 0) FROM jackpot_ledger WHERE reason = 'contribution'") +
                pools.unsettledSum(),
            shares * slot::jackpotShare(kBet));
  EXPECT_EQ(pools.poolSum(), pools.ledgerSum());
  // Each payout takes the whole pool as the row before left it, and the pool restarts at its seed.
  Rows rows = c->query("SELECT delta, amount, reason FROM jackpot_ledger WHERE classic = 1 AND level = 0 ORDER BY id");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].getText(2), "seed");
  int payouts = 0;
  int64_t paidInLedger = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].getInt(1), rows[i - 1].getInt(1) + rows[i].getInt(0)) << "row " << i;
    if (rows[i].getText(2) != "payout") continue;
    ++payouts;
    // Payout deltas are negative, so subtracting them builds a positive total to compare with what
    // the two winners were told.
    paidInLedger -= rows[i].getInt(0);
    EXPECT_EQ(rows[i].getInt(1), 0) << "row " << i;
    // Guards the look at the next row. A payout may not be the last entry, because the seed that
    // refills the pool has to follow it directly.
    ASSERT_LT(i + 1, rows.size());
    EXPECT_EQ(rows[i + 1].getText(2), "seed");
  }
  EXPECT_EQ(payouts, kWinners);
  EXPECT_EQ(paidInLedger, paid[0] + paid[1]);
  // The amount shown includes shares not folded yet. If it left them out, a pool would seem to
  // stand still between folds.
  EXPECT_EQ(pools.amount(1, 0, kBet), pools.poolSum() + pools.unsettledSum());
}
