/*
 * Formats printf-style messages into lines and hands them to logLine, which prints to stderr while
 * echo is on and records while a LogCapture is alive. All captures share one list; a single mutex
 * guards it together with the echo flag and the capture count.
 */
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {
std::mutex g_mutex;
int g_captures = 0;
bool g_echo = true;
std::vector<std::string>& captured() {
    static std::vector<std::string> lines;
    return lines;
}
} // namespace

void logLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_echo) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (g_captures > 0) {
        captured().push_back(line);
    }
}

void log(const char* fmt, ...) {
    char stackBuf[512];
    va_list args;
    va_start(args, fmt);
    // The first vsnprintf uses up args, so the second pass needs its own copy. Each way out must
    // end that copy.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(stackBuf, sizeof stackBuf, fmt, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    // n leaves out the terminator: 511 characters still fit the buffer, while 512 need the heap
    // string of 513 bytes.
    if (static_cast<size_t>(n) < sizeof stackBuf) {
        va_end(copy);
        logLine(std::string(stackBuf, static_cast<size_t>(n)));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&big[0], big.size(), fmt, copy);
    va_end(copy);
    big.resize(static_cast<size_t>(n));
    logLine(big);
}

void setLogEcho(bool on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_echo = on;
}

LogCapture::LogCapture() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only the first of several overlapping captures empties the list, so a nested one also sees
    // lines recorded before it.
    if (g_captures++ == 0) {
        captured().clear();
    }
}

LogCapture::~LogCapture() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (--g_captures == 0) {
        captured().clear();
    }
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return captured();
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& l : captured()) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

size_t LogCapture::count(const std::string& exactLine) const {
    std::lock_guard<std::mutex> lock(g_mutex);
    size_t n = 0;
    for (const auto& l : captured()) {
        if (l == exactLine) ++n;
    }
    return n;
}

void LogCapture::clear() {
    // Empties the shared list, so other live captures lose their lines too.
    std::lock_guard<std::mutex> lock(g_mutex);
    captured().clear();
}

} // namespace engine
