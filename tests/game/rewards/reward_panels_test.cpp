// The free-reward panels on the headless desktop: the daily bonus's days,
// the bonus wheel's requests, stop and follow-up in its three uses, the
// lucky chest's count-up and ranking, the vault's three taps; and what a
// refused or unasked-for reply does to each.
#include "Classes/data/CPlayer.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/bonus/BonusPanels.h"
#include "Classes/ui/bonus/CWinCollectBonusPanel.h"
#include "Classes/ui/bonus/CWinDailyBonusPanel.h"
#include "Classes/ui/bonus/CWinOpenChest.h"
#include "Classes/ui/bonus/CWinTreasureLibrary.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using engine::ui::Widget;

// Fixture for panels that are shared objects reached through their own accessors, so each test
// puts a panel on the desktop, works it by taps and delivered replies, and takes it off again.
// What the client sends piles up in the fixture's log, which is why many checks compare counts
// before and after a step.
class RewardPanelsTest : public tmtest::WindowFixture {
protected:
    // The order matters: the device is opened first, and the desktop can be attached only once the
    // driver exists, because the driver owns the scene. Two frames then pass before the test body
    // begins.
    void SetUp() override {
        ASSERT_TRUE(openDevice("rewards"));
        bonuspanels::registerPanels();
        driver = std::make_unique<engine::test::HeadlessDriver>();
        CWinDesktop::attachToScene(driver->scene());
        driver->stepFrames(2);
    }
    // Undoes SetUp backwards. The desktop is a shared object that outlives the test, so it leaves
    // the scene before the driver that holds the scene is destroyed.
    void TearDown() override {
        if (desk()->getParent()) desk()->removeFromParent();
        driver.reset();
        closeDevice();
    }
    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }
    static CWinCollectBonusPanel* wheel() { return CWinCollectBonusPanel::sharedPtr(); }
    // Gives false for a null widget, so a name that is not found fails the caller's ASSERT_TRUE
    // instead of crashing the run.
    bool tap(Widget* w) { return w && driver->tapNode(w); }

    // The wheel of that model on screen, its intro played.
    void openWheel(COLLECT_BONUS_MODEL model) {
        // One wheel object serves all three uses, so the model is chosen before the wheel goes on
        // the desktop and the right content comes in with it.
        wheel()->setModle(model);
        desk()->addTipsChild(wheel());
        driver->stepSeconds(1.2f);
        ASSERT_NE(wheel()->getContent(), nullptr);
        // During the intro the content hangs elsewhere; being back under the root panel is the
        // sign that 1.2 s was long enough and the buttons can be tapped.
        ASSERT_EQ(wheel()->getContent()->getParent(), wheel()->getRootPanel()) << "the intro did not end";
    }
    // Searches the current content first and the root panel second, so a name found in both gives
    // the one belonging to the model on screen. With no content only the root panel is searched,
    // and the result may be null.
    Widget* wheelButton(const char* name) {
        Widget* in = wheel()->getContent() ? wheel()->getContent()->seekByName(name) : nullptr;
        return in ? in : wheel()->getRootPanel()->seekByName(name);
    }

    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

TEST_F(RewardPanelsTest, TheDailyBonusMarksTheDaysBeforeTodayAndEitherButtonCollectsOnce) {
    // The first, a middle and the last day. For day 4 the loop below expects days 1 to 3 done, day
    // 4 as today, and days 5 to 7 with neither mark.
    for (int day : {1, 4, 7}) {
        SCOPED_TRACE(day);
        CWinDailyBonusPanel* panel = CWinDailyBonusPanel::sharedPtr();
        panel->receiveMsg(static_cast<char>(day));
        desk()->addTipsChild(panel);
        for (int k = 1; k <= 7; ++k) {
            Widget* image = panel->getRootPanel()->seekByName("Image_day" + std::to_string(k));
            EXPECT_EQ(image->seekByName("Image_done")->isVisible(), k < day) << k;
            EXPECT_EQ(image->seekByName("Image_today")->isVisible(), k == day) << k;
        }
        // The log is not emptied between the passes, so the count is taken just before the tap.
        const size_t before = sentCount(cmd::out::DailyBonus);
        // Day 4 leaves by the close button and the other days by the collect button; both must
        // send exactly one request and take the panel down.
        ASSERT_TRUE(tap(panel->getRootPanel()->seekByName(day == 4 ? "Button_close" : "Button_collect")));
        EXPECT_EQ(sentCount(cmd::out::DailyBonus), before + 1);
        EXPECT_FALSE(panel->isRunning());
    }
    // A day outside the run is shown as day 1.
    CWinDailyBonusPanel::sharedPtr()->receiveMsg(9);
    // The run has seven days, so 9 falls back to 1 and is not cut to 7.
    EXPECT_EQ(CWinDailyBonusPanel::sharedPtr()->getDay(), 1);
}

