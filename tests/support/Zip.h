#pragma once
// Zip archives for tests, made with libzip (no zip program needed):
//   std::string bytes = tmtest::zipBytes({{"pkg/", "", tmtest::ZipEntry::Dir},
//                                         {"pkg/res/pkg.xml", "<package/>"}});
// Entries are stored, not deflated, so tests can find and damage their bytes.
#include "tests/support/TempDir.h"

#include <zip.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace tmtest {

struct ZipEntry {
    std::string name;
    std::string content;   // a symlink's target for Symlink
    enum Kind { File, Dir, Symlink } kind = File;
};

// The archive's bytes; symlink entries carry a Unix link mode, as zip -y
// writes them. Throws when libzip refuses an entry.
inline std::string zipBytes(const std::vector<ZipEntry>& entries) {
    TempDir tmp("zip");
    const std::string path = (tmp / "a.zip").string();
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("zip_open failed: " + std::to_string(err));
    for (const auto& e : entries) {
        zip_int64_t idx;
        if (e.kind == ZipEntry::Dir) {
            idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            void* copy = std::malloc(e.content.size() + 1);
            std::memcpy(copy, e.content.data(), e.content.size());
            zip_source_t* src = zip_source_buffer(za, copy, e.content.size(), 1);
            idx = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
            if (idx < 0 && src) zip_source_free(src);
            if (!src) std::free(copy);
        }
        if (idx < 0) {
            std::string why = e.name + ": " + zip_strerror(za);
            zip_discard(za);
            throw std::runtime_error("zip entry " + why);
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
        if (e.kind == ZipEntry::Symlink) {
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
    }
    if (zip_close(za) != 0) {
        std::string why = zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error("zip_close failed: " + why);
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace tmtest
