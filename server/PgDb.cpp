#include <libpq-fe.h>

#include <cstring>
#include <unordered_map>

#include "server/Db.h"

namespace gameserver {
namespace {

// `?` placeholders become $1, $2, ... Our statements hold no `?` in literals.
std::string numberPlaceholders(const std::string& sql) {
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

  void execScript(const std::string& sql) override {
    reconnectIfLost();
    PGresult* res = PQexec(conn_, sql.c_str());
    check(res);
    PQclear(res);
  }

  void begin() override { execScript("BEGIN"); }
  void commit() override { execScript("COMMIT"); }
  void rollback() override {
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) execScript("ROLLBACK");
  }
  bool transactionOpen() const override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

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
    prepared_.clear();  // a new session knows none of them
    PQreset(conn_);
    if (PQstatus(conn_) == CONNECTION_OK) execScriptRaw("SET client_min_messages TO WARNING");
  }
  void execScriptRaw(const std::string& sql) {
    PGresult* res = PQexec(conn_, sql.c_str());
    check(res);
    PQclear(res);
  }

  void run(const std::string& sql, const Params& params, Rows* rows) override {
    reconnectIfLost();
    auto known = prepared_.find(sql);
    std::string text = known == prepared_.end() ? numberPlaceholders(sql) : std::string();
    std::vector<std::string> storage(params.size());
    std::vector<const char*> values(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Param& p = params[i];
      if (p.kind == Param::Null) {
        values[i] = nullptr;
        continue;
      }
      storage[i] = p.kind == Param::Int ? std::to_string(p.i) : p.s;
      values[i] = storage[i].c_str();
    }
    PGresult* res = PQexecPrepared(conn_, statement(sql, text, static_cast<int>(params.size())).c_str(),
                                   static_cast<int>(params.size()), values.data(), nullptr, nullptr, 0);
    check(res);
    if (rows) {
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
    PQclear(res);
  }

  // Each statement is parsed and planned once per connection, then run by name.
  const std::string& statement(const std::string& sql, const std::string& text, int nParams) {
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) return it->second;
    std::string name = "tm" + std::to_string(prepared_.size() + 1);
    PGresult* res = PQprepare(conn_, name.c_str(), text.c_str(), nParams, nullptr);
    check(res);
    PQclear(res);
    return prepared_.emplace(sql, std::move(name)).first->second;
  }

  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;
};

}  // namespace

std::unique_ptr<Connection> openPostgres(const std::string& url) {
  return std::make_unique<PgConnection>(url);
}

}  // namespace gameserver
