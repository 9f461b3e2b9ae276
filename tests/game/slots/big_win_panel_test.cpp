// The big-win panel: levels, the count-up, closing by itself or on a tap,
// sharing, the share reward (608) and the completion event.
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/slots/BigWinPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/levelup/LevelUpPanels.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/EventBus.h"
#include "engine/ui/Controls.h"
#include "tests/game/net/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Most edges are probed on both sides: at a bet of 1000, 4999 gives -1 (no level) and 5000 gives
// 0, 9999 gives 0 and 10000 gives 1, 19999 gives 1 and 20000 gives 2. A bet of 0 has to give -1 as
// well, so there is no level without a bet.
TEST(BigWinLevels, ThresholdsAreFiveTenAndTwentyTimesTheBet) {
    struct Case {
        long long win, bet;
        int level;
    } cases[] = {{3999, 1000, -1}, {4000, 1000, -1}, {4999, 1000, -1}, {5000, 1000, 0}, {9999, 1000, 0},
                 {10000, 1000, 1}, {19999, 1000, 1}, {20000, 1000, 2}, {5000000, 1000, 2}, {100, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(BigWinPanel::levelFor(c.win, c.bet), c.level) << c.win << "/" << c.bet;
    EXPECT_STREQ(BigWinPanel::levelData(0).shareKey, "bigWin");
    EXPECT_STREQ(BigWinPanel::levelData(1).shareKey, "hugeWin");
    EXPECT_STREQ(BigWinPanel::levelData(2).shareKey, "megaWin");
}

// The panel is one shared object that outlives each test, so the fixture records what it sends out
// (completion events, tutorial steps, share keys, callback amounts) in its own members and closes
// it afterwards.
class BigWinPanelTest : public tmtest::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(openDevice("bigwin"));
        driver = std::make_unique<engine::test::HeadlessDriver>();
        CWinDesktop::attachToScene(driver->scene());
        engine::EventBus::getInstance().observe(this, BigWinPanel::kCompleteEvent,
                                                [this](engine::Ref*) { ++completes; });
        CWinMenuBottom::hooks().tutorialNextStep = [this](int step) { steps.push_back(step); };
        levelUpHooks().share = [this](const std::string& key) { shared.push_back(key); };
        // The fixture holds its own reference besides the scene's, so a test can take the node out
        // of the scene while the pointer stays valid.
        target = engine::adoptRef(new engine::Node());
        driver->scene()->addChild(target.get());
    }
    void TearDown() override {
        // Observers go first, so an event raised by the close below can't reach a fixture that is
        // being torn down. The panel is closed while the target and the scene still exist.
        engine::EventBus::getInstance().unobserveAll(this);
        panel()->close();
        target = nullptr;
        driver.reset();
        closeDevice();
    }
    static BigWinPanel* panel() { return BigWinPanel::sharedBigWinPanel(); }
    // As the bottom menu does: data, then the tips layer.
    void show(int level, int value) {
        panel()->setData(level, value, target.get(), [this](int amount) { callbacks.push_back(amount); });
        CWinDesktop::sharedWinDesktop()->addTipsChild(panel());
    }
    // False means either hidden or not found, so a negative check alone doesn't prove that the
    // widget exists.
    bool shown(const char* name) {
        engine::ui::Widget* w = panel()->seek(name);
        return w && w->isVisible();
    }
    // Collects the distinct positive values the panel shows. The predicate does the recording: it
    // skips 0 and repeats of the last value, and ends the wait once the target is reached or the
    // panel has stopped running. The limit of 200 keeps a stuck count from hanging the test.
    std::vector<int> countUp() {
        std::vector<int> values;
        driver->stepUntil([&] {
            if (panel()->getShownValue() > 0 && (values.empty() || values.back() != panel()->getShownValue()))
                values.push_back(panel()->getShownValue());
            return panel()->getShownValue() == panel()->getTargetValue() || !panel()->isRunning();
        }, 200);
        return values;
    }

    std::unique_ptr<engine::test::HeadlessDriver> driver;
    engine::RefPtr<engine::Node> target;
    int completes = 0;
    std::vector<int> steps;
    std::vector<std::string> shared;
    std::vector<int> callbacks;
};

TEST_F(BigWinPanelTest, SmallWinsStillCountToTheirValueAndLowLevelsCloseByThemselves) {
    // Below 10 coins a tenth is 0; the count still arrives.
    struct Case {
        int value;
        // 7 goes up by 1 because 7 / 10 is 0 in whole numbers; 100 goes up by 100 / 10 = 10.
        std::vector<int> counted;
    } cases[] = {{7, {1, 2, 3, 4, 5, 6, 7}}, {100, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}}};
    CPlayer::sharedPlayer()->setLevel(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Both cases share one fixture, so the records of the first must be cleared before the
        // second.
        completes = 0;
        steps.clear();
        show(BIG_WIN_BIG, c.value);
        ASSERT_TRUE(panel()->isRunning());
        // On the second pass this also shows that setData starts the count again from 0 on the
        // reused panel.
        EXPECT_EQ(panel()->getShownValue(), 0);
        EXPECT_EQ(countUp(), c.counted);
        EXPECT_FALSE(panel()->isSharingAllowed());
        EXPECT_FALSE(shown("collectBtn"));
        // 15 frames after the count it goes by itself.
        driver->stepFrames(BigWinPanel::kCloseFrames - 2);
        // Still up two frames short of the limit; the next wait allows up to 5 more, so the exact
        // closing frame may shift slightly.
        EXPECT_TRUE(panel()->isRunning());
        ASSERT_TRUE(driver->stepUntil([] { return !panel()->isRunning(); }, 5));
        EXPECT_EQ(completes, 1);
        // Closing by itself reports step 3 before step 10; closing through the collect button, in
        // the next test, reports them the other way round.
        EXPECT_EQ(steps, (std::vector<int>{3, 10}));
    }
}

