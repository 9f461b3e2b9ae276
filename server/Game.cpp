/*
 * Turns a request body into one packed answer, and runs each session command in a database
 * transaction while its player is held. handleAsync picks the route: the database's writer thread,
 * a caller-supplied offload, a deferred handler, or handle() on the spot. Both session routes fill
 * a SessionCall, run sessionTurn inside the transaction and build the reply with sessionAnswer
 * after it; failures become replies in failedAnswer. PlayerLocks passes a player from holder to
 * waiter, and it is taken before a connection or a row lock. A count of in-flight requests keeps
 * the service alive until the writer has answered them.
 */
#include "server/Game.h"

#include <algorithm>
#include <chrono>

#include "server/Crypto.h"
#include "server/Log.h"
#include "server/Mail.h"
#include "server/News.h"
#include "server/Rules.h"
#include "server/features/Features.h"

namespace gameserver {

// ---- per-player locks --------------------------------------------------

PlayerLocks::Guard& PlayerLocks::Guard::operator=(Guard&& o) noexcept {
  // Without this check a self-move would release the lock and leave the guard empty.
  if (this != &o) {
    release();
    owner_ = o.owner_;
    id_ = o.id_;
    o.owner_ = nullptr;
  }
  return *this;
}

void PlayerLocks::Guard::release() {
  if (!owner_) return;
  PlayerLocks* owner = owner_;
  // Cleared before the call, so a later release() or the destructor finds nothing to do and the
  // player is let go once.
  owner_ = nullptr;
  owner->release(id_);
}

// Takes a free player at once, else queues and sleeps. A woken waiter does not test held again:
// release() leaves it true and hands the player over, so a newcomer cannot slip in between.
PlayerLocks::Guard PlayerLocks::lock(int64_t playerId) {
  MutexLock g(mutex_);
  Slot& slot = locks_[playerId];
  if (!slot.held) {
    slot.held = true;
    return Guard(this, playerId);
  }
  // Both live in this stack frame and the queue holds pointers to them, so the frame must stay
  // until turn is set. The loop on turn also absorbs spurious wakeups.
  bool turn = false;
  std::condition_variable_any cv;
  slot.waiters.push_back(Waiter{nullptr, &turn, &cv});
  while (!turn) cv.wait(mutex_);
  return Guard(this, playerId);
}

void PlayerLocks::whenFree(int64_t playerId, std::function<void(Guard)> then) {
  {
    MutexLock g(mutex_);
    Slot& slot = locks_[playerId];
    if (slot.held) {
      slot.waiters.push_back(Waiter{std::move(then), nullptr, nullptr});
      return;
    }
    slot.held = true;
  }
  // Runs with mutex_ let go, because the continuation may drop its Guard right here, and that
  // locks mutex_ again.
  then(Guard(this, playerId));
}

// Counts the queue only, not the holder: one holder and two waiters give 2. Uses find so that
// asking about an idle player creates no entry.
size_t PlayerLocks::waiting(int64_t playerId) {
  MutexLock g(mutex_);
  auto it = locks_.find(playerId);
  return it == locks_.end() ? 0 : it->second.waiters.size();
}

// Passes the player on or forgets it. With A holding and B and C queued, A's release wakes B and
// leaves C in the queue; the entry goes when C releases with nobody behind it.
void PlayerLocks::release(int64_t id) {
  Waiter next;
  {
    MutexLock g(mutex_);
    auto it = locks_.find(id);
    if (it == locks_.end()) return;
    Slot& slot = it->second;
    if (slot.waiters.empty()) {
      locks_.erase(it);
      return;
    }
    // The player stays held: it passes to the next waiter.
    next = std::move(slot.waiters.front());
    slot.waiters.pop_front();
    if (next.turn) {
      *next.turn = true;
      next.cv->notify_one();  // under the lock: the waiter's frame holds cv
      return;
    }
  }
  // The continuation runs on the releasing thread, often from a Guard's destructor, where an
  // escaping exception would end the process. The Guard given to it is destroyed during unwinding,
  // so the next waiter still gets its turn.
  try {
    next.then(Guard(this, id));
  } catch (const std::exception& e) {
    GS_LOG_ERROR("player %lld: a request waiting for its turn failed: %s", static_cast<long long>(id), e.what());
  }
}

GameService::GameService(const Config& config, Database& db, Metrics& metrics)
    : config_(config), db_(db), metrics_(metrics), maintenance_(config.maintenance) {
  // Comes before the random source is built, since libsodium has to be initialised before its
  // functions are used.
  initCrypto();
  random_ = std::make_unique<slot::SodiumRandom>();
  accounts_ = std::make_unique<AccountService>(config, db, metrics);
}

// Callbacks on the writer thread use this object, so destruction blocks until the last one has
// counted itself out.
GameService::~GameService() {
  MutexLock g(inFlightMutex_);
  while (inFlight_ > 0) inFlightCv_.wait(inFlightMutex_);
}

void GameService::handleAsync(const std::string& body, const std::string& token, const std::string& peer,
                              std::function<void(GameAnswer)> done, const Offload& offload) {
  Request req;
  const auto* data = reinterpret_cast<const uint8_t*>(body.data());
  // This decode only chooses the route. A body that fails it leaves row null and ends up in
  // handle(), which decodes again and words the refusal.
  const CommandRow* row = decodeRequest(data, body.size(), req) == DecodeError::None ? findCommand(req.command) : nullptr;
  // Requests in a session go to the database's writer thread, which answers
  // them once their group is committed; this thread is free meanwhile.
  // On PostgreSQL those that touch only their player's rows (spins,
  // heartbeats) do, their first reads ahead of the group.
  if (row && row->session && !row->open && (row->gate != Gate::Dev || config_.dev) &&
      (db_.groupsOnWriter() || (db_.groupsAhead() && row->grouped))) {
    handleInSessionAsync(*row, std::move(req), token, peer, std::chrono::steady_clock::now(), std::move(done));
    return;
  }
  if (offload) {
    // Everything else may wait (a lease, a commit): not on this thread.
    offload([this, body, token, peer, done = std::move(done)]() mutable {
      // The second call passes no offload, so it goes on to the deferred or direct route instead
      // of being handed off again. Body, token and peer were captured as copies because the
      // caller's references may be gone by then.
      handleAsync(body, token, peer, std::move(done));
    });
    return;
  }
  // Rows that wait for slow work (password hashing) answer later, so this
  // thread goes back to serving others.
  if (row && row->deferred) {
    auto started = std::chrono::steady_clock::now();
    try {
      // The callback holds a copy of done, not the moved original, so the catch below can still
      // answer if starting the work throws.
      row->deferred(*this, req, token, peer, [this, started, done](GameAnswer a) {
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

// Swaps under the mutex that withRandom holds while drawing, so a source is not destroyed in the
// middle of a draw.
void GameService::setRandom(std::unique_ptr<slot::Random> random) {
  MutexLock g(randomMutex_);
  random_ = std::move(random);
}

void GameService::classicUnlocked(const PlayerData& p, bool out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = p.level >= classicUnlockLevel(i);
}

void GameService::setMaintenance(bool on) {
  // exchange returns the earlier value in the same atomic step, so repeating a setting logs
  // nothing.
  bool was = maintenance_.exchange(on);
  if (was != on) GS_LOG_INFO(on ? "maintenance: on; sessions are sent back to the start" : "maintenance: off");
}

int64_t GameService::purgeExpiredSessions() {
  auto c = db_.acquire();
  Store store(*c);
  // The cutoff follows the idle limit used in sessionTurn: with a limit of 600 seconds and a clock
  // at 10000 it is 9400.
  return store.purgeSessions(nowSeconds() - config_.sessionIdleSeconds);
}

int64_t GameService::sendMail(int64_t playerId, const std::string& title, const std::string& content, int32_t gold,
                              int32_t gems) {
  // Waits for the player before leasing a connection, so none is tied up meanwhile. Being declared
  // first, the guard is also destroyed last, after the transaction has ended and the connection is
  // back.
  auto guard = locks_.lock(playerId);
  auto c = db_.acquire();
  Store store(*c);
  return inTransaction(*c, [&] {
    // Throwing inside the transaction leaves it before either the mail or its news is written.
    if (!store.lockPlayer(playerId)) throw std::invalid_argument("no such player");
    int64_t now = nowSeconds();
    MailStore mail(store.connection());
    // The mail's time is in milliseconds, while now and the news queue use seconds.
    int64_t id = mail.add(playerId, title, content, gold, gems, now * 1000);
    // New mail reaches the client as news: one 623 with just this mail.
    NewsQueue(store, playerId, now).push({buildNewMail(*mail.find(playerId, id))});
    GS_LOG_INFO("mail %lld sent to player %lld", static_cast<long long>(id), static_cast<long long>(playerId));
    return id;
  });
}

// Takes the player, the connection and the row in the same order as sendMail, so the two cannot
// block each other by locking in opposite orders.
void GameService::pushNews(int64_t playerId, const Bytes& reply) {
  auto guard = locks_.lock(playerId);
  auto c = db_.acquire();
  Store store(*c);
  inTransaction(*c, [&] {
    store.lockPlayer(playerId);
    NewsQueue(store, playerId, nowSeconds()).push({reply});
  });
}

PlayerRecord GameService::recordFor(const PlayerData& p) const {
  PlayerRecord r;
  r.id = static_cast<int32_t>(p.id);
  r.coins = static_cast<int32_t>(p.coins);
  r.gems = static_cast<int32_t>(p.gems);
  // Clamped first, because the experience needed and the ladder length below are looked up from
  // this level and not from the stored one.
  r.level = static_cast<int16_t>(std::clamp(p.level, 1, kMaxLevel));
  r.expNeeded = expNeeded(r.level);
  // Keeps the progress within the level: 1500 stored against 1000 needed is sent as 1000, and a
  // negative value as 0.
  r.exp = static_cast<int32_t>(std::clamp<int64_t>(p.exp, 0, r.expNeeded));
  r.classicDivisor = kClassicDivisor;
  r.fourRowDivisor = kFourRowDivisor;
  // A stored ladder longer than the level grants is kept; a shorter one is raised to the level's
  // length.
  r.ladder = videoLadder(std::max(p.ladder, ladderLength(r.level)));
  r.autoSpinLevels = autoSpinUnlockLevels();
  r.vip = std::clamp(p.vip, 0, 5);
  return r;
}

std::vector<MachineEntry> GameService::machinesFor(Store& store, const PlayerData& p) {
  // Starts with machines 0 to 3, the first open to everyone and the others from levels 10, 20 and
  // 30. A player at level 25 therefore has 0, 1 and 2 open before stored rows are read.
  std::vector<MachineEntry> list(4);
  list[0].unlocked = true;
  // Machines 1-3 also open by level on the client.
  for (int i = 1; i < 4; ++i) list[static_cast<size_t>(i)].unlocked = p.level >= 10 * i;
  unlocks::addVideo(store.connection(), p.id, list);
  for (const Store::MachineRow& row : store.machineStates(p.id)) {
    // The machine number is used as an index below, so a row outside 0 to 3 has to be dropped
    // here.
    if (row.machine < 0 || row.machine > 3) continue;
    MachineEntry& e = list[static_cast<size_t>(row.machine)];
    // A stored row can open a machine but not close one that the level has already opened.
    e.unlocked = e.unlocked || row.unlocked;
    // A stored state that does not read back as exactly one resume block
    // would misalign the whole list on the client: show "no feature" instead.
    if (row.feature < 0 || row.feature > 255 || !decodeResume(static_cast<uint8_t>(row.feature), row.resume, e)) {
      GS_LOG_ERROR("player %lld machine %d: unreadable feature state %d; sent without a feature",
                   static_cast<long long>(p.id), row.machine, row.feature);
      e.pending = false;
      e.feature = 7;
      // Skips the stored pending flag, which would otherwise announce a feature that was just
      // replaced.
      continue;
    }
    e.pending = row.pending;
  }
  return list;
}

Bytes GameService::deliver(Store& store, int64_t playerId, const std::vector<Bytes>& first,
                           const std::vector<Bytes>& fresh, int64_t now) {
  std::vector<Bytes> answer = first;
  answer.insert(answer.end(), fresh.begin(), fresh.end());
  return NewsQueue(store, playerId, now).deliver(std::move(answer));
}

// Builds a one-reply batch. The text goes to the client, except for ForceRelogin, which is sent
// empty; why goes only to the log. A null req means the body could not be decoded, so command and
// player id stay 0.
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
  } else if (const CommandRow* row = findCommand(req.command); !row || (row->gate == Gate::Dev && !config_.dev)) {
    // A development command on a server without dev mode gets the same answer as an id that is not
    // in the table.
    answer = refuse(&req, cmd::Refusal, "bad request: unknown command", peer, "unknown command id");
  } else {
    try {
      answer = row->open ? row->open(*this, req, token, peer) : handleInSession(*row, req, token, peer);
    } catch (...) {
      // Converts the failure while the exception is still current, so the timing and metrics below
      // also cover failed requests.
      answer = failedAnswer(*row, req, token, peer, std::current_exception());
    }
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  metrics_.recordGame(answer.command, answer.body.size(), secs);
  return answer;
}

// Rethrows the stored exception to sort it by type, which lets the direct and writer routes share
// one set of replies. Specific types are caught before std::exception.
GameAnswer GameService::failedAnswer(const CommandRow& row, const Request& req, const std::string& token,
                                     const std::string& peer, std::exception_ptr failure) {
  GameAnswer answer;
  // Called after refuse() has filled answer, so the row's hook receives the finished refusal. A
  // Refuse does not reach the hook.
  auto failed = [&](const std::string& text) {
    if (row.failed) row.failed(*this, req, token, text, answer);
  };
  try {
    std::rethrow_exception(failure);
  } catch (const Refuse& r) {
    answer = refuse(&req, r.command, r.text, peer, r.text);
  } catch (const BalanceError& e) {
    // The client sees a fixed text; the exception's own message goes to the log.
    answer = refuse(&req, cmd::Tip, "Not possible", peer, e.what());
    failed("Not possible");
  } catch (const std::exception& e) {
    GS_LOG_ERROR("request from %s (player %d, command %d) failed: %s", peer.c_str(), req.playerId, req.command, e.what());
    answer = refuse(&req, cmd::Tip, "Server error, please try again", peer, "internal error");
    failed("Server error, please try again");
  }
  return answer;
}

// ---- requests inside a session -------------------------------------------

struct GameService::SessionCall {
  const CommandRow* row = nullptr;
  Request req;
  // The raw token is filled in only on the writer route, where failedAnswer needs it after the
  // caller has returned. The session lookup uses the hash.
  std::string token, tokenHash, peer;
  int64_t now = 0;
  // Set inside the transaction and turned into a reply after it, so a refused session ends the
  // turn normally instead of by an exception.
  enum Verdict { Fine, NoSession, Expired } verdict = Fine;
  Bytes body;
  Rows aheadSession, aheadStart;  // the reads queued ahead of a group, once sent
};

GameAnswer GameService::handleInSession(const CommandRow& row, const Request& req, const std::string& token,
                                        const std::string& peer) {
  if (maintenance()) return refuse(&req, cmd::ForceRelogin, "", peer, "maintenance");
  if (token.empty()) return refuse(&req, cmd::ForceRelogin, "", peer, "no session cookie");
  if (req.playerId <= 0) return refuse(&req, cmd::ForceRelogin, "", peer, "no player id");
  SessionCall call;
  call.row = &row;
  call.req = req;
  call.peer = peer;
  call.tokenHash = hashToken(token);
  call.now = nowSeconds();
  // Held until this function returns, so the player's next request starts after this one's group
  // is done.
  auto guard = locks_.lock(req.playerId);
  // Answered only once committed; on SQLite together with other players' requests.
  db_.inGroup([&](Connection& c) { sessionTurn(c, call, Database::Ahead::None); });
  return sessionAnswer(call);
}

void GameService::handleInSessionAsync(const CommandRow& row, Request req, const std::string& token,
                                       const std::string& peer, std::chrono::steady_clock::time_point started,
                                       std::function<void(GameAnswer)> done) {
  auto finish = [this, started](GameAnswer a, const std::function<void(GameAnswer)>& answer) {
    metrics_.recordGame(a.command, a.body.size(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    answer(std::move(a));
  };
  if (maintenance()) return finish(refuse(&req, cmd::ForceRelogin, "", peer, "maintenance"), done);
  if (token.empty()) return finish(refuse(&req, cmd::ForceRelogin, "", peer, "no session cookie"), done);
  if (req.playerId <= 0) return finish(refuse(&req, cmd::ForceRelogin, "", peer, "no player id"), done);
  // Shared, because the turn and the completion callback both use it after this function has
  // returned.
  auto call = std::make_shared<SessionCall>();
  call->row = &row;
  call->req = std::move(req);
  call->token = token;
  call->tokenHash = hashToken(token);
  call->peer = peer;
  call->now = nowSeconds();
  {
    // Counted before whenFree, which may run the continuation at once on this thread. The early
    // refusals above have already answered and need no count.
    MutexLock g(inFlightMutex_);
    ++inFlight_;
  }
  const int64_t playerId = call->req.playerId;
  // The player's turn first (its requests one at a time), then a place in
  // the next group; the answer goes out from the writer once committed.
  locks_.whenFree(playerId, [this, call, finish, done = std::move(done)](PlayerLocks::Guard guard) mutable {
    // A Guard can only be moved, but std::function needs copyable callables, so the callback holds
    // it through a shared pointer.
    auto held = std::make_shared<PlayerLocks::Guard>(std::move(guard));
    const int64_t lockOrder = call->req.playerId;
    db_.submitAhead([this, call](Connection& c, Database::Ahead ahead) { sessionTurn(c, *call, ahead); },
               [this, call, held, finish, done = std::move(done)](std::exception_ptr failure) mutable {
                 GameAnswer a = failure ? failedAnswer(*call->row, call->req, call->token, call->peer, failure)
                                        : sessionAnswer(*call);
                 // The player is let go before the answer is sent, so a prompt follow-up does not
                 // queue behind this request. A waiting request's continuation may run right here,
                 // on this thread.
                 held->release();
                 {
                   // What answers the HTTP request goes here, before the
                   // service (and the listener after it) may be torn down.
                   std::function<void(GameAnswer)> answer = std::move(done);
                   // A moved-from std::function has an unspecified state, so it is emptied
                   // explicitly; the local answer is then destroyed at the end of this block.
                   done = nullptr;
                   finish(std::move(a), answer);
                 }
                 // The last use of the service: once the count is 0 and the mutex is free, the
                 // destructor may finish. Notifying under the mutex keeps inFlightCv_ alive during
                 // the call.
                 MutexLock g(inFlightMutex_);
                 if (--inFlight_ == 0) inFlightCv_.notify_all();
               },
               lockOrder);
  });
}

// Runs once with None, or first with Queue to send the reads and later with Sent to use their
// results. The Queue pass only queues reads; checks, handler and writes belong to the other
// passes.
void GameService::sessionTurn(Connection& c, SessionCall& call, Database::Ahead ahead) {
  const int64_t playerId = call.req.playerId;
  const int64_t now = call.now;
  Store store(c);
  const std::string* startRead = call.row->startRead ? &call.row->startRead(call.req) : nullptr;
  if (ahead == Database::Ahead::Queue) {
    call.aheadSession.clear();
    call.aheadStart.clear();
    store.queueSessionPlayer(call.tokenHash, playerId, &call.aheadSession);
    if (startRead) c.queueRead(*startRead, {playerId}, &call.aheadStart);
    return;
  }
  // Verdict and body start afresh here, so nothing from an earlier run of the same call can reach
  // the answer.
  call.verdict = SessionCall::Fine;
  call.body.clear();
  // The session and the player's lock in one statement, with the handler's
  // first read (one exchange on PostgreSQL), unless both went ahead.
  Rows started;
  std::optional<SessionInfo> s;
  if (ahead == Database::Ahead::Sent) {
    s = store.sessionPlayerFrom(call.aheadSession, playerId);
    started = std::move(call.aheadStart);
  } else {
    s = store.lockSessionPlayer(call.tokenHash, playerId, startRead, &started);
  }
  if (!s) {
    call.verdict = SessionCall::NoSession;
    return;
  }
  // The limit itself still passes: with 600 seconds allowed, a session last seen at 400 is good at
  // 1000 and expired at 1001.
  if (now - s->lastSeen > config_.sessionIdleSeconds) {
    // The turn then returns normally rather than throwing, so that the deletion is committed with
    // the transaction.
    store.deleteSession(call.tokenHash);
    call.verdict = SessionCall::Expired;
    return;
  }
  // Several requests within one second cost a single write of the session row.
  if (s->lastSeen != now) store.touchSession(call.tokenHash, now);
  if (s->newsQueued == false) store.newsSeenEmpty(playerId);
  // The handler reaches this list through the turn by reference; its replies go ahead of those it
  // returns.
  std::vector<Bytes> first;
  Turn turn{*this, store, call.req, *call.row, Reader(call.req.payload), playerId, now, first,
            startRead ? &started : nullptr};
  std::vector<Bytes> fresh = call.row->session(turn);
  // Gets the time read before the touch above, which is the previous request's and not this one's.
  session::sinceLastRequest(turn, s->lastSeen, fresh);
  // Packed inside the transaction, because delivering also works on the player's stored news
  // queue.
  call.body = deliver(store, playerId, first, fresh, now);
}

// Runs after the transaction, so the player counts as seen only when the request went through. The
// body is moved out, so a call can be answered once.
GameAnswer GameService::sessionAnswer(SessionCall& call) {
  const Request& req = call.req;
  if (call.verdict == SessionCall::NoSession)
    return refuse(&req, cmd::ForceRelogin, "", call.peer, "session does not belong to the player");
  if (call.verdict == SessionCall::Expired) {
    // Only an expired session marks the player as gone; a token that does not match says nothing
    // about the player named in the request.
    metrics_.playerGone(req.playerId);
    return refuse(&req, cmd::ForceRelogin, "", call.peer, "session expired");
  }
  metrics_.playerSeen(req.playerId, call.now);
  GameAnswer a;
  a.command = req.command;
  a.playerId = req.playerId;
  a.body = std::move(call.body);
  return a;
}

}  // namespace gameserver
