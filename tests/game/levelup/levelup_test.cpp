// The level-up, machine-opened, unlock-offer and new-machine panels driven
// through the replies that show them and the buttons the player taps.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/CWinLoadingPanel.h"
#include "Classes/ui/levelup/LevelUpPanels.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::RefPtr;
using engine::ui::Widget;

using tmtest::Sent;

using StubWin = tmtest::StubWindow;

using tmtest::deliver;

// Four video machines (0-3), the given ones active; no classic unlocked.
void setMachines(const std::vector<bool>& active) {
    // Reply 102 is read in order, so the writer must keep it: a count, three values for each video
    // machine, a short, then one flag for each classic machine. It goes straight to the manager's
    // parser instead of through deliver.
    CMessage m = tmtest::reply(102, [&](CMessage& w) {
        w.setChar(static_cast<char>(active.size()));
        for (bool a : active) {
            w.setBool(a);
            w.setBool(false);
            w.setChar(9);   // no free game pending
        }
        w.setShort(0);
        for (int c = 0; c < CMachineManager::kClassicCount; ++c) w.setBool(false);
    });
    CMachineManager::sharedMachineManager()->parseMachineList(&m);
}

// Sends reply 203 through the dispatcher, so the level change and the queueing of panels happen as
// they do in play. The level must be above the player's current one for a panel to be queued.
void levelReply(short level, int reward) {
    deliver(203, [&](CMessage& w) {
        w.setShort(level);
        w.setInt(10);
        w.setInt(100);
        w.setInt(reward);
    });
}

