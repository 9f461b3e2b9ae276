// The lobby on the desktop through the headless driver: card rows by level
// and unlock flags, the row switch, the chest, selection and downloads with
// their progress, the frame counters, the carousel and the button routes.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/resource/CResourceData.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/CWinLoadingPanel.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Director.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::RefPtr;
using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::Widget;
using TouchType = engine::ui::Widget::TouchEventType;

using tmtest::Sent;

using StubWin = tmtest::StubWindow;

using tmtest::deliver;

// Gives the player a collect count and the seconds left by parsing a 304 body directly, without
// the dispatcher. Only the player changes, and the lobby picks up the new values on its next
// frame.
void setCollect(int count, int seconds) {
    CMessage m = tmtest::reply(304, [&](CMessage& w) {
        w.setChar(static_cast<char>(count));
        w.setInt(seconds);
    });
    CPlayer::sharedPlayer()->parseCollectBonus(&m);
}

// Looking a package up is enough for it to count as a running download. The requeue test relies on
// this, so a lookup made merely to inspect a package can change what the lobby queues.
CResourceData* package(const char* name) {
    return CGameResourceManager::sharedGameResourceManager()->getLoadResByName(name);
}

// Unlike a fixture that starts everything, this one leaves the desktop off the scene. A test first
// sets player and hooks and then calls start, because the lobby reads them while it builds its
// layout.
class LobbyTest : public tmtest::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(openDevice("lobby"));
        // Hooks are replaced before registerLobby, so panels and callbacks from an earlier test
        // are gone.
        CWinGameMain::hooks() = LobbyHooks();
        CWinGameMain::registerLobby();
        for (int t = 1; t <= 8; ++t) {
            // Keyed by game type 1 to 8. The map owns the stubs, and the callbacks registered
            // below hold plain pointers into it.
            machines[t] = StubWin::make("game_" + std::to_string(t));
            StubWin* w = machines[t].get();
            CWinDesktop::setGameWindow(t, [w] { return w; });
        }
        // Level 25 opens the first three video cards and leaves the fourth locked. Tests about
        // locks set their own level.
        player()->setLevel(25);
        driver = std::make_unique<engine::test::HeadlessDriver>();
    }
    void TearDown() override {
        // The shared desktop is detached while the driver's scene still exists, and the device is
        // closed after both.
        if (desk()->getParent()) desk()->removeFromParent();
        driver.reset();
        closeDevice();
    }

    // The daily bonus panel and the bonus wheel as stubs, with what each was
    // opened with.
    struct BonusPanels {
        std::vector<int> counts, models;
        RefPtr<StubWin> daily = StubWin::make("daily"), wheel = StubWin::make("wheel");
        // Both hooks capture this object, so it has to stay alive and in place for as long as the
        // lobby may ask for a panel.
        BonusPanels() {
            LobbyHooks& h = CWinGameMain::hooks();
            h.dailyBonusPanel = [this](int n) {
                counts.push_back(n);
                return daily.get();
            };
            h.collectBonusPanel = [this](int m) {
                models.push_back(m);
                return wheel.get();
            };
        }
        // A copy would leave the hooks pointing at the first object while a test reads the lists
        // of the second, so copying is ruled out.
        BonusPanels(const BonusPanels&) = delete;
        BonusPanels& operator=(const BonusPanels&) = delete;
    };

    void start() { CWinDesktop::attachToScene(driver->scene()); }
    // Enters the lobby again and builds a new layout. Widget pointers taken before the call belong
    // to the old one and must be looked up again.
    void rebuild() { desk()->changeGame(GAME_TYPE_LOBBY); }

    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }
    static CWinGameMain* lobby() { return CWinGameMain::sharedWinGameMain(); }
    static CPlayer* player() { return CPlayer::sharedPlayer(); }
    // Searches the current root panel on every call, so it stays correct after a rebuild.
    static Widget* w(const std::string& name) { return Helper::seekWidgetByName(lobby()->getRootPanel(), name); }
    // Finds the parent first, because names such as tanImg and startBtn occur under more than one
    // parent. A missing parent gives null.
    static Widget* under(const std::string& parent, const std::string& name) {
        Widget* p = w(parent);
        return p ? p->seekByName(name) : nullptr;
    }
    // The fallback text matches no picture path, so a widget of the wrong type fails the
    // comparison with a readable value.
    static std::string texture(Widget* widget) {
        auto* img = dynamic_cast<ImageView*>(widget);
        return img ? img->getTextureFile() : "<not an image>";
    }
    // Calls the lobby's handler directly and skips hit testing. It therefore works for a widget
    // that is off screen or covered by a panel, where a driver tap would not arrive.
    void click(Widget* widget) {
        ASSERT_NE(widget, nullptr);
        lobby()->onClick(widget, TouchType::ENDED);
    }
    // The loading panel is shared, so its parent is compared with the lobby instead of just being
    // checked for null.
    bool loadingShown() const { return CWinLoadingPanel::getSharedPtr()->getParent() == lobby(); }

    std::map<int, RefPtr<StubWin>> machines;
    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

TEST_F(LobbyTest, PlayDesktopShowsTheLobbyWithItsLayout) {
    start();
    ASSERT_TRUE(lobby()->isRunning());
    EXPECT_EQ(lobby()->getParent(), desk()->getGameLayer());
    ASSERT_NE(lobby()->getRootPanel(), nullptr);
    EXPECT_EQ(lobby()->getRootPanel()->getName(), "Panel_1");
    // 1920 x 1080 gives a design width of 1386 for the 1400-point layout.
    EXPECT_EQ(lobby()->getOffsetX(), -7);
    EXPECT_FLOAT_EQ(lobby()->getRootPanel()->getPositionX(), -7.f);
    // The root sits at -7, so adding 7 cancels it. Image_live then stands 100 points from the
    // right edge of the screen and getCoinFree 756, while Image_machine at 7 lands on the left
    // edge.
    EXPECT_FLOAT_EQ(w("Image_live")->getPositionX(), 1386.f + 7.f - 100.f);
    EXPECT_FLOAT_EQ(w("getCoinFree")->getPositionX(), 1386.f + 7.f - 756.f);
    EXPECT_FLOAT_EQ(w("Image_chest")->getPositionX(), 129.f);
    EXPECT_FLOAT_EQ(w("Image_machine")->getPositionX(), 7.f);
    EXPECT_TRUE(under("Button_chest", "Image_20")->isVisible());   // offset above -116
    // Every widget of the layout wired to onClick carries a tag above 3.
    for (const char* name : {"Button_facebook", "Button_live", "Button_vip", "Button_chest", "Button_chest_reel",
                             "Button_mail", "getCoinFree", "Image_machine"}) {
        Widget* b = w(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->hasTouchEventListener()) << name;
        // The card buttons carry their machine index 0 to 3 as the tag. Tags above 3 keep the
        // layout's own buttons apart from them.
        EXPECT_GT(b->getTag(), 3) << name;
    }
}

