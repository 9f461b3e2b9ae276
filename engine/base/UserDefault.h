#pragma once
// Persistent settings: one file under the writable path, read on first use.
// Setters change memory; flush() writes the file whole through a temporary
// file and a rename, so a crash leaves the old or the new file. A file that
// cannot be read back is logged, kept aside as "<file>.corrupt" and the
// store starts empty.
#include <map>
#include <mutex>
#include <string>

namespace engine {

class UserDefault {
public:
    static constexpr const char* kFileName = "UserDefault.txt";

    static UserDefault& getInstance();

    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    bool getBoolForKey(const std::string& key, bool defaultValue = false);
    float getFloatForKey(const std::string& key, float defaultValue = 0.f);
    double getDoubleForKey(const std::string& key, double defaultValue = 0.0);
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");

    void setIntegerForKey(const std::string& key, int value);
    void setBoolForKey(const std::string& key, bool value);
    void setFloatForKey(const std::string& key, float value);
    void setDoubleForKey(const std::string& key, double value);
    void setStringForKey(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key);
    void deleteValueForKey(const std::string& key);

    // Returns false when the file could not be written (logged).
    bool flush();
    // Drops what is in memory and reads the file again (from the writable
    // path as it is now).
    void reload();
    // Forgets the values and the file; the next use loads from the writable path again.
    void reset();
    std::string getFilePath();

private:
    UserDefault() = default;
    void ensureLoaded();   // caller holds _mutex
    bool lookup(const std::string& key, std::string& out);

    std::mutex _mutex;
    bool _loaded = false;
    std::string _path;
    std::map<std::string, std::string> _values;
};

namespace detail {
// The line format shared by the settings and credential files: a header
// line, then one "key<TAB>value" line per entry with \\, \t, \n, \r and
// \xHH escapes, so any byte string survives.
std::string encodeKeyValues(const std::string& header, const std::map<std::string, std::string>& values);
bool decodeKeyValues(const std::string& header, const std::string& text,
                     std::map<std::string, std::string>& out, std::string& error);
// Loads a key-value file into out. A missing file is a first run (empty); an
// unreadable one loads as empty, is logged under owner and set aside as
// <path>.corrupt so the next write does not destroy it.
void loadKeyValueFile(const char* owner, const std::string& path, const std::string& header,
                      std::map<std::string, std::string>& out);
} // namespace detail

} // namespace engine
