/*
 * Moves old rows of spin_rounds into an SQLite archive file, and reads a player's rounds back from
 * either place. Both directions share one column list and one row reader, so the archive table
 * keeps the same columns as the live one. A move works batch by batch: it reads from the database,
 * commits to the archive, deletes from the database, and after the last batch notes the whole move
 * in round_archive.
 */
#include "server/RoundArchive.h"

#include <filesystem>

#include "server/Log.h"
#include "server/slot/SpinStore.h"

namespace gameserver {
namespace {

// readRound reads these by position, 0 to 9, and expects the reply's columns from 10 on; change
// the order in both places together.
const char* kColumns = "id, player_id, machine, bet, staked, boost, gems_spent, free_spin, win, created_at";

StoredRound readRound(const Row& r) {
  StoredRound s;
  s.id = r.getInt(0);
  s.playerId = r.getInt(1);
  s.machine = static_cast<int>(r.getInt(2));
  s.bet = r.getInt(3);
  s.staked = r.getInt(4);
  s.boost = static_cast<int>(r.getInt(5));
  s.gemsSpent = r.getInt(6);
  s.freeSpin = r.getInt(7) != 0;
  s.win = r.getInt(8);
  s.createdAt = r.getInt(9);
  if (!slot::readReply(r, 10, s.reply)) s.reply.clear();
  return s;
}

std::unique_ptr<Connection> openArchive(const std::string& path, bool create) {
  // Opening an SQLite file creates it when missing, so without this check a lookup at a wrong path
  // would leave an empty archive behind and report no rounds.
  if (!create && !std::filesystem::exists(path)) throw DbError("no archive at " + path);
  // The connection starts at synchronous=NORMAL, which in WAL mode does not sync at each commit,
  // hence the stronger setting below.
  auto a = openSqlite(path);
  // Every batch is on the disk before the database lets go of it.
  a->execScript(
      "PRAGMA synchronous=FULL;"
      "CREATE TABLE IF NOT EXISTS archived_rounds (id INTEGER PRIMARY KEY, player_id INTEGER NOT NULL, "
      "machine INTEGER NOT NULL, bet INTEGER NOT NULL, staked INTEGER NOT NULL, boost INTEGER NOT NULL, "
      "gems_spent INTEGER NOT NULL, free_spin INTEGER NOT NULL, win INTEGER NOT NULL, created_at INTEGER NOT NULL, "
      "reply BLOB NOT NULL);"
      "CREATE INDEX IF NOT EXISTS archived_rounds_player ON archived_rounds(player_id, id);");
  return a;
}

std::vector<StoredRound> find(Connection& c, const std::string& table, int64_t playerId, std::optional<int64_t> round,
                              int limit) {
  std::string sql = slot::replySelect(c.dialect());
  // The text from replySelect must begin with "SELECT ", the seven characters replaced here.
  sql.replace(0, 7, std::string("SELECT ") + kColumns + ", ");  // the round's columns, then the reply's two
  // A table name cannot be a bound parameter; callers pass fixed names.
  sql += " FROM " + table + " WHERE player_id = ?";
  Params params{playerId};
  if (round) {
    sql += " AND id = ?";
    params.emplace_back(*round);
  }
  sql += " ORDER BY id LIMIT ?";
  params.emplace_back(limit);
  std::vector<StoredRound> out;
  for (const Row& r : c.query(sql, params)) out.push_back(readRound(r));
  return out;
}

}  // namespace

ArchiveMove archiveRounds(Database& db, const std::string& archivePath, int64_t olderThan, int batch, int64_t now) {
  auto archive = openArchive(archivePath, true);
  auto c = db.acquire();
  ArchiveMove done;
  std::string select = slot::replySelect(c->dialect());
  select.replace(0, 7, std::string("SELECT ") + kColumns + ", ");
  // The subquery leaves out each player's highest id, however old that round is.
  select +=
      " FROM spin_rounds WHERE id > ? AND created_at < ? AND id < (SELECT MAX(l.id) FROM spin_rounds l WHERE "
      "l.player_id = spin_rounds.player_id) ORDER BY id LIMIT ?";
  // Each batch starts past the last id of the one before. With ids 3, 5, 8 and a batch of 2, the
  // reads return 3 and 5, then 8, then nothing, which ends the loop.
  int64_t after = 0;
  for (;;) {
    Rows rows = c->query(select, {after, olderThan, batch});
    if (rows.empty()) break;
    std::vector<StoredRound> rounds;
    for (const Row& r : rows) rounds.push_back(readRound(r));
    // This commit must come before the delete below. A round already archived by an interrupted
    // move is ignored by its primary key, and then deleted like the others.
    inTransaction(*archive, [&] {
      for (const StoredRound& s : rounds)
        archive->exec(
            "INSERT OR IGNORE INTO archived_rounds (id, player_id, machine, bet, staked, boost, gems_spent, free_spin, "
            "win, created_at, reply) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {s.id, s.playerId, s.machine, s.bet, s.staked, s.boost, s.gemsSpent, s.freeSpin ? 1 : 0, s.win, s.createdAt,
             Param::blob(s.reply.data(), s.reply.size())});
    });
    inTransaction(*c, [&] {
      for (const StoredRound& s : rounds) c->exec("DELETE FROM spin_rounds WHERE id = ?", {s.id});
    });
    if (!done.firstRound) done.firstRound = rounds.front().id;
    done.lastRound = rounds.back().id;
    done.moved += static_cast<int64_t>(rounds.size());
    after = rounds.back().id;
  }
  // A run that moved nothing leaves no record. The path is stored absolute, so it does not depend
  // on the working directory.
  if (done.moved) {
    inTransaction(*c, [&] {
      c->exec(
          "INSERT INTO round_archive (archive, first_round, last_round, rounds, older_than, moved_at) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {std::filesystem::absolute(archivePath).string(), done.firstRound, done.lastRound, done.moved, olderThan, now});
    });
  }
  return done;
}

std::vector<StoredRound> findArchivedRounds(const std::string& archivePath, int64_t playerId,
                                            std::optional<int64_t> round, int limit) {
  auto archive = openArchive(archivePath, false);
  return find(*archive, "archived_rounds", playerId, round, limit);
}

std::vector<StoredRound> findLiveRounds(Connection& c, int64_t playerId, std::optional<int64_t> round, int limit) {
  return find(c, "spin_rounds", playerId, round, limit);
}

}  // namespace gameserver
