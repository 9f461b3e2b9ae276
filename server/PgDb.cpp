#include <libpq-fe.h>

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "server/Db.h"

namespace gameserver {
namespace {

// `?` placeholders become $1, $2, ... Our statements hold no `?` in literals.
std::string numberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  for (char c : sql) {
    if (c == '?') out += "$" + std::to_string(++n);
    else out.push_back(c);
  }
  return out;
}

class PgConnection : public Connection {
 public:
  explicit PgConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
      if (conn_) PQfinish(conn_);
      conn_ = nullptr;
      throw DbError("cannot connect to PostgreSQL " + redactDbUrl(url) + ": " + msg);
    }
    execScript("SET client_min_messages TO WARNING");
  }
  ~PgConnection() override {
    if (conn_) PQfinish(conn_);
  }

  Dialect dialect() const override { return Dialect::Postgres; }
  uint64_t roundTrips() const override { return trips_; }

  void execScript(const std::string& sql) override {
    flush();
    reconnectIfLost();
    ++trips_;
    PGresult* res = PQexec(conn_, sql.c_str());
    check(res);
    PQclear(res);
  }

  // Inside a transaction, statements whose rows nobody reads (and BEGIN)
  // wait and go in one pipeline with the next statement that returns rows,
  // or with COMMIT: one round trip for all. An error among them surfaces
  // there, still inside the transaction, which then rolls back whole.
  void begin() override {
    flush();
    reconnectIfLost();
    Pending b;
    b.begin = true;
    pending_.push_back(std::move(b));
    open_ = true;
  }
  void commit() override {
    Pending c;
    c.text = "COMMIT";
    pending_.push_back(std::move(c));
    open_ = false;
    flush();
  }
  void rollback() override {
    open_ = false;
    // Nothing sent yet: the server never saw the transaction.
    bool sentBegin = !(pending_.size() && pending_.front().begin);
    pending_.clear();
    if (sentBegin && PQtransactionStatus(conn_) != PQTRANS_IDLE) execScript("ROLLBACK");
  }
  bool transactionOpen() const override { return open_ || PQtransactionStatus(conn_) != PQTRANS_IDLE; }

 private:
  void check(PGresult* res) {
    ExecStatusType st = PQresultStatus(res);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return;
    std::string msg = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    bool conflict = state && std::strcmp(state, "23505") == 0;
    PQclear(res);
    if (conflict) throw DbConflict("PostgreSQL: " + msg);
    throw DbError("PostgreSQL: " + msg);
  }

  // After a database restart the old connection is dead; try once more
  // before the next statement (never inside a transaction: that one failed).
  void reconnectIfLost() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    byAddress_.clear();
    prepared_.clear();  // a new session knows none of them
    PQreset(conn_);
    if (PQstatus(conn_) == CONNECTION_OK) execScriptRaw("SET client_min_messages TO WARNING");
  }
  void execScriptRaw(const std::string& sql) {
    PGresult* res = PQexec(conn_, sql.c_str());
    check(res);
    PQclear(res);
  }

  // A statement ready to send: a prepared one by name with its values, or plain text.
  struct Pending {
    bool begin = false;
    std::string name, text;
    std::vector<std::string> storage;
    std::vector<int> lengths, formats;
    std::vector<bool> nulls;
    bool binary = false;
    Rows* rows = nullptr;  // a queued read's
  };

  Pending bound(std::string_view sql, const Params& params) {
    Pending p;
    p.name = statement(sql, static_cast<int>(params.size()));
    p.storage.resize(params.size());
    // Bytes go in binary form; everything else as text.
    p.lengths.assign(params.size(), 0);
    p.formats.assign(params.size(), 0);
    p.nulls.assign(params.size(), false);
    for (size_t i = 0; i < params.size(); ++i) {
      const Param& v = params[i];
      if (v.kind == Param::Null) {
        p.nulls[i] = true;
        continue;
      }
      p.storage[i] = v.kind == Param::Int ? std::to_string(v.i) : v.s;
      if (v.kind == Param::Blob) {
        p.lengths[i] = static_cast<int>(p.storage[i].size());
        p.formats[i] = 1;
        p.binary = true;
      }
    }
    return p;
  }

  void send(const Pending& p, const std::vector<const char*>& values) {
    int ok = 0;
    if (p.begin) ok = PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
    else if (!p.text.empty()) ok = PQsendQueryParams(conn_, p.text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    else
      ok = PQsendQueryPrepared(conn_, p.name.c_str(), static_cast<int>(values.size()), values.data(),
                               p.binary ? p.lengths.data() : nullptr, p.binary ? p.formats.data() : nullptr, 0);
    if (!ok) throw DbError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
  }

  static std::vector<const char*> valuesOf(const Pending& p) {
    std::vector<const char*> v(p.storage.size());
    for (size_t i = 0; i < v.size(); ++i) v[i] = p.nulls[i] ? nullptr : p.storage[i].c_str();
    return v;
  }

  static void collect(PGresult* res, Rows* rows) {
    int n = PQntuples(res), m = PQnfields(res);
    rows->reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
      Row row;
      for (int c = 0; c < m; ++c) {
        if (PQgetisnull(res, r, c)) row.cols.emplace_back(std::nullopt);
        else row.cols.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<size_t>(PQgetlength(res, r, c))));
      }
      rows->push_back(std::move(row));
    }
  }

  // A statement sent after what waits, whose rows are wanted.
  struct Wanted {
    const Pending* p;
    Rows* rows;  // may be null: the answer is read and dropped
  };

  // Sends what waits and then `wanted` in one pipeline and reads every
  // answer; throws the first error after reading them all.
  void flush(const Wanted* wanted = nullptr, size_t nWanted = 0) {
    if (pending_.empty() && !nWanted) return;
    std::vector<Pending> batch = std::move(pending_);
    pending_.clear();
    ++trips_;
    if (batch.size() + nWanted == 1) {
      // One statement alone needs no pipeline.
      const Pending& p = nWanted ? *wanted[0].p : batch.front();
      PGresult* res = nullptr;
      if (p.begin) res = PQexec(conn_, "BEGIN");
      else if (!p.text.empty()) res = PQexec(conn_, p.text.c_str());
      else {
        std::vector<const char*> v = valuesOf(p);
        res = PQexecPrepared(conn_, p.name.c_str(), static_cast<int>(v.size()), v.data(),
                             p.binary ? p.lengths.data() : nullptr, p.binary ? p.formats.data() : nullptr, 0);
      }
      check(res);
      if (Rows* rows = nWanted ? wanted[0].rows : p.rows) collect(res, rows);
      PQclear(res);
      return;
    }
    if (!PQenterPipelineMode(conn_)) throw DbError(std::string("PostgreSQL pipeline: ") + PQerrorMessage(conn_));
    std::string error;
    bool conflict = false;
    try {
      for (const Pending& p : batch) send(p, valuesOf(p));
      for (size_t i = 0; i < nWanted; ++i) send(*wanted[i].p, valuesOf(*wanted[i].p));
      if (!PQpipelineSync(conn_)) throw DbError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
      const size_t sent = batch.size() + nWanted;
      for (size_t i = 0; i < sent; ++i) {
        PGresult* res = PQgetResult(conn_);
        if (!res) throw DbError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
        ExecStatusType st = PQresultStatus(res);
        Rows* rows = i >= batch.size() ? wanted[i - batch.size()].rows : batch[i].rows;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_PIPELINE_ABORTED && error.empty()) {
          error = PQresultErrorMessage(res);
          const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
          conflict = state && std::strcmp(state, "23505") == 0;
        } else if (st == PGRES_TUPLES_OK && rows) {
          collect(res, rows);
        }
        PQclear(res);
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);  // the end of this statement's answers
      }
      PGresult* sync = PQgetResult(conn_);  // PGRES_PIPELINE_SYNC
      if (sync) PQclear(sync);
    } catch (...) {
      PQexitPipelineMode(conn_);
      throw;
    }
    PQexitPipelineMode(conn_);
    if (!error.empty()) {
      if (conflict) throw DbConflict("PostgreSQL: " + error);
      throw DbError("PostgreSQL: " + error);
    }
  }

  void run(std::string_view sql, const Params& params, Rows* rows) override {
    if (pending_.empty()) reconnectIfLost();
    Pending p = bound(sql, params);
    if (!rows && open_) {
      pending_.push_back(std::move(p));
      return;
    }
    Wanted w{&p, rows};
    flush(&w, 1);
  }

  void runQueued(std::string_view sql, const Params& params, Rows* out) override {
    if (!open_) return run(sql, params, out);
    if (pending_.empty()) reconnectIfLost();
    Pending p = bound(sql, params);
    p.rows = out;
    pending_.push_back(std::move(p));
  }
  void sendQueued() override { flush(); }
  size_t waiting() const override { return pending_.size(); }
  void dropWaiting(size_t keep) override {
    if (keep < pending_.size()) pending_.resize(keep);
  }

  void runTwo(std::string_view a, const Params& pa, Rows* ra, std::string_view b, const Params& pb,
              Rows* rb) override {
    if (pending_.empty()) reconnectIfLost();
    Pending first = bound(a, pa), second = bound(b, pb);
    Wanted w[2] = {{&first, ra}, {&second, rb}};
    flush(w, 2);
  }

  // Each statement is parsed and planned once per connection, then run by
  // name. Literals are found by their address, checked by their text.
  const std::string& statement(std::string_view sql, int nParams) {
    auto known = byAddress_.find(sql.data());
    if (known != byAddress_.end() && known->second->first == sql) return known->second->second;
    std::string key(sql);
    auto it = prepared_.find(key);
    if (it == prepared_.end()) {
      std::string name = "tm" + std::to_string(prepared_.size() + 1);
      ++trips_;
      PGresult* res = PQprepare(conn_, name.c_str(), numberPlaceholders(key).c_str(), nParams, nullptr);
      check(res);
      PQclear(res);
      it = prepared_.emplace(std::move(key), std::move(name)).first;
    }
    if (byAddress_.size() >= 4096) byAddress_.clear();  // texts built at run time leave addresses behind
    byAddress_[sql.data()] = &*it;
    return it->second;
  }

  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;
  std::unordered_map<const char*, std::pair<const std::string, std::string>*> byAddress_;  // into prepared_
  std::vector<Pending> pending_;
  bool open_ = false;  // begin() called, commit() or rollback() not yet
  uint64_t trips_ = 0;
};

}  // namespace

std::unique_ptr<Connection> openPostgres(const std::string& url) {
  return std::make_unique<PgConnection>(url);
}

}  // namespace gameserver
