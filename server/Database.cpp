#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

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
    // The writer never copies the whole log itself (a copy and two disk
    // syncs while every request waits): the thread below does, and the
    // writer only finishes the last frames so the log can start again.
    db->all_.back()->checkpointByHand();
    db->checkpointer_ = std::thread([raw = db.get(), path] {
      nameThisThread("tm-checkpoint");
      raw->checkpoints(path);
    });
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
  std::vector<std::thread> runners;
  {
    MutexLock lock(mutex_);
    runners.swap(runners_);
    if (!runners.empty()) writerStop_ = true;
  }
  writerCv_.notify_all();
  for (std::thread& t : runners) t.join();  // after the requests still queued
  if (writer_.joinable()) {
    {
      MutexLock lock(mutex_);
      writerStop_ = true;
    }
    writerCv_.notify_all();
    writer_.join();  // after the requests still queued
  }
  if (checkpointer_.joinable()) {
    {
      MutexLock lock(cpMutex_);
      cpStop_ = true;
    }
    cpCv_.notify_all();
    checkpointer_.join();
  }
  auto [groups, requests] = groupFigures();
  if (groups)
    GS_LOG_INFO("database: %llu group commits held %llu requests (at most %llu in one)",
                static_cast<unsigned long long>(groups), static_cast<unsigned long long>(requests),
                static_cast<unsigned long long>(largestGroup()));
}

namespace {
// The log starts again from its beginning once it holds this many frames
// (4 KiB pages: about 64 MB) and a checkpoint has copied all of them.
constexpr int64_t kWalCycleFrames = 16000;
// Frames the writer copies itself to finish a cycle: a few milliseconds at most.
constexpr int64_t kWalFinishFrames = 400;
// Past this the writer copies the whole log itself, however long it takes,
// so a background thread that fails cannot let the file grow without bound.
constexpr int64_t kWalHardLimitFrames = 64000;
}  // namespace

void Database::checkpoints(const std::string& path) {
  std::unique_ptr<Connection> c;
  for (;;) {
    {
      // Under steady writes the passes come closer: the writer finishes a
      // cycle only when the last pass got near the log's end, and a pass
      // 100 ms old is thousands of frames behind it.
      const bool busy = bgLog_ >= kWalCycleFrames / 2;
      MutexLock lock(cpMutex_);
      if (!cpStop_) cpCv_.wait_for(cpMutex_, std::chrono::milliseconds(busy ? 5 : 100));
      if (cpStop_) return;
    }
    try {
      if (!c) c = openSqlite(path);
      // PASSIVE never waits for the writer or blocks it; the frames written
      // meanwhile are copied by the next pass.
      for (int pass = 0; pass < 4; ++pass) {
        auto [log, copied] = c->checkpointPassive();
        bgLog_ = log;
        bgCopied_ = copied;
        if (copied >= log) break;
      }
    } catch (const std::exception& e) {
      GS_LOG_WARN("database: background checkpoint failed (the writer checkpoints by itself): %s", e.what());
      c.reset();
    }
  }
}

void Database::finishCheckpoint(Connection& c) {
  const int64_t frames = c.walFrames();
  if (frames < kWalCycleFrames) return;
  // The background's figures are of this same log while they are not past it.
  const int64_t log = bgLog_, copied = bgCopied_;
  const bool nearlyCopied = log <= frames && copied + kWalFinishFrames >= frames;
  if (!nearlyCopied && frames < kWalHardLimitFrames) return;
  try {
    c.checkpointPassive();
  } catch (const std::exception& e) {
    GS_LOG_WARN("database: checkpoint failed: %s", e.what());
  }
}

Database::Lease::~Lease() {
  if (c_) db_->giveBack(c_);
}

// One request queued for, or run in, a group.
struct Database::Job {
  std::function<void(Connection&)> fn;
  std::function<void(Connection&, Ahead)> ahead;  // submitAhead's, in place of fn
  int64_t lockOrder = 0;
  std::function<void(std::exception_ptr)> done;
  std::exception_ptr failure;  // its own, or its group's
};

Database::Lease Database::acquire() {
  MutexLock lock(mutex_);
  if (dialect_ == Dialect::Sqlite) {
    const uint64_t ticket = nextTicket_++;
    while (free_.empty() || serving_ != ticket) cv_.wait(mutex_);
    ++serving_;
  } else {
    while (free_.empty()) cv_.wait(mutex_);
  }
  Connection* c = free_.back();
  free_.pop_back();
  return Lease(this, c);
}

void Database::giveBack(Connection* c) {
  // Between transactions, while this thread still has the connection.
  if (dialect_ == Dialect::Sqlite && !c->transactionOpen()) finishCheckpoint(*c);
  {
    MutexLock lock(mutex_);
    free_.push_back(c);
  }
  // SQLite: the one whose turn it is may be any of those waiting.
  if (dialect_ == Dialect::Sqlite) cv_.notify_all();
  else cv_.notify_one();
}

