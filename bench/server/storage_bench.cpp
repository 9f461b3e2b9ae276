// Bytes a spin leaves in the database: classic entry 0 and video machine 0,
// 4,000 spins each, on SQLite and (with TIDEMARROW_TEST_PG) PostgreSQL. The
// figures are counters (the time is the spins'): bytes_per_spin for the
// whole database, and the share of the rounds table with its index, of the
// ledger with its index, and of the jackpot ledger.
//   bench_server --benchmark_filter=Storage
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "server/Game.h"
#include "server/Metrics.h"

using namespace gameserver;

namespace {

// Bytes of the given tables and their indexes; all of them when empty.
double tableBytes(Connection& c, const std::vector<std::string>& tables) {
  if (c.dialect() == Dialect::Sqlite) {
    c.execScript("PRAGMA wal_checkpoint(TRUNCATE)");
    if (tables.empty())
      return static_cast<double>(c.query("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()")
                                     .at(0)
                                     .getInt(0));
    double sum = 0;
    for (const std::string& t : tables)
      sum += static_cast<double>(
          c.query("SELECT COALESCE(SUM(pgsize), 0) FROM dbstat WHERE name = ? OR name IN "
                  "(SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?)",
                  {t, t})
              .at(0)
              .getInt(0));
    return sum;
  }
  if (tables.empty()) return static_cast<double>(c.query("SELECT pg_database_size(current_database())").at(0).getInt(0));
  double sum = 0;
  for (const std::string& t : tables)
    sum += static_cast<double>(c.query("SELECT pg_total_relation_size(?::regclass)", {t}).at(0).getInt(0));
  return sum;
}

void BM_StoragePerSpin(benchmark::State& state) {
  namespace fs = std::filesystem;
  const bool pg = state.range(0) == 1;
  const bool classic = state.range(1) == 1;
  const char* pgUrl = std::getenv("TIDEMARROW_TEST_PG");
  if (pg && (!pgUrl || !*pgUrl)) {
    state.SkipWithError("TIDEMARROW_TEST_PG is not set (run under tools/with-postgres)");
    return;
  }
  fs::path dir = fs::temp_directory_path() / ("tm-storage-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  constexpr int kSpins = 4000;
  for (auto _ : state) {
    auto db = Database::open(pg ? std::string(pgUrl) : "sqlite:" + (dir / "bench.db").string(), 1);
    Config config;
    config.dev = true;
    Metrics metrics;
    GameService game(config, *db, metrics);
    PayloadWriter login;
    login.putChar(0).putString("storage-" + std::to_string(::getpid()) + (classic ? "-c" : "-v")).putChar(2)
        .putString("1.6.0").putString("").putString("");
    Bytes loginReq = encodeRequest(0, cmd::Login, login.bytes());
    GameAnswer a = game.handle(loginReq.data(), loginReq.size(), "", "127.0.0.1");
    std::vector<Bytes> rs;
    splitBatch(a.body.data(), a.body.size(), rs);
    int32_t id = Reader(rs.at(0).data() + 4, rs[0].size() - 4).getInt();
    auto send = [&](int16_t command, const Bytes& payload) {
      Bytes req = encodeRequest(id, command, payload);
      return game.handle(req.data(), req.size(), a.newSessionToken, "127.0.0.1");
    };
    send(cmd::DevGrant, PayloadWriter().putInt(1000000000).putInt(0).putInt(50000).bytes());
    send(classic ? cmd::OpenClassic : cmd::OpenVideo, PayloadWriter().putChar(0).bytes());
    const std::vector<std::string> rounds{"spin_rounds"}, ledger{"ledger"}, jackpot{"jackpot_ledger"};
    double before[4], after[4];
    auto measure = [&](double* out) {
      auto c = db->acquire();
      out[0] = tableBytes(*c, {});
      out[1] = tableBytes(*c, rounds);
      out[2] = tableBytes(*c, ledger);
      out[3] = tableBytes(*c, jackpot);
    };
    measure(before);
    const int16_t spinCmd = classic ? cmd::ClassicSpin : cmd::VideoSpin;
    const Bytes spin = PayloadWriter().putInt(classic ? 2500 : 500).putChar(0).bytes();
    for (int i = 0; i < kSpins; ++i) {
      send(spinCmd, spin);
      send(cmd::FireBoxPick, PayloadWriter().putChar(1).bytes());  // refused unless a selector is open
    }
    measure(after);
    state.counters["bytes_per_spin"] = (after[0] - before[0]) / kSpins;
    state.counters["rounds"] = (after[1] - before[1]) / kSpins;
    state.counters["ledger"] = (after[2] - before[2]) / kSpins;
    state.counters["jackpot"] = (after[3] - before[3]) / kSpins;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(BM_StoragePerSpin)
    ->ArgNames({"pg", "classic"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
