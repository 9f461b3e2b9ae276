// Storage behaviour, run on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include "server/Db.h"
#include "server/Store.h"
#include "tests/server/ServerTestSupport.h"

using namespace gameserver;

class StorageTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The skip must come first: without the backend there is nothing for TempDb to create. Every
  // test then starts on its own freshly migrated database.
  void SetUp() override {
    GS_SKIP_WITHOUT_BACKEND(GetParam());
    tmp_ = std::make_unique<gstest::TempDb>(GetParam());
    db_ = Database::open(tmp_->url(), 2);
  }
  // Declared before db_ on purpose of order: members are destroyed in reverse, so the connections
  // close before the temporary database they use goes away.
  std::unique_ptr<gstest::TempDb> tmp_;
  std::unique_ptr<Database> db_;
};

// Runs each TEST_P below once for every backend in the list, with the backend as the parameter
// that SetUp reads.
INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(StorageTest, MigrationsApplyOnceAndReopenCleanly) {
  EXPECT_EQ(db_->schemaVersion(), Database::latestSchemaVersion());
  int64_t id, applied;
  {
    // The connection lives in this inner block so that it is given back before db_ is reset; only
    // the id and the row count outlive it.
    auto c = db_->acquire();
    Store s(*c);
    id = inTransaction(*c, [&] { return s.createPlayer(100, 5, 5, 1); });
    applied = c->query("SELECT COUNT(*) FROM schema_migrations").at(0).getInt(0);
  }
  // Closed explicitly first. The assignment alone would open the second Database while the first
  // one was still alive, which is not a restart.
  db_.reset();
  db_ = Database::open(tmp_->url(), 2);  // a second start finds the schema in place
  EXPECT_EQ(db_->schemaVersion(), Database::latestSchemaVersion());
  auto c = db_->acquire();
  auto p = Store(*c).loadPlayer(id);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->coins, 100);
  // The same count as before the restart: no migration was recorded a second time. The player's
  // coins above show that none of them emptied the tables either.
  EXPECT_EQ(c->query("SELECT COUNT(*) FROM schema_migrations").at(0).getInt(0), applied);
}

TEST_P(StorageTest, AMigrationBelowTheNewestApplied) {
  // A database whose migration 4 is missing while a higher one is in (a
  // branch with a lower number landed later) gets it on the next start.
  {
    auto c = db_->acquire();
    // Takes out the record of migration 4 together with its tables, in one transaction, so that
    // running it again meets a schema without them.
    inTransaction(*c, [&] {
      c->exec("DROP TABLE video_features");
      c->exec("DROP TABLE forced_spins");
      c->exec("DELETE FROM schema_migrations WHERE version = 4");
    });
  }
  db_.reset();
  db_ = Database::open(tmp_->url(), 2);
  EXPECT_EQ(db_->schemaVersion(), Database::latestSchemaVersion());
  auto c = db_->acquire();
  // This query would throw if the table were still missing, so it proves that the migration ran
  // and was not just recorded. Its table comes back empty.
  EXPECT_EQ(c->query("SELECT COUNT(*) FROM video_features").at(0).getInt(0), 0);
  EXPECT_EQ(c->query("SELECT COUNT(*) FROM schema_migrations WHERE version = 4").at(0).getInt(0), 1);
}

TEST_P(StorageTest, BalanceChangesAlwaysCarryTheirLedgerRow) {
  auto c = db_->acquire();
  Store s(*c);
  int64_t id = inTransaction(*c, [&] { return s.createPlayer(50000, 10, 5, 1); });
  EXPECT_EQ(s.ledgerRows(id), 2);  // the welcome grant of coins and of gems
  // changeBalance returns the balance after the change: 50000 - 2000 = 48000 coins and 10 + 5 = 15
  // gems.
  inTransaction(*c, [&] {
    EXPECT_EQ(s.changeBalance(id, Currency::Coins, -2000, "test", 2), 48000);
    EXPECT_EQ(s.changeBalance(id, Currency::Gems, 5, "test", 2), 15);
  });
  auto p = s.loadPlayer(id);
  // The sums include the welcome grants, so adding up a player's ledger rows from the first one
  // gives the balance itself.
  EXPECT_EQ(p->coins, s.ledgerSum(id, Currency::Coins));
  EXPECT_EQ(p->gems, s.ledgerSum(id, Currency::Gems));
  // The highest id is the newest row, here the gem change, and its balance column must hold the
  // gems after it, not the coins.
  Rows last = c->query("SELECT balance, reason FROM ledger WHERE player_id = ? ORDER BY id DESC LIMIT 1", {id});
  EXPECT_EQ(last.at(0).getInt(0), 15);
  EXPECT_EQ(last.at(0).getText(1), "test");
}

