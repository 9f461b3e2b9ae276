#include <algorithm>
#include <chrono>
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
  const char* postgresSql = nullptr;  // in place of sql on PostgreSQL, when the two differ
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
    // The bonus mini-games: the state of the one behind a picked box (stored
    // bytes, hex), and the selector boards and pick outcomes a test server forces.
    {10, R"SQL(
ALTER TABLE video_features ADD COLUMN mini TEXT NOT NULL DEFAULT '';
ALTER TABLE forced_spins ADD COLUMN board TEXT NOT NULL DEFAULT '';
ALTER TABLE forced_spins ADD COLUMN picks TEXT NOT NULL DEFAULT '';
)SQL"},
    // The free rewards: the daily bonus run, the daily free wheel, the timed
    // chest, the treasure vault and the bonus clock a --dev server may move;
    // and the lucky chest's wins for its ranking.
    {11, R"SQL(
CREATE TABLE player_bonuses (
  player_id {BIGINT} PRIMARY KEY REFERENCES players(id),
  daily_last_day {BIGINT} NOT NULL,
  daily_run INTEGER NOT NULL,
  wheel_last_day {BIGINT} NOT NULL,
  chest_count INTEGER NOT NULL,
  chest_ready_at {BIGINT} NOT NULL,
  vault {BIGINT} NOT NULL,
  clock_offset {BIGINT} NOT NULL
);
CREATE TABLE lucky_chest_wins (
  id {ID},
  player_id {BIGINT} NOT NULL REFERENCES players(id),
  kind INTEGER NOT NULL,
  amount {BIGINT} NOT NULL,
  created_at {BIGINT} NOT NULL
);
CREATE INDEX lucky_chest_wins_rank ON lucky_chest_wins(kind, amount);
)SQL"},
    // Rounds keep the reply as bytes (a BLOB, half the hex text it was; on
    // SQLite older rows stay hex text and read as before), and their amounts
    // in 32 bits on PostgreSQL, as the client keeps them.
    {14, "SELECT 1;",
     R"SQL(
ALTER TABLE spin_rounds ALTER COLUMN reply TYPE BYTEA USING decode(reply, 'hex'),
  ALTER COLUMN bet TYPE INTEGER, ALTER COLUMN staked TYPE INTEGER,
  ALTER COLUMN gems_spent TYPE INTEGER, ALTER COLUMN win TYPE INTEGER;
)SQL"},
    // Older rounds move to an archive file (tidemarrow-archive): one row per
    // move, so a dispute knows which archive holds a round.
    {15, R"SQL(
CREATE TABLE round_archive (
  id {ID},
  archive TEXT NOT NULL,
  first_round {BIGINT} NOT NULL,
  last_round {BIGINT} NOT NULL,
  rounds {BIGINT} NOT NULL,
  older_than {BIGINT} NOT NULL,
  moved_at {BIGINT} NOT NULL
);
)SQL"},
    // Jackpot shares apart from the pools: one counter per pool and database
    // session, folded into the pool (one ledger row counting its spins) by a
    // win or by the housekeeper. Rows from before held one spin each.
    {16, R"SQL(
CREATE TABLE jackpot_shards (
  classic INTEGER NOT NULL,
  level INTEGER NOT NULL,
  shard {BIGINT} NOT NULL,
  amount {BIGINT} NOT NULL,
  spins {BIGINT} NOT NULL,
  PRIMARY KEY (classic, level, shard)
);
ALTER TABLE jackpot_ledger ADD COLUMN spins {BIGINT} NOT NULL DEFAULT 0;
UPDATE jackpot_ledger SET spins = 1 WHERE reason = 'contribution';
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
    // Failed account logins per e-mail and per address, shared by every
    // process on the database: failures in a row and the last one's time (ms).
    {17, R"SQL(
CREATE TABLE login_attempts (
  attempt_key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX login_attempts_last ON login_attempts(last_at);
)SQL",
     R"SQL(
CREATE TABLE login_attempts (
  attempt_key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last_at BIGINT NOT NULL
);
CREATE INDEX login_attempts_last ON login_attempts(last_at);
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
    // The writer checkpoints by itself only when the log grows past about
    // 32 MB; the thread below does it four times a second meanwhile.
    db->all_.back()->execScript("PRAGMA wal_autocheckpoint=8000");
    db->checkpointer_ = std::thread([raw = db.get(), path] { raw->checkpoints(path); });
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

Database::~Database() {
  if (checkpointer_.joinable()) {
    {
      MutexLock lock(cpMutex_);
      cpStop_ = true;
    }
    cpCv_.notify_all();
    checkpointer_.join();
  }
  auto [groups, requests] = groupFigures();
  if (groups) GS_LOG_INFO("database: %llu group commits held %llu requests", static_cast<unsigned long long>(groups),
                          static_cast<unsigned long long>(requests));
}

void Database::checkpoints(const std::string& path) {
  std::unique_ptr<Connection> c;
  for (;;) {
    {
      MutexLock lock(cpMutex_);
      if (!cpStop_) cpCv_.wait_for(cpMutex_, std::chrono::milliseconds(250));
      if (cpStop_) return;
    }
    try {
      if (!c) c = openSqlite(path);
      // PASSIVE never waits for the writer or blocks it.
      c->execScript("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const std::exception& e) {
      GS_LOG_WARN("database: background checkpoint failed (the writer checkpoints by itself): %s", e.what());
      c.reset();
    }
  }
}

Database::Lease::~Lease() {
  if (c_) db_->giveBack(c_);
}

// One request waiting for, or running in, a group. Its fields are guarded
// by the Database's mutex_ once it is queued.
struct Database::Job {
  const std::function<void(Connection&)>* fn;
  bool done = false;
  std::exception_ptr failure;  // its own, or its group's
  std::condition_variable_any wake;
};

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
    // A queued request takes the connection to run the next group.
    if (!queue_.empty()) queue_.front()->wake.notify_one();
  }
  cv_.notify_one();
}

int Database::waitingForGroup() {
  MutexLock lock(mutex_);
  return static_cast<int>(queue_.size());
}

std::pair<uint64_t, uint64_t> Database::groupFigures() {
  MutexLock lock(mutex_);
  return {groups_, grouped_};
}

void Database::inGroup(const std::function<void(Connection&)>& fn) {
  if (dialect_ != Dialect::Sqlite || groupLimit_ <= 1) {
    Lease c = acquire();
    inTransaction(*c, [&] { fn(*c); });
    return;
  }
  Job me;
  me.fn = &fn;
  Connection* c = nullptr;
  {
    MutexLock lock(mutex_);
    queue_.push_back(&me);
    // Either another thread runs this request in its group, or the
    // connection comes free and this thread runs the next group itself.
    while (!me.done && free_.empty()) me.wake.wait(mutex_);
    if (!me.done) {
      c = free_.back();
      free_.pop_back();
    }
  }
  if (c) {
    struct Hold {
      Database* db;
      Connection* c;
      ~Hold() { db->giveBack(c); }
    } hold{this, c};
    runGroups(*c, me);
  }
  MutexLock lock(mutex_);
  while (!me.done) me.wake.wait(mutex_);  // not reached: runGroups ends with me done
  if (me.failure) std::rethrow_exception(me.failure);
}

void Database::runGroups(Connection& c, Job& me) {
  bool mine = false;
  while (!mine) {
    std::vector<Job*> group;  // run and kept, waiting for the commit
    std::vector<Job*> failed;  // answered with their own error at the end
    std::exception_ptr lost;
    try {
      c.begin();
    } catch (...) {
      // No transaction: this thread's own request fails; the queued ones wait for the next.
      MutexLock lock(mutex_);
      queue_.erase(std::find(queue_.begin(), queue_.end(), &me));
      me.failure = std::current_exception();
      me.done = true;
      return;
    }
    for (;;) {
      Job* job = nullptr;
      {
        MutexLock lock(mutex_);
        if (!queue_.empty() && static_cast<int>(group.size() + failed.size()) < groupLimit_) {
          job = queue_.front();
          queue_.erase(queue_.begin());
        }
      }
      if (!job) break;
      // The first request kept needs no savepoint: its failure rolls back
      // a transaction that holds nothing else.
      const bool bare = group.empty();
      try {
        if (!bare) c.exec("SAVEPOINT request");
        (*job->fn)(c);
        if (!bare) c.exec("RELEASE request");
        group.push_back(job);
      } catch (...) {
        job->failure = std::current_exception();
        failed.push_back(job);
        if (bare) {
          try {
            c.rollback();
            c.begin();
            continue;
          } catch (...) {
            lost = std::current_exception();
            break;
          }
        }
        // Only this request's writes go; the group goes on, unless SQLite
        // already ended the whole transaction (a full disk, an I/O error).
        bool ended = !c.transactionOpen();
        if (!ended) {
          try {
            c.exec("ROLLBACK TO request");
            c.exec("RELEASE request");
          } catch (...) {
            ended = true;
          }
        }
        if (ended) {
          lost = job->failure;
          break;
        }
      }
    }
    if (!lost) {
      try {
        c.commit();
      } catch (...) {
        lost = std::current_exception();
      }
    }
    if (lost) {
      try {
        c.rollback();
      } catch (...) {
      }
      if (!group.empty())
        GS_LOG_ERROR("database: a group of %d requests was rolled back; each is answered with an error",
                     static_cast<int>(group.size()));
    }
    MutexLock lock(mutex_);
    for (Job* j : group) j->failure = lost;
    for (std::vector<Job*>* list : {&group, &failed}) {
      for (Job* j : *list) {
        j->done = true;
        if (j == &me) mine = true;
        else j->wake.notify_one();
      }
    }
    ++groups_;
    grouped_ += group.size();
    if (queue_.empty() && !mine) {
      // Cannot happen: this thread's own request is queued until it runs.
      me.done = true;
      me.failure = std::make_exception_ptr(DbError("request lost from the group queue"));
      mine = true;
    }
  }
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
      c->execScript(expand(dialect_ == Dialect::Postgres && m.postgresSql ? m.postgresSql : m.sql, dialect_));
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
