// Retention of spin rounds: the database keeps recent rounds; older ones
// move to an archive file (SQLite) where a dispute still finds them by
// player and round. A player's latest round always stays (the double-up
// gamble plays on it). Rows are written to the archive and synced before
// they leave the database, so a crash between the two leaves them in both
// places and the next move finishes the job; none is ever in neither.
//
// Threads: the calls below are used by one thread at a time (the
// tidemarrow-archive tool); the Database may be shared with a running server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Db.h"
#include "server/Wire.h"

namespace gameserver {

struct StoredRound {
  int64_t id = 0, playerId = 0;
  int machine = 0;
  int64_t bet = 0, staked = 0;
  int boost = 0;
  int64_t gemsSpent = 0;
  bool freeSpin = false;
  int64_t win = 0;
  Bytes reply;
  int64_t createdAt = 0;
};

struct ArchiveMove {
  int64_t moved = 0, firstRound = 0, lastRound = 0;
};

// Moves the rounds created before `olderThan` (seconds since the epoch) in
// batches of `batch`; records the move in round_archive.
ArchiveMove archiveRounds(Database& db, const std::string& archivePath, int64_t olderThan, int batch, int64_t now);

// A player's rounds, oldest first: all of them, or the one with `round`; at most `limit`.
std::vector<StoredRound> findArchivedRounds(const std::string& archivePath, int64_t playerId,
                                            std::optional<int64_t> round, int limit);
std::vector<StoredRound> findLiveRounds(Connection& c, int64_t playerId, std::optional<int64_t> round, int limit);

}  // namespace gameserver