// The row lockPlayer read answers loadPlayer while it is current: through the
// Store's own changes, never past a write of anyone else on the connection.
TEST_P(StorageTest, TheLockedRowFollowsEveryWrite) {
  auto c = db_->acquire();
  Store s(*c);
  int64_t id = inTransaction(*c, [&] { return s.createPlayer(50000, 10, 5, 1); });
  inTransaction(*c, [&] {
    // From here on loadPlayer may answer from the locked row, so the two Store writes that follow
    // have to show up in it too.
    ASSERT_TRUE(s.lockPlayer(id));
    s.changeBalance(id, Currency::Coins, -2000, "test", 2);
    s.setProgress(id, 4, 7, 6);
    auto p = s.loadPlayer(id);
    EXPECT_EQ(p->coins, 48000);
    EXPECT_EQ(p->level, 4);
    EXPECT_EQ(p->ladder, 6);
    // Goes round the Store, straight through the connection. A remembered row would still say 10
    // gems, so it has to be dropped or read again.
    c->exec("UPDATE players SET gems = 99, vip = 2 WHERE id = ?", {id});
    p = s.loadPlayer(id);
    EXPECT_EQ(p->gems, 99);
    EXPECT_EQ(p->vip, 2);
    // The earlier Store change must survive that fresh read: the coins are still 48000, not the
    // 50000 the player began with.
    EXPECT_EQ(p->coins, 48000);
  });
  // A player who does not exist gives an empty answer from both calls, not an exception.
  EXPECT_FALSE(inTransaction(*c, [&] { return s.lockPlayer(id + 100); }));
  EXPECT_FALSE(s.loadPlayer(id + 100));
}

// Writes whose rows nobody reads may wait for the next statement (one round
// trip on PostgreSQL): reads still see them, NULL stays NULL, and an error
// among them fails the transaction as a whole, as the same conflict.
TEST_P(StorageTest, WritesSentLaterStillActInOrderAndFailTheirTransaction) {
  auto c = db_->acquire();
  c->execScript("CREATE TABLE later (k INTEGER PRIMARY KEY, v TEXT)");
  inTransaction(*c, [&] {
    // A default Param is NULL. The second row carries text, so the read below can tell NULL from
    // an empty or shifted value.
    c->exec("INSERT INTO later (k, v) VALUES (?, ?)", {1, Param()});
    c->exec("INSERT INTO later (k, v) VALUES (?, ?)", {2, "two"});
    Rows r = c->query("SELECT k, v FROM later ORDER BY k");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].isNull(1));
    EXPECT_EQ(r[1].getText(1), "two");
  });
  // The duplicate key 1 sits between two good rows and no read follows it, so the error may
  // surface only at the commit. It still has to reach the caller as DbConflict.
  EXPECT_THROW(inTransaction(*c, [&] {
                 c->exec("INSERT INTO later (k, v) VALUES (?, ?)", {3, "three"});
                 c->exec("INSERT INTO later (k, v) VALUES (?, ?)", {1, "again"});
                 c->exec("INSERT INTO later (k, v) VALUES (?, ?)", {4, "four"});
               }),
               DbConflict);
  // Here the error can surface at the query, which is not the statement that caused it. The type
  // must be the same as when it comes out at the commit.
  EXPECT_THROW(inTransaction(*c, [&] {
                 c->exec("INSERT INTO later (k, v) VALUES (?, ?)", {5, "five"});
                 c->exec("INSERT INTO later (k, v) VALUES (?, ?)", {2, "again"});
                 c->query("SELECT COUNT(*) FROM later");
               }),
               DbConflict);
  // Only keys 1 and 2 are left. Rows 3 and 5 came before the failing insert and row 4 after it,
  // and none of them stayed.
  EXPECT_EQ(c->query("SELECT COUNT(*) FROM later").at(0).getInt(0), 2) << "nothing of the failed ones stayed";
  EXPECT_FALSE(c->transactionOpen());
  // The connection goes on.
  inTransaction(*c, [&] { c->exec("INSERT INTO later (k, v) VALUES (?, ?)", {6, "six"}); });
  EXPECT_EQ(c->query("SELECT COUNT(*) FROM later").at(0).getInt(0), 3);
}


