/*
 * Keeps a player's spin state, free-spin series and answered rounds in the database, through a
 * borrowed connection and without opening a transaction. The setters create the spin_players row
 * before they update it; state, series and start leave the tables alone and return default values
 * when nothing is stored. A spin begins with one joined SELECT from startSql, which startFrom
 * decodes by column position, so the two have to change together. Replies are written as raw bytes
 * and come back through replySelect and readReply, which also accept older hex text.
 */
#include "server/slot/SpinStore.h"

#include "server/slot/Slot.h"

namespace gameserver::slot {

// The setters call this first because an UPDATE on a player without a row would match nothing and
// lose the value without an error. A repeated call leaves an existing row as it is.
void SpinStore::ensureRow(int64_t playerId) {
  c_.exec("INSERT INTO spin_players (player_id) VALUES (?) ON CONFLICT DO NOTHING", {playerId});
}

PlayerSpinState SpinStore::state(int64_t playerId) {
  PlayerSpinState s;
  Rows r = c_.query("SELECT video, classic, pumpkins, boost_used FROM spin_players WHERE player_id = ?", {playerId});
  if (r.empty()) return s;
  s.video = static_cast<int>(r[0].getInt(0));
  s.classic = static_cast<int>(r[0].getInt(1));
  s.pumpkins = r[0].getInt(2);
  s.boostUsed = r[0].getInt(3) != 0;
  return s;
}

namespace {

// Sets both how many card columns startSql adds and how many startFrom reads: with 5 they are
// columns 13 to 17.
constexpr int kGambleCards = 5;

// A boolean column: 1 on SQLite, "t" on PostgreSQL.
bool flag(const Row& row, size_t col) {
  const std::string v = row.getText(col);
  return v == "1" || v == "t";
}

// The statement of SpinStore::start for one list. The series and cards are
// those of the machine open in that list, named from the spin_players row.
std::string startSql(bool classicList) {
  // Series are keyed by machine index, while sp.classic is a position in the classic list, so a
  // CASE translates one into the other. A position with no WHEN, such as -1, gives NULL, and the
  // join then finds no series.
  std::string machine;
  if (classicList) {
    machine = "CASE sp.classic";
    for (int c = 0; const MachineDef* m = classicMachine(c); ++c)
      machine += " WHEN " + std::to_string(c) + " THEN " + std::to_string(m->index);
    machine += " END";
  } else {
    machine = "sp.video";
  }
  // Columns by position: 0-3 player state, 4 gamble, 5-8 series, 9 vault, 10 VIP points, 11 forced
  // outcomes; the video list adds 12 for a stored feature and then the cards. A subselect without
  // a row gives NULL.
  std::string sql =
      "SELECT sp.video, sp.classic, sp.pumpkins, sp.boost_used, g.state, ss.machine, ss.spins_left, ss.bet, ss.total, "
      "(SELECT vault FROM player_bonuses WHERE player_id = sp.player_id), "
      "(SELECT points FROM vip_points WHERE player_id = sp.player_id), "
      "EXISTS (SELECT 1 FROM forced_spins WHERE player_id = sp.player_id AND "
      "(cells <> '' OR free_game <> 0 OR extras <> 0 OR big_win <> 0))";
  if (!classicList) {
    sql += ", EXISTS (SELECT 1 FROM video_features WHERE player_id = sp.player_id AND machine = sp.video)";
    // OFFSET k takes the card k places back from the newest, so the cards fit in the player's
    // single row; missing ones are NULL.
    for (int k = 0; k < kGambleCards; ++k)
      sql += ", (SELECT card FROM gamble_cards WHERE player_id = sp.player_id AND machine = sp.video "
             "ORDER BY id DESC LIMIT 1 OFFSET " + std::to_string(k) + ")";
  }
  // LEFT JOIN keeps the player's row when there is no gamble or no running series; an inner join
  // would make the player look absent.
  sql += " FROM spin_players sp LEFT JOIN gambles g ON g.player_id = sp.player_id "
         "LEFT JOIN spin_series ss ON ss.player_id = sp.player_id AND ss.machine = " + machine +
         " WHERE sp.player_id = ?";
  return sql;
}

}  // namespace

const std::string& SpinStore::startStatement(bool classicList) {
  // Each text is built once, at the first call, so the returned reference stays good for later
  // calls.
  static const std::string classicSql = startSql(true), videoSql = startSql(false);
  return classicList ? classicSql : videoSql;
}

SpinStart SpinStore::start(int64_t playerId, bool classicList) {
  return startFrom(c_.query(startStatement(classicList), {playerId}), classicList);
}

SpinStart SpinStore::startFrom(const Rows& r, bool classicList) {
  SpinStart s;
  if (r.empty()) return s;
  const Row& row = r[0];
  s.found = true;
  s.state.video = static_cast<int>(row.getInt(0));
  s.state.classic = static_cast<int>(row.getInt(1));
  s.state.pumpkins = row.getInt(2);
  s.state.boostUsed = row.getInt(3) != 0;
  if (!row.isNull(4)) s.gambleState = static_cast<int>(row.getInt(4));
  // A NULL machine means the join found no series, so columns 6 to 8 are NULL too and must not be
  // read as numbers.
  if (!row.isNull(5)) {
    s.seriesMachine = static_cast<int>(row.getInt(5));
    s.series.left = static_cast<int>(row.getInt(6));
    s.series.bet = row.getInt(7);
    s.series.total = row.getInt(8);
  } else {
    // Without a series the machine looked up is still reported, as a machine index and not a
    // classic-list position; -1 when the position names no entry.
    s.seriesMachine = classicList ? (classicMachine(s.state.classic) ? classicMachine(s.state.classic)->index : -1)
                                  : s.state.video;
  }
  if (!row.isNull(9)) s.vault = row.getInt(9);
  if (!row.isNull(10)) s.vipPoints = row.getInt(10);
  s.forcedStored = flag(row, 11);
  // The classic statement ends at column 11, so nothing further may be read from it, and
  // featureStored keeps its default of true.
  if (!classicList) {
    s.featureStored = flag(row, 12);
    // Read newest first; sent oldest first.
    for (size_t col = 13 + kGambleCards; col-- > 13;)
      if (!row.isNull(col)) s.gambleCards.push_back(static_cast<uint8_t>(row.getInt(col)));
  }
  return s;
}

void SpinStore::setOpenVideo(int64_t playerId, int machine) {
  ensureRow(playerId);
  c_.exec("UPDATE spin_players SET video = ? WHERE player_id = ?", {machine, playerId});
}

void SpinStore::setOpenClassic(int64_t playerId, int classicIndex) {
  ensureRow(playerId);
  c_.exec("UPDATE spin_players SET classic = ? WHERE player_id = ?", {classicIndex, playerId});
}

void SpinStore::setPumpkins(int64_t playerId, int64_t total) {
  ensureRow(playerId);
  c_.exec("UPDATE spin_players SET pumpkins = ? WHERE player_id = ?", {total, playerId});
}

void SpinStore::setBoostUsed(int64_t playerId) {
  ensureRow(playerId);
  c_.exec("UPDATE spin_players SET boost_used = 1 WHERE player_id = ?", {playerId});
}

FreeSeries SpinStore::series(int64_t playerId, int machine) {
  FreeSeries s;
  Rows r = c_.query("SELECT spins_left, bet, total FROM spin_series WHERE player_id = ? AND machine = ?",
                    {playerId, machine});
  if (r.empty()) return s;
  s.left = static_cast<int>(r[0].getInt(0));
  s.bet = r[0].getInt(1);
  s.total = r[0].getInt(2);
  return s;
}

// A series with no spins left is deleted, not stored at zero, so a missing row and a finished
// series read the same through series().
void SpinStore::saveSeries(int64_t playerId, int machine, const FreeSeries& s) {
  if (s.left <= 0) {
    c_.exec("DELETE FROM spin_series WHERE player_id = ? AND machine = ?", {playerId, machine});
    return;
  }
  c_.exec(
      "INSERT INTO spin_series (player_id, machine, spins_left, bet, total) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT (player_id, machine) DO UPDATE SET spins_left = excluded.spins_left, bet = excluded.bet, "
      "total = excluded.total",
      {playerId, machine, s.left, s.bet, s.total});
}

int64_t SpinStore::addRound(const Round& r) {
  return c_
      .query(
          "INSERT INTO spin_rounds (player_id, machine, bet, staked, boost, gems_spent, free_spin, win, reply, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
          {r.playerId, r.machine, r.bet, r.staked, r.boost, r.gemsSpent, r.freeSpin ? 1 : 0, r.win,
           Param::blob(r.reply.data(), r.reply.size()), r.now})
      .at(0)
      .getInt(0);
}

// Repeats the column list of addRound; a column added to one insert has to be added to the other.
void SpinStore::recordRound(const Round& r) {
  c_.exec(
      "INSERT INTO spin_rounds (player_id, machine, bet, staked, boost, gems_spent, free_spin, win, reply, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {r.playerId, r.machine, r.bet, r.staked, r.boost, r.gemsSpent, r.freeSpin ? 1 : 0, r.win,
       Param::blob(r.reply.data(), r.reply.size()), r.now});
}

