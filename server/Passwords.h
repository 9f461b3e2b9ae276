// Bounded password work: argon2 runs on a small pool of its own (each hash
// takes tens of milliseconds and 64 MiB), with a short queue and a deadline
// for waiting in it; and attempts are limited per key with a growing wait.
//
// Threads: both classes are thread-safe (one mutex each) and belong to the
// AccountService. The pool owns its threads and joins them when destroyed;
// a job runs on one of them and must not outlive what it captured.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gameserver {

class PasswordPool {
 public:
  struct Options {
    int threads = 2;
    size_t queue = 8;  // jobs waiting beyond those running
    std::chrono::milliseconds queueDeadline{1500};
  };
  explicit PasswordPool(const Options& o);
  ~PasswordPool();
  PasswordPool(const PasswordPool&) = delete;
  PasswordPool& operator=(const PasswordPool&) = delete;

  // Queues job; false when the queue is full (the job is not kept). The job
  // runs with inTime = false when it waited past the deadline, so it can
  // answer at once instead of hashing for a client that has given up.
  bool submit(std::function<void(bool inTime)> job);

  // A hash of a random password with the same cost as real ones: checking
  // an unknown e-mail against it takes as long as a wrong password.
  const std::string& decoyHash() const { return decoy_; }

  size_t queued();
  // True when a job submitted now would be refused: callers answer "busy"
  // before doing any work of their own for it.
  bool full();

 private:
  void loop();
  struct Job {
    std::function<void(bool)> fn;
    std::chrono::steady_clock::time_point queuedAt;
  };
  Options options_;
  std::string decoy_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

// Counts failures per key (an e-mail, an address). The first `freeFailures`
// cost nothing; each one after that doubles the wait before the next try,
// up to maxWait. A success clears the key; quiet keys are forgotten.
class AttemptLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    int freeFailures = 5;
    std::chrono::milliseconds baseWait{1000};
    std::chrono::milliseconds maxWait{15 * 60 * 1000};
    std::chrono::milliseconds forgetAfter{60 * 60 * 1000};
    size_t maxKeys = 100000;
  };
  explicit AttemptLimiter(const Options& o) : options_(o) {}

  // How long key must still wait; zero when it may try now.
  std::chrono::milliseconds waitFor(const std::string& key, Clock::time_point now);
  void failed(const std::string& key, Clock::time_point now);
  void succeeded(const std::string& key);
  // Takes a key's count and last failure as they were counted elsewhere
  // (another process): its wait runs from `last` as if counted here.
  void adopt(const std::string& key, int failures, Clock::time_point last);
  size_t keys();
  const Options& options() const { return options_; }

  // The wait that follows `failures` failures in a row: none for the free
  // ones, then baseWait doubling with each failure, up to maxWait.
  static std::chrono::milliseconds waitAfter(int failures, const Options& o);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last, until;
  };
  // The key's entry, made room for when the map is full.
  Entry& entryFor(const std::string& key, Clock::time_point now);
  void sweep(Clock::time_point now);
  Options options_;
  std::mutex m_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace gameserver