// The four panels, the desktop and the player are shared objects that outlive a test. SetUp
// therefore gives them fresh hooks and a known player, and TearDown takes off the screen whatever
// a test left there.
class LevelUpTest : public tmtest::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(openDevice("levelup"));
        // Fresh hooks come before registerLobby, so nothing an earlier test installed is still
        // called.
        CWinGameMain::hooks() = LobbyHooks();
        CWinGameMain::registerLobby();
        registerLevelUpPanels();
        for (int t = 1; t <= 8; ++t) {
            // The window callbacks hold plain pointers. The games vector owns the stubs and must
            // live as long as the desktop may ask for a window.
            games.push_back(StubWin::make("game_" + std::to_string(t)));
            StubWin* w = games.back().get();
            CWinDesktop::setGameWindow(t, [w] { return w; });
        }
        levelUpHooks() = LevelUpHooks();
        // These hooks capture the fixture, so TearDown has to replace them before the fixture is
        // destroyed.
        levelUpHooks().startTutorial = [this](int t) { tutorials.push_back(t); };
        levelUpHooks().socialSignedIn = [this] { return signedIn; };
        levelUpHooks().share = [this](const std::string& k) { shares.push_back(k); };
        engine::EventBus::getInstance().observe(this, CWinLevelUpPanel::kCompleteEvent,
                                                [this](engine::Ref*) { ++completeEvents; });
        CPlayer::sharedPlayer()->setLevel(25);
        // Machines 2 and 3 stay closed, which leaves something for the level and unlock replies to
        // open.
        setMachines({true, true, false, false});
        driver = std::make_unique<engine::test::HeadlessDriver>();
        // Attached last, once windows, hooks and player are in place, because the lobby is built
        // from them. The frame after it lets the desktop settle before a test counts queued
        // panels.
        CWinDesktop::attachToScene(driver->scene());
        driver->stepFrames(1);
    }
    void TearDown() override {
        // The observer captures the fixture as well and would be called on a dead object if it
        // stayed registered.
        engine::EventBus::getInstance().unobserveAll(this);
        for (engine::Node* n : {static_cast<engine::Node*>(levelUp()), static_cast<engine::Node*>(opened()),
                                static_cast<engine::Node*>(offer()), static_cast<engine::Node*>(newSlots())}) {
            if (n->getParent()) n->removeFromParent();
        }
        // Each queued level-up keeps its own data in the panel. Data left behind would give the
        // next test's first showing the wrong level. Every pass has to use up one entry, or the
        // loop would not end.
        while (levelUp()->pendingCount() > 0) {
            levelUp()->onEnter();   // drops the data of a showing never seen
            levelUp()->onExit();
        }
        // The shared desktop leaves the scene before the driver that provides the scene is
        // destroyed.
        if (desk()->getParent()) desk()->removeFromParent();
        driver.reset();
        levelUpHooks() = LevelUpHooks();
        closeDevice();
    }

    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }
    static CWinLevelUpPanel* levelUp() { return CWinLevelUpPanel::getSharedPtr(); }
    static CWinLevelUpUnlockPanel* opened() { return CWinLevelUpUnlockPanel::getSharedPtr(); }
    static CWinMachineUnlockPanel* offer() { return CWinMachineUnlockPanel::getSharedPtr(); }
    static CWinNewSlots* newSlots() { return CWinNewSlots::getSharedPtr(); }
    // Looks at the first child of the tips layer, so it answers for one tip at a time and gives
    // null when the layer is empty.
    static engine::Node* shownTip() {
        auto& c = desk()->getTipsLayer()->getChildren();
        return c.empty() ? nullptr : c.front();
    }
    // A null root gives null, so lookups can be nested and a missing parent shows up as a failed
    // check instead of a crash.
    static Widget* in(Widget* root, const char* name) { return root ? root->seekByName(name) : nullptr; }
    // An absent widget and a widget of another type both answer "<missing>", which no expected
    // label text equals.
    static std::string bmText(Widget* root, const char* name) {
        auto* t = dynamic_cast<engine::ui::TextBMFont*>(in(root, name));
        return t ? t->getString() : "<missing>";
    }
    // The payload of the latest request with that command (empty if none).
    CMessage last(short cmd) const {
        // Searches from the newest request backwards. The result is a copy, so reading from it
        // leaves the recorded body unread, while reading a second field needs the same copy kept
        // in a variable.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (it->cmd == cmd) return it->body;
        }
        return CMessage();
    }
    // Shows the queued level-up panel and plays its entry to the end.
    void showLevelUp(short level, int reward) {
        // The player is set one level below so that the reply counts as a gain. The desktop then
        // shows the queued panel on the next frame, and ending the animation by hand brings up the
        // reward part with its buttons. A failed assertion here leaves only this helper, and the
        // calling test goes on.
        CPlayer::sharedPlayer()->setLevel(static_cast<short>(level - 1));
        levelReply(level, reward);
        driver->stepFrames(1);
        ASSERT_EQ(shownTip(), levelUp());
        levelUp()->onAnimationComplete();
    }

    std::vector<RefPtr<StubWin>> games;
    std::vector<int> tutorials;
    std::vector<std::string> shares;
    bool signedIn = false;
    int completeEvents = 0;
    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

