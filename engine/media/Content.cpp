/*
 * Wraps file access so that absent content is an ordinary false result, and remembers which
 * missing paths have been logged.
 */
#include "engine/media/Content.h"

#include "engine/base/Log.h"

#include "engine/base/FileUtils.h"

namespace engine {
namespace content {

bool exists(const std::string& name) {
    if (name.empty()) return false;
    return FileUtils::getInstance().isFileExist(name);
}

// On false, out keeps its old content; an existing but empty file still returns true.
bool readText(const std::string& name, std::string& out) {
    if (!exists(name)) return false;
    out = FileUtils::getInstance().getStringFromFile(name);
    return true;
}

bool readBytes(const std::string& name, std::vector<uint8_t>& out) {
    if (!exists(name)) return false;
    auto data = FileUtils::getInstance().getDataFromFile(name);
    out.assign(data.begin(), data.end());
    return true;
}


} // namespace content

MissingContent& MissingContent::getInstance() {
    static MissingContent* m = new MissingContent();
    return *m;
}

bool MissingContent::report(const std::string& path, const char* kind) {
    // Only the path is the key, so the same path reported again under another kind is not logged.
    if (!_reported.insert(path).second) return false;
    log("missing %s: %s", kind, path.c_str());
    return true;
}

} // namespace engine
