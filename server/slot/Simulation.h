// Seeded play of many rounds on one machine and the figures the simulator
// prints: return with its 95 % interval, hit rate, feature frequency and the
// spread of wins. A round is a paid spin with every free spin it starts
// (selector picks and the mini-games behind them played at random), as in
// playRound, and on the classic list the jackpot draw of the paid spin.
//
// Threads: simulate() makes its own seeded Randoms and figures; with
// SimOptions::threads above 1 it plays on that many threads of its own. The
// rounds are played in chunks of kSimChunk, chunk k from the seed's stream
// jumped k times, taken by whichever thread is free and added up in chunk
// order, so the same seed gives the same figures on any thread count. Calls
// on different threads share nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "server/slot/Slot.h"

namespace gameserver::slot {

constexpr long long kSimChunk = 1 << 15;

// The running return after `rounds` rounds, with its 95 % half-width (percent).
struct SimPoint {
  long long rounds = 0;
  double rtp = 0, halfWidth95 = 0;
};

struct SimFigures {
  long long rounds = 0, hits = 0, features = 0, freeSpins = 0;
  double staked = 0, baseWon = 0, freeWon = 0, maxX = 0;
  // Classic list: the pool of the simulated bet, fed by every paid spin and
  // won with its odds. jackpotOwed is what the pool grew beyond its seed and
  // has not paid yet when the run ends: it belongs to the players all the same.
  long long jackpots = 0;
  double jackpotWon = 0, jackpotOwed = 0;
  double sumX = 0, sumX2 = 0;             // per-round return in bets, for the interval
  std::map<int64_t, long long> winCents;  // winning rounds by win in hundredths of the bet
  std::vector<SimPoint> curve;            // the running return, rounds rising (SimOptions::curvePoints)

  double rtp() const;             // percent, jackpot included
  double jackpotRtp() const;      // percent: the jackpot's part of rtp()
  double rtpHalfWidth95() const;  // percent, normal approximation
  double hitRate() const;         // percent of rounds that win anything
  double featureEvery() const;    // rounds per feature started, 0 when none
  // Win of the winning round at quantile q (0..1), in bets.
  double winQuantile(double q) const;
  // Share of all rounds (percent) that win something in [lo, hi) bets.
  double share(double lo, double hi) const;
};

struct SimOptions {
  int threads = 1;
  // Points of the running return, spaced evenly on a logarithmic scale of
  // rounds from a thousandth of the run to its end; 0 for none.
  int curvePoints = 0;
  // Called now and then with the rounds done (on the calling thread).
  std::function<void(long long)> progress;
};

// Plays `rounds` rounds at `bet`.
SimFigures simulate(const MachineDef& m, int64_t bet, long long rounds, uint64_t seed, const SimOptions& options);
inline SimFigures simulate(const MachineDef& m, int64_t bet, long long rounds, uint64_t seed,
                           const std::function<void(long long)>& progress = {}) {
  SimOptions o;
  o.progress = progress;
  return simulate(m, bet, rounds, seed, o);
}

}  // namespace gameserver::slot
