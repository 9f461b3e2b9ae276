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

// Running sums up to one checkpoint.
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

// The rounds are played in chunks of this many, each from its own stream
// (one jump of the generator after the previous chunk's), taken by whichever
// thread is free: a core slowed by its neighbours then plays fewer chunks
// instead of holding up the run, and the figures are the same for every
// thread count.
constexpr long long kChunk = kSimChunk;

// A paid spin that won the jackpot: its pool is only known once the chunks
// before it are counted, so the round is counted then.
struct JackpotRound {
  long long round;  // in the whole run
  int64_t rest;     // the round's win without the jackpot
};

// One chunk's sums, added up in chunk order (so that the floating-point sums
// do not depend on which thread played what).
struct ChunkSums {
  long long hits = 0, features = 0, freeSpins = 0;
  double staked = 0, baseWon = 0, freeWon = 0, sumX = 0, sumX2 = 0;
  std::vector<JackpotRound> jackpots;
};

// One thread's counts, whose totals do not depend on the order they are added in.
struct Tally {
  std::vector<uint32_t> flat = std::vector<uint32_t>(kFlatCents, 0);
  std::map<int64_t, long long> winCents;
  double maxX = 0;
  void count(int64_t won, int64_t bet, double x) {
    const int64_t cents = won * 100 / bet;
    if (cents >= kFlatCents) {
      ++winCents[cents];
    } else if (++flat[static_cast<size_t>(cents)] == std::numeric_limits<uint32_t>::max()) {
      winCents[cents] += flat[static_cast<size_t>(cents)];
      flat[static_cast<size_t>(cents)] = 0;
    }
    if (x > maxX) maxX = x;
  }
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

struct Run {
  const MachineDef& m;
  int64_t bet;
  long long rounds;
  std::vector<SeededRandom> streams;  // per chunk
  std::vector<long long> at;          // checkpoints: rounds done, ascending
  std::vector<ChunkSums> chunks;
  std::vector<Sums> marks;            // per checkpoint: its chunk's sums up to it
  std::atomic<size_t> nextChunk{0};
  std::atomic<long long> done{0};
};

void playChunk(Run& run, size_t k, Tally& tally) {
  const MachineDef& m = run.m;
  const int64_t bet = run.bet;
  const double b = static_cast<double>(bet);
  const long long first = static_cast<long long>(k) * kChunk;
  const long long n = std::min(kChunk, run.rounds - first);
  SeededRandom rng = run.streams[k];
  // The sums in locals whose address never leaves this function, so that
  // they stay in registers across the calls of a round.
  long long hits = 0, features = 0, freeSpins = 0;
  double staked = 0, baseWon = 0, freeWon = 0, sumX = 0, sumX2 = 0;
  std::vector<JackpotRound> jackpots;
  size_t mark = static_cast<size_t>(std::upper_bound(run.at.begin(), run.at.end(), first) - run.at.begin());
  long long nextMark = mark < run.at.size() ? run.at[mark] : -1;
  for (long long s = 0; s < n; ++s) {
    const RoundResult r = playRound(m, bet, rng);
    staked += b;
    baseWon += static_cast<double>(r.paid.win);
    freeWon += static_cast<double>(r.freeWon);
    freeSpins += r.freeSpins;
    features += r.feature;
    const int64_t won = r.paid.win + r.freeWon;
    // As the server does: the share goes into the pool, then the draw.
    if (m.classicList && rng.below(kJackpotOdds) == 0) {
      jackpots.push_back({first + s, won});
    } else if (won > 0) {  // a losing round adds nothing to the sums of x
      const double x = static_cast<double>(won) / b;
      sumX += x;
      sumX2 += x * x;
      ++hits;
      tally.count(won, bet, x);
    }
    while (first + s + 1 == nextMark) {
      Sums& to = run.marks[mark++];
      to.rounds = s + 1;
      to.staked = staked;
      to.won = baseWon + freeWon;
      to.sumX = sumX;
      to.sumX2 = sumX2;
      nextMark = mark < run.at.size() ? run.at[mark] : -1;
    }
  }
  ChunkSums c;
  c.hits = hits;
  c.features = features;
  c.freeSpins = freeSpins;
  c.staked = staked;
  c.baseWon = baseWon;
  c.freeWon = freeWon;
  c.sumX = sumX;
  c.sumX2 = sumX2;
  c.jackpots = std::move(jackpots);
  run.chunks[k] = std::move(c);
}

void playChunks(Run& run, Tally& tally, Finish& finish) {
  for (size_t k; (k = run.nextChunk.fetch_add(1)) < run.chunks.size();) {
    playChunk(run, k, tally);
    run.done += std::min(kChunk, run.rounds - static_cast<long long>(k) * kChunk);
  }
  finish.one();
}

// The pool of one bet after `shares` paid spins since it last started at its seed.
int64_t poolAfter(int64_t bet, long long shares) {
  const int64_t seed = jackpotSeed(bet), share = jackpotShare(bet);
  if (shares <= 0) return seed;
  if (seed >= kJackpotCap) return kJackpotCap;
  if (share <= 0) return seed;
  if (shares >= (kJackpotCap - seed + share - 1) / share) return kJackpotCap;
  return seed + shares * share;
}

}  // namespace

