// A small SQL layer over SQLite and PostgreSQL. Statements are written once
// with `?` placeholders and always bound as parameters, never spliced.
//
// Threads: a Connection is not thread-safe; it is used by one thread at a
// time, the one holding its Lease. The Database (one, owned by ServerApp and
// shared by every HTTP worker) is thread-safe: acquire() waits for a free
// connection. A thread holds at most one Lease at a time: the SQLite pool has
// a single connection, so a second acquire() on the same thread never returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include "server/ThreadSafety.h"

namespace gameserver {

enum class Dialect { Sqlite, Postgres };

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A unique or primary-key constraint refused a row.
struct DbConflict : DbError {
  using DbError::DbError;
};

// One bound parameter: null, integer, text or bytes (a BLOB on SQLite, a
// BYTEA on PostgreSQL, read back as "\\x" and hex there).
struct Param {
  enum Kind { Null, Int, Text, Blob } kind = Null;
  int64_t i = 0;
  std::string s;
  Param() = default;
  Param(int v) : kind(Int), i(v) {}
  Param(int64_t v) : kind(Int), i(v) {}
  Param(long long v) : kind(Int), i(static_cast<int64_t>(v)) {}
  Param(const std::string& v) : kind(Text), s(v) {}
  Param(const char* v) : kind(Text), s(v) {}
  static Param blob(const uint8_t* data, size_t size) {
    Param p;
    p.kind = Blob;
    p.s.assign(reinterpret_cast<const char*>(data), size);
    return p;
  }
};
using Params = std::vector<Param>;

struct Row {
  std::vector<std::optional<std::string>> cols;
  bool isNull(size_t i) const { return !cols.at(i).has_value(); }
  int64_t getInt(size_t i) const;
  std::string getText(size_t i) const { return cols.at(i).value_or(std::string()); }
};
using Rows = std::vector<Row>;

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  // Statements usually come as literals: those are taken as they are, with
  // no copy into a string on every call.
  void exec(const char* sql, const Params& params = {}) { execText(sql, params); }
  void exec(const std::string& sql, const Params& params = {}) { execText(sql, params); }
  Rows query(const char* sql, const Params& params = {}) { return queryText(sql, params); }
  Rows query(const std::string& sql, const Params& params = {}) { return queryText(sql, params); }
  // Two reads in one exchange where the backend can (a PostgreSQL pipeline,
  // with whatever waits to be sent): the second runs after the first, in
  // the same transaction. Both texts are null-terminated.
  std::pair<Rows, Rows> queryTwo(std::string_view first, const Params& firstParams, std::string_view second,
                                 const Params& secondParams) {
    count(first);
    count(second);
    std::pair<Rows, Rows> rows;
    runTwo(first, firstParams, &rows.first, second, secondParams, &rows.second);
    return rows;
  }
  // A read whose rows go to `out` once sent: on PostgreSQL it waits, as
  // writes do, for the next exchange (sendQueued(), a read, or COMMIT);
  // elsewhere it runs at once. The values are copied; out must outlive it.
  void queueRead(std::string_view sql, const Params& params, Rows* out) {
    count(sql);
    runQueued(sql, params, out);
  }
  // Sends whatever waits, in one exchange.
  virtual void sendQueued() {}
  // Statements waiting to be sent (PostgreSQL), and a way to drop the last
  // of them unsent: the writes of a request that failed before they left.
  virtual size_t waiting() const { return 0; }
  virtual void dropWaiting(size_t keep) { (void)keep; }
  // Statements run through exec() and query() so far (benchmarks count a spin's).
  uint64_t statements() const { return statements_; }
  // Exchanges with the database server so far: on PostgreSQL one per
  // pipeline or lone statement sent and answered; elsewhere every statement.
  virtual uint64_t roundTrips() const { return statements_; }
  // Of those statements, the ones that may have written (all but plain SELECTs): what
  // was read before is still current while this stays the same.
  uint64_t writes() const { return writes_; }
  // Runs a script of statements without parameters (migrations).
  virtual void execScript(const std::string& sql) = 0;
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // Inside a transaction (SQLite ends one by itself after some errors).
  virtual bool transactionOpen() const = 0;
  // SQLite: this connection no longer checkpoints by itself after a commit
  // and counts the write-ahead log's frames instead; the owner checkpoints.
  virtual void checkpointByHand() {}
  // SQLite: frames in the write-ahead log after this connection's last commit
  // (checkpointByHand only; 0 elsewhere).
  virtual int64_t walFrames() const { return 0; }
  // SQLite: a checkpoint that waits for no one; the frames in the log and
  // those copied into the database so far ({0, 0} elsewhere, or when busy).
  virtual std::pair<int64_t, int64_t> checkpointPassive() { return {0, 0}; }