int Database::waitingForGroup() {
  MutexLock lock(mutex_);
  return static_cast<int>(queue_.size());
}

std::pair<uint64_t, uint64_t> Database::groupFigures() {
  MutexLock lock(mutex_);
  return {groups_, grouped_};
}

uint64_t Database::largestGroup() {
  MutexLock lock(mutex_);
  return largest_;
}

void Database::inGroup(const std::function<void(Connection&)>& fn) {
  if (!groupsOnWriter()) {
    Lease c = acquire();
    inTransaction(*c, [&] { fn(*c); });
    return;
  }
  struct Wait {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr failure;
  } w;
  submit([&fn](Connection& c) { fn(c); },
         [&w](std::exception_ptr e) {
           // Notified under the lock: the waiter's frame may go the moment it sees done.
           std::lock_guard<std::mutex> g(w.m);
           w.failure = std::move(e);
           w.done = true;
           w.cv.notify_one();
         });
  std::unique_lock<std::mutex> g(w.m);
  w.cv.wait(g, [&w] { return w.done; });
  if (w.failure) std::rethrow_exception(w.failure);
}

void Database::submit(std::function<void(Connection&)> fn, std::function<void(std::exception_ptr)> done) {
  if (!groupsOnWriter()) {
    // No writer thread here: the request runs on its caller, alone.
    std::exception_ptr failure;
    try {
      Lease c = acquire();
      inTransaction(*c, [&] { fn(*c); });
    } catch (...) {
      failure = std::current_exception();
    }
    if (done) done(failure);
    return;
  }
  auto job = std::make_unique<Job>();
  job->fn = std::move(fn);
  job->done = std::move(done);
  bool wake = false;
  {
    MutexLock lock(mutex_);
    if (!writer_.joinable()) writer_ = std::thread([this] {
        nameThisThread("tm-writer");
        writer();
      });
    queue_.push_back(std::move(job));
    wake = writerWaiting_;
  }
  if (wake) writerCv_.notify_one();
}

void Database::submitAhead(std::function<void(Connection&, Ahead)> fn, std::function<void(std::exception_ptr)> done,
                           int64_t lockOrder) {
  if (!groupsAhead()) {
    submit([fn = std::move(fn)](Connection& c) { fn(c, Ahead::None); }, std::move(done));
    return;
  }
  auto job = std::make_unique<Job>();
  job->ahead = std::move(fn);
  job->done = std::move(done);
  job->lockOrder = lockOrder;
  bool wake = false;
  {
    MutexLock lock(mutex_);
    if (runners_.empty()) {
      // One per connection: each waits out its group's two round trips
      // while the database server works on it; the next group gathers meanwhile.
      const size_t n = all_.size();
      for (size_t i = 0; i < n; ++i)
        runners_.emplace_back([this] {
          nameThisThread("tm-group");
          runner();
        });
    }
    queue_.push_back(std::move(job));
    // While a group runs, the next gathers: another runner starts only when
    // none is busy or enough wait, so that groups grow with the load.
    wake = runnersWaiting_ > 0 &&
           (runnersBusy_ == 0 || queue_.size() >= static_cast<size_t>(std::max(2, groupLimit_ / 4)));
  }
  if (wake) writerCv_.notify_one();
}

std::unique_ptr<Database::Job> Database::takeJob(size_t taken) {
  if (queue_.empty() || taken >= static_cast<size_t>(groupLimit_)) return nullptr;
  std::unique_ptr<Job> j = std::move(queue_.front());
  queue_.pop_front();
  return j;
}

void Database::runner() {
  for (;;) {
    {
      MutexLock lock(mutex_);
      while (queue_.empty() && !writerStop_) {
        ++runnersWaiting_;
        writerCv_.wait(mutex_);
        --runnersWaiting_;
      }
      if (queue_.empty()) return;  // stopped, and nothing is left
    }
    std::vector<std::unique_ptr<Job>> group;
    {
      // Requests queue up while the connection is awaited and join this group.
      Lease c = acquire();
      {
        MutexLock lock(mutex_);
        while (auto j = takeJob(group.size())) group.push_back(std::move(j));
        if (group.empty()) continue;  // another runner took them
        ++runnersBusy_;
      }
      runAheadGroup(*c, group);
    }
    answer(group);  // the connection given back: a `done` may lease one
    MutexLock lock(mutex_);
    --runnersBusy_;
  }
}

