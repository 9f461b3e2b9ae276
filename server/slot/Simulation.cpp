#include "server/slot/Simulation.h"

#include <algorithm>
#include <cmath>

#include "server/slot/Jackpot.h"
#include "server/slot/VideoFeatures.h"

namespace gameserver::slot {

double SimFigures::rtp() const {
  return staked > 0 ? 100.0 * (baseWon + freeWon + jackpotWon + jackpotOwed) / staked : 0;
}
double SimFigures::jackpotRtp() const { return staked > 0 ? 100.0 * (jackpotWon + jackpotOwed) / staked : 0; }

double SimFigures::rtpHalfWidth95() const {
  if (rounds < 2) return 0;
  double n = static_cast<double>(rounds);
  double mean = sumX / n;
  double var = (sumX2 - n * mean * mean) / (n - 1);
  return 100.0 * 1.96 * std::sqrt(std::max(var, 0.0) / n);
}

double SimFigures::hitRate() const { return rounds ? 100.0 * static_cast<double>(hits) / static_cast<double>(rounds) : 0; }

double SimFigures::featureEvery() const { return features ? static_cast<double>(rounds) / static_cast<double>(features) : 0; }

double SimFigures::winQuantile(double q) const {
  if (hits == 0) return 0;
  long long target = static_cast<long long>(std::ceil(q * static_cast<double>(hits)));
  if (target < 1) target = 1;
  long long seen = 0;
  for (const auto& [cents, n] : winCents) {
    seen += n;
    if (seen >= target) return static_cast<double>(cents) / 100.0;
  }
  return static_cast<double>(winCents.rbegin()->first) / 100.0;
}

double SimFigures::share(double lo, double hi) const {
  if (!rounds) return 0;
  long long n = 0;
  for (const auto& [cents, k] : winCents) {
    double x = static_cast<double>(cents) / 100.0;
    if (x >= lo && x < hi && x > 0) n += k;
  }
  return 100.0 * static_cast<double>(n) / static_cast<double>(rounds);
}

SimFigures simulate(const MachineDef& m, int64_t bet, long long rounds, uint64_t seed,
                    const std::function<void(long long)>& progress) {
  SeededRandom rng(seed);
  SimFigures f;
  const double b = static_cast<double>(bet);
  const int64_t seedPool = jackpotSeed(bet);
  int64_t pool = seedPool;
  for (long long s = 0; s < rounds; ++s) {
    RoundResult r = playRound(m, bet, rng);
    int64_t jackpot = 0;
    if (m.classicList) {
      // As the server does: the share goes in, then the draw; a win restarts the pool at its seed.
      pool = std::min(kJackpotCap, pool + jackpotShare(bet));
      if (rng.below(kJackpotOdds) == 0) {
        jackpot = pool;
        pool = seedPool;
        ++f.jackpots;
        f.jackpotWon += static_cast<double>(jackpot);
      }
    }
    ++f.rounds;
    f.staked += b;
    f.baseWon += static_cast<double>(r.paid.win);
    f.freeWon += static_cast<double>(r.freeWon);
    f.freeSpins += r.freeSpins;
    if (r.feature) ++f.features;
    int64_t won = r.paid.win + r.freeWon + jackpot;
    double x = static_cast<double>(won) / b;
    f.sumX += x;
    f.sumX2 += x * x;
    if (won > 0) {
      ++f.hits;
      ++f.winCents[won * 100 / bet];
      if (x > f.maxX) f.maxX = x;
    }
    if (progress && (s + 1) % 65536 == 0) progress(s + 1);
  }
  if (progress) progress(rounds);
  f.jackpotOwed = static_cast<double>(pool - seedPool);
  return f;
}

}  // namespace gameserver::slot