// Two reads sent together (with the writes still waiting, one exchange on
// PostgreSQL): each gets its own rows, both see those writes, and an error
// in either fails the transaction with nothing left behind.
TEST_P(StorageTest, TwoReadsInOneExchange) {
  auto c = db_->acquire();
  c->execScript("CREATE TABLE pair (k INTEGER PRIMARY KEY, v TEXT)");
  const bool pg = c->dialect() == Dialect::Postgres;
  // SQLite has no FOR UPDATE, so it gets the plain read. On PostgreSQL this is the pair a request
  // would use: lock one row and read others along with it.
  const char* lock = pg ? "SELECT v FROM pair WHERE k = ? FOR UPDATE" : "SELECT v FROM pair WHERE k = ?";
  const char* keys = "SELECT k FROM pair WHERE k >= ? ORDER BY k";
  // Run once ahead of the measurement, because preparing a statement can cost an exchange of its
  // own and would spoil the count below.
  c->queryTwo(lock, {1}, keys, {1});  // both prepared
  inTransaction(*c, [&] {
    c->exec("INSERT INTO pair (k, v) VALUES (?, ?)", {1, "one"});
    c->exec("INSERT INTO pair (k, v) VALUES (?, ?)", {2, "two"});
    // Taken after the two inserts. If they were still waiting, they travel with the reads, and the
    // whole lot costs the single trip expected below.
    const uint64_t trips = c->roundTrips();
    auto [first, second] = c->queryTwo(lock, {1}, keys, {1});
    if (pg) {
      EXPECT_EQ(c->roundTrips(), trips + 1);
    }
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].getText(0), "one");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].getInt(0), 2);
    // No key is 9 or above. Two empty results must come back as two empty results, not as an error
    // or as the rows of the earlier call.
    auto [none, empty] = c->queryTwo(lock, {9}, keys, {9});
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(empty.empty());
  });
  // The first read is valid and the second names a column that does not exist, so the error comes
  // from the later half of the pair. The insert before it has to go as well.
  EXPECT_THROW(inTransaction(*c, [&] {
                 c->exec("INSERT INTO pair (k, v) VALUES (?, ?)", {3, "three"});
                 c->queryTwo("SELECT v FROM pair WHERE k = ?", {1}, "SELECT no_such_column FROM pair", {});
               }),
               DbError);
  EXPECT_FALSE(c->transactionOpen());
  EXPECT_EQ(c->query("SELECT COUNT(*) FROM pair").at(0).getInt(0), 2) << "the failed transaction left nothing";
}
TEST_P(StorageTest, BalancesThatDifferFromTheLedgerAreFound) {
  auto c = db_->acquire();
  Store s(*c);
  // Three kinds of player: a has ledger rows, b starts with nothing and so has none, and d is left
  // alone to show that a matching player is not reported.
  int64_t a = inTransaction(*c, [&] { return s.createPlayer(100, 1, 5, 1); });
  int64_t b = inTransaction(*c, [&] { return s.createPlayer(0, 0, 5, 1); });
  int64_t d = inTransaction(*c, [&] { return s.createPlayer(5, 5, 5, 1); });
  EXPECT_TRUE(s.ledgerMismatches(10).empty());
  // Written past the Store, so no ledger row goes with it: a now has 101 coins against a ledger
  // sum of 100.
  c->exec("UPDATE players SET coins = coins + 1 WHERE id = ?", {a});
  c->exec("UPDATE players SET gems = 3 WHERE id = ?", {b});  // no ledger rows at all
  EXPECT_EQ(s.ledgerMismatches(10), (std::vector<int64_t>{a, b}));
  // The argument caps the number of ids returned; two players differ here, and one comes back.
  EXPECT_EQ(s.ledgerMismatches(1).size(), 1u);
  (void)d;
}