TEST_F(RewardPanelsTest, EachWheelAsksItsOwnRequestAndOnlyTheGemWheelCanBeClosed) {
    // Above the price of 20, so the gem wheel's pass in the loop is not refused.
    CPlayer::sharedPlayer()->setGem(25);
    const struct {
        COLLECT_BONUS_MODEL model;
        short request;
        bool closable;
    } cases[] = {{COLLECT_BONUS_CHEST, cmd::out::CollectChest, false},
                 {COLLECT_BONUS_GEM, cmd::out::GemWheel, true},
                 {COLLECT_BONUS_DAILY, cmd::out::FreeWheel, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        openWheel(c.model);
        EXPECT_EQ(wheelButton("Button_close")->isVisible(), c.closable);
        EXPECT_EQ(wheel()->getContent()->getName(), c.model == COLLECT_BONUS_GEM ? "Panel_gem" : "Panel_free");
        ASSERT_TRUE(tap(wheelButton("Button_spin")));
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().cmd, c.request);
        // The wheel's states as these tests see them: 0 at rest, 1 request sent and no answer yet,
        // 2 answer received and turning towards its sector, 3 stopped.
        EXPECT_EQ(wheel()->getWheelState(), 1);
        EXPECT_FALSE(wheelButton("Image_spin")->isVisible());
        // The button is locked while the answer is awaited, so a second tap cannot send a second
        // request.
        EXPECT_FALSE(wheelButton("Button_spin")->isTouchEnabled());
        // No answer is delivered in this test. The wheel is taken off still waiting, and the next
        // pass must find it ready for another model.
        wheel()->removeFromParent();
    }
    // The gem wheel needs 20 gems: with fewer nothing is sent and an alert says why.
    CPlayer::sharedPlayer()->setGem(19);
    openWheel(COLLECT_BONUS_GEM);
    // The whole log is compared, not one command, so a request of another kind would fail the test
    // too.
    const size_t before = sent.size();
    ASSERT_TRUE(tap(wheelButton("Button_spin")));
    EXPECT_EQ(sent.size(), before);
    EXPECT_EQ(wheel()->getWheelState(), 0);
    EXPECT_TRUE(CWinAlertPanel::getSharedPtr()->isRunning());
}

// The wheel stops on 36 s - 36 degrees after speeding up and, from its jump
// to the sector, 128 more frames in which it turns twice more.
TEST_F(RewardPanelsTest, TheWheelStopsOnTheServersSectorThenAsksTheBalanceAndOffersTheGemWheel) {
    // The resting angles are 0 for sector 1, 108 for sector 4 and 324 for sector 10, which covers
    // both ends of the wheel.
    for (int sector : {1, 4, 10}) {
        SCOPED_TRACE(sector);
        openWheel(COLLECT_BONUS_DAILY);
        ASSERT_TRUE(tap(wheelButton("Button_spin")));
        // The answer comes a second after the request, when the wheel is already turning.
        driver->stepFrames(30);
        tmtest::deliver(cmd::in::FreeWheel, [&](CMessage& m) { m.setChar(static_cast<char>(sector)); });
        EXPECT_EQ(wheel()->getWheelState(), 2);
        // jumpedAt stays at -1 until the jump is seen. The limit of 1000 frames in the loop ends
        // the test if the wheel never stops.
        int frames = 0, jumpedAt = -1, speed = wheel()->getSpeed();
        float turned = 0.f, last = 0.f;
        while (wheel()->getWheelState() == 2 && frames < 1000) {
            driver->stepFrames(1);
            ++frames;
            const float now = wheel()->getRotation();
            const int was = speed;
            speed = wheel()->getSpeed();
            // The jump is not announced, so it is recognised by the speed falling from above 10 to
            // exactly 10 within one frame. On that frame the wheel must already stand at the
            // sector's resting angle, because the remaining turns are whole ones.
            if (jumpedAt < 0 && was > 10 && speed == 10) {
                jumpedAt = frames;
                EXPECT_FLOAT_EQ(now, static_cast<float>(CWinCollectBonusPanel::restingRotation(sector)));
            } else if (jumpedAt >= 0) {
                // The last step of 2 lands it, put back within 0-359.
                turned += wheel()->getWheelState() == 3 ? 2.f : now - last;
            }
            // Kept up to date before the jump as well, so the first difference after it is
            // measured from the angle jumped to.
            last = now;
        }
        // Tells a real stop from a loop that ended at its frame limit.
        ASSERT_EQ(wheel()->getWheelState(), 3);
        EXPECT_EQ(frames - jumpedAt, 128);
        // Two whole turns in 128 frames are 5.625 degrees a frame on average, so the speed must
        // fall on the way from 10 to the last step of 2.
        EXPECT_FLOAT_EQ(turned, 720.f);
        EXPECT_EQ(static_cast<int>(wheel()->getRotation()) % 360, 36 * sector - 36);
        const size_t balances = sentCount(cmd::out::FeatureOver);
        // The two waits stand on either side of the three seconds: nothing is sent by 2.8 s, and
        // the request has gone out by 3.2 s.
        driver->stepSeconds(2.8f);
        EXPECT_EQ(sentCount(cmd::out::FeatureOver), balances);
        driver->stepSeconds(0.4f);
        EXPECT_EQ(sentCount(cmd::out::FeatureOver), balances + 1) << "201, 3 s after the stop";
        EXPECT_TRUE(wheel()->isRunning());
        // The same wheel object stays on screen and changes its model, so no second panel has to
        // be opened.
        EXPECT_EQ(wheel()->getModel(), COLLECT_BONUS_GEM) << "the gem wheel follows every free wheel";
        wheel()->removeFromParent();
    }
}

