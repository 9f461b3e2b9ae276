/*
 * Checks the payline tables, the start-up steps, the language switch, package readiness and
 * download, and remote pictures. The manager and the engine services are singletons shared by
 * every test in the process, so the ResourceTest fixture gives each test a new writable folder and
 * resets paths, lookup hook and HTTP client around it. Where a server is needed, ContentServer
 * answers from memory and counts requests, which lets a test tell a stored answer from a fetched
 * one. Downloads run in the background, and tests wait for their results through the
 * HeadlessDriver.
 */
#include "Classes/audio/CAudioManager.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/resource/CResourceData.h"
#include "Classes/resource/ImageDownloader.h"
#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"
#include "engine/media/AudioEngine.h"
#include "engine/media/Texture.h"
#include "engine/net/HttpClient.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/Zip.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Picture content shared by the tests below. The one with an existing file expects it to load as 2
// by 3 pixels.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb9, 0xea, 0xde, 0x81, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x41, 0x08, 0x02, 0xa1, 0x02, 0xff, 0x01, 0x9b, 0x7f, 0x0b, 0xf5, 0x55, 0x94, 0x2c, 0x21, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The length is passed along because the data holds zero bytes, and a string made from the pointer
// alone would end at the first of them.
std::string pngBytes() { return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng); }

