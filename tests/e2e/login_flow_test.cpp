// The client core against the real tidemarrow-server on a loopback port
// with a throwaway SQLite file: guest login into the play state, account
// sign-up and the automatic login of a fresh start, a forced fresh login
// (105), a forged player id, and a transport failure.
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
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/CredentialStore.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "tests/e2e/ClientE2E.h"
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

class LoginE2E : public e2e::ClientE2E {};

TEST_F(LoginE2E, GuestLoginReachesPlayWithTheRecordAndTheCatalogueFromTheServer) {
    startServer();
    startClient();
    ASSERT_TRUE(waitFor([] { return CState::getCurrentStateId() == STATE_LOGIN; }));
    EXPECT_TRUE(GameSetting::getInstance()->isServerOpen());
    EXPECT_EQ(GameSetting::getInstance()->getServer(), "http://" + server.address() + "/game");
    tapGuest();
    ASSERT_TRUE(waitFor(inPlay)) << "did not reach the play state";

    CPlayer* p = CPlayer::sharedPlayer();
    EXPECT_GT(p->getId(), 0);
    EXPECT_EQ(p->getGold(), 50000);
    EXPECT_EQ(p->getGem(), 10);
    EXPECT_EQ(p->getLevel(), 1);
    EXPECT_EQ(p->getTotalExp(), 1000);
    EXPECT_FALSE(p->getTotalBet().empty());
    EXPECT_EQ(p->getClassicTotalBet().size(), p->getTotalBet().size());
    EXPECT_EQ(p->getAutoSpin().size(), 5u);
    EXPECT_EQ(p->getAccount().size(), 32u);
    CMachineManager* mm = CMachineManager::sharedMachineManager();
    EXPECT_GE(mm->getMachineList().size(), 4u);
    EXPECT_TRUE(mm->getIsMachineUnlockByTypeAndIndex(MACHINE_VIDEO, 0));
    EXPECT_FALSE(mm->getIsMachineUnlockByTypeAndIndex(MACHINE_VIDEO, 1));
    EXPECT_NE(mm->getClassicByIndex(3), nullptr);
    EXPECT_EQ(CHttpManager::sharedHttpManager()->getTimeout(), 30);
    EXPECT_EQ(engine::UserDefault::getInstance().getIntegerForKey(CStateLogin::kLoginTypeKey, -1), 0);
    // The address answer travelled with the login.
    EXPECT_NE(GameSetting::getInstance()->getPersonalInfo().find("\"ip\""), std::string::npos);
    std::vector<short> firstReplies(replies.begin(), replies.begin() + 2);
    EXPECT_EQ(firstReplies, (std::vector<short>{101, 102}));
}

// tidemarrow-play as a child process; returns its exit status and output.
int runPlay(const std::vector<std::string>& args, std::string& out) {
    return e2e::runProgram(TM_BINARY_DIR "/bin/tidemarrow-play", args, out);
}

TEST_F(LoginE2E, GuestTranscriptEndsOnTheDesktopLobby) {
    startServer();
    std::string out;
    ASSERT_EQ(runPlay({"--directory", server.address(), "--writable", dir + "/guest", "--seconds", "20", "--bot",
                       "guest"},
                      out),
              0)
        << out;
    auto play = out.find("state play");
    auto lobby = out.find("desktop shows lobby");
    ASSERT_NE(play, std::string::npos) << out;
    ASSERT_NE(lobby, std::string::npos) << out;
    EXPECT_LT(play, lobby);
    EXPECT_NE(out.find("summary: goal reached, state play"), std::string::npos) << out;
    EXPECT_NE(out.find("desktop lobby"), std::string::npos) << out;
}

TEST_F(LoginE2E, AccountSignUpThenAFreshStartLogsInByItself) {
    // The hash at its real cost, on the server's lowest-priority thread, may
    // take longer than the client's 10 s wait on a loaded machine.
    startServer({"--dev", "--cheap-passwords"});
    std::string device = dir + "/player";
    std::string first;
    ASSERT_EQ(runPlay({"--directory", server.address(), "--writable", device, "--seconds", "20", "--bot",
                       "account", "dee@example.org", "-pw-e2e-123"},
                      first),
              0)
        << first;
    EXPECT_NE(first.find("send 606 account sign-up"), std::string::npos) << first;
    EXPECT_NE(first.find("recv 606 account result=0"), std::string::npos) << first;
    EXPECT_EQ(first.find("-pw-e2e-123"), std::string::npos) << "the transcript shows the password";

    // A new process on the same device: no taps, the saved way logs in.
    std::string second;
    ASSERT_EQ(runPlay({"--directory", server.address(), "--writable", device, "--frames", "60"}, second), 0)
        << second;
    EXPECT_NE(second.find("send 101 login type=account"), std::string::npos) << second;
    EXPECT_NE(second.find("recv 102 machine list"), std::string::npos) << second;
    EXPECT_NE(second.find("state play"), std::string::npos) << second;
    EXPECT_EQ(second.find("bot taps"), std::string::npos) << second;
    // Same player both times.
    auto playerOf = [](const std::string& t) {
        auto at = t.find("recv 101 player id=");
        return at == std::string::npos ? std::string() : t.substr(at, t.find(' ', at + 19) - at);
    };
    EXPECT_FALSE(playerOf(first).empty());
    EXPECT_EQ(playerOf(first), playerOf(second));
}