 protected:
  // One statement with bound parameters; rows collected when asked for.
  // sql.data() is null-terminated (a literal or a string's text).
  virtual void run(std::string_view sql, const Params& params, Rows* rows) = 0;
  virtual void runQueued(std::string_view sql, const Params& params, Rows* out) { run(sql, params, out); }
  virtual void runTwo(std::string_view a, const Params& pa, Rows* ra, std::string_view b, const Params& pb, Rows* rb) {
    run(a, pa, ra);
    run(b, pb, rb);
  }

 private:
  void execText(std::string_view sql, const Params& params) {
    count(sql);
    run(sql, params, nullptr);
  }
  Rows queryText(std::string_view sql, const Params& params) {
    count(sql);
    Rows rows;
    run(sql, params, &rows);
    return rows;
  }
  void count(std::string_view sql) {
    ++statements_;
    if (sql.compare(0, 7, "SELECT ") != 0) ++writes_;
  }
  uint64_t statements_ = 0, writes_ = 0;
};

std::unique_ptr<Connection> openSqlite(const std::string& path);
std::unique_ptr<Connection> openPostgres(const std::string& url);

// A fixed pool of connections plus the schema. SQLite gets one connection
// (one writer); PostgreSQL several. The Database owns the connections; a
// Lease lends one and gives it back when dropped, and must not outlive it.
class Database {
 public:
  // url: "sqlite:PATH" or "postgresql://..." / "postgres://...".
  static std::unique_ptr<Database> open(const std::string& url, int poolSize = 8);
  ~Database();

  Dialect dialect() const { return dialect_; }
  int schemaVersion();
  // The version the migrations built into this server bring a database to.
  static int latestSchemaVersion();

  class Lease {
   public:
    Lease(Database* db, Connection* c) : db_(db), c_(c) {}
    Lease(Lease&& o) noexcept : db_(o.db_), c_(o.c_) { o.c_ = nullptr; }
    Lease(const Lease&) = delete;
    ~Lease();
    Connection* operator->() const { return c_; }
    Connection& operator*() const { return *c_; }

   private:
    Database* db_;
    Connection* c_;
  };
  // Waits until a connection is free.
  Lease acquire() GS_EXCLUDES(mutex_);

  // Runs fn as one request's transaction and returns once it is committed.
  // On SQLite with a group limit above 1 the requests of many players share
  // one transaction (group commit), run by the Database's writer thread: it
  // takes every request queued meanwhile, each in its own savepoint, up to
  // the limit, then commits once. A request that throws undoes only its own
  // savepoint; a commit that fails, or a transaction SQLite ended by itself,
  // is thrown to every request in it. Elsewhere it is inTransaction on a
  // leased connection. fn may run on another thread while the caller waits;
  // callers serialise one player's requests themselves and take no lease
  // inside fn.
  void inGroup(const std::function<void(Connection&)>& fn) GS_EXCLUDES(mutex_);
  // The same without waiting: with groupsOnWriter() fn runs on the writer
  // thread in the next group, then done runs there once that group is
  // committed or rolled back, with the request's failure (null when stored);
  // done runs after the connection is given back, so it may lease it, but it
  // must not wait for another group. Elsewhere both run on the caller first.
  void submit(std::function<void(Connection&)> fn, std::function<void(std::exception_ptr)> done) GS_EXCLUDES(mutex_);
  // How a request submitted with reads ahead is called.
  enum class Ahead {
    Queue,  // queue the first reads (Connection::queueRead) and nothing else
    Sent,   // the reads queued before are answered: go on from them
    None,   // no reads were queued: read everything
  };
  // The same for a request whose first reads can be sent ahead. With
  // groupsAhead() the requests of a group (different players) share one
  // transaction on a connection of the pool: all their first reads go in
  // one exchange, then each request runs, then COMMIT sends the writes of
  // all: two round trips for the whole group. A request that throws before
  // any of its writes left fails alone (they are dropped); a database error (the
  // transaction is lost) rolls the group back and runs each request again
  // alone (Ahead::None), so fn must be safe to run again; so does one that
  // throws after some of its writes were sent. Elsewhere it is
  // submit() with Ahead::None.
  // A group's first reads go in the order of `lockOrder` (the player id), so
  // two servers' groups on one database take their players' locks in the
  // same order and never wait for each other in a circle.
  void submitAhead(std::function<void(Connection&, Ahead)> fn, std::function<void(std::exception_ptr)> done,
                   int64_t lockOrder = 0) GS_EXCLUDES(mutex_);
  // The writer answers each group's requests (their `done`) inside one call
  // of scope, which must call what it is given exactly once (the HTTP layer
  // hands the group's answers over together). Set before any request runs.
  using AnswerScope = std::function<void(const std::function<void()>& answers)>;
  void setAnswerScope(AnswerScope scope) { answerScope_ = std::move(scope); }
  // Requests go to the writer thread (submit) rather than each running on its caller.
  bool groupsOnWriter() const { return dialect_ == Dialect::Sqlite && groupLimit_ > 1; }
  // PostgreSQL: requests submitted with reads ahead run in groups (submitAhead).
  bool groupsAhead() const { return dialect_ == Dialect::Postgres && groupLimit_ > 1; }
  // Requests per group commit (1: each commits alone); on PostgreSQL for
  // submitAhead. Set before any request runs.
  void setGroupLimit(int n) { groupLimit_ = n < 1 ? 1 : n; }
  int groupLimit() const { return groupLimit_; }
  // Requests queued for the next group.
  int waitingForGroup() GS_EXCLUDES(mutex_);
  // Groups committed so far and the requests they held (for figures).
  std::pair<uint64_t, uint64_t> groupFigures() GS_EXCLUDES(mutex_);
  // The most requests one group has held so far.
  uint64_t largestGroup() GS_EXCLUDES(mutex_);

