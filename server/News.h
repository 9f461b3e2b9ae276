// A player's news queue (table `news`): the replies that did not fit an
// answer, or that came outside any request, waiting for the next answers.
//
// Rules (server/README.md, "News"):
// - an answer carries the request's own replies first, then queued news;
// - a reply that carries a whole state supersedes the queued replies of that
//   kind (201 coins, 202 gems, 203 level and experience, 204 the ladder, a
//   mail list; 101 carries all four balances and progress at once); a mail
//   change (621, 622, a new mail's 623) turns queued mail news into one fresh
//   list;
// - the queue is bounded (kNewsQueueLimit rows); at the bound the oldest
//   plain news goes.
//
// Threads: a NewsQueue works on one Store inside the caller's transaction,
// with the player's row locked; it is made per request and never shared.
#pragma once

#include <cstdint>
#include <vector>

#include "server/Store.h"
#include "server/Wire.h"

namespace gameserver {

// Rows a player's queue holds at most. The state kinds hold one row each (a
// mail list at most ~21), so the bound always finds plain news to drop.
constexpr int kNewsQueueLimit = 100;

// What a queued reply is, for supersession (stored in news.kind).
enum class NewsKind : int {
  Plain = 0,   // an event: kept, in order, until delivered or dropped at the bound
  Coins = 1,   // 201
  Gems = 2,    // 202
  Level = 3,   // 203
  Ladder = 4,  // 204
  Mail = 5,    // 620, 621, 622, 623
};

// The kind a reply is queued as.
NewsKind newsKindOf(const Bytes& reply);

class NewsQueue {
 public:
  NewsQueue(Store& store, int64_t playerId, int64_t now) : store_(store), player_(playerId), now_(now) {}

  // One answer: `answer` in order (what does not fit waits at the back of the
  // queue), then as much queued news as fits. The answer's replies supersede
  // what they replace in the queue.
  Bytes deliver(std::vector<Bytes> answer);
  // Queues replies outside any request, superseding what they replace.
  void push(std::vector<Bytes> replies);

 private:
  // Applies the replies' supersession to the queue (database and queued_);
  // may change a 203 among them (a queued level-up reward moves onto it) and
  // returns the fresh mail list to queue when queued mail news went stale.
  std::vector<Bytes> supersede(std::vector<Bytes>& replies);
  void append(const std::vector<Bytes>& replies);

  Store& store_;
  int64_t player_;
  int64_t now_;
  std::vector<NewsItem> queued_;
  bool loaded_ = false;
};

}  // namespace gameserver
