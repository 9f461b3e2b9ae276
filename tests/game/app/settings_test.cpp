// Settings and the server directory: the configuration files, the directory
// address, the answer's fields and where they go, the address-and-country
// answer kept as it came, and the device information split.
#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/app/GameSetting.h"
#include "Classes/common/CCommonConfig.h"
#include "Classes/net/CHttpManager.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        engine::FileUtils::getInstance().setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
    }
    // The HTTP client is one shared instance, so it is torn down here and not carried over into
    // the next test.
    void TearDown() override { engine::network::HttpClient::destroyInstance(); }
};

TEST_F(Settings, ConfigurationFilesGiveLoopbackDefaults) {
    GameSetting* s = GameSetting::getInstance();
    EXPECT_EQ(s->getHost(), "127.0.0.1:8080");
    EXPECT_FALSE(s->getChannel().empty());
    EXPECT_EQ(s->getConfig().at("host"), "127.0.0.1:8080");
    // Other tests overwrite getIP on this shared object; reading the files again brings back the
    // configured address before it is checked.
    CCommonConfig::sharedCommonConfig()->reload();
    EXPECT_EQ(CCommonConfig::sharedCommonConfig()->getString("getIP"), "http://127.0.0.1:8080/ip");
    EXPECT_FALSE(CCommonConfig::sharedCommonConfig()->getString("logoPath").empty());
    EXPECT_EQ(CCommonConfig::sharedCommonConfig()->getString("no such key"), "");
    // Everything from the directory and the Java layer is empty until it answers.
    EXPECT_EQ(s->getServer(), "");
    EXPECT_EQ(s->getStatus(), "");
    EXPECT_EQ(s->getDeviceInfo(), "");
    EXPECT_EQ(s->getPersonalInfo(), "");
}

