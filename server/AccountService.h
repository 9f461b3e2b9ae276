// E-mail accounts: sign-up (606) and account login (607). Password work
// runs on its own small pool, so a burst of attempts never takes the
// workers that serve everyone else; attempts are limited per e-mail and per
// address, counted in the database for every process on it (Attempts.h).
//
// Threads: one AccountService, owned by the GameService, takes requests from
// every HTTP worker at once; handle() is thread-safe and answers on a
// password thread (or at once on the caller's for a refusal). It leases its
// own connections from the Database, which must outlive it.
#pragma once

#include <functional>
#include <string>

#include "server/Attempts.h"
#include "server/Config.h"
#include "server/Db.h"
#include "server/Metrics.h"
#include "server/Passwords.h"
#include "server/Wire.h"

namespace gameserver {

struct GameAnswer;

class AccountService {
 public:
  AccountService(const Config& config, Database& db, Metrics& metrics);

  // Answers a decoded 606 or 607. `done` may run on another thread, once.
  // The session token lets a guest's own session keep its player at sign-up.
  void handle(const Request& req, const std::string& sessionToken, const std::string& peer, bool maintenance,
              std::function<void(GameAnswer)> done);

  PasswordPool& pool() { return pool_; }
  LoginLimits& limits() { return limits_; }
  // Removes quiet attempt counts (the housekeeping thread); how many went.
  int64_t purgeAttempts();

 private:
  void signUp(const Request& req, const std::string& email, const std::string& password, const std::string& device,
              const std::string& appId, const std::string& token, const std::string& peer,
              std::function<void(GameAnswer)> done);
  void logIn(const Request& req, const std::string& email, const std::string& password, const std::string& peer,
             std::function<void(GameAnswer)> done);

  Config config_;
  Database& db_;
  Metrics& metrics_;
  LoginLimits limits_;
  // Last, so it is the first to go: its threads finish their jobs while
  // everything those jobs touch still exists.
  PasswordPool pool_;
};

}  // namespace gameserver