void Database::runAheadGroup(Connection& c, std::vector<std::unique_ptr<Job>>& group) {
  auto alone = [&] {
    for (auto& j : group) {
      j->failure = nullptr;
      try {
        inTransaction(c, [&] { j->ahead(c, Ahead::None); });
      } catch (...) {
        j->failure = std::current_exception();
      }
    }
  };
  if (group.size() == 1) {
    alone();  // as few round trips
  } else {
    std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a->lockOrder < b->lockOrder; });
    try {
      c.begin();
      for (auto& j : group) j->ahead(c, Ahead::Queue);
      c.sendQueued();
      // No savepoints: each would be a subtransaction on the server. A
      // request that fails before any of its writes left drops them.
      for (auto& j : group) {
        const uint64_t trips = c.roundTrips();
        const size_t waiting = c.waiting();
        try {
          j->ahead(c, Ahead::Sent);
        } catch (const DbError&) {
          throw;
        } catch (...) {
          if (c.roundTrips() != trips) throw;
          j->failure = std::current_exception();
          c.dropWaiting(waiting);
        }
      }
      c.commit();
    } catch (...) {
      // A statement failed, whose request the pipeline does not say, and
      // the transaction with it: each request runs again, alone.
      std::string why = "not a standard exception";
      try {
        throw;
      } catch (const std::exception& e) {
        why = e.what();
      } catch (...) {
      }
      GS_LOG_WARN("database: a group of %d requests failed (%s); each runs again alone",
                  static_cast<int>(group.size()), why.c_str());
      try {
        c.rollback();
      } catch (...) {
      }
      alone();
    }
  }
  MutexLock lock(mutex_);
  ++groups_;
  grouped_ += group.size();
  largest_ = std::max<uint64_t>(largest_, group.size());
}

void Database::answer(std::vector<std::unique_ptr<Job>>& finished) {
  bool answered = false;
  auto answerAll = [&] {
    answered = true;
    for (auto& j : finished) {
      try {
        if (j->done) j->done(j->failure);
      } catch (const std::exception& e) {
        GS_LOG_ERROR("database: answering a request after its group failed: %s", e.what());
      } catch (...) {
        GS_LOG_ERROR("database: answering a request after its group failed");
      }
    }
  };
  try {
    if (answerScope_) answerScope_(answerAll);
    else answerAll();
  } catch (...) {
    GS_LOG_ERROR("database: the answers' scope failed; the group is answered without it");
  }
  // Every request is answered, whatever the scope did.
  if (!answered) answerAll();
}

void Database::writer() {
  for (;;) {
    Connection* c = nullptr;
    {
      MutexLock lock(mutex_);
      while (queue_.empty() && !writerStop_) {
        writerWaiting_ = true;
        writerCv_.wait(mutex_);
        writerWaiting_ = false;
      }
      if (queue_.empty()) return;  // stopped, and nothing is left
      // The connection in turn: requests queue up meanwhile and join this group.
      const uint64_t ticket = nextTicket_++;
      while (free_.empty() || serving_ != ticket) cv_.wait(mutex_);
      ++serving_;
      c = free_.back();
      free_.pop_back();
    }
    std::vector<std::unique_ptr<Job>> finished;
    try {
      finished = runGroup(*c);
    } catch (...) {
      // runGroup answers every job it took; nothing else can reach here.
    }
    giveBack(c);
    answer(finished);
  }
}

std::vector<std::unique_ptr<Database::Job>> Database::runGroup(Connection& c) {
  std::vector<std::unique_ptr<Job>> group;   // run and kept, waiting for the commit
  std::vector<std::unique_ptr<Job>> failed;  // answered with their own error
  auto next = [&]() -> std::unique_ptr<Job> {
    MutexLock lock(mutex_);
    return takeJob(group.size() + failed.size());
  };
  try {
    c.begin();
  } catch (...) {
    // No transaction: the first request fails; the others wait for the next group.
    if (auto j = next()) {
      j->failure = std::current_exception();
      failed.push_back(std::move(j));
    }
    return failed;
  }
  std::exception_ptr lost;
  while (auto job = next()) {
    // The first request kept needs no savepoint: its failure rolls back
    // a transaction that holds nothing else.
    const bool bare = group.empty();
    try {
      if (!bare) c.exec("SAVEPOINT request");
      job->fn(c);
      if (!bare) c.exec("RELEASE request");
      group.push_back(std::move(job));
    } catch (...) {
      job->failure = std::current_exception();
      failed.push_back(std::move(job));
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
        lost = failed.back()->failure;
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
    for (auto& j : group) j->failure = lost;
  }
  {
    MutexLock lock(mutex_);
    ++groups_;
    grouped_ += group.size();
    largest_ = std::max<uint64_t>(largest_, group.size());
  }
  for (auto& j : failed) group.push_back(std::move(j));
  return group;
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