// Creates missing parent folders first, since opening a stream does not. The stream is a temporary
// that closes at the end of its statement, so the file is complete when the function returns.
void writeFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// A loopback server for version texts, packages and pictures.
class ContentServer {
public:
    // The port is bound before the thread starts, so base() is right as soon as the constructor
    // returns. The system picks a free port, which lets test programs run side by side.
    ContentServer() {
        // The pattern captures the path without its leading slash, so a file put as "img/a.png"
        // answers "/img/a.png". A query such as "?v=12" is not part of the matched path, so
        // stamped URLs find the same file.
        server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the lookup, so a request that ends in a 404 counts as well. The
            // failed download test waits for exactly that.
            ++hits[req.matches[1]];
            auto it = files.find(req.matches[1]);
            if (it == files.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // The thread sits in listen_after_bind until the server is stopped, so the stop has to come
    // before the join or the join would never return.
    ~ContentServer() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    void put(const std::string& name, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        files[name] = body;
    }
    // A name that was never requested gives 0, since the map creates the missing entry with that
    // value.
    int hitsFor(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        return hits[name];
    }

private:
    // Guards files and hits, which the test thread and the server's own threads both use.
    std::mutex mutex_;
    std::map<std::string, std::string> files;
    std::map<std::string, int> hits;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Base of all tests here. The writable folder lies one level inside the temporary folder, which
// leaves room beside it to see whether a file has escaped.
class ResourceTest : public ::testing::Test {
protected:
    // A hook left by an earlier test would redirect this test's lookups, so it is cleared before
    // use. Settings are reloaded after the writable path has moved to the new folder.
    void SetUp() override {
        dir_ = tmp_.path();
        writable_ = dir_ / "writable";
        fs::create_directories(writable_);
        engine::FileUtils::getInstance().setWritablePath(writable_.string());
        engine::FileUtils::getInstance().setDefaultResourceRootPath(std::string(TM_SOURCE_DIR) + "/res/");
        engine::FileUtils::getInstance().setFilenameLookupHook(nullptr);
        engine::UserDefault::getInstance().reload();
    }
    // Removes the hook and the HTTP client, so that neither redirected names nor running requests
    // carry over into the next test.
    void TearDown() override {
        engine::FileUtils::getInstance().setFilenameLookupHook(nullptr);
        engine::network::HttpClient::destroyInstance();
    }
    CGameResourceManager* rm() { return CGameResourceManager::sharedGameResourceManager(); }
    tmtest::TempDir tmp_{"resource"};
    fs::path dir_, writable_;
};

TEST_F(ResourceTest, BuiltInPaylinesGiveCellsPerColumn) {
    struct Case {
        // A pointer to member, so one loop can run all three getters.
        std::vector<int> (CGameResourceManager::*get)(char) const;
        int line;
        std::vector<int> cells;
    } cases[] = {
        {&CGameResourceManager::getPaylineByIndex, 0, {5, 6, 7, 8, 9}},
        {&CGameResourceManager::getPaylineByIndex, 3, {0, 6, 12, 8, 4}},
        {&CGameResourceManager::getPaylineByIndex, 29, {5, 1, 2, 3, 9}},
        {&CGameResourceManager::getPaylineByIndex, 30, {}},
        {&CGameResourceManager::getVampiresLineByIndex, 2, {0, 1, 7, 18, 14}},
        {&CGameResourceManager::getVampiresLineByIndex, 48, {10, 1, 7, 18, 4}},
        {&CGameResourceManager::getVampiresLineByIndex, 50, {}},
        {&CGameResourceManager::getNinjaWinLineByIndex, 3, {15, 16, 17, 18, 19}},
        {&CGameResourceManager::getNinjaWinLineByIndex, 39, {10, 6, 12, 8, 14}},
        {&CGameResourceManager::getNinjaWinLineByIndex, 40, {}},
        {&CGameResourceManager::getNinjaWinLineByIndex, -1, {}},
    };
    // The getters take a char. The indexes 30, 50 and 40 are one past the end of their tables, and
    // -1 is out of range whether char is signed or not; all four must give an empty list.
    for (const auto& c : cases) EXPECT_EQ((rm()->*c.get)(static_cast<char>(c.line)), c.cells) << c.line;
    EXPECT_EQ(CGameResourceManager::standardRows().size(), 30u);
    EXPECT_EQ(CGameResourceManager::classicRows().size(), 50u);
    EXPECT_EQ(CGameResourceManager::fourRowRows().size(), 40u);
}

// The line data exists twice, in the JSON files and in the built-in tables. This compares them
// entry by entry, so a change to one without the other fails here.
TEST_F(ResourceTest, PaylineFilesMatchTheBuiltInTables) {
    engine::test::HeadlessDriver driver;
    rm()->init();
    struct Case {
        std::vector<PaylineData> lines;
        const std::vector<std::vector<int>>& rows;
    } cases[] = {{rm()->getLineVec(), CGameResourceManager::standardRows()},
                 {rm()->getClassicLineVec(), CGameResourceManager::classicRows()},
                 {rm()->getNinjaLineVec(), CGameResourceManager::fourRowRows()}};
    for (const auto& c : cases) {
        // Checked with ASSERT because the loop below indexes the table by the number of lines read
        // from the file.
        ASSERT_EQ(c.lines.size(), c.rows.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            ASSERT_EQ(c.lines[i].mask.size(), 5u) << i;
            // The mask read from the file holds text, so the table's number is turned into a
            // string before comparing.
            for (int col = 0; col < 5; ++col) EXPECT_EQ(c.lines[i].mask[col], std::to_string(c.rows[i][col])) << i;
            EXPECT_NE(c.lines[i].color, 0u);
            EXPECT_FALSE(c.lines[i].name.empty());
        }
    }
    EXPECT_EQ(rm()->getLineVec()[0].color, 0xFF3B30u);
    // Icons 0 to 12, the same set that the start-up test looks up by name in the texture cache.
    EXPECT_EQ(rm()->preloadedIconCount(), 13u);
}

TEST_F(ResourceTest, MissingOrBrokenLineFiles) {
    engine::test::HeadlessDriver driver;
    fs::path root = dir_ / "res";
    // A valid classic file is there on purpose: the empty classic list below then comes from the
    // missing paylines.json and not from a missing file of its own.
    writeFile(root / "payline/classicLines.json", R"({"classicLines":[{"name":"a","color":"ff","mask":"0,0,0,0,0"}]})");
    engine::FileUtils::getInstance().setDefaultResourceRootPath(root.string() + "/");
    rm()->init();
    EXPECT_TRUE(driver.logContains("read json file[payline/paylines.json] error!"));
    EXPECT_TRUE(rm()->getLineVec().empty());
    EXPECT_TRUE(rm()->getClassicLineVec().empty());   // none of the line data without the first file

    // The array and the object are never closed, so the file is found and read but the parser
    // fails. getJson must say so through its return value as well as in the log.
    writeFile(root / "broken.json", "{\"a\": [1, 2");
    rapidjson::Document doc;
    EXPECT_FALSE(rm()->getJson(doc, "broken.json"));
    EXPECT_TRUE(driver.logContains("GetParseError"));
}

// Adds a small resource tree in which pictures exist in both a ui and an indonesia folder, so that
// a test sees which one a lookup picks.
class LanguageTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        root_ = dir_ / "res";
        // The dictionary lists title.png alone. Although other.png also exists in both folders, it
        // must not be redirected: the listing decides, not the presence of a translated file.
        writeFile(root_ / "language/language.plist",
                  "<plist version=\"1.0\"><dict><key>ui/images/title.png</key><string>ui/images/title.png</string>"
                  "</dict></plist>");
        for (const char* f : {"ui/images/title.png", "indonesia/images/title.png", "ui/images/other.png",
                              "indonesia/images/other.png", "machine_second/res/ui/images/title.png",
                              "machine_second/res/indonesia/images/title.png", "payline/paylines.json"})
            writeFile(root_ / f, "{}");
        engine::FileUtils::getInstance().setDefaultResourceRootPath(root_.string() + "/");
    }
    // Cuts off the resource root and the slash after it, leaving the relative path to compare.
    // This works for files found under root_; a path from elsewhere would be cut at the wrong
    // place.
    std::string resolved(const std::string& name) {
        std::string full = engine::FileUtils::getInstance().fullPathForFilename(name);
        return full.substr(root_.string().size() + 1);
    }
    fs::path root_;
};

TEST_F(LanguageTest, IndonesianReplacesTheUiFolderOfListedFiles) {
    engine::test::HeadlessDriver driver;
    // Written before init, which reads the stored language and sets up the redirection.
    engine::UserDefault::getInstance().setStringForKey("language", "indonesia");
    rm()->init();
    EXPECT_EQ(rm()->getLanguage(), "indonesia");
    // The second row shows that the ui folder is also replaced in the middle of a package path,
    // although the dictionary lists just the plain name.
    struct Case {
        const char* asked;
        const char* loaded;
    } cases[] = {
        {"ui/images/title.png", "indonesia/images/title.png"},
        {"machine_second/res/ui/images/title.png", "machine_second/res/indonesia/images/title.png"},
        {"ui/images/other.png", "ui/images/other.png"},   // not in the dictionary
        {"payline/paylines.json", "payline/paylines.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolved(c.asked), c.loaded) << c.asked;
}

TEST_F(LanguageTest, DefaultLanguageLoadsAsRequested) {
    engine::test::HeadlessDriver driver;
    engine::UserDefault::getInstance().setStringForKey("language", "english");
    rm()->init();
    // The stored "english" is reported as "default", and under that name lookups are left as
    // requested.
    EXPECT_EQ(rm()->getLanguage(), "default");
    EXPECT_EQ(resolved("ui/images/title.png"), "ui/images/title.png");
    // Switching takes effect on the next lookup, without another init.
    rm()->setLanguage("indonesia");
    EXPECT_EQ(resolved("ui/images/title.png"), "indonesia/images/title.png");
}

TEST_F(ResourceTest, InitRunsEveryStartUpStep) {
    engine::test::HeadlessDriver driver;
    // Stored as off before init, so that finding effects off below shows the setting was read.
    engine::UserDefault::getInstance().setBoolForKey("sound_effect", false);
    rm()->init();
    for (int i = 0; i <= 12; ++i)
        EXPECT_TRUE(engine::TextureCache::getInstance().hasTexture("icon/icon_0/icon_" + std::to_string(i) + ".png")) << i;
    EXPECT_FALSE(CAudioManager::sharedPtr()->getEffectOn());   // the audio switches were read
    EXPECT_TRUE(engine::AudioEngine::getInstance().isEffectPreloaded("sounds/effect/bonus.mp3"));
    EXPECT_EQ(rm()->getLineVec().size(), 30u);
    auto paths = engine::FileUtils::getInstance().getSearchPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), engine::FileUtils::getInstance().getWritablePath()), paths.end());
}