TEST_P(StorageTest, RefusedBalanceChangeLeavesNothingBehind) {
  auto c = db_->acquire();
  Store s(*c);
  int64_t id = inTransaction(*c, [&] { return s.createPlayer(100, 0, 5, 1); });
  struct Case {
    Currency cur;
    int64_t delta;
  };
  // Each delta meets 101 coins, since the first half has already added 1: 101 - 102 = -1, and 101
  // + 2147483647 is past the limit. The gems start at 0, so -1 takes them below zero.
  for (Case k : {Case{Currency::Coins, -102}, Case{Currency::Coins, 2147483647}, Case{Currency::Gems, -1}}) {
    EXPECT_THROW(inTransaction(*c, [&] {
                   s.changeBalance(id, Currency::Coins, 1, "first half", 2);  // rolled back with the rest
                   s.changeBalance(id, k.cur, k.delta, "refused", 2);
                 }),
                 BalanceError);
  }
  EXPECT_EQ(s.loadPlayer(id)->coins, 100);
  // Just the welcome coins. A grant of 0 gems writes no row, and the "first half" row went with
  // the rollback.
  EXPECT_EQ(s.ledgerRows(id), 1);
}

// A request's changes written as one update of the player and its ledger
// rows: each row's balance is the one after it, every step must stay in
// range (not only the end), and a refused write leaves nothing behind; with
// the row the caller read passed along or the locked row current (the
// PostgreSQL write then waits for the next statement) as without.
TEST_P(StorageTest, OnePlayerWriteKeepsEveryStepInRangeOrWritesNothing) {
  auto c = db_->acquire();
  Store s(*c);
  // The largest signed 32-bit value, the highest balance allowed for either currency in these
  // cases.
  constexpr int64_t kMax = 2147483647;
  struct Case {
    const char* what;
    std::vector<std::pair<Currency, int64_t>> changes;
    bool refused;
  };
  // From 100 coins and 3 gems. The first case goes 0, 0, kMax and just fits. The third ends at 50
  // + kMax - 49 = kMax + 1. The fourth would end at kMax - 100, in range, but its first step
  // stands at kMax + 100 and that alone refuses it.
  const Case cases[] = {
      {"bet, win to the limit, gems", {{Currency::Coins, -100}, {Currency::Gems, -3}, {Currency::Coins, kMax}}, false},
      {"below zero", {{Currency::Coins, -101}}, true},
      {"past the limit at the end", {{Currency::Coins, -50}, {Currency::Coins, kMax - 49}}, true},
      {"past the limit on the way only", {{Currency::Coins, kMax}, {Currency::Coins, -200}}, true},
      {"gems below zero", {{Currency::Coins, 5}, {Currency::Gems, -4}}, true},
  };
  // The three ways a caller can come to the write: with nothing read, with the row locked on this
  // connection, or with a row it loaded and passes along. The outcome must not depend on which.
  for (const char* mode : {"alone", "locked", "known"}) {
    const bool locked = mode == std::string("locked"), known = mode == std::string("known");
    for (const Case& k : cases) {
      const std::string what = std::string(k.what) + " (" + mode + ")";
      // A new player for each case and mode, so every case starts from 100 and 3 and its ledger
      // rows can be counted on their own.
      int64_t id = inTransaction(*c, [&] { return s.createPlayer(100, 3, 5, 1); });
      PlayerChanges ch;
      for (auto [cur, delta] : k.changes) ch.add(cur, delta, "step");
      // Level and experience travel in the same write, so a refused balance has to leave them
      // unchanged too.
      ch.level = 7;
      ch.exp = 42;
      auto write = [&] {
        return inTransaction(*c, [&] {
          if (locked) {
            EXPECT_TRUE(s.lockPlayer(id));
          }
          std::optional<PlayerData> row = known ? s.loadPlayer(id) : std::nullopt;
          // The pointer refers to the local optional, which lives until the lambda returns, past
          // the query below. In the other two modes it is null.
          auto after = s.changePlayer(id, ch, 2, row ? &*row : nullptr);
          c->query("SELECT 1");  // what waited goes now, inside the transaction
          return after;
        });
      };
      if (k.refused) {
        // Accepts an exception of any type: the refusal can come from changePlayer itself or from
        // the query that sends what waited.
        EXPECT_ANY_THROW(write()) << what;
        // Compared as the raw column text in one go. Level 1 shows that the progress was held back
        // along with the balances.
        EXPECT_EQ(c->query("SELECT coins, gems, level FROM players WHERE id = ?", {id}).at(0).cols,
                  (std::vector<std::optional<std::string>>{"100", "3", "1"}))
            << what;
        EXPECT_EQ(s.ledgerRows(id), 2) << what << ": only the welcome grant";
        continue;
      }
      auto [coins, gems] = write();
      EXPECT_EQ(coins, kMax) << what;
      EXPECT_EQ(gems, 0) << what;
      Rows p = c->query("SELECT coins, gems, level, exp FROM players WHERE id = ?", {id});
      EXPECT_EQ(p.at(0).getInt(0), kMax) << what;
      EXPECT_EQ(p.at(0).getInt(2), 7) << what;
      EXPECT_EQ(p.at(0).getInt(3), 42) << what;
      Rows rows = c->query("SELECT currency, delta, balance FROM ledger WHERE player_id = ? AND reason = 'step' ORDER BY id",
                           {id});
      ASSERT_EQ(rows.size(), 3u) << what;
      // One row for each change, in the order added, each with the balance just after it: coins
      // 100 - 100 = 0, gems 3 - 3 = 0, coins 0 + kMax.
      EXPECT_EQ(rows[0].getInt(2), 0) << what;
      EXPECT_EQ(rows[1].getText(0), "gems") << what;
      EXPECT_EQ(rows[1].getInt(2), 0) << what;
      EXPECT_EQ(rows[2].getInt(2), kMax) << what;
      EXPECT_TRUE(s.ledgerMismatches(10).empty()) << what;
    }
  }
}

