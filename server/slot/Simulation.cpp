#include "server/slot/Simulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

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

namespace {

// Running sums at one checkpoint of one thread.
struct Sums {
  long long rounds = 0;
  double staked = 0, won = 0, sumX = 0, sumX2 = 0;
};

SimPoint pointOf(const Sums& s) {
  SimPoint p;
  p.rounds = s.rounds;
  if (s.staked <= 0 || s.rounds < 1) return p;
  p.rtp = 100.0 * s.won / s.staked;
  if (s.rounds > 1) {
    double n = static_cast<double>(s.rounds), mean = s.sumX / n;
    p.halfWidth95 = 100.0 * 1.96 * std::sqrt(std::max((s.sumX2 - n * mean * mean) / (n - 1), 0.0) / n);
  }
  return p;
}

// Wins up to this many hundredths of the bet are counted in a flat table.
constexpr int64_t kFlatCents = 1 << 16;

// Each thread's own, a cache line apart from the next one's.
struct alignas(64) Part {
  SimFigures f;
  std::vector<Sums> marks;  // at each checkpoint
};

// Tells the caller's thread when every playing thread is done, so that a
// run does not wait out a progress interval after its last round.
struct Finish {
  std::mutex mu;
  std::condition_variable cv;
  int left = 0;
  void one() {
    std::lock_guard<std::mutex> lock(mu);
    if (--left == 0) cv.notify_all();
  }
};

// One thread's share: `rounds` rounds from rng, with running sums taken
// after each round count in `at` (ascending).
void playPart(const MachineDef& m, int64_t bet, long long rounds, SeededRandom rng, const std::vector<long long>& at,
              std::atomic<long long>& done, Part& out, Finish& finish) {
  SimFigures f;  // on this thread's stack while it plays
  const double b = static_cast<double>(bet);
  const int64_t seedPool = jackpotSeed(bet);
  int64_t pool = seedPool;
  std::vector<uint32_t> flat(kFlatCents, 0);
  size_t next = 0;
  long long reported = 0;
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
      int64_t cents = won * 100 / bet;
      if (cents >= kFlatCents) {
        ++f.winCents[cents];
      } else if (++flat[static_cast<size_t>(cents)] == std::numeric_limits<uint32_t>::max()) {
        f.winCents[cents] += flat[static_cast<size_t>(cents)];
        flat[static_cast<size_t>(cents)] = 0;
      }
      if (x > f.maxX) f.maxX = x;
    }
    while (next < at.size() && at[next] == s + 1) {
      // What the pool grew by belongs to the players as much as what it paid.
      Sums m2;
      m2.rounds = f.rounds;
      m2.staked = f.staked;
      m2.won = f.baseWon + f.freeWon + f.jackpotWon + static_cast<double>(pool - seedPool);
      m2.sumX = f.sumX;
      m2.sumX2 = f.sumX2;
      out.marks.push_back(m2);
      ++next;
    }
    if ((s + 1) % 65536 == 0) {
      done += s + 1 - reported;
      reported = s + 1;
    }
  }
  for (int64_t c = 0; c < kFlatCents; ++c)
    if (flat[static_cast<size_t>(c)]) f.winCents[c] += flat[static_cast<size_t>(c)];
  f.jackpotOwed = static_cast<double>(pool - seedPool);
  out.f = std::move(f);
  done += rounds - reported;
  finish.one();
}

}  // namespace

SimFigures simulate(const MachineDef& m, int64_t bet, long long rounds, uint64_t seed, const SimOptions& options) {
  const int threads = static_cast<int>(std::clamp<long long>(options.threads, 1, std::max(1LL, rounds)));
  // The checkpoints as fractions of the run, each thread taking them of its own share.
  std::vector<double> fractions;
  if (options.curvePoints > 0) {
    const int n = options.curvePoints;
    for (int k = 0; k < n; ++k) fractions.push_back(n == 1 ? 1.0 : std::pow(10.0, -3.0 + 3.0 * k / (n - 1)));
  }
  std::vector<Part> parts(static_cast<size_t>(threads));
  std::vector<std::vector<long long>> marks(static_cast<size_t>(threads));
  std::atomic<long long> done{0};
  Finish finish;
  finish.left = threads;
  std::vector<std::thread> pool;
  SeededRandom rng(seed);
  for (int t = 0; t < threads; ++t) {
    long long share = rounds / threads + (t < rounds % threads ? 1 : 0);
    std::vector<long long>& at = marks[static_cast<size_t>(t)];
    for (double fr : fractions) {
      long long a = std::max(1LL, static_cast<long long>(std::ceil(fr * static_cast<double>(share))));
      if (at.empty() || a > at.back()) at.push_back(std::min(a, share));
    }
    // Every thread the same count of checkpoints, so they add up point by point.
    while (!fractions.empty() && at.size() < fractions.size()) at.push_back(share);
    pool.emplace_back(playPart, std::cref(m), bet, share, rng, std::cref(at), std::ref(done), std::ref(parts[static_cast<size_t>(t)]),
                      std::ref(finish));
    rng.jump();
  }
  if (options.progress) {
    std::unique_lock<std::mutex> lock(finish.mu);
    for (;;) {
      const bool all = finish.left == 0;
      options.progress(std::min(done.load(), rounds));
      if (all) break;
      finish.cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return finish.left == 0; });
    }
  }
  for (std::thread& t : pool) t.join();

  SimFigures f;
  for (const Part& p : parts) {
    const SimFigures& g = p.f;
    f.rounds += g.rounds;
    f.hits += g.hits;
    f.features += g.features;
    f.freeSpins += g.freeSpins;
    f.staked += g.staked;
    f.baseWon += g.baseWon;
    f.freeWon += g.freeWon;
    f.maxX = std::max(f.maxX, g.maxX);
    f.jackpots += g.jackpots;
    f.jackpotWon += g.jackpotWon;
    f.jackpotOwed += g.jackpotOwed;
    f.sumX += g.sumX;
    f.sumX2 += g.sumX2;
    for (const auto& [cents, n] : g.winCents) f.winCents[cents] += n;
  }
  long long lastRounds = 0;
  for (size_t k = 0; k < fractions.size(); ++k) {
    Sums s;
    for (const Part& p : parts) {
      if (k >= p.marks.size()) continue;
      s.rounds += p.marks[k].rounds;
      s.staked += p.marks[k].staked;
      s.won += p.marks[k].won;
      s.sumX += p.marks[k].sumX;
      s.sumX2 += p.marks[k].sumX2;
    }
    if (s.rounds > lastRounds) f.curve.push_back(pointOf(s));
    lastRounds = s.rounds;
  }
  return f;
}

}  // namespace gameserver::slot
