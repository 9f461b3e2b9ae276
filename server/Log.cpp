#include "server/Log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/time.h>

namespace gameserver {
namespace {
std::mutex g_mutex;
LogLevel g_level = LogLevel::Info;
std::function<void(LogLevel, const std::string&)> g_sink;

const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "?";
}
}  // namespace

void setLogLevel(LogLevel level) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_level = level;
}

LogLevel logLevel() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_level;
}

void setLogSink(std::function<void(LogLevel, const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

void logf(LogLevel level, const char* fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // Texts from requests end up in lines; keep one event on one line.
  for (char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20) *p = '?';

  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_sink) {
    g_sink(level, text);
    return;
  }
  if (level < g_level) return;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm utc{};
  gmtime_r(&tv.tv_sec, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::fprintf(stderr, "%s.%03dZ %s %s\n", stamp, static_cast<int>(tv.tv_usec / 1000), levelName(level), text);
}

}  // namespace gameserver