TEST_P(StorageTest, IdentityBindsOnceAndTextIsStoredVerbatim) {
  auto c = db_->acquire();
  Store s(*c);
  // The quote would end a string literal if the text were pasted into a statement. It has to work
  // as an ordinary key and name and come back character for character.
  const std::string hostile = "x'); DROP TABLE players; --";
  int64_t a = inTransaction(*c, [&] { return s.createPlayer(0, 0, 5, 1); });
  int64_t b = inTransaction(*c, [&] { return s.createPlayer(0, 0, 5, 1); });
  EXPECT_EQ(inTransaction(*c, [&] { return s.bindIdentity(IdentityKind::Guest, hostile, a); }), a);
  // A second bind of a taken key is no error: it returns the player who holds it, so the caller
  // must use the returned id and not the one it passed in.
  EXPECT_EQ(inTransaction(*c, [&] { return s.bindIdentity(IdentityKind::Guest, hostile, b); }), a);  // first wins
  EXPECT_EQ(s.findIdentity(IdentityKind::Guest, hostile), a);
  EXPECT_FALSE(s.findIdentity(IdentityKind::Social, hostile));  // kinds are separate keys
  inTransaction(*c, [&] { s.setProfile(a, hostile, "http://p/1.png", "\xE6\xB5\xB7@x.io"); });
  EXPECT_EQ(s.loadPlayer(a)->name, hostile);
  EXPECT_EQ(s.loadPlayer(a)->email, "\xE6\xB5\xB7@x.io");
  // Both players are still there, so the text was stored and not run.
  EXPECT_EQ(s.allPlayerIds().size(), 2u);
}

