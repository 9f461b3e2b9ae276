// Progressive jackpots of the classic list: one pool per classic entry and bet
// level (the bet's position on the machine's ladder), funded by a share of
// every paid spin on that entry, seeded at a reset value, won by a paid spin
// that draws the jackpot.
//
// A pool is its settled row (jackpot_pools) plus its unsettled shares: each
// database session adds its spins' shares to a counter row of its own
// (jackpot_shards, keyed by the PostgreSQL backend; SQLite has one), so spins
// of many players never wait for one another on a shared row. Only a win
// locks the pool, folds every counter into it and pays. Every change of the
// settled row is a row of jackpot_ledger with the amount after it: `seed`,
// `contribution` (a fold, with the number of spins it holds) and `payout`.
//
// Threads: JackpotStore borrows one leased connection and is never shared.
// Pools are shared by every player and server process: folds and wins lock
// the settled row until their transaction ends; a spin's share takes no lock
// that another session's spin waits for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/Db.h"

namespace gameserver::slot {

constexpr int kJackpotLevels = 11;           // bet levels the client's jackpot table holds
constexpr int kJackpotEntries = 4;           // classic entries
constexpr int64_t kJackpotShareBasis = 100;  // per 10,000 of each paid bet: 1 %
constexpr int64_t kJackpotSeedBets = 100;    // a pool starts (and restarts) at 100 x its bet
constexpr uint32_t kJackpotOdds = 50000;     // a paid spin wins its pool with odds 1 in 50,000
// Pools stop growing here, so jackpot + win + balance stays within what the client counts in.
constexpr int64_t kJackpotCap = 1000000000;

// Coins a paid spin of `bet` puts into its pool (rounded down).
int64_t jackpotShare(int64_t bet);
// What a pool of that bet level starts at.
int64_t jackpotSeed(int64_t bet);

struct JackpotWin {
  int64_t paid = 0;       // credited to the winner
  int64_t poolAfter = 0;  // the pool once reset
};

// One pool to show: its entry, level and that level's bet (for the seed).
struct PoolKey {
  int classic = 0;
  int level = 0;
  int64_t bet = 0;
};

// What a fold moved from the counters into the settled row.
struct JackpotFold {
  int64_t added = 0;  // coins (less than the shares once the cap is reached)
  int64_t spins = 0;  // shares folded
};

class JackpotStore {
 public:
  explicit JackpotStore(Connection& c) : c_(c) {}

  // A paid spin that did not win: its share goes to this session's counter.
  // Sent with the transaction's next statement; waits for nobody.
  void contribute(int classicIndex, int level, int64_t bet);
  // The pool as shown: settled (the seed when never won nor folded) plus
  // unsettled shares, at most the cap. Nothing is written.
  int64_t amount(int classicIndex, int level, int64_t bet);
  // The same for several pools in one statement, in the order asked.
  std::vector<int64_t> amounts(const std::vector<PoolKey>& keys);
  // Locks the pool and moves every unsettled share into it (one ledger row).
  JackpotFold fold(int classicIndex, int level, int64_t bet, int64_t now);
  // A paid spin of `bet` wins the pool: its own share and every unsettled
  // one are folded in, at most `room` coins go to the winner (the balance
  // limit), the rest stays, and the pool restarts at no less than its seed.
  JackpotWin win(int classicIndex, int level, int64_t bet, int64_t room, int64_t playerId, int64_t now);

  // Sum of every settled pool and of every jackpot_ledger row (they must agree).
  int64_t poolSum();
  int64_t ledgerSum();
  // Shares not folded yet: coins and spins, over every pool.
  int64_t unsettledSum();
  int64_t unsettledSpins();

 private:
  int64_t lockedAmount(int classicIndex, int level, int64_t bet, int64_t now);
  JackpotFold foldLocked(int classicIndex, int level, int64_t pool, int64_t ownShare, int64_t playerId, int64_t now);
  void record(int classicIndex, int level, int64_t playerId, int64_t delta, int64_t after, const char* reason,
              int64_t spins, int64_t now);
  Connection& c_;
};

}  // namespace gameserver::slot
