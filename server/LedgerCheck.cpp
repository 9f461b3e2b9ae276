#include "server/LedgerCheck.h"

#include <algorithm>
#include <map>
#include <utility>
#include <optional>

namespace gameserver {

namespace {

struct Checkpoint {
  int64_t ledgerId = 0;
  bool clean = false;
};

// Ledger ids are handed out before commit: on PostgreSQL several writers may
// commit out of id order, so the check waits for those in flight and holds
// new ones off until it ends. SQLite has one writer already.
void holdLedgerWriters(Connection& c) {
  if (c.dialect() == Dialect::Postgres) c.exec("LOCK TABLE ledger IN SHARE MODE");
}

std::optional<Checkpoint> readCheckpoint(Connection& c) {
  Rows r = c.query("SELECT ledger_id, clean FROM ledger_checkpoint WHERE id = 1");
  if (r.empty()) return std::nullopt;
  return Checkpoint{r[0].getInt(0), r[0].getInt(1) != 0};
}

void writeCheckpoint(Connection& c, int64_t ledgerId, bool clean, int64_t now) {
  c.exec(
      "INSERT INTO ledger_checkpoint (id, ledger_id, clean, checked_at) VALUES (1, ?, ?, ?) "
      "ON CONFLICT (id) DO UPDATE SET ledger_id = excluded.ledger_id, clean = excluded.clean, "
      "checked_at = excluded.checked_at",
      {ledgerId, clean ? 1 : 0, now});
}

const char* kSums =
    "SELECT player_id, SUM(CASE WHEN currency = 'coins' THEN delta ELSE 0 END), "
    "SUM(CASE WHEN currency = 'gems' THEN delta ELSE 0 END) FROM ledger ";

// Adds the rows in (fromId, throughId] to the totals.
void fold(Connection& c, int64_t fromId, int64_t throughId) {
  if (throughId <= fromId) return;
  c.exec(std::string("INSERT INTO ledger_totals (player_id, coins, gems) ") + kSums +
             "WHERE id > ? AND id <= ? GROUP BY player_id "
             "ON CONFLICT (player_id) DO UPDATE SET coins = ledger_totals.coins + excluded.coins, "
             "gems = ledger_totals.gems + excluded.gems",
         {fromId, throughId});
}

// Every change of a pool is a ledger row with the amount after it, written
// under the pool's row lock: the pool equals its last row's amount (one index
// look-up per pool), and in a full check also the sum of all its rows.
std::vector<PoolMismatch> checkPools(Connection& c, bool full, int limit) {
  std::map<std::pair<int, int>, int64_t> sums;
  if (full)
    for (const Row& r : c.query("SELECT classic, level, SUM(delta) FROM jackpot_ledger GROUP BY classic, level"))
      sums[{static_cast<int>(r.getInt(0)), static_cast<int>(r.getInt(1))}] = r.getInt(2);
  std::vector<PoolMismatch> out;
  auto add = [&](int classic, int level, int64_t amount, int64_t ledger) {
    if (static_cast<int>(out.size()) < limit) out.push_back({classic, level, amount, ledger});
  };
  for (const Row& r : c.query(
           "SELECT p.classic, p.level, p.amount, (SELECT l.amount FROM jackpot_ledger l WHERE l.classic = p.classic AND "
           "l.level = p.level ORDER BY l.id DESC LIMIT 1) FROM jackpot_pools p ORDER BY p.classic, p.level")) {
    const int classic = static_cast<int>(r.getInt(0)), level = static_cast<int>(r.getInt(1));
    const int64_t amount = r.getInt(2);
    auto sum = sums.find({classic, level});
    const int64_t summed = sum == sums.end() ? 0 : sum->second;
    if (sum != sums.end()) sums.erase(sum);
    if (r.isNull(3) || r.getInt(3) != amount) add(classic, level, amount, r.isNull(3) ? 0 : r.getInt(3));
    else if (full && summed != amount) add(classic, level, amount, summed);
  }
  // Ledger rows of a pool that has no row.
  for (const auto& [key, sum] : sums)
    if (sum != 0) add(key.first, key.second, 0, sum);
  return out;
}

}  // namespace

LedgerCheckResult checkLedger(Connection& c, LedgerCheckMode mode, int limit, int64_t now) {
  return inTransaction(c, [&] {
    holdLedgerWriters(c);
    LedgerCheckResult res;
    std::optional<Checkpoint> cp = readCheckpoint(c);
    res.throughId = c.query("SELECT COALESCE(MAX(id), 0) FROM ledger").at(0).getInt(0);
    if (mode == LedgerCheckMode::Full) res.why = "asked for";
    else if (!cp) res.why = "no checkpoint yet";
    else if (!cp->clean) res.why = "the last server did not stop cleanly";
    else if (cp->ledgerId > res.throughId) res.why = "the checkpoint is past the last ledger row";
    res.full = !res.why.empty();
    if (res.full) {
      c.exec("DELETE FROM ledger_totals");
      c.exec(std::string("INSERT INTO ledger_totals (player_id, coins, gems) ") + kSums +
                 "WHERE id <= ? GROUP BY player_id",
             {res.throughId});
    } else {
      res.fromId = cp->ledgerId;
      res.rowsRead =
          c.query("SELECT COUNT(*) FROM ledger WHERE id > ? AND id <= ?", {res.fromId, res.throughId}).at(0).getInt(0);
      fold(c, res.fromId, res.throughId);
    }
    // One row per player: the balance against the totals through throughId.
    for (const Row& r : c.query("SELECT p.id FROM players p LEFT JOIN ledger_totals t ON t.player_id = p.id "
                                "WHERE p.coins <> COALESCE(t.coins, 0) OR p.gems <> COALESCE(t.gems, 0) "
                                "ORDER BY p.id LIMIT ?",
                                {limit}))
      res.mismatches.push_back(r.getInt(0));
    res.poolMismatches = checkPools(c, res.full, limit);
    writeCheckpoint(c, res.throughId, false, now);
    return res;
  });
}

void closeLedgerCheckpoint(Connection& c, int64_t now) {
  inTransaction(c, [&] {
    holdLedgerWriters(c);
    std::optional<Checkpoint> cp = readCheckpoint(c);
    if (!cp) return;  // no check ran: the next start checks in full anyway
    int64_t last = c.query("SELECT COALESCE(MAX(id), 0) FROM ledger").at(0).getInt(0);
    fold(c, cp->ledgerId, last);
    writeCheckpoint(c, std::max(last, cp->ledgerId), true, now);
  });
}

}  // namespace gameserver
