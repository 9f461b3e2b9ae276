// Lock annotations that clang checks (-Wthread-safety) and gcc ignores, and a
// mutex that carries them. Members written by several HTTP worker threads are
// marked with the mutex that guards them, so a clang build proves every
// access holds it:
//
//   clang++ -std=c++17 -fsyntax-only -Wthread-safety -I. server/Metrics.cpp
#pragma once

#include <mutex>

#if defined(__clang__)
#define GS_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define GS_THREAD_ANNOTATION(x)
#endif

#define GS_CAPABILITY(x) GS_THREAD_ANNOTATION(capability(x))
#define GS_SCOPED_CAPABILITY GS_THREAD_ANNOTATION(scoped_lockable)
#define GS_GUARDED_BY(x) GS_THREAD_ANNOTATION(guarded_by(x))
#define GS_PT_GUARDED_BY(x) GS_THREAD_ANNOTATION(pt_guarded_by(x))
#define GS_REQUIRES(...) GS_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define GS_ACQUIRE(...) GS_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define GS_RELEASE(...) GS_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define GS_EXCLUDES(...) GS_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace gameserver {

// std::mutex with the annotations. Also a BasicLockable, so a
// std::condition_variable_any can wait on it directly.
class GS_CAPABILITY("mutex") Mutex {
 public:
  void lock() GS_ACQUIRE() { m_.lock(); }
  void unlock() GS_RELEASE() { m_.unlock(); }

 private:
  std::mutex m_;
};

// Holds a Mutex for one scope.
class GS_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& m) GS_ACQUIRE(m) : m_(m) { m_.lock(); }
  ~MutexLock() GS_RELEASE() { m_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_;
};

}  // namespace gameserver
