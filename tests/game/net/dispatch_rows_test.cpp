// Rows of the dispatcher that change the record and the catalogue: level
// and experience, the bet ladders, the login and machine-list replies, the
// forced fresh login, and where alerts go when no screen can take them.
#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/app/GameSetting.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/scene/Director.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using tmtest::reply;

// Takes its message by value, so the read position moves on in this copy. A test that wants to
// check how much was read calls handleRev on its own message instead.
void dispatch(CMessage m) { CMessageReceive::sharedMessageReceive()->handleRev(&m); }

// Stands in for the Java side: it notes the level reports and answers every call with the default
// the caller passed in.
struct Recorder : platform::JavaLayerStandIn {
    std::vector<std::string> levels;
    bool call(const std::string& c, const std::string& m, const std::string&,
              const std::vector<std::string>& a, bool d) override {
        if (c == "appsFlyerSDK" && m == "level") levels.push_back(a.at(0));
        return d;
    }
};

class DispatchRows : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        engine::Director::getInstance()->reset();
        for (const char* name : {"update_level_exp_event", "update_total_bet_event"}) {
            // The name is captured by value because the loop variable is gone by the time the
            // event fires.
            engine::EventBus::getInstance().observe(&owner, name, [this, name](engine::Ref*) { events.push_back(name); });
        }
        platform::setJavaLayerStandIn(&java);
        CMachineManager::sharedMachineManager()->listener().levelUpUnlock = [this](int p) { unlocks.push_back(p); };
    }
    // The bus callbacks and the unlock listener hold this fixture, and the platform layer holds a
    // pointer to its recorder, so they are detached before the fixture is destroyed.
    void TearDown() override {
        engine::EventBus::getInstance().unobserveAll(&owner);
        platform::setJavaLayerStandIn(nullptr);
        CMachineManager::sharedMachineManager()->listener() = CMachineManager::Listener();
        engine::Director::getInstance()->reset();
    }
    void machines(int n, int activeUpTo) {
        dispatchList(n, activeUpTo);
    }
    // Hands the list straight to the parser and not to the dispatcher, so the machines are set up
    // without going through the state change tested further down. The first flag is true for
    // indexes up to activeUpTo: with (4, 1), machines 0 and 1 are open and 2 and 3 locked.
    static void dispatchList(int n, int activeUpTo) {
        CMessage m = reply(102, [&](CMessage& w) {
            w.setChar(static_cast<char>(n));
            for (int i = 0; i < n; ++i) {
                w.setBool(i <= activeUpTo);
                w.setBool(false);
                w.setChar(7);
            }
            w.setShort(0);
            for (int i = 0; i < 4; ++i) w.setBool(false);
        });
        CMachineManager::sharedMachineManager()->parseMachineList(&m);
    }
    static CMessage level(short lv, int cur, int total, bool withReward, int reward = 0) {
        return reply(203, [=](CMessage& w) {
            w.setShort(lv);
            w.setInt(cur);
            w.setInt(total);
            // The reward is the last field and may be absent, so a reader has to decide from the
            // level whether to expect it.
            if (withReward) w.setInt(reward);
        });
    }

    int owner = 0;
    std::vector<std::string> events;
    std::vector<int> unlocks;
    Recorder java;
};

TEST_F(DispatchRows, LevelReplyReadsTheRewardOnlyWhenTheLevelRises) {
    machines(4, 1);
    CPlayer* p = CPlayer::sharedPlayer();
    p->setLevel(5);
    struct Case {
        short level;
        bool reward;
        short after;
        std::vector<int> unlocks;
        // The rows run in order on one player and depend on each other: 6 counts as lower because
        // the row before left the level at 7. Levels 10, 20 and 40 point at machines 1, 2 and 4,
        // counted from zero, and the list has four machines, so index 4 is past its end.
        std::vector<std::string> reported;
    } cases[] = {
        {5, false, 5, {}, {}},      // same level: no reward field
        {7, true, 7, {}, {"7"}},
        {6, false, 7, {}, {}},      // lower: nothing rises
        {10, true, 10, {}, {"10"}}, // machine 1 already open by its flag
        {20, true, 20, {2}, {}},    // machine 2 still locked: announced
        {40, true, 40, {}, {}},     // no fifth machine: logged, nothing read past the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        events.clear();
        unlocks.clear();
        java.levels.clear();
        CMessage m = level(c.level, 12, 3000, c.reward, 900);
        CMessageReceive::sharedMessageReceive()->handleRev(&m);
        // Together these two checks pin down the fields read: a reward left unread would leave 4
        // bytes, and reading one that was not sent would overrun.
        EXPECT_EQ(m.getRemaining(), 0);
        EXPECT_FALSE(m.isOverrun());
        EXPECT_EQ(p->getLevel(), c.after);
        EXPECT_EQ(p->getCurrentExp(), 12);
        EXPECT_EQ(p->getTotalExp(), 3000);
        EXPECT_EQ(unlocks, c.unlocks);
        EXPECT_EQ(java.levels, c.reported);
        // One event per reply, even when the level stays or is lower, because the experience
        // values are stored either way.
        EXPECT_EQ(events, (std::vector<std::string>{"update_level_exp_event"}));
    }
}