// An announcement or at least one activity widens the area once, by 310 points: the reward button
// moves from 250 to 560 and the first card from 520 to 830. Further activities add no width,
// because they share the area. Each activity waits for a package named after its id, while the
// announcement waits for none.
TEST_F(LobbyTest, ActivityAreaDecidesWhereTheRewardButtonAndTheFirstCardSit) {
    struct Case {
        bool announcement;
        std::vector<int> activities;
        float rewardX, firstCardX;
        int width;
        std::vector<std::string> awaited;
    } cases[] = {
        {false, {}, 250, 520, 200, {}},
        {true, {}, 560, 830, 510, {}},
        {false, {7}, 560, 830, 510, {"act_7"}},
        {true, {3, 9}, 560, 830, 510, {"act_3", "act_9"}},
    };
    start();
    for (const auto& c : cases) {
        // The hook refers to the loop's current case, so it is installed anew before each rebuild
        // that reads it.
        CWinGameMain::hooks().announcementAvailable = [&c] { return c.announcement; };
        player()->setActivityListVec(std::vector<ActivityData>(c.activities.begin(), c.activities.end()));
        rebuild();
        SCOPED_TRACE(std::to_string(c.announcement) + " with " + std::to_string(c.activities.size()));
        EXPECT_FLOAT_EQ(w("rewardBtn")->getPositionX(), c.rewardX);
        EXPECT_FLOAT_EQ(w("rewardBtn")->getPositionY(), 267.f);
        EXPECT_FLOAT_EQ(w("machine0")->getPositionX(), c.firstCardX);
        // Cards stand 341 points apart, so the fourth is three steps from the first.
        EXPECT_FLOAT_EQ(w("machine3")->getPositionX(), c.firstCardX + 3 * 341.f);
        EXPECT_EQ(lobby()->getActivityWidth(), c.width);
        EXPECT_EQ(lobby()->getActivityResNames(), c.awaited);
        EXPECT_EQ(w("Panel_activity") != nullptr, c.announcement || !c.activities.empty());
        auto* view = dynamic_cast<engine::ui::ScrollView*>(w("ScrollView_machine"));
        // The scrolled width is the activity area plus 1544 for the cards: 200 + 1544 = 1744
        // without activities. The visible width stays at 1386.
        EXPECT_FLOAT_EQ(view->getInnerContainerSize().width, c.width + 1544.f);
        EXPECT_FLOAT_EQ(view->getContentSize().width, 1386.f);
        EXPECT_FLOAT_EQ(lobby()->getMachineFirstStartBtnPosition().x, c.firstCardX);
        EXPECT_FLOAT_EQ(lobby()->getMachineFirstStartBtnPosition().y, 295.f);
    }
}

// Card i opens at level 10 * i, so level 29 still locks card 3 and level 30 opens it. Each level
// above a card's opening level lights one of its ten stars: level 25 on card 2 gives 25 - 20 = 5.
// A card that is locked or has just opened shows none.
TEST_F(LobbyTest, VideoCardsShowStartOrLockAndStarsByLevel) {
    struct Case {
        short level;
        std::vector<bool> startButtons;   // per card
        int litCard;                      // card whose stars are checked
        std::vector<bool> lit;
    } cases[] = {
        {0, {true, false, false, false}, 0, {false, false, false, false, false, false, false, false, false, false}},
        {10, {true, true, false, false}, 0, {true, true, true, true, true, true, true, true, true, true}},
        {25, {true, true, true, false}, 2, {true, true, true, true, true, false, false, false, false, false}},
        {29, {true, true, true, false}, 3, {false, false, false, false, false, false, false, false, false, false}},
        {30, {true, true, true, true}, 3, {false, false, false, false, false, false, false, false, false, false}},
    };
    start();
    for (const auto& c : cases) {
        player()->setLevel(c.level);
        // Buttons, locks and stars are made when the lobby is built, so each new level needs a
        // rebuild before it can be checked.
        rebuild();
        SCOPED_TRACE(c.level);
        for (int i = 0; i < 4; ++i) {
            Widget* card = w("machine" + std::to_string(i));
            ASSERT_NE(card, nullptr);
            Widget* startBtn = card->seekByName("startBtn");
            Widget* disable = card->seekByName("disable");
            EXPECT_EQ(startBtn != nullptr, c.startButtons[i]) << i;
            EXPECT_EQ(disable != nullptr, !c.startButtons[i]) << i;
            EXPECT_EQ(card->seekByName("lock") != nullptr, !c.startButtons[i]) << i;
            EXPECT_EQ(card->seekByName("unlock") != nullptr, !c.startButtons[i]) << i;
            // A card has either startBtn or disable, and both carry the machine index. A tap on a
            // locked card can thus name its machine too.
            Widget* tagged = startBtn ? startBtn : disable;
            EXPECT_EQ(tagged->getTag(), i);
            EXPECT_EQ(card->seekByName("firstMachine")->getTag(), i);
        }
        Widget* picture = w("machine" + std::to_string(c.litCard))->seekByName("machineImg");
        for (int k = 0; k < 10; ++k) {
            Widget* star = picture->seekByName("star" + std::to_string(k));
            ASSERT_NE(star, nullptr);
            EXPECT_EQ(texture(star) == "ui/gameMain/star.png", c.lit[k]) << k;
            // Stars 0 to 4 form the upper row and 5 to 9 the lower one.
            EXPECT_FLOAT_EQ(star->getPositionY(), k < 5 ? -180.f : -202.f);
        }
    }
}

// A classic card is open if its level is reached or its flag is set. The first three levels are
// 10, 15 and 20, and the fourth card opens by its flag in these cases. At level 1 with flags 0 and
// 2 set, cards 1 and 3 remain locked.
TEST_F(LobbyTest, ClassicCardsCarryLocksByLevelAndFlag) {
    struct Case {
        short level;
        std::vector<bool> flags;
        std::vector<bool> locked;
    } cases[] = {
        {9, {false, false, false, false}, {true, true, true, true}},
        {10, {false, false, false, false}, {false, true, true, true}},
        {14, {false, false, false, false}, {false, true, true, true}},
        {15, {false, false, false, false}, {false, false, true, true}},
        {20, {false, false, false, true}, {false, false, false, false}},
        {1, {true, false, true, false}, {false, true, false, true}},
    };
    // There are three texts for four cards. The fourth lock shows a gem instead of a level, and
    // the branch on i below keeps it from reading past the array.
    const char* texts[] = {"Lv10", "Lv15", "Lv20"};
    start();
    CMachineManager* m = CMachineManager::sharedMachineManager();
    for (const auto& c : cases) {
        player()->setLevel(c.level);
        m->setClassicFirstUnlock(c.flags[0]);
        m->setClassicSecondUnlock(c.flags[1]);
        m->setClassicThirdUnlock(c.flags[2]);
        m->setClassicFourUnlock(c.flags[3]);
        rebuild();
        SCOPED_TRACE(c.level);
        EXPECT_EQ(lobby()->getClassicJackpots().size(), 4u);
        // The fifth child counted at the end has no classic name, so a search for classic4 finds
        // nothing.
        EXPECT_EQ(w("classic4"), nullptr);
        for (int i = 0; i < 4; ++i) {
            Widget* card = w("classic" + std::to_string(i));
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->seekByName("classicBtn")->getTag(), i);
            EXPECT_EQ(card->seekByName("lock") != nullptr, c.locked[i]) << i;
            if (!c.locked[i]) continue;
            if (i < 3) {
                auto* label = dynamic_cast<engine::ui::TextBMFont*>(card->seekByName("lockLevel"));
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->getString(), texts[i]);
            } else {
                EXPECT_EQ(texture(card->seekByName("lockGem")), "ui/menu_top/gem.png");
            }
        }
    }
    // The placeholder card: a fifth card with only the sign and the lock.
    auto* view = dynamic_cast<engine::ui::ScrollView*>(w("ScrollView_classic"));
    ASSERT_EQ(view->getChildrenCount(), 5u);
    // 1250 wide, but never narrower than the view itself.
    EXPECT_FLOAT_EQ(view->getInnerContainerSize().width, 1386.f);
    EXPECT_FLOAT_EQ(view->getContentSize().height, 730.f);
}

