// The balance check at start: every player's coins and gems against the sum
// of their ledger rows, and every jackpot pool against its ledger. The sums through one ledger row are kept as a
// checkpoint (tables ledger_checkpoint, ledger_totals), so a start reads only
// the ledger rows after it plus one row per player; a full check reads them all.
//
// Threads: runs on the caller's connection, in its own transaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/Db.h"

namespace gameserver {

enum class LedgerCheckMode {
  Checkpoint,  // from the checkpoint of the last clean stop; in full when there is none
  Full,        // every ledger row, always
};

// A jackpot pool whose settled amount its ledger does not explain.
struct PoolMismatch {
  int classic = 0, level = 0;
  int64_t amount = 0;   // the pool's row
  int64_t ledger = 0;   // what its ledger says: the amount after its last row (the sum of its rows in a full check)
  bool operator==(const PoolMismatch& o) const {
    return classic == o.classic && level == o.level && amount == o.amount && ledger == o.ledger;
  }
};

struct LedgerCheckResult {
  bool full = false;
  std::string why;           // why it was a full check
  int64_t fromId = 0;        // ledger rows after this id were read (0 for a full check)
  int64_t throughId = 0;     // the checkpoint it leaves
  int64_t rowsRead = -1;     // ledger rows read after fromId; -1 for a full check (all of them)
  std::vector<int64_t> mismatches;  // players whose balance differs, at most `limit`
  std::vector<PoolMismatch> poolMismatches;  // jackpot pools, at most `limit`
};

// Checks, then leaves an open checkpoint through the last ledger row (a
// server runs on from it; only closeLedgerCheckpoint marks it clean).
LedgerCheckResult checkLedger(Connection& c, LedgerCheckMode mode, int limit, int64_t now);
// At a clean stop: folds the rows since the checkpoint into it and marks it clean.
void closeLedgerCheckpoint(Connection& c, int64_t now);

}  // namespace gameserver