TEST_F(LoginE2E, Reply105SendsTheClientThroughTheStartStateToAFreshLogin) {
    startServer({"--session-idle", "1"});
    startClient();
    tapGuest();
    ASSERT_TRUE(waitFor(inPlay));
    int id = CPlayer::sharedPlayer()->getId();
    int asks = GameSetting::getInstance()->getServerUrlRequests();
    // The session idles out (well past its 1 s, whole seconds or not)
    // before the play state's first polls (the lobby's jackpot poll on frame
    // 150, the heartbeat on 152); the first of them gets 105.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(waitFor([&] { return count(replies, 105) > 0; }, 12));
    ASSERT_TRUE(waitFor([] { return CState::getCurrentStateId() == STATE_LOGIN; }));
    // A poll already in flight when the first 105 arrives gets 105 as well,
    // and each 105 sends the client through the start state once.
    const int restarts = GameSetting::getInstance()->getServerUrlRequests() - asks;
    EXPECT_GE(restarts, 1);
    EXPECT_LE(restarts, count(replies, 105));
    EXPECT_GE(count(requests, 100) + count(requests, 1003), 1);
    EXPECT_LE(count(requests, 100), 1) << "the heartbeat went on after 105";
    tapGuest();
    ASSERT_TRUE(waitFor([&] { return inPlay() && count(replies, 101) == 2; }));
    EXPECT_EQ(CPlayer::sharedPlayer()->getId(), id);
}

TEST_F(LoginE2E, ForgedPlayerIdIsRefusedAndTheClientLogsInAgain) {
    startServer();
    startClient();
    tapGuest();
    ASSERT_TRUE(waitFor(inPlay));
    // The friends answer after the login brings the activity list (113) too.
    ASSERT_TRUE(waitFor([&] { return count(replies, 113) > 0; }));
    replies.clear();
    int id = CPlayer::sharedPlayer()->getId();
    CPlayer::sharedPlayer()->setId(id + 1000);
    CMessage activity;
    activity.setCmdId(113);
    ASSERT_TRUE(CMessageSend::sharedMessageSend()->sendMsg(activity));
    ASSERT_TRUE(waitFor([&] { return count(replies, 105) > 0; }));
    EXPECT_EQ(count(replies, 113), 0);
    ASSERT_TRUE(waitFor([] { return CState::getCurrentStateId() == STATE_LOGIN; }));
    tapGuest();
    ASSERT_TRUE(waitFor([&] { return inPlay() && CPlayer::sharedPlayer()->getId() == id; }));
    // With the right id the same request is served again.
    replies.clear();
    ASSERT_TRUE(CMessageSend::sharedMessageSend()->sendMsg(activity));
    ASSERT_TRUE(waitFor([&] { return count(replies, 113) > 0; }));
    EXPECT_EQ(count(replies, 105), 0);
}

TEST_F(LoginE2E, TransportFailureShowsTheAlertOfCommand400) {
    startServer();
    startClient();
    tapGuest();
    ASSERT_TRUE(waitFor(inPlay));
    server.stop(SIGKILL);
    CMessage activity;
    activity.setCmdId(113);
    ASSERT_TRUE(CMessageSend::sharedMessageSend()->sendMsg(activity));
    ASSERT_TRUE(waitFor([&] { return count(replies, 400) > 0; }));
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    ASSERT_TRUE(waitFor([&] { return alert->isRunning(); }));
    EXPECT_EQ(alert->getParent(), CWinDesktop::sharedWinDesktop()->getTipsLayer());
    EXPECT_EQ(alert->getType(), ALERT_CONNECT);
    EXPECT_EQ(alert->getString().rfind("error code=", 0), 0u) << alert->getString();
    EXPECT_NE(alert->getString().find(" cmdId=113"), std::string::npos) << alert->getString();
    EXPECT_NE(alert->getString(), "error code=0 cmdId=113");
    // Its button goes back through the start state.
    engine::ui::Widget* ok = engine::ui::Helper::seekWidgetByName(alert->getTouchGroup()->getRootWidget(),
                                                                  CWinAlertPanel::kButtonName);
    ASSERT_NE(ok, nullptr);
    driver->tapAndStep(engine::ui::Helper::worldCenter(ok));
    driver->stepFrames(2);
    EXPECT_EQ(CState::getCurrentStateId(), STATE_START);
}

TEST_F(LoginE2E, ClosedServerShowsItsAlertAndTheButtonsAskTheDirectoryAgain) {
    startServer({"--maintenance"});
    startClient();
    CStateLogin* login = CStateLogin::sharedStateLogin();
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    ASSERT_TRUE(waitFor([&] { return login->isRunning() && alert->isRunning(); }));
    EXPECT_EQ(alert->getType(), ALERT_SERVER_CLOSED);
    EXPECT_FALSE(GameSetting::getInstance()->isServerOpen());
    EXPECT_EQ(count(requests, 101), 0);
    driver->tapAndStep(engine::ui::Helper::worldCenter(engine::ui::Helper::seekWidgetByName(
        alert->getTouchGroup()->getRootWidget(), CWinAlertPanel::kButtonName)));
    EXPECT_FALSE(alert->isRunning());

    // Maintenance over: the next tap asks the directory, which now says open.
    server.signal(SIGUSR2);
    ASSERT_TRUE(waitFor([&] { return serverLogHas("maintenance: off"); })) << "the server did not take the signal";
    int asks = GameSetting::getInstance()->getServerUrlRequests();
    tapGuest();
    EXPECT_EQ(GameSetting::getInstance()->getServerUrlRequests(), asks + 1);
    EXPECT_EQ(count(requests, 101), 0);
    ASSERT_TRUE(waitFor([] { return GameSetting::getInstance()->isServerOpen(); }));
    ASSERT_TRUE(waitFor([&] { return login->isRunning(); }));
    EXPECT_FALSE(alert->isRunning());
    tapGuest();
    ASSERT_TRUE(waitFor(inPlay));
}

}  // namespace
