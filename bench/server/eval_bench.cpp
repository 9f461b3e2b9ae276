// Line evaluation alone on drawn boards, and the simulator's unit (a round
// with everything it starts), per machine.
#include <benchmark/benchmark.h>

#include <vector>

#include "server/slot/Simulation.h"
#include "server/slot/Slot.h"
#include "server/slot/VideoFeatures.h"

using namespace gameserver::slot;

namespace {

// Boards as the reels stop, so the mix of paying and losing lines is the real one.
std::vector<Cells> drawnBoards(const MachineDef& m, size_t n) {
  SeededRandom rng(7);
  std::vector<Cells> boards;
  for (size_t i = 0; i < n; ++i) boards.push_back(drawCells(m, rng));
  return boards;
}

}  // namespace

static void BM_EvaluateLines(benchmark::State& state) {
  const MachineDef& m = *machineByIndex(static_cast<int>(state.range(0)));
  const std::vector<Cells> boards = drawnBoards(m, 4096);
  LineResult out;
  size_t i = 0;
  for (auto _ : state) {
    evaluateLinesInto(out, m, boards[i++ & 4095], m.lines, false);
    benchmark::DoNotOptimize(out.pay);
  }
  state.SetLabel(m.name);
}
BENCHMARK(BM_EvaluateLines)->Arg(0)->Arg(2)->Arg(5)->Arg(6)->Arg(7)->Arg(8);

static void BM_PlayRound(benchmark::State& state) {
  const MachineDef& m = *machineByIndex(static_cast<int>(state.range(0)));
  SeededRandom rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(playRound(m, 1000, rng).freeWon);
  state.SetLabel(m.name);
}
BENCHMARK(BM_PlayRound)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Arg(7)->Arg(8);

// One board as the reels stop (five draws and the columns put together).
static void BM_DrawCells(benchmark::State& state) {
  const MachineDef& m = *machineByIndex(static_cast<int>(state.range(0)));
  SeededRandom rng(5);
  for (auto _ : state) benchmark::DoNotOptimize(drawCells(m, rng));
  state.SetLabel(m.name);
}
BENCHMARK(BM_DrawCells)->Arg(0)->Arg(5)->Arg(7);

// The simulator's loop: rounds, jackpot draws and figures, on range(1)
// threads (run it with taskset on as many cores).
static void BM_Simulate(benchmark::State& state) {
  const MachineDef& m = *machineByIndex(static_cast<int>(state.range(0)));
  const long long rounds = 400000;
  SimOptions o;
  o.threads = static_cast<int>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(simulate(m, 1000, rounds, 3, o).rounds);
  state.SetItemsProcessed(state.iterations() * rounds);
  state.SetLabel(m.name);
}
BENCHMARK(BM_Simulate)
    ->Args({0, 1})->Args({2, 1})->Args({5, 1})->Args({8, 1})
    ->Args({0, 2})->Args({5, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