TEST_F(DispatchRows, LadderReplyPostsOnlyWhenTheVideoLadderGrew) {
    auto ladder = [](std::vector<int> bets) {
        return reply(204, [=](CMessage& w) {
            w.setChar(static_cast<char>(bets.size()));
            for (int b : bets) w.setInt(b);
        });
    };
    dispatch(ladder({100, 200}));
    EXPECT_EQ(events, (std::vector<std::string>{"update_total_bet_event"}));
    events.clear();
    // As many bets as before, so no event is posted, but the new values are still stored, as
    // getTotalBet() shows. One bet is silent as well, and three bring the event back.
    dispatch(ladder({300, 400}));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(CPlayer::sharedPlayer()->getTotalBet(), (std::vector<int>{300, 400}));
    dispatch(ladder({300}));
    EXPECT_TRUE(events.empty());
    dispatch(ladder({1, 2, 3}));
    EXPECT_EQ(events, (std::vector<std::string>{"update_total_bet_event"}));
}

TEST_F(DispatchRows, LoginAndMachineListRepliesSaveTheWayInAndSwitchToPlay) {
    tmtest::TempDir tmp("rows");
    // The writable path has to change before the reload, so that the settings are read from and
    // saved to the temporary directory.
    engine::FileUtils::getInstance().setWritablePath(tmp.str());
    engine::UserDefault::getInstance().reload();
    CStateLogin::sharedStateLogin()->setCurrentLoginType(LOGIN_ACCOUNT);
    dispatch(reply(101, [](CMessage& w) {
        tmtest::writeLoginRecord(w);
        w.setShort(25);
    }));
    EXPECT_EQ(CHttpManager::sharedHttpManager()->getTimeout(), 25);
    // Reloads before reading so that the check covers what was saved, not a value still held in
    // memory.
    engine::UserDefault::getInstance().reload();
    EXPECT_EQ(engine::UserDefault::getInstance().getIntegerForKey(CStateLogin::kLoginTypeKey), 2);

    dispatch(reply(102, [](CMessage& w) {
        w.setChar(4);
        for (int i = 0; i < 4; ++i) {
            w.setBool(i == 0);
            w.setBool(false);
            w.setChar(7);
        }
        w.setShort(0);
        for (int i = 0; i < 4; ++i) w.setBool(false);
    }));
    EXPECT_EQ(CState::getCurrentStateId(), STATE_PLAY);
    EXPECT_EQ(CMachineManager::sharedMachineManager()->getMachineList().size(), 4u);
    // 105 has no payload; it takes the state from play back to the start.
    dispatch(reply(105, nullptr));
    EXPECT_EQ(CState::getCurrentStateId(), STATE_START);
}

TEST_F(DispatchRows, AlertsWithNoScreenToShowThemAreDropped) {
    engine::LogCapture log;
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    dispatch(reply(308, [](CMessage& w) { w.setString("https://store.example"); }));
    // The panel takes its type and text even though it is attached to nothing, so the dropped
    // alert can still be inspected. The second alert then replaces the text of the first.
    EXPECT_EQ(alert->getParent(), nullptr);
    EXPECT_EQ(alert->getType(), ALERT_VERSION);
    EXPECT_EQ(alert->getString(), "https://store.example");
    dispatch(reply(400, [](CMessage& w) {
        w.setInt(7);
        w.setInt(12);
    }));
    EXPECT_EQ(alert->getParent(), nullptr);
    EXPECT_EQ(alert->getString(), "error code=7 cmdId=12");
    EXPECT_TRUE(log.contains("no screen to show it on"));
}

}  // namespace
