/*
 * Runs queued jobs on a fixed set of low-priority threads, and keeps failure counts per key that
 * turn into growing waits. submit puts a job with its arrival time into a bounded queue; loop
 * takes jobs in arrival order and calls them with the lock released, passing whether the work is
 * still worth doing. In the limiter, failed and adopt store a count and the moment its wait ends,
 * waitFor reads that moment, and succeeded erases the entry.
 */
#include "server/Passwords.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "server/Crypto.h"
#include "server/Log.h"

namespace gameserver {

PasswordPool::PasswordPool(const Options& o) : options_(o) {
  // Made before the first worker starts and not written again, so decoyHash can hand it out
  // without the lock.
  decoy_ = hashPassword(randomToken());
  for (int i = 0; i < std::max(1, o.threads); ++i) threads_.emplace_back([this] {
      nameThisThread("tm-passwords");
      loop();
    });
}

PasswordPool::~PasswordPool() {
  {
    std::lock_guard<std::mutex> g(m_);
    stop_ = true;
  }
  cv_.notify_all();
  // Workers empty the queue before they return, so the join lasts until the leftover jobs have
  // been called with false.
  for (auto& t : threads_) t.join();
}

bool PasswordPool::submit(std::function<void(bool)> job) {
  {
    std::lock_guard<std::mutex> g(m_);
    if (stop_ || jobs_.size() >= options_.queue) return false;
    jobs_.push_back({std::move(job), std::chrono::steady_clock::now()});
  }
  cv_.notify_one();
  return true;
}

bool PasswordPool::full() {
  std::lock_guard<std::mutex> g(m_);
  return stop_ || jobs_.size() >= options_.queue;
}

size_t PasswordPool::queued() {
  std::lock_guard<std::mutex> g(m_);
  return jobs_.size();
}

void PasswordPool::loop() {
  // Hashing takes the processor last: the threads that answer everyone else
  // go first. (Not SCHED_IDLE: on a busy machine that never runs at all, and
  // every e-mail login would be answered "busy".)
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
  for (;;) {
    Job job;
    bool stopped = false;
    {
      std::unique_lock<std::mutex> g(m_);
      cv_.wait(g, [this] { return stop_ || !jobs_.empty(); });
      // The wait ends with an empty queue only at a stop, so no queued job is left uncalled.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      stopped = stop_;
    }
    // Jobs left at a stop still get their answer, without the work.
    bool inTime = !stopped && std::chrono::steady_clock::now() - job.queuedAt <= options_.queueDeadline;
    job.fn(inTime);
  }
}

std::chrono::milliseconds AttemptLimiter::waitFor(const std::string& key, Clock::time_point now) {
  std::lock_guard<std::mutex> g(m_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.until <= now) return std::chrono::milliseconds(0);
  // The cast drops fractions, so one is added: 0.4 ms left gives 1, not a zero that means "try
  // now".
  return std::chrono::duration_cast<std::chrono::milliseconds>(it->second.until - now) + std::chrono::milliseconds(1);
}

std::chrono::milliseconds AttemptLimiter::waitAfter(int failures, const Options& o) {
  int over = failures - o.freeFailures;
  if (over <= 0) return std::chrono::milliseconds(0);
  auto wait = o.baseWait;
  // With the defaults, failure 6 waits 1 s, failure 7 waits 2 s, and failure 16 reaches the
  // 15-minute cap. Stopping at maxWait also keeps a huge count from overflowing the doubling.
  for (int i = 1; i < over && wait < o.maxWait; ++i) wait *= 2;
  return std::min(wait, o.maxWait);
}

AttemptLimiter::Entry& AttemptLimiter::entryFor(const std::string& key, Clock::time_point now) {
  // The caller holds m_ and uses the returned reference only under it. A key already in the map
  // pushes nobody out.
  if (entries_.size() >= options_.maxKeys) sweep(now);
  if (entries_.size() >= options_.maxKeys && !entries_.count(key)) {
    // Still full of fresh keys: the oldest goes, so memory stays bounded.
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    entries_.erase(oldest);
  }
  return entries_[key];
}

void AttemptLimiter::failed(const std::string& key, Clock::time_point now) {
  std::lock_guard<std::mutex> g(m_);
  Entry& e = entryFor(key, now);
  if (e.failures > 0 && now - e.last > options_.forgetAfter) e = Entry{};
  ++e.failures;
  e.last = now;
  e.until = now + waitAfter(e.failures, options_);
}

void AttemptLimiter::adopt(const std::string& key, int failures, Clock::time_point last) {
  std::lock_guard<std::mutex> g(m_);
  if (failures <= 0) {
    entries_.erase(key);
    return;
  }
  Entry& e = entryFor(key, last);
  e.failures = failures;
  e.last = last;
  e.until = last + waitAfter(failures, options_);
}

void AttemptLimiter::succeeded(const std::string& key) {
  std::lock_guard<std::mutex> g(m_);
  entries_.erase(key);
}

size_t AttemptLimiter::keys() {
  std::lock_guard<std::mutex> g(m_);
  return entries_.size();
}

void AttemptLimiter::sweep(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // An entry whose wait still runs is kept even past forgetAfter, which matters when maxWait is
    // the longer of the two.
    if (now - it->second.last > options_.forgetAfter && it->second.until <= now) it = entries_.erase(it);
    else ++it;
  }
}

}  // namespace gameserver
