#include "server/slot/Jackpot.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace gameserver::slot {

int64_t jackpotShare(int64_t bet) { return bet > 0 ? bet * kJackpotShareBasis / 10000 : 0; }
int64_t jackpotSeed(int64_t bet) { return std::min(kJackpotCap, std::max<int64_t>(bet, 0) * kJackpotSeedBets); }

namespace {

void checkPool(int classicIndex, int level) {
  if (classicIndex < 0 || classicIndex >= kJackpotEntries) throw std::invalid_argument("jackpot entry outside 0..3");
  if (level < 0 || level >= kJackpotLevels) throw std::invalid_argument("jackpot level outside 0..10");
}

// Settled rows and counters side by side; `settled` tells whether a pool has its row yet.
#define TM_POOL_TOTALS(where)                                                                         \
  "SELECT classic, level, SUM(amount), MAX(settled) FROM ("                                           \
  "SELECT classic, level, amount, 1 AS settled FROM jackpot_pools" where " UNION ALL "                \
  "SELECT classic, level, amount, 0 AS settled FROM jackpot_shards" where ") AS t GROUP BY classic, level"

}  // namespace

void JackpotStore::contribute(int classicIndex, int level, int64_t bet) {
  checkPool(classicIndex, level);
  const int64_t share = jackpotShare(bet);
  if (!share) return;
  // One counter per database session: PostgreSQL's backend id is unique among
  // live sessions of every server process, and a session runs one
  // transaction at a time, so no other spin ever waits for this row.
  c_.exec(c_.dialect() == Dialect::Postgres
              ? "INSERT INTO jackpot_shards (classic, level, shard, amount, spins) VALUES (?, ?, pg_backend_pid(), ?, 1) "
                "ON CONFLICT (classic, level, shard) DO UPDATE SET amount = jackpot_shards.amount + excluded.amount, "
                "spins = jackpot_shards.spins + 1"
              : "INSERT INTO jackpot_shards (classic, level, shard, amount, spins) VALUES (?, ?, 0, ?, 1) "
                "ON CONFLICT (classic, level, shard) DO UPDATE SET amount = jackpot_shards.amount + excluded.amount, "
                "spins = jackpot_shards.spins + 1",
          {classicIndex, level, share});
}

std::vector<int64_t> JackpotStore::amounts(const std::vector<PoolKey>& keys) {
  bool oneEntry = !keys.empty();
  for (const PoolKey& k : keys) {
    checkPool(k.classic, k.level);
    oneEntry = oneEntry && k.classic == keys.front().classic;
  }
  std::map<std::pair<int, int>, std::pair<int64_t, bool>> found;  // (entry, level) -> (coins, settled row)
  Rows rows = oneEntry ? c_.query(TM_POOL_TOTALS(" WHERE classic = ?"), {keys.front().classic, keys.front().classic})
                       : c_.query(TM_POOL_TOTALS(""));
  for (const Row& r : rows)
    found[{static_cast<int>(r.getInt(0)), static_cast<int>(r.getInt(1))}] = {r.getInt(2), r.getInt(3) != 0};
  std::vector<int64_t> out;
  out.reserve(keys.size());
  for (const PoolKey& k : keys) {
    auto it = found.find({k.classic, k.level});
    int64_t v = jackpotSeed(k.bet);
    if (it != found.end()) v = it->second.first + (it->second.second ? 0 : jackpotSeed(k.bet));
    out.push_back(std::clamp<int64_t>(v, 0, kJackpotCap));
  }
  return out;
}

int64_t JackpotStore::amount(int classicIndex, int level, int64_t bet) {
  return amounts({PoolKey{classicIndex, level, bet}}).at(0);
}

