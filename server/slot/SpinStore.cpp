#include "server/slot/SpinStore.h"

namespace gameserver::slot {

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

std::optional<Bytes> SpinStore::lastReply(int64_t playerId) {
  Rows r = c_.query(replySelect(c_.dialect()) + " FROM spin_rounds WHERE player_id = ? ORDER BY id DESC LIMIT 1", {playerId});
  if (r.empty()) return std::nullopt;
  Bytes b;
  if (!readReply(r[0], 0, b)) return std::nullopt;
  return b;
}

std::string replySelect(Dialect d) {
  return d == Dialect::Sqlite ? "SELECT reply, typeof(reply) = 'text'" : "SELECT reply, false";
}

bool readReply(const Row& row, size_t col, Bytes& out) {
  const std::string v = row.getText(col);
  const std::string legacy = row.getText(col + 1);
  if (legacy == "1" || legacy == "t") return fromHex(v, out);  // stored as hex text before migration 14
  if (v.rfind("\\x", 0) == 0) return fromHex(v.substr(2), out);  // PostgreSQL's text form of bytes
  out.assign(v.begin(), v.end());
  return true;
}

}  // namespace gameserver::slot
