// The server's own logging: one line per event on standard error, with a
// UTC timestamp and level. Standard output is kept for the "listening on" line.
//
// Threads: thread-safe; the level, the sink and each written line are under
// one process-wide mutex, so lines of different workers never interleave.
#pragma once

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

void logf(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#define GS_LOG_INFO(...) ::gameserver::logf(::gameserver::LogLevel::Info, __VA_ARGS__)
#define GS_LOG_WARN(...) ::gameserver::logf(::gameserver::LogLevel::Warn, __VA_ARGS__)
#define GS_LOG_ERROR(...) ::gameserver::logf(::gameserver::LogLevel::Error, __VA_ARGS__)
#define GS_LOG_DEBUG(...) ::gameserver::logf(::gameserver::LogLevel::Debug, __VA_ARGS__)

}  // namespace gameserver
