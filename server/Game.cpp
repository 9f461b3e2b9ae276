#include "server/Game.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "server/Crypto.h"
#include "server/Log.h"
#include "server/Mail.h"
#include "server/Rules.h"
#include "server/slot/Slot.h"
#include "server/slot/SpinReplies.h"
#include "server/slot/SpinStore.h"

namespace gameserver {

// ---- per-player locks --------------------------------------------------

PlayerLocks::Guard::Guard(PlayerLocks* owner, int64_t id, std::shared_ptr<std::mutex> m)
    : owner_(owner), id_(id), m_(std::move(m)) {
  m_->lock();
}
PlayerLocks::Guard::Guard(Guard&& o) noexcept : owner_(o.owner_), id_(o.id_), m_(std::move(o.m_)) { o.owner_ = nullptr; }
PlayerLocks::Guard::~Guard() {
  if (!owner_) return;
  m_->unlock();
  owner_->release(id_);
}

PlayerLocks::Guard PlayerLocks::lock(int64_t playerId) {
  std::shared_ptr<std::mutex> m;
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto& slot = locks_[playerId];
    if (!slot.first) slot.first = std::make_shared<std::mutex>();
    ++slot.second;
    m = slot.first;
  }
  return Guard(this, playerId, std::move(m));
}

void PlayerLocks::release(int64_t id) {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = locks_.find(id);
  if (it != locks_.end() && --it->second.second == 0) locks_.erase(it);
}

// ---- helpers -----------------------------------------------------------

