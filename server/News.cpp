#include "server/News.h"

#include <algorithm>

#include "server/Commands.h"
#include "server/Log.h"
#include "server/Mail.h"

namespace gameserver {

namespace {

// A 203 is level, experience, needed (10 bytes), plus the reward when the level rose.
constexpr size_t kLevelReply = kReplyHeader + 10;
constexpr size_t kLevelRewardReply = kLevelReply + 4;

constexpr NewsKind kStateKinds[] = {NewsKind::Coins, NewsKind::Gems, NewsKind::Level, NewsKind::Ladder};

bool isLevelWithReward(const Bytes& r) { return replyCommand(r) == cmd::LevelExp && r.size() == kLevelRewardReply; }

}  // namespace

NewsKind newsKindOf(const Bytes& reply) {
  switch (replyCommand(reply)) {
    case cmd::Coins: return NewsKind::Coins;
    case cmd::Gems: return NewsKind::Gems;
    case cmd::LevelExp: return NewsKind::Level;
    case cmd::BetLadder: return NewsKind::Ladder;
    case cmd::MailList:
    case cmd::MailCollect:
    case cmd::MailRead:
    case cmd::NewMail: return NewsKind::Mail;
    default: return NewsKind::Plain;
  }
}

std::vector<Bytes> NewsQueue::supersede(std::vector<Bytes>& replies) {
  if (!loaded_) {
    // The bound keeps this small; a little slack reads rows an older server left.
    queued_ = store_.pendingNews(player_, 2 * kNewsQueueLimit + 64);
    loaded_ = true;
  }
  if (queued_.empty()) return {};
  bool kinds[6] = {};
  bool mailList = false, mailTouch = false;
  // The first 203 the client will read next, unless a 101 before it sets the level itself.
  Bytes* firstLevel = nullptr;
  bool recordFirst = false;
  for (Bytes& r : replies) {
    int16_t c = replyCommand(r);
    if (c == cmd::PlayerRecord) {
      for (NewsKind k : kStateKinds) kinds[static_cast<int>(k)] = true;
      if (!firstLevel) recordFirst = true;
      continue;
    }
    NewsKind k = newsKindOf(r);
    if (k == NewsKind::Mail) {
      (c == cmd::MailList ? mailList : mailTouch) = true;
    } else if (k != NewsKind::Plain) {
      kinds[static_cast<int>(k)] = true;
      if (k == NewsKind::Level && !firstLevel && !recordFirst) firstLevel = &r;
    }
  }
  auto queuedHas = [&](NewsKind k) {
    return std::any_of(queued_.begin(), queued_.end(), [k](const NewsItem& n) { return n.kind == static_cast<int>(k); });
  };
  auto drop = [&](NewsKind k) {
    store_.deleteNewsOfKind(player_, static_cast<int>(k));
    queued_.erase(std::remove_if(queued_.begin(), queued_.end(),
                                 [k](const NewsItem& n) { return n.kind == static_cast<int>(k); }),
                  queued_.end());
  };
  for (NewsKind k : kStateKinds) {
    if (!kinds[static_cast<int>(k)] || !queuedHas(k)) continue;
    if (k == NewsKind::Level && firstLevel && firstLevel->size() == kLevelReply) {
      // The client reads a 203's reward exactly when its level rises. A
      // queued level-up the client never saw would have raised it, so the
      // 203 that replaces it carries that reward (the newest such one).
      for (auto it = queued_.rbegin(); it != queued_.rend(); ++it) {
        if (!isLevelWithReward(it->body)) continue;
        firstLevel->insert(firstLevel->end(), it->body.end() - 4, it->body.end());
        (*firstLevel)[0] = static_cast<uint8_t>(firstLevel->size() >> 8);
        (*firstLevel)[1] = static_cast<uint8_t>(firstLevel->size());
        break;
      }
    }
    drop(k);
  }
  if (!queuedHas(NewsKind::Mail)) return {};
  if (mailList) {
    drop(NewsKind::Mail);
    return {};
  }
  if (!mailTouch) return {};
  // Queued mail news was made before this change: one list of the box as it
  // is now replaces it (620 replaces the client's box).
  drop(NewsKind::Mail);
  return mailListReplies(store_, player_);
}

void NewsQueue::append(const std::vector<Bytes>& replies) {
  if (replies.empty()) return;
  size_t room = static_cast<size_t>(kNewsQueueLimit);
  size_t have = queued_.size();
  if (have + replies.size() > room) {
    // At the bound the oldest plain news goes; balances, progress and mail
    // are one row each per kind (a list at most), so they always stay.
    int64_t excess = static_cast<int64_t>(have + replies.size() - room);
    int64_t dropped = store_.dropOldestNews(player_, static_cast<int>(NewsKind::Plain), excess);
    if (dropped > 0) {
      GS_LOG_WARN("news: player %lld has %zu queued at the bound of %d; dropped the %lld oldest",
                  static_cast<long long>(player_), have, kNewsQueueLimit, static_cast<long long>(dropped));
      int64_t left = dropped;
      queued_.erase(std::remove_if(queued_.begin(), queued_.end(),
                                   [&left](const NewsItem& n) {
                                     if (left == 0 || n.kind != static_cast<int>(NewsKind::Plain)) return false;
                                     --left;
                                     return true;
                                   }),
                    queued_.end());
    }
  }
  for (const Bytes& r : replies) {
    NewsItem n;
    n.kind = static_cast<int>(newsKindOf(r));
    n.body = r;
    store_.enqueueNews(player_, r, now_, n.kind);
    queued_.push_back(std::move(n));
  }
}

Bytes NewsQueue::deliver(std::vector<Bytes> answer) {
  std::vector<Bytes> fresh = supersede(answer);
  std::vector<Bytes> all = answer;
  for (const NewsItem& n : queued_) all.push_back(n.body);
  all.insert(all.end(), fresh.begin(), fresh.end());
  Bytes body;
  size_t taken = packBatch(all, body);
  if (taken == 0 && !answer.empty()) throw std::logic_error("a reply does not fit one batch");
  if (taken < answer.size()) {
    // The rest of the answer waits; no queued news goes ahead of it.
    std::vector<Bytes> rest(answer.begin() + static_cast<std::ptrdiff_t>(taken), answer.end());
    rest.insert(rest.end(), fresh.begin(), fresh.end());
    append(rest);
    return body;
  }
  size_t newsTaken = std::min(queued_.size(), taken - answer.size());
  if (newsTaken) {
    store_.deleteNewsThrough(player_, queued_[newsTaken - 1].id);
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(newsTaken));
  }
  size_t freshTaken = taken - answer.size() - newsTaken;
  append(std::vector<Bytes>(fresh.begin() + static_cast<std::ptrdiff_t>(freshTaken), fresh.end()));
  return body;
}

void NewsQueue::push(std::vector<Bytes> replies) {
  std::vector<Bytes> fresh = supersede(replies);
  if (!fresh.empty()) {
    // The fresh list already holds the mail these replies announced.
    replies.erase(std::remove_if(replies.begin(), replies.end(),
                                 [](const Bytes& r) { return newsKindOf(r) == NewsKind::Mail; }),
                  replies.end());
    append(fresh);
  }
  append(replies);
}

}  // namespace gameserver