int64_t SpinStore::roundCount(int64_t playerId) {
  return c_.query("SELECT COUNT(*) FROM spin_rounds WHERE player_id = ?", {playerId}).at(0).getInt(0);
}

// Takes the highest id, not the latest created_at, which several rounds may share. Empty both when
// there is no round and when the stored reply cannot be decoded.
std::optional<Bytes> SpinStore::lastReply(int64_t playerId) {
  Rows r = c_.query(replySelect(c_.dialect()) + " FROM spin_rounds WHERE player_id = ? ORDER BY id DESC LIMIT 1", {playerId});
  if (r.empty()) return std::nullopt;
  Bytes b;
  if (!readReply(r[0], 0, b)) return std::nullopt;
  return b;
}

// SQLite keeps a type per value, so typeof can pick out the text rows. PostgreSQL gets a constant
// instead, which keeps the two-column shape readReply expects.
std::string replySelect(Dialect d) {
  return d == Dialect::Sqlite ? "SELECT reply, typeof(reply) = 'text'" : "SELECT reply, false";
}

bool readReply(const Row& row, size_t col, Bytes& out) {
  const std::string v = row.getText(col);
  const std::string legacy = row.getText(col + 1);
  if (legacy == "1" || legacy == "t") return fromHex(v, out);  // stored as hex text before migration 14
  // The two prefix characters are dropped before decoding: \x0c01 becomes 0c01, the bytes 12 and
  // 1.
  if (v.rfind("\\x", 0) == 0) return fromHex(v.substr(2), out);  // PostgreSQL's text form of bytes
  out.assign(v.begin(), v.end());
  return true;
}

}  // namespace gameserver::slot
