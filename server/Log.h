// The server's own logging: one line per event on standard error, with a
// UTC timestamp and level. Standard output is kept for the "listening on" line.
//
// Threads: thread-safe; the level, the sink and each written line are under
// one process-wide mutex, so lines of different workers never interleave
// (whether a level is wanted at all is read without it).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace gameserver {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3 };

void setLogLevel(LogLevel level);
LogLevel logLevel();

// Tests may capture lines instead of printing them; pass an empty function to restore.
void setLogSink(std::function<void(LogLevel, const std::string&)> sink);

// Warnings and errors from one call site are limited to `lines` per window;
// the first line after a window names how many were left out. Setting it,
// or a sink, forgets the counts so far. Defaults: 20 lines per 10 s. A
// clock given here times the windows instead of the steady clock (tests).
void setLogRepeatLimit(int lines, std::chrono::milliseconds window,
                       std::function<std::chrono::steady_clock::time_point()> clock = {});

// Names the calling thread as `top -H` and profilers show it (15 bytes at most).
void nameThisThread(const char* name);

void logf(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

namespace logdetail {
// The lowest level that goes anywhere: the level set, or Debug while a sink
// takes every line.
extern std::atomic<int> floor;
}  // namespace logdetail

// Whether a line of this level would go anywhere. The macros ask first, so a
// dropped line costs neither its arguments, nor formatting, nor the lock.
inline bool logWanted(LogLevel level) {
  return static_cast<int>(level) >= logdetail::floor.load(std::memory_order_relaxed);
}

#define GS_LOG_AT(level, ...)                                                       \
  do {                                                                              \
    if (::gameserver::logWanted(level)) ::gameserver::logf(level, __VA_ARGS__);     \
  } while (0)
#define GS_LOG_INFO(...) GS_LOG_AT(::gameserver::LogLevel::Info, __VA_ARGS__)
#define GS_LOG_WARN(...) GS_LOG_AT(::gameserver::LogLevel::Warn, __VA_ARGS__)
#define GS_LOG_ERROR(...) GS_LOG_AT(::gameserver::LogLevel::Error, __VA_ARGS__)
#define GS_LOG_DEBUG(...) GS_LOG_AT(::gameserver::LogLevel::Debug, __VA_ARGS__)

}  // namespace gameserver