// Downloaded packages are unpacked under the writable folder, so a file there has to be found by
// the same relative name as a built-in one.
TEST_F(ResourceTest, InitAddsTheWritablePathToTheSearchPaths) {
    engine::test::HeadlessDriver driver;
    writeFile(writable_ / "machine_second/res/ui/x.csb", "{}");
    rm()->init();
    EXPECT_TRUE(engine::FileUtils::getInstance().isFileExist("machine_second/res/ui/x.csb"));
}

// Video machine 0 is ready with nothing downloaded. The others have no files in the new writable
// folder and must be refused on that ground alone, which the missing version error in the log
// confirms.
TEST_F(ResourceTest, ReadinessWithoutANetworkOrAPackage) {
    engine::test::HeadlessDriver driver;
    rm()->setResourceUrl("http://127.0.0.1:9/");   // nothing listens: must not be needed here
    struct Case {
        int index;
        MachineResType type;
        bool ready;
    } cases[] = {{0, MACHINE_RES_VIDEO, true},    {1, MACHINE_RES_VIDEO, false}, {3, MACHINE_RES_VIDEO, false},
                 {4, MACHINE_RES_VIDEO, false},   {0, MACHINE_RES_CLASSIC, false}, {1, MACHINE_RES_CLASSIC, false}};
    for (const auto& c : cases)
        EXPECT_EQ(rm()->isMachineReadyByIndex(static_cast<char>(c.index), c.type), c.ready) << c.index << "/" << c.type;
    EXPECT_FALSE(driver.logContains("can not get version file content"));
}

