#pragma once
// Shared by the end-to-end tests: the real tidemarrow-server as a child
// process and the client core pointed at it.
#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/app/CStatePlay.h"
#include "Classes/app/GameSetting.h"
#include "Classes/common/CCommonConfig.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/platform/DesktopJavaLayer.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/base/CredentialStore.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Widget.h"
#include "server/Store.h"
#include "server/slot/Slot.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using tmtest::runProgram;

// A tidemarrow-server child process on 127.0.0.1 with its own database.
class ServerProcess {
public:
    bool start(const std::string& dir, const std::vector<std::string>& extra = {}) {
        int out[2];
        if (pipe(out) != 0) return false;
        std::vector<std::string> args = {TM_BINARY_DIR "/bin/tidemarrow-server", "--listen",
                                         "127.0.0.1:0", "--db", "sqlite:" + dir + "/x.db"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The daily bonus panel would cover the lobby of tests about
        // something else; the tests of the bonuses ask for it.
        if (std::find(extra.begin(), extra.end(), "--daily-bonus") == extra.end())
            args.insert(args.end(), {"--daily-bonus", "off"});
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

// The client core as the launch starts it, against its own server and
// device folder; records the command ids sent and dispatched.
class ClientE2E : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        dir = tmp.str();
    }
    void TearDown() override {
        // A failure under load is rarely repeated at will: what both sides
        // logged last goes with it.
        if (HasFailure()) printLogTails();
        CMessageReceive::sharedMessageReceive()->setObserver(nullptr);
        CMessageSend::sharedMessageSend()->setObserver(nullptr);
        CHttpManager::sharedHttpManager()->stop();
        engine::network::HttpClient::destroyInstance();
        driver.reset();
        java.reset();
        server.stop();
    }

    void printLogTails(size_t lines = 40) const {
        std::vector<std::string> client;
        // The headless run has no pictures or sounds, and every request logs
        // its size: those lines would hide the rest.
        if (driver)
            for (const std::string& line : driver->logLines())
                if (line.rfind("missing picture", 0) != 0 && line.rfind("missing sound", 0) != 0 &&
                    line.rfind("m_size=", 0) != 0)
                    client.push_back(line);
        std::vector<std::string> server;
        std::ifstream in(dir + "/server.log");
        for (std::string line; std::getline(in, line);) server.push_back(line);
        auto tail = [lines](const char* what, const std::vector<std::string>& all) {
            std::fprintf(stderr, "--- %s log, last %zu of %zu lines\n", what, std::min(lines, all.size()), all.size());
            for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
                std::fprintf(stderr, "%s\n", all[i].c_str());
        };
        tail("client", client);
        tail("server", server);
    }

    // Whether the server has logged a line holding text (it logs unbuffered).
    bool serverLogHas(const std::string& text) const {
        std::ifstream in(dir + "/server.log");
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    void startServer(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(server.start(dir, extra)) << "tidemarrow-server did not start";
    }

    // The client as the launch starts it, pointed at the local server.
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
        CMessageReceive::sharedMessageReceive()->setObserver(
            [this](const CMessage& m) { replies.push_back(m.getCmdId()); });
        CMessageSend::sharedMessageSend()->setObserver(
            [this](const CMessage& m) { requests.push_back(m.getCmdId()); });
        driver = std::make_unique<engine::test::HeadlessDriver>();
        GameSetting::getInstance()->getUserIPAndNationInfo();
        CState::startState();
    }

    // Frames with 10 ms of real time between them (HeadlessDriver::waitUntil):
    // the session time-outs these tests meet are timed against that pace.
    bool waitFor(const std::function<bool()>& pred, double seconds = 15) {
        return driver->waitUntil(pred, seconds, std::chrono::milliseconds(10));
    }

    void tapGuest() {
        CStateLogin* login = CStateLogin::sharedStateLogin();
        ASSERT_TRUE(waitFor([&] { return login->isRunning() && !CPlayer::sharedPlayer()->getAccount().empty(); }));
        engine::ui::Widget* guest = engine::ui::Helper::seekWidgetByName(login->getRootPanel(), "Button_5");
        ASSERT_NE(guest, nullptr);
        driver->tapAndStep(engine::ui::Helper::worldCenter(guest));
    }

    // The next spin on video machine `machine` lands on a losing matrix (a
    // --dev server): a drawn one may open the box selector, and a spin then
    // waits for a pick the test never makes.
    void forceLosingSpin(int machine) {
        const gameserver::slot::Cells losing = gameserver::slot::losingCells(*gameserver::slot::machineByIndex(machine));
        const std::vector<uint8_t> stops(losing.begin(), losing.end());
        force(&stops, false);
    }

    // Request 200 of the test panel: forced stops (20 icons) when given,
    // then the free game, extras and big-win switches; waits for its answer.
    void force(const std::vector<uint8_t>* stops, bool freeGame, bool extras = false) {
        CMessage m;
        m.setCmdId(200);
        m.setBool(stops != nullptr);
        if (stops)
            for (uint8_t v : *stops) m.setChar(static_cast<char>(v));
        m.setBool(freeGame);
        m.setBool(extras);
        m.setBool(false);
        const int before = count(replies, 200);
        CMessageSend::sharedMessageSend()->sendMsg(m);
        ASSERT_TRUE(waitFor([&] { return count(replies, 200) > before; })) << "no answer to 200";
    }

    // The balance the top menu counts to is the server's and its ledger's.
    void expectServersBalance(const char* after = "") {
        SCOPED_TRACE(after);
        CPlayer* player = CPlayer::sharedPlayer();
        CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
        ASSERT_TRUE(waitFor([&] { return top->getShownGold() == player->getGold(); })) << "the count-up did not end";
        auto db = gameserver::Database::open("sqlite:" + dir + "/x.db", 1);
        auto c = db->acquire();
        gameserver::Store store(*c);
        gameserver::inTransaction(*c, [&] {  // one snapshot of the balance and its ledger
            auto p = store.loadPlayer(player->getId());
            ASSERT_TRUE(p);
            EXPECT_EQ(top->getShownGold(), p->coins);
            EXPECT_EQ(player->getGem(), p->gems);
            EXPECT_EQ(store.ledgerSum(p->id, gameserver::Currency::Coins), p->coins);
            EXPECT_EQ(store.ledgerSum(p->id, gameserver::Currency::Gems), p->gems);
        });
    }

    static bool inPlay() {
        return CStatePlay::isOnScreen() && CPlayer::sharedPlayer()->getId() != 0 &&
               !CMachineManager::sharedMachineManager()->getMachineList().empty();
    }

    int count(const std::vector<short>& ids, short id) const {
        int n = 0;
        for (short i : ids) n += i == id;
        return n;
    }

    tmtest::TempDir tmp{"e2e"};
    std::string dir;
    ServerProcess server;
    std::unique_ptr<platform::DesktopJavaLayer> java;
    std::unique_ptr<engine::test::HeadlessDriver> driver;
    std::vector<short> replies;
    std::vector<short> requests;
};

} // namespace e2e
