// A gift mail put into the player's box by the real server, listed by the
// client, opened and collected through the mail panel, with the balance the
// server credited.
#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/app/CStatePlay.h"
#include "Classes/app/GameSetting.h"
#include "Classes/common/CCommonConfig.h"
#include "Classes/data/CMailManager.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/platform/DesktopJavaLayer.h"
#include "Classes/ui/mail/CWinMailPanel.h"
#include "engine/base/CredentialStore.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string makeTempDir() {
    char tmpl[] = "/tmp/tm-e2e-XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    return tmpl;
}

// A tidemarrow-server child process on 127.0.0.1 with its own database.
class ServerProcess {
public:
    bool start(const std::string& dir, const std::vector<std::string>& extra = {}) {
        int out[2];
        if (pipe(out) != 0) return false;
        std::vector<std::string> args = {TM_BINARY_DIR "/bin/tidemarrow-server", "--listen",
                                         "127.0.0.1:0", "--db", "sqlite:" + dir + "/x.db"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string log = dir + "/server.log";
            FILE* err = std::freopen(log.c_str(), "w", stderr);
            (void)err;
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        // The first line names the port: "listening on http://HOST:PORT".
        std::string first;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') first += c;
        m_out = out[0];
        const std::string prefix = "listening on http://";
        if (first.compare(0, prefix.size(), prefix) != 0) return false;
        m_address = first.substr(prefix.size());
        return true;
    }
    void stop(int sig = SIGTERM) {
        if (m_pid > 0) {
            kill(m_pid, sig);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_out >= 0) {
            close(m_out);
            m_out = -1;
        }
    }
    void signal(int sig) {
        if (m_pid > 0) kill(m_pid, sig);
    }
    ~ServerProcess() { stop(); }
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_address;
};

class MailE2E : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        CMailManager::sharedPtr()->clear();
    }
    void TearDown() override {
        CMessageReceive::sharedMessageReceive()->setObserver(nullptr);
        CMessageSend::sharedMessageSend()->setObserver(nullptr);
        CHttpManager::sharedHttpManager()->stop();
        engine::network::HttpClient::destroyInstance();
        driver.reset();
        java.reset();
        server.stop();
        CMailManager::sharedPtr()->clear();
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }

    void startClient() {
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
        files.setWritablePath(dir + "/device");
        files.createDirectory(files.getWritablePath());
        engine::UserDefault::getInstance().reload();
        engine::CredentialStore::getInstance().reload();
        java = std::make_unique<platform::DesktopJavaLayer>();
        java->install();
        GameSetting::getInstance()->setHost(server.address());
        CCommonConfig::sharedCommonConfig()->setString("getIP", "http://" + server.address() + "/ip");
        CMessageSend::sharedMessageSend()->setObserver(
            [this](const CMessage& m) { requests.push_back(m.getCmdId()); });
        driver = std::make_unique<engine::test::HeadlessDriver>();
        GameSetting::getInstance()->getUserIPAndNationInfo();
        CState::startState();
    }

    template <class Pred>
    bool waitFor(Pred pred, double seconds = 15) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < until) {
            if (pred()) return true;
            driver->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
    }

    bool sent(short id) const {
        for (short r : requests)
            if (r == id) return true;
        return false;
    }

    std::string dir;
    ServerProcess server;
    std::unique_ptr<platform::DesktopJavaLayer> java;
    std::unique_ptr<engine::test::HeadlessDriver> driver;
    std::vector<short> requests;
};

TEST_F(MailE2E, AGiftMailFromTheServerIsListedOpenedAndCollected) {
    ASSERT_TRUE(server.start(dir, {"--dev"})) << "tidemarrow-server did not start";
    startClient();
    CStateLogin* login = CStateLogin::sharedStateLogin();
    ASSERT_TRUE(waitFor([&] { return login->isRunning() && !CPlayer::sharedPlayer()->getAccount().empty(); }));
    engine::ui::Widget* guest = engine::ui::Helper::seekWidgetByName(login->getRootPanel(), "Button_5");
    ASSERT_NE(guest, nullptr);
    driver->tapAndStep(engine::ui::Helper::worldCenter(guest));
    ASSERT_TRUE(waitFor([] {
        return CStatePlay::isOnScreen() && CPlayer::sharedPlayer()->getId() != 0 &&
               !CMachineManager::sharedMachineManager()->getMachineList().empty();
    })) << "did not reach the play state";
    CPlayer* player = CPlayer::sharedPlayer();
    const int goldBefore = player->getGold();
    const int gemsBefore = player->getGem();

    // The server's test command puts a gift into this player's own box.
    CMessage put;
    put.setCmdId(9003);
    put.setString("Harbour gift");
    put.setString("Fair winds, captain");
    put.setInt(2500);
    put.setInt(3);
    CMessageSend::sharedMessageSend()->sendMsg(put);
    CMailManager* box = CMailManager::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return box->getMailVec().size() == 1; })) << "the new mail did not arrive";
    const int mailId = box->getMailVec()[0]->getId();
    EXPECT_EQ(box->getUnreadMailNum(), 1);
    EXPECT_TRUE(box->getMailVec()[0]->hasAttachment());

    // Through the lobby's mail button.
    engine::Node* button = nullptr;
    ASSERT_TRUE(waitFor([&] { return (button = driver->find("Image_mail/Button_mail")) != nullptr; }));
    ASSERT_TRUE(driver->tapNode(button));
    CWinMailPanel* panel = CWinMailPanel::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return panel->isRunning() && panel->getListView(); }));
    driver->stepSeconds(0.6f);   // past the pop-in
    auto rows = panel->getListView()->getItems();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->getTag(), mailId);

    ASSERT_TRUE(driver->tapNode(rows[0]));
    EXPECT_TRUE(sent(622));
    ASSERT_TRUE(waitFor([&] { return box->getMailById(mailId) && box->getMailById(mailId)->getIsRead(); }))
        << "the server did not confirm the read";
    EXPECT_EQ(box->getUnreadMailNum(), 0);

    ASSERT_TRUE(driver->tapNode(panel->getDetailPanel()->seekByName("Button_mail")));
    EXPECT_TRUE(sent(621));
    ASSERT_TRUE(waitFor([&] { return player->getGold() == goldBefore + 2500 && player->getGem() == gemsBefore + 3; }))
        << "gold " << player->getGold() << " gems " << player->getGem();
    ASSERT_NE(box->getMailById(mailId), nullptr);
    EXPECT_TRUE(box->getMailById(mailId)->getIsReceive());
    // The row shows the gift as taken.
    rows = panel->getListView()->getItems();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0]->seekByName("Image_7")->isVisible());
}

}  // namespace
