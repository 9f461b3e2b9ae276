/*
 * Finds resources through an ordered list of search paths, reads them whole, and writes files
 * below a writable path. A lookup starts in fullPathForFilename: absolute names are only checked
 * for existence, others pass through the hook and then search. The read methods build on readFile,
 * and string and data writes end in writeFileAtomically. The root, search paths, writable path and
 * hook share one mutex that is not recursive, so code holding it must not call a method that locks
 * it again.
 */
#include "engine/base/FileUtils.h"

#include "engine/base/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

// Makes a path ready for a name to be appended: "res" and "res//" both become "res/", and "/"
// stays as it is. An empty path stays empty, because a slash there would turn a relative path into
// the root directory.
std::string withSlash(std::string p) {
    if (p.empty()) return p;
    while (p.size() > 1 && p.back() == '/' && p[p.size() - 2] == '/') p.pop_back();
    if (p.back() != '/') p += '/';
    return p;
}

// stat follows symbolic links, so a link to a directory counts as a directory. A failing stat
// gives false whatever the reason.
bool statIs(const std::string& path, mode_t kind) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & S_IFMT) == kind;
}

// Walks the path prefix by prefix: "a/b/c" creates "a", "a/b" and "a/b/c" where missing. For an
// absolute path the first prefix is empty and is skipped.
bool mkdirs(const std::string& path) {
    if (path.empty()) return false;
    std::string cur;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        cur = path.substr(0, next);
        if (!cur.empty() && !statIs(cur, S_IFDIR)) {
            // EEXIST is accepted because another thread or process may create the directory
            // between the check and the call. If the name belongs to something other than a
            // directory, the final statIs gives false.
            if (::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
        pos = next + 1;
    }
    return statIs(path, S_IFDIR);
}

// "a/b.txt" gives "a" and "/b.txt" gives "/". A bare name gives "", which tells
// writeFileAtomically that there is no directory to create.
std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string defaultWritablePath() {
    const char* home = std::getenv("HOME");
    if (home && *home) return withSlash(home) + ".local/share/tidemarrow/";
    return "writable/";
}

} // namespace

FileUtils& FileUtils::getInstance() {
    // Never deleted, so the instance outlives static destructors and threads still running at
    // exit.
    static FileUtils* f = new FileUtils();
    return *f;
}

// The single empty search path resolves to the resource root itself.
FileUtils::FileUtils() : _resourceRoot("res/"), _searchPaths{""}, _writablePath(defaultWritablePath()) {}

void FileUtils::reset() {
    std::lock_guard<std::mutex> lock(_mutex);
    _resourceRoot = "res/";
    _searchPaths = {""};
    _writablePath = defaultWritablePath();
    _hook = nullptr;
}

bool FileUtils::isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

void FileUtils::setDefaultResourceRootPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(_mutex);
    _resourceRoot = withSlash(path);
}

std::string FileUtils::getDefaultResourceRootPath() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _resourceRoot;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(_mutex);
    _searchPaths = paths;
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (front) {
        _searchPaths.insert(_searchPaths.begin(), path);
    } else {
        _searchPaths.push_back(path);
    }
}

// Search paths are stored as given and resolved at each use, so changing the root also moves the
// relative ones. With root "res/", "hd" gives "res/hd/" and "/opt/x" gives "/opt/x/".
std::string FileUtils::resolveSearchPath(const std::string& path) const {
    if (isAbsolutePath(path)) return withSlash(path);
    return withSlash(_resourceRoot + path);
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    out.reserve(_searchPaths.size());
    for (const auto& p : _searchPaths) out.push_back(resolveSearchPath(p));
    return out;
}

void FileUtils::setWritablePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(_mutex);
    // An empty argument brings back the default path.
    _writablePath = withSlash(path.empty() ? defaultWritablePath() : path);
}

std::string FileUtils::getWritablePath() const {
    std::string wp;
    {
        // Only the copy is taken under the lock; the directory check and creation below work on it
        // without blocking other threads.
        std::lock_guard<std::mutex> lock(_mutex);
        wp = _writablePath;
    }
    std::string dir = wp.size() > 1 ? wp.substr(0, wp.size() - 1) : wp;
    if (!statIs(dir, S_IFDIR) && !mkdirs(dir)) {
        log("FileUtils: cannot create the writable path %s: %s", wp.c_str(), std::strerror(errno));
    }
    return wp;
}

void FileUtils::setFilenameLookupHook(LookupHook hook) {
    std::lock_guard<std::mutex> lock(_mutex);
    _hook = std::move(hook);
}