SimFigures simulate(const MachineDef& m, int64_t bet, long long rounds, uint64_t seed, const SimOptions& options) {
  if (rounds < 0) rounds = 0;
  Run run{m, bet, rounds, {}, {}, {}, {}};
  const size_t chunkCount = static_cast<size_t>((rounds + kChunk - 1) / kChunk);
  const int threads = static_cast<int>(std::clamp<long long>(options.threads, 1, std::max<long long>(1, static_cast<long long>(chunkCount))));
  SeededRandom rng(seed);
  run.streams.reserve(chunkCount);
  for (size_t k = 0; k < chunkCount; ++k) {
    run.streams.push_back(rng);
    rng.jump();
  }
  // The checkpoints, spaced evenly on a logarithmic scale from a thousandth of the run to its end.
  if (options.curvePoints > 0 && rounds > 0) {
    const int n = options.curvePoints;
    for (int k = 0; k < n; ++k) {
      const double fr = n == 1 ? 1.0 : std::pow(10.0, -3.0 + 3.0 * k / (n - 1));
      const long long a = std::min(rounds, std::max(1LL, static_cast<long long>(std::ceil(fr * static_cast<double>(rounds)))));
      if (run.at.empty() || a > run.at.back()) run.at.push_back(a);
    }
  }
  run.chunks.resize(chunkCount);
  run.marks.resize(run.at.size());
  std::vector<Tally> tallies(static_cast<size_t>(threads));
  Finish finish;
  finish.left = threads;
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t)
    pool.emplace_back(playChunks, std::ref(run), std::ref(tallies[static_cast<size_t>(t)]), std::ref(finish));
  if (options.progress) {
    // The caller's thread reports while the others play.
    pool.emplace_back(playChunks, std::ref(run), std::ref(tallies[0]), std::ref(finish));
    std::unique_lock<std::mutex> lock(finish.mu);
    for (;;) {
      const bool all = finish.left == 0;
      options.progress(std::min(run.done.load(), rounds));
      if (all) break;
      finish.cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return finish.left == 0; });
    }
  } else {
    playChunks(run, tallies[0], finish);
  }
  for (std::thread& t : pool) t.join();

  SimFigures f;
  f.rounds = rounds;
  std::vector<Sums> before(chunkCount + 1);  // the sums of the chunks before each
  std::vector<JackpotRound> jackpots;
  for (size_t k = 0; k < chunkCount; ++k) {
    const ChunkSums& c = run.chunks[k];
    f.hits += c.hits;
    f.features += c.features;
    f.freeSpins += c.freeSpins;
    f.staked += c.staked;
    f.baseWon += c.baseWon;
    f.freeWon += c.freeWon;
    f.sumX += c.sumX;
    f.sumX2 += c.sumX2;
    jackpots.insert(jackpots.end(), c.jackpots.begin(), c.jackpots.end());
    Sums& s = before[k + 1];
    s = before[k];
    s.rounds += std::min(kChunk, rounds - static_cast<long long>(k) * kChunk);
    s.staked += c.staked;
    s.won += c.baseWon + c.freeWon;
    s.sumX += c.sumX;
    s.sumX2 += c.sumX2;
  }
  for (Tally& t : tallies) {
    f.maxX = std::max(f.maxX, t.maxX);
    for (int64_t c = 0; c < kFlatCents; ++c)
      if (t.flat[static_cast<size_t>(c)]) f.winCents[c] += t.flat[static_cast<size_t>(c)];
    for (const auto& [cents, n] : t.winCents) f.winCents[cents] += n;
  }
  // The jackpot rounds in the order they were played, on one pool: each wins
  // what the paid spins since the last win put in.
  const double b = static_cast<double>(bet);
  const int64_t seedPool = jackpotSeed(bet);
  long long lastWin = -1;
  struct Paid {
    double won = 0, sumX = 0, sumX2 = 0;
  };
  std::vector<Paid> paidBy(jackpots.size() + 1);  // the jackpot rounds' sums before each
  for (size_t j = 0; j < jackpots.size(); ++j) {
    const int64_t pot = poolAfter(bet, jackpots[j].round - lastWin);
    lastWin = jackpots[j].round;
    ++f.jackpots;
    f.jackpotWon += static_cast<double>(pot);
    const int64_t won = jackpots[j].rest + pot;
    const double x = static_cast<double>(won) / b;
    f.sumX += x;
    f.sumX2 += x * x;
    if (won > 0) {
      ++f.hits;
      ++f.winCents[won * 100 / bet];
      f.maxX = std::max(f.maxX, x);
    }
    paidBy[j + 1] = {paidBy[j].won + static_cast<double>(pot), paidBy[j].sumX + x, paidBy[j].sumX2 + x * x};
  }
  if (m.classicList && rounds > 0)
    f.jackpotOwed = static_cast<double>(poolAfter(bet, rounds - 1 - lastWin) - seedPool);
  // What the pool grew by belongs to the players as much as what it paid.
  size_t j = 0;
  long long lastRounds = 0;
  for (size_t i = 0; i < run.at.size(); ++i) {
    const long long a = run.at[i];
    const size_t k = static_cast<size_t>((a - 1) / kChunk);
    while (j < jackpots.size() && jackpots[j].round < a) ++j;
    Sums s = before[k];
    s.rounds += run.marks[i].rounds;
    s.staked += run.marks[i].staked;
    s.won += run.marks[i].won + paidBy[j].won;
    s.sumX += run.marks[i].sumX + paidBy[j].sumX;
    s.sumX2 += run.marks[i].sumX2 + paidBy[j].sumX2;
    if (m.classicList) {
      const long long since = a - 1 - (j ? jackpots[j - 1].round : -1);
      s.won += static_cast<double>(poolAfter(bet, since) - seedPool);
    }
    if (s.rounds > lastRounds) f.curve.push_back(pointOf(s));
    lastRounds = s.rounds;
  }
  return f;
}

}  // namespace gameserver::slot
