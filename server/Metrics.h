// Counters for /metrics in the Prometheus text format.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace gameserver {

class Metrics {
 public:
  // One game request: its command, answer size and handling time.
  void recordGame(int command, size_t answerBytes, double seconds);
  void recordHttp(const std::string& route);
  void recordError(const std::string& kind);
  void playerSeen(int64_t playerId, int64_t now);
  void playerGone(int64_t playerId);
  size_t playersOnline(int64_t now, int64_t idleSeconds);

  std::string render(int64_t now, int64_t idleSeconds);

  static constexpr std::array<double, 10> kLatencyBuckets{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0};
  static constexpr std::array<double, 6> kSizeBuckets{16, 64, 128, 256, 512, 1024};

 private:
  std::mutex mutex_;
  std::map<int, uint64_t> byCommand_;
  std::map<std::string, uint64_t> byRoute_;
  std::map<std::string, uint64_t> errors_;
  std::array<uint64_t, kLatencyBuckets.size()> latency_{};
  uint64_t latencyCount_ = 0;
  double latencySum_ = 0;
  std::array<uint64_t, kSizeBuckets.size()> sizes_{};
  uint64_t sizeCount_ = 0;
  double sizeSum_ = 0;
  std::unordered_map<int64_t, int64_t> lastSeen_;
};

}  // namespace gameserver
