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