TEST_F(RewardPanelsTest, ARefusedOrImpossibleSpinGivesTheButtonsBackAndAnUnaskedResultIsIgnored) {
    int prompts = 0;
    bonuspanels::hooks().signInPrompt = [&] { ++prompts; };
    // Refused by the server, failed on the way, or a sector the wheel cannot reach.
    const std::function<void()> endings[] = {
        [] { tmtest::deliver(cmd::in::Tip, [](CMessage& m) { m.setString("The chest is not ready yet"); }); },
        [] {
            tmtest::deliver(cmd::in::TransportFailure, [](CMessage& m) {
                m.setInt(28);
                // The second number names the request that failed, here the one the chest wheel is
                // waiting for.
                m.setInt(cmd::out::CollectChest);
            });
        },
        [] {
            // The chest's answer is a char, an int and a char, unlike the free wheel's single
            // char, and must be written in this order.
            tmtest::deliver(cmd::in::CollectChest, [](CMessage& m) {
                m.setChar(9);
                m.setInt(-1);
                m.setChar(0);
            });
        }};
    for (const auto& end : endings) {
        openWheel(COLLECT_BONUS_CHEST);
        ASSERT_TRUE(tap(wheelButton("Button_spin")));
        end();
        EXPECT_EQ(wheel()->getWheelState(), 0);
        EXPECT_TRUE(wheelButton("Button_spin")->isTouchEnabled());
        // The chest wheel opens with this button hidden; only a failed spin brings it up, since
        // otherwise the player would have no way out.
        EXPECT_TRUE(wheelButton("Button_close")->isVisible()) << "the player can leave the wheel";
        CWinAlertPanel::getSharedPtr()->removeFromParent();
        ASSERT_TRUE(tap(wheelButton("Button_close")));
        EXPECT_FALSE(wheel()->isRunning());
    }
    EXPECT_EQ(prompts, 0) << "only the gem wheel asks for the sign-in";

    // A result nobody waits for changes no wheel.
    tmtest::deliver(cmd::in::FreeWheel, [](CMessage& m) { m.setChar(3); });
    openWheel(COLLECT_BONUS_DAILY);
    driver->stepFrames(60);
    EXPECT_EQ(wheel()->getWheelState(), 0);
    EXPECT_FLOAT_EQ(wheel()->getRotation(), 0.f);
    wheel()->removeFromParent();
    openWheel(COLLECT_BONUS_GEM);
    wheel()->removeFromParent();
    // The chest and daily wheels have been closed several times by now without raising the count,
    // so the one prompt comes from the gem wheel.
    EXPECT_EQ(prompts, 1) << "closing the gem wheel asks for the sign-in";
}

