// The balance check at start: from the checkpoint of the last clean stop it
// reads only the ledger rows after it, yet still catches any balance that
// differs; without a clean stop it checks every row. Jackpot pools are
// checked against their ledger too. On both backends.
#include <gtest/gtest.h>

#include "server/Db.h"
#include "server/LedgerCheck.h"
#include "server/Store.h"
#include "server/slot/Jackpot.h"
#include "tests/server/ServerTestSupport.h"

using namespace gameserver;

class LedgerCheckTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    GS_SKIP_WITHOUT_BACKEND(GetParam());
    tmp_ = std::make_unique<gstest::TempDb>(GetParam());
    db_ = Database::open(tmp_->url(), 2);
    c_ = std::make_unique<Database::Lease>(db_->acquire());
    for (int i = 0; i < 3; ++i) players_.push_back(inTransaction(conn(), [&] { return store().createPlayer(1000, 5, 5, 1); }));
  }
  void TearDown() override { c_.reset(); }
  Connection& conn() { return **c_; }
  Store store() { return Store(conn()); }
  void spend(int64_t player, int64_t coins) {
    inTransaction(conn(), [&] { store().changeBalance(player, Currency::Coins, -coins, "test", 2); });
  }
  LedgerCheckResult check(LedgerCheckMode mode = LedgerCheckMode::Checkpoint) { return checkLedger(conn(), mode, 20, 3); }
  // A clean start and stop: the checkpoint through the last row, marked clean.
  void cleanRun() {
    check();
    closeLedgerCheckpoint(conn(), 4);
  }

  std::unique_ptr<gstest::TempDb> tmp_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<Database::Lease> c_;
  std::vector<int64_t> players_;
};

INSTANTIATE_TEST_SUITE_P(Backends, LedgerCheckTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(LedgerCheckTest, AStartAfterACleanStopReadsOnlyTheRowsAfterTheCheckpoint) {
  LedgerCheckResult first = check();
  EXPECT_TRUE(first.full);
  EXPECT_EQ(first.why, "no checkpoint yet");
  EXPECT_TRUE(first.mismatches.empty());
  closeLedgerCheckpoint(conn(), 4);
  int64_t through = first.throughId;

  spend(players_[0], 10);
  spend(players_[1], 20);
  spend(players_[0], 30);
  // A row before the checkpoint changed behind the server's back: only a
  // full check reads it, which shows the checkpoint check did not.
  conn().exec("UPDATE ledger SET delta = delta + 5 WHERE id = (SELECT MIN(id) FROM ledger WHERE player_id = ?)",
              {players_[2]});

  LedgerCheckResult next = check();
  EXPECT_FALSE(next.full) << next.why;
  EXPECT_EQ(next.fromId, through);
  EXPECT_EQ(next.rowsRead, 3);
  EXPECT_EQ(next.throughId, through + 3);
  EXPECT_TRUE(next.mismatches.empty());

  closeLedgerCheckpoint(conn(), 5);
  EXPECT_EQ(check(LedgerCheckMode::Full).mismatches, std::vector<int64_t>{players_[2]});
}

TEST_P(LedgerCheckTest, ABalanceChangedAfterTheCheckpointIsStillCaught) {
  cleanRun();
  spend(players_[1], 10);
  int64_t late = inTransaction(conn(), [&] { return store().createPlayer(700, 1, 5, 1); });
  cleanRun();
  // Balances edited without a ledger row: one player with no row since the
  // checkpoint, one with rows since, one made after it.
  conn().exec("UPDATE players SET coins = coins + 1 WHERE id = ?", {players_[0]});
  spend(players_[1], 5);
  conn().exec("UPDATE players SET gems = gems - 1 WHERE id = ?", {players_[1]});
  conn().exec("UPDATE players SET coins = 1 WHERE id = ?", {late});

  LedgerCheckResult r = check();
  EXPECT_FALSE(r.full) << r.why;
  EXPECT_EQ(r.rowsRead, 1);
  EXPECT_EQ(r.mismatches, (std::vector<int64_t>{players_[0], players_[1], late}));
  // A mismatch stays reported until it is mended, at every start.
  closeLedgerCheckpoint(conn(), 5);
  EXPECT_EQ(check().mismatches.size(), 3u);
}

TEST_P(LedgerCheckTest, WithoutACleanStopTheNextStartChecksEveryRow) {
  cleanRun();
  check();  // a server started from the checkpoint and never stopped cleanly
  spend(players_[0], 10);
  conn().exec("UPDATE ledger SET delta = delta + 5 WHERE id = (SELECT MIN(id) FROM ledger WHERE player_id = ?)",
              {players_[2]});

  LedgerCheckResult r = check();
  EXPECT_TRUE(r.full);
  EXPECT_EQ(r.why, "the last server did not stop cleanly");
  EXPECT_EQ(r.mismatches, std::vector<int64_t>{players_[2]});
  // Asked for, the full check runs even after a clean stop.
  closeLedgerCheckpoint(conn(), 5);
  r = check(LedgerCheckMode::Full);
  EXPECT_TRUE(r.full);
  EXPECT_EQ(r.why, "asked for");
}

TEST_P(LedgerCheckTest, APoolItsLedgerDoesNotExplainIsReported) {
  auto pools = [&] { return slot::JackpotStore(conn()); };
  inTransaction(conn(), [&] {
    for (int i = 0; i < 3; ++i) pools().contribute(0, 2, 1000);
    pools().fold(0, 2, 1000, 2);
    pools().win(1, 0, 500, 1 << 30, players_[0], 2);
    pools().contribute(1, 0, 500);  // waiting shares are not the ledger's yet
  });
  EXPECT_TRUE(check(LedgerCheckMode::Full).poolMismatches.empty());
  const int64_t pool = slot::jackpotSeed(1000) + 3 * slot::jackpotShare(1000);

  // The row changed behind the ledger's back: caught from the last ledger row alone.
  conn().exec("UPDATE jackpot_pools SET amount = amount + 7 WHERE classic = 0 AND level = 2");
  EXPECT_EQ(check().poolMismatches, (std::vector<PoolMismatch>{{0, 2, pool + 7, pool}}));
  conn().exec("UPDATE jackpot_pools SET amount = amount - 7 WHERE classic = 0 AND level = 2");
  // A ledger row whose delta no longer adds up: only the sum of every row shows it.
  conn().exec("UPDATE jackpot_ledger SET delta = delta + 3 WHERE classic = 0 AND level = 2 AND reason = 'seed'");
  closeLedgerCheckpoint(conn(), 4);
  LedgerCheckResult quick = check();
  EXPECT_FALSE(quick.full);
  EXPECT_TRUE(quick.poolMismatches.empty());
  EXPECT_EQ(check(LedgerCheckMode::Full).poolMismatches, (std::vector<PoolMismatch>{{0, 2, pool, pool + 3}}));
  // A pool row gone while its ledger is not.
  conn().exec("DELETE FROM jackpot_pools WHERE classic = 1 AND level = 0");
  auto gone = check(LedgerCheckMode::Full).poolMismatches;
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[1], (PoolMismatch{1, 0, 0, slot::jackpotSeed(500)}));
}
