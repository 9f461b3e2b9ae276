// The game protocol service: decodes a POST /game body, checks the session,
// runs the command's row of the command table (server/features/) in one
// transaction and answers one batch.
//
// Threads: one GameService, owned by ServerApp, serves every HTTP worker at
// once; handle(), sendMail(), pushNews() and purgeExpiredSessions() are
// thread-safe. Requests of one player run one at a time (PlayerLocks, then
// the player's row locked in the transaction); different players run in
// parallel. The settings are a copy taken at construction and only read.
// The Database and the Metrics belong to the caller and must outlive the
// service; each request leases its own connection from the Database.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/AccountService.h"
#include "server/Commands.h"
#include "server/Config.h"
#include "server/Db.h"
#include "server/Metrics.h"
#include "server/Replies.h"
#include "server/Store.h"
#include "server/ThreadSafety.h"
#include "server/Wire.h"
#include "server/slot/Random.h"

namespace gameserver {

constexpr const char* kSessionCookie = "tm_session";

// Account service result codes of the sign-up and account-login replies.
namespace account {
constexpr int32_t Ok = 0;
constexpr int32_t InvalidInput = 900;    // e-mail malformed or password too short/long
constexpr int32_t WrongCredentials = 1001;
constexpr int32_t EmailTaken = 2001;
constexpr int32_t ServerError = 3001;       // also: password work is busy, try again
constexpr int32_t TooManyAttempts = 3002;   // failed logins: wait before the next try
}  // namespace account

struct GameAnswer {
  Bytes body;                    // always one valid batch
  std::string newSessionToken;   // set by a successful login
  int16_t command = 0;           // the request's command, 0 when undecodable
  int64_t playerId = 0;
};

// In-process serialisation of one player's requests: lock() blocks while
// another holds the same player, whenFree() runs its continuation once the
// player is free (on the thread that frees it), and the Guard releases on
// destruction or release(), from any thread. Waiters take their turn in
// order of arrival. Thread-safe; an entry lives only while someone holds or
// waits.
class PlayerLocks {
 public:
  class Guard {
   public:
    Guard() = default;
    Guard(PlayerLocks* owner, int64_t id) : owner_(owner), id_(id) {}
    Guard(Guard&& o) noexcept : owner_(o.owner_), id_(o.id_) { o.owner_ = nullptr; }
    Guard& operator=(Guard&& o) noexcept;
    Guard(const Guard&) = delete;
    ~Guard() { release(); }
    void release();

   private:
    PlayerLocks* owner_ = nullptr;
    int64_t id_ = 0;
  };
  Guard lock(int64_t playerId) GS_EXCLUDES(mutex_);
  // then(guard) runs at once when the player is free, else when its turn
  // comes, on the thread whose Guard let go; it should be short (hand the
  // work on) and must not wait for this player again.
  void whenFree(int64_t playerId, std::function<void(Guard)> then) GS_EXCLUDES(mutex_);
  // How many wait for the player's turn (tests wait for one to queue).
  size_t waiting(int64_t playerId) GS_EXCLUDES(mutex_);

 private:
  struct Waiter {
    std::function<void(Guard)> then;       // an asynchronous waiter
    bool* turn = nullptr;                   // or a blocked one: set, then woken
    std::condition_variable_any* cv = nullptr;
  };
  struct Slot {
    bool held = false;
    std::deque<Waiter> waiters;
  };
  void release(int64_t id) GS_EXCLUDES(mutex_);
  Mutex mutex_;
  std::unordered_map<int64_t, Slot> locks_ GS_GUARDED_BY(mutex_);
};

struct CommandRow;

class GameService {
 public:
  GameService(const Config& config, Database& db, Metrics& metrics);
  ~GameService();