TEST_F(ResourceTest, ReadinessComparesTheServersVersionWithTheStoredOne) {
    engine::test::HeadlessDriver driver;
    ContentServer server;
    rm()->setResourceUrl(server.base());
    // The package's marker file has to be on disk: without it the answer is no before the server
    // is ever asked.
    writeFile(writable_ / "machine_second/res/machine_second.xml", "<x/>");
    server.put("machine_second_version.txt", "7");
    engine::UserDefault::getInstance().setStringForKey("machine_second", "6");
    EXPECT_FALSE(rm()->isMachineReadyByIndex(1, MACHINE_RES_VIDEO));
    engine::UserDefault::getInstance().setStringForKey("machine_second", "7");
    EXPECT_TRUE(rm()->isMachineReadyByIndex(1, MACHINE_RES_VIDEO));
    // Two calls, two requests: the version is asked for each time and not remembered between
    // calls.
    EXPECT_EQ(server.hitsFor("machine_second_version.txt"), 2);

    rm()->setResourceUrl("http://127.0.0.1:9/");
    // The stored version still equals the one last served, so this refusal comes from the failed
    // request and not from a difference in versions.
    EXPECT_FALSE(rm()->isMachineReadyByIndex(1, MACHINE_RES_VIDEO));
    EXPECT_TRUE(driver.logContains("can not get version file content, error code is 7"));
}

