/*
 * Runs the server's SQL for players, balances, sessions, news, accounts and feedback over one
 * connection, in SQLite's or PostgreSQL's dialect. Balance changes add their ledger rows as they
 * go, so a player's balances can be checked against the sum of the ledger. The player row last
 * read under lock is kept in locked_, with the connection's write count at that moment in
 * lockedAt_. While the count stands still the copy can answer for the row; methods that change the
 * player note beforehand whether the copy is current, then patch it and take the new count. Locks
 * last until the end of the caller's transaction, so a locking read and the changes based on it
 * belong in one transaction.
 */
#include "server/Store.h"

#include <algorithm>

#include <ctime>
#include <tuple>
#include <limits>

namespace gameserver {

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// These names are stored in the ledger and also written out as literals in the SQL below, so a
// changed name would no longer match existing rows.
const char* currencyName(Currency c) { return c == Currency::Coins ? "coins" : "gems"; }

std::optional<int64_t> Store::findIdentity(IdentityKind kind, const std::string& ident) {
  Rows r = c_.query("SELECT player_id FROM identities WHERE kind = ? AND ident = ?", {static_cast<int>(kind), ident});
  if (r.empty()) return std::nullopt;
  return r[0].getInt(0);
}

std::vector<std::string> Store::identitiesOf(int64_t playerId, IdentityKind kind) {
  std::vector<std::string> out;
  for (const Row& r : c_.query("SELECT ident FROM identities WHERE player_id = ? AND kind = ? ORDER BY ident",
                               {playerId, static_cast<int>(kind)}))
    out.push_back(r.getText(0));
  return out;
}

// An identity that is already bound stays with its player. The insert then does nothing and the
// lookup returns that player's id, so the caller must go on with the returned id and not the one
// it passed.
int64_t Store::bindIdentity(IdentityKind kind, const std::string& ident, int64_t playerId) {
  c_.exec("INSERT INTO identities (kind, ident, player_id) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
          {static_cast<int>(kind), ident, playerId});
  return findIdentity(kind, ident).value_or(playerId);
}

// The row starts with zero balances and the grants go through changeBalance, so the ledger
// accounts for a new player's coins and gems from the first one. A grant of zero writes no ledger
// row.
int64_t Store::createPlayer(int64_t coins, int64_t gems, int ladder, int64_t now, int level) {
  Rows r = c_.query(
      "INSERT INTO players (coins, gems, level, exp, ladder, vip, created_at) VALUES (0, 0, ?, 0, ?, 0, ?) RETURNING id",
      {level, ladder, now});
  int64_t id = r.at(0).getInt(0);
  // Player ids must fit a signed 32-bit integer.
  if (id > std::numeric_limits<int32_t>::max()) throw DbError("player ids exhausted");
  if (coins) changeBalance(id, Currency::Coins, coins, "welcome grant", now);
  if (gems) changeBalance(id, Currency::Gems, gems, "welcome grant", now);
  return id;
}

namespace {

// The player columns as TM_PLAYER_COLUMNS selects them, from column 0.
PlayerData playerOf(const Row& row) {
  PlayerData p;
  p.id = row.getInt(0);
  p.name = row.getText(1);
  p.picture = row.getText(2);
  p.email = row.getText(3);
  p.coins = row.getInt(4);
  p.gems = row.getInt(5);
  p.level = static_cast<int>(row.getInt(6));
  p.exp = row.getInt(7);
  p.ladder = static_cast<int>(row.getInt(8));
  p.vip = static_cast<int>(row.getInt(9));
  return p;
}

}  // namespace

// The statement must take the id as its only parameter and select the columns in the order
// playerOf reads them.
std::optional<PlayerData> Store::readPlayer(const std::string& sql, int64_t id) {
  Rows r = c_.query(sql, {id});
  if (r.empty()) return std::nullopt;
  return playerOf(r[0]);
}

// The order of the columns is fixed by playerOf. This has to stay a string literal ending in the
// WHERE clause, because lockPlayer appends the locking clause by literal concatenation.
#define TM_PLAYER_COLUMNS "SELECT id, name, picture, email, coins, gems, level, exp, ladder, vip FROM players WHERE id = ?"

std::optional<PlayerData> Store::loadPlayer(int64_t id) {
  // Spares a query when the copy still matches the row; any write on this connection that did not
  // refresh the copy leads to a fresh read.
  if (rowCurrent(id)) return locked_;
  return readPlayer(TM_PLAYER_COLUMNS, id);
}

// SQLite has no row locks, so there the plain select is enough: BEGIN IMMEDIATE already holds the
// database's write lock. A missing player gives false and leaves no copy behind.
bool Store::lockPlayer(int64_t id) {
  // NO KEY UPDATE still keeps the player's other requests out, but lets rows
  // that only refer to the player (news from another player's jackpot win)
  // be written meanwhile, so a spin holding a shared pool cannot deadlock on it.
  locked_ = readPlayer(c_.dialect() == Dialect::Postgres ? TM_PLAYER_COLUMNS " FOR NO KEY UPDATE" : TM_PLAYER_COLUMNS, id);
  lockedAt_ = c_.writes();
  return locked_.has_value();
}

// The first ten columns follow playerOf; sessionPlayerFrom reads last_seen at 10, login_kind at 11
// and the news flag, which sessionPlayerSql adds, at 12.
#define TM_SESSION_PLAYER_COLUMNS \
  "SELECT p.id, p.name, p.picture, p.email, p.coins, p.gems, p.level, p.exp, p.ladder, p.vip, s.last_seen, s.login_kind"
#define TM_SESSION_PLAYER_FROM \
  " FROM sessions s JOIN players p ON p.id = s.player_id WHERE s.token_hash = ? AND s.player_id = ?"

namespace {

// One round trip for the session check and the player's lock (see lockPlayer).
// It also says whether news waits, which spares most answers the read of an
// empty queue (on PostgreSQL news another transaction commits after this
// read waits for the player's next answer).
const char* sessionPlayerSql(Dialect d) {
  // OF p limits the lock to the player's row; without it PostgreSQL would lock the joined session
  // row as well.
  return d == Dialect::Sqlite ? TM_SESSION_PLAYER_COLUMNS
             ", EXISTS (SELECT 1 FROM news WHERE news.player_id = p.id)" TM_SESSION_PLAYER_FROM
                              : TM_SESSION_PLAYER_COLUMNS
             ", EXISTS (SELECT 1 FROM news WHERE news.player_id = p.id)" TM_SESSION_PLAYER_FROM
             " FOR NO KEY UPDATE OF p";
}

}  // namespace

// Checks the session and locks its player in one read. No result means that the token is unknown
// or belongs to another player. A second query may go along with it: it gets the player id as its
// only parameter, and alongsideRows must then point to a place for its rows.
std::optional<SessionInfo> Store::lockSessionPlayer(const std::string& tokenHash, int64_t playerId,
                                                    const std::string* alongside, Rows* alongsideRows) {
  const char* sql = sessionPlayerSql(c_.dialect());
  Rows r;
  if (alongside) std::tie(r, *alongsideRows) = c_.queryTwo(sql, {tokenHash, playerId}, *alongside, {playerId});
  else r = c_.query(sql, {tokenHash, playerId});
  return sessionPlayerFrom(r, playerId);
}

// The queued form of the read in lockSessionPlayer. The rows that arrive in out are meant for
// sessionPlayerFrom, so out has to stay alive until then.
void Store::queueSessionPlayer(const std::string& tokenHash, int64_t playerId, Rows* out) {
  c_.queueRead(sessionPlayerSql(c_.dialect()), {tokenHash, playerId}, out);
}

std::optional<SessionInfo> Store::sessionPlayerFrom(const Rows& r, int64_t playerId) {
  // Cleared first, so that a failed session check cannot leave an earlier player's row in use.
  locked_.reset();
  if (r.empty()) return std::nullopt;
  locked_ = playerOf(r[0]);
  // The count is taken now, not when the row was read. A write to the player between a queued read
  // and this call would make an outdated row pass for current.
  lockedAt_ = c_.writes();
  SessionInfo s{playerId, r[0].getInt(10), static_cast<int>(r[0].getInt(11)), std::nullopt};
  // The flag is compared as text because SQLite gives EXISTS as 1 and PostgreSQL as t.
  const std::string queued = r[0].getText(12);
  s.newsQueued = queued == "1" || queued == "t";
  return s;
}

void Store::setProfile(int64_t id, const std::string& name, const std::string& picture, const std::string& email) {
  // Must be asked before the update, which moves the write count and would make the copy look
  // outdated.
  bool current = rowCurrent(id);
  c_.exec("UPDATE players SET name = ?, picture = ?, email = ? WHERE id = ?", {name, picture, email, id});
  if (current) {
    locked_->name = name;
    locked_->picture = picture;
    locked_->email = email;
    lockedAt_ = c_.writes();
  }
}

// Stores the values as given, with no limits applied here; addExperience is where levels are
// capped and the ladder is kept from shrinking.
void Store::setProgress(int64_t id, int level, int64_t exp, int ladder) {
  bool current = rowCurrent(id);
  c_.exec("UPDATE players SET level = ?, exp = ?, ladder = ? WHERE id = ?", {level, exp, ladder, id});
  if (current) {
    locked_->level = level;
    locked_->exp = exp;
    locked_->ladder = ladder;
    lockedAt_ = c_.writes();
  }
}

// Adds delta, which may be negative, writes one ledger row and returns the new balance. If the
// result would fall outside 0..2147483647, nothing is written and BalanceError is thrown: 100
// coins with a delta of -150 stay 100.
int64_t Store::changeBalance(int64_t playerId, Currency cur, int64_t delta, const std::string& reason, int64_t now) {
  const bool coins = cur == Currency::Coins;
  const bool current = rowCurrent(playerId);
  // One statement changes the balance and checks its range: the client keeps
  // balances in 32 bits and never shows a negative one. On PostgreSQL the
  // ledger row goes in the same statement (one round trip).
  Rows r;
  if (c_.dialect() == Dialect::Postgres) {
    // When the update matches no row, u is empty, the insert selects nothing and no balance comes
    // back. An empty result therefore means the same here as in the SQLite branch.
    r = c_.query(coins ? "WITH u AS (UPDATE players SET coins = coins + ? WHERE id = ? AND coins + ? >= 0 AND "
                         "coins + ? <= 2147483647 RETURNING coins AS balance) "
                         "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at) "
                         "SELECT ?, 'coins', ?, balance, ?, ? FROM u RETURNING balance"
                       : "WITH u AS (UPDATE players SET gems = gems + ? WHERE id = ? AND gems + ? >= 0 AND "
                         "gems + ? <= 2147483647 RETURNING gems AS balance) "
                         "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at) "
                         "SELECT ?, 'gems', ?, balance, ?, ? FROM u RETURNING balance",
                 {delta, playerId, delta, delta, playerId, delta, reason, now});
  } else {
    r = c_.query(coins ? "UPDATE players SET coins = coins + ? WHERE id = ? AND coins + ? >= 0 AND coins + ? <= 2147483647 "
                         "RETURNING coins"
                       : "UPDATE players SET gems = gems + ? WHERE id = ? AND gems + ? >= 0 AND gems + ? <= 2147483647 "
                         "RETURNING gems",
                 {delta, playerId, delta, delta});
  }
  const std::string col = coins ? "coins" : "gems";
  // The update's WHERE covers both the id and the range, so a second query is needed to tell a
  // missing player from a refused amount.
  if (r.empty()) {
    if (c_.query("SELECT id FROM players WHERE id = ?", {playerId}).empty()) throw DbError("no such player");
    throw BalanceError(col + " balance would leave 0..2147483647");
  }
  int64_t balance = r[0].getInt(0);
  // Here the ledger row is a statement of its own, so only a surrounding transaction keeps it
  // together with the balance.
  if (c_.dialect() != Dialect::Postgres)
    c_.exec("INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at) VALUES (?, ?, ?, ?, ?, ?)",
            {playerId, currencyName(cur), delta, balance, reason, now});
  if (current) {
    (coins ? locked_->coins : locked_->gems) = balance;
    // Taken after the ledger insert, which is a write too.
    lockedAt_ = c_.writes();
  }
  return balance;
}

// Applies a list of balance changes and any new level, exp, ladder or vip in one update, and
// returns the final coins and gems. known, if given, must be the player's row as it stands now,
// read under the lock: on PostgreSQL the returned balances are worked out from it and not read
// back.
std::pair<int64_t, int64_t> Store::changePlayer(int64_t playerId, const PlayerChanges& ch, int64_t now,
                                                const PlayerData* known) {
  const bool current = rowCurrent(playerId);
  // The store's own copy, when current, takes the place of what the caller passed.
  if (current) known = &*locked_;
  // The lowest and highest point each balance passes through: checking both
  // keeps every ledger row's balance within what the client can show, as
  // applying the changes one by one did.
  int64_t sum[2] = {0, 0}, low[2] = {0, 0}, high[2] = {0, 0};
  // For coin changes of -100 and then +250 the sum is 150, the low -100 and the high 150. A
  // balance of 80 is refused, although it would end at 230, because it would pass through -20. Low
  // and high start at 0, so the starting balance is checked as well.
  for (const PlayerChanges::Entry& e : ch.ledger) {
    const int k = e.cur == Currency::Coins ? 0 : 1;
    sum[k] += e.delta;
    low[k] = std::min(low[k], sum[k]);
    high[k] = std::max(high[k], sum[k]);
  }
  // An unset value is bound as NULL, and COALESCE in the update then keeps the column as it is.
  auto opt = [](const auto& v) { return v ? Param(static_cast<int64_t>(*v)) : Param(); };
  // The order follows the placeholders in TM_CHANGE_PLAYER: the SET values, the player id, then
  // the four range checks.
  Params params{sum[0], sum[1], opt(ch.level), opt(ch.exp), opt(ch.ladder), opt(ch.vip), playerId,
                low[0], high[0], low[1], high[1]};
// The WHERE clause sees the balances from before the update, which is why the lows and highs are
// added to them there.
#define TM_CHANGE_PLAYER                                                                                       \
  "UPDATE players SET coins = coins + ?, gems = gems + ?, level = COALESCE(?, level), exp = COALESCE(?, exp), " \
  "ladder = COALESCE(?, ladder), vip = COALESCE(?, vip) WHERE id = ? AND coins + ? >= 0 AND coins + ? <= 2147483647 " \
  "AND gems + ? >= 0 AND gems + ? <= 2147483647 RETURNING coins, gems"
  // A ledger row's balance is the final one less the changes after it.
  std::vector<int64_t> after(ch.ledger.size(), 0);
  {
    int64_t later[2] = {0, 0};
    // Walks backwards, collecting the later changes of the same currency. With 500 coins and
    // changes of -100 and +250 the final balance is 650 and the offsets are -250 and 0, so the
    // ledger shows 400 and then 650.
    for (size_t i = ch.ledger.size(); i-- > 0;) {
      const int k = ch.ledger[i].cur == Currency::Coins ? 0 : 1;
      after[i] = -later[k];
      later[k] += ch.ledger[i].delta;
    }
  }
  const bool pg = c_.dialect() == Dialect::Postgres;
  Rows r;
  if (pg && !ch.ledger.empty()) {
    // The update and its ledger rows in one statement. With the balances
    // known (the row read under the lock, current) nothing needs to come back and the statement waits to go with the next one: a
    // balance out of range leaves u empty, and the ledger's NOT NULL balance
    // then fails the statement and the whole transaction.
    std::string values;
    // These two go in before the entries because their placeholders, in the SELECT, stand ahead of
    // the VALUES list in the text.
    params.push_back(playerId);
    params.push_back(now);
    for (size_t i = 0; i < ch.ledger.size(); ++i) {
      // PostgreSQL does not take a parameter's type from the insert through this VALUES list, so
      // each one is cast.
      values += i ? ", (?::int, ?::text, ?::bigint, ?::bigint, ?::text)" : "(?::int, ?::text, ?::bigint, ?::bigint, ?::text)";
      const PlayerChanges::Entry& e = ch.ledger[i];
      // The index becomes v.n, by which the rows are sorted, so they enter the ledger in the order
      // of the entries.
      params.insert(params.end(), {static_cast<int64_t>(i), currencyName(e.cur), e.delta, after[i], e.reason});
    }
    const std::string head = "WITH u AS (" TM_CHANGE_PLAYER
                             ") INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at) "
                             "SELECT ?, v.cur, v.delta, CASE WHEN v.cur = 'coins' THEN u.coins ELSE u.gems END + v.off, "
                             "v.reason, ? FROM (VALUES " + values + ") v (n, cur, delta, off, reason) ";
    if (known) {
      // LEFT JOIN keeps the entries when u is empty, and that is what brings about the failing
      // NULL balance. This path returns before the checks below, so a refused amount does not
      // surface as BalanceError here.
      c_.exec(head + "LEFT JOIN u ON true ORDER BY v.n", params);
      const std::pair<int64_t, int64_t> balances{known->coins + sum[0], known->gems + sum[1]};
      // Only the store's own copy is brought up to date; a row the caller passed in stays as it
      // was.
      if (current) {
        locked_->coins = balances.first;
        locked_->gems = balances.second;
        if (ch.level) locked_->level = *ch.level;
        if (ch.exp) locked_->exp = *ch.exp;
        if (ch.ladder) locked_->ladder = *ch.ladder;
        if (ch.vip) locked_->vip = *ch.vip;
        lockedAt_ = c_.writes();
      }
      return balances;
    }
    // With a plain JOIN an empty u yields no rows, which the check below turns into an error.
    // RETURNING can name only the ledger's columns, hence the subqueries; each returned row
    // carries the same two balances and the first is read.
    r = c_.query(head + "JOIN u ON true ORDER BY v.n RETURNING (SELECT coins FROM u), (SELECT gems FROM u)", params);
  } else {
    // Taken on SQLite, and on either database when there are no ledger entries and just the other
    // fields change.
    r = c_.query(TM_CHANGE_PLAYER, params);
  }
#undef TM_CHANGE_PLAYER
  if (r.empty()) {
    if (c_.query("SELECT id FROM players WHERE id = ?", {playerId}).empty()) throw DbError("no such player");
    throw BalanceError("a balance would leave 0..2147483647");
  }
  const int64_t coins = r[0].getInt(0), gems = r[0].getInt(1);
  // SQLite gets its ledger rows in a second statement, worked out from the balances the update
  // returned and the offsets above. As in changeBalance, a transaction must hold the two together.
  if (!pg && !ch.ledger.empty()) {
    std::string sql = "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at) VALUES ";
    Params rows;
    for (size_t i = 0; i < ch.ledger.size(); ++i) {
      const PlayerChanges::Entry& e = ch.ledger[i];
      sql += i ? ", (?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?)";
      rows.insert(rows.end(), {playerId, currencyName(e.cur), e.delta, (e.cur == Currency::Coins ? coins : gems) + after[i],
                               e.reason, now});
    }
    c_.exec(sql, rows);
  }
  if (current) {
    locked_->coins = coins;
    locked_->gems = gems;
    if (ch.level) locked_->level = *ch.level;
    if (ch.exp) locked_->exp = *ch.exp;
    if (ch.ladder) locked_->ladder = *ch.ladder;
    if (ch.vip) locked_->vip = *ch.vip;
    lockedAt_ = c_.writes();
  }
  return {coins, gems};
}

// A player without ledger rows in this currency gets 0, since SUM over no rows is NULL.
int64_t Store::ledgerSum(int64_t playerId, Currency cur) {
  Rows r = c_.query("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE player_id = ? AND currency = ?",
                    {playerId, currencyName(cur)});
  return r.at(0).getInt(0);
}

int64_t Store::ledgerRows(int64_t playerId) {
  return c_.query("SELECT COUNT(*) FROM ledger WHERE player_id = ?", {playerId}).at(0).getInt(0);
}

std::vector<int64_t> Store::allPlayerIds() {
  std::vector<int64_t> ids;
  for (const Row& r : c_.query("SELECT id FROM players ORDER BY id")) ids.push_back(r.getInt(0));
  return ids;
}

std::vector<Store::MachineRow> Store::machineStates(int64_t playerId) {
  std::vector<MachineRow> out;
  for (const Row& r : c_.query(
           "SELECT machine, unlocked, pending, feature, data FROM machine_state WHERE player_id = ? ORDER BY machine",
           {playerId})) {
    MachineRow m;
    m.machine = static_cast<int>(r.getInt(0));
    m.unlocked = r.getInt(1) != 0;
    m.pending = r.getInt(2) != 0;
    m.feature = static_cast<int>(r.getInt(3));
    if (!fromHex(r.getText(4), m.resume)) m.feature = -1;  // unreadable: the caller falls back
    out.push_back(std::move(m));
  }
  return out;
}

// One row per player and machine: a second save overwrites all the other columns, so the caller
// must pass the full state and not just what changed. The resume data is stored as hex text, which
// machineStates decodes.
void Store::saveMachineState(int64_t playerId, const MachineRow& m) {
  c_.exec(
      "INSERT INTO machine_state (player_id, machine, unlocked, pending, feature, data) VALUES (?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (player_id, machine) DO UPDATE SET unlocked = excluded.unlocked, pending = excluded.pending, "
      "feature = excluded.feature, data = excluded.data",
      {playerId, m.machine, m.unlocked ? 1 : 0, m.pending ? 1 : 0, m.feature, toHex(m.resume)});
}

// Lists players whose coins or gems differ from the sum of their ledger, lowest ids first. The
// LEFT JOIN keeps players with no ledger rows and counts them as 0, so one with 500 coins and no
// rows is listed, and one with empty balances is not.
std::vector<int64_t> Store::ledgerMismatches(int limit) {
  std::vector<int64_t> ids;
  for (const Row& r : c_.query(
           "SELECT p.id FROM players p LEFT JOIN ("
           "  SELECT player_id, SUM(CASE WHEN currency = 'coins' THEN delta ELSE 0 END) AS c,"
           "         SUM(CASE WHEN currency = 'gems' THEN delta ELSE 0 END) AS g"
           "  FROM ledger GROUP BY player_id) l ON l.player_id = p.id "
           "WHERE p.coins <> COALESCE(l.c, 0) OR p.gems <> COALESCE(l.g, 0) ORDER BY p.id LIMIT ?",
           {limit}))
    ids.push_back(r.getInt(0));
  return ids;
}

void Store::createSession(const std::string& tokenHash, int64_t playerId, IdentityKind kind, const LoginAppendix& a,
                          int64_t now) {
  c_.exec(
      "INSERT INTO sessions (token_hash, player_id, login_kind, platform, client_version, device_info, personal_info, "
      "created_at, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {tokenHash, playerId, static_cast<int>(kind), a.platform, a.clientVersion, a.deviceInfo, a.personalInfo, now, now});
}

// Takes no lock and leaves the kept player row alone. On PostgreSQL newsQueued stays unset, which
// means not known, as opposed to no news.
std::optional<SessionInfo> Store::findSession(const std::string& tokenHash) {
  // On SQLite the same statement says whether news waits, which spares most
  // answers the read of an empty queue.
  const bool sqlite = c_.dialect() == Dialect::Sqlite;
  Rows r = c_.query(sqlite ? "SELECT player_id, last_seen, login_kind, "
                             "EXISTS (SELECT 1 FROM news WHERE news.player_id = sessions.player_id) "
                             "FROM sessions WHERE token_hash = ?"
                           : "SELECT player_id, last_seen, login_kind FROM sessions WHERE token_hash = ?",
                    {tokenHash});
  if (r.empty()) return std::nullopt;
  SessionInfo s{r[0].getInt(0), r[0].getInt(1), static_cast<int>(r[0].getInt(2)), std::nullopt};
  if (sqlite) s.newsQueued = r[0].getInt(3) != 0;
  return s;
}

// keep includes the session named by keepTokenHash: with 3, that one and the two others seen last
// remain; with 1 or less, just that one. Ties in last_seen are settled by created_at and then by
// the hash, so the choice is definite. Returns how many were deleted.
int64_t Store::trimSessions(int64_t playerId, const std::string& keepTokenHash, int keep) {
  Rows r = c_.query(
      "DELETE FROM sessions WHERE player_id = ? AND token_hash <> ? AND token_hash NOT IN ("
      "SELECT token_hash FROM sessions WHERE player_id = ? AND token_hash <> ? "
      "ORDER BY last_seen DESC, created_at DESC, token_hash LIMIT ?) RETURNING token_hash",
      {playerId, keepTokenHash, playerId, keepTokenHash, std::max(0, keep - 1)});
  return static_cast<int64_t>(r.size());
}

int64_t Store::sessionCount(int64_t playerId) {
  return c_.query("SELECT COUNT(*) FROM sessions WHERE player_id = ?", {playerId})[0].getInt(0);
}

void Store::touchSession(const std::string& tokenHash, int64_t now) {
  // Asked before the write, as in setProfile. Without the repair below, touching the session would
  // cost the next loadPlayer a query.
  bool current = locked_ && lockedAt_ == c_.writes();
  c_.exec("UPDATE sessions SET last_seen = ? WHERE token_hash = ?", {now, tokenHash});
  if (current) lockedAt_ = c_.writes();  // not the player's row
}

void Store::deleteSession(const std::string& tokenHash) {
  c_.exec("DELETE FROM sessions WHERE token_hash = ?", {tokenHash});
}

// A session last seen exactly at idleBefore stays.
int64_t Store::purgeSessions(int64_t idleBefore) {
  Rows r = c_.query("DELETE FROM sessions WHERE last_seen < ? RETURNING token_hash", {idleBefore});
  return static_cast<int64_t>(r.size());
}

std::optional<LoginAppendix> Store::sessionAppendix(const std::string& tokenHash) {
  Rows r = c_.query("SELECT platform, client_version, device_info, personal_info FROM sessions WHERE token_hash = ?",
                    {tokenHash});
  if (r.empty()) return std::nullopt;
  return LoginAppendix{static_cast<int>(r[0].getInt(0)), r[0].getText(1), r[0].getText(2), r[0].getText(3)};
}

void Store::enqueueNews(int64_t playerId, const Bytes& reply, int64_t now, int kind) {
  // newsEmptyFor_ names the player whose queue is taken to be empty, and pendingNews skips its
  // query for that player. It has to be cleared here, or the new item would go unseen; 0 stands
  // for no player.
  if (playerId == newsEmptyFor_) newsEmptyFor_ = 0;
  c_.exec("INSERT INTO news (player_id, body, created_at, kind) VALUES (?, ?, ?, ?)", {playerId, toHex(reply), now, kind});
}

std::vector<NewsItem> Store::pendingNews(int64_t playerId, int limit) {
  std::vector<NewsItem> out;
  if (playerId == newsEmptyFor_) return out;
  for (const Row& r :
       c_.query("SELECT id, body, kind FROM news WHERE player_id = ? ORDER BY id LIMIT ?", {playerId, limit})) {
    NewsItem n;
    n.id = r.getInt(0);
    n.kind = static_cast<int>(r.getInt(2));
    // An item whose body does not decode is left out, yet it counts towards the limit. Deleting
    // through a later id removes it with the others.
    if (!fromHex(r.getText(1), n.body)) continue;
    out.push_back(std::move(n));
  }
  return out;
}

// Meant for the last id that was handled: news with a higher id, queued in the meantime, stays for
// the next read.
void Store::deleteNewsThrough(int64_t playerId, int64_t lastId) {
  c_.exec("DELETE FROM news WHERE player_id = ? AND id <= ?", {playerId, lastId});
}

void Store::deleteNewsOfKind(int64_t playerId, int kind) {
  c_.exec("DELETE FROM news WHERE player_id = ? AND kind = ?", {playerId, kind});
}

// The subquery picks the oldest by id, as PostgreSQL's DELETE has no LIMIT. The result is the
// number really removed, which is less than count when the queue is shorter.
int64_t Store::dropOldestNews(int64_t playerId, int kind, int64_t count) {
  Rows r = c_.query(
      "DELETE FROM news WHERE id IN (SELECT id FROM news WHERE player_id = ? AND kind = ? ORDER BY id LIMIT ?) "
      "RETURNING id",
      {playerId, kind, count});
  return static_cast<int64_t>(r.size());
}

int64_t Store::newsCount(int64_t playerId) {
  return c_.query("SELECT COUNT(*) FROM news WHERE player_id = ?", {playerId}).at(0).getInt(0);
}

int64_t Store::createAccount(const std::string& email, const std::string& passwordHash, const std::string& device,
                             const std::string& appId, int64_t now) {
  Rows r = c_.query(
      "INSERT INTO accounts (email, password_hash, device_account, app_id, created_at) VALUES (?, ?, ?, ?, ?) RETURNING id",
      {email, passwordHash, device, appId, now});
  return r.at(0).getInt(0);
}

// Returns the stored hash with the id; comparing it with a password is left to the caller.
std::optional<std::pair<int64_t, std::string>> Store::findAccount(const std::string& email) {
  Rows r = c_.query("SELECT id, password_hash FROM accounts WHERE email = ?", {email});
  if (r.empty()) return std::nullopt;
  return std::make_pair(r[0].getInt(0), r[0].getText(1));
}

void Store::addAccountToken(const std::string& tokenHash, int64_t accountId, int64_t now) {
  c_.exec("INSERT INTO account_tokens (token_hash, account_id, created_at) VALUES (?, ?, ?)", {tokenHash, accountId, now});
}

// The hash is matched as given, so it must be made the same way as the one passed to
// addAccountToken.
std::optional<int64_t> Store::accountForToken(const std::string& tokenHash) {
  Rows r = c_.query("SELECT account_id FROM account_tokens WHERE token_hash = ?", {tokenHash});
  if (r.empty()) return std::nullopt;
  return r[0].getInt(0);
}

std::vector<Bulletin> Store::bulletins() {
  std::vector<Bulletin> out;
  for (const Row& r : c_.query("SELECT id, title, content FROM bulletins WHERE active = 1 ORDER BY id"))
    out.push_back({r.getInt(0), r.getText(1), r.getText(2)});
  return out;
}

// Stored as active, so bulletins() includes it from then on.
int64_t Store::addBulletin(const std::string& title, const std::string& content) {
  return c_.query("INSERT INTO bulletins (title, content, active) VALUES (?, ?, 1) RETURNING id", {title, content})
      .at(0)
      .getInt(0);
}

void Store::addFeedback(int mailType, const std::string& roleId, const std::string& content, const std::string& peer,
                        int64_t now) {
  c_.exec("INSERT INTO feedback (mail_type, role_id, content, peer, created_at) VALUES (?, ?, ?, ?, ?)",
          {mailType, roleId, content, peer, now});
}

int64_t Store::feedbackCount() { return c_.query("SELECT COUNT(*) FROM feedback").at(0).getInt(0); }

}  // namespace gameserver
