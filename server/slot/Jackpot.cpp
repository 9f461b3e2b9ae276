#include "server/slot/Jackpot.h"

#include <algorithm>
#include <stdexcept>

namespace gameserver::slot {

int64_t jackpotShare(int64_t bet) { return bet > 0 ? bet * kJackpotShareBasis / 10000 : 0; }
int64_t jackpotSeed(int64_t bet) { return std::min(kJackpotCap, std::max<int64_t>(bet, 0) * kJackpotSeedBets); }

int64_t JackpotStore::amount(int classicIndex, int level, int64_t bet) {
  Rows r = c_.query("SELECT amount FROM jackpot_pools WHERE classic = ? AND level = ?", {classicIndex, level});
  return r.empty() ? jackpotSeed(bet) : r[0].getInt(0);
}

void JackpotStore::ensure(int classicIndex, int level, int64_t bet, int64_t now) {
  if (level < 0 || level >= kJackpotLevels) throw std::invalid_argument("jackpot level outside 0..10");
  if (!c_.query("SELECT amount FROM jackpot_pools WHERE classic = ? AND level = ?", {classicIndex, level}).empty()) return;
  // Two processes may seed the same pool at once: only the insert that lands writes the seed row.
  Rows made = c_.query(
      "INSERT INTO jackpot_pools (classic, level, amount) VALUES (?, ?, ?) ON CONFLICT (classic, level) DO NOTHING "
      "RETURNING amount",
      {classicIndex, level, jackpotSeed(bet)});
  if (!made.empty()) record(classicIndex, level, 0, jackpotSeed(bet), jackpotSeed(bet), "seed", now);
}

void JackpotStore::record(int classicIndex, int level, int64_t playerId, int64_t delta, int64_t after,
                          const char* reason, int64_t now) {
  c_.exec(
      "INSERT INTO jackpot_ledger (classic, level, player_id, delta, amount, reason, created_at) VALUES (?, ?, ?, ?, ?, "
      "?, ?)",
      {classicIndex, level, playerId, delta, after, std::string(reason), now});
}

int64_t JackpotStore::lockedAmount(int classicIndex, int level) {
  // FOR UPDATE holds the pool until the spin's transaction ends (PostgreSQL);
  // SQLite's one writer already keeps every other spin out.
  const char* sql = c_.dialect() == Dialect::Postgres
                        ? "SELECT amount FROM jackpot_pools WHERE classic = ? AND level = ? FOR UPDATE"
                        : "SELECT amount FROM jackpot_pools WHERE classic = ? AND level = ?";
  Rows r = c_.query(sql, {classicIndex, level});
  if (r.empty()) throw DbError("jackpot pool vanished");
  return r[0].getInt(0);
}

int64_t JackpotStore::contribute(int classicIndex, int level, int64_t bet, int64_t playerId, int64_t now) {
  ensure(classicIndex, level, bet, now);
  int64_t pool = lockedAmount(classicIndex, level);
  // Past the cap the share is not taken.
  int64_t share = std::max<int64_t>(0, std::min(jackpotShare(bet), kJackpotCap - pool));
  if (!share) return pool;
  c_.exec("UPDATE jackpot_pools SET amount = ? WHERE classic = ? AND level = ?", {pool + share, classicIndex, level});
  record(classicIndex, level, playerId, share, pool + share, "contribution", now);
  return pool + share;
}

JackpotWin JackpotStore::win(int classicIndex, int level, int64_t bet, int64_t room, int64_t playerId, int64_t now) {
  ensure(classicIndex, level, bet, now);
  int64_t pool = lockedAmount(classicIndex, level);
  JackpotWin w;
  w.paid = std::max<int64_t>(0, std::min(pool, room));
  int64_t left = pool - w.paid;
  if (w.paid) record(classicIndex, level, playerId, -w.paid, left, "payout", now);
  w.poolAfter = std::max(left, jackpotSeed(bet));
  if (w.poolAfter > left) record(classicIndex, level, 0, w.poolAfter - left, w.poolAfter, "seed", now);
  c_.exec("UPDATE jackpot_pools SET amount = ? WHERE classic = ? AND level = ?", {w.poolAfter, classicIndex, level});
  return w;
}

int64_t JackpotStore::poolSum() { return c_.query("SELECT COALESCE(SUM(amount), 0) FROM jackpot_pools").at(0).getInt(0); }
int64_t JackpotStore::ledgerSum() { return c_.query("SELECT COALESCE(SUM(delta), 0) FROM jackpot_ledger").at(0).getInt(0); }

}  // namespace gameserver::slot