TEST_F(ResourceTest, UpdateRecordLogsProgressSuccessAndErrors) {
    engine::test::HeadlessDriver driver;
    engine::RefPtr<CResourceData> d(CResourceData::create("slot_ninja"));
    d->onProgress(40);
    EXPECT_EQ(d->getPercent(), 40);
    EXPECT_TRUE(driver.logContains("percent=40"));
    struct Case {
        int code;
        const char* line;
        bool loaded;
    } cases[] = {{0, "Error:kCreateFile", false}, {1, "Error:kNetwork", false}, {3, "Error:kUncompress", false},
                 {2, "Error:kNoNewVersion", true}};
    for (const auto& c : cases) {
        d->onError(c.code);
        EXPECT_EQ(driver.logCount(c.line), 1u) << c.code;
        EXPECT_EQ(d->getIsLoaded(), c.loaded) << c.code;
    }
    // A second record, because the first is already marked as loaded and would prove nothing about
    // onSuccess.
    engine::RefPtr<CResourceData> e(CResourceData::create("slot_egypt"));
    e->onSuccess();
    EXPECT_TRUE(e->getIsLoaded());
    EXPECT_TRUE(driver.logContains("_isLoaded=1"));
    // The time stamp is an argument, so the whole URL can be compared.
    EXPECT_EQ(CResourceData::packageUrlFor("http://h/res/", "slot_egypt", 1700000000),
              "http://h/res/slot_egypt.zip?v=1700000000");
    EXPECT_EQ(CResourceData::versionUrlFor("http://h/res/", "slot_egypt", 12), "http://h/res/slot_egypt_version.txt?v=12");
}

TEST_F(ResourceTest, OneRecordAndOneDownloadPerPackage) {
    engine::test::HeadlessDriver driver;
    ContentServer server;
    rm()->setResourceUrl(server.base());
    // Folder entries come ahead of the file inside them, so unpacking has to cope with both kinds
    // of entry.
    server.put("classic_first.zip", tmtest::zipBytes({{"classic_first/", "", tmtest::ZipEntry::Dir},
                                                      {"classic_first/res/", "", tmtest::ZipEntry::Dir},
                                                      {"classic_first/res/classic_first.xml", "<marker/>"}}));
    server.put("classic_first_version.txt", "3");

    CResourceData* a = rm()->getLoadResByName("classic_first");
    // Asked again while the first download is still running: the same record comes back, and no
    // second download starts, as the single hit below shows.
    CResourceData* b = rm()->getLoadResByName("classic_first");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(rm()->isLoadByMachineName("classic_first"));
    // Loading and loaded exclude each other here: the package counts as loading until it is in
    // place, and after the wait the two answers have changed places.
    EXPECT_FALSE(rm()->isMachineLoaded("classic_first"));
    ASSERT_TRUE(driver.waitUntil([&] { return rm()->isMachineLoaded("classic_first"); }));
    EXPECT_FALSE(rm()->isLoadByMachineName("classic_first"));
    EXPECT_EQ(server.hitsFor("classic_first.zip"), 1);
    EXPECT_EQ(a->getPercent(), 100);
    EXPECT_TRUE(fs::exists(writable_ / "classic_first/res/classic_first.xml"));
    // The version is kept under the package's own name, the same key that the readiness check
    // compares with the server.
    EXPECT_EQ(engine::UserDefault::getInstance().getStringForKey("classic_first"), "3");
    // A name that was never requested is neither loaded nor loading.
    EXPECT_FALSE(rm()->isMachineLoaded("machine_four"));   // never asked for
    EXPECT_FALSE(rm()->isLoadByMachineName("machine_four"));
}

// ---- remote pictures ----------------------------------------------------

struct Received {
    int calls = 0;
    engine::Node* node = nullptr;
    bool frame = false;
    engine::Size size;
};

// The callback writes through a reference, so the Received object must stay alive as long as its
// request might still answer.
ImageCallback recordInto(Received& r) {
    return [&r](engine::Node* n, engine::SpriteFrame* f, imgstruct*) {
        ++r.calls;
        r.node = n;
        r.frame = f != nullptr;
        if (f) r.size = f->getOriginalSize();
    };
}

