/*
 * Gathers request counts, latency and answer-size histograms and the time each player was last
 * seen, and renders them as one text page. The record methods only add to running totals, which
 * are never reset here. The online figure is different: it is worked out on demand from the
 * last-seen times, and counting also removes idle players.
 */
#include "server/Metrics.h"

#include <sstream>

namespace gameserver {

void Metrics::recordGame(int command, size_t answerBytes, double seconds) {
  MutexLock lock(mutex_);
  ++byCommand_[command];
  // Buckets are cumulative, as the format expects: 0.03 s raises the five buckets from 0.05 to
  // 1.0, while 2 s raises none and shows only in the total count, printed as +Inf.
  for (size_t i = 0; i < kLatencyBuckets.size(); ++i)
    if (seconds <= kLatencyBuckets[i]) ++latency_[i];
  ++latencyCount_;
  latencySum_ += seconds;
  for (size_t i = 0; i < kSizeBuckets.size(); ++i)
    if (static_cast<double>(answerBytes) <= kSizeBuckets[i]) ++sizes_[i];
  ++sizeCount_;
  sizeSum_ += static_cast<double>(answerBytes);
}

void Metrics::recordHttp(const std::string& route) {
  MutexLock lock(mutex_);
  ++byRoute_[route];
}

void Metrics::recordError(const std::string& kind) {
  MutexLock lock(mutex_);
  ++errors_[kind];
}

void Metrics::playerSeen(int64_t playerId, int64_t now) {
  MutexLock lock(mutex_);
  lastSeen_[playerId] = now;
}

void Metrics::playerGone(int64_t playerId) {
  MutexLock lock(mutex_);
  lastSeen_.erase(playerId);
}

// Forgets idle players as it counts, which keeps the map from growing with players who never sign
// off. With now 1000 and idleSeconds 300, a player seen at 700 still counts and one seen at 699 is
// erased. A short idleSeconds therefore also lowers later counts made with a longer one.
size_t Metrics::playersOnline(int64_t now, int64_t idleSeconds) {
  MutexLock lock(mutex_);
  for (auto it = lastSeen_.begin(); it != lastSeen_.end();) {
    if (it->second < now - idleSeconds) it = lastSeen_.erase(it);
    else ++it;
  }
  return lastSeen_.size();
}

std::string Metrics::render(int64_t now, int64_t idleSeconds) {
  // Must run before the lock below, because playersOnline takes the same mutex itself.
  size_t online = playersOnline(now, idleSeconds);
  // Held until the text is complete, so each histogram's buckets, sum and count come from the same
  // moment.
  MutexLock lock(mutex_);
  std::ostringstream o;
  o << "# HELP tidemarrow_game_requests_total Game requests by command id.\n"
    << "# TYPE tidemarrow_game_requests_total counter\n";
  for (auto& kv : byCommand_) o << "tidemarrow_game_requests_total{command=\"" << kv.first << "\"} " << kv.second << "\n";
  o << "# HELP tidemarrow_http_requests_total HTTP requests by route.\n"
    << "# TYPE tidemarrow_http_requests_total counter\n";
  for (auto& kv : byRoute_) o << "tidemarrow_http_requests_total{route=\"" << kv.first << "\"} " << kv.second << "\n";
  o << "# HELP tidemarrow_errors_total Refused or failed requests by kind.\n"
    << "# TYPE tidemarrow_errors_total counter\n";
  for (auto& kv : errors_) o << "tidemarrow_errors_total{kind=\"" << kv.first << "\"} " << kv.second << "\n";
  o << "# HELP tidemarrow_game_latency_seconds Time to answer a game request.\n"
    << "# TYPE tidemarrow_game_latency_seconds histogram\n";
  for (size_t i = 0; i < kLatencyBuckets.size(); ++i)
    o << "tidemarrow_game_latency_seconds_bucket{le=\"" << kLatencyBuckets[i] << "\"} " << latency_[i] << "\n";
  o << "tidemarrow_game_latency_seconds_bucket{le=\"+Inf\"} " << latencyCount_ << "\n"
    << "tidemarrow_game_latency_seconds_sum " << latencySum_ << "\n"
    << "tidemarrow_game_latency_seconds_count " << latencyCount_ << "\n";
  o << "# HELP tidemarrow_game_answer_bytes Size of game answers.\n"
    << "# TYPE tidemarrow_game_answer_bytes histogram\n";
  for (size_t i = 0; i < kSizeBuckets.size(); ++i)
    o << "tidemarrow_game_answer_bytes_bucket{le=\"" << kSizeBuckets[i] << "\"} " << sizes_[i] << "\n";
  o << "tidemarrow_game_answer_bytes_bucket{le=\"+Inf\"} " << sizeCount_ << "\n"
    << "tidemarrow_game_answer_bytes_sum " << sizeSum_ << "\n"
    << "tidemarrow_game_answer_bytes_count " << sizeCount_ << "\n";
  o << "# HELP tidemarrow_players_online Players seen within the session idle time.\n"
    << "# TYPE tidemarrow_players_online gauge\n"
    << "tidemarrow_players_online " << online << "\n";
  return o.str();
}

}  // namespace gameserver
