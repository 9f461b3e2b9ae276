// Login and accounts: the login request (guest, social, e-mail account), the
// e-mail sign-up and the e-mail account login. These run without a session;
// a successful login creates one.
#include <string>

#include "server/Crypto.h"
#include "server/Log.h"
#include "server/Mail.h"
#include "server/Rules.h"
#include "server/features/Features.h"

namespace gameserver {

namespace {

constexpr size_t kMaxEmail = 254;
constexpr size_t kMaxPassword = 128;
constexpr size_t kMinPassword = 6;
constexpr size_t kMaxAppendixText = 512;

const char* kindName(IdentityKind k) {
  switch (k) {
    case IdentityKind::Guest: return "guest";
    case IdentityKind::Social: return "social";
    case IdentityKind::Account: return "account";
  }
  return "?";
}

bool plausibleEmail(const std::string& e) {
  if (e.empty() || e.size() > kMaxEmail) return false;
  auto at = e.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= e.size() || e.find('@', at + 1) != std::string::npos) return false;
  for (unsigned char c : e)
    if (c <= ' ' || c == 0x7f) return false;
  return e.find('.', at) != std::string::npos;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

LoginAppendix readAppendix(Reader& r) {
  LoginAppendix a;
  a.platform = r.getChar();
  a.clientVersion = r.getString(64);
  a.deviceInfo = r.getString(kMaxAppendixText);
  a.personalInfo = r.getString(kMaxAppendixText);
  return a;
}

struct Retry {};

// Sign-up (606) and account login (607) share their form and their answer.
GameAnswer accountForm(GameService& game, const Request& req, const std::string& peer) {
  Database& db = game.database();
  Reader r(req.payload);
  std::string email = lowerAscii(r.getString(kMaxSocialField));
  std::string password = r.getString(kMaxSocialField);
  std::string device;
  if (req.command == cmd::SignUp) device = r.getString(kMaxAccount);
  std::string appId = r.getString(kMaxSocialField);
  if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: account fields do not fit the body"};

  GameAnswer a;
  a.command = req.command;
  auto answer = [&](int32_t code, const std::string& id) {
    std::vector<Bytes> one{buildAccountResult(req.command, code, id)};
    packBatch(one, a.body);
    return a;
  };
  if (game.maintenance()) throw Refuse{cmd::Tip, "The server is in maintenance"};
  int64_t now = nowSeconds();

  if (req.command == cmd::SignUp) {
    if (!plausibleEmail(email) || password.size() < kMinPassword || password.size() > kMaxPassword) {
      GS_LOG_INFO("sign-up refused from %s: invalid e-mail or password", peer.c_str());
      return answer(account::InvalidInput, "");
    }
    {
      auto c = db.acquire();
      if (Store(*c).findAccount(email)) {
        GS_LOG_INFO("sign-up refused from %s: e-mail already registered", peer.c_str());
        return answer(account::EmailTaken, "");
      }
    }
    std::string hash = hashPassword(password);  // slow on purpose: no connection held
    if (hash.empty()) return answer(account::ServerError, "");
    std::string token = randomToken();
    auto c = db.acquire();
    Store store(*c);
    try {
      int64_t accountId = inTransaction(*c, [&]() -> int64_t {
        int64_t id = store.createAccount(email, hash, device, appId, now);
        // A guest who signs up keeps their progress.
        if (!device.empty()) {
          if (auto guest = store.findIdentity(IdentityKind::Guest, device))
            store.bindIdentity(IdentityKind::Account, std::to_string(id), *guest);
        }
        store.addAccountToken(hashToken(token), id, now);
        return id;
      });
      GS_LOG_INFO("sign-up: account %lld from %s", static_cast<long long>(accountId), peer.c_str());
    } catch (const DbConflict&) {
      return answer(account::EmailTaken, "");
    }
    return answer(account::Ok, token);
  }

  std::optional<std::pair<int64_t, std::string>> acc;
  {
    auto c = db.acquire();
    acc = Store(*c).findAccount(email);
  }
  if (!acc || !verifyPassword(acc->second, password)) {
    GS_LOG_INFO("account login refused from %s: wrong e-mail or password", peer.c_str());
    game.metrics().recordError("account_login");
    return answer(account::WrongCredentials, "");
  }
  std::string token = randomToken();
  auto c = db.acquire();
  Store store(*c);
  inTransaction(*c, [&] { store.addAccountToken(hashToken(token), acc->first, now); });
  GS_LOG_INFO("account login: account %lld from %s", static_cast<long long>(acc->first), peer.c_str());
  return answer(account::Ok, token);
}

}  // namespace

namespace accounts {

GameAnswer login(GameService& game, const Request& req, const std::string& peer) {
  const Config& config = game.config();
  Database& db = game.database();
  Reader r(req.payload);
  uint8_t kindByte = r.getChar();
  std::string account = r.getString(kMaxAccount);
  std::string socialId, picture, name, email, accountToken;
  if (kindByte == 1) {
    socialId = r.getString(kMaxSocialField);
    picture = r.getString(kMaxSocialField);
    name = r.getString(kMaxSocialField);
    email = r.getString(kMaxSocialField);
  } else if (kindByte == 2) {
    accountToken = r.getString(kMaxSocialField);
    r.getString(kMaxSocialField);
    r.getString(kMaxSocialField);
    r.getString(kMaxSocialField);
  } else if (kindByte != 0) {
    throw Refuse{cmd::Refusal, "bad request: unknown login type"};
  }
  LoginAppendix appendix = readAppendix(r);
  if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: login fields do not fit the body"};
  if (game.maintenance()) throw Refuse{cmd::Tip, "The server is in maintenance"};
  IdentityKind kind = static_cast<IdentityKind>(kindByte);

  int64_t now = nowSeconds();
  int64_t playerId = 0;
  {
    auto c = db.acquire();
    Store store(*c);
    for (int attempt = 0;; ++attempt) {
      try {
        playerId = inTransaction(*c, [&]() -> int64_t {
          std::string ident;
          if (kind == IdentityKind::Guest) {
            if (account.empty()) throw Refuse{cmd::Tip, "No device account"};
            ident = account;
          } else if (kind == IdentityKind::Social) {
            if (socialId.empty()) throw Refuse{cmd::Tip, "Social login failed"};
            ident = socialId;
          } else {
            if (accountToken.empty()) throw Refuse{cmd::Tip, "Please log in with your e-mail again"};
            auto acc = store.accountForToken(hashToken(accountToken));
            if (!acc) throw Refuse{cmd::Tip, "Please log in with your e-mail again"};
            ident = std::to_string(*acc);
          }
          auto found = store.findIdentity(kind, ident);
          int64_t id = 0;
          if (found) {
            id = *found;
          } else {
            id = store.createPlayer(config.startCoins, config.startGems, ladderLength(1), now);
            if (store.bindIdentity(kind, ident, id) != id) throw Retry{};
            GS_LOG_INFO("new %s player %lld", kindName(kind), static_cast<long long>(id));
          }
          if (kind == IdentityKind::Social) store.setProfile(id, name, picture, email);
          return id;
        });
        break;
      } catch (const Retry&) {
        if (attempt >= 2) throw std::runtime_error("login kept racing another login of the same identity");
      } catch (const DbConflict&) {
        if (attempt >= 2) throw;
      }
    }
  }

  // Second step under the player's lock, like every other request of theirs.
  auto guard = game.locks().lock(playerId);
  auto c = db.acquire();
  Store store(*c);
  std::string token = randomToken();
  GameAnswer a;
  a.command = req.command;
  a.playerId = playerId;
  a.body = inTransaction(*c, [&]() -> Bytes {
    store.lockPlayer(playerId);
    auto p = store.loadPlayer(playerId);
    if (!p) throw std::runtime_error("player vanished during login");
    store.createSession(hashToken(token), playerId, kind, appendix, now);
    PlayerRecord rec = game.recordFor(*p);
    bool classic[4];
    GameService::classicUnlocked(*p, classic);
    std::vector<Bytes> first{buildPlayerRecord(rec, static_cast<int16_t>(config.httpTimeoutSeconds)),
                             buildMachineList(game.machinesFor(store, *p), classic)};
    // The mailbox follows the login; what does not fit waits as news. An
    // empty box sends nothing: the client starts every login with none.
    std::vector<Bytes> mail;
    if (MailStore(*c).count(playerId) > 0) mail = mailListReplies(store, playerId);
    return game.deliver(store, playerId, first, mail, now);
  });
  a.newSessionToken = token;
  game.metrics().playerSeen(playerId, now);
  GS_LOG_INFO("login: player %lld (%s) from %s, client %s", static_cast<long long>(playerId), kindName(kind),
              peer.c_str(), appendix.clientVersion.c_str());
  return a;
}

GameAnswer signUp(GameService& game, const Request& req, const std::string& peer) { return accountForm(game, req, peer); }

GameAnswer accountLogin(GameService& game, const Request& req, const std::string& peer) {
  return accountForm(game, req, peer);
}

}  // namespace accounts
}  // namespace gameserver
