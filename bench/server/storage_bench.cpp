// Bytes a spin leaves in the database: classic entry 0 and video machine 0,
// 4,000 spins each, on SQLite and (with TIDEMARROW_TEST_PG) PostgreSQL. The
// figures are counters (the time is the spins'): bytes_per_spin for the
// whole database, and the share of the rounds table with its index, of the
// ledger with its index, and of the jackpot ledger.
//   bench_server --benchmark_filter=Storage
#include "bench/server/ServiceBench.h"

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
  const bool pg = state.range(0) == 1;
  const bool classic = state.range(1) == 1;
  if (!servicebench::backendAvailable(state, pg)) return;
  servicebench::ScratchDir dir("tm-storage-bench");
  constexpr int kSpins = 4000;
  for (auto _ : state) {
    auto db = Database::open(dir.dbUrl(pg), 1);
    servicebench::Session guest(*db, "storage-" + std::to_string(::getpid()) + (classic ? "-c" : "-v"));
    auto send = [&](int16_t command, const Bytes& payload) { return guest.send(command, payload); };
    send(cmd::DevGrant, PayloadWriter().putInt(1000000000).putInt(0).putInt(50000).bytes());
    send(classic ? cmd::OpenClassic : cmd::OpenVideo, PayloadWriter().putChar(0).bytes());
    if (!classic) guest.freeSpinBoxes();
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
      if (classic) continue;
      send(cmd::FireBoxPick, PayloadWriter().putChar(1).bytes());  // refused unless a selector is open
      guest.freeSpinBoxes();
    }
    measure(after);
    state.counters["bytes_per_spin"] = (after[0] - before[0]) / kSpins;
    state.counters["rounds"] = (after[1] - before[1]) / kSpins;
    state.counters["ledger"] = (after[2] - before[2]) / kSpins;
    state.counters["jackpot"] = (after[3] - before[3]) / kSpins;
  }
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