// Level 5 is below the first classic's level 10, so a tap on the switch asks the server for
// classic 0 and leaves the rows where they are. From level 10 on, the same button slides the rows.
TEST_F(LobbyTest, RowSwitchAsksForTheFirstClassicWhileLockedAndSlidesOtherwise) {
    player()->setLevel(5);
    start();
    Widget* sw = w("Image_machine");
    EXPECT_EQ(texture(sw), "ui/gameMain/classic_lock.png");
    ASSERT_TRUE(driver->tapNode(sw));
    ASSERT_EQ(sentCmds(), std::vector<short>{1001});
    EXPECT_EQ(sent[0].body.getChar(), 0);
    EXPECT_TRUE(loadingShown());
    EXPECT_FALSE(lobby()->isClassicShown());

    // Reaching level 10 unlocks the switch on the level event.
    CWinLoadingPanel::getSharedPtr()->removeFromParent();
    player()->setLevel(10);
    // The event alone refreshes the switch. No rebuild is needed, and the sw pointer remains
    // valid.
    engine::EventBus::getInstance().post("update_level_exp_event");
    EXPECT_EQ(texture(sw), "ui/gameMain/machine2.png");
    ASSERT_TRUE(driver->tapNode(sw));
    EXPECT_TRUE(lobby()->isModelMoving());
    EXPECT_TRUE(lobby()->isClassicShown());
    EXPECT_EQ(texture(sw), "ui/gameMain/machine1.png");
    // If this tap counted, it would flip the row back and isClassicShown would read false.
    ASSERT_TRUE(driver->tapNode(sw));   // ignored while sliding
    EXPECT_TRUE(lobby()->isClassicShown());
    // The slide is over within 0.6 seconds. Until then the moving flag blocks the switch.
    driver->stepSeconds(0.6f);
    EXPECT_FALSE(lobby()->isModelMoving());
    EXPECT_FLOAT_EQ(w("ScrollView_classic")->getPositionX(), 7.f);
    // A slide to the right carries the video row past its cards and the activity area: 7 + 1544 +
    // 200 = 1751.
    EXPECT_FLOAT_EQ(w("ScrollView_machine")->getPositionX(), 200.f + 7.f + 1544.f);
    EXPECT_FLOAT_EQ(w("ScrollView_classic")->getPositionY(), 165.f);
    EXPECT_EQ(sentCount(1001), 1u);

    // The row last shown survives a rebuild.
    rebuild();
    EXPECT_TRUE(lobby()->isClassicShown());
    EXPECT_FLOAT_EQ(w("ScrollView_classic")->getPositionX(), 7.f);
    // Built in this state, the hidden video row is parked at 1551, without the 200 of the activity
    // area that the slide added. Both places are off the screen.
    EXPECT_FLOAT_EQ(w("ScrollView_machine")->getPositionX(), 1544.f + 7.f);
    ASSERT_TRUE(driver->tapNode(w("Image_machine")));
    driver->stepSeconds(0.6f);
    EXPECT_FALSE(lobby()->isClassicShown());
    EXPECT_FLOAT_EQ(w("ScrollView_machine")->getPositionX(), 7.f);
    // The hidden classic row is parked on the left side, at -1137.
    EXPECT_FLOAT_EQ(w("ScrollView_classic")->getPositionX(), -7.f - 1130.f);
}

TEST_F(LobbyTest, ChestFollowsTheCollectCountAndTheTimeLeft) {
    struct Case {
        int n, t;
        bool button, buttonTouch, reel, reelTouch, lock, progress;
        const char* bar;     // bar texture when the progress shows
        float percent;
        const char* text;
    } cases[] = {
        {3, -1, true, true, false, false, false, false, nullptr, 0, nullptr},
        {8, -1, false, false, true, true, false, false, nullptr, 0, nullptr},
        {9, 50, false, false, true, true, false, false, nullptr, 0, nullptr},
        {2, 600, false, false, false, false, true, true, "ui/gameMain/collectPro.png", 1200.f / 1800.f * 100.f,
         "00:10:00"},
        {8, 100, false, false, true, false, false, true, "ui/gameMain/collectProReel.png", 7100.f / 7200.f * 100.f,
         "00:01:40"},
        {0, 0, false, false, false, false, true, true, "ui/gameMain/collectPro.png", 100.f, "00:00:00"},
    };
    start();
    Widget* chest = w("Image_chest");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.t));
        setCollect(c.n, c.t);
        // The chest is refreshed by the lobby's frame update, so parsing alone changes nothing on
        // screen.
        driver->stepFrames(1);
        Widget* button = chest->seekByName("Button_chest");
        Widget* reel = chest->seekByName("Button_chest_reel");
        EXPECT_EQ(button->isVisible(), c.button);
        EXPECT_EQ(button->isTouchEnabled(), c.buttonTouch);
        EXPECT_EQ(reel->isVisible(), c.reel);
        EXPECT_EQ(reel->isTouchEnabled(), c.reelTouch);
        EXPECT_EQ(chest->seekByName("Image_chest_lock")->isVisible(), c.lock);
        EXPECT_EQ(chest->seekByName("Image_progress")->isVisible(), c.progress);
        // Bar, percentage and text are compared only in the waiting cases. The others have no
        // expected bar.
        if (c.bar) {
            auto* bar = dynamic_cast<engine::ui::LoadingBar*>(chest->seekByName("ProgressBar_collect"));
            EXPECT_EQ(bar->getTextureFile(), c.bar);
            EXPECT_NEAR(bar->getPercent(), c.percent, 0.01);
            auto* label = dynamic_cast<engine::ui::TextBMFont*>(chest->seekByName("BitmapLabel_collect"));
            EXPECT_EQ(label->getString(), c.text);
        }
        // Mark k is lit when at least k collections are done, so a count of 9 lights all nine.
        for (int k = 1; k <= 9; ++k)
            EXPECT_EQ(chest->seekByName("Image_collect" + std::to_string(k))->isVisible(), c.n >= k) << k;
    }
}