TEST_F(RewardPanelsTest, TheLuckyChestCountsItsRewardInTenthsAndGivesTheButtonBack) {
    CWinOpenChest* chest = CWinOpenChest::sharedPtr();
    // One gem short of the price of three.
    CPlayer::sharedPlayer()->setGem(2);
    desk()->addTipsChild(chest);
    EXPECT_EQ(sentCount(cmd::out::LuckyChestRank), 1u) << "the ranking is asked on entry";
    driver->stepSeconds(0.6f);
    Widget* open = chest->getRootPanel()->seekByName("Image_btn_bg")->seekByName("Button_open");
    ASSERT_TRUE(tap(open));
    EXPECT_EQ(sentCount(cmd::out::LuckyChestOpen), 0u) << "three gems are needed";
    CWinAlertPanel::getSharedPtr()->removeFromParent();
    CPlayer::sharedPlayer()->setGem(10);
    const struct {
        char type;
        int amount, step;
    } cases[] = {{0, 5, 1}, {0, 1000, 100}, {1, 8, 1}, {0, 2345, 234}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        ASSERT_TRUE(tap(open));
        EXPECT_FALSE(open->isTouchEnabled());
        tmtest::deliver(cmd::in::LuckyChestOpen, [&](CMessage& m) {
            m.setChar(c.type);
            m.setInt(c.amount);
        });
        EXPECT_EQ(chest->getStep(), c.step);
        ASSERT_TRUE(driver->waitUntil([&] { return chest->getShown() == c.amount && !chest->isCounting(); }, 10));
        Widget* treasure = chest->getRootPanel()->seekByName("Panel_treasure");
        // Type 1 is shown in a plain bitmap label, type 0 in a widget named Coin_amount.
        if (c.type == 1) {
            auto* label = dynamic_cast<engine::ui::TextBMFont*>(treasure->seekByName("BitmapLabel_amount"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->getString(), std::to_string(c.amount));
        } else {
            EXPECT_NE(treasure->seekByName("Coin_amount"), nullptr);
        }
        // The end of the count does not unlock the button. That comes within the next 2.1 s, with
        // the treasure panel emptied for the next reward.
        EXPECT_FALSE(open->isTouchEnabled());
        driver->stepSeconds(2.1f);
        EXPECT_TRUE(open->isTouchEnabled());
        EXPECT_EQ(treasure->getChildrenCount(), 0u);
    }
    // A reply after the panel closed is ignored.
    chest->removeFromParent();
    tmtest::deliver(cmd::in::LuckyChestOpen, [](CMessage& m) {
        m.setChar(0);
        m.setInt(50);
    });
    // The last reward was 2345, so 0 shows both that closing cleared the amount and that the late
    // 50 was not taken.
    EXPECT_EQ(chest->getAmount(), 0);
}

TEST_F(RewardPanelsTest, TheRankingFillsAtMostThreeRows) {
    CWinOpenChest* chest = CWinOpenChest::sharedPtr();
    // No entry, fewer entries than rows, and one more than there are rows. The fourth entry must
    // be read without needing a row.
    for (int n : {0, 2, 4}) {
        SCOPED_TRACE(n);
        desk()->addTipsChild(chest);
        tmtest::deliver(cmd::in::LuckyChestRank, [&](CMessage& m) {
            m.setChar(static_cast<char>(n));
            for (int i = 0; i < n; ++i) {
                // An entry is the name, a second string and the amount. The amounts fall by one,
                // so a row filled from the wrong entry shows.
                m.setString("Captain " + std::to_string(i));
                m.setString("");
                m.setLong(30000 - i);
            }
        });
        for (int row = 1; row <= 3; ++row) {
            Widget* w = chest->getRootPanel()->seekByName("Image_rank_" + std::to_string(row));
            EXPECT_EQ(w->isVisible(), row <= n) << row;
            if (row > n) continue;
            EXPECT_EQ(dynamic_cast<engine::ui::Text*>(w->seekByName("Label_name"))->getString(),
                      "Captain " + std::to_string(row - 1));
            EXPECT_EQ(dynamic_cast<engine::ui::TextBMFont*>(w->seekByName("BitmapLabel_gold"))->getString(),
                      row == 1 ? "30,000" : row == 2 ? "29,999" : "29,998");
        }
        chest->removeFromParent();
    }
}

TEST_F(RewardPanelsTest, TheVaultOpensInThreeTapsOnlyWhenAllowedAndAsksOnTheThird) {
    CPlayer* player = CPlayer::sharedPlayer();
    CWinTreasureLibrary* vault = CWinTreasureLibrary::sharedPtr();
    std::vector<std::string> shares;
    bonuspanels::hooks().share = [&](const std::string& type) { shares.push_back(type); };
    tmtest::deliver(cmd::in::TreasureInit, [](CMessage& m) {
        m.setBool(true);
        m.setInt(4000);
        // This flag is false here and true in the update further down; the door gives way only
        // after that.
        m.setBool(false);
        m.setString("a");
        m.setString("b");
    });
    desk()->addTipsChild(vault);
    driver->stepSeconds(1.5f);
    // Makes sure the refused tap below is refused for the missing permission and not because the
    // vault is still appearing.
    ASSERT_TRUE(vault->isAppearDone());
    Widget* door = vault->getRootPanel()->seekByName("Panel_open");
    ASSERT_TRUE(tap(door));
    EXPECT_EQ(vault->getOpenStep(), 0) << "not yet allowed";
    EXPECT_FALSE(vault->getClickHint()->isVisible());

    // A spin fills it past the mark: the hint shows and the top menu plays its effect.
    tmtest::deliver(cmd::in::TreasureUpdate, [](CMessage& m) {
        m.setBool(true);
        m.setInt(12500);
        m.setBool(true);
    });
    EXPECT_EQ(player->getTreasureAmount(), 12500);
    EXPECT_TRUE(vault->getClickHint()->isVisible());
    EXPECT_EQ(vault->getOpenAmountLabel()->getString(), "$12,500");
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(tap(door));
        EXPECT_EQ(vault->getOpenStep(), step);
        EXPECT_FALSE(vault->getClickHint()->isVisible());
        EXPECT_EQ(sentCount(cmd::out::TreasureLibrary), step == 3 ? 1u : 0u);
        // A tap before the step has played changes nothing.
        if (step < 3) {
            // The tap does reach the door, but the step must not move on, or three quick taps
            // would skip the opening.
            ASSERT_TRUE(tap(door));
            EXPECT_EQ(vault->getOpenStep(), step);
            driver->stepSeconds(1.2f);
            ASSERT_TRUE(vault->isOpenIdle());
        }
    }
    EXPECT_TRUE(vault->getRootPanel()->seekByName("Image_collect")->isVisible());
    auto* tick = dynamic_cast<engine::ui::CheckBox*>(vault->getRootPanel()->seekByName("CheckBox_14"));
    ASSERT_NE(tick, nullptr);
    // Ticked before collecting, because the collect button is what closes the vault and calls the
    // share hook, here exactly once.
    tick->setSelected(true);
    ASSERT_TRUE(tap(vault->getRootPanel()->seekByName("Image_collect")->seekByName("Button_collect")));
    EXPECT_FALSE(vault->isRunning());
    EXPECT_EQ(shares, (std::vector<std::string>{"TreasureLibrary"}));
}

