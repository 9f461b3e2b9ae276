// One spin drawn and evaluated, per machine; the live source against the seeded one.
#include <benchmark/benchmark.h>

#include "server/slot/SpinReplies.h"
#include "server/slot/Slot.h"

using namespace gameserver::slot;

static void BM_SpinSeeded(benchmark::State& state) {
  const MachineDef& m = *machineByIndex(static_cast<int>(state.range(0)));
  SeededRandom rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(play(m, 2500, false, rng).win);
  state.SetLabel(m.name);
}
BENCHMARK(BM_SpinSeeded)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Arg(7)->Arg(8);

static void BM_SpinLive(benchmark::State& state) {
  const MachineDef& m = *machineByIndex(static_cast<int>(state.range(0)));
  SodiumRandom rng;
  for (auto _ : state) benchmark::DoNotOptimize(play(m, 2500, false, rng).win);
  state.SetLabel(m.name);
}
BENCHMARK(BM_SpinLive)->Arg(0)->Arg(2)->Arg(8);

static void BM_SpinWithReply(benchmark::State& state) {
  const MachineDef& m = *machineByIndex(static_cast<int>(state.range(0)));
  SeededRandom rng(1);
  for (auto _ : state) {
    Outcome o = play(m, 2500, false, rng);
    benchmark::DoNotOptimize(buildSpin(m, o, SpinView{}).size());
  }
  state.SetLabel(m.name);
}
BENCHMARK(BM_SpinWithReply)->Arg(0)->Arg(8);

#include "bench/server/ServiceBench.h"

