#pragma once
// Resource lookup and file access.
//
// Relative names are looked up in the search paths, in order; a relative
// search path is taken below the resource root. Absolute names pass through
// unchanged. A lookup hook (the game's language rule) may rewrite a relative
// name before the search; when the rewritten name is found nowhere, the name
// as requested is tried.
//
// Writing: relative paths are taken below the writable path, which is
// created on demand. Safe to use from worker threads.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    using LookupHook = std::function<std::string(const std::string&)>;

    static FileUtils& getInstance();

    // Resource root, default "res/" (relative to the working directory).
    void setDefaultResourceRootPath(const std::string& path);
    std::string getDefaultResourceRootPath() const;

    // The search paths start as just the resource root.
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    std::vector<std::string> getSearchPaths() const;   // as resolved, each ending in "/"

    // Default: $HOME/.local/share/tidemarrow/ (./writable/ without HOME).
    void setWritablePath(const std::string& path);
    // Always ends with "/"; the directory is created when missing.
    std::string getWritablePath() const;

    void setFilenameLookupHook(LookupHook hook);
    // Roots, search paths, writable path and hook as at start (tests start clean).
    void reset();

    // Full path of the first match, or "" when the name is found nowhere.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& path) const;
    static bool isAbsolutePath(const std::string& path);

    // Whole file; "" / empty when missing (logged) or unreadable.
    std::string getStringFromFile(const std::string& filename) const;
    std::vector<uint8_t> getDataFromFile(const std::string& filename) const;
    // The same, telling a missing file from an empty one.
    bool readFile(const std::string& filename, std::string& out) const;

    // Written whole through a temporary file and a rename, so readers see
    // the old or the new content, never a half-written file. Missing parent
    // directories are created.
    bool writeStringToFile(const std::string& content, const std::string& path) const;
    bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& path) const;
    // mode applies to a newly created file (before the umask).
    static bool writeFileAtomically(const std::string& fullPath, const std::string& content,
                                    unsigned mode = 0666);

    bool createDirectory(const std::string& path) const;   // with parents
    bool removeFile(const std::string& path) const;

    // Relative paths below the writable path; absolute ones unchanged.
    std::string writablePathFor(const std::string& path) const;

private:
    FileUtils();
    std::string resolveSearchPath(const std::string& path) const;   // caller holds _mutex
    std::string search(const std::string& name) const;              // caller holds _mutex

    mutable std::mutex _mutex;
    std::string _resourceRoot;
    std::vector<std::string> _searchPaths;      // as given
    std::string _writablePath;
    LookupHook _hook;
};

} // namespace engine