// Accepts an entry of any kind, directories included, so isFileExist and readFile test for a
// regular file afterwards.
std::string FileUtils::search(const std::string& name) const {
    struct stat st;
    if (isAbsolutePath(name)) {   // a hook may answer with an absolute path
        return ::stat(name.c_str(), &st) == 0 ? name : std::string();
    }
    for (const auto& p : _searchPaths) {
        std::string candidate = resolveSearchPath(p) + name;
        if (::stat(candidate.c_str(), &st) == 0) return candidate;
    }
    return std::string();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return std::string();
    if (isAbsolutePath(filename)) {
        struct stat st;
        return ::stat(filename.c_str(), &st) == 0 ? filename : std::string();
    }
    LookupHook hook;
    {
        // The call works on a copy, so another thread may replace the hook in the meantime.
        std::lock_guard<std::mutex> lock(_mutex);
        hook = _hook;
    }
    // The hook is the game's code: call it without holding the lock.
    std::string name = hook ? hook(filename) : filename;
    std::lock_guard<std::mutex> lock(_mutex);
    std::string found = search(name);
    // When the hook left the name unchanged, a second search would only repeat the first, so it is
    // skipped.
    if (found.empty() && name != filename) found = search(filename);
    return found;
}

bool FileUtils::isFileExist(const std::string& filename) const {
    std::string full = fullPathForFilename(filename);
    return !full.empty() && statIs(full, S_IFREG);
}

// Does not use the lookup hook. A plain file with the wanted name does not end the search; the
// next search path is still tried.
bool FileUtils::isDirectoryExist(const std::string& path) const {
    if (path.empty()) return false;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (isAbsolutePath(p)) return statIs(p, S_IFDIR);
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& sp : _searchPaths) {
        if (statIs(resolveSearchPath(sp) + p, S_IFDIR)) return true;
    }
    return false;
}

bool FileUtils::readFile(const std::string& filename, std::string& out) const {
    // Cleared first, so a failed read never leaves the caller with earlier content.
    out.clear();
    std::string full = fullPathForFilename(filename);
    if (full.empty() || !statIs(full, S_IFREG)) {
        log("FileUtils: file not found: %s", filename.c_str());
        return false;
    }
    FILE* f = std::fopen(full.c_str(), "rb");
    if (!f) {
        log("FileUtils: cannot open %s: %s", full.c_str(), std::strerror(errno));
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart, and a
    // partly read file is discarded.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        log("FileUtils: error reading %s", full.c_str());
        out.clear();
    }
    return ok;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::string s;
    readFile(filename, s);
    return s;
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& filename) const {
    std::string s;
    readFile(filename, s);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A relative path goes through getWritablePath, which also creates the writable directory; an
// absolute one touches nothing.
std::string FileUtils::writablePathFor(const std::string& path) const {
    if (isAbsolutePath(path)) return path;
    return getWritablePath() + path;
}

bool FileUtils::writeFileAtomically(const std::string& fullPath, const std::string& content,
                                    unsigned mode) {
    std::string dir = parentOf(fullPath);
    if (!dir.empty() && !statIs(dir, S_IFDIR) && !mkdirs(dir)) {
        log("FileUtils: cannot create directory %s: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    // Unique per process and call, in the target's directory so the rename
    // stays on one file system.
    static unsigned long counter = 0;
    static std::mutex counterMutex;
    unsigned long n;
    {
        std::lock_guard<std::mutex> lock(counterMutex);
        n = ++counter;
    }
    // With process id 4242, the third call, writing "/w/a.dat", uses "/w/a.dat.tmp.4242.3".
    std::string tmp = fullPath + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(n);
    // O_EXCL makes the open fail instead of reusing an existing file, and O_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        log("FileUtils: cannot write %s: %s", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    const char* p = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken. A call
        // interrupted by a signal is repeated.
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    // The data is flushed before the rename, so that the final name is not switched to content
    // that has yet to reach the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    // close and unlink can overwrite errno, so the reason is kept for the log line. A close error
    // counts only when nothing failed earlier, which keeps the first cause.
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(tmp.c_str(), fullPath.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    // On failure the temporary file is removed, and an existing target keeps its old content.
    if (!ok) {
        ::unlink(tmp.c_str());
        log("FileUtils: cannot write %s: %s", fullPath.c_str(), std::strerror(savedErrno));
    }
    return ok;
}

bool FileUtils::writeStringToFile(const std::string& content, const std::string& path) const {
    if (path.empty()) {
        log("FileUtils: cannot write a file without a name");
        return false;
    }
    return writeFileAtomically(writablePathFor(path), content);
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data, const std::string& path) const {
    return writeStringToFile(std::string(data.begin(), data.end()), path);
}

bool FileUtils::createDirectory(const std::string& path) const {
    if (path.empty()) return false;
    std::string full = writablePathFor(path);
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    // A directory that already exists counts as success.
    if (statIs(full, S_IFDIR)) return true;
    if (!mkdirs(full)) {
        log("FileUtils: cannot create directory %s: %s", full.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// True only when something was removed. A missing file gives false without a log line; other
// failures are logged.
bool FileUtils::removeFile(const std::string& path) const {
    if (path.empty()) return false;
    std::string full = writablePathFor(path);
    if (::unlink(full.c_str()) != 0) {
        if (errno != ENOENT) log("FileUtils: cannot remove %s: %s", full.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace engine
