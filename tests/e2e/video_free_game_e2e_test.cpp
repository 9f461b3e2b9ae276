// The first video machine's free game between the client core and the real
// server: a forced trigger fills the record's box selector; the pick (sent as
// the selector sends it: its window is not in this build) starts free spins;
// after a server restart and a fresh login the machine list resumes them, the
// screen plays all eight by itself on entering, and its summary's 201 ends
// the feature.
#include "Classes/app/CState.h"
#include "Classes/bonus/CWinFireBox.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "tests/e2e/ClientE2E.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class VideoFreeGameE2E : public e2e::ClientE2E {
protected:
    static void send(CMessage m) { CMessageSend::sharedMessageSend()->sendMsg(m); }
    static CMachine* record() { return CMachineManager::sharedMachineManager()->getMachineByIndex(0); }
    bool answered(short id, int times) {
        return waitFor([&] { return count(replies, id) >= times; });
    }
    void login() {
        tapGuest();
        ASSERT_TRUE(waitFor([] { return inPlay(); })) << "did not reach the play state";
    }
};

TEST_F(VideoFreeGameE2E, ForcedTriggerPickRestartResumeAndEnd) {
    startServer({"--dev"});
    startClient();
    login();

    CMessage open;
    open.setCmdId(11);
    open.setChar(0);
    send(open);
    ASSERT_TRUE(answered(11, 1));

    // The test panel's switches: no stops, free game on.
    CMessage force;
    force.setCmdId(200);
    force.setBool(false);
    force.setBool(true);
    force.setBool(false);
    force.setBool(false);
    // Free spins behind every box (a box of this machine may hold a mini-game).
    force.setChar(4);
    for (int box = 0; box < 4; ++box) force.setChar(4);
    force.setChar(0);
    send(force);
    ASSERT_TRUE(answered(200, 1));

    const int bet = CPlayer::sharedPlayer()->getTotalBet().front();
    send(CMachine::spinRequest(bet, 0));
    ASSERT_TRUE(answered(12, 1));
    ASSERT_TRUE(waitFor([] { return record()->getIsFreeGame(); }));
    EXPECT_EQ(record()->getFreeGameIndex(), 0);
    EXPECT_EQ(record()->getBonusSelect(), (std::vector<uint8_t>{4, 4, 4, 4}));
    EXPECT_FALSE(record()->getIsFreeSpin());

    CMessage pick;
    pick.setCmdId(13);
    pick.setChar(2);
    send(pick);
    ASSERT_TRUE(answered(13, 1));

    // A new server process on the same database, and a fresh login.
    server.stop();
    startServer({"--dev"});
    GameSetting::getInstance()->setHost(server.address());
    const int listsBefore = count(replies, 102);
    CState::switchState(STATE_START);
    ASSERT_TRUE(waitFor([] { return CState::getCurrentStateId() == STATE_LOGIN; }));
    tapGuest();
    ASSERT_TRUE(waitFor([&] { return count(replies, 102) > listsBefore && inPlay(); }))
        << "no fresh login after the restart";
    EXPECT_TRUE(record()->getIsFreeGame());
    EXPECT_EQ(record()->getFreeGameIndex(), 4);
    EXPECT_TRUE(record()->getIsFreeSpin());
    const int left = record()->getFreeSpinNum();
    EXPECT_EQ(left, 8) << "the selector's count for a free-spin box";

    // Entering the machine resumes the free spins: the screen plays them by
    // itself at the triggering bet, and the summary's 201 ends the feature.
    const int spinsBefore = count(requests, 12);
    send(open);
    ASSERT_TRUE(answered(11, 2));
    ASSERT_TRUE(waitFor([&] { return count(replies, 205) >= 1; }, 120))
        << "free spins left " << int(record()->getFreeSpinNum()) << ", spins sent " << count(requests, 12) - spinsBefore;
    EXPECT_EQ(count(requests, 12) - spinsBefore, 8) << "the eight free spins, no paid spin";
    EXPECT_GE(count(requests, 201), 1);
    EXPECT_EQ(record()->getFreeSpinNum(), 0);
    EXPECT_FALSE(record()->getIsFreeGame()) << "the summary's end clears the pending flag";
}

TEST_F(VideoFreeGameE2E, TheWholeFreeGameByTaps) {
    startServer({"--dev"});
    startClient();
    login();
    // The test panel's switch (free game on) is the only message sent here.
    CMessage force;
    force.setCmdId(200);
    force.setBool(false);
    force.setBool(true);
    force.setBool(false);
    force.setBool(false);
    // Free spins behind every box (a box of this machine may hold a mini-game).
    force.setChar(4);
    for (int box = 0; box < 4; ++box) force.setChar(4);
    force.setChar(0);
    send(force);
    ASSERT_TRUE(answered(200, 1));

    CMessage open;
    open.setCmdId(11);
    open.setChar(0);
    send(open);
    ASSERT_TRUE(answered(11, 1));
    engine::Node* spin = nullptr;
    ASSERT_TRUE(waitFor([&] { return (spin = driver->find("Button_spin")) != nullptr && driver->isShown(spin); }))
        << "the machine screen did not open";
    const int goldBefore = CPlayer::sharedPlayer()->getGold();
    ASSERT_TRUE(driver->tapNode(spin));
    ASSERT_TRUE(answered(12, 1));

    // The trigger's presentation hands over to the box selector.
    CWinFireBox* box = CWinFireBox::sharedWinFireBox();
    engine::Node* second = nullptr;
    ASSERT_TRUE(waitFor([&] { return box->isRunning() && (second = driver->find("btn2")) != nullptr; }, 30))
        << "the selector did not open";
    driver->stepSeconds(0.5f);
    ASSERT_TRUE(driver->tapNode(second));
    ASSERT_TRUE(answered(13, 1)) << "the pick was not answered";
    EXPECT_EQ(count(requests, 13), 1);

    // Free spins run by themselves; the summary's 201 ends the feature.
    ASSERT_TRUE(waitFor([&] { return count(replies, 205) >= 1; }, 120))
        << "free spins left " << int(record()->getFreeSpinNum()) << ", spins sent " << count(requests, 12);
    EXPECT_EQ(count(requests, 12), 9) << "the trigger and its eight free spins";
    EXPECT_FALSE(record()->getIsFreeGame());
    EXPECT_GT(CPlayer::sharedPlayer()->getGold(), goldBefore) << "the scatter and the free spins paid";
}

}  // namespace
