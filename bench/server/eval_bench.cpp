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

// The simulator's loop on one thread: rounds, jackpot draws and figures.
static void BM_Simulate(benchmark::State& state) {
  const MachineDef& m = *machineByIndex(static_cast<int>(state.range(0)));
  const long long rounds = 200000;
  for (auto _ : state) benchmark::DoNotOptimize(simulate(m, 1000, rounds, 3).rounds);
  state.SetItemsProcessed(state.iterations() * rounds);
  state.SetLabel(m.name);
}
BENCHMARK(BM_Simulate)->Arg(0)->Arg(2)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);
