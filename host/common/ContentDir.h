#pragma once
// Where the desktop programs find the client content by default: next to
// the program, the way a build tree and an install prefix both lay
// it out (bin/tidemarrow-play and share/tidemarrow/res/), so a tree that is
// copied or moved elsewhere keeps working.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef TM_CONTENT_FROM_BIN
#define TM_CONTENT_FROM_BIN "../share/tidemarrow/res"
#endif

namespace host {

// The folder holding the running executable (symbolic links resolved), or
// "" when it cannot be told.
inline std::string executableDir(const char* argv0) {
    std::string path;
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        path.assign(buf, static_cast<size_t>(n));
    } else if (argv0 && std::string(argv0).find('/') != std::string::npos) {
        if (char* real = realpath(argv0, nullptr)) {
            path = real;
            std::free(real);
        }
    }
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The content folder for an executable in exeDir, with a trailing slash.
inline std::string contentDirFor(const std::string& exeDir) {
    if (exeDir.empty()) return "res/";
    std::string dir = (std::filesystem::path(exeDir) / TM_CONTENT_FROM_BIN).lexically_normal().string();
    if (dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace host