// Two dots in a row, a leading dot, slashes, backslashes, colons and control characters each turn
// into an underscore. So "../" becomes two of them, and "../../etc/passwd" starts with four. Names
// of the app's own files give an empty result, which stands for a refusal.
TEST_F(ResourceTest, SafeFileNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1234.jpg", "1234.jpg"},
        {"../../etc/passwd", "____etc_passwd"},
        {"a/b\\c.png", "a_b_c.png"},
        {"..", "_"},
        {".hidden", "_hidden"},
        {"tab\tname\n.jpg", "tab_name_.jpg"},
        {"C:evil.jpg", "C_evil.jpg"},
        {"UserDefault.txt", ""},
        {"credentials.txt", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageDownloader::safeFileName(c.in), c.out) << c.in;
    // Long names are cut to 200 characters.
    EXPECT_EQ(ImageDownloader::safeFileName(std::string(500, 'x')).size(), 200u);
}

TEST_F(ResourceTest, AnExistingFileIsServedWithoutARequestOnTheSameFrame) {
    engine::test::HeadlessDriver driver;
    writeFile(writable_ / "1001.jpg", pngBytes());
    engine::RefPtr<engine::Node> node(engine::Node::create());
    Received got;
    // Nothing listens at this address, and no frame is stepped before the checks. The picture can
    // come from the file alone, and the callback has to run inside the call.
    ImageDownloader::create()->SendHttpRequest(recordInto(got), "http://127.0.0.1:9/never", node.get(), "1001.jpg");
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(got.node, node.get());
    EXPECT_TRUE(got.frame);
    EXPECT_FLOAT_EQ(got.size.width, 2.f);
    EXPECT_FLOAT_EQ(got.size.height, 3.f);
    EXPECT_EQ(ImageNotificationCenter::getInstance()->observerCount(), 0u);
}

// With no node to fill there is nothing to wait for: the callback runs inside the call with
// neither node nor frame, and the missing file is not fetched.
TEST_F(ResourceTest, WithoutANodeTheCallbackRunsAtOnce) {
    engine::test::HeadlessDriver driver;
    Received got;
    ImageDownloader::create()->SendHttpRequest(recordInto(got), "http://127.0.0.1:9/x.jpg", nullptr, "missing.jpg");
    EXPECT_EQ(got.calls, 1);
    EXPECT_FALSE(got.frame);
    EXPECT_EQ(got.node, nullptr);
}

TEST_F(ResourceTest, TwoRequestsReachTheirOwnCallbacksWithTheirOwnNodes) {
    engine::test::HeadlessDriver driver;
    ContentServer server;
    server.put("img/a.png", pngBytes());
    server.put("img/b.png", pngBytes());
    engine::RefPtr<engine::Node> na(engine::Node::create()), nb(engine::Node::create());
    Received ra, rb;
    auto* center = ImageNotificationCenter::getInstance();
    ImageDownloader* da = ImageDownloader::create();
    ImageDownloader* db = ImageDownloader::create();
    // The URL string is a temporary that ends with this statement while the download goes on, so
    // the call must take what it needs from the pointer before returning.
    da->SendHttpRequest(recordInto(ra), (server.base() + "img/a.png").c_str(), na.get(), "friend_a.jpg");
    db->SendHttpRequest(recordInto(rb), (server.base() + "img/b.png").c_str(), nb.get(), "friend_b.jpg");
    // Both requests wait on the same notification centre and are told apart by event name alone.
    // Names are consecutive numbers as text, so no two pending requests share one.
    EXPECT_NE(da->getEventName(), db->getEventName());
    EXPECT_EQ(std::stoi(db->getEventName()), std::stoi(da->getEventName()) + 1);
    EXPECT_EQ(center->observerCount(), 2u);
    ASSERT_TRUE(driver.waitUntil([&] { return ra.calls == 1 && rb.calls == 1; }));
    EXPECT_EQ(ra.node, na.get());
    EXPECT_EQ(rb.node, nb.get());
    EXPECT_TRUE(ra.frame && rb.frame);
    // A request takes its observer away once it has answered, so a finished download cannot call
    // back again.
    EXPECT_EQ(center->observerCount(), 0u);
    EXPECT_TRUE(fs::exists(writable_ / "friend_a.jpg"));

    // Afterwards the file answers, without the server.
    Received again;
    ImageDownloader::create()->SendHttpRequest(recordInto(again), (server.base() + "img/a.png").c_str(), na.get(),
                                               "friend_a.jpg");
    // No frame has been stepped since the request, so the answer came from the stored file; the
    // server's count staying at 1 agrees.
    EXPECT_EQ(again.calls, 1);
    EXPECT_EQ(server.hitsFor("img/a.png"), 1);
}

