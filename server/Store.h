// Storage operations of the game server on one connection. Callers own the
// transaction; balances change only together with their ledger row.
//
// Threads: a Store borrows one connection and belongs to the thread holding
// that connection's lease; it is made per request and never shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Db.h"
#include "server/Wire.h"

namespace gameserver {

enum class IdentityKind { Guest = 0, Social = 1, Account = 2 };

struct PlayerData {
  int64_t id = 0;
  std::string name, picture, email;
  int64_t coins = 0, gems = 0;
  int level = 1;
  int64_t exp = 0;
  int ladder = 5;
  int vip = 0;
};

struct SessionInfo {
  int64_t playerId = 0;
  int64_t lastSeen = 0;
  int kind = 0;  // the IdentityKind of the login that made it
  // Whether the player had news queued when the session was read (always by
  // lockSessionPlayer, by findSession on SQLite).
  std::optional<bool> newsQueued;
};

struct LoginAppendix {
  int platform = 0;
  std::string clientVersion, deviceInfo, personalInfo;
};

struct NewsItem {
  int64_t id = 0;
  int kind = 0;  // NewsKind (server/News.h)
  Bytes body;
};

struct Bulletin {
  int64_t id = 0;
  std::string title, content;
};

enum class Currency { Coins, Gems };
const char* currencyName(Currency c);

// Thrown when a balance change would leave the range the client can show.
struct BalanceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Everything one request changes on a player's row, written at once by
// Store::changePlayer: balance changes in the order their ledger rows go in,
// and the fields to set (unset ones stay as they are).
struct PlayerChanges {
  struct Entry {
    Currency cur;
    int64_t delta;
    std::string reason;
  };
  std::vector<Entry> ledger;
  std::optional<int> level, ladder, vip;
  std::optional<int64_t> exp;
  void add(Currency cur, int64_t delta, std::string reason) {
    if (delta) ledger.push_back({cur, delta, std::move(reason)});
  }
  bool empty() const { return ledger.empty() && !level && !ladder && !vip && !exp; }
};

class Store {
 public:
  explicit Store(Connection& c) : c_(c) {}
  Connection& connection() { return c_; }

  std::optional<int64_t> findIdentity(IdentityKind kind, const std::string& ident);
  // The keys of that kind bound to a player.
  std::vector<std::string> identitiesOf(int64_t playerId, IdentityKind kind);
  // Binds ident to player unless already bound; returns the bound player.
  int64_t bindIdentity(IdentityKind kind, const std::string& ident, int64_t playerId);
  // A new player with its starting grant written to the ledger.
  int64_t createPlayer(int64_t coins, int64_t gems, int ladder, int64_t now, int level = 1);
  std::optional<PlayerData> loadPlayer(int64_t id);
  // Holds the player's row until the transaction ends (PostgreSQL row lock;
  // SQLite already holds its single write lock). The row read with it
  // answers loadPlayer until anything is written.
  bool lockPlayer(int64_t id);
  // findSession and lockPlayer in one statement: the session of tokenHash
  // when it is playerId's, with that player's row locked and loaded.
  // `alongside`, when given, is a read of the player's own rows (its one
  // value: the player id) sent in the same exchange, after the lock; its rows
  // go to alongsideRows whether or not the session was found.
  std::optional<SessionInfo> lockSessionPlayer(const std::string& tokenHash, int64_t playerId,
                                               const std::string* alongside = nullptr, Rows* alongsideRows = nullptr);
  // The same read queued (Connection::queueRead), and what its rows say once sent.
  void queueSessionPlayer(const std::string& tokenHash, int64_t playerId, Rows* out);
  std::optional<SessionInfo> sessionPlayerFrom(const Rows& rows, int64_t playerId);
  void setProfile(int64_t id, const std::string& name, const std::string& picture, const std::string& email);
  void setProgress(int64_t id, int level, int64_t exp, int ladder);
  // Applies delta and writes the ledger row; returns the new balance.
  int64_t changeBalance(int64_t playerId, Currency cur, int64_t delta, const std::string& reason, int64_t now);
  // One UPDATE of the player's row and one ledger insert for all of ch (on
  // PostgreSQL one statement); every balance after each change must stay in
  // range, else the transaction fails and nothing is written (BalanceError
  // when the failure is seen here). Returns {coins, gems}. `known`: the row
  // as this request read it under the player's lock, when nothing but ch has
  // changed its balances since; on PostgreSQL the write then goes with the
  // next statement (as with the row lockPlayer read, while current).
  std::pair<int64_t, int64_t> changePlayer(int64_t playerId, const PlayerChanges& ch, int64_t now,
                                           const PlayerData* known = nullptr);
  int64_t ledgerSum(int64_t playerId, Currency cur);
  int64_t ledgerRows(int64_t playerId);
  std::vector<int64_t> allPlayerIds();
  // Players whose stored coins or gems differ from the sum of their ledger rows.
  std::vector<int64_t> ledgerMismatches(int limit);