// A gained level queues the level-up panel, and reaching 20 queues a second one if machine 2 is in
// the list and still closed. A reply that repeats the current level queues nothing, even though it
// is handled like the others.
TEST_F(LevelUpTest, LevelReplyQueuesTheRightPanels) {
    struct Case {
        short from, to;
        std::vector<bool> active;
        size_t queued;
        short openedIndex;   // 0: no machine-opened panel
    } cases[] = {
        {19, 20, {true, true, false, false}, 2, 2},
        {19, 20, {true, true, true, false}, 1, 0},   // machine 2 already bought with gems
        {20, 21, {true, true, false, false}, 1, 0},
        {25, 25, {true, true, false, false}, 0, 0},   // no level gained
        {39, 40, {true, true, true, false}, 1, 0},   // no machine 4 in the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        setMachines(c.active);
        CPlayer::sharedPlayer()->setLevel(c.from);
        // Sets the machine index back to 0. Otherwise the 2 from the first case would still be
        // there in the cases that expect no opened machine.
        opened()->receiveMsg(0);
        // The queue is measured as a difference, so the check does not depend on what was queued
        // before the reply.
        const size_t before = desk()->getDelayTipCount();
        desk()->setLockScreen(false);
        levelReply(c.to, 1000);
        EXPECT_EQ(desk()->getDelayTipCount() - before, c.queued);
        EXPECT_EQ(opened()->getMachineIndex(), c.openedIndex);
        EXPECT_EQ(CPlayer::sharedPlayer()->getLevel(), c.to);
        // Drain: the level-up panel comes first, then the machine opened.
        if (c.queued > 0) {
            // One queued panel comes up per frame, and the next one waits until the tips layer is
            // free again.
            driver->stepFrames(1);
            EXPECT_EQ(shownTip(), levelUp());
            levelUp()->removeFromParent();
        }
        if (c.queued > 1) {
            driver->stepFrames(1);
            EXPECT_EQ(shownTip(), opened());
            opened()->removeFromParent();
        }
        // One more frame with an empty queue must leave the screen clear.
        driver->stepFrames(1);
        EXPECT_EQ(shownTip(), nullptr);
    }
}

TEST_F(LevelUpTest, PanelShowsRewardAndHoldsAutoSpinWhileUp) {
    CPlayer::sharedPlayer()->setLevel(25);
    levelReply(26, 7500);
    // The bottom menu's hook is true from the reply until the panel closes, across the frame in
    // which the panel is queued but not yet visible. Without that, auto-spin could start another
    // spin in the gap.
    EXPECT_TRUE(CWinMenuBottom::hooks().levelUpPanelShown());   // queued counts
    driver->stepFrames(1);
    ASSERT_EQ(shownTip(), levelUp());
    Widget* root = levelUp()->getRootPanel();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "Panel_20");
    EXPECT_EQ(levelUp()->getLevel(), 26);
    EXPECT_EQ(levelUp()->getReward(), 7500);
    // The highest bet is the last rung of the player's ladder, or 0 if no login has supplied one.
    // Both outcomes are allowed because this test sends no login.
    std::vector<int> bets = CPlayer::sharedPlayer()->getTotalBet();
    EXPECT_EQ(levelUp()->getMaxBet(), bets.empty() ? 0 : bets.back());
    EXPECT_EQ(levelUp()->getMaxAutoSpin(), CPlayer::sharedPlayer()->getMaxAutoSpin());
    EXPECT_EQ(bmText(root, "BitmapLabel_14"), "$7500");
    EXPECT_EQ(bmText(root, "BitmapLabel_13"), "$50");
    // The reward part waits for the entry animation.
    EXPECT_FALSE(in(root, "Panel_21")->isVisible());
    EXPECT_FALSE(in(root, "Image_tip")->isVisible());
    levelUp()->onAnimationComplete();
    // The collect button becomes usable when the animation ends, so a tap before that point would
    // not close the panel.
    EXPECT_TRUE(engine::test::HeadlessDriver::isShown(in(root, "Button_collect")));
    EXPECT_TRUE(CWinMenuBottom::hooks().levelUpPanelShown());
    ASSERT_TRUE(driver->tapNode(in(root, "Button_collect")));
    EXPECT_EQ(levelUp()->getParent(), nullptr);
    EXPECT_FALSE(CWinMenuBottom::hooks().levelUpPanelShown());
}