namespace {

constexpr size_t kMaxAccount = 256;
constexpr size_t kMaxSocialField = 512;
constexpr size_t kMaxAppendixText = 512;

const char* kindName(IdentityKind k) {
  switch (k) {
    case IdentityKind::Guest: return "guest";
    case IdentityKind::Social: return "social";
    case IdentityKind::Account: return "account";
  }
  return "?";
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

}  // namespace

GameService::GameService(const Config& config, Database& db, Metrics& metrics)
    : config_(config), db_(db), metrics_(metrics), maintenance_(config.maintenance) {
  initCrypto();
  random_ = std::make_unique<slot::SodiumRandom>();
  accounts_ = std::make_unique<AccountService>(config, db, metrics);
}

void GameService::handleAsync(const std::string& body, const std::string& token, const std::string& peer,
                              std::function<void(GameAnswer)> done) {
  Request req;
  const auto* data = reinterpret_cast<const uint8_t*>(body.data());
  if (decodeRequest(data, body.size(), req) == DecodeError::None &&
      (req.command == cmd::SignUp || req.command == cmd::AccountLogin)) {
    auto started = std::chrono::steady_clock::now();
    try {
      accounts_->handle(req, token, peer, maintenance(), [this, started, done](GameAnswer a) {
        metrics_.recordGame(a.command, a.body.size(),
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        done(std::move(a));
      });
    } catch (const std::exception& e) {
      GS_LOG_ERROR("request from %s (command %d) failed: %s", peer.c_str(), req.command, e.what());
      done(refuse(&req, cmd::Tip, "Server error, please try again", peer, "internal error"));
    }
    return;
  }
  done(handle(data, body.size(), token, peer));
}

void GameService::setRandom(std::unique_ptr<slot::Random> random) {
  std::lock_guard<std::mutex> g(randomMutex_);
  random_ = std::move(random);
}

void GameService::classicUnlocked(const PlayerData& p, bool out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = p.level >= classicUnlockLevel(i);
}

void GameService::setMaintenance(bool on) {
  bool was = maintenance_.exchange(on);
  if (was != on) GS_LOG_INFO(on ? "maintenance: on; sessions are sent back to the start" : "maintenance: off");
}

int64_t GameService::purgeExpiredSessions() {
  auto c = db_.acquire();
  Store store(*c);
  return store.purgeSessions(nowSeconds() - config_.sessionIdleSeconds);
}

int64_t GameService::sendMail(int64_t playerId, const std::string& title, const std::string& content, int32_t gold,
                              int32_t gems) {
  auto guard = locks_.lock(playerId);
  auto c = db_.acquire();
  Store store(*c);
  return inTransaction(*c, [&] {
    if (!store.lockPlayer(playerId)) throw std::invalid_argument("no such player");
    int64_t now = nowSeconds();
    MailStore mail(store.connection());
    int64_t id = mail.add(playerId, title, content, gold, gems, now * 1000);
    // New mail reaches the client as news: one 623 with just this mail.
    Bytes reply = buildNewMail(*mail.find(playerId, id));
    store.enqueueNews(playerId, reply, now);
    GS_LOG_INFO("mail %lld sent to player %lld", static_cast<long long>(id), static_cast<long long>(playerId));
    return id;
  });
}

void GameService::pushNews(int64_t playerId, const Bytes& reply) {
  auto guard = locks_.lock(playerId);
  auto c = db_.acquire();
  Store store(*c);
  inTransaction(*c, [&] {
    store.lockPlayer(playerId);
    store.enqueueNews(playerId, reply, nowSeconds());
  });
}

PlayerRecord GameService::recordFor(const PlayerData& p) const {
  PlayerRecord r;
  r.id = static_cast<int32_t>(p.id);
  r.coins = static_cast<int32_t>(p.coins);
  r.gems = static_cast<int32_t>(p.gems);
  r.level = static_cast<int16_t>(std::clamp(p.level, 1, kMaxLevel));
  r.expNeeded = expNeeded(r.level);
  r.exp = static_cast<int32_t>(std::clamp<int64_t>(p.exp, 0, r.expNeeded));
  r.classicDivisor = kClassicDivisor;
  r.fourRowDivisor = kFourRowDivisor;
  r.ladder = videoLadder(std::max(p.ladder, ladderLength(r.level)));
  r.autoSpinLevels = autoSpinUnlockLevels();
  r.vip = std::clamp(p.vip, 0, 5);
  return r;
}

std::vector<MachineEntry> GameService::machinesFor(Store& store, const PlayerData& p) {
  std::vector<MachineEntry> list(4);
  list[0].unlocked = true;
  // Machines 1-3 also open by level on the client.
  for (int i = 1; i < 4; ++i) list[static_cast<size_t>(i)].unlocked = p.level >= 10 * i;
  for (const Store::MachineRow& row : store.machineStates(p.id)) {
    if (row.machine < 0 || row.machine > 3) continue;
    MachineEntry& e = list[static_cast<size_t>(row.machine)];
    e.unlocked = e.unlocked || row.unlocked;
    // A stored state that does not read back as exactly one resume block
    // would misalign the whole list on the client: show "no feature" instead.
    if (row.feature < 0 || row.feature > 255 || !decodeResume(static_cast<uint8_t>(row.feature), row.resume, e)) {
      GS_LOG_ERROR("player %lld machine %d: unreadable feature state %d; sent without a feature",
                   static_cast<long long>(p.id), row.machine, row.feature);
      e.pending = false;
      e.feature = 7;
      continue;
    }
    e.pending = row.pending;
  }
  return list;
}

Bytes GameService::deliver(Store& store, int64_t playerId, const std::vector<Bytes>& first,
                           const std::vector<Bytes>& fresh, int64_t now) {
  // 256 is more than a 1024-byte batch can hold, so a full fetch always
  // leaves some behind and fresh replies never overtake older news.
  std::vector<NewsItem> queued = store.pendingNews(playerId, 256);
  std::vector<Bytes> all;
  all.reserve(first.size() + queued.size() + fresh.size());
  for (const Bytes& b : first) all.push_back(b);
  for (const NewsItem& n : queued) all.push_back(n.body);
  for (const Bytes& b : fresh) all.push_back(b);
  Bytes body;
  size_t taken = packBatch(all, body);
  if (taken < first.size()) throw std::logic_error("answer prefix does not fit one batch");
  size_t newsTaken = std::min(queued.size(), taken - first.size());
  if (newsTaken) store.deleteNewsThrough(playerId, queued[newsTaken - 1].id);
  size_t freshTaken = taken - first.size() - newsTaken;
  for (size_t i = freshTaken; i < fresh.size(); ++i) store.enqueueNews(playerId, fresh[i], now);
  return body;
}

GameAnswer GameService::refuse(const Request* req, int16_t replyCommand, const std::string& text,
                               const std::string& peer, const std::string& why) {
  GameAnswer a;
  if (req) {
    a.command = req->command;
    a.playerId = req->playerId;
  }
  std::vector<Bytes> one{replyCommand == cmd::ForceRelogin ? buildEmpty(cmd::ForceRelogin) : buildText(replyCommand, text)};
  packBatch(one, a.body);
  GS_LOG_WARN("refused request from %s (player %d, command %d): %s", peer.c_str(), req ? req->playerId : 0,
              req ? req->command : 0, why.c_str());
  metrics_.recordError(replyCommand == cmd::ForceRelogin ? "session" : replyCommand == cmd::Refusal ? "malformed" : "refused");
  return a;
}

GameAnswer GameService::handle(const uint8_t* body, size_t size, const std::string& token, const std::string& peer) {
  auto started = std::chrono::steady_clock::now();
  Request req;
  GameAnswer answer;
  DecodeError de = decodeRequest(body, size, req);
  if (de != DecodeError::None) {
    answer = refuse(nullptr, cmd::Refusal, std::string("bad request: ") + decodeErrorText(de), peer,
                    decodeErrorText(de) + std::string(" (") + std::to_string(size) + " bytes)");
  } else if (!isClientRequest(req.command) &&
             !(config_.dev && (req.command == cmd::DevGrant || req.command == cmd::DevHold || req.command == cmd::DevMail))) {
    answer = refuse(&req, cmd::Refusal, "bad request: unknown command", peer, "unknown command id");
  } else {
    try {
      if (req.command == cmd::Login) answer = handleLogin(req, peer);
      else if (req.command == cmd::SignUp || req.command == cmd::AccountLogin) {
        std::promise<GameAnswer> p;
        auto f = p.get_future();
        accounts_->handle(req, token, peer, maintenance(), [&p](GameAnswer a) { p.set_value(std::move(a)); });
        answer = f.get();
      }
      else answer = handleInSession(req, token, peer);
    } catch (const Refuse& r) {
      answer = refuse(&req, r.command, r.text, peer, r.text);
    } catch (const BalanceError& e) {
      answer = refuse(&req, cmd::Tip, "Not possible", peer, e.what());
      spinFallback(req, token, "Not possible", answer);
    } catch (const std::exception& e) {
      GS_LOG_ERROR("request from %s (player %d, command %d) failed: %s", peer.c_str(), req.playerId, req.command, e.what());
      answer = refuse(&req, cmd::Tip, "Server error, please try again", peer, "internal error");
      spinFallback(req, token, "Server error, please try again", answer);
    }
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  metrics_.recordGame(answer.command, answer.body.size(), secs);
  return answer;
}

// ---- login ---------------------------------------------------------------

GameAnswer GameService::handleLogin(const Request& req, const std::string& peer) {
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
  if (maintenance()) throw Refuse{cmd::Tip, "The server is in maintenance"};
  IdentityKind kind = static_cast<IdentityKind>(kindByte);

  int64_t now = nowSeconds();
  int64_t playerId = 0;
  {
    auto c = db_.acquire();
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
            id = store.createPlayer(config_.startCoins, config_.startGems, ladderLength(1), now);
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
  auto guard = locks_.lock(playerId);
  auto c = db_.acquire();
  Store store(*c);
  std::string token = randomToken();
  GameAnswer a;
  a.command = req.command;
  a.playerId = playerId;
  a.body = inTransaction(*c, [&]() -> Bytes {
    store.lockPlayer(playerId);
    auto p = store.loadPlayer(playerId);
    if (!p) throw std::runtime_error("player vanished during login");
    const std::string tokenHash = hashToken(token);
    store.createSession(tokenHash, playerId, kind, appendix, now);
    // Each login starts a session; past the bound the least recently used end.
    if (int64_t ended = store.trimSessions(playerId, tokenHash, config_.sessionsPerPlayer))
      GS_LOG_INFO("login: player %lld had more than %d sessions; %lld older ended", static_cast<long long>(playerId),
                  config_.sessionsPerPlayer, static_cast<long long>(ended));
    PlayerRecord rec = recordFor(*p);
    bool classic[4];
    classicUnlocked(*p, classic);
    std::vector<Bytes> first{buildPlayerRecord(rec, static_cast<int16_t>(config_.httpTimeoutSeconds)),
                             buildMachineList(machinesFor(store, *p), classic)};
    // The mailbox follows the login; what does not fit waits as news. An
    // empty box sends nothing: the client starts every login with none.
    std::vector<Bytes> mail;
    if (MailStore(*c).count(playerId) > 0) mail = mailListReplies(store, playerId);
    return deliver(store, playerId, first, mail, now);
  });
  a.newSessionToken = token;
  metrics_.playerSeen(playerId, now);
  GS_LOG_INFO("login: player %lld (%s) from %s, client %s", static_cast<long long>(playerId), kindName(kind),
              peer.c_str(), appendix.clientVersion.c_str());
  return a;
}

// ---- requests inside a session -------------------------------------------

GameAnswer GameService::handleInSession(const Request& req, const std::string& token, const std::string& peer) {
  if (maintenance()) return refuse(&req, cmd::ForceRelogin, "", peer, "maintenance");
  if (token.empty()) return refuse(&req, cmd::ForceRelogin, "", peer, "no session cookie");
  if (req.playerId <= 0) return refuse(&req, cmd::ForceRelogin, "", peer, "no player id");
  std::string tokenHash = hashToken(token);
  int64_t playerId = req.playerId;
  int64_t now = nowSeconds();

  auto guard = locks_.lock(playerId);
  auto c = db_.acquire();
  Store store(*c);
  enum { Fine, NoSession, Expired } verdict = Fine;
  GameAnswer a;
  a.command = req.command;
  a.playerId = playerId;
  Bytes body = inTransaction(*c, [&]() -> Bytes {
    auto s = store.findSession(tokenHash);
    if (!s || s->playerId != playerId) {
      verdict = NoSession;
      return {};
    }
    if (now - s->lastSeen > config_.sessionIdleSeconds) {
      store.deleteSession(tokenHash);
      verdict = Expired;
      return {};
    }
    if (!store.lockPlayer(playerId)) {
      verdict = NoSession;
      return {};
    }
    if (s->lastSeen != now) store.touchSession(tokenHash, now);
    std::vector<Bytes> first;
    std::vector<Bytes> fresh = dispatch(store, req, playerId, now, first);
    return deliver(store, playerId, first, fresh, now);
  });
  if (verdict == NoSession) return refuse(&req, cmd::ForceRelogin, "", peer, "session does not belong to the player");
  if (verdict == Expired) {
    metrics_.playerGone(playerId);
    return refuse(&req, cmd::ForceRelogin, "", peer, "session expired");
  }
  metrics_.playerSeen(playerId, now);
  a.body = std::move(body);
  return a;
}

std::vector<Bytes> GameService::dispatch(Store& store, const Request& req, int64_t playerId, int64_t now,
                                         std::vector<Bytes>& first) {
  Reader r(req.payload);
  std::vector<Bytes> out;
  switch (req.command) {
    case cmd::Heartbeat:
    case cmd::Foreground:
    case cmd::SocialConnected:
    case 300:
    case 310:
    case 311:
    case 631:
    case 632:
      break;  // nothing is owed; the answer carries whatever news waits
    case cmd::ActivityList:
      out.push_back(buildActivityList({}));
      break;
    case cmd::VideoSpin:
    case cmd::ClassicSpin:
      out = spin(store, req, playerId, now, first);
      break;
    case cmd::OpenVideo:
    case cmd::OpenClassic:
      out = openMachine(store, req, playerId);
      break;
    case cmd::TakeWin: {
      // Wins are in the balance as soon as the spin is answered: nothing is left to collect.
      auto p = store.loadPlayer(playerId);
      out.push_back(buildCoins(static_cast<int32_t>(p->coins)));
      break;
    }
    case cmd::FeatureBalance: {
      auto p = store.loadPlayer(playerId);
      out.push_back(buildCoins(static_cast<int32_t>(p->coins)));
      break;
    }
    case cmd::LobbyJackpots:
      out.push_back(buildLobbyJackpots({0, 0, 0, 0}));
      break;
    case cmd::ClassicJackpots:
      out.push_back(buildClassicJackpots({}));
      break;
    case cmd::Friends: {
      int32_t n = r.getInt();
      if (n < 0 || static_cast<size_t>(n) > req.payload.size() / 4) throw Refuse{cmd::Refusal, "bad request: friend count"};
      std::vector<GameFriend> friends;
      for (int32_t i = 0; i < n; ++i) {
        std::string id = r.getString(kMaxSocialField);
        r.getString(kMaxSocialField);
        if (!r.ok()) break;
        auto pid = store.findIdentity(IdentityKind::Social, id);
        if (!pid || *pid == playerId) continue;
        auto p = store.loadPlayer(*pid);
        if (!p) continue;
        friends.push_back({static_cast<int16_t>(p->level), p->picture, p->name, id});
      }
      if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: friend list does not fit the body"};
      out.push_back(buildFriends(friends));
      break;
    }
    case mailcmd::Read:
    case mailcmd::Collect: {
      int32_t mailId = r.getInt();
      if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: mail id"};
      try {
        out = req.command == mailcmd::Read ? readMail(store, playerId, mailId) : collectMail(store, playerId, mailId, now);
      } catch (const MailRefusal& e) {
        GS_LOG_WARN("player %lld asked for mail %d: %s", static_cast<long long>(playerId), mailId, e.what());
        throw Refuse{cmd::Tip, e.what()};
      }
      break;
    }
    case cmd::DevMail: {
      std::string title = r.getString(kMaxMailTitle), content = r.getString(kMaxMailContent);
      int32_t gold = r.getInt(), gems = r.getInt();
      if (!r.ok() || gold < 0 || gems < 0) throw Refuse{cmd::Refusal, "bad request: mail fields"};
      MailStore mail(store.connection());
      int64_t id = mail.add(playerId, title, content, gold, gems, now * 1000);
      GS_LOG_INFO("dev: mail %lld put into the box of player %lld", static_cast<long long>(id),
                  static_cast<long long>(playerId));
      out.push_back(buildNewMail(*mail.find(playerId, id)));
      break;
    }
    case cmd::DevGrant:
      out = devGrant(store, r, playerId, now);
      break;
    case cmd::DevHold: {
      int32_t ms = r.getInt();
      if (!r.ok() || ms < 0 || ms > 10000) throw Refuse{cmd::Refusal, "bad request: hold time"};
      GS_LOG_INFO("dev: holding a request of player %lld for %d ms", static_cast<long long>(playerId), ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      out.push_back(buildCoins(static_cast<int32_t>(store.loadPlayer(playerId)->coins)));
      break;
    }
    default:
      throw Refuse{cmd::Tip, "This is not available yet"};
  }
  return out;
}

std::vector<Bytes> GameService::devGrant(Store& store, Reader& r, int64_t playerId, int64_t now) {
  int32_t coins = r.getInt(), gems = r.getInt(), exp = r.getInt();
  if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: grant fields"};
  std::vector<Bytes> out;
  auto p = store.loadPlayer(playerId);
  if (coins) out.push_back(buildCoins(static_cast<int32_t>(store.changeBalance(playerId, Currency::Coins, coins, "dev grant", now))));
  if (gems) out.push_back(buildGems(static_cast<int32_t>(store.changeBalance(playerId, Currency::Gems, gems, "dev grant", now))));
  if (exp > 0) {
    Progress before{p->level, p->exp, p->ladder};
    ProgressChange ch = addExperience(before, exp);
    store.setProgress(playerId, ch.after.level, ch.after.exp, ch.after.ladder);
    std::optional<int32_t> reward;
    if (ch.levelRose) {
      reward = static_cast<int32_t>(ch.reward);
      int64_t bal = store.changeBalance(playerId, Currency::Coins, ch.reward, "level-up reward", now);
      out.push_back(buildLevelExp(static_cast<int16_t>(ch.after.level), static_cast<int32_t>(ch.after.exp),
                                  expNeeded(ch.after.level), reward));
      out.push_back(buildCoins(static_cast<int32_t>(bal)));
    } else {
      out.push_back(buildLevelExp(static_cast<int16_t>(ch.after.level), static_cast<int32_t>(ch.after.exp),
                                  expNeeded(ch.after.level), std::nullopt));
    }
    if (ch.ladderGrew) out.push_back(buildBetLadder(videoLadder(ch.after.ladder)));
  }
  return out;
}

// ---- machines and spins ----------------------------------------------------

void GameService::spinFallback(const Request& req, const std::string& token, const std::string& text,
                               GameAnswer& answer) {
  if (req.command != cmd::VideoSpin && req.command != cmd::ClassicSpin) return;
  // The client has no spin time-out: a failed spin still gets a losing result
  // of the open machine (nothing was charged: the transaction rolled back).
  try {
    auto c = db_.acquire();
    Store store(*c);
    auto session = store.findSession(hashToken(token));
    if (token.empty() || !session || session->playerId != req.playerId) return;
    slot::PlayerSpinState st = slot::SpinStore(*c).state(req.playerId);
    const slot::MachineDef* m =
        req.command == cmd::ClassicSpin ? slot::classicMachine(st.classic) : slot::machineByIndex(st.video);
    if (!m) return;
    std::vector<Bytes> both{slot::buildSpin(*m, slot::losingOutcome(*m), slot::SpinView{}), buildText(cmd::Tip, text)};
    Bytes body;
    packBatch(both, body);
    answer.body = std::move(body);
  } catch (const std::exception& e) {
    GS_LOG_ERROR("player %d: no spin result could be sent after a failure: %s", req.playerId, e.what());
  }
}

std::vector<Bytes> GameService::openMachine(Store& store, const Request& req, int64_t playerId) {
  Reader r(req.payload);
  uint8_t index = r.getChar();
  if (!r.ok() || index > 3) throw Refuse{cmd::Refusal, "bad request: machine index"};
  auto p = store.loadPlayer(playerId);
  slot::SpinStore spins(store.connection());
  bool classicList = req.command == cmd::OpenClassic;
  bool open = false;
  if (classicList) {
    bool classic[4];
    classicUnlocked(*p, classic);
    open = classic[index];
  } else {
    open = machinesFor(store, *p)[index].unlocked;
  }
  if (!open) {
    GS_LOG_INFO("player %lld: %s machine %d is locked", static_cast<long long>(playerId), classicList ? "classic" : "video",
                index);
    return {buildUnlockOffer(classicList ? 1 : 0, index, unlockGemPrice(classicList ? 1 : 0, index))};
  }
  if (classicList) spins.setOpenClassic(playerId, index);
  else spins.setOpenVideo(playerId, index);
  return {buildOpenMachine(req.command, index)};
}

std::vector<Bytes> GameService::spin(Store& store, const Request& req, int64_t playerId, int64_t now,
                                     std::vector<Bytes>& first) {
  Reader r(req.payload);
  int32_t bet = r.getInt();
  uint8_t boost = r.getChar();
  const bool classicList = req.command == cmd::ClassicSpin;
  slot::SpinStore spins(store.connection());
  auto p = store.loadPlayer(playerId);
  if (!p) throw std::runtime_error("player vanished during a spin");
  slot::PlayerSpinState st = spins.state(playerId);
  const slot::MachineDef* m = classicList ? slot::classicMachine(st.classic) : slot::machineByIndex(st.video);

  // A spin that is not played still gets a spin result, or the client's reels
  // never stop: a losing one, with nothing charged, and the reason.
  auto notPlayed = [&](int16_t command, const std::string& text, const std::string& why) {
    GS_LOG_WARN("spin of player %lld not played: %s", static_cast<long long>(playerId), why.c_str());
    metrics_.recordError("spin_refused");
    if (m) first.push_back(slot::buildSpin(*m, slot::losingOutcome(*m), slot::SpinView{}));
    return std::vector<Bytes>{buildText(command, text)};
  };
  if (!m) return notPlayed(cmd::Tip, "Please open a machine first", "no machine of that list is open");
  if (!r.ok()) return notPlayed(cmd::Refusal, "bad request: spin fields", "payload too short");

  slot::FreeSeries series = spins.series(playerId, m->index);
  const bool freeSpin = series.left > 0;
  int64_t stake = 0, gemCost = 0;
  int boostLevel = 0;
  if (freeSpin) {
    bet = static_cast<int32_t>(series.bet);  // free spins play the bet that started them
  } else {
    std::vector<int32_t> ladder = slot::ladderFor(*m, videoLadder(std::max(p->ladder, ladderLength(p->level))),
                                                  kClassicDivisor, kFourRowDivisor);
    if (std::find(ladder.begin(), ladder.end(), bet) == ladder.end())
      return notPlayed(cmd::Tip, "This bet is not available", "bet " + std::to_string(bet) + " is not on the ladder");
    if (!validBoost(boost)) return notPlayed(cmd::Refusal, "bad request: boost level", "boost " + std::to_string(boost));
    boostLevel = boost;
    if (boostLevel && st.boostUsed) gemCost = boostGemPrice(boostLevel);
    if (p->coins < bet) return notPlayed(cmd::Tip, "Not enough coins", "bet above the balance");
    if (p->gems < gemCost) return notPlayed(cmd::Tip, "Not enough gems", "boost above the gem balance");
    stake = bet;
  }

  slot::Outcome o;
  {
    std::lock_guard<std::mutex> g(randomMutex_);
    o = slot::play(*m, bet, freeSpin, *random_);
  }
  if (boostLevel) {
    int mult = boostMultiplier(boostLevel);
    o.win *= mult;
    for (slot::CascadeStep& s : o.steps) s.amount *= mult;
  }
  // Balances stop at 2^31 - 1 on the client; a win past that is cut, and said so.
  const int64_t room = std::numeric_limits<int32_t>::max() - (p->coins - stake);
  if (o.win > room) {
    GS_LOG_WARN("player %lld: win %lld cut to %lld at the balance limit", static_cast<long long>(playerId),
                static_cast<long long>(o.win), static_cast<long long>(room));
    o.win = room;
    for (slot::CascadeStep& s : o.steps) s.amount = std::min(s.amount, room);
  }

  const std::string where = " on machine " + std::to_string(m->index);
  int64_t coins = p->coins, gems = p->gems;
  if (stake) coins = store.changeBalance(playerId, Currency::Coins, -stake, "spin bet" + where, now);
  if (gemCost) gems = store.changeBalance(playerId, Currency::Gems, -gemCost, "spin boost" + where, now);
  if (o.win) coins = store.changeBalance(playerId, Currency::Coins, o.win, (freeSpin ? "free spin win" : "spin win") + where, now);
  if (boostLevel && !st.boostUsed) spins.setBoostUsed(playerId);

  slot::SpinView view;
  view.bonusCount = o.bonusCount;
  if (freeSpin) {
    series.left -= 1;
    series.total = std::min<int64_t>(series.total + o.win, std::numeric_limits<int32_t>::max());
    // The last free spin still says pending and running, with none left.
    view.pending = view.running = true;
    view.feature = 4;
    view.left = series.left;
    view.featureTotal = series.total;
    view.bonusCount = 0;  // a start-spin count mid-series would replay the transition
    spins.saveSeries(playerId, m->index, series);
  } else if (o.freeSpinsAwarded > 0 && m->classicList) {
    series = slot::FreeSeries{o.freeSpinsAwarded, bet, 0};
    view.pending = view.running = true;
    view.feature = 4;
    view.left = series.left;
    spins.saveSeries(playerId, m->index, series);
  }
  if (m->pumpkins) {
    st.pumpkins = std::min<int64_t>(st.pumpkins + o.pumpkins, std::numeric_limits<int32_t>::max());
    if (o.pumpkins) spins.setPumpkins(playerId, st.pumpkins);
    view.pumpkinTotal = st.pumpkins;
  }

  Bytes reply = slot::buildSpin(*m, o, view);
  slot::Round round;
  round.playerId = playerId;
  round.machine = m->index;
  round.bet = bet;
  round.staked = stake;
  round.gemsSpent = gemCost;
  round.boost = boostLevel;
  round.freeSpin = freeSpin;
  round.win = o.win;
  round.reply = reply;
  round.now = now;
  spins.addRound(round);
  first.push_back(std::move(reply));

  std::vector<Bytes> out;
  out.push_back(buildCoins(static_cast<int32_t>(coins)));
  if (gemCost) out.push_back(buildGems(static_cast<int32_t>(gems)));
  if (stake) {
    Progress before{p->level, p->exp, p->ladder};
    ProgressChange ch = addExperience(before, spinExperience(stake));
    store.setProgress(playerId, ch.after.level, ch.after.exp, ch.after.ladder);
    std::optional<int32_t> reward;
    if (ch.levelRose) reward = static_cast<int32_t>(ch.reward);
    out.push_back(buildLevelExp(static_cast<int16_t>(ch.after.level), static_cast<int32_t>(ch.after.exp),
                                expNeeded(ch.after.level), reward));
    if (ch.levelRose && ch.reward) {
      coins = store.changeBalance(playerId, Currency::Coins, ch.reward, "level-up reward", now);
      out.push_back(buildCoins(static_cast<int32_t>(coins)));
    }
    if (ch.ladderGrew) out.push_back(buildBetLadder(videoLadder(ch.after.ladder)));
  }
  return out;
}

}  // namespace gameserver
