#pragma once
// Access to content files (pictures, fonts, animations, sounds, layouts) and
// the missing-content rule: what the tree does not carry is stood in for
// deterministically, and each missing file is logged once.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace engine {

namespace content {
// Resolved through the engine's file utilities (search paths, language).
bool exists(const std::string& name);
bool readText(const std::string& name, std::string& out);
bool readBytes(const std::string& name, std::vector<uint8_t>& out);
} // namespace content

class MissingContent {
public:
    static MissingContent& getInstance();

    // Logs "missing <kind>: <path>" the first time a path is reported;
    // returns true when this call logged it.
    bool report(const std::string& path, const char* kind);
    bool wasReported(const std::string& path) const { return _reported.count(path) != 0; }
    size_t reportedCount() const { return _reported.size(); }
    void reset() { _reported.clear(); }

private:
    std::set<std::string> _reported;
};

} // namespace engine