// Both buttons close the panel in the same way: one request, one completion event, and a tutorial
// chosen by level. Level 2 starts tutorial 4, level 3 starts tutorial 5, and levels 4 and 12 start
// none.
TEST_F(LevelUpTest, ClosingSends311StartsTheTutorialAndPostsCompletion) {
    struct Case {
        short level;
        const char* button;
        std::vector<int> tutorials;
    } cases[] = {
        {2, "Button_close", {4}}, {2, "Button_collect", {4}}, {3, "Button_close", {5}},
        {3, "Button_collect", {5}}, {4, "Button_close", {}}, {12, "Button_collect", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.button);
        // The records are cleared for each case, since the counts below are totals and not
        // differences.
        sent.clear();
        tutorials.clear();
        completeEvents = 0;
        showLevelUp(c.level, 100);
        ASSERT_TRUE(driver->tapNode(in(levelUp()->getRootPanel(), c.button)));
        EXPECT_EQ(levelUp()->getParent(), nullptr);
        EXPECT_EQ(sentCount(cmd::out::LevelUpClosed), 1u);
        EXPECT_EQ(tutorials, c.tutorials);
        EXPECT_EQ(completeEvents, 1);
        // A closed panel keeps no children, so the next showing starts from a newly built layout.
        EXPECT_EQ(levelUp()->getChildrenCount(), 0u);
    }
}

// Signed in, the box is unticked but can be ticked, at level 2 as at level 8. Not signed in, level
// 3 leaves it unticked and dead to touch, while level 4 ticks it in advance. A share needs both
// the tick and the collect button.
TEST_F(LevelUpTest, ShareBoxFollowsSignInAndLevel) {
    struct Case {
        bool signedIn;
        short level;
        bool ticked, touchable;
        const char* button;
        std::vector<std::string> shares;
    } cases[] = {
        {true, 2, false, true, "Button_collect", {}},
        {true, 8, false, true, "Button_collect", {}},
        {false, 3, false, false, "Button_collect", {}},
        {false, 4, true, true, "Button_collect", {"levelUp"}},
        {false, 4, true, true, "Button_close", {}},   // only collect shares
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.signedIn) + " " + std::to_string(c.level) + " " + c.button);
        // The sign-in answer has to be set before the panel is shown, because the state of the box
        // is checked right after the showing.
        signedIn = c.signedIn;
        shares.clear();
        showLevelUp(c.level, 100);
        auto* box = dynamic_cast<engine::ui::CheckBox*>(in(levelUp()->getRootPanel(), "CheckBox_share"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isSelected(), c.ticked);
        EXPECT_EQ(box->isTouchEnabled(), c.touchable);
        ASSERT_TRUE(driver->tapNode(in(levelUp()->getRootPanel(), c.button)));
        EXPECT_EQ(shares, c.shares);
    }
}

// The same shared panel stands in the queue twice, so a single set of fields would show level 27
// both times. Each showing takes its own entry, oldest first: 26 with 1000, then 27 with 2000.
TEST_F(LevelUpTest, TwoLevelUpsBeforeTheQueueDrainsShowEachLevel) {
    CPlayer::sharedPlayer()->setLevel(25);
    levelReply(26, 1000);
    levelReply(27, 2000);
    EXPECT_EQ(desk()->getDelayTipCount(), 2u);
    for (auto [level, reward] : {std::pair<short, int>{26, 1000}, {27, 2000}}) {
        SCOPED_TRACE(level);
        driver->stepFrames(1);
        ASSERT_EQ(shownTip(), levelUp());
        EXPECT_EQ(levelUp()->getLevel(), level);
        EXPECT_EQ(bmText(levelUp()->getRootPanel(), "BitmapLabel_14"), "$" + std::to_string(reward));
        levelUp()->onAnimationComplete();
        // Closing the first showing frees the tips layer and lets the next loop pass bring up the
        // second.
        ASSERT_TRUE(driver->tapNode(in(levelUp()->getRootPanel(), "Button_close")));
    }
    EXPECT_EQ(sentCount(cmd::out::LevelUpClosed), 2u);
    EXPECT_FALSE(CWinMenuBottom::hooks().levelUpPanelShown());
}