  GameAnswer handle(const uint8_t* body, size_t size, const std::string& sessionToken, const std::string& peer);
  GameAnswer handle(const std::string& body, const std::string& sessionToken, const std::string& peer) {
    return handle(reinterpret_cast<const uint8_t*>(body.data()), body.size(), sessionToken, peer);
  }
  // The same, answering through `done`, which may run later on another
  // thread: password work does not hold the caller's thread. With `offload`
  // the caller must not block (an event loop): whatever may wait (a login,
  // a request that commits on its caller) is handed to offload, to run
  // elsewhere; a request in a session that goes to the writer stays here.
  using Offload = std::function<void(std::function<void()>)>;
  void handleAsync(const std::string& body, const std::string& sessionToken, const std::string& peer,
                   std::function<void(GameAnswer)> done, const Offload& offload = nullptr);

  void setMaintenance(bool on);
  bool maintenance() const { return maintenance_.load(); }
  int64_t purgeExpiredSessions();

  // Queues news for a player outside any request (other subsystems, tests);
  // it supersedes queued news it replaces (server/News.h).
  void pushNews(int64_t playerId, const Bytes& reply);
  // Puts a mail into a player's box and queues it as news; returns its id.
  // Throws std::invalid_argument for an unknown player or texts too long.
  int64_t sendMail(int64_t playerId, const std::string& title, const std::string& content, int32_t gold, int32_t gems);

  // The machine list a player gets at login.
  std::vector<MachineEntry> machinesFor(Store& store, const PlayerData& p);
  PlayerRecord recordFor(const PlayerData& p) const;
  // Which classic-list entries are open to a player.
  static void classicUnlocked(const PlayerData& p, bool out[4]);

  // Outcomes come from libsodium; tests and tools may put a seeded source in.
  void setRandom(std::unique_ptr<slot::Random> random) GS_EXCLUDES(randomMutex_);

  // ---- for the command handlers (server/features/); all thread-safe ----
  const Config& config() const { return config_; }
  Database& database() { return db_; }
  Metrics& metrics() { return metrics_; }
  PlayerLocks& locks() { return locks_; }
  // Sign-up and account login, with their password pool and attempt limits.
  AccountService& accounts() { return *accounts_; }
  // Runs fn(slot::Random&) with the outcome source held: one draw at a time.
  template <class F>
  auto withRandom(F&& fn) GS_EXCLUDES(randomMutex_) {
    MutexLock g(randomMutex_);
    return fn(*random_);
  }
  // Packs the request's answer (`first`, then `fresh`), then the queued news
  // (server/News.h); what does not fit waits in the queue.
  Bytes deliver(Store& store, int64_t playerId, const std::vector<Bytes>& first, const std::vector<Bytes>& fresh,
                int64_t now);

 private:
  GameAnswer refuse(const Request* req, int16_t replyCommand, const std::string& text, const std::string& peer,
                    const std::string& why);
  GameAnswer handleInSession(const CommandRow& row, const Request& req, const std::string& token,
                             const std::string& peer);
  struct SessionCall;
  // The same through the Database's writer thread: nothing waits for the
  // commit; `done` runs there once it is made.
  void handleInSessionAsync(const CommandRow& row, Request req, const std::string& token, const std::string& peer,
                            std::chrono::steady_clock::time_point started, std::function<void(GameAnswer)> done);
  // The request's turn inside its transaction, and its answer after it.
  void sessionTurn(Connection& c, SessionCall& call, Database::Ahead ahead);
  GameAnswer sessionAnswer(SessionCall& call);
  // The answer to a request whose handler or transaction failed.
  GameAnswer failedAnswer(const CommandRow& row, const Request& req, const std::string& token, const std::string& peer,
                          std::exception_ptr failure);

  Config config_;
  Database& db_;
  Metrics& metrics_;
  PlayerLocks locks_;
  std::atomic<bool> maintenance_{false};
  Mutex randomMutex_;
  std::unique_ptr<slot::Random> random_ GS_PT_GUARDED_BY(randomMutex_) GS_GUARDED_BY(randomMutex_);
  std::unique_ptr<AccountService> accounts_;
  // Requests handed to the writer thread and not answered yet: the service
  // outlives them.
  Mutex inFlightMutex_;
  int inFlight_ GS_GUARDED_BY(inFlightMutex_) = 0;
  std::condition_variable_any inFlightCv_;
};

}  // namespace gameserver
