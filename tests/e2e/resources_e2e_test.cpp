// Machine packages and remote pictures fetched from the real game server.
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/resource/CResourceData.h"
#include "Classes/resource/ImageDownloader.h"
#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"
#include "engine/media/Texture.h"
#include "engine/net/HttpClient.h"
#include "tests/e2e/ClientE2E.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// Builds a small content folder, has the real server offer it, and lets the client's resource code
// fetch from it into an empty device folder. One test follows a machine package from download to
// unpacked files and a stored version, then checks again for a newer one. The other fetches a
// picture twice, the second time with the server's copy gone. Downloads finish only while the
// headless driver runs frames, so results are waited for through it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Served as the picture file; its length is later compared with that of the saved download.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb9, 0xea, 0xde, 0x81, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x41, 0x08, 0x02, 0xa1, 0x02, 0xff, 0x01, 0x9b, 0x7f, 0x0b, 0xf5, 0x55, 0x94, 0x2c, 0x21, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A file that cannot be opened gives an empty string, not an error, so callers that need the file
// must check for that.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ResourcesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmp_.path();
        content_ = dir_ / "content";
        fs::create_directories(content_ / "img");
        const std::string tool = std::string(TM_SOURCE_DIR) + "/tools/build-packages";
        // The paths are in single quotes for the shell, so spaces in them do no harm. A nonzero
        // status ends the set-up here and the test body does not run.
        ASSERT_EQ(std::system(("'" + tool + "' '" + (content_ / "res").string() + "' machine_second >/dev/null").c_str()), 0);
        // The stream is a temporary, closed at the end of the statement, so the whole picture is
        // on disk before the server starts.
        std::ofstream(content_ / "img" / "face_77.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(kPng), sizeof kPng);
        writable_ = dir_ / "device";
        fs::create_directories(writable_);
        engine::FileUtils::getInstance().setWritablePath(writable_.string());
        engine::UserDefault::getInstance().reload();
        // The server serves the content folder built above.
        if (!server_.start(dir_.string(), {"--content", content_.string()}))
            GTEST_SKIP() << "tidemarrow-server did not start; log: " << readAll(dir_ / "server.log");
        // Has to follow the start, since the address comes from the running server.
        CGameResourceManager::sharedGameResourceManager()->setResourceUrl(base() + "res/");
    }
    void TearDown() override {
        // The client goes first, while the server it may still be talking to is up.
        engine::network::HttpClient::destroyInstance();
        server_.stop();
    }
    // Declared before the server so that it is destroyed after it.
    tmtest::TempDir tmp_{"e2e-res"};
    fs::path dir_, content_, writable_;
    e2e::ServerProcess server_;
    std::string base() const { return "http://" + server_.address() + "/"; }
};

TEST_F(ResourcesE2E, PackageIsDownloadedUnpackedAndVersionedThenReportsNoNewVersion) {
    engine::test::HeadlessDriver driver;
    auto* rm = CGameResourceManager::sharedGameResourceManager();
    EXPECT_FALSE(rm->isMachineReadyByIndex(1, MACHINE_RES_VIDEO));   // nothing installed yet
    // Asking for the record is what sets the download going; nothing else in the test starts it.
    CResourceData* record = rm->getLoadResByName("machine_second");
    ASSERT_TRUE(driver.waitUntil([&] { return rm->isMachineLoaded("machine_second"); }))
        << "percent " << record->getPercent();
    const std::string version = readAll(content_ / "res" / "machine_second_version.txt");
    // Guards the checks below: an empty version would match any log line that has the prefix.
    EXPECT_FALSE(version.empty());
    EXPECT_TRUE(driver.logContains("there is a new version: " + version));
    EXPECT_TRUE(fs::exists(writable_ / "machine_second/res/machine_second.xml"));
    EXPECT_TRUE(fs::exists(writable_ / "machine_second/res/ui/machine_second.csb"));
    EXPECT_EQ(engine::UserDefault::getInstance().getStringForKey("machine_second"), version);
    EXPECT_EQ(record->getPercent(), 100);
    EXPECT_TRUE(rm->isMachineReadyByIndex(1, MACHINE_RES_VIDEO));

    // A second check against the same server finds nothing new.
    engine::RefPtr<CResourceData> again(CResourceData::create("machine_second"));
    again->checkData();
    // Finding nothing new also ends as loaded, so this wait covers that outcome too.
    ASSERT_TRUE(driver.waitUntil([&] { return again->getIsLoaded(); }));
    EXPECT_TRUE(driver.logContains("there is not new version"));
    // Exactly one, because the first check found a new version and only the second could log this.
    EXPECT_EQ(driver.logCount("Error:kNoNewVersion"), 1u);
}

TEST_F(ResourcesE2E, PictureIsDownloadedOnceThenServedFromTheFile) {
    engine::test::HeadlessDriver driver;
    engine::RefPtr<engine::Node> node(engine::Node::create());
    int calls = 0;
    bool frame = false;
    // Captures the locals by reference, so they must outlive the download. The frame counts only
    // if it comes with the node that was passed in.
    ImageCallback cb = [&](engine::Node* n, engine::SpriteFrame* f, imgstruct*) {
        ++calls;
        frame = f != nullptr && n == node.get();
    };
    const std::string url = base() + "img/face_77.png";
    ImageDownloader::create()->SendHttpRequest(cb, url.c_str(), node.get(), "77.jpg");
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(driver.waitUntil([&] { return calls == 1; }));
    EXPECT_TRUE(frame);
    // The saved file takes the name given in the call, 77.jpg, and not the one in the address.
    EXPECT_EQ(readAll(writable_ / "77.jpg").size(), sizeof kPng);

    fs::remove(content_ / "img" / "face_77.png");   // the server can no longer answer
    // Reset so that the last check can be met only by the second call.
    frame = false;
    ImageDownloader::create()->SendHttpRequest(cb, url.c_str(), node.get(), "77.jpg");
    EXPECT_EQ(calls, 2);   // at once, from the file
    EXPECT_TRUE(frame);
}

} // namespace