// The gems must be at least the price: 120 against 120 sends the unlock, 119 does not. A refused
// tap sends nothing and leaves the offer open until it is closed.
TEST_F(LevelUpTest, UnlockOfferShowsAtOnceAndUnlocksOnlyWithEnoughGems) {
    struct Case {
        int gems;
        short price;
        char kind, index;
        bool sends;
    } cases[] = {{120, 120, 0, 2, true}, {500, 120, 1, 3, true}, {119, 120, 0, 2, false}, {0, 1, 1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gems);
        sent.clear();
        CPlayer::sharedPlayer()->setGem(c.gems);
        // The loading panel is put up as a tap on a card would have done, to show that the offer's
        // reply takes it down.
        CWinGameMain::sharedWinGameMain()->addChild(CWinLoadingPanel::getSharedPtr());
        deliver(103, [&](CMessage& w) {
            w.setChar(c.kind);
            w.setChar(c.index);
            w.setShort(c.price);
        });
        EXPECT_EQ(CWinLoadingPanel::getSharedPtr()->getParent(), nullptr);
        // No frame has been stepped since the reply, so the offer goes straight to the tips layer
        // and skips the queue.
        ASSERT_EQ(shownTip(), offer());
        EXPECT_EQ(offer()->getGemPrice(), c.price);
        ASSERT_TRUE(driver->tapNode(in(offer()->getRootPanel(), "Button_unlock")));
        ASSERT_EQ(sentCount(cmd::out::UnlockMachine), c.sends ? 1u : 0u);
        if (c.sends) {
            // Both values come from one copy, because each read moves on: first the kind, then the
            // index, in the order the offer delivered them.
            CMessage body = last(cmd::out::UnlockMachine);
            EXPECT_EQ(body.getChar(), c.kind);
            EXPECT_EQ(body.getChar(), c.index);
            EXPECT_EQ(offer()->getParent(), nullptr);
        } else {
            EXPECT_EQ(offer()->getParent(), desk()->getTipsLayer());
            ASSERT_TRUE(driver->tapNode(in(offer()->getRootPanel(), "Button_close")));
            EXPECT_EQ(offer()->getParent(), nullptr);
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST_F(LevelUpTest, UnlockResultShowsThePanelAndSelectsTheMachineFromTheLobby) {
    // Starting inside a machine makes the return to the lobby visible. The unlock result must
    // leave the machine first and then ask for the newly opened one.
    desk()->changeGame(GAME_TYPE_MACHINE_FIRST);
    deliver(104, [](CMessage& w) {
        w.setChar(0);
        w.setChar(3);
    });
    EXPECT_TRUE(CMachineManager::sharedMachineManager()->getMachineByIndex(3)->getIsActived());
    // For a video machine the opened panel is on screen without waiting for a frame.
    EXPECT_EQ(shownTip(), opened());
    EXPECT_EQ(opened()->getMachineIndex(), 3);
    EXPECT_EQ(desk()->getCurrentWinNodeType(), CWinDesktop::NODE_LOBBY);
    ASSERT_EQ(sentCount(cmd::out::SelectVideo), 1u);
    EXPECT_EQ(last(cmd::out::SelectVideo).getChar(), 3);
    opened()->removeFromParent();

    desk()->changeGame(GAME_TYPE_MACHINE_FIRST);
    sent.clear();
    deliver(104, [](CMessage& w) {
        w.setChar(1);
        w.setChar(2);
    });
    // The index counts from 0, so classic index 2 is the third machine and sets the third flag.
    EXPECT_TRUE(CMachineManager::sharedMachineManager()->getClassicThirdUnlock());
    EXPECT_EQ(newSlots()->getSlotsType(), 0);
    EXPECT_EQ(newSlots()->getClassicIndex(), 2);
    EXPECT_EQ(desk()->getCurrentWinNodeType(), CWinDesktop::NODE_LOBBY);
    ASSERT_EQ(sentCount(cmd::out::SelectClassic), 1u);
    EXPECT_EQ(last(cmd::out::SelectClassic).getChar(), 2);
    // The classic notice goes through the queue, unlike the video panel above, and needs a frame
    // before it can be seen.
    driver->stepFrames(1);
    EXPECT_EQ(shownTip(), newSlots());
}

// All of these buttons close the panel. Button_back and Panel_start ask for the machine when the
// lobby is behind the panel. From inside a machine Button_back stays there, while Button_lobby and
// Panel_start lead to the lobby without a request. Button_lobby and Button_back also share.
TEST_F(LevelUpTest, MachineOpenedButtonsRouteByWhatIsOnScreen) {
    struct Case {
        bool onLobby;
        const char* button;
        size_t enterRequests;
        int nodeAfter;
        bool shares;
    } cases[] = {
        {true, "Button_close", 0, CWinDesktop::NODE_LOBBY, false},
        {false, "Button_close", 0, CWinDesktop::NODE_MACHINE, false},
        {false, "Button_lobby", 0, CWinDesktop::NODE_LOBBY, true},
        {true, "Button_back", 1, CWinDesktop::NODE_LOBBY, true},
        {false, "Button_back", 0, CWinDesktop::NODE_MACHINE, true},
        {true, "Panel_start", 1, CWinDesktop::NODE_LOBBY, false},
        {false, "Panel_start", 0, CWinDesktop::NODE_LOBBY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.onLobby ? "lobby " : "machine ") + c.button);
        // The screen is changed before the panel is filled and shown, because the picture on
        // Button_back depends on what lies behind it.
        desk()->changeGame(c.onLobby ? GAME_TYPE_LOBBY : GAME_TYPE_MACHINE_SECOND);
        sent.clear();
        shares.clear();
        opened()->receiveMsg(2);
        desk()->addTipsChild(opened());
        Widget* root = opened()->getRootPanel();
        auto* face = dynamic_cast<engine::ui::ImageView*>(in(in(root, "Button_back"), "Image_5"));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->getTextureFile(),
                  c.onLobby ? "ui/level_up_unlock/enterTxt.png" : "ui/level_up_unlock/gameTxt.png");
        EXPECT_FALSE(in(root, "Image_tip")->isVisible());
        ASSERT_TRUE(driver->tapNode(in(root, c.button)));
        EXPECT_EQ(opened()->getParent(), nullptr);
        EXPECT_EQ(sentCount(cmd::out::SelectVideo), c.enterRequests);
        if (c.enterRequests) {
            EXPECT_EQ(last(cmd::out::SelectVideo).getChar(), 2);
        }
        EXPECT_EQ(desk()->getCurrentWinNodeType(), c.nodeAfter);
        // The share key ends in the machine index, here 2.
        EXPECT_EQ(shares, c.shares ? std::vector<std::string>{"unlockNewMachine2"} : std::vector<std::string>{});
    }
}

TEST_F(LevelUpTest, ShareTipShowsOnlyWhileTheShareLabelIsHeld) {
    opened()->receiveMsg(1);
    desk()->addTipsChild(opened());
    Widget* root = opened()->getRootPanel();
    Widget* label = in(root, "Image_share");
    Widget* tip = in(root, "Image_tip");
    // The position is taken once the panel is on screen, since a world position needs the whole
    // parent chain.
    engine::Vec2 at = engine::test::HeadlessDriver::worldCenterOf(label);
    driver->press(at);
    driver->stepFrames(1);
    EXPECT_TRUE(tip->isVisible());
    // Two points of movement are enough to hide the tip, and the release afterwards must neither
    // bring it back nor close the panel.
    driver->move(at + engine::Vec2(2.f, 0.f));
    driver->stepFrames(1);
    EXPECT_FALSE(tip->isVisible());
    driver->release(at);
    driver->stepFrames(1);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(opened()->getParent(), desk()->getTipsLayer());
}

TEST_F(LevelUpTest, NewMachineNoticeRequeuesOnNewDataAndClosesAfterThreeSeconds) {
    // setData queues the notice by itself, so no call to the desktop is needed.
    newSlots()->setData(0, 1);
    driver->stepFrames(1);
    ASSERT_EQ(shownTip(), newSlots());
    ASSERT_NE(newSlots()->getCard(), nullptr);
    EXPECT_EQ(newSlots()->getCard()->getName(), "Card_1");
    EXPECT_EQ(newSlots()->getCard()->getPosition(), engine::Vec2(0.f, -40.f));
    EXPECT_EQ(newSlots()->getCard()->getParent()->getName(), "Holder_cards");
    driver->stepSeconds(2.f);
    EXPECT_EQ(shownTip(), newSlots());

    // New data while shown: off screen, queued again, timer from zero.
    newSlots()->setData(0, 3);
    EXPECT_EQ(newSlots()->getParent(), nullptr);
    EXPECT_EQ(desk()->getDelayTipCount(), 1u);
    EXPECT_FLOAT_EQ(newSlots()->getShowTimer(), 0.f);
    driver->stepFrames(1);
    ASSERT_EQ(shownTip(), newSlots());
    EXPECT_EQ(newSlots()->getCard()->getName(), "Card_3");
    // The two seconds of the first showing must not count here: 2 + 2.5 would be past the limit of
    // three. 2.5 seconds keep the notice up, and 0.6 more make 3.1 and close it.
    driver->stepSeconds(2.5f);
    EXPECT_EQ(shownTip(), newSlots());
    driver->stepSeconds(0.6f);
    EXPECT_EQ(newSlots()->getParent(), nullptr);

    // The close button ends it early.
    newSlots()->setData(0, 0);
    driver->stepFrames(1);
    ASSERT_EQ(shownTip(), newSlots());
    ASSERT_TRUE(driver->tapPath("Button_close"));
    EXPECT_EQ(newSlots()->getParent(), nullptr);

    // Type 1 announces the classic machines 0 and 2 side by side.
    newSlots()->setData(1, 0);
    driver->stepFrames(1);
    ASSERT_EQ(shownTip(), newSlots());
    engine::Node* cards = newSlots()->getCard();
    ASSERT_NE(cards, nullptr);
    ASSERT_NE(cards->getChildByName("Card_0"), nullptr);
    ASSERT_NE(cards->getChildByName("Card_2"), nullptr);
    // The pair is centred on its holder, 72 points to either side.
    EXPECT_FLOAT_EQ(cards->getChildByName("Card_0")->getPositionX(), -72.f);
    EXPECT_FLOAT_EQ(cards->getChildByName("Card_2")->getPositionX(), 72.f);
}

// The machine index and the price passed to receiveMsg must reach the nodes inside the animation.
// Both panels are filled before they are added to the desktop, in the order the other tests use.
TEST_F(LevelUpTest, AnimationsCarryTheMachinePictureAndThePrice) {
    opened()->receiveMsg(3);
    desk()->addTipsChild(opened());
    using engine::test::HeadlessDriver;
    auto* machine = dynamic_cast<engine::ui::ImageView*>(HeadlessDriver::findByPath(opened(), "Image_machine"));
    ASSERT_NE(machine, nullptr);
    // The picture's file name is built from the machine index, 3 here.
    EXPECT_EQ(machine->getTextureFile(), "ui/level_up_unlock/machine3.png");
    EXPECT_EQ(machine->getPosition(), engine::Vec2(0.f, -10.f));
    opened()->removeFromParent();

    offer()->receiveMsg(0, 2, 350);
    desk()->addTipsChild(offer());
    auto* price = dynamic_cast<engine::ui::TextAtlas*>(HeadlessDriver::findByPath(offer(), "Label_price"));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->getString(), "350");
    EXPECT_EQ(price->getPosition(), engine::Vec2(90.f, 0.f));
}

}  // namespace
