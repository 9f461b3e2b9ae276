// The classic list's progressive jackpots on the request side: what a paid
// spin puts into and wins from its pool, the winner notice to everyone else,
// and the pools the lobby (1003) and the classic screens (1004) show. The
// table's handlers are declared in Features.h (namespace jackpot).
//
// Threads: like every handler, these run inside one request's transaction.
#pragma once

#include <cstdint>
#include <string>

#include "server/Wire.h"
#include "server/features/Handler.h"
#include "server/slot/Slot.h"

namespace gameserver {

// A paid spin of the classic list at ladder position `level`: its share goes
// into the pool, and when it wins (`forced` on a test server, else one draw)
// the pool pays at most `room` coins, which the caller credits through the
// ledger ("jackpot win on machine N"), and the winner is announced. Returns
// the coins won (0 none).
int64_t settleJackpot(Turn& t, const slot::MachineDef& m, int level, int64_t bet, bool forced, int64_t room);

// The bet of a ladder position on a classic entry (what its pool is seeded from).
int64_t jackpotLevelBet(const slot::MachineDef& m, int level);
// Folds the waiting shares of every pool into it (each pool in a transaction
// of its own on c), so the ledger stays current; returns the pools folded.
int foldJackpots(Connection& c, int64_t now);

// 1006 {char machine picture, int amount, string name, string picture}; the
// name is cut to letters, digits, space, '_' and '-', since the client names
// a file after it.
Bytes buildJackpotWinner(uint8_t picture, int32_t amount, const std::string& name, const std::string& pictureUrl);

}  // namespace gameserver
