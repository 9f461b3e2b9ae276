/*
 * Fetches a version text, and if it differs from the stored one or the marker file is gone,
 * downloads a zip package and unpacks it into the storage path. update() takes a reference to the
 * updater and starts run() on a worker thread; run() downloads to a temporary file, calls
 * unpackZip and saves the version last. The delegate is called only from closures posted to
 * MainThreadQueue. Each way out of run() must call finish() exactly once, since its closure clears
 * _running and gives the reference back.
 */
#include "engine/net/PackageUpdater.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/base/UserDefault.h"
#include "engine/net/CurlTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace engine {
namespace network {
namespace {

// A version file is a short text; anything bigger is not one.
constexpr size_t kMaxVersionBytes = 64 * 1024;
// A stalled download gives up after this long below 1 byte/s.
constexpr long kStallSeconds = 30;

// An empty path stays empty, as a slash would turn it into the root directory.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

// Splits an entry name into safe components. False for names that are
// absolute or climb out with "..". Backslashes count as separators, as in
// zips written on Windows.
bool safeComponents(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    if (name.empty() || name[0] == '/' || name[0] == '\\') {
        return false;
    }
    // Refuses a colon as second character whatever the first one is, so "a:b" fails as well as
    // "C:x".
    if (name.size() >= 2 && name[1] == ':') {
        return false;  // drive letter
    }
    std::string part;
    // Ends the current component. Empty ones and "." are skipped, so "a//./b\c" gives a, b, c;
    // ".." fails even where it would stay inside, as in "a/../b".
    auto flush = [&]() {
        if (part == "..") {
            return false;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!flush()) {
                return false;
            }
        } else {
            part.push_back(c);
        }
    }
    // The last component has no separator after it and is flushed here. A name that leaves no
    // parts, such as "./", is refused.
    return flush() && !parts.empty();
}

// Compares whole components, so "/data/app2" is not within "/data/app" as a plain prefix test
// would say. Links and ".." are not resolved here; callers pass canonical paths.
bool isWithin(const fs::path& root, const fs::path& p) {
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty()) {
            continue;  // trailing separator
        }
        if (q == p.end() || *r != *q) {
            return false;
        }
    }
    return true;
}

struct ZipCloser {
    // Discarding closes the archive without trying to write anything back, which suits one that is
    // only read.
    void operator()(zip_t* z) const { zip_discard(z); }
};

} // namespace

PackageUpdater* PackageUpdater::create(const std::string& packageUrl, const std::string& versionUrl,
                                       const std::string& storagePath, const std::string& markerFile,
                                       const std::string& versionKey) {
    auto* u = new PackageUpdater();
    u->_packageUrl = packageUrl;
    u->_versionUrl = versionUrl;
    // The trailing slash matters: run() appends the temporary file's name directly to this path.
    u->_storagePath = withSlash(storagePath.empty() ? FileUtils::getInstance().getWritablePath() : storagePath);
    u->_markerFile = markerFile;
    u->_versionKey = versionKey;
    u->autorelease();
    return u;
}

PackageUpdater::~PackageUpdater() {
    if (_worker.joinable()) {
        // Destroying a joinable std::thread would end the program. The wait is short: run() holds
        // a reference until finish()'s closure has run, and posting that closure is its last step.
        _worker.join();
    }
}

void PackageUpdater::update() {
    // A call during a run is dropped, not queued.
    if (_running) {
        log("PackageUpdater: %s is already updating", _versionKey.c_str());
        return;
    }
    if (_worker.joinable()) {
        _worker.join();  // the previous run has delivered its last callback
    }
    _running = true;
    retain();  // released by the last callback
    detail::ensureCurlGlobalInit();
    _worker = std::thread([this] { run(); });
}

void PackageUpdater::postProgress(int percent) {
    // Captures a bare pointer, which is good while this closure runs before the one finish() posts
    // later and which releases run()'s reference. Reading _delegate at delivery means one cleared
    // in the meantime is not called.
    MainThreadQueue::getInstance().post([this, percent] {
        if (_delegate) {
            _delegate->onProgress(percent);
        }
    });
}

// A negative code means success; other values go to onError unchanged.
void PackageUpdater::finish(int errorCode) {
    MainThreadQueue::getInstance().post([this, errorCode] {
        // Takes over the reference from update() and holds the updater until the closure ends,
        // even if the delegate lets go of its own.
        RefPtr<PackageUpdater> self = adoptRef(this);
        // Cleared before the delegate is called, so that the delegate can start another update()
        // from within its callback.
        _running = false;
        if (!_delegate) {
            return;
        }
        if (errorCode < 0) {
            _delegate->onSuccess();
        } else {
            _delegate->onError(errorCode);
        }
    });
}