TEST_F(ResourceTest, AFailedDownloadNeverCallsBackAndLetsTheRequestGo) {
    engine::test::HeadlessDriver driver;
    ContentServer server;
    engine::Node* raw = engine::Node::create();
    engine::RefPtr<engine::Node> node(raw);
    Received got;
    ImageDownloader::create()->SendHttpRequest(recordInto(got), (server.base() + "img/none.png").c_str(), raw,
                                               "none.jpg");
    // The server counts the request before the client has seen the 404, so the hit alone is too
    // early. The observer count falling to 0 shows that the request has been dropped.
    ASSERT_TRUE(driver.waitUntil([&] { return server.hitsFor("img/none.png") == 1 &&
                                              ImageNotificationCenter::getInstance()->observerCount() == 0; }));
    // A few more frames, so that a late callback would still be noticed.
    driver.stepFrames(5);
    EXPECT_EQ(got.calls, 0);
    EXPECT_FALSE(fs::exists(writable_ / "none.jpg"));
    // The one reference left is the test's own.
    EXPECT_EQ(node->getReferenceCount(), 1u);   // the dropped request no longer holds it
}

TEST_F(ResourceTest, AHostileNameStaysInsideTheWritablePath) {
    engine::test::HeadlessDriver driver;
    ContentServer server;
    server.put("img/p.png", pngBytes());
    engine::RefPtr<engine::Node> node(engine::Node::create());
    Received got;
    ImageDownloader::create()->SendHttpRequest(recordInto(got), (server.base() + "img/p.png").c_str(), node.get(),
                                               "../escape.png");
    ASSERT_TRUE(driver.waitUntil([&] { return got.calls == 1; }));
    // This is where "../escape.png" would land if the name were used as given, one level above the
    // writable folder.
    EXPECT_FALSE(fs::exists(dir_ / "escape.png"));
    EXPECT_TRUE(fs::exists(writable_ / "__escape.png"));

    Received refused;
    ImageDownloader::create()->SendHttpRequest(recordInto(refused), (server.base() + "img/p.png").c_str(), node.get(),
                                               "UserDefault.txt");
    driver.stepFrames(10);
    // The refused name leads to neither a callback nor a request: the server's count stays at 1
    // from the first download.
    EXPECT_EQ(refused.calls, 0);
    EXPECT_EQ(server.hitsFor("img/p.png"), 1);
}

TEST_F(ResourceTest, APictureFileThatIsNotAPictureGivesNoFrame) {
    engine::test::HeadlessDriver driver;
    writeFile(writable_ / "junk.jpg", "not a picture");
    // Content that cannot be decoded gives the same null as a file that does not exist, so callers
    // have a single case to handle.
    EXPECT_EQ(ImageDownloader::getSpriteFromWriteablePath("junk.jpg"), nullptr);
    EXPECT_EQ(ImageDownloader::getSpriteFromWriteablePath("absent.jpg"), nullptr);
}

} // namespace