void JackpotStore::record(int classicIndex, int level, int64_t playerId, int64_t delta, int64_t after,
                          const char* reason, int64_t spins, int64_t now) {
  c_.exec(
      "INSERT INTO jackpot_ledger (classic, level, player_id, delta, amount, reason, spins, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {classicIndex, level, playerId, delta, after, std::string(reason), spins, now});
}

int64_t JackpotStore::lockedAmount(int classicIndex, int level, int64_t bet, int64_t now) {
  checkPool(classicIndex, level);
  // FOR UPDATE holds the settled row until the transaction ends (PostgreSQL);
  // SQLite's one writer already keeps every other session out.
  const char* sql = c_.dialect() == Dialect::Postgres
                        ? "SELECT amount FROM jackpot_pools WHERE classic = ? AND level = ? FOR UPDATE"
                        : "SELECT amount FROM jackpot_pools WHERE classic = ? AND level = ?";
  Rows r = c_.query(sql, {classicIndex, level});
  if (!r.empty()) return r[0].getInt(0);
  // Two sessions may seed the same pool at once: only the insert that lands writes the seed row.
  Rows made = c_.query(
      "INSERT INTO jackpot_pools (classic, level, amount) VALUES (?, ?, ?) ON CONFLICT (classic, level) DO NOTHING "
      "RETURNING amount",
      {classicIndex, level, jackpotSeed(bet)});
  if (!made.empty()) {
    record(classicIndex, level, 0, jackpotSeed(bet), jackpotSeed(bet), "seed", 0, now);
    return jackpotSeed(bet);
  }
  r = c_.query(sql, {classicIndex, level});
  if (r.empty()) throw DbError("jackpot pool vanished");
  return r[0].getInt(0);
}

JackpotFold JackpotStore::foldLocked(int classicIndex, int level, int64_t pool, int64_t ownShare, int64_t playerId,
                                     int64_t now) {
  // Taking the counters away is what settles them: a counter row is deleted
  // once, whichever session folds, and a share added after it starts a new row.
  JackpotFold f;
  int64_t shares = ownShare;
  if (ownShare) f.spins = 1;
  for (const Row& r :
       c_.query("DELETE FROM jackpot_shards WHERE classic = ? AND level = ? RETURNING amount, spins", {classicIndex, level})) {
    shares += r.getInt(0);
    f.spins += r.getInt(1);
  }
  if (!f.spins) return f;
  // Past the cap the shares are not taken; the spins still show in the ledger.
  f.added = std::clamp<int64_t>(shares, 0, std::max<int64_t>(0, kJackpotCap - pool));
  record(classicIndex, level, playerId, f.added, pool + f.added, "contribution", f.spins, now);
  return f;
}

JackpotFold JackpotStore::fold(int classicIndex, int level, int64_t bet, int64_t now) {
  int64_t pool = lockedAmount(classicIndex, level, bet, now);
  JackpotFold f = foldLocked(classicIndex, level, pool, 0, 0, now);
  if (f.added)
    c_.exec("UPDATE jackpot_pools SET amount = ? WHERE classic = ? AND level = ?", {pool + f.added, classicIndex, level});
  return f;
}

JackpotWin JackpotStore::win(int classicIndex, int level, int64_t bet, int64_t room, int64_t playerId, int64_t now) {
  // The winner's share goes straight in: it holds no counter row while it
  // waits for the pool, so two winners and a fold cannot wait on each other.
  int64_t pool = lockedAmount(classicIndex, level, bet, now);
  pool += foldLocked(classicIndex, level, pool, jackpotShare(bet), playerId, now).added;
  JackpotWin w;
  w.paid = std::max<int64_t>(0, std::min(pool, room));
  int64_t left = pool - w.paid;
  if (w.paid) record(classicIndex, level, playerId, -w.paid, left, "payout", 0, now);
  w.poolAfter = std::max(left, jackpotSeed(bet));
  if (w.poolAfter > left) record(classicIndex, level, 0, w.poolAfter - left, w.poolAfter, "seed", 0, now);
  c_.exec("UPDATE jackpot_pools SET amount = ? WHERE classic = ? AND level = ?", {w.poolAfter, classicIndex, level});
  return w;
}

int64_t JackpotStore::poolSum() { return c_.query("SELECT COALESCE(SUM(amount), 0) FROM jackpot_pools").at(0).getInt(0); }
int64_t JackpotStore::ledgerSum() { return c_.query("SELECT COALESCE(SUM(delta), 0) FROM jackpot_ledger").at(0).getInt(0); }
int64_t JackpotStore::unsettledSum() {
  return c_.query("SELECT COALESCE(SUM(amount), 0) FROM jackpot_shards").at(0).getInt(0);
}
int64_t JackpotStore::unsettledSpins() {
  return c_.query("SELECT COALESCE(SUM(spins), 0) FROM jackpot_shards").at(0).getInt(0);
}

}  // namespace gameserver::slot