void PackageUpdater::run() {
    // 1. The server's version text.
    std::string version;
    bool versionTooLong = false;
    detail::TransferOptions versionOptions;
    versionOptions.connectTimeoutMs = static_cast<long>(_connectTimeout) * 1000;
    versionOptions.lowSpeedTimeSec = kStallSeconds;
    versionOptions.onData = [&version, &versionTooLong](const char* data, size_t size) {
        // Tested before appending: with 65000 bytes held, a chunk of 1000 would make 66000, above
        // 65536, and the transfer is aborted.
        if (version.size() + size > kMaxVersionBytes) {
            versionTooLong = true;
            return false;
        }
        version.append(data, size);
        return true;
    };
    detail::TransferResult fetched = detail::perform(_versionUrl, versionOptions);
    // An overlong version lands here too, because the abort makes the transfer fail; the flag only
    // picks the log message.
    if (!fetched.succeeded()) {
        log("PackageUpdater: can not get the version of %s: %s", _versionKey.c_str(),
            versionTooLong ? "the version file is too long" : fetched.error.c_str());
        finish(kNetwork);
        return;
    }

    const std::string stored = UserDefault::getInstance().getStringForKey(_versionKey, "");
    // The texts are compared byte for byte, so a trailing newline counts. The marker test makes a
    // package whose files were deleted download again even though its version is unchanged.
    if (version == stored && FileUtils::getInstance().isFileExist(_markerFile)) {
        log("there is not new version");
        finish(kNoNewVersion);
        return;
    }
    log("there is a new version: %s", version.c_str());

    // 2. The package, into a private file next to where it will be unpacked.
    std::error_code ec;
    // The error is not tested here; if the folder is missing, mkstemp fails just below and that is
    // reported.
    fs::create_directories(_storagePath, ec);
    std::string tempPath = _storagePath + ".package-XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable buffer ending in a zero
    // byte.
    std::vector<char> tempName(tempPath.begin(), tempPath.end());
    tempName.push_back('\0');
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        log("PackageUpdater: can not create the download file in %s: %s", _storagePath.c_str(),
            std::strerror(errno));
        finish(kCreateFile);
        return;
    }
    tempPath = tempName.data();

    bool writeFailed = false;
    // Starts below 0 so that 0 percent is reported as well.
    int lastPercent = -1;
    detail::TransferOptions packageOptions;
    packageOptions.connectTimeoutMs = static_cast<long>(_connectTimeout) * 1000;
    packageOptions.lowSpeedTimeSec = kStallSeconds;
    packageOptions.onData = [fd, &writeFailed](const char* data, size_t size) {
        while (size > 0) {
            // write() may take only part of the data, so the loop goes on from where it stopped.
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // Returning false also fails the transfer; the flag tells this disk error from a
                // network one.
                writeFailed = true;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    };
    packageOptions.onProgress = [this, &lastPercent](int64_t now, int64_t total) {
        // With the length unknown, total is 0 and there is nothing to divide by.
        if (total <= 0) {
            return;
        }
        // Multiplied first in 64 bits, then rounded down: 1023 of 2048 bytes gives 102300 / 2048 =
        // 49. Only changed values are posted, which spares the main thread a closure per tick.
        const int percent = static_cast<int>(now * 100 / total);
        if (percent != lastPercent) {
            lastPercent = percent;
            postProgress(percent);
        }
    };
    detail::TransferResult download = detail::perform(_packageUrl, packageOptions);
    // Closed before the zip is opened; close() can also report a write error that was held back
    // until then.
    const bool closed = ::close(fd) == 0;
    // Must come before the download test: a failed write also makes the transfer fail and would be
    // reported as kNetwork.
    if (writeFailed || !closed) {
        log("PackageUpdater: can not write the download file for %s", _versionKey.c_str());
        ::unlink(tempPath.c_str());
        finish(kCreateFile);
        return;
    }
    if (!download.succeeded()) {
        log("PackageUpdater: can not download %s: %s", _versionKey.c_str(), download.error.c_str());
        ::unlink(tempPath.c_str());
        finish(kNetwork);
        return;
    }
    // Sends the closing 100 when the server gave no length, without repeating one already sent.
    if (lastPercent != 100) {
        postProgress(100);
    }

    // 3. Unpack; only a complete package gets its version stored.
    std::string error;
    const bool unpacked = unpackZip(tempPath, _storagePath, error);
    ::unlink(tempPath.c_str());
    if (!unpacked) {
        log("PackageUpdater: can not uncompress %s: %s", _versionKey.c_str(), error.c_str());
        finish(kUncompress);
        return;
    }
    // Saved only after unpacking succeeded, so a run broken off earlier keeps the old version text
    // and the next update starts over.
    UserDefault::getInstance().setStringForKey(_versionKey, version);
    // A failed save is logged but still ends in success, because the files are already in place.
    if (!UserDefault::getInstance().flush()) {
        log("PackageUpdater: the version of %s could not be saved; it will be fetched again", _versionKey.c_str());
    }
    finish(-1);
}

