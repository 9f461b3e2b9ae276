#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "server/Db.h"
#include "server/Log.h"

namespace gameserver {

int64_t Row::getInt(size_t i) const {
  const auto& c = cols.at(i);
  if (!c) return 0;
  return std::strtoll(c->c_str(), nullptr, 10);
}

std::string redactDbUrl(const std::string& url) {
  std::string out = url;
  // postgresql://user:secret@host/db -> postgresql://user:***@host/db
  auto scheme = out.find("://");
  if (scheme != std::string::npos) {
    auto at = out.find('@', scheme + 3);
    auto colon = out.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at)
      out = out.substr(0, colon + 1) + "***" + out.substr(at);
  }
  // ...?password=secret&... in the query part
  for (auto pw = out.find("password="); pw != std::string::npos; pw = out.find("password=", pw + 12)) {
    auto end = out.find('&', pw);
    out = out.substr(0, pw + 9) + "***" + (end == std::string::npos ? "" : out.substr(end));
  }
  return out;
}

namespace {

struct Migration {
  int version;
  const char* sql;
};

// Placeholders: {ID} an auto-numbered primary key, {BIGINT} a 64-bit integer.
const Migration kMigrations[] = {
    {1, R"SQL(
CREATE TABLE players (
  id {ID},
  name TEXT NOT NULL DEFAULT '',
  picture TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  coins {BIGINT} NOT NULL,
  gems {BIGINT} NOT NULL,
  level INTEGER NOT NULL,
  exp {BIGINT} NOT NULL,
  ladder INTEGER NOT NULL,
  vip INTEGER NOT NULL DEFAULT 0,
  created_at {BIGINT} NOT NULL
);
CREATE TABLE identities (
  kind INTEGER NOT NULL,
  ident TEXT NOT NULL,
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  PRIMARY KEY (kind, ident)
);
CREATE INDEX identities_player ON identities(player_id);
CREATE TABLE accounts (
  id {ID},
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  device_account TEXT NOT NULL,
  app_id TEXT NOT NULL,
  created_at {BIGINT} NOT NULL
);
CREATE TABLE account_tokens (
  token_hash TEXT PRIMARY KEY,
  account_id {BIGINT} NOT NULL REFERENCES accounts(id),
  created_at {BIGINT} NOT NULL
);
CREATE TABLE ledger (
  id {ID},
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  currency TEXT NOT NULL,
  delta {BIGINT} NOT NULL,
  balance {BIGINT} NOT NULL,
  reason TEXT NOT NULL,
  created_at {BIGINT} NOT NULL
);
CREATE INDEX ledger_player ON ledger(player_id, id);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  login_kind INTEGER NOT NULL,
  platform INTEGER NOT NULL,
  client_version TEXT NOT NULL,
  device_info TEXT NOT NULL,
  personal_info TEXT NOT NULL,
  created_at {BIGINT} NOT NULL,
  last_seen {BIGINT} NOT NULL
);
CREATE INDEX sessions_player ON sessions(player_id);
CREATE TABLE news (
  id {ID},
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  body TEXT NOT NULL,
  created_at {BIGINT} NOT NULL
);
CREATE INDEX news_player ON news(player_id, id);
CREATE TABLE bulletins (
  id {ID},
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE feedback (
  id {ID},
  mail_type INTEGER NOT NULL,
  role_id TEXT NOT NULL,
  content TEXT NOT NULL,
  peer TEXT NOT NULL,
  created_at {BIGINT} NOT NULL
);
CREATE TABLE machine_state (
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  machine INTEGER NOT NULL,
  unlocked INTEGER NOT NULL,
  pending INTEGER NOT NULL,
  feature INTEGER NOT NULL,
  data TEXT NOT NULL,
  PRIMARY KEY (player_id, machine)
);
)SQL"},
    // Spin state: the open machine per list, free-spin series, and every
    // round as stored before it was answered. IF NOT EXISTS because servers
    // before this migration created the same tables at start.
    {2, R"SQL(
CREATE TABLE IF NOT EXISTS spin_players (
  player_id {BIGINT} PRIMARY KEY REFERENCES players(id),
  video INTEGER NOT NULL DEFAULT -1,
  classic INTEGER NOT NULL DEFAULT -1,
  pumpkins {BIGINT} NOT NULL DEFAULT 0,
  boost_used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS spin_series (
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  machine INTEGER NOT NULL,
  spins_left INTEGER NOT NULL,
  bet {BIGINT} NOT NULL,
  total {BIGINT} NOT NULL,
  PRIMARY KEY (player_id, machine)
);
CREATE TABLE IF NOT EXISTS spin_rounds (
  id {ID},
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  machine INTEGER NOT NULL,
  bet {BIGINT} NOT NULL,
  staked {BIGINT} NOT NULL,
  boost INTEGER NOT NULL,
  gems_spent {BIGINT} NOT NULL,
  free_spin INTEGER NOT NULL,
  win {BIGINT} NOT NULL,
  reply TEXT NOT NULL,
  created_at {BIGINT} NOT NULL
);
CREATE INDEX IF NOT EXISTS spin_rounds_player ON spin_rounds(player_id, id);
)SQL"},
    // Player mail; a gift is paid once, when received turns 1.
    {3, R"SQL(
CREATE TABLE mail (
  id {ID},
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  sent_at {BIGINT} NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0,
  received INTEGER NOT NULL DEFAULT 0,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  gold {BIGINT} NOT NULL DEFAULT 0,
  gems {BIGINT} NOT NULL DEFAULT 0
);
CREATE INDEX mail_player ON mail(player_id, sent_at);
)SQL"},
    // The video machines' free game as fixed when it was triggered (the box
    // selector's contents, the pick, the triggering bet), and the outcomes a
    // test server was asked to force on a player's next spins.
    {4, R"SQL(
CREATE TABLE video_features (
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  machine INTEGER NOT NULL,
  stage INTEGER NOT NULL,
  bet {BIGINT} NOT NULL,
  kinds TEXT NOT NULL,
  counts TEXT NOT NULL,
  picked INTEGER NOT NULL,
  created_at {BIGINT} NOT NULL,
  PRIMARY KEY (player_id, machine)
);
CREATE TABLE forced_spins (
  player_id {BIGINT} PRIMARY KEY REFERENCES players(id),
  cells TEXT NOT NULL,
  free_game INTEGER NOT NULL,
  extras INTEGER NOT NULL,
  big_win INTEGER NOT NULL
);
)SQL"},
    // The double-up gamble: one row per player for the gamble under way (the
    // spin round whose win is at stake), every card drawn with the round it
    // belongs to, and the cards a test server was asked to draw next.
    {6, R"SQL(
CREATE TABLE gambles (
  player_id {BIGINT} PRIMARY KEY REFERENCES players(id),
  round_id {BIGINT} NOT NULL,
  machine INTEGER NOT NULL,
  state INTEGER NOT NULL,
  stake {BIGINT} NOT NULL,
  at_risk {BIGINT} NOT NULL,
  retry_used INTEGER NOT NULL,
  updated_at {BIGINT} NOT NULL
);
CREATE TABLE gamble_cards (
  id {ID},
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  round_id {BIGINT} NOT NULL,
  machine INTEGER NOT NULL,
  mode INTEGER NOT NULL,
  choice INTEGER NOT NULL,
  card INTEGER NOT NULL,
  stake_before {BIGINT} NOT NULL,
  stake_after {BIGINT} NOT NULL,
  created_at {BIGINT} NOT NULL
);
CREATE INDEX gamble_cards_player ON gamble_cards(player_id, machine, id);
CREATE TABLE gamble_forced (
  player_id {BIGINT} PRIMARY KEY REFERENCES players(id),
  cards TEXT NOT NULL
);
)SQL"},
    // What each queued news row is (server/News.h: NewsKind), so a newer
    // balance, level, ladder or mail list replaces the queued ones; rows
    // queued before are classified by their command (hex of bytes 2-3). And
    // the ledger checkpoint (server/LedgerCheck.h): the per-player sums of
    // the ledger through one row, so a start reads only the rows after it.
    {7, R"SQL(
ALTER TABLE news ADD COLUMN kind INTEGER NOT NULL DEFAULT 0;
UPDATE news SET kind = CASE substr(body, 5, 4)
  WHEN '00c9' THEN 1 WHEN '00ca' THEN 2 WHEN '00cb' THEN 3 WHEN '00cc' THEN 4
  WHEN '026c' THEN 5 WHEN '026d' THEN 5 WHEN '026e' THEN 5 WHEN '026f' THEN 5 ELSE 0 END;
CREATE INDEX news_player_kind ON news(player_id, kind, id);
CREATE TABLE ledger_checkpoint (
  id INTEGER PRIMARY KEY,
  ledger_id {BIGINT} NOT NULL,
  clean INTEGER NOT NULL,
  checked_at {BIGINT} NOT NULL
);
CREATE TABLE ledger_totals (
  player_id {BIGINT} PRIMARY KEY,
  coins {BIGINT} NOT NULL,
  gems {BIGINT} NOT NULL
);
)SQL"},
    // Progressive jackpots of the classic list: one pool per entry and bet
    // level, and every change of a pool with the amount after it.
    {8, R"SQL(
CREATE TABLE jackpot_pools (
  classic INTEGER NOT NULL,
  level INTEGER NOT NULL,
  amount {BIGINT} NOT NULL,
  PRIMARY KEY (classic, level)
);
CREATE TABLE jackpot_ledger (
  id {ID},
  classic INTEGER NOT NULL,
  level INTEGER NOT NULL,
  player_id {BIGINT} NOT NULL,
  delta {BIGINT} NOT NULL,
  amount {BIGINT} NOT NULL,
  reason TEXT NOT NULL,
  created_at {BIGINT} NOT NULL
);
CREATE INDEX jackpot_ledger_pool ON jackpot_ledger(classic, level, id);
)SQL"},
    // VIP points, every VIP reward paid (one row per reward: the day's reward
    // by day, a level's reward by level) and the machines bought with gems.
    {12, R"SQL(
CREATE TABLE vip_points (
  player_id {BIGINT} PRIMARY KEY REFERENCES players(id),
  points {BIGINT} NOT NULL
);
CREATE TABLE vip_rewards (
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  kind INTEGER NOT NULL,
  period {BIGINT} NOT NULL,
  coins {BIGINT} NOT NULL,
  gems {BIGINT} NOT NULL,
  created_at {BIGINT} NOT NULL,
  PRIMARY KEY (player_id, kind, period)
);
CREATE TABLE machine_unlocks (
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  list INTEGER NOT NULL,
  idx INTEGER NOT NULL,
  gems {BIGINT} NOT NULL,
  created_at {BIGINT} NOT NULL,
  PRIMARY KEY (player_id, list, idx)
);
)SQL"},
};

std::string expand(const std::string& sql, Dialect d) {
  std::string out = sql;
  auto replaceAll = [&out](const std::string& from, const std::string& to) {
    for (size_t p = out.find(from); p != std::string::npos; p = out.find(from, p + to.size())) out.replace(p, from.size(), to);
  };
  replaceAll("{ID}", d == Dialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY");
  replaceAll("{BIGINT}", d == Dialect::Sqlite ? "INTEGER" : "BIGINT");
  return out;
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& url, int poolSize) {
  std::unique_ptr<Database> db(new Database());
  if (startsWith(url, "sqlite:")) {
    std::string path = url.substr(7);
    if (path.empty()) throw DbError("empty SQLite path in --db");
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(parent, ec);
      if (ec) throw DbError("cannot create folder " + parent.string() + ": " + ec.message());
    }
    db->dialect_ = Dialect::Sqlite;
    db->all_.push_back(openSqlite(path));
  } else if (startsWith(url, "postgresql://") || startsWith(url, "postgres://")) {
    db->dialect_ = Dialect::Postgres;
    if (poolSize < 1) poolSize = 1;
    for (int i = 0; i < poolSize; ++i) db->all_.push_back(openPostgres(url));
  } else {
    throw DbError("unsupported database URL (use sqlite:PATH or postgresql://...): " + redactDbUrl(url));
  }
  {
    MutexLock lock(db->mutex_);
    for (auto& c : db->all_) db->free_.push_back(c.get());
  }
  db->migrate();
  return db;
}

Database::~Database() = default;

Database::Lease::~Lease() {
  if (c_) db_->giveBack(c_);
}

Database::Lease Database::acquire() {
  MutexLock lock(mutex_);
  while (free_.empty()) cv_.wait(mutex_);
  Connection* c = free_.back();
  free_.pop_back();
  return Lease(this, c);
}

void Database::giveBack(Connection* c) {
  {
    MutexLock lock(mutex_);
    free_.push_back(c);
  }
  cv_.notify_one();
}

void Database::migrate() {
  Lease c = acquire();
  inTransaction(*c, [&] {
    if (dialect_ == Dialect::Postgres) {
      // Several servers may start together against one database.
      c->query("SELECT pg_advisory_xact_lock(?)", {int64_t{7301}});
    }
    c->execScript(expand("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at {BIGINT} NOT NULL)", dialect_));
    // Versions are applied one by one, not up to the highest: numbers are
    // reserved per branch, so a lower one may land after a higher one.
    std::vector<int> applied;
    for (const Row& r : c->query("SELECT version FROM schema_migrations")) applied.push_back(static_cast<int>(r.getInt(0)));
    for (const Migration& m : kMigrations) {
      if (std::find(applied.begin(), applied.end(), m.version) != applied.end()) continue;
      GS_LOG_INFO("database: applying schema migration %d", m.version);
      c->execScript(expand(m.sql, dialect_));
      c->exec("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
              {m.version, static_cast<int64_t>(std::time(nullptr))});
    }
  });
}

int Database::latestSchemaVersion() {
  int latest = 0;
  for (const Migration& m : kMigrations) latest = std::max(latest, m.version);
  return latest;
}

int Database::schemaVersion() {
  Lease c = acquire();
  Rows r = c->query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  return r.empty() ? 0 : static_cast<int>(r[0].getInt(0));
}

}  // namespace gameserver