  struct MachineRow {
    int machine = 0;
    bool unlocked = false, pending = false;
    int feature = 7;
    Bytes resume;  // the feature's resume block, wire layout
  };
  std::vector<MachineRow> machineStates(int64_t playerId);
  void saveMachineState(int64_t playerId, const MachineRow& row);

  void createSession(const std::string& tokenHash, int64_t playerId, IdentityKind kind, const LoginAppendix& a,
                     int64_t now);
  std::optional<SessionInfo> findSession(const std::string& tokenHash);
  void touchSession(const std::string& tokenHash, int64_t now);
  void deleteSession(const std::string& tokenHash);
  int64_t purgeSessions(int64_t idleBefore);
  // Keeps keepTokenHash and the player's most recently used others, `keep`
  // in all; ends the rest and returns how many.
  int64_t trimSessions(int64_t playerId, const std::string& keepTokenHash, int keep);
  int64_t sessionCount(int64_t playerId);
  std::optional<LoginAppendix> sessionAppendix(const std::string& tokenHash);

  // The queue's rules (supersession, the bound) are in server/News.h.
  void enqueueNews(int64_t playerId, const Bytes& reply, int64_t now, int kind = 0);
  std::vector<NewsItem> pendingNews(int64_t playerId, int limit);
  // The player's queue was seen empty in this transaction: pendingNews
  // answers empty without asking until news is queued for them through this Store.
  void newsSeenEmpty(int64_t playerId) { newsEmptyFor_ = playerId; }
  void deleteNewsThrough(int64_t playerId, int64_t lastId);
  void deleteNewsOfKind(int64_t playerId, int kind);
  // Deletes the `count` oldest rows of that kind; returns how many went.
  int64_t dropOldestNews(int64_t playerId, int kind, int64_t count);
  int64_t newsCount(int64_t playerId);

  // Accounts. createAccount throws DbConflict when the e-mail is taken.
  int64_t createAccount(const std::string& email, const std::string& passwordHash, const std::string& device,
                        const std::string& appId, int64_t now);
  std::optional<std::pair<int64_t, std::string>> findAccount(const std::string& email);
  void addAccountToken(const std::string& tokenHash, int64_t accountId, int64_t now);
  std::optional<int64_t> accountForToken(const std::string& tokenHash);

  std::vector<Bulletin> bulletins();
  int64_t addBulletin(const std::string& title, const std::string& content);
  void addFeedback(int mailType, const std::string& roleId, const std::string& content, const std::string& peer,
                   int64_t now);
  int64_t feedbackCount();

 private:
  std::optional<PlayerData> readPlayer(const std::string& sql, int64_t id);
  // Keeps the row read by lockPlayer current through this Store's own writes.
  bool rowCurrent(int64_t id) const { return locked_ && locked_->id == id && lockedAt_ == c_.writes(); }
  Connection& c_;
  std::optional<PlayerData> locked_;
  uint64_t lockedAt_ = 0;
  int64_t newsEmptyFor_ = 0;
};

int64_t nowSeconds();

}  // namespace gameserver