// One whole spin request through the service: session check, draw, ledger
// rows, stored round, answer. Arguments: backend (0 SQLite, 1 PostgreSQL
// from TIDEMARROW_TEST_PG) and list (0 video machine 0, 1 classic entry 0).
// Counters: statements per losing and per winning spin (BEGIN and COMMIT
// not included) and round trips to the database (on PostgreSQL: the
// pipelines and lone statements, COMMIT included), measured on 400 spins
// before the timed ones.
static void BM_SpinRequest(benchmark::State& state) {
  using namespace gameserver;
  const bool pg = state.range(0) == 1;
  const bool classic = state.range(1) == 1;
  if (!servicebench::backendAvailable(state, pg)) return;
  servicebench::ScratchDir dir("tm-spin-bench");
  {
    auto db = Database::open(dir.dbUrl(pg), 1);
    servicebench::Session guest(*db, "bench-device-" + std::to_string(::getpid()));
    auto send = [&](int16_t command, const Bytes& payload) { return guest.send(command, payload); };
    auto statements = [&] { return db->acquire()->statements(); };
    auto trips = [&] { return db->acquire()->roundTrips(); };
    send(cmd::DevGrant, PayloadWriter().putInt(1000000000).putInt(0).putInt(50000).bytes());
    send(classic ? cmd::OpenClassic : cmd::OpenVideo, PayloadWriter().putChar(0).bytes());
    const int16_t spinCmd = classic ? cmd::ClassicSpin : cmd::VideoSpin;
    const Bytes spin = PayloadWriter().putInt(classic ? 2500 : 500).putChar(0).bytes();
    const Bytes pick = PayloadWriter().putChar(1).bytes();
    // Selectors hold free spins here (a box of machine 0 may hold a mini-game):
    // forced again after every pick.
    const Bytes freeSpinBoard =
        PayloadWriter().putBool(false).putBool(false).putBool(false).putBool(false).putChar(4).putChar(4).putChar(4).putChar(4).putChar(4).putChar(0).bytes();
    auto pickFreeSpins = [&] {
      send(cmd::FireBoxPick, pick);
      send(cmd::TestPanel, freeSpinBoard);
    };
    send(cmd::TestPanel, freeSpinBoard);
    // Plays one spin; true when it won. A box selector that opens is picked.
    auto play = [&](bool& won, bool& played) {
      GameAnswer answer = send(spinCmd, spin);
      std::vector<Bytes> got;
      slot::ReadSpin r;
      played = splitBatch(answer.body.data(), answer.body.size(), got) && !got.empty() &&
               (classic ? slot::readClassicSpin(0, got[0], r) : slot::readVideoSpin(0, got[0], r));
      won = r.win > 0;
      return !classic && played && r.pending && r.feature == 0;
    };
    uint64_t lost = 0, lostN = 0, wonS = 0, wonN = 0, lostT = 0, wonT = 0;
    bool ok = true;
    for (int i = 0; i < 400 && ok; ++i) {
      bool won = false, played = false;
      uint64_t before = statements(), tripsBefore = trips();
      bool selector = play(won, played);
      uint64_t used = statements() - before, usedTrips = trips() - tripsBefore;
      ok = played;
      if (selector) pickFreeSpins();
      else if (won) wonS += used, wonT += usedTrips, ++wonN;
      else lost += used, lostT += usedTrips, ++lostN;
    }
    if (!ok) {
      state.SkipWithError("the spin was not played");
    } else {
      for (auto _ : state) {
        bool won = false, played = false;
        if (play(won, played)) {
          state.PauseTiming();
          pickFreeSpins();
          state.ResumeTiming();
        }
      }
      state.counters["stmts_losing"] = lostN ? static_cast<double>(lost) / static_cast<double>(lostN) : 0;
      state.counters["stmts_winning"] = wonN ? static_cast<double>(wonS) / static_cast<double>(wonN) : 0;
      state.counters["trips_losing"] = lostN ? static_cast<double>(lostT) / static_cast<double>(lostN) : 0;
      state.counters["trips_winning"] = wonN ? static_cast<double>(wonT) / static_cast<double>(wonN) : 0;
    }
  }
}
BENCHMARK(BM_SpinRequest)
    ->ArgNames({"pg", "classic"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// One mini-game pick through the service on SQLite: session check, the stored
// bonus read and checked, the draw, the ledger row, the state and the login's
// view written, the answer. The captain's drink is forced behind box 1.
static void BM_MiniGamePickSqlite(benchmark::State& state) {
  using namespace gameserver;
  servicebench::ScratchDir dir("tm-mini-bench");
  {
    auto db = Database::open(dir.dbUrl(false), 1);
    servicebench::Session guest(*db, "bench-device");
    auto send = [&](int16_t command, const Bytes& payload) { return guest.send(command, payload); };
    send(cmd::DevGrant, PayloadWriter().putInt(1000000000).putInt(0).putInt(0).bytes());
    send(cmd::OpenVideo, PayloadWriter().putChar(0).bytes());
    const Bytes force =
        PayloadWriter().putBool(false).putBool(true).putBool(false).putBool(false).putChar(4).putChar(1).putChar(4).putChar(4).putChar(4).putChar(0).bytes();
    const Bytes spin = PayloadWriter().putInt(500).putChar(0).bytes();
    auto open = [&] {
      send(cmd::FeatureBalance, {});
      send(cmd::TestPanel, force);
      send(cmd::VideoSpin, spin);
      send(cmd::FireBoxPick, PayloadWriter().putChar(1).bytes());
    };
    open();
    uint8_t cannon = 0;
    for (auto _ : state) {
      GameAnswer answer = send(cmd::CaptainDrink, PayloadWriter().putChar(cannon).bytes());
      std::vector<Bytes> got;
      if (!splitBatch(answer.body.data(), answer.body.size(), got) || got.empty() || replyCommand(got[0]) != cmd::CaptainDrink) {
        state.SkipWithError("the pick was not played");
        break;
      }
      Reader r(got[0].data() + 4, got[0].size() - 4);
      r.getChar();
      const uint8_t kind = r.getChar();
      ++cannon;
      if (kind == 2) {  // the bottle: spin its wheel outside the timing
        state.PauseTiming();
        send(cmd::RotateBottle, {});
        state.ResumeTiming();
      }
      if (kind == 1 || cannon == 20) {
        state.PauseTiming();
        open();
        cannon = 0;
        state.ResumeTiming();
      }
    }
  }
}
BENCHMARK(BM_MiniGamePickSqlite)->Unit(benchmark::kMicrosecond);