 private:
  struct Job;
  Database() = default;
  void migrate();
  void giveBack(Connection* c) GS_EXCLUDES(mutex_);
  // The writer thread: runs queued requests in groups until stopped and drained.
  void writer() GS_EXCLUDES(mutex_);
  // One group on c: its requests, each with its failure set (null: stored).
  std::vector<std::unique_ptr<Job>> runGroup(Connection& c) GS_EXCLUDES(mutex_);
  // PostgreSQL: threads running groups of submitAhead requests, each on a
  // connection leased per group.
  void runner() GS_EXCLUDES(mutex_);
  void runAheadGroup(Connection& c, std::vector<std::unique_ptr<Job>>& group);
  // Answers a group's requests (their `done`), inside the answer scope.
  void answer(std::vector<std::unique_ptr<Job>>& finished);
  std::unique_ptr<Job> takeJob(size_t taken) GS_REQUIRES(mutex_);

  Dialect dialect_ = Dialect::Sqlite;
  std::vector<std::unique_ptr<Connection>> all_;  // set up before any thread shares the Database
  Mutex mutex_;
  std::vector<Connection*> free_ GS_GUARDED_BY(mutex_);
  std::condition_variable_any cv_;
  // SQLite: whoever waits for the one connection gets it in turn (tickets),
  // so neither the writer nor a login can be starved by the other.
  uint64_t nextTicket_ GS_GUARDED_BY(mutex_) = 0, serving_ GS_GUARDED_BY(mutex_) = 0;
  std::deque<std::unique_ptr<Job>> queue_ GS_GUARDED_BY(mutex_);  // requests waiting for a group
  uint64_t groups_ GS_GUARDED_BY(mutex_) = 0, grouped_ GS_GUARDED_BY(mutex_) = 0, largest_ GS_GUARDED_BY(mutex_) = 0;
  int groupLimit_ = 32;
  AnswerScope answerScope_;
  std::thread writer_;  // started by the first submit
  std::vector<std::thread> runners_ GS_GUARDED_BY(mutex_);  // PostgreSQL, started by the first submitAhead
  int runnersWaiting_ GS_GUARDED_BY(mutex_) = 0, runnersBusy_ GS_GUARDED_BY(mutex_) = 0;
  bool writerStop_ GS_GUARDED_BY(mutex_) = false;
  bool writerWaiting_ GS_GUARDED_BY(mutex_) = false;
  std::condition_variable_any writerCv_;
  // SQLite: copies the write-ahead log into the database file on a
  // connection of its own, so the writer only finishes the last frames.
  void checkpoints(const std::string& path);
  // On the writer, between groups: lets the log start again from its
  // beginning once the background thread has copied nearly all of it.
  void finishCheckpoint(Connection& c);
  std::atomic<int64_t> bgLog_{0}, bgCopied_{0};  // the background thread's last pass
  std::thread checkpointer_;
  Mutex cpMutex_;
  bool cpStop_ GS_GUARDED_BY(cpMutex_) = false;
  std::condition_variable_any cpCv_;
};

// Runs fn inside a transaction; commits on return, rolls back on throw.
template <typename Fn>
auto inTransaction(Connection& c, Fn&& fn) -> decltype(fn()) {
  c.begin();
  try {
    if constexpr (std::is_void_v<decltype(fn())>) {
      fn();
      c.commit();
    } else {
      auto r = fn();
      c.commit();
      return r;
    }
  } catch (...) {
    try {
      c.rollback();
    } catch (...) {
    }
    throw;
  }
}

// Secrets stay out of logs: the URL with any password masked.
std::string redactDbUrl(const std::string& url);

}  // namespace gameserver
