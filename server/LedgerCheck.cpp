#include "server/LedgerCheck.h"

#include <algorithm>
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
