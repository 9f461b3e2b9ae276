/*
 * Answers account sign-up and login requests, doing the cheap refusals on the caller's thread and
 * the hashing on the password pool. handle() decodes the fields and picks signUp() or logIn();
 * each of these checks its input, looks at the database, then submits a job that hashes or
 * verifies, writes in one transaction and passes the answer to `done`. Connections are leased for
 * short blocks, so none is held while a job waits in the queue or hashes. Success hands out a
 * random token of which the database gets only the hash.
 */
#include "server/AccountService.h"

#include <algorithm>

#include "server/Crypto.h"
#include "server/Game.h"
#include "server/Log.h"
#include "server/Replies.h"
#include "server/Store.h"

namespace gameserver {

namespace {

// Wider than the e-mail and password limits below, so a 300-byte e-mail still decodes and is then
// refused with an account code instead of as a malformed body.
constexpr size_t kMaxField = 512;
constexpr size_t kMaxDevice = 256;
constexpr size_t kMaxEmail = 254;
// Password limits count bytes, not characters. Only sign-up applies the minimum; login checks just
// the maximum.
constexpr size_t kMinPassword = 6;
constexpr size_t kMaxPassword = 128;

bool plausibleEmail(const std::string& e) {
  if (e.empty() || e.size() > kMaxEmail) return false;
  auto at = e.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= e.size() || e.find('@', at + 1) != std::string::npos) return false;
  // Unsigned, because bytes from 0x80 up would be negative in a signed char and fail the `<= ' '`
  // test, refusing UTF-8 addresses.
  for (unsigned char c : e)
    if (c <= ' ' || c == 0x7f) return false;
  // The search starts at the '@', so "first.last@host" is refused: a dot in the local part does
  // not count.
  return e.find('.', at) != std::string::npos;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Packs a single result as a batch of one. On success the callers pass the new account token as
// `accountId`; on refusals they pass an empty string.
GameAnswer result(const Request& req, int32_t code, const std::string& accountId) {
  GameAnswer a;
  a.command = req.command;
  std::vector<Bytes> one{buildAccountResult(req.command, code, accountId)};
  packBatch(one, a.body);
  return a;
}

// `command` goes into the packed message, while the answer itself keeps the request's command.
GameAnswer text(const Request& req, int16_t command, const std::string& message) {
  GameAnswer a;
  a.command = req.command;
  std::vector<Bytes> one{buildText(command, message)};
  packBatch(one, a.body);
  return a;
}

}  // namespace

AccountService::AccountService(const Config& config, Database& db, Metrics& metrics)
    : config_(config),
      db_(db),
      metrics_(metrics),
      pool_(PasswordPool::Options{config.passwordThreads, static_cast<size_t>(config.passwordQueue),
                                  std::chrono::milliseconds(config.passwordQueueMs)}) {}

void AccountService::handle(const Request& req, const std::string& token, const std::string& peer, bool maintenance,
                            std::function<void(GameAnswer)> done) {
  // The reads below follow the order of the fields in the body and cannot be rearranged. Sign-up
  // carries a device between the password and the app id; login does not.
  Reader r(req.payload);
  std::string email = lowerAscii(r.getString(kMaxField));
  std::string password = r.getString(kMaxField);
  std::string device;
  if (req.command == cmd::SignUp) device = r.getString(kMaxDevice);
  std::string appId = r.getString(kMaxField);
  // One check after the last read covers them all; no field is used before it.
  if (!r.ok()) {
    GS_LOG_WARN("refused request from %s (command %d): account fields do not fit the body", peer.c_str(), req.command);
    metrics_.recordError("malformed");
    return done(text(req, cmd::Refusal, "bad request: account fields do not fit the body"));
  }
  if (maintenance) return done(text(req, cmd::Tip, "The server is in maintenance"));
  // A burst that fills the password queue costs no database work either.
  if (pool_.full()) {
    GS_LOG_WARN("%s from %s not served: password work is full", req.command == cmd::SignUp ? "sign-up" : "account login",
                peer.c_str());
    metrics_.recordError("password_busy");
    return done(result(req, account::ServerError, ""));
  }
  // full() above is only an early look: other requests can fill the queue before submit(), so both
  // methods handle a refused submit themselves.
  if (req.command == cmd::SignUp) return signUp(req, email, password, device, appId, token, peer, std::move(done));
  logIn(req, email, password, peer, std::move(done));
}

void AccountService::signUp(const Request& req, const std::string& email, const std::string& password,
                            const std::string& device, const std::string& appId, const std::string& token,
                            const std::string& peer, std::function<void(GameAnswer)> done) {
  if (!plausibleEmail(email) || password.size() < kMinPassword || password.size() > kMaxPassword) {
    GS_LOG_INFO("sign-up refused from %s: invalid e-mail or password", peer.c_str());
    return done(result(req, account::InvalidInput, ""));
  }
  {
    // An early lookup that saves hashing for a taken e-mail. It reserves nothing: a sign-up racing
    // this one is caught by DbConflict in the job. The lease ends with this block, before the job
    // is queued.
    auto c = db_.acquire();
    if (Store(*c).findAccount(email)) {
      GS_LOG_INFO("sign-up refused from %s: e-mail already registered", peer.c_str());
      return done(result(req, account::EmailTaken, ""));
    }
  }
  // Captures copies, since the parameters are references that may be gone when the job runs.
  // `done` is copied too, which leaves the original callable if submit() refuses.
  auto job = [this, req, email, password, device, appId, token, peer, done](bool inTime) {
    if (!inTime) {
      GS_LOG_WARN("sign-up from %s not served: password work waited too long", peer.c_str());
      metrics_.recordError("password_busy");
      return done(result(req, account::ServerError, ""));
    }
    try {
      // Hashed before a connection is leased, so slow work does not tie one up.
      std::string hash = hashPassword(password);
      // An empty hash means hashing failed; no account may be created with it.
      if (hash.empty()) return done(result(req, account::ServerError, ""));
      std::string accountToken = randomToken();
      int64_t now = nowSeconds();
      // Set inside the transaction, read after it for the log only; 0 means no guest player was
      // kept.
      int64_t kept = 0;
      auto c = db_.acquire();
      Store store(*c);
      // The account, its link to the guest player and its token are written together, so a failure
      // cannot leave an account without a token.
      int64_t accountId = inTransaction(*c, [&]() -> int64_t {
        int64_t id = store.createAccount(email, hash, device, appId, now);
        // Only the guest's own session may hand its player to the account;
        // naming a device is not enough. Anyone else starts a new player at
        // the account's first login.
        if (!token.empty() && req.playerId > 0) {
          // The session must belong to the player the request names, be a guest session and not
          // have idled past the limit. If a check here or below fails, the account is still
          // created, just without the guest's player.
          auto s = store.findSession(hashToken(token));
          if (s && s->playerId == req.playerId && s->kind == static_cast<int>(IdentityKind::Guest) &&
              now - s->lastSeen <= config_.sessionIdleSeconds) {
            auto guests = store.identitiesOf(s->playerId, IdentityKind::Guest);
            bool ownDevice = std::find(guests.begin(), guests.end(), device) != guests.end();
            // A player that already has an account is not given a second one, and the binding
            // counts only if bindIdentity() answers with this same player.
            if (ownDevice && store.identitiesOf(s->playerId, IdentityKind::Account).empty() &&
                store.bindIdentity(IdentityKind::Account, std::to_string(id), s->playerId) == s->playerId)
              kept = s->playerId;
          }
        }
        store.addAccountToken(hashToken(accountToken), id, now);
        return id;
      });
      if (kept)
        GS_LOG_INFO("sign-up: account %lld from %s keeps guest player %lld", static_cast<long long>(accountId),
                    peer.c_str(), static_cast<long long>(kept));
      else
        GS_LOG_INFO("sign-up: account %lld from %s (a new player at its first login)", static_cast<long long>(accountId),
                    peer.c_str());
      done(result(req, account::Ok, accountToken));
    } catch (const DbConflict&) {
      // Two sign-ups for one e-mail can both pass the early lookup; the one that loses at the
      // insert is answered here like any taken e-mail.
      done(result(req, account::EmailTaken, ""));
    } catch (const std::exception& e) {
      GS_LOG_ERROR("sign-up from %s failed: %s", peer.c_str(), e.what());
      metrics_.recordError("internal");
      done(result(req, account::ServerError, ""));
    }
  };
  if (!pool_.submit(job)) {
    GS_LOG_WARN("sign-up from %s not served: password work is full", peer.c_str());
    metrics_.recordError("password_busy");
    done(result(req, account::ServerError, ""));
  }
}

// Clears database rows only; the limiter's in-memory filters are not touched.
int64_t AccountService::purgeAttempts() {
  auto c = db_.acquire();
  return limits_.purge(*c);
}

void AccountService::logIn(const Request& req, const std::string& email, const std::string& password,
                           const std::string& peer, std::function<void(GameAnswer)> done) {
  // Captures by reference, which holds because it is called only before logIn() returns, never
  // from the job.
  auto refuseWaiting = [&](std::chrono::milliseconds wait) {
    // Rounds up to whole seconds: 1500 ms logs as 2 and 1 ms as 1, so a running wait never shows
    // as 0.
    GS_LOG_WARN("account login from %s refused: too many failed attempts, %lld s to wait", peer.c_str(),
                static_cast<long long>((wait.count() + 999) / 1000));
    metrics_.recordError("account_limited");
    done(result(req, account::TooManyAttempts, ""));
  };
  // A wait this process has already seen is refused without a database read.
  auto wait = limits_.knownWait(email, peer);
  if (wait.count() > 0) return refuseWaiting(wait);
  // E-mails that can never be registered need no hashing to refuse.
  const bool plausible = plausibleEmail(email) && password.size() <= kMaxPassword;
  // Account id and password hash; stays empty for an unknown e-mail, which the job still has to
  // process.
  std::optional<std::pair<int64_t, std::string>> acc;
  try {
    auto c = db_.acquire();
    // The database also holds failures counted by other processes, so this can find a wait that
    // knownWait() missed. It refreshes the local filter as well.
    wait = limits_.wait(*c, email, peer);
    if (wait.count() == 0) {
      // The empty e-mail makes failed() count against the address alone, so no row is made for an
      // e-mail that cannot exist.
      if (!plausible) limits_.failed(*c, "", peer);
      else acc = Store(*c).findAccount(email);
    }
  } catch (const std::exception& e) {
    GS_LOG_ERROR("account login from %s failed: %s", peer.c_str(), e.what());
    metrics_.recordError("internal");
    return done(result(req, account::ServerError, ""));
  }
  // Answered outside the block above, once the connection has been given back.
  if (wait.count() > 0) return refuseWaiting(wait);
  if (!plausible) {
    metrics_.recordError("account_login");
    return done(result(req, account::WrongCredentials, ""));
  }
  auto job = [this, req, email, password, peer, acc, done](bool inTime) {
    if (!inTime) {
      GS_LOG_WARN("account login from %s not served: password work waited too long", peer.c_str());
      metrics_.recordError("password_busy");
      return done(result(req, account::ServerError, ""));
    }
    try {
      // An unknown e-mail is checked against a decoy hash and its failure
      // counted the same way: it takes as long as a wrong password, so
      // timing does not tell which e-mails exist.
      bool ok = verifyPassword(acc ? acc->second : pool_.decoyHash(), password) && acc;
      auto c = db_.acquire();
      // `ok` also requires `acc`, so a password matching the decoy hash does not log in, and `acc`
      // can be dereferenced below this branch.
      if (!ok) {
        limits_.failed(*c, email, peer);
        GS_LOG_INFO("account login refused from %s: wrong e-mail or password", peer.c_str());
        metrics_.recordError("account_login");
        return done(result(req, account::WrongCredentials, ""));
      }
      std::string accountToken = randomToken();
      Store store(*c);
      // Clears the e-mail's failures only. The address keeps its count, so one good login does not
      // wipe out failures against other accounts from the same place.
      inTransaction(*c, [&] {
        limits_.succeeded(*c, email);
        store.addAccountToken(hashToken(accountToken), acc->first, nowSeconds());
      });
      GS_LOG_INFO("account login: account %lld from %s", static_cast<long long>(acc->first), peer.c_str());
      done(result(req, account::Ok, accountToken));
    } catch (const std::exception& e) {
      GS_LOG_ERROR("account login from %s failed: %s", peer.c_str(), e.what());
      metrics_.recordError("internal");
      done(result(req, account::ServerError, ""));
    }
  };
  if (!pool_.submit(job)) {
    GS_LOG_WARN("account login from %s not served: password work is full", peer.c_str());
    metrics_.recordError("password_busy");
    done(result(req, account::ServerError, ""));
  }
}

}  // namespace gameserver
