#pragma once
// Debug log: printf-style lines, no levels. Tests capture lines with LogCapture.
#include <string>
#include <vector>

namespace engine {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);

// While at least one capture is alive every line is recorded (in addition
// to being printed). Thread-safe.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;   // any line containing text
    size_t count(const std::string& exactLine) const;
    void clear();
};

// Printing to stderr can be silenced (benchmarks, noisy tests).
void setLogEcho(bool on);

} // namespace engine