TEST_F(Settings, DirectoryAddress) {
    struct Case {
        const char* host;
        const char* channel;
        const char* url;
    } cases[] = {
        {"dir.example:8081", "google", "http://dir.example:8081/kestrune/server?channel=google&platform=2"},
        {"127.0.0.1", "desktop", "http://127.0.0.1/kestrune/server?channel=desktop&platform=2"},
        // A host configured with https keeps it (the answer picks every other address).
        {"https://dir.example", "c", "https://dir.example/kestrune/server?channel=c&platform=2"},
        {"", "", "http:///kestrune/server?channel=&platform=2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameSetting::directoryUrl(c.host, c.channel), c.url);
    }
}

TEST_F(Settings, DirectoryAnswerFillsTheFieldsPointsTheChannelAndGoesToLogin) {
    // The expected fields after each answer. The server counts as open when the status is the text
    // "true"; the JSON boolean true is not text, so it leaves the status empty and the server
    // closed.
    struct Case {
        const char* body;
        const char* server;
        const char* resource;
        const char* status;
        const char* board;
        bool open;
    } cases[] = {
        {R"({"server":"http://h:1/game","resource":"http://h:1/res/","feedback":"f","status":"true","bulletinBoard":"http://h:1/b","extra":1})",
         "http://h:1/game", "http://h:1/res/", "true", "http://h:1/b", true},
        // No status: the server counts as closed.
        {R"({"server":"http://h:2/game"})", "http://h:2/game", "", "", "", false},
        // A value that is not text reads as absent.
        {R"({"server":"http://h:3/game","status":true,"resource":5})", "http://h:3/game", "", "", "", false},
        // Only web addresses are posted to.
        {R"({"server":"file:///etc/passwd","status":"true"})", "", "", "true", "", true},
        {"not json", "", "", "", "", false},
        {"[1,2]", "", "", "", "", false},
    };
    engine::test::HeadlessDriver driver;
    GameSetting* s = GameSetting::getInstance();
    // A good answer first, so each case shows that it replaces everything.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Fills the fields first, so one that the next answer lacks must turn empty instead of
        // keeping "r" or "b". Unreadable bodies clear them as well.
        s->applyDirectoryAnswer(R"({"server":"http://old/game","resource":"r","feedback":"f","status":"true","bulletinBoard":"b"})");
        s->applyDirectoryAnswer(c.body);
        EXPECT_EQ(s->getServer(), c.server);
        EXPECT_EQ(s->getResource(), c.resource);
        EXPECT_EQ(s->getStatus(), c.status);
        EXPECT_EQ(s->getBulletinBoardURL(), c.board);
        EXPECT_EQ(s->isServerOpen(), c.open);
        // The game channel follows the directory's address even when that is empty, so no old
        // address stays in use.
        EXPECT_EQ(CHttpManager::sharedHttpManager()->getServerUrl(), c.server);
        EXPECT_EQ(CState::getCurrentStateId(), STATE_LOGIN);
    }
}

TEST_F(Settings, DeviceInformationSplitsAtTheFirstBar) {
    struct Case {
        const char* info;
        const char* model;
    } cases[] = {
        {"Pixel 7|Android 14|34", "Pixel 7"},
        {"Pixel", "Pixel"},
        {"|os", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The full text is kept, and the model is what stands before the first bar: "Pixel
        // 7|Android 14|34" gives "Pixel 7". Without a bar the whole text is the model, and a
        // leading bar gives an empty one.
        GameSetting::getInstance()->setDeviceInfo(c.info);
        EXPECT_EQ(GameSetting::getInstance()->getDeviceInfo(), c.info);
        EXPECT_EQ(GameSetting::getInstance()->getDeviceModel(), c.model);
    }
}

// A directory and address service on a loopback port.
class Services {
public:
    // Handlers are registered before the thread starts listening, and the constructor returns once
    // the server is running, so a test can send requests right away.
    Services() {
        server.Get("/kestrune/server", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            // The target is the path together with its query string, so the test can compare the
            // whole request in one go. Handlers run on the server's threads, hence the lock around
            // what they record.
            query = req.target;
            contentType = req.get_header_value("Content-Type");
            res.set_content(R"({"server":"http://127.0.0.1:9/game","status":"true"})", "application/json");
        });
        server.Get("/ip", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            ipContentType = req.get_header_value("Content-Type");
            // The uneven spaces and the trailing newline are there on purpose: parsing and
            // rewriting the JSON would lose them, and the test would notice.
            res.set_content("{\"ip\":\"127.0.0.1\" , \"country\":\"ZZ\"}\n", "application/json");
        });
        server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // One byte over the limit, the smallest answer that has to be refused.
            res.set_content(std::string(GameSetting::kMaxPersonalInfo + 1, 'x'), "text/plain");
        });
        // Binding to a port picked by the system happens before the thread starts, so port is set
        // before host() can be asked for it.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Services() {
        // The order matters: stop makes the listening call return, and join then waits for the
        // thread. Joining first would wait forever, and destroying a thread that was not joined
        // ends the program.
        server.stop();
        thread.join();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Guards the three strings below, which the handlers write and the test reads from another
    // thread.
    std::mutex mutex;
    std::string query, contentType, ipContentType;
};

TEST_F(Settings, RequestsReachTheServicesAndTheirAnswersArriveOnTheMainThread) {
    Services services;
    engine::test::HeadlessDriver driver;
    GameSetting* s = GameSetting::getInstance();
    s->setHost(services.host());
    CCommonConfig::sharedCommonConfig()->setString("getIP", "http://" + services.host() + "/ip");

    s->getUserIPAndNationInfo();
    s->getServerURL();
    ASSERT_TRUE(driver.waitUntil([&] { return CState::getCurrentStateId() == STATE_LOGIN; }));
    // The two requests may finish in either order, so each result gets its own wait.
    ASSERT_TRUE(driver.waitUntil([&] { return !s->getPersonalInfo().empty(); }));
    {
        std::lock_guard<std::mutex> lock(services.mutex);
        EXPECT_EQ(services.query, "/kestrune/server?channel=" + s->getChannel() + "&platform=2");
        EXPECT_EQ(services.contentType, "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(services.ipContentType, "application/json; charset=utf-8");
    }
    EXPECT_EQ(s->getServer(), "http://127.0.0.1:9/game");
    EXPECT_EQ(CHttpManager::sharedHttpManager()->getServerUrl(), "http://127.0.0.1:9/game");
    // Kept exactly as it came, spaces and newline included.
    EXPECT_EQ(s->getPersonalInfo(), "{\"ip\":\"127.0.0.1\" , \"country\":\"ZZ\"}\n");
    EXPECT_TRUE(driver.logContains("getUserinfo"));
}

TEST_F(Settings, FailedRequestsChangeNothing) {
    engine::test::HeadlessDriver driver;
    GameSetting* s = GameSetting::getInstance();
    // Nothing is expected to listen on port 1, so both requests fail to connect.
    s->setHost("127.0.0.1:1");
    CCommonConfig::sharedCommonConfig()->setString("getIP", "http://127.0.0.1:1/ip");
    s->getUserIPAndNationInfo();
    s->getServerURL();
    ASSERT_TRUE(driver.waitUntil([&] { return driver.logContains("response failed"); }));
    // The wait above ends at the first failure; the extra frames give the other request's result a
    // chance to arrive before the fields are checked.
    driver.stepFrames(10);
    EXPECT_EQ(s->getPersonalInfo(), "");
    EXPECT_EQ(s->getServer(), "");
    EXPECT_NE(CState::getCurrentStateId(), STATE_LOGIN);
    EXPECT_TRUE(driver.logContains("error buffer: "));
}

TEST_F(Settings, OversizedAddressAnswerIsNotKeptSoTheLoginStillFits) {
    Services services;
    engine::test::HeadlessDriver driver;
    GameSetting* s = GameSetting::getInstance();
    CCommonConfig::sharedCommonConfig()->setString("getIP", "http://" + services.host() + "/big");
    s->getUserIPAndNationInfo();
    // 513 is kMaxPersonalInfo + 1, which puts the limit at 512. The answer is refused as a whole,
    // not cut down to fit.
    ASSERT_TRUE(driver.waitUntil([&] { return driver.logContains("error buffer: answer of 513 bytes"); }));
    EXPECT_EQ(s->getPersonalInfo(), "");
}

}  // namespace