TEST_P(StorageTest, NewsComesBackInOrderAndIsDeletedThroughAnId) {
  auto c = db_->acquire();
  Store s(*c);
  int64_t id = inTransaction(*c, [&] { return s.createPlayer(0, 0, 5, 1); });
  int64_t other = inTransaction(*c, [&] { return s.createPlayer(0, 0, 5, 1); });
  inTransaction(*c, [&] {
    // The last byte of each body is its number, which lets the checks below read the order
    // straight from the bodies.
    for (int i = 0; i < 5; ++i) s.enqueueNews(id, Bytes{0x00, 0x05, 0x00, 0x01, static_cast<uint8_t>(i)}, 1);
    s.enqueueNews(other, Bytes{0x00, 0x04, 0x00, 0x02}, 1);
  });
  // The limit takes the oldest first: 0, 1 and 2 of the five.
  auto news = s.pendingNews(id, 3);
  ASSERT_EQ(news.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(news[static_cast<size_t>(i)].body.back(), i);
  // Deletes up to and including the given id, for this player only. News 0 and 1 go, 2 to 4 stay,
  // and the other player's item is untouched.
  inTransaction(*c, [&] { s.deleteNewsThrough(id, news[1].id); });
  news = s.pendingNews(id, 10);
  ASSERT_EQ(news.size(), 3u);
  EXPECT_EQ(news[0].body.back(), 2);
  EXPECT_EQ(s.newsCount(other), 1);
}

TEST_P(StorageTest, SessionsAndTokensAreFoundOnlyByTheirHash) {
  auto c = db_->acquire();
  Store s(*c);
  int64_t id = inTransaction(*c, [&] { return s.createPlayer(0, 0, 5, 1); });
  LoginAppendix a{2, "1.6.0", "Pixel|14", "{\"ip\":\"1.2.3.4\"}"};
  inTransaction(*c, [&] { s.createSession("hash-a", id, IdentityKind::Guest, a, 100); });
  auto found = s.findSession("hash-a");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->playerId, id);
  EXPECT_EQ(found->lastSeen, 100);
  EXPECT_FALSE(s.findSession("hash-b"));
  auto stored = s.sessionAppendix("hash-a");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->deviceInfo, "Pixel|14");
  EXPECT_EQ(stored->personalInfo, a.personalInfo);
  // Moves the last use from 100 to 500. Without it the purge at 400 would already take the
  // session.
  inTransaction(*c, [&] { s.touchSession("hash-a", 500); });
  EXPECT_EQ(inTransaction(*c, [&] { return s.purgeSessions(400); }), 0);
  // The purge compares the last use with the time given: 500 survives 400 and falls to 501. The
  // return value is the number of sessions removed.
  EXPECT_EQ(inTransaction(*c, [&] { return s.purgeSessions(501); }), 1);
  EXPECT_FALSE(s.findSession("hash-a"));
}

TEST_P(StorageTest, DuplicateEmailIsAConflict) {
  auto c = db_->acquire();
  Store s(*c);
  inTransaction(*c, [&] { s.createAccount("a@b.io", "h", "dev", "app", 1); });
  // The same address with a different hash and device. The conflict must leave the first account
  // as it was, so the lookup below still finds "h".
  EXPECT_THROW(inTransaction(*c, [&] { s.createAccount("a@b.io", "h2", "dev2", "app", 1); }), DbConflict);
  auto acc = s.findAccount("a@b.io");
  ASSERT_TRUE(acc);
  EXPECT_EQ(acc->second, "h");
}

TEST(PostgresConnection, ComesBackAfterTheServerDroppedIt) {
  GS_SKIP_WITHOUT_BACKEND(std::string("postgres"));
  gstest::TempDb tmp("postgres");
  // A random name marks this one connection, so the statement below cannot end the connections of
  // other tests running on the same server.
  std::string app = "tm_" + randomToken().substr(0, 10);
  auto db = Database::open(tmp.url() + "&application_name=" + app, 1);
  auto c = db->acquire();
  EXPECT_EQ(c->query("SELECT 1").at(0).getInt(0), 1);
  // A second connection outside the pool, since a connection cannot be used to watch its own end
  // and go on.
  auto admin = openPostgres(gstest::pgBase());
  Rows killed = admin->query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = ?", {app});
  // Exactly one backend carries the name, because only one connection was taken from this
  // Database.
  ASSERT_EQ(killed.size(), 1u);
  // The statement that meets the dead connection fails; the next one reconnects.
  try {
    // The error is allowed but not required; the test asks only that the connection works again at
    // the next statement.
    c->query("SELECT 1");
  } catch (const DbError&) {
  }
  EXPECT_EQ(c->query("SELECT 2").at(0).getInt(0), 2);
  EXPECT_EQ(c->query("SELECT COUNT(*) FROM players").at(0).getInt(0), 0);  // same schema as before
}
