// Failed account logins counted in the database, so every server process on
// one database sees the same counts and makes the same client wait: with N
// processes behind a balancer a client still gets the tries of one.
//
// One row per key (an e-mail, an address): its failures in a row and when
// the last one happened (milliseconds of the servers' wall clock). The wait
// follows from those two (AttemptLimiter::waitAfter), so a failure is one
// statement and a check one SELECT. Rows quiet for longer than the forget
// time are removed by purge(), and the table is held to a bound.
//
// Threads: LoginLimits is thread-safe (its first filters have their own
// mutexes; the clock setting is atomic). Each call runs its statements on the
// caller's leased connection, which it never keeps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "server/Db.h"
#include "server/Passwords.h"

namespace gameserver {

// The statements on the counters' table (login_attempts).
class LoginAttempts {
 public:
  struct Count {
    std::string key;
    int failures = 0;
    int64_t lastMs = 0;
  };
  explicit LoginAttempts(Connection& c) : c_(c) {}

  // The counts of those of keys that have a row: one SELECT.
  std::vector<Count> read(const std::vector<std::string>& keys);
  // One more failure for each key, a key quiet for longer than forgetMs
  // starting over at one: one statement. Returns the counts after it.
  std::vector<Count> failed(const std::vector<std::string>& keys, int64_t nowMs, int64_t forgetMs);
  void clear(const std::string& key);
  // Removes the keys quiet since before quietBeforeMs, then the least
  // recently failed beyond maxRows. Returns how many went.
  int64_t purge(int64_t quietBeforeMs, int64_t maxRows);

 private:
  Connection& c_;
};

// The limits of account logins: per e-mail five failures are free, per
// address twenty; each failure after that doubles the wait (1 s, 2 s, 4 s
// ... 15 min); a key quiet for an hour starts over. The database holds the
// counts; each process keeps the waits it has seen as a first filter, so a
// flood on a waiting key is refused without a database read.
class LoginLimits {
 public:
  static constexpr int64_t kMaxRows = 1000000;

  LoginLimits();

  // The longer wait of the e-mail and the address this process already knows
  // of (no database work); zero when it knows of none.
  std::chrono::milliseconds knownWait(const std::string& email, const std::string& address);
  // The longer wait the database holds for the two: one SELECT.
  std::chrono::milliseconds wait(Connection& c, const std::string& email, const std::string& address);
  // A failed login counts for both (email empty: for the address only): one
  // statement.
  void failed(Connection& c, const std::string& email, const std::string& address);
  // A success clears the e-mail's count.
  void succeeded(Connection& c, const std::string& email);
  // Removes the counts quiet for longer than the forget time and holds the
  // table to kMaxRows; returns how many went.
  int64_t purge(Connection& c);

  // Milliseconds of the wall clock the counts are kept in.
  int64_t nowMs() const;
  // Holds that clock at ms (tests: a wait or the forget time passing); 0
  // lets it run again.
  void setClock(int64_t ms) { pinnedMs_ = ms; }

 private:
  AttemptLimiter& limiterFor(const std::string& key);
  // Takes the counts the database holds into the first filter.
  void adopt(const std::vector<LoginAttempts::Count>& counts, const std::vector<std::string>& keys, int64_t nowMs);
  std::chrono::milliseconds waitOf(const LoginAttempts::Count& c, int64_t nowMs);

  AttemptLimiter perAccount_, perAddress_;
  std::atomic<int64_t> pinnedMs_{0};
};

}  // namespace gameserver
