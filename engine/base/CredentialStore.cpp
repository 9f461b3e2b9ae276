/*
 * Holds key and value pairs in memory, backed by one file that only its owner may read. The public
 * calls take the mutex and, apart from reset, make sure the file has been loaded, so the first use
 * triggers the read. A change rewrites the whole file from the map.
 */
#include "engine/base/CredentialStore.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"

#include <cstdio>
#include <sys/stat.h>

namespace engine {
namespace {
const char kHeader[] = "tidemarrow-credentials 1";
constexpr mode_t kOwnerOnly = 0600;
}

// The instance is never deleted, so code that runs during program exit can still use it.
CredentialStore& CredentialStore::getInstance() {
    static CredentialStore* c = new CredentialStore();
    return *c;
}

void CredentialStore::ensureLoaded() {
    if (_loaded) return;
    // Set before the file is looked at, so a missing file counts as an empty store and is not
    // looked for again on each call.
    _loaded = true;
    _values.clear();
    _path = FileUtils::getInstance().getWritablePath() + kFileName;
    struct stat st;
    if (::stat(_path.c_str(), &st) != 0) return;
    // Tests the group and other bits: 0644 & 077 is 044 and triggers the reset, while 0600 gives
    // 0. The values are loaded even if chmod fails.
    if ((st.st_mode & 077) != 0) {
        // Someone widened it; secrets must stay the owner's.
        if (::chmod(_path.c_str(), kOwnerOnly) == 0) {
            log("CredentialStore: %s was readable by others; permissions reset to 0600", _path.c_str());
        } else {
            log("CredentialStore: %s is readable by others and its permissions cannot be reset", _path.c_str());
        }
    }
    detail::loadKeyValueFile("CredentialStore", _path, kHeader, _values);
}

bool CredentialStore::save() {
    return FileUtils::writeFileAtomically(_path, detail::encodeKeyValues(kHeader, _values), kOwnerOnly);
}

std::string CredentialStore::get(const std::string& key, const std::string& defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    ensureLoaded();
    auto it = _values.find(key);
    return it == _values.end() ? defaultValue : it->second;
}

bool CredentialStore::has(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    ensureLoaded();
    return _values.count(key) != 0;
}

bool CredentialStore::set(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(_mutex);
    ensureLoaded();
    _values[key] = value;
    return save();
}

bool CredentialStore::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    ensureLoaded();
    // Removing an absent key counts as success and leaves the file untouched.
    if (_values.erase(key) == 0) return true;
    return save();
}

void CredentialStore::reset() {
    std::lock_guard<std::mutex> lock(_mutex);
    _loaded = false;
    _path.clear();
    _values.clear();
}

void CredentialStore::reload() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Loading clears the map first, so changes that never reached the disk are lost here.
    _loaded = false;
    ensureLoaded();
}

std::string CredentialStore::getFilePath() {
    std::lock_guard<std::mutex> lock(_mutex);
    // The path is worked out during loading, so it would be empty without this call.
    ensureLoaded();
    return _path;
}

} // namespace engine