TEST_F(LobbyTest, EveryPartOfAVideoCardAsksForItsMachineBehindTheVeil) {
    // Level 15 opens cards 0 and 1 and locks card 2, which gives the table a start button and a
    // disable part to tap.
    player()->setLevel(15);
    start();
    struct Case {
        int card;
        const char* part;
    } cases[] = {{0, "firstMachine"}, {1, "startBtn"}, {2, "disable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        sent.clear();
        Widget* part = w("machine" + std::to_string(c.card))->seekByName(c.part);
        ASSERT_NE(part, nullptr);
        ASSERT_TRUE(driver->tapNode(part));
        ASSERT_EQ(sentCmds(), std::vector<short>{11});
        // A locked card sends the same request as an open one. The reply decides what follows: a
        // selection or an unlock offer.
        EXPECT_EQ(sent[0].body.getChar(), c.card);
        EXPECT_TRUE(loadingShown());
        // While the veil is up a second tap reaches nothing.
        ASSERT_TRUE(driver->tapNode(part));
        // The second tapNode returned true although no request came of it. Its result says that
        // the tap was made, not that the node received it.
        EXPECT_EQ(sent.size(), 1u);
        // No reply arrives in this test, so the veil is taken down directly before the next part
        // is tapped.
        lobby()->setLoadingPanel(false);
        EXPECT_EQ(CWinLoadingPanel::getSharedPtr()->getParent(), nullptr);
    }
}

TEST_F(LobbyTest, DraggingACardSlidesTheRowSoTheLastCardCanBeTapped) {
    // Level 30 opens card 3, so the last card has a start button to look for.
    player()->setLevel(30);
    start();
    const float width = engine::Director::getInstance()->getWinSize().width;
    Widget* last = under("machine3", "startBtn");
    Widget* first = under("machine0", "firstMachine");
    ASSERT_NE(last, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_GT(Helper::worldCenter(last).x, width) << "the last card starts beyond the screen's edge";
    // A tap at its place reaches nothing.
    driver->tapNode(last);
    EXPECT_TRUE(sent.empty());

    const engine::Vec2 from = Helper::worldCenter(first);
    driver->press(from);
    // The drag is made in two moves, as a finger would report it, before the release at the far
    // end.
    driver->move(from - engine::Vec2(200, 0));
    driver->move(from - engine::Vec2(width * 0.6f, 0));
    driver->release(from - engine::Vec2(width * 0.6f, 0));
    driver->stepFrames(1);
    EXPECT_TRUE(sent.empty()) << "a drag is not a tap on the card it started on";
    // Without activities the row is 1744 wide in a view of 1386, which leaves 358 points of
    // scrolling. The fourth card stands at 520 + 3 * 341 = 1543 and can come in to about 1185,
    // well left of the limit.
    ASSERT_LT(Helper::worldCenter(last).x, width - 80.f) << "the row slid the last card into view";

    ASSERT_TRUE(driver->tapNode(last));
    ASSERT_EQ(sentCmds(), std::vector<short>{11});
    EXPECT_EQ(sent[0].body.getChar(), 3);
}

// The order is request, reply, queue, open. The tap sends 11 and raises the veil, and the reply
// queues a download and drops the veil. Later frames copy the progress onto the card, and the
// frame after success opens the machine.
TEST_F(LobbyTest, VideoSelectionDownloadsThePackageWithProgressThenOpensTheMachine) {
    start();
    Widget* card = w("machine1");
    ASSERT_TRUE(driver->tapNode(card->seekByName("startBtn")));
    ASSERT_EQ(sentCmds(), std::vector<short>{11});
    EXPECT_EQ(sent[0].body.getChar(), 1);
    EXPECT_TRUE(loadingShown());

    deliver(11, [](CMessage& m) { m.setChar(1); });
    ASSERT_EQ(lobby()->getLoadQueue().size(), 1u);
    // A reference into the lobby's queue, good only while the queue stays as it is. The checks on
    // it end before the next reply is delivered.
    const LoadMachine& rec = lobby()->getLoadQueue()[0];
    EXPECT_EQ(rec.kind, 11);
    EXPECT_EQ(rec.index, 1);
    EXPECT_EQ(rec.name, "machine_second");
    EXPECT_EQ(rec.card.get(), card);
    EXPECT_TRUE(rec.openWhenLoaded);
    EXPECT_FALSE(loadingShown());

    // A second tap while it downloads: the downloading notice, nothing queued.
    ASSERT_TRUE(driver->tapNode(card->seekByName("startBtn")));
    deliver(11, [](CMessage& m) { m.setChar(1); });
    EXPECT_EQ(lobby()->getLoadQueue().size(), 1u);
    EXPECT_EQ(CWinAlertPanel::getSharedPtr()->getParent(), desk()->getTipsLayer());
    // The server still answers the second request, so the lobby itself has to notice that the
    // package is already loading.
    EXPECT_EQ(CWinAlertPanel::getSharedPtr()->getType(), ALERT_LOADING);
    EXPECT_FALSE(loadingShown());

    driver->stepFrames(1);
    EXPECT_EQ(card->getChildByName("loadBar"), nullptr);   // nothing shown at 0 %
    package("machine_second")->onProgress(40);
    // onProgress only stores the value. The bar and its label are made by the lobby's next frame.
    driver->stepFrames(1);
    auto* bar = dynamic_cast<engine::ui::LoadingBar*>(card->getChildByName("loadBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->getPercent(), 40.f);
    auto* label = dynamic_cast<engine::ui::TextBMFont*>(card->getChildByName("bmLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "40%");
    // A video card gets four nodes for its download, found by these tags. They must be gone once
    // the download ends.
    for (int tag : {1122331, 1122332, 1122333, 1122334}) EXPECT_NE(card->getChildByTag(tag), nullptr) << tag;
    package("machine_second")->onProgress(75);
    driver->stepFrames(1);
    // The label pointer from before still holds the new text, so the label is updated in place and
    // not created again.
    EXPECT_EQ(label->getString(), "75%");

    // Without this reference the card would be freed with the lobby, and the tag checks below
    // would read a dead object.
    RefPtr<Widget> keep(card);   // the lobby is torn down when the machine opens
    package("machine_second")->onSuccess();
    driver->stepFrames(1);
    for (int tag : {1122331, 1122332, 1122333, 1122334}) EXPECT_EQ(card->getChildByTag(tag), nullptr) << tag;
    EXPECT_TRUE(lobby()->getLoadQueue().empty());
    EXPECT_EQ(desk()->getCurrentWinNodeType(), CWinDesktop::NODE_MACHINE);
    // Video index 1 opens game type 2, since types count from 1.
    EXPECT_EQ(machines[2]->getParent(), desk()->getGameLayer());
    EXPECT_FALSE(lobby()->isRunning());
}

// Video index i opens game type i + 1 and classic index i opens i + 5. Video machine 0 opens
// without any package, and the others open at once if loaded and are queued if not. A reply that
// arrives while a machine is on screen opens and queues nothing, and neither does the unknown
// index 7.
TEST_F(LobbyTest, SelectionAnswersByIndexAndScreen) {
    struct Case {
        short cmd;
        int index;
        bool leaveFirst;
        bool preloaded;
        int openedGame;   // 0: none
        bool queued;      // a record that opens the machine once loaded
    } cases[] = {
        {11, 0, false, false, 1, false},   {11, 3, false, true, 4, false},  {11, 2, false, false, 0, true},
        {11, 1, true, false, 0, false},    {1001, 1, false, false, 0, true}, {1001, 0, false, true, 5, false},
        {1001, 3, false, true, 8, false},  {1001, 2, true, false, 0, false}, {11, 7, false, false, 0, false},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cmd) + "/" + std::to_string(c.index) + (c.leaveFirst ? " off" : ""));
        // Brings the lobby back after a case that opened a machine or left the lobby on purpose.
        rebuild();
        if (c.preloaded) package(CWinGameMain::packageFor(c.cmd, c.index))->onSuccess();
        if (c.leaveFirst) desk()->changeGame(6);
        // Detaches all the stubs, including game 6 from leaving the lobby. Any stub with a parent
        // afterwards was opened by the reply.
        for (auto& m : machines) m.second->removeFromParent();
        deliver(c.cmd, [&](CMessage& m) { m.setChar(static_cast<char>(c.index)); });
        for (auto& m : machines)
            EXPECT_EQ(m.second->getParent() != nullptr, m.first == c.openedGame) << m.first;
        // The package name can be null for an index with no machine, which is why the search below
        // tests it first.
        const char* pkg = CWinGameMain::packageFor(c.cmd, c.index);
        // Entering the lobby also queues downloads that are still running from earlier cases, but
        // without the wish to open them. The search asks for openWhenLoaded so that those are not
        // mistaken for this reply's record.
        const LoadMachine* rec = nullptr;
        for (const auto& r : lobby()->getLoadQueue())
            if (pkg && r.name == pkg && r.openWhenLoaded) rec = &r;
        EXPECT_EQ(rec != nullptr, c.queued);
        if (!c.leaveFirst && !c.openedGame) {
            // When nothing opens, the player must still be in the lobby.
            EXPECT_TRUE(lobby()->isRunning());
        }
        if (rec) {
            EXPECT_EQ(rec->kind, c.cmd);
            EXPECT_EQ(rec->index, c.index);
            EXPECT_EQ(rec->card.get(), w((c.cmd == 11 ? "machine" : "classic") + std::to_string(c.index)));
        }
    }
}

TEST_F(LobbyTest, ClassicDownloadShowsTheSignAndPercentOnTheCard) {
    // Level 20 opens the first three classics, so the switch slides the rows instead of asking for
    // classic 0.
    player()->setLevel(20);
    start();
    ASSERT_TRUE(driver->tapNode(w("Image_machine")));
    // The classic card can be tapped once the slide has finished.
    driver->stepSeconds(0.6f);
    Widget* card = w("classic2");
    ASSERT_TRUE(driver->tapNode(card->seekByName("classicBtn")));
    ASSERT_EQ(sentCmds(), std::vector<short>{1001});
    EXPECT_EQ(sent[0].body.getChar(), 2);
    deliver(1001, [](CMessage& m) { m.setChar(2); });
    ASSERT_EQ(lobby()->getLoadQueue().size(), 1u);
    EXPECT_EQ(lobby()->getLoadQueue()[0].name, "slot_ninja");
    package("slot_ninja")->onProgress(55);
    driver->stepFrames(1);
    Widget* sign = dynamic_cast<Widget*>(card->getChildByName("loadBar"));
    ASSERT_NE(sign, nullptr);
    // Classic cards use a sign and a percentage in place of the video card's bar. They share tags
    // 1122333 and 1122334 with it, but have nothing under 1122331.
    EXPECT_EQ(sign->getTag(), 1122333);
    EXPECT_EQ(sign->getChildrenCount(), 2u);   // the download sign's two pictures
    auto* label = dynamic_cast<engine::ui::TextBMFont*>(card->getChildByName("proLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "55%");
    EXPECT_EQ(card->getChildByTag(1122331), nullptr);
    // Keeps the card alive past the closing of the lobby, for the two tag checks after the package
    // has loaded.
    RefPtr<Widget> keep(card);
    package("slot_ninja")->onSuccess();
    driver->stepFrames(1);
    EXPECT_EQ(card->getChildByTag(1122333), nullptr);
    EXPECT_EQ(card->getChildByTag(1122334), nullptr);
    // Classic index 2 is game type 5 + 2 = 7.
    EXPECT_EQ(machines[7]->getParent(), desk()->getGameLayer());
}

TEST_F(LobbyTest, EnteringAgainRequeuesRunningDownloadsOntoTheNewCards) {
    // Two lookups below leave packages loading and the third package is finished at once. The
    // rebuild should therefore queue two records and skip the finished one.
    start();
    package("machine_third");
    package("classic_third");
    package("machine_four")->onSuccess();
    rebuild();
    const auto& queue = lobby()->getLoadQueue();
    // Video packages come before classic ones, and each record points at the card of the new
    // layout, not at one from before the rebuild.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].name, "machine_third");
    EXPECT_EQ(queue[0].card.get(), w("machine2"));
    EXPECT_EQ(queue[1].name, "classic_third");
    EXPECT_EQ(queue[1].kind, 1001);
    EXPECT_EQ(queue[1].card.get(), w("classic1"));
    // The wish to open a machine belongs to a reply. A download picked up on entry finishes
    // silently and its record is dropped.
    for (const auto& r : queue) EXPECT_FALSE(r.openWhenLoaded);
    package("machine_third")->onSuccess();
    driver->stepFrames(1);
    EXPECT_EQ(lobby()->getLoadQueue().size(), 1u);
    EXPECT_TRUE(lobby()->isRunning());   // not opened: nobody asked for it
}

// The carousel waits for every activity package, then turns a page every 120 updates. The jackpot
// request goes out every 150. The test counts frames exactly, so an added step or tap shifts each
// check after it.
TEST_F(LobbyTest, JackpotPollAndCarouselRunOnTheirFrames) {
    CWinGameMain::hooks().announcementAvailable = [] { return true; };
    player()->setActivityListVec({5, 6});
    start();
    EXPECT_TRUE(lobby()->getPages().empty());
    package("act_5")->onSuccess();
    driver->stepFrames(1);
    EXPECT_TRUE(lobby()->getPages().empty());   // act_6 still awaited
    package("act_6")->onSuccess();
    driver->stepFrames(1);
    ASSERT_EQ(lobby()->getPages().size(), 3u);
    EXPECT_EQ(lobby()->getPageCount(), 3);
    // The announcement comes first, followed by the activities in list order, each tagged with its
    // id.
    EXPECT_EQ(lobby()->getPages()[0]->getName(), "actionBtn1");
    EXPECT_EQ(lobby()->getPages()[1]->getTag(), 5);
    EXPECT_EQ(lobby()->getPages()[2]->getTag(), 6);
    // Until the first turn all the pages are visible, and the marker stands on the last one.
    for (Widget* p : lobby()->getPages()) EXPECT_TRUE(p->isVisible());
    // Markers are 20 points apart around -1, so three pages sit at -21, -1 and 19.
    EXPECT_FLOAT_EQ(lobby()->getPageMarker()->getPositionX(), -1.f - 20.f + 40.f);
    // Two frames have been stepped and the count reads 3, one ahead of the steps. After 117 more
    // it reads 120, and the turn happens in the step after that.
    EXPECT_EQ(lobby()->getFrameCount(), 3);

    driver->stepFrames(117);   // update 120 is the next one
    EXPECT_TRUE(lobby()->getPages()[2]->isVisible());
    driver->stepFrames(1);
    // One row for each turn: the first shows page 0, the second page 1.
    const std::vector<bool> expected[] = {{true, false, false}, {false, true, false}};
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(lobby()->getPages()[k]->isVisible(), expected[0][k]) << k;
    EXPECT_FLOAT_EQ(lobby()->getPageMarker()->getPositionX(), -21.f);
    EXPECT_EQ(sentCount(1003), 0u);
    driver->stepFrames(29);
    EXPECT_EQ(sentCount(1003), 0u);
    driver->stepFrames(1);   // update 150
    EXPECT_EQ(sentCount(1003), 1u);
    driver->stepFrames(90);  // update 240
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(lobby()->getPages()[k]->isVisible(), expected[1][k]) << k;
    EXPECT_FLOAT_EQ(lobby()->getPageMarker()->getPositionX(), -1.f);

    // Only the page on show takes the tap: activity 5 asks for its detail.
    ASSERT_TRUE(driver->tapNode(lobby()->getPages()[1]));
    ASSERT_EQ(sentCount(115), 1u);
    EXPECT_EQ(sent.back().body.getInt(), 5);

    // The tap takes frame time of its own, so 59 further steps are enough to get from update 240
    // to 300.
    driver->stepFrames(59);  // update 300
    EXPECT_EQ(sentCount(1003), 2u);
    // The jackpot request carries no data.
    EXPECT_EQ(sent.back().body.getRemaining(), 0);
}

// A detail whose window type has no window here: a kind-2 activity takes the
// player to the machine it features (the server answers with it or its unlock
// offer), any other shows its text and time left; the lucky chest opens.
TEST_F(LobbyTest, AnActivityDetailAlwaysOpensSomething) {
    RefPtr<StubWin> chest = StubWin::make("chest");
    // Window type 3 is the only one registered here. Types 6, 9 and 0 in the table have none and
    // must fall back to something else.
    CWinDesktop::setActivityWindow(3, [&] { return chest.get(); });
    player()->setActivityListVec({2, 4, 6, 8});
    start();
    // The body depends on the kind. Kind 0 ends after the window type. The others go on with a
    // char, the time left and the window type, then kind 1 adds a text and kind 2 the machine. The
    // reader follows the same branches, so the order must match.
    auto detail = [](int id, int kind, int window, const std::string& text, int machineKind, int machineIndex) {
        deliver(cmd::in::ActivityDetail, [&](CMessage& m) {
            m.setInt(id);
            m.setChar(static_cast<char>(kind));
            if (kind == 0) {
                m.setInt(window);
                return;
            }
            m.setChar(1);
            // The time is in milliseconds: 90000 is the 00:01:30 shown in the notice.
            m.setLong(90000);
            m.setInt(window);
            if (kind == 1) {
                m.setString(text);
                m.setChar(1);
                m.setInt(20);
            } else {
                m.setInt(40);
                m.setChar(static_cast<char>(machineKind));
                m.setShort(static_cast<short>(machineIndex));
            }
        });
    };
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    const struct {
        int id, kind, window;
        const char* text;
        int machineKind, machineIndex;
        short sentCommand;  // 0: none
        const char* alertText;  // nullptr: no alert
    } cases[] = {
        {2, 1, 6, "Tournament week", 0, 0, 0, "Tournament week - ends in 00:01:30"},
        {4, 0, 0, "", 0, 0, 0, "This event is on now"},
        {6, 2, 0, "", 1, 2, 1001, nullptr},
        {8, 2, 9, "", 0, 3, 11, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The alert is shared and stays up until it is removed, so it is taken off before each
        // case to tell a new alert from an old one.
        alert->removeFromParent();
        sent.clear();
        detail(c.id, c.kind, c.window, c.text, c.machineKind, c.machineIndex);
        if (c.sentCommand) {
            // Machine kind 1 asks with the classic command 1001 and kind 0 with the video command
            // 11.
            ASSERT_EQ(sentCmds(), std::vector<short>{c.sentCommand});
            EXPECT_EQ(sent[0].body.getChar(), c.machineIndex);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(alert->getParent() != nullptr, c.alertText != nullptr);
        if (c.alertText) {
            EXPECT_EQ(alert->getType(), ALERT_TEXT);
            EXPECT_EQ(alert->getString(), c.alertText);
        }
        EXPECT_EQ(chest->getParent(), nullptr);
    }
    alert->removeFromParent();
    // The activity that showed a text above now names a registered window. The window type
    // decides, not the activity's id.
    detail(2, 0, 3, "", 0, 0);
    EXPECT_NE(chest->getParent(), nullptr) << "the lucky chest is the window of type 3";
    EXPECT_EQ(alert->getParent(), nullptr);
}

// A new day told while the lobby is on screen (306 {0, day, wheel}) queues the
// day's panels as an entry would; told in a machine it waits for the lobby
// button (state 0). The collection's own 306 {2} changes nothing more.
TEST_F(LobbyTest, ANewDayToldInTheLobbyQueuesItsPanels) {
    // Created before start, so the hooks are in place when the lobby is first entered.
    BonusPanels panels;
    const std::vector<int>& counts = panels.counts;
    const std::vector<int>& models = panels.models;
    // State 2 means the day's panels have been dealt with, so the first entry queues nothing and
    // the lists start empty.
    player()->setDailyBonusState(2);
    player()->setDailyBonusCount(1);
    player()->setIsFreeDailyTurntable(false);
    start();
    EXPECT_TRUE(counts.empty());
    deliver(cmd::in::DailyBonus, [](CMessage& m) {
        m.setChar(0);
        m.setChar(3);
        m.setBool(true);
    });
    // The message brings state 0, but the lobby is on screen, so the panels are queued at once and
    // the state moves on to 2.
    EXPECT_EQ(player()->getDailyBonusState(), 2);
    EXPECT_EQ(counts, std::vector<int>{3});
    // The wheel is opened with model 2 for the free daily turn.
    EXPECT_EQ(models, std::vector<int>{2});
    EXPECT_EQ(desk()->getDelayTipCount(), 2u);
    // The first char decides how much follows. State 2 stands alone, so count and wheel flag have
    // to keep their values.
    deliver(cmd::in::DailyBonus, [](CMessage& m) { m.setChar(2); });
    EXPECT_EQ(player()->getDailyBonusCount(), 3) << "a collection's answer carries only the state";
    EXPECT_TRUE(player()->getIsFreeDailyTurntable());
    EXPECT_EQ(counts.size(), 1u);

    desk()->changeGame(1);   // a machine: the state waits for the lobby button
    deliver(cmd::in::DailyBonus, [](CMessage& m) {
        m.setChar(0);
        m.setChar(4);
        m.setBool(false);
    });
    // Count and flag are stored even in a machine. State 0 marks the panels as still to come, and
    // no panel is asked for yet.
    EXPECT_EQ(player()->getDailyBonusState(), 0);
    EXPECT_EQ(player()->getDailyBonusCount(), 4);
    EXPECT_FALSE(player()->getIsFreeDailyTurntable());
    EXPECT_EQ(counts.size(), 1u);
}

TEST_F(LobbyTest, ClassicJackpotLabelsShowTheLobbyJackpotsAtTheHighestBet) {
    start();
    // Two values from 204 are in place before the four of 1003 arrive, and the labels must show
    // the latter.
    deliver(204, [](CMessage& m) {
        m.setChar(2);
        m.setInt(1000);
        m.setInt(5000);
    });
    deliver(1003, [](CMessage& m) {
        m.setChar(4);
        for (int v : {1111, 2222, 3333, 4444}) m.setInt(v);
    });
    // The labels are filled by the frame update, not when the reply arrives.
    driver->stepFrames(1);
    const auto& labels = lobby()->getClassicJackpots();
    ASSERT_EQ(labels.size(), 4u);
    const char* expected[] = {"1111", "2222", "3333", "4444"};
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i]->getString(), expected[i]) << i;
        EXPECT_EQ(labels[i]->getParent(), w("classic" + std::to_string(i)));
    }
}

TEST_F(LobbyTest, OnePageCarouselKeepsItsPageAndTheMarkerAtMinusOne) {
    CWinGameMain::hooks().announcementAvailable = [] { return true; };
    start();
    // The announcement waits for no package, so its page exists right after the start.
    ASSERT_EQ(lobby()->getPages().size(), 1u);
    EXPECT_FLOAT_EQ(lobby()->getPageMarker()->getPositionX(), -1.f);
    // 240 updates cover two page turns. With one page each turn comes back to the same page, which
    // must stay visible and open to touch.
    driver->stepFrames(240);
    EXPECT_TRUE(lobby()->getPages()[0]->isVisible());
    EXPECT_TRUE(lobby()->getPages()[0]->isTouchEnabled());
    EXPECT_FLOAT_EQ(lobby()->getPageMarker()->getPositionX(), -1.f);
}

TEST_F(LobbyTest, ButtonsRouteToTheirFeature) {
    std::map<std::string, RefPtr<StubWin>> panels;
    std::vector<std::string> calls;
    // Creates a stub, keeps it alive in the map and returns a hook that hands out the same node
    // each time. That sameness lets the lobby see that a panel is already on screen.
    auto panel = [&](const std::string& name) {
        panels[name] = StubWin::make(name);
        StubWin* p = panels[name].get();
        return [p] { return static_cast<engine::Node*>(p); };
    };
    LobbyHooks& h = CWinGameMain::hooks();
    h.livePanel = panel("live");
    h.vipPanel = panel("vip");
    h.mailPanel = panel("mail");
    h.adPanel = panel("ad");
    h.announcementPanel = panel("news");
    h.announcementAvailable = [] { return true; };
    std::vector<int> models;
    panels["bonus"] = StubWin::make("bonus");
    h.collectBonusPanel = [&](int model) {
        models.push_back(model);
        return panels["bonus"].get();
    };
    h.openRewardPanel = [&] { calls.push_back("reward"); };
    h.socialLogin = [&] { calls.push_back("login"); };
    // Level 12 is above the tournament's limit of 10, so Button_live opens its panel in the table
    // below.
    player()->setLevel(12);
    start();

    struct Case {
        const char* widget;
        const char* panel;   // stub expected in the tips layer
        short cmd;           // request expected (0: none)
    } cases[] = {
        {"Button_live", "live", 0}, {"Button_vip", "vip", 0},      {"Button_mail", "mail", 0},
        {"getCoinFree", "ad", 0},   {"actionBtn1", "news", 0},     {"Button_chest", nullptr, 304},
        {"rewardBtn", nullptr, 0},  {"Button_facebook", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget);
        // Clears the last case's panel, since the checks count the children of the tips layer.
        desk()->getTipsLayer()->removeAllChildren();
        sent.clear();
        click(w(c.widget));
        if (c.panel) {
            ASSERT_EQ(desk()->getTipsLayer()->getChildrenCount(), 1u);
            EXPECT_EQ(desk()->getTipsLayer()->getChildren()[0], panels[c.panel].get());
            // The hook returns a node that already has a parent. Adding it again must be avoided,
            // so the count stays at one.
            click(w(c.widget));   // already shown: not added twice
            EXPECT_EQ(desk()->getTipsLayer()->getChildrenCount(), 1u);
        }
        EXPECT_EQ(sentCmds(), c.cmd ? std::vector<short>{c.cmd} : std::vector<short>{});
    }
    // The reward and login buttons call a function instead of adding a panel, and each was pressed
    // once, in table order.
    EXPECT_EQ(calls, (std::vector<std::string>{"reward", "login"}));

    // Eight collections open the wheel with model 0, five with model 1.
    for (int n : {8, 5}) {
        desk()->getTipsLayer()->removeAllChildren();
        player()->setCollectCount(static_cast<uint8_t>(n));
        click(w("Button_chest_reel"));
    }
    EXPECT_EQ(models, (std::vector<int>{0, 1}));

    // Below level 10 the tournament answers with its level notice.
    player()->setLevel(9);
    desk()->getTipsLayer()->removeAllChildren();
    click(w("Button_live"));
    EXPECT_EQ(CWinAlertPanel::getSharedPtr()->getParent(), desk()->getTipsLayer());
    EXPECT_EQ(CWinAlertPanel::getSharedPtr()->getType(), ALERT_LIVE_LEVEL);
    EXPECT_EQ(panels["live"]->getParent(), nullptr);
}

// The strip belongs to the test and is borrowed by the lobby, which hangs it below the screen at
// -220 and slides it to 0 on a tap.
TEST_F(LobbyTest, FriendStripSlidesUpOnceSocialDataIsThere) {
    RefPtr<StubWin> strip = StubWin::make("friends");
    int shown = 0;
    LobbyHooks& h = CWinGameMain::hooks();
    h.friendList = [&] { return strip.get(); };
    h.showFriends = [&] { ++shown; };
    player()->setIsFBDataInit(true);
    // An unusual x value, to show that the slide changes only the height.
    strip->setPositionX(40.f);
    start();
    EXPECT_EQ(strip->getParent(), lobby()->getRootPanel());
    EXPECT_EQ(strip->getLocalZOrder(), 10);
    EXPECT_FLOAT_EQ(strip->getPositionY(), -220.f);
    EXPECT_FALSE(under("Image_facebook", "tanImg")->isVisible());
    ASSERT_TRUE(driver->tapNode(w("Button_facebook")));
    EXPECT_TRUE(lobby()->isFriendListMoving());
    EXPECT_EQ(shown, 1);
    // The moving flag stops a second call, otherwise the friends would be asked for twice and the
    // slide would start over.
    lobby()->friendListMoveUp();   // already moving
    EXPECT_EQ(shown, 1);
    driver->stepSeconds(0.25f);
    EXPECT_FALSE(lobby()->isFriendListMoving());
    EXPECT_FLOAT_EQ(strip->getPositionY(), 0.f);
    EXPECT_FLOAT_EQ(strip->getPositionX(), 40.f);
    // A rebuild takes the strip over again, back at the bottom.
    rebuild();
    EXPECT_EQ(strip->getParent(), lobby()->getRootPanel());
    EXPECT_FLOAT_EQ(strip->getPositionY(), -220.f);
}

TEST_F(LobbyTest, BadgesFollowMailVipAndSocialEvents) {
    // The hooks read these two variables by reference, so a later change reaches the lobby the
    // next time it asks.
    int unread = 0;
    bool vipReward = true;
    LobbyHooks& h = CWinGameMain::hooks();
    h.unreadMailCount = [&] { return unread; };
    h.vipHasReward = [&] { return vipReward; };
    player()->m_vipLevel = 3;
    start();
    EXPECT_FALSE(under("Image_mail", "Image_mail_bg")->isVisible());
    EXPECT_FALSE(under("Image_mail", "AtlasLabel_mail")->isVisible());
    EXPECT_TRUE(under("Image_vip", "tanImg")->isVisible());
    EXPECT_EQ(texture(under("Image_vip", "Image_vip_level")), "ui/gameMain/vip3.png");
    EXPECT_TRUE(under("Image_facebook", "tanImg")->isVisible());

    unread = 4;
    // The event carries no number. The lobby asks the hook again, and shows background and count
    // while it is above zero.
    engine::EventBus::getInstance().post("mail_update_event");
    EXPECT_TRUE(under("Image_mail", "Image_mail_bg")->isVisible());
    auto* label = dynamic_cast<engine::ui::TextAtlas*>(under("Image_mail", "AtlasLabel_mail"));
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getString(), "4");
    unread = 0;
    engine::EventBus::getInstance().post("mail_update_event");
    EXPECT_FALSE(label->isVisible());

    player()->setIsFBDataInit(true);
    engine::EventBus::getInstance().post("facebook_state_update_event");
    EXPECT_FALSE(under("Image_facebook", "tanImg")->isVisible());
    vipReward = false;
    // The VIP badge is refreshed by a direct call here, not by an event.
    lobby()->updateVipTan();
    EXPECT_FALSE(under("Image_vip", "tanImg")->isVisible());

    // Off screen the lobby observes nothing and the VIP badge is left alone.
    desk()->changeGame(1);
    unread = 2;
    engine::EventBus::getInstance().post("mail_update_event");
    engine::EventBus::getInstance().post("update_level_exp_event");
    lobby()->showVip();
    EXPECT_EQ(lobby()->getRootPanel(), nullptr);
}

TEST_F(LobbyTest, DailyBonusStateOneQueuesItsPanels) {
    struct Case {
        bool freeWheel;
        size_t queued;
        std::vector<int> models;
    } cases[] = {{false, 1, {}}, {true, 2, {2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freeWheel);
        // New for each case, so its constructor installs new hooks and the lists start empty.
        BonusPanels panels;
        const std::vector<int>& counts = panels.counts;
        const std::vector<int>& models = panels.models;
        player()->setDailyBonusState(1);
        player()->setDailyBonusCount(4);
        player()->setIsFreeDailyTurntable(c.freeWheel);
        // The desktop is attached by the first case and entered again by the second. Both ways
        // into the lobby must queue the panels.
        if (!desk()->getParent()) start();
        else rebuild();
        // The state changes to 2 as soon as the panels are queued, which keeps the next entry from
        // queueing them twice.
        EXPECT_EQ(player()->getDailyBonusState(), 2);
        EXPECT_EQ(desk()->getDelayTipCount(), c.queued);
        EXPECT_EQ(counts, std::vector<int>{4});
        EXPECT_EQ(models, c.models);
        rebuild();   // state 2: nothing queued again
        EXPECT_EQ(counts.size(), 1u);
        // One panel is shown per frame and blocks the next, so show and clear are done twice for
        // the case with two. The queue must be empty before the next case compares its length.
        driver->stepFrames(1);   // the desktop shows the first one
        desk()->getTipsLayer()->removeAllChildren();
        driver->stepFrames(1);
        desk()->getTipsLayer()->removeAllChildren();
        EXPECT_EQ(desk()->getDelayTipCount(), 0u);
    }
}

// The machine manager reports an unlock to its listener, and the lobby answers by selecting that
// machine: kind 0 sends 11 and kind 1 sends 1001. Another kind sends nothing.
TEST_F(LobbyTest, UnlockSuccessAsksForTheMachineOfItsKind) {
    struct Case {
        int kind, index;
        std::vector<short> cmds;
    } cases[] = {{0, 2, {11}}, {1, 3, {1001}}, {2, 1, {}}};
    start();
    for (const auto& c : cases) {
        sent.clear();
        CMachineManager::sharedMachineManager()->listener().unlockMachineSuccess(c.kind, c.index);
        EXPECT_EQ(sentCmds(), c.cmds) << c.kind;
        if (!c.cmds.empty()) {
            EXPECT_EQ(sent[0].body.getChar(), c.index);
        }
    }
}

TEST_F(LobbyTest, UnlockOfferAndActivityEndReplies) {
    start();
    ASSERT_TRUE(driver->tapNode(w("machine2")->seekByName("startBtn")));
    EXPECT_TRUE(loadingShown());
    // The offer's reply takes the place of a selection, so it too has to remove the veil raised by
    // the tap.
    deliver(103, [](CMessage& m) {
        m.setChar(0);
        m.setChar(2);
        m.setShort(50);
    });
    EXPECT_FALSE(loadingShown());

    player()->setActivityDataState(3);
    Widget* before = lobby()->getRootPanel();
    // Holding the old root keeps its memory in use. A new root cannot then land at the same
    // address and make the comparison below fail by chance.
    RefPtr<Widget> keep(before);
    deliver(111, nullptr);
    EXPECT_EQ(player()->getActivityDataState(), 0);
    EXPECT_NE(lobby()->getRootPanel(), before);   // rebuilt
    EXPECT_TRUE(lobby()->isRunning());

    // The same reply inside a machine must leave that machine in the game layer.
    desk()->changeGame(3);
    deliver(111, nullptr);
    EXPECT_EQ(machines[3]->getParent(), desk()->getGameLayer());   // no lobby pulled over the machine
}

}  // namespace
