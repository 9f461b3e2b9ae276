// Progressive jackpots of the classic list: one pool per classic entry and bet
// level (the bet's position on the machine's ladder), funded by a share of
// every paid spin on that entry, seeded at a reset value, won by a paid spin
// that draws the jackpot. Every change of a pool is a row of jackpot_ledger
// with the pool's amount after it, written in the spin's transaction.
//
// Threads: JackpotStore borrows one leased connection and is never shared.
// Pools are shared by every player and server process: a spin reads its pool
// under a row lock held until its transaction ends, so concurrent spins on several processes neither lose nor double a coin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/Db.h"

namespace gameserver::slot {

constexpr int kJackpotLevels = 11;           // bet levels the client's jackpot table holds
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

class JackpotStore {
 public:
  explicit JackpotStore(Connection& c) : c_(c) {}

  // The pool of (classic entry, bet level) as it stands; the seed of `bet`
  // when nobody has played that level yet (nothing is written).
  int64_t amount(int classicIndex, int level, int64_t bet);
  // A paid spin's share goes in; returns the pool after it.
  int64_t contribute(int classicIndex, int level, int64_t bet, int64_t playerId, int64_t now);
  // The pool is won: at most `room` coins go to the winner (the balance
  // limit), the rest stays, and the pool restarts at no less than its seed.
  JackpotWin win(int classicIndex, int level, int64_t bet, int64_t room, int64_t playerId, int64_t now);
  // Sum of every pool and of every jackpot_ledger row (they must agree).
  int64_t poolSum();
  int64_t ledgerSum();

 private:
  int64_t lockedAmount(int classicIndex, int level);
  void ensure(int classicIndex, int level, int64_t bet, int64_t now);
  void record(int classicIndex, int level, int64_t playerId, int64_t delta, int64_t after, const char* reason,
              int64_t now);
  Connection& c_;
};

}  // namespace gameserver::slot
