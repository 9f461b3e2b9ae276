/*
 * Exercises PackageUpdater from the version check to the unpacked files. A run fetches a version
 * text, compares it with the one kept in UserDefault under the package's key, and if needed
 * downloads a zip, unpacks it below the storage directory and stores the new version. The tests
 * set what a loopback server answers, drain MainThreadQueue until the run has ended, and then
 * compare the recorded delegate calls, the files on disk and the stored version. The codes they
 * expect are 0 for storage that cannot be created, 1 for network trouble, 2 for nothing new and 3
 * for a package that cannot be unpacked.
 */
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/base/Ref.h"
#include "engine/base/UserDefault.h"
#include "engine/net/PackageUpdater.h"
#include "tests/support/TempDir.h"
#include "tests/support/Zip.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using engine::MainThreadQueue;
using engine::UserDefault;
using engine::network::PackageUpdater;

namespace {

using tmtest::ZipEntry;

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, so comparing
// with non-empty text also proves that the file exists.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Serves one version text and one package, both replaceable between runs. Handlers run on the
// server's threads, so they take the mutex that serve() holds while it swaps the strings.
class PackageServer {
public:
    PackageServer() {
        server_.Get("/pkg_version.txt", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the status is looked at, so requests answered with an error are
            // included.
            ++versionHits;
            if (versionStatus != 200) {
                res.status = versionStatus;
                return;
            }
            res.set_content(version, "text/plain");
        });
        server_.Get("/pkg.zip", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++packageHits;
            if (packageStatus != 200) {
                res.status = packageStatus;
                return;
            }
            res.set_content(package, "application/zip");
        });
        // No length announced: progress cannot be computed on the way.
        server_.Get("/pkg-chunked.zip", [this](const httplib::Request&, httplib::Response& res) {
            // The chunk provider runs after this handler has returned and the lock is gone. It
            // therefore captures its own copy, which a later serve() cannot change under it.
            std::string body;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++packageHits;
                body = package;
            }
            // Called again and again with the number of bytes sent so far. A body of 10000 bytes
            // goes out as 4096, 4096 and 1808, and the next call, at offset 10000, ends the stream
            // with done(). Returning true keeps the transfer going.
            res.set_chunked_content_provider("application/zip", [body](size_t offset, httplib::DataSink& sink) {
                if (offset < body.size()) {
                    sink.write(body.data() + offset, std::min<size_t>(4096, body.size() - offset));
                } else {
                    sink.done();
                }
                return true;
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PackageServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void serve(const std::string& v, const std::string& zip) {
        std::lock_guard<std::mutex> lock(mutex_);
        version = v;
        package = zip;
    }

    std::mutex mutex_;
    std::string version;
    std::string package;
    // 200 sends the content; another value is sent as the status with no body.
    int versionStatus = 200;
    int packageStatus = 200;
    // Atomic because the tests read the counters without taking the mutex.
    std::atomic<int> versionHits{0};
    std::atomic<int> packageHits{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Keeps the delegate calls in order. Only the two closing calls go into events and set done, so
// comparing events with a single entry also shows that the run did not end twice.
struct Recorder : engine::network::PackageUpdaterDelegate {
    void onError(int code) override {
        check();
        events.push_back("error:" + std::to_string(code));
        done = true;
    }
    void onProgress(int percent) override {
        check();
        percents.push_back(percent);
    }
    void onSuccess() override {
        check();
        events.push_back("success");
        done = true;
    }
    // Notes a call from a wrong thread in a flag instead of failing on the spot; the test thread
    // checks the flag after the run.
    void check() {
        if (std::this_thread::get_id() != mainThread) {
            offMainThread = true;
        }
    }
    // Taken at construction, so a Recorder has to be created on the thread that drains the queue.
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> events;
    std::vector<int> percents;
    bool done = false;
    bool offMainThread = false;
};

class PackageUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainThreadQueue::getInstance().markMainThread();
        base = tmp.path();
        // One level below the temporary directory, so an entry that climbs out with ".." lands in
        // base, where the tests can look for it.
        storage = base / "wp";
        fs::create_directories(storage);
        engine::FileUtils::getInstance().setWritablePath(storage.string() + "/");
        // Has to follow setWritablePath(): it reads the settings again from the new, empty
        // directory, so a version stored by an earlier test does not count as installed.
        UserDefault::getInstance().reload();
        // The marker is a file that the package itself brings along, so a successful run creates
        // it.
        marker = (storage / "pkg/res/pkg.xml").string();
    }
    void TearDown() override {
        MainThreadQueue::getInstance().drain();
        engine::AutoreleasePool::getInstance().drain();
    }

    // Runs one update to its end; false if it never ended.
    bool runUpdate(Recorder& recorder, const std::string& versionUrl = "", const std::string& packageUrl = "") {
        // An empty URL argument stands for the server's regular address, so a test names only the
        // address it wants to change.
        PackageUpdater* updater =
            PackageUpdater::create(packageUrl.empty() ? server.url("/pkg.zip") : packageUrl,
                                   versionUrl.empty() ? server.url("/pkg_version.txt") : versionUrl,
                                   storage.string(), marker, "pkg");
        updater->setDelegate(&recorder);
        updater->setConnectionTimeout(3);
        updater->update();
        // Nobody else holds it: it must keep itself alive while working.
        engine::AutoreleasePool::getInstance().drain();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Watches the recorder and not the updater. After the pool drain the updater may be
        // destroyed as soon as its run ends, so the pointer must not be used from here on.
        while (!recorder.done && std::chrono::steady_clock::now() < deadline) {
            MainThreadQueue::getInstance().drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return recorder.done;
    }

    // A directory entry, a small text file, binary data and a large file. The PNG bytes carry an
    // explicit length of 11 because the last three are zeros, which a plain literal would lose.
    std::vector<ZipEntry> goodPackage() {
        return {{"pkg/", "", ZipEntry::Dir},
                {"pkg/res/pkg.xml", "<package/>"},
                {"pkg/res/img/icon_1.png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
                {"pkg/sound/stop1.wav", std::string(200000, 'w')}};
    }

    // Every file under storage, relative, except the settings file.
    std::vector<std::string> storedFiles() {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(storage)) {
            const std::string rel = fs::relative(e.path(), storage).string();
            // rfind() with position 0 matches only at the start of the name, so this is a prefix
            // test. Directories are not listed either, so empty ones left behind go unnoticed.
            if (e.is_regular_file() && rel.rfind("UserDefault", 0) != 0) {
                out.push_back(rel);
            }
        }
        // The iterator visits entries in no defined order; sorting lets the tests compare with a
        // fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

    tmtest::TempDir tmp{"updater"};
    fs::path base;
    fs::path storage;
    std::string marker;
    PackageServer server;
};

TEST_F(PackageUpdaterTest, NewVersionIsDownloadedUnpackedAndStored) {
    engine::LogCapture logs;
    server.serve("1.2", tmtest::zipBytes(goodPackage()));
    Recorder recorder;
    ASSERT_TRUE(runUpdate(recorder));

    EXPECT_EQ(recorder.events, std::vector<std::string>{"success"});
    EXPECT_FALSE(recorder.offMainThread);
    ASSERT_FALSE(recorder.percents.empty());
    EXPECT_EQ(recorder.percents.back(), 100);
    // Strictly rising, so a percentage reported twice fails as well. With a single report the loop
    // has nothing to compare.
    for (size_t i = 1; i < recorder.percents.size(); ++i) {
        EXPECT_LT(recorder.percents[i - 1], recorder.percents[i]);
    }
    EXPECT_TRUE(logs.contains("there is a new version: 1.2"));

    EXPECT_EQ(readFile(storage / "pkg/res/pkg.xml"), "<package/>");
    EXPECT_EQ(readFile(storage / "pkg/res/img/icon_1.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
    EXPECT_EQ(readFile(storage / "pkg/sound/stop1.wav"), std::string(200000, 'w'));
    // No download or part files left behind.
    EXPECT_EQ(storedFiles(), (std::vector<std::string>{"pkg/res/img/icon_1.png", "pkg/res/pkg.xml",
                                                       "pkg/sound/stop1.wav"}));
    EXPECT_EQ(UserDefault::getInstance().getStringForKey("pkg", ""), "1.2");
    // Stored for good, not just in memory.
    UserDefault::getInstance().reload();
    EXPECT_EQ(UserDefault::getInstance().getStringForKey("pkg", ""), "1.2");
}

TEST_F(PackageUpdaterTest, PackageOfUnknownLengthEndsAtOneHundredPercent) {
    server.serve("1.3", tmtest::zipBytes(goodPackage()));
    Recorder recorder;
    ASSERT_TRUE(runUpdate(recorder, "", server.url("/pkg-chunked.zip")));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"success"});
    // Without a total size no share can be worked out during the transfer, so the one report
    // expected is the closing 100.
    EXPECT_EQ(recorder.percents, std::vector<int>{100});
    EXPECT_EQ(readFile(storage / "pkg/sound/stop1.wav"), std::string(200000, 'w'));
}

TEST_F(PackageUpdaterTest, VersionAndMarkerDecideWhetherToDownload) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: nothing stored
        bool markerPresent;
        const char* served;
        const char* expect;
    };
    // The download is skipped only when the texts are equal and the marker exists. In the last
    // case "7" and "7\n" differ by the line break, so the package is fetched and "7\n" is stored
    // as served.
    const Case cases[] = {
        {"same version, marker present", "7", true, "7", "error:2"},
        {"same version, marker missing", "7", false, "7", "success"},
        {"other version, marker present", "6", true, "7", "success"},
        {"nothing stored, marker present", nullptr, true, "7", "success"},
        {"version text compared exactly", "7", true, "7\n", "success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before unpacked; otherwise its marker would still be there in the
        // case that needs it missing.
        fs::remove_all(storage / "pkg");
        if (c.stored) {
            UserDefault::getInstance().setStringForKey("pkg", c.stored);
        } else {
            UserDefault::getInstance().deleteValueForKey("pkg");
        }
        if (c.markerPresent) {
            fs::create_directories(fs::path(marker).parent_path());
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the run. Its text "old" differs from the packaged "<package/>", which tells
            // later whether it was replaced.
            std::ofstream(marker) << "old";
        }
        server.serve(c.served, tmtest::zipBytes(goodPackage()));
        // The counters run on over all cases, so each case compares with the value before its own
        // run.
        const int hitsBefore = server.packageHits;
        engine::LogCapture logs;
        Recorder recorder;
        ASSERT_TRUE(runUpdate(recorder));
        EXPECT_EQ(recorder.events, std::vector<std::string>{c.expect});
        if (std::string(c.expect) == "error:2") {
            EXPECT_TRUE(logs.contains("there is not new version"));
            EXPECT_EQ(server.packageHits.load(), hitsBefore);
            EXPECT_EQ(readFile(marker), "old");
            EXPECT_TRUE(recorder.percents.empty());
        } else {
            EXPECT_EQ(server.packageHits.load(), hitsBefore + 1);
            EXPECT_EQ(readFile(marker), "<package/>");
            EXPECT_EQ(UserDefault::getInstance().getStringForKey("pkg", ""), c.served);
        }
    }
}

TEST_F(PackageUpdaterTest, NetworkFailuresReportCodeOneAndStoreNothing) {
    struct Case {
        const char* name;
        int versionStatus;
        int packageStatus;
        bool refused;
        // The default lets the cases that are not about the text itself leave the version out.
        std::string version = "2.0";
    };
    const Case cases[] = {
        {"version file missing", 404, 200, false},
        {"version server error", 500, 200, false},
        {"package missing", 200, 404, false},
        {"nothing listening", 200, 200, true},
        // A version file is a short text; a huge answer is not one.
        {"version text too long", 200, 200, false, std::string(100000, '9')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.versionStatus = c.versionStatus;
        server.packageStatus = c.packageStatus;
        server.serve(c.version, tmtest::zipBytes(goodPackage()));
        Recorder recorder;
        std::string versionUrl;
        // A port bound but not listening: connecting is refused.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        // The socket is opened for every case but used only by this one. In the others versionUrl
        // stays empty and runUpdate() falls back to the server's address.
        if (c.refused) {
            versionUrl = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/pkg_version.txt";
        }
        ASSERT_TRUE(runUpdate(recorder, versionUrl));
        EXPECT_EQ(recorder.events, std::vector<std::string>{"error:1"});
        // The fallback "none" differs from every served version, so getting it back shows that the
        // key was not written. That also lets the next case start with nothing stored.
        EXPECT_EQ(UserDefault::getInstance().getStringForKey("pkg", "none"), "none");
        EXPECT_EQ(storedFiles(), std::vector<std::string>{});
        ::close(fd);
    }
}

TEST_F(PackageUpdaterTest, HostileEntriesRefuseTheWholePackage) {
    struct Case {
        const char* name;
        ZipEntry bad;
    };
    const Case cases[] = {
        {"parent climb", {"../evil", "x"}},
        {"nested parent climb", {"pkg/res/../../../evil", "x"}},
        {"absolute name", {(fs::path("/tmp") / "tm_updater_abs_evil").string(), "x"}},
        {"backslash climb", {"pkg\\..\\..\\evil", "x"}},
        {"drive letter", {"C:evil", "x"}},
        {"symlink entry", {"pkg/link", "/etc", ZipEntry::Symlink}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZipEntry> entries = goodPackage();
        // Placed behind the directory and pkg.xml, so proper entries come first. An unpacker that
        // checked names only while writing would have put pkg.xml on disk by then, and
        // storedFiles() would list it.
        entries.insert(entries.begin() + 2, c.bad);
        server.serve("3.0", tmtest::zipBytes(entries));
        Recorder recorder;
        ASSERT_TRUE(runUpdate(recorder));
        EXPECT_EQ(recorder.events, std::vector<std::string>{"error:3"});
        // All three climbing names aim here. From storage, "../evil" goes up one level, and
        // "pkg/res/../../../evil" goes down two and up three; the backslash form goes down one and
        // up two once its separators are read as slashes.
        EXPECT_FALSE(fs::exists(base / "evil"));
        EXPECT_FALSE(fs::exists(fs::path("/tmp/tm_updater_abs_evil")));
        EXPECT_FALSE(fs::exists(storage / "pkg/link"));
        // exists() follows a link and is false when the link's target is missing, so the link
        // itself is asked about as well.
        EXPECT_FALSE(fs::is_symlink(storage / "pkg/link"));
        // Refused before anything was written, and not recorded as installed.
        EXPECT_EQ(storedFiles(), std::vector<std::string>{});
        EXPECT_EQ(UserDefault::getInstance().getStringForKey("pkg", "none"), "none");
    }
}

TEST_F(PackageUpdaterTest, LinkAlreadyOnDiskDoesNotLeadWritesOutside) {
    fs::create_directories(base / "outside");
    // Every entry of the package starts with "pkg/", so plain writing by path would pass through
    // this link and end up in base / "outside".
    fs::create_directory_symlink(base / "outside", storage / "pkg");
    server.serve("4.0", tmtest::zipBytes(goodPackage()));
    Recorder recorder;
    ASSERT_TRUE(runUpdate(recorder));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"error:3"});
    EXPECT_TRUE(fs::is_empty(base / "outside"));
    EXPECT_EQ(UserDefault::getInstance().getStringForKey("pkg", "none"), "none");
}

TEST_F(PackageUpdaterTest, DamagedPackageIsAnUncompressErrorNotASuccess) {
    const std::string good = tmtest::zipBytes(goodPackage());
    std::string flipped = good;
    // Corrupt the stored data of the big entry (its bytes are all 'w').
    const size_t at = flipped.find(std::string(64, 'w'));
    // Fails if the packer compressed the entry, because the run of letters would then not appear
    // in the archive.
    ASSERT_NE(at, std::string::npos);
    // Changes one byte well inside the 200000 and leaves the length alone, so sizes still agree
    // and only the checksum gives the damage away.
    flipped[at + 1000] = 'X';
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case breaks at another point: there is no zip structure at all, the directory at the
    // end of the archive is cut off, the structure is whole but the content is wrong, or there are
    // no bytes.
    const Case cases[] = {
        {"not a zip", "this is an error page"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"checksum mismatch", flipped},
        {"empty body", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve("5.0", c.bytes);
        Recorder recorder;
        ASSERT_TRUE(runUpdate(recorder));
        EXPECT_EQ(recorder.events, std::vector<std::string>{"error:3"});
        EXPECT_EQ(UserDefault::getInstance().getStringForKey("pkg", "none"), "none");
        // Does not ask for an empty directory, since damage inside an entry may only show while
        // unpacking. What must not remain are the working names used for the download and for
        // half-written files.
        for (const auto& f : storedFiles()) {
            EXPECT_EQ(f.find(".part~"), std::string::npos) << f;
            EXPECT_EQ(f.find(".package-"), std::string::npos) << f;
        }
    }
}

TEST_F(PackageUpdaterTest, StorageThatCannotHoldTheDownloadIsACreateFileError) {
    // A regular file where the storage directory should be.
    const fs::path blocked = base / "blocked";
    std::ofstream(blocked) << "file";
    server.serve("6.0", tmtest::zipBytes(goodPackage()));
    Recorder recorder;
    // Created directly because runUpdate() passes the fixture's storage. Here the path is
    // "blocked/wp", which cannot be made into a directory as its parent is a file.
    auto* updater = PackageUpdater::create(server.url("/pkg.zip"), server.url("/pkg_version.txt"),
                                           (blocked / "wp").string(), marker, "pkg");
    updater->setDelegate(&recorder);
    updater->update();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!recorder.done && std::chrono::steady_clock::now() < deadline) {
        MainThreadQueue::getInstance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(recorder.events, std::vector<std::string>{"error:0"});
    // The storage problem has to be noticed before the package is requested, so nothing is
    // downloaded in vain.
    EXPECT_EQ(server.packageHits.load(), 0);
}

TEST_F(PackageUpdaterTest, SecondUpdateWhileRunningIsIgnoredAndDelegateCanBeCleared) {
    server.serve("8.0", tmtest::zipBytes(goodPackage()));
    Recorder recorder;
    auto* updater = PackageUpdater::create(server.url("/pkg.zip"), server.url("/pkg_version.txt"),
                                           storage.string(), marker, "pkg");
    // The test goes on calling the updater after its run has ended, so it holds a reference of its
    // own.
    engine::RefPtr<PackageUpdater> keep(updater);
    updater->setDelegate(&recorder);
    updater->update();
    // Repeated before the queue was drained, so the first run is still open. The single version
    // request counted below shows that this call started nothing.
    updater->update();
    EXPECT_TRUE(updater->isUpdating());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (updater->isUpdating() && std::chrono::steady_clock::now() < deadline) {
        MainThreadQueue::getInstance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(recorder.events, std::vector<std::string>{"success"});
    EXPECT_EQ(server.versionHits.load(), 1);

    // Run again with the delegate gone: it finishes quietly (no new version).
    Recorder unused;
    updater->setDelegate(&unused);
    updater->update();
    // Cleared before the next drain, so no call has reached the recorder yet. Version 8.0 and its
    // marker are in place from the first run, so this one would otherwise have reported "error:2".
    updater->setDelegate(nullptr);
    // Both runs share the one deadline set before the first loop.
    while (updater->isUpdating() && std::chrono::steady_clock::now() < deadline) {
        MainThreadQueue::getInstance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(updater->isUpdating());
    EXPECT_TRUE(unused.events.empty());
    // One more request than before, so the quiet second run really did ask for the version.
    EXPECT_EQ(server.versionHits.load(), 2);
}

TEST(PackageUnpack, EntryNamesAreCleanedBelowTheTarget) {
    tmtest::TempDir tmp("unpack");
    const fs::path dir = tmp.path();
    // Expected as a/b.txt, a/c.txt and win/style.txt: single dots and doubled slashes drop out,
    // and a backslash separates directories. Taken literally on a POSIX system, the last name
    // would be one file with a backslash in it.
    const std::string zip = tmtest::zipBytes({{"./a/./b.txt", "b"}, {"a//c.txt", "c"}, {"win\\style.txt", "w"}});
    const fs::path zipPath = dir / "p.zip";
    std::ofstream(zipPath, std::ios::binary) << zip;
    std::string error;
    // The "out" directory does not exist yet, so unpackZip() has to create it along with the
    // directories below it.
    ASSERT_TRUE(PackageUpdater::unpackZip(zipPath.string(), (dir / "out").string(), error)) << error;
    EXPECT_EQ(readFile(dir / "out/a/b.txt"), "b");
    EXPECT_EQ(readFile(dir / "out/a/c.txt"), "c");
    EXPECT_EQ(readFile(dir / "out/win/style.txt"), "w");
}

}  // namespace
