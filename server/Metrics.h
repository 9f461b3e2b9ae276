// Counters for /metrics in the Prometheus text format.
//
// Threads: one Metrics, owned by ServerApp, is shared by every HTTP worker
// and by the GameService; every method is thread-safe (each takes the one
// mutex for its few updates, never while doing anything else).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "server/ThreadSafety.h"

namespace gameserver {

class Metrics {
 public:
  // One game request: its command, answer size and handling time.
  void recordGame(int command, size_t answerBytes, double seconds) GS_EXCLUDES(mutex_);
  void recordHttp(const std::string& route) GS_EXCLUDES(mutex_);
  void recordError(const std::string& kind) GS_EXCLUDES(mutex_);
  void playerSeen(int64_t playerId, int64_t now) GS_EXCLUDES(mutex_);
  void playerGone(int64_t playerId) GS_EXCLUDES(mutex_);
  size_t playersOnline(int64_t now, int64_t idleSeconds) GS_EXCLUDES(mutex_);

  std::string render(int64_t now, int64_t idleSeconds) GS_EXCLUDES(mutex_);

  static constexpr std::array<double, 10> kLatencyBuckets{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0};
  static constexpr std::array<double, 6> kSizeBuckets{16, 64, 128, 256, 512, 1024};

 private:
  Mutex mutex_;
  std::map<int, uint64_t> byCommand_ GS_GUARDED_BY(mutex_);
  std::map<std::string, uint64_t> byRoute_ GS_GUARDED_BY(mutex_);
  std::map<std::string, uint64_t> errors_ GS_GUARDED_BY(mutex_);
  std::array<uint64_t, kLatencyBuckets.size()> latency_ GS_GUARDED_BY(mutex_){};
  uint64_t latencyCount_ GS_GUARDED_BY(mutex_) = 0;
  double latencySum_ GS_GUARDED_BY(mutex_) = 0;
  std::array<uint64_t, kSizeBuckets.size()> sizes_ GS_GUARDED_BY(mutex_){};
  uint64_t sizeCount_ GS_GUARDED_BY(mutex_) = 0;
  double sizeSum_ GS_GUARDED_BY(mutex_) = 0;
  std::unordered_map<int64_t, int64_t> lastSeen_ GS_GUARDED_BY(mutex_);
};

}  // namespace gameserver
