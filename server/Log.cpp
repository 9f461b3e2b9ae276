#include "server/Log.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <sys/time.h>

namespace gameserver {
namespace {
std::mutex g_mutex;
LogLevel g_level = LogLevel::Info;
std::function<void(LogLevel, const std::string&)> g_sink;

// Per call site (its format string) while repeats are limited.
struct Repeats {
  std::chrono::steady_clock::time_point windowStart;
  int shown = 0;
  long suppressed = 0;
};
int g_repeatLines = 20;
std::chrono::milliseconds g_repeatWindow{10000};
std::function<std::chrono::steady_clock::time_point()> g_repeatClock;
std::unordered_map<const char*, Repeats> g_repeats;

const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "?";
}
// Under g_mutex, after the level or the sink changed.
void updateFloor() {
  logdetail::floor.store(g_sink ? static_cast<int>(LogLevel::Debug) : static_cast<int>(g_level),
                         std::memory_order_relaxed);
}
}  // namespace

namespace logdetail {
std::atomic<int> floor{static_cast<int>(LogLevel::Info)};
}  // namespace logdetail

void setLogLevel(LogLevel level) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_level = level;
  updateFloor();
}

LogLevel logLevel() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_level;
}

void setLogSink(std::function<void(LogLevel, const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
  g_repeats.clear();
  updateFloor();
}

void setLogRepeatLimit(int lines, std::chrono::milliseconds window,
                       std::function<std::chrono::steady_clock::time_point()> clock) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_repeatLines = lines;
  g_repeatWindow = window;
  g_repeatClock = std::move(clock);
  g_repeats.clear();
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
  if (level >= LogLevel::Warn && g_repeatLines > 0) {
    // A flood of one warning (a client retrying a bad request) must not
    // drown every other line or fill the disk.
    auto now = g_repeatClock ? g_repeatClock() : std::chrono::steady_clock::now();
    Repeats& r = g_repeats[fmt];
    if (r.shown == 0 || now - r.windowStart >= g_repeatWindow) {
      if (r.suppressed > 0) {
        size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, " (%ld more like this were left out)", r.suppressed);
      }
      r.windowStart = now;
      r.shown = 0;
      r.suppressed = 0;
    }
    if (r.shown >= g_repeatLines) {
      ++r.suppressed;
      return;
    }
    ++r.shown;
    if (g_repeats.size() > 4096) g_repeats.clear();  // call sites are few; stay bounded regardless
  }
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

void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace gameserver
