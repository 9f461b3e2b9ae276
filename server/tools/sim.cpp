// tidemarrow-sim: plays seeded spins on every machine and reports the return
// to player, hit frequency, win distribution and feature frequency.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "server/Rules.h"
#include "server/slot/Simulation.h"
#include "server/slot/Slot.h"

using namespace gameserver;
using namespace gameserver::slot;

namespace {

void usage(FILE* f) {
  std::fprintf(f,
               "usage: tidemarrow-sim [options]\n"
               "Plays seeded spins on the slot machines and prints their figures.\n"
               "  --spins N        paid spins per machine and bet (default 1000000, at most 1000000000)\n"
               "  --seed S         generator seed (default 1); the same seed gives the same figures\n"
               "  --machine I      MACHINE_INDEX 0-3 or 5-8; repeat for several (default: all)\n"
               "  --bet B          video-ladder bet to play (default: 500 and 250000); repeatable\n"
               "  --check LO:HI    exit 1 when a return falls outside LO..HI percent\n"
               "  --help           this text\n"
               "Free spins a paid spin starts (on the video machines through the box selector, a box\n"
               "picked at random) are played at once at its bet and counted in its return.\n");
}

bool parseInt(const char* s, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  if (!s[0] || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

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
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tidemarrow-sim: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    long long v = 0;
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--spins") {
      if (!parseInt(value("--spins"), 1, 1000000000, spins)) {
        std::fprintf(stderr, "tidemarrow-sim: --spins needs a number from 1 to 1000000000\n");
        return 2;
      }
    } else if (a == "--seed") {
      if (!parseInt(value("--seed"), 0, 9223372036854775807LL, seed)) {
        std::fprintf(stderr, "tidemarrow-sim: --seed needs a non-negative number\n");
        return 2;
      }
    } else if (a == "--machine") {
      const char* s = value("--machine");
      if (!parseInt(s, 0, 8, v) || !machineByIndex(static_cast<int>(v))) {
        std::fprintf(stderr, "tidemarrow-sim: no machine %s (use 0-3 or 5-8)\n", s);
        return 2;
      }
      machines.push_back(static_cast<int>(v));
    } else if (a == "--bet") {
      const char* s = value("--bet");
      const auto& full = fullVideoLadder();
      if (!parseInt(s, 1, 2147483647, v) || std::find(full.begin(), full.end(), v) == full.end()) {
        std::fprintf(stderr, "tidemarrow-sim: %s is not on the video ladder\n", s);
        return 2;
      }
      bets.push_back(static_cast<int32_t>(v));
    } else if (a == "--check") {
      const char* s = value("--check");
      if (std::sscanf(s, "%lf:%lf", &lo, &hi) != 2 || lo < 0 || hi < lo) {
        std::fprintf(stderr, "tidemarrow-sim: --check needs LO:HI, for example 94:97\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "tidemarrow-sim: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
  }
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
      SimFigures f = simulate(m, bet, spins, static_cast<uint64_t>(seed) * 1000003ULL + static_cast<uint64_t>(index),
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
      if (lo >= 0 && (rtp < lo || rtp > hi)) outside = true;
    }
  }
  if (outside) {
    std::printf("a return lies outside %.2f..%.2f %%\n", lo, hi);
    return 1;
  }
  return 0;
}
