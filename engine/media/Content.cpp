#include "engine/media/Content.h"

#include "engine/base/Log.h"

#if __has_include("engine/base/FileUtils.h")
#include "engine/base/FileUtils.h"
#define TM_HAVE_FILEUTILS 1
#else
#include <fstream>
#include <iterator>
#endif

namespace engine {
namespace content {

#ifdef TM_HAVE_FILEUTILS
bool exists(const std::string& name) {
    if (name.empty()) return false;
    return FileUtils::getInstance().isFileExist(name);
}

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
#else
// Until the file utilities exist: paths as given.
bool exists(const std::string& name) {
    if (name.empty()) return false;
    std::ifstream f(name, std::ios::binary);
    return f.good();
}

bool readText(const std::string& name, std::string& out) {
    std::ifstream f(name, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool readBytes(const std::string& name, std::vector<uint8_t>& out) {
    std::ifstream f(name, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}
#endif

} // namespace content

MissingContent& MissingContent::getInstance() {
    static MissingContent* m = new MissingContent();
    return *m;
}

bool MissingContent::report(const std::string& path, const char* kind) {
    if (!_reported.insert(path).second) return false;
    log("missing %s: %s", kind, path.c_str());
    return true;
}

} // namespace engine
