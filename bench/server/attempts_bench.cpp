// What the shared login limits cost an account login, next to the password
// check every login pays: the first filter (memory), the check in the
// database (one SELECT), a failure counted there (one statement), and one
// argon2 verification. Argument: 0 SQLite, 1 PostgreSQL (TIDEMARROW_TEST_PG).
//   tools/with-postgres bench_server --benchmark_filter=Attempt
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/server/ServiceBench.h"
#include "server/Attempts.h"
#include "server/Crypto.h"
#include "server/Db.h"
#include "server/Log.h"

using namespace gameserver;

namespace {

constexpr int kEmails = 1000;  // failures spread over this many e-mails, from as many addresses

struct Limits {
  servicebench::ScratchDir dir{"tm-attempts-bench"};
  std::unique_ptr<Database> db;
  LoginLimits limits;
  explicit Limits(bool pg) {
    setLogLevel(LogLevel::Warn);
    db = Database::open(dir.dbUrl(pg), 1);
    auto c = db->acquire();
    c->exec("DELETE FROM login_attempts");
    // Every key has a row with its free failures used, as under an attack.
    for (int i = 0; i < kEmails; ++i)
      for (int n = 0; n < 3; ++n) limits.failed(*c, email(i), address(i));
  }
  static std::string email(int i) { return "user" + std::to_string(i) + "@example.com"; }
  static std::string address(int i) { return "198.51." + std::to_string(i / 250) + "." + std::to_string(i % 250); }
};

void BM_AttemptCheckInMemory(benchmark::State& state) {
  LoginLimits limits;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(limits.knownWait(Limits::email(i), Limits::address(i)));
    i = (i + 1) % kEmails;
  }
}
BENCHMARK(BM_AttemptCheckInMemory);

void BM_AttemptCheckInDatabase(benchmark::State& state) {
  if (!servicebench::backendAvailable(state, state.range(0) == 1)) return;
  Limits l(state.range(0) == 1);
  auto c = l.db->acquire();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(l.limits.wait(*c, Limits::email(i), Limits::address(i)));
    i = (i + 1) % kEmails;
  }
}
BENCHMARK(BM_AttemptCheckInDatabase)->Arg(0)->Arg(1);

void BM_AttemptFailureCounted(benchmark::State& state) {
  if (!servicebench::backendAvailable(state, state.range(0) == 1)) return;
  Limits l(state.range(0) == 1);
  auto c = l.db->acquire();
  int i = 0;
  for (auto _ : state) {
    l.limits.failed(*c, Limits::email(i), Limits::address(i));
    i = (i + 1) % kEmails;
  }
}
BENCHMARK(BM_AttemptFailureCounted)->Arg(0)->Arg(1);

void BM_AttemptPasswordCheck(benchmark::State& state) {
  const std::string stored = hashPassword("right-password");
  for (auto _ : state) benchmark::DoNotOptimize(verifyPassword(stored, "wrong-password"));
}
BENCHMARK(BM_AttemptPasswordCheck)->Unit(benchmark::kMillisecond);

}  // namespace
