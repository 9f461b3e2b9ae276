#pragma once
// Secrets (the account password) kept apart from the settings: one file
// under the writable path, readable by the owner only (0600, created with
// that mode). Every change is written at once. Values never reach the log.
#include <map>
#include <mutex>
#include <string>

namespace engine {

class CredentialStore {
public:
    static constexpr const char* kFileName = "credentials.txt";

    static CredentialStore& getInstance();

    std::string get(const std::string& key, const std::string& defaultValue = "");
    bool has(const std::string& key);
    // Both return false when the file could not be written (the change is
    // then kept in memory only).
    bool set(const std::string& key, const std::string& value);
    bool remove(const std::string& key);

    void reload();
    // Forgets the values and the file; the next use loads from the writable path again.
    void reset();
    std::string getFilePath();

private:
    CredentialStore() = default;
    void ensureLoaded();   // caller holds _mutex
    bool save();           // caller holds _mutex

    std::mutex _mutex;
    bool _loaded = false;
    std::string _path;
    std::map<std::string, std::string> _values;
};

} // namespace engine
