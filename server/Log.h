// The server's own logging: one line per event on standard error, with a
// UTC timestamp and level. Standard output is kept for the "listening on" line.
//
// Threads: thread-safe; the level, the sink and each written line are under
// one process-wide mutex, so lines of different workers never interleave.
#pragma once

#include <functional>
#include <string>

namespace gameserver {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3 };

void setLogLevel(LogLevel level);
LogLevel logLevel();

// Tests may capture lines instead of printing them; pass an empty function to restore.
void setLogSink(std::function<void(LogLevel, const std::string&)> sink);

void logf(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#define GS_LOG_INFO(...) ::gameserver::logf(::gameserver::LogLevel::Info, __VA_ARGS__)
#define GS_LOG_WARN(...) ::gameserver::logf(::gameserver::LogLevel::Warn, __VA_ARGS__)
#define GS_LOG_ERROR(...) ::gameserver::logf(::gameserver::LogLevel::Error, __VA_ARGS__)
#define GS_LOG_DEBUG(...) ::gameserver::logf(::gameserver::LogLevel::Debug, __VA_ARGS__)

}  // namespace gameserver
