#include <sqlite3.h>

#include <string_view>
#include <unordered_map>

#include "server/Db.h"

namespace gameserver {
namespace {

// Process-wide, before SQLite starts: no allocation statistics, which take a
// global mutex around every allocation SQLite makes. (Once SQLite has
// started, sqlite3_config refuses and nothing changes.)
const bool kConfigured = [] {
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return true;
}();

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    (void)kConfigured;
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("cannot open SQLite database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    execScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  }
  ~SqliteConnection() override {
    for (auto& kv : cache_) sqlite3_finalize(kv.second);
    for (sqlite3_stmt* st : {begin_, commit_, rollback_}) sqlite3_finalize(st);
    if (db_) sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }

  void execScript(const std::string& sql) override {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw DbError("SQLite: " + msg);
    }
  }

  // IMMEDIATE takes the write lock up front, so two writers never deadlock
  // on an upgrade from a read lock.
  void begin() override { step(begin_, "BEGIN IMMEDIATE"); }
  void commit() override { step(commit_, "COMMIT"); }
  void rollback() override {
    if (!sqlite3_get_autocommit(db_)) step(rollback_, "ROLLBACK");
  }
  bool transactionOpen() const override { return !sqlite3_get_autocommit(db_); }

  void checkpointByHand() override {
    // Replaces the automatic checkpoint, which would copy and sync on the
    // committing thread.
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int frames) {
          static_cast<SqliteConnection*>(self)->walFrames_ = frames;
          return SQLITE_OK;
        },
        this);
  }
  int64_t walFrames() const override { return walFrames_; }
  std::pair<int64_t, int64_t> checkpointPassive() override {
    int log = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    if (rc == SQLITE_BUSY) return {0, 0};
    if (rc != SQLITE_OK) throw DbError(std::string("SQLite checkpoint: ") + sqlite3_errmsg(db_));
    return {log, copied};
  }

 private:
  // A statement of the transaction itself, prepared once.
  void step(sqlite3_stmt*& st, const char* sql) {
    if (!st && sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
      throw DbError(std::string("SQLite prepare: ") + sqlite3_errmsg(db_));
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
      sqlite3_reset(st);
      return;
    }
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_reset(st);
    throw DbError("SQLite: " + msg);
  }

  sqlite3_stmt* prepare(std::string_view sql) {
    // Most statements are literals: found by their address, checked by their
    // text (an address may come back holding another statement).
    auto known = byAddress_.find(sql.data());
    if (known != byAddress_.end() && known->second->first == sql) return known->second->second;
    std::string key(sql);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db_, key.c_str(), static_cast<int>(key.size()), &st, nullptr) != SQLITE_OK)
        throw DbError(std::string("SQLite prepare: ") + sqlite3_errmsg(db_));
      it = cache_.emplace(std::move(key), st).first;
    }
    // Texts built at run time would each leave an address behind: bounded.
    if (byAddress_.size() >= 4096) byAddress_.clear();
    byAddress_[sql.data()] = &*it;
    return it->second;
  }

  void run(std::string_view sql, const Params& params, Rows* rows) override {
    sqlite3_stmt* st = prepare(sql);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // The values stay in `params` until the statement is reset below, and
    // the bindings are cleared before the next run: no copies.
    for (size_t i = 0; i < params.size(); ++i) {
      int idx = static_cast<int>(i + 1);
      const Param& p = params[i];
      int rc = SQLITE_OK;
      if (p.kind == Param::Int) rc = sqlite3_bind_int64(st, idx, p.i);
      else if (p.kind == Param::Text) rc = sqlite3_bind_text(st, idx, p.s.data(), static_cast<int>(p.s.size()), SQLITE_STATIC);
      else if (p.kind == Param::Blob) rc = sqlite3_bind_blob(st, idx, p.s.data(), static_cast<int>(p.s.size()), SQLITE_STATIC);
      else rc = sqlite3_bind_null(st, idx);
      if (rc != SQLITE_OK) throw DbError(std::string("SQLite bind: ") + sqlite3_errmsg(db_));
    }
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc == SQLITE_ROW) {
        if (!rows) continue;
        Row r;
        int n = sqlite3_column_count(st);
        r.cols.reserve(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
          if (sqlite3_column_type(st, c) == SQLITE_NULL) {
            r.cols.emplace_back(std::nullopt);
          } else if (sqlite3_column_type(st, c) == SQLITE_BLOB) {
            const void* b = sqlite3_column_blob(st, c);
            int len = sqlite3_column_bytes(st, c);
            r.cols.emplace_back(std::string(static_cast<const char*>(b), static_cast<size_t>(len)));
          } else {
            const unsigned char* t = sqlite3_column_text(st, c);
            int len = sqlite3_column_bytes(st, c);
            r.cols.emplace_back(std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(len)));
          }
        }
        rows->push_back(std::move(r));
        continue;
      }
      std::string msg = sqlite3_errmsg(db_);
      int ext = sqlite3_extended_errcode(db_);
      sqlite3_reset(st);
      if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) throw DbConflict("SQLite: " + msg);
      throw DbError("SQLite: " + msg);
    }
    sqlite3_reset(st);
  }

  sqlite3* db_ = nullptr;
  int64_t walFrames_ = 0;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  std::unordered_map<const char*, std::pair<const std::string, sqlite3_stmt*>*> byAddress_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace

std::unique_ptr<Connection> openSqlite(const std::string& path) {
  return std::make_unique<SqliteConnection>(path);
}

}  // namespace gameserver
