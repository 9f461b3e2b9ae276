// Login and accounts: the login request (guest, social, e-mail account), the
// e-mail sign-up and the e-mail account login. These run without a session;
// a successful login creates one.
#include <future>
#include <string>

#include "server/Crypto.h"
#include "server/Log.h"
#include "server/Mail.h"
#include "server/Rules.h"
#include "server/features/Features.h"

namespace gameserver {

namespace {

// Bound for the two free-text fields of the appendix. A longer text is not cut: it puts the Reader
// into overrun, and login refuses the request.
constexpr size_t kMaxAppendixText = 512;

const char* kindName(IdentityKind k) {
  switch (k) {
    case IdentityKind::Guest: return "guest";
    case IdentityKind::Social: return "social";
    case IdentityKind::Account: return "account";
  }
  return "?";
}

// The order of the reads is the wire layout. Nothing is checked here; login asks r.ok() once the
// appendix is read.
LoginAppendix readAppendix(Reader& r) {
  LoginAppendix a;
  a.platform = r.getChar();
  a.clientVersion = r.getString(64);
  a.deviceInfo = r.getString(kMaxAppendixText);
  a.personalInfo = r.getString(kMaxAppendixText);
  return a;
}

// Thrown inside login's first transaction when another login has bound the identity meanwhile; the
// attempt loop catches it and starts a new transaction.
struct Retry {};

// Sign-up (606) and account login (607) answer from the password pool; a
// caller that must wait (tests, tools) waits here. The HTTP route does not:
// their rows give GameService::handleAsync answerLater instead.
GameAnswer accountForm(GameService& game, const Request& req, const std::string& token, const std::string& peer) {
  // The callback refers to p on this stack, which holds because f.get() does not return before
  // set_value. It must be called exactly once: without a call this waits forever, and a second
  // set_value throws.
  std::promise<GameAnswer> p;
  auto f = p.get_future();
  game.accounts().handle(req, token, peer, game.maintenance(), [&p](GameAnswer a) { p.set_value(std::move(a)); });
  return f.get();
}

}  // namespace

namespace accounts {

// Works in two transactions. The first finds or creates the player, whose id is not known before
// and so cannot be locked; the second, under that player's lock, makes the session and builds the
// answer. The incoming session token is ignored.
GameAnswer login(GameService& game, const Request& req, const std::string&, const std::string& peer) {
  const Config& config = game.config();
  Database& db = game.database();
  Reader r(req.payload);
  uint8_t kindByte = r.getChar();
  // Present in the body for each login type, though only a guest login uses it.
  std::string account = r.getString(kMaxAccount);
  std::string socialId, picture, name, email, accountToken;
  if (kindByte == 1) {
    socialId = r.getString(kMaxSocialField);
    picture = r.getString(kMaxSocialField);
    name = r.getString(kMaxSocialField);
    email = r.getString(kMaxSocialField);
  } else if (kindByte == 2) {
    accountToken = r.getString(kMaxSocialField);
    // An account login carries the same four strings as a social one. The last three are read and
    // dropped only to bring the Reader to the appendix.
    r.getString(kMaxSocialField);
    r.getString(kMaxSocialField);
    r.getString(kMaxSocialField);
  } else if (kindByte != 0) {
    throw Refuse{cmd::Refusal, "bad request: unknown login type"};
  }
  LoginAppendix appendix = readAppendix(r);
  // Must come before any field is used. An empty body also ends here: its kind byte reads as 0,
  // which looks like a guest login until this test.
  if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: login fields do not fit the body"};
  if (game.maintenance()) throw Refuse{cmd::Tip, "The server is in maintenance"};
  IdentityKind kind = static_cast<IdentityKind>(kindByte);

  // Read once, so a new player, the session and the replies all carry the same time, however long
  // the lock below takes.
  int64_t now = nowSeconds();
  int64_t playerId = 0;
  {
    // The enclosing braces end this lease before the player's lock is awaited, so a waiting login
    // does not sit on a connection.
    auto c = db.acquire();
    Store store(*c);
    // Three tries at most, attempts 0 to 2; a lost race or a DbConflict on the third goes to the
    // caller as an exception.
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
            // The identity is the account's id in decimal, not the token, so account 42 is looked
            // up as "42" whichever of its tokens was sent.
            ident = std::to_string(*acc);
          }
          auto found = store.findIdentity(kind, ident);
          int64_t id = 0;
          if (found) {
            id = *found;
          } else {
            id = store.createPlayer(config.startCoins, config.startGems, ladderLength(config.startLevel), now,
                                    config.startLevel);
            // A different id means another login bound the identity after findIdentity looked.
            // Leaving by exception gives up the player just created, and the next try looks the
            // identity up again.
            if (store.bindIdentity(kind, ident, id) != id) throw Retry{};
            GS_LOG_INFO("new %s player %lld", kindName(kind), static_cast<long long>(id));
          }
          // Runs at each social login, not just the first, so the stored profile follows what the
          // client last sent.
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
  // Declared after guard and so released before it: the player's lock outlasts both the
  // transaction and the connection.
  auto c = db.acquire();
  Store store(*c);
  std::string token = randomToken();
  GameAnswer a;
  a.command = req.command;
  a.playerId = playerId;
  a.body = inTransaction(*c, [&]() -> Bytes {
    // Comes before loadPlayer so that the row cannot change under this request; a missing row
    // shows up as the empty result below.
    store.lockPlayer(playerId);
    auto p = store.loadPlayer(playerId);
    if (!p) throw std::runtime_error("player vanished during login");
    // The store is given only the hash; the token itself leaves through newSessionToken.
    const std::string tokenHash = hashToken(token);
    store.createSession(tokenHash, playerId, kind, appendix, now);
    // Each login starts a session; past the bound the least recently used end.
    if (int64_t ended = store.trimSessions(playerId, tokenHash, config.sessionsPerPlayer))
      GS_LOG_INFO("login: player %lld had more than %d sessions; %lld older ended", static_cast<long long>(playerId),
                  config.sessionsPerPlayer, static_cast<long long>(ended));
    PlayerRecord rec = game.recordFor(*p);
    bonus::fillRecord(game, store, playerId, now, rec);
    bool classic[4];
    unlocks::classicOpen(store, *p, classic);
    std::vector<Bytes> first{buildPlayerRecord(rec, static_cast<int16_t>(config.httpTimeoutSeconds)),
                             buildMachineList(game.machinesFor(store, *p), classic)};
    // The mailbox follows the login; what does not fit waits as news. An
    // empty box sends nothing: the client starts every login with none.
    std::vector<Bytes> mail;
    if (MailStore(*c).count(playerId) > 0) mail = mailListReplies(store, playerId);
    // Likewise the vault: the client starts every login with it empty.
    if (auto vault = bonus::treasureInit(store, playerId, now)) mail.insert(mail.begin(), std::move(*vault));
    // Called within the transaction, so news queued for later is written together with the
    // session. In mail, the vault reply stands ahead of the mailbox.
    return game.deliver(store, playerId, first, mail, now);
  });
  // Set only once the transaction has returned, so a failed login hands out no token.
  a.newSessionToken = token;
  game.metrics().playerSeen(playerId, now);
  GS_LOG_INFO("login: player %lld (%s) from %s, client %s", static_cast<long long>(playerId), kindName(kind),
              peer.c_str(), appendix.clientVersion.c_str());
  return a;
}

// Does not wait for the answer: done may run on another thread after this has returned, so
// whatever it captures must live until then.
void answerLater(GameService& game, const Request& req, const std::string& token, const std::string& peer,
                 std::function<void(GameAnswer)> done) {
  game.accounts().handle(req, token, peer, game.maintenance(), std::move(done));
}

// Takes the same path as accountLogin; the handler can tell the two apart only by what req holds.
GameAnswer signUp(GameService& game, const Request& req, const std::string& token, const std::string& peer) {
  return accountForm(game, req, token, peer);
}

GameAnswer accountLogin(GameService& game, const Request& req, const std::string& token, const std::string& peer) {
  return accountForm(game, req, token, peer);
}

}  // namespace accounts
}  // namespace gameserver