// Unpacks in two passes. An entry refused in the first means none is extracted; an error in the
// second leaves the files already extracted in place, and run() then keeps the old version text.
bool PackageUpdater::unpackZip(const std::string& zipPath, const std::string& dirPath, std::string& error) {
    int zerr = 0;
    // ZIP_CHECKCONS adds consistency checks on opening, so a damaged archive is more likely to
    // fail here than halfway through.
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        error = std::string("not a readable zip: ") + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    const std::string dir = withSlash(dirPath);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Links in the storage path are resolved once here, so the resolved folders in the second pass
    // can be compared with it even if the path itself leads through a link.
    const fs::path root = fs::weakly_canonical(dir, ec);
    if (ec) {
        error = "storage path unusable: " + dir;
        return false;
    }

    struct Entry {
        zip_uint64_t index;
        std::string relative;
        bool directory;
        zip_uint64_t size;
    };
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0) {
        error = "the package holds no files";  // libzip opens an empty download as an empty archive
        return false;
    }
    // First pass: judge every entry before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            error = "unreadable entry " + std::to_string(i);
            return false;
        }
        const std::string name = st.name;
        std::vector<std::string> parts;
        if (!safeComponents(name, parts)) {
            error = "entry \"" + name + "\" would land outside the storage path";
            return false;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), index, 0, &opsys, &attributes);
        // Taken from the raw name, since safeComponents drops the trailing separator that marks a
        // folder.
        const bool directory = name.back() == '/' || name.back() == '\\';
        if (opsys == ZIP_OPSYS_UNIX) {
            // Entries made on Unix keep their file mode in the upper 16 bits: 0xA1FF0000 gives
            // 0xA1FF, octal 120777, a symbolic link, which is refused. A type of 0 means none was
            // recorded and passes.
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                error = "entry \"" + name + "\" is a link or special file";
                return false;
            }
        }
        std::string relative;
        for (const auto& p : parts) {
            // Rebuilt from the checked parts, so "a\b//c" becomes "a/b/c".
            relative += (relative.empty() ? "" : "/") + p;
        }
        // An entry with no recorded size counts as 0, so the length test after extraction fails it
        // unless it is empty.
        entries.push_back({index, relative, directory, (st.valid & ZIP_STAT_SIZE) ? st.size : 0});
    }

    // Second pass: write each file beside its place and rename it in, so no
    // file is ever seen half-written under its real name.
    std::vector<char> buffer(64 * 1024);
    for (const Entry& e : entries) {
        const fs::path target = fs::path(dir) / e.relative;
        const fs::path folder = e.directory ? target : target.parent_path();
        fs::create_directories(folder, ec);
        if (ec) {
            error = "can not create " + folder.string() + ": " + ec.message();
            return false;
        }
        // A link already on disk must not lead the write elsewhere.
        const fs::path realFolder = fs::weakly_canonical(folder, ec);
        if (ec || !isWithin(root, realFolder)) {
            error = "entry \"" + e.relative + "\" would land outside the storage path";
            return false;
        }
        if (e.directory) {
            continue;
        }
        // In the same folder as the target, so the rename stays within one file system.
        const std::string partPath = target.string() + ".part~";
        // O_TRUNC reuses a part file left by an earlier run; O_NOFOLLOW makes the open fail if
        // that name is a link.
        const int out = ::open(partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out < 0) {
            error = "can not create " + partPath + ": " + std::strerror(errno);
            return false;
        }
        zip_file_t* in = zip_fopen_index(archive.get(), e.index, 0);
        // An entry that can't be opened skips the loop and goes through the same cleanup as a
        // failed read or write.
        bool ok = in != nullptr;
        zip_uint64_t written = 0;
        while (ok) {
            const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
            if (n < 0) {
                ok = false;  // damaged data or a checksum mismatch
                break;
            }
            if (n == 0) {
                break;
            }
            const char* p = buffer.data();
            size_t left = static_cast<size_t>(n);
            while (left > 0) {
                const ssize_t w = ::write(out, p, left);
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w <= 0) {
                    // The break leaves only the inner loop; ok being false then ends the outer
                    // one.
                    ok = false;
                    break;
                }
                p += w;
                left -= static_cast<size_t>(w);
            }
            written += static_cast<zip_uint64_t>(n);
        }
        if (in && zip_fclose(in) != 0) {
            ok = false;
        }
        // Closed on failure too, and before the rename, so an error reported only at close keeps
        // the file from getting its real name.
        if (::close(out) != 0) {
            ok = false;
        }
        if (ok && written != e.size) {
            ok = false;
        }
        // rename() replaces an older file of that name in one step. If it is not reached or fails,
        // the part file is removed and the older file stays.
        if (!ok || ::rename(partPath.c_str(), target.c_str()) != 0) {
            ::unlink(partPath.c_str());
            error = "can not extract \"" + e.relative + "\"";
            return false;
        }
    }
    return true;
}

} // namespace network
} // namespace engine
