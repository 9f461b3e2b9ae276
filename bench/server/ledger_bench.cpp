// Start-up cost of the balance check on a large ledger (SQLite, 1,000,000
// ledger rows over 10,000 players): the former full comparison, the full
// check, and the check from a clean checkpoint with 1,000 rows since.
//   bench_server --benchmark_filter=Ledger
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "server/Config.h"
#include "server/Db.h"
#include "server/Http.h"
#include "server/LedgerCheck.h"
#include "server/Log.h"
#include "server/Store.h"

using namespace gameserver;

namespace {

constexpr int kPlayers = 10000;
constexpr int kRowsPerPlayer = 100;

struct BigLedger {
  std::filesystem::path dir;
  std::string url;
  std::unique_ptr<Database> db;

  BigLedger() {
    char tmpl[] = "/tmp/tm-ledger-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    url = "sqlite:" + (dir / "bench.db").string();
    db = Database::open(url, 1);
    auto c = db->acquire();
    inTransaction(*c, [&] {
      c->exec(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
          "INSERT INTO players (coins, gems, level, exp, ladder, vip, created_at) SELECT ?, 0, 1, 0, 5, 0, 1 FROM n",
          {kPlayers, kRowsPerPlayer});
      c->exec(
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
          "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at) "
          "SELECT 1 + i % ?, 'coins', 1, 1 + i / ?, 'bench', 1 FROM n",
          {kPlayers * kRowsPerPlayer, kPlayers, kPlayers});
    });
  }
  ~BigLedger() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Rows written since the checkpoint by a running server, then its clean stop.
  void playThenStop(int rows) {
    auto c = db->acquire();
    Store s(*c);
    inTransaction(*c, [&] {
      for (int i = 0; i < rows; ++i) s.changeBalance(1 + i % kPlayers, Currency::Coins, 1, "bench", 2);
    });
    closeLedgerCheckpoint(*c, 3);
  }
};

BigLedger& ledger() {
  static BigLedger* l = [] {
    setLogLevel(LogLevel::Warn);
    return new BigLedger();
  }();
  return *l;
}

void BM_LedgerFormerFullComparison(benchmark::State& state) {
  BigLedger& l = ledger();
  for (auto _ : state) {
    auto c = l.db->acquire();
    benchmark::DoNotOptimize(Store(*c).ledgerMismatches(20));
  }
}

void BM_LedgerCheck(benchmark::State& state) {
  BigLedger& l = ledger();
  const bool full = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    l.playThenStop(1000);
    state.ResumeTiming();
    auto c = l.db->acquire();
    LedgerCheckResult r = checkLedger(*c, full ? LedgerCheckMode::Full : LedgerCheckMode::Checkpoint, 20, 3);
    if (!r.mismatches.empty() || r.full != full) state.SkipWithError("unexpected check result");
  }
  state.SetLabel(full ? "full" : "from the checkpoint");
}

// The whole start of the server (database, check, listener) and its clean stop.
void BM_LedgerServerStartAndStop(benchmark::State& state) {
  BigLedger& l = ledger();
  Config config;
  config.dbUrl = l.url;
  config.listenPort = 0;
  config.fullLedgerCheck = state.range(0) == 1;
  l.db.reset();  // the server opens the file itself
  for (auto _ : state) {
    ServerApp app(config);
    benchmark::DoNotOptimize(app.start());
  }
  l.db = Database::open(l.url, 1);
  state.SetLabel(config.fullLedgerCheck ? "--ledger-check full" : "from the checkpoint");
}

// The same on an empty database: what a start costs besides the check.
void BM_LedgerServerStartAndStopEmpty(benchmark::State& state) {
  char tmpl[] = "/tmp/tm-ledger-bench-XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  Config config;
  config.dbUrl = "sqlite:" + (dir / "empty.db").string();
  config.listenPort = 0;
  for (auto _ : state) {
    ServerApp app(config);
    benchmark::DoNotOptimize(app.start());
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(BM_LedgerServerStartAndStopEmpty)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LedgerFormerFullComparison)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LedgerCheck)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LedgerServerStartAndStop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