TEST_F(BigWinPanelTest, AboveLevelThreeItWaitsForTheButtonsAndSharesTheLevelsText) {
    CPlayer::sharedPlayer()->setLevel(12);
    show(BIG_WIN_HUGE, 50000);
    // Running the count to its end matters here, as the button checks below describe the panel
    // after the count.
    ASSERT_FALSE(countUp().empty());
    EXPECT_TRUE(panel()->isSharingAllowed());
    EXPECT_TRUE(shown("collectBtn"));
    EXPECT_TRUE(shown("shareBtn"));
    EXPECT_TRUE(shown("Image_11"));
    EXPECT_FALSE(shown("closeBtn"));
    driver->stepFrames(BigWinPanel::kCloseFrames + 1);
    // The close button comes later than the other two: it was still hidden when the count ended.
    EXPECT_TRUE(shown("closeBtn"));
    // No run going on: it waits for the player.
    driver->stepSeconds(10.f);
    ASSERT_TRUE(panel()->isRunning());
    EXPECT_EQ(completes, 0);
    auto* share = dynamic_cast<engine::ui::CheckBox*>(panel()->seek("shareBtn"));
    ASSERT_NE(share, nullptr);
    // The box is ticked first, so the tap on collect both closes the panel and passes the level's
    // key to the share hook.
    share->setSelected(true);
    ASSERT_TRUE(driver->tapNode(panel()->seek("collectBtn")));
    EXPECT_FALSE(panel()->isRunning());
    EXPECT_EQ(shared, std::vector<std::string>{"hugeWin"});
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(steps, (std::vector<int>{10, 3}));
}

TEST_F(BigWinPanelTest, ShareRewardRaisesTheAmountOnlyWhileThePanelIsUp) {
    CPlayer::sharedPlayer()->setLevel(12);
    // Builds a 608 reply as raw bytes and sends it through the normal receive path, so unpacking
    // and dispatch are tested along with the panel.
    auto reward = [](int amount) {
        std::string raw = tmtest::replyBytes(608, [&](CMessage& m) { m.setInt(amount); });
        CMessage m;
        m.setBytes(raw.data(), raw.size());
        m.unpack();
        CMessageReceive::sharedMessageReceive()->handleRev(&m);
    };
    // Nobody to tell: dropped.
    reward(500);
    // With no panel up, the reward must neither call back nor raise the completion event.
    EXPECT_TRUE(callbacks.empty());
    EXPECT_EQ(completes, 0);

    show(BIG_WIN_MEGA, 90000);
    driver->stepFrames(2);
    reward(500);
    EXPECT_EQ(panel()->getShareReward(), 500);
    // The callback gets the raised total, 90000 + 500 = 90500, not the reward alone.
    EXPECT_EQ(callbacks, std::vector<int>{90500});
    // The reward also closes the panel, with no tap needed, and that counts as one completion.
    EXPECT_FALSE(panel()->isRunning());
    EXPECT_EQ(completes, 1);

    // The bar that opened it has gone: the reward is kept, nobody is called.
    show(BIG_WIN_BIG, 6000);
    // The node is out of the scene but still alive through the fixture's reference, so the panel
    // can't rely on the object being gone.
    target->removeFromParent();
    reward(100);
    // Still the single call from the first half, while the completion event goes out a second
    // time.
    EXPECT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(completes, 2);
}

// Being signed in enables the box even at level 2; a guest needs a level above 3.
TEST_F(BigWinPanelTest, TheShareBoxFollowsSignInAndLevel) {
    struct Case {
        const char* name;
        bool signedIn;
        short level;
        bool enabled;
    } cases[] = {{"signed in", true, 2, true}, {"guest at level 3", false, 3, false}, {"guest at 4", false, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levelUpHooks().socialSignedIn = [&] { return c.signedIn; };
        CPlayer::sharedPlayer()->setLevel(c.level);
        show(BIG_WIN_BIG, 5000);
        auto* share = dynamic_cast<engine::ui::CheckBox*>(panel()->seek("shareBtn"));
        ASSERT_NE(share, nullptr);
        // The box is hidden right after opening, before the count has run, yet its enabled state
        // is already set.
        EXPECT_FALSE(share->isVisible());
        EXPECT_EQ(share->isEnabled(), c.enabled);
        // A guest at level 4 is left out: the box is enabled there, and its initial tick is not
        // pinned down by this test.
        if (c.signedIn || !c.enabled) {
            EXPECT_FALSE(share->isSelected());
        }
        // The same panel is shown again for the next case, so it has to be closed first.
        panel()->close();
    }
}

} // namespace
