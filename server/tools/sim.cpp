// tidemarrow-sim: plays seeded spins on every machine and reports the return
// to player, hit frequency, win distribution and feature frequency.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <limits>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "server/Rules.h"
#include "server/slot/Simulation.h"
#include "server/slot/Slot.h"

using namespace gameserver;
using namespace gameserver::slot;

namespace {

const double kEdges[] = {0, 1, 2, 5, 10, 20, 50, 1e18};  // in total bets; the first bucket is no win
const char* kBucketNames[] = {"0", "<1x", "1-2x", "2-5x", "5-10x", "10-20x", "20-50x", ">=50x"};

// Progress on the terminal only: redirected output stays as it was.
struct TermProgress {
  bool on = isatty(fileno(stderr)) != 0;
  void show(const char* name, long long bet, long long done, long long total) const {
    if (on) std::fprintf(stderr, "\r%s at %lld: %3lld%%", name, bet, done * 100 / total);
  }
  void clear() const {
    if (on) std::fprintf(stderr, "\r\033[K");
  }
};

}  // namespace

int main(int argc, char** argv) {
  long long spins = 1000000, seed = 1;
  std::vector<int> machines;
  std::vector<int32_t> bets;
  double lo = -1, hi = -1;
  tmcli::CommandLine cli("tidemarrow-sim", "Plays seeded spins on the slot machines and prints their figures.");
  CLI::App& app = cli.app();
  cli.number("--spins", spins, 1LL, 1000000000LL, "paid spins per machine and bet (default 1000000, at most 1000000000)");
  cli.number("--seed", seed, 0LL, std::numeric_limits<long long>::max(),
             "generator seed (default 1); the same seed gives the same figures");
  app.add_option_function<std::vector<std::string>>(
         "--machine",
         [&machines](const std::vector<std::string>& given) {
           for (const std::string& s : given) {
             int v = 0;
             if (!tmcli::parseWhole(s, 0, 8, v) || !machineByIndex(v))
               throw CLI::ValidationError("no machine " + s + " (use 0-3 or 5-8)");
             machines.push_back(v);
           }
         },
         "MACHINE_INDEX 0-3 or 5-8; repeat for several (default: all)")
      ->type_name("I")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option_function<std::vector<std::string>>(
         "--bet",
         [&bets](const std::vector<std::string>& given) {
           const auto& full = fullVideoLadder();
           for (const std::string& s : given) {
             int32_t v = 0;
             if (!tmcli::parseWhole(s, 1, std::numeric_limits<int32_t>::max(), v) ||
                 std::find(full.begin(), full.end(), v) == full.end())
               throw CLI::ValidationError(s + " is not on the video ladder");
             bets.push_back(v);
           }
         },
         "video-ladder bet to play (default: 500 and 250000); repeatable")
      ->type_name("B")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option_function<std::string>(
         "--check",
         [&lo, &hi](const std::string& s) {
           const auto colon = s.find(':');
           const double top = 1e9;
           if (colon == std::string::npos || !tmcli::parseReal(s.substr(0, colon), 0, top, lo) ||
               !tmcli::parseReal(s.substr(colon + 1), 0, top, hi) || hi < lo)
             throw CLI::ValidationError("--check needs LO:HI, for example 94:97");
         },
         "exit 1 when a return falls outside LO..HI percent")
      ->type_name("LO:HI");
  app.footer(
      "Free spins a paid spin starts (on the video machines through the box selector, a box picked at random)\n"
      "are played at once at its bet and counted in its return. Progress shows on a terminal only.");
  if (int code = cli.parse(argc, argv, std::cout, std::cerr); code != tmcli::kGoOn) return code;
  if (machines.empty())
    for (const MachineDef* m : allMachines()) machines.push_back(m->index);
  if (bets.empty()) bets = {fullVideoLadder().front(), fullVideoLadder().back()};

  bool outside = false;
  const TermProgress progress;
  std::printf("seed %lld, %lld paid spins per machine and bet (each with the free spins it starts)\n", seed, spins);
  std::printf("%-44s %8s %8s %6s %7s %7s %7s %7s %8s %7s\n", "machine", "bet", "RTP%", "+-95%", "base%", "free%", "hit%",
              "feat 1/", "fs/feat", "max x");
  for (int index : machines) {
    const MachineDef& m = *machineByIndex(index);
    for (int32_t videoBet : bets) {
      int64_t bet = ladderFor(m, {videoBet}, kClassicDivisor, kFourRowDivisor).front();
      SimFigures f = simulate(m, bet, spins, static_cast<uint64_t>(seed) * uint64_t{1000003} + static_cast<uint64_t>(index),
                              [&](long long done) { progress.show(m.name, bet, done, spins); });
      progress.clear();
      double rtp = f.rtp();
      std::printf("%-44s %8lld %8.2f %6.2f %7.2f %7.2f %7.2f %7.0f %8.2f %7.0f\n", m.name, static_cast<long long>(bet),
                  rtp, f.rtpHalfWidth95(), 100.0 * f.baseWon / f.staked, 100.0 * f.freeWon / f.staked, f.hitRate(),
                  f.featureEvery(), f.features ? static_cast<double>(f.freeSpins) / static_cast<double>(f.features) : 0,
                  f.maxX);
      std::printf("    wins:");
      std::printf(" %s %.3f%%", kBucketNames[0], 100.0 - f.hitRate());
      for (int b = 1; b < 8; ++b) std::printf(" %s %.3f%%", kBucketNames[b], f.share(kEdges[b - 1], kEdges[b]));
      std::printf("\n    winning rounds in bets: median %.2f, p90 %.2f, p99 %.2f, p99.9 %.2f\n", f.winQuantile(0.5),
                  f.winQuantile(0.9), f.winQuantile(0.99), f.winQuantile(0.999));
      if (m.classicList)
        std::printf("    jackpot: %.2f%% of the return (%lld won, %.0f coins paid, %.0f still in the pool)\n",
                    f.jackpotRtp(), f.jackpots, f.jackpotWon, f.jackpotOwed);
      if (lo >= 0 && (rtp < lo || rtp > hi)) outside = true;
    }
  }
  if (outside) {
    std::printf("a return lies outside %.2f..%.2f %%\n", lo, hi);
    return 1;
  }
  return 0;
}