TEST_F(RewardPanelsTest, TheClickHintComesBackAfterFiveIdleSeconds) {
    // Sets the permission directly on the player, without the server's messages.
    CPlayer::sharedPlayer()->setTreasureDone(true);
    CWinTreasureLibrary* vault = CWinTreasureLibrary::sharedPtr();
    desk()->addTipsChild(vault);
    driver->stepSeconds(1.2f);
    ASSERT_TRUE(tap(vault->getRootPanel()->seekByName("Panel_open")));
    EXPECT_FALSE(vault->getClickHint()->isVisible());
    // Four seconds after the tap the hint must still be hidden, and after 6.5 it must be back, so
    // the five seconds lie between the two checks.
    driver->stepSeconds(4.f);
    EXPECT_FALSE(vault->getClickHint()->isVisible());
    driver->stepSeconds(2.5f);
    EXPECT_TRUE(vault->getClickHint()->isVisible());
}

TEST_F(RewardPanelsTest, TheLobbyAndTheTopMenuOpenThePanels) {
    CPlayer* player = CPlayer::sharedPlayer();
    player->setDailyBonusState(0);
    player->setDailyBonusCount(3);
    player->setIsFreeDailyTurntable(true);
    const MenuTopHooks& top = CWinMenuTop::hooks();
    // These hooks are filled by registerPanels in SetUp; an empty one would throw when called, so
    // all four are checked first.
    ASSERT_TRUE(top.dailyBonusPanel && top.collectBonusPanel && top.openChestPanel && top.treasureLibraryPanel);
    EXPECT_TRUE(top.freeWheelDue());
    EXPECT_EQ(top.dailyBonusPanel(3), CWinDailyBonusPanel::sharedPtr());
    EXPECT_EQ(CWinDailyBonusPanel::sharedPtr()->getDay(), 3);
    // The lobby passes the model as a plain number; 2 must select the daily wheel.
    EXPECT_EQ(CWinGameMain::hooks().collectBonusPanel(2), wheel());
    EXPECT_EQ(wheel()->getModel(), COLLECT_BONUS_DAILY);
    // The daily wheel, once spun, is not offered again.
    tmtest::deliver(cmd::in::FreeWheel, [](CMessage& m) { m.setChar(2); });
    EXPECT_FALSE(top.freeWheelDue());
    EXPECT_EQ(top.openChestPanel(), CWinOpenChest::sharedPtr());
    EXPECT_EQ(top.treasureLibraryPanel(), CWinTreasureLibrary::sharedPtr());
}

}  // namespace
