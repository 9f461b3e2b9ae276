// The top bar on the desktop through the headless driver: the coin
// count-up, gem and level texts, the experience bar and tip, the lobby
// button's lock, the spin lock of settings and VIP, the taps and the
// placement per game type and screen width.
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/base/Value.h"
#include "engine/media/ProgressTimer.h"
#include "engine/media/Shader.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::RefPtr;
using engine::ui::Widget;

// Sets the player the way a login does, by building the reply bytes and parsing them. The whole
// record is applied, so fields not named here fall back to LoginRecord's defaults, such as 0 gems;
// call it before setting single values.
void loginRecord(short level, int coins, const std::vector<int>& ladder) {
    tmtest::LoginRecord r;
    r.level = level;
    r.coins = coins;
    r.ladder = ladder;
    r.applyTo(CPlayer::sharedPlayer());
}

using tmtest::StubWindow;

// Puts the real bar on the real desktop, with stub windows for the lobby and the machine and stub
// panels behind the hooks. Tests change the player or post an event, step frames and read the
// widgets back by name.
class MenuTopTest : public tmtest::WindowFixture {
protected:
    void SetUp() override { start(engine::Size(1920.f, 1080.f)); }

    // Apart from SetUp so that the placement tests can choose another frame size. The order
    // counts: the device folder comes before anything that reads files, the player and the hooks
    // before the desktop enters the scene, since the bar shows the player's values from its first
    // frame.
    void start(const engine::Size& frame) {
        ASSERT_TRUE(openDevice("top"));
        CWinMenuTop::hooks() = MenuTopHooks();
        driver = std::make_unique<engine::test::HeadlessDriver>(frame);
        // The ladder is out of order on purpose: its largest value, 800, is not the last, so a
        // test that expects 800 tells the largest from the last.
        loginRecord(25, 1000, {100, 200, 800, 400});
        CPlayer* p = CPlayer::sharedPlayer();
        p->setGem(0);
        p->setCurrentExp(250);
        p->setTotalExp(1000);
        // State 1 offers no daily bonus on the way back to the lobby, so tests that only switch
        // screens get no extra panel.
        p->setDailyBonusState(1);
        CWinMenuTop::registerMenuTop();
        CWinDesktop::setGameWindow(GAME_TYPE_LOBBY, [] { return StubWindow::create("lobby"); });
        CWinDesktop::setGameWindow(GAME_TYPE_MACHINE_FIRST, [] { return StubWindow::create("machine"); });
        MenuTopHooks& h = CWinMenuTop::hooks();
        // This hook and those below that capture the fixture are held by the bar's class, which
        // outlives it; TearDown has to empty them.
        h.bonusGameOnScreen = [this] { return bonusOnScreen; };
        h.setPanel = [this] { return panel("set"); };
        h.vipPanel = [this] { return panel("vip"); };
        h.openChestPanel = [this] { return panel("chest"); };
        h.treasureLibraryPanel = [this] { return panel("vault"); };
        h.dailyBonusPanel = [this](int day) { return panel("daily" + std::to_string(day)); };
        h.collectBonusPanel = [this](int model) { return panel("wheel" + std::to_string(model)); };
        h.freeWheelDue = [this] { return wheelDue; };
        h.rewardBalanceBar = [] { return StubWindow::create("reward"); };
        CWinDesktop::attachToScene(driver->scene());
        driver->stepFrames(1);
    }

    // The desktop leaves the scene first, while the hooks and the driver still exist. Then the
    // hooks go, as they point into this fixture, and the driver goes before closeDevice(), which
    // expects it to be gone. The parent check covers a start that failed before the desktop was
    // attached.
    void TearDown() override {
        if (desk()->getParent()) desk()->removeFromParent();
        CWinMenuTop::hooks() = MenuTopHooks();
        driver.reset();
        closeDevice();
    }

    // Notes the request and returns a stub of the same name, so a test can check both that the
    // hook was called, through the list, and that the panel reached the tips layer, by name.
    engine::Node* panel(const std::string& name) {
        panels.push_back(name);
        return StubWindow::create(name);
    }

    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }
    static CWinMenuTop* bar() { return CWinMenuTop::sharedWinMenuTop(); }
    static Widget* w(const std::string& name) { return bar()->seek(name); }
    // The bar mixes two label classes, so both are tried. A missing widget or one of another class
    // gives "?", which makes the comparison fail with a readable message instead of crashing on a
    // null pointer.
    static std::string text(const std::string& name) {
        Widget* label = w(name);
        if (auto* bm = dynamic_cast<engine::ui::TextBMFont*>(label)) return bm->getString();
        if (auto* at = dynamic_cast<engine::ui::TextAtlas*>(label)) return at->getString();
        return "?";
    }
    // Greying is a change of shader, so comparing the widget's program with the cached grey one is
    // enough. The widget must exist.
    static bool grey(Widget* widget) {
        return widget->getGLProgram() == engine::ShaderCache::getInstance().getGLProgram(engine::ShaderCache::kGray);
    }
    void toMachine() {
        desk()->changeGame(GAME_TYPE_MACHINE_FIRST);
        driver->stepFrames(1);
    }
    // The event takes a raw pointer; the RefPtr keeps the flag alive until post() has returned and
    // then frees it.
    static void spinning(bool on) {
        RefPtr<engine::Bool> flag = engine::adoptRef(new engine::Bool(on));
        engine::EventBus::getInstance().post(CWinMenuTop::kSpiningEvent, flag.get());
    }
    // The event carries no amount: the bar reads the balance from the player, so it has to be set
    // before the post.
    static void gold(int coins) {
        CPlayer::sharedPlayer()->setGold(coins);
        engine::EventBus::getInstance().post(CWinMenuTop::kGoldEvent);
    }
    // Frames until the count-up stops (0 when it never ran).
    int framesToSettle() {
        // The limit of 1000 ends the loop if a count never stops, so the test fails on its numbers
        // instead of hanging.
        int frames = 0;
        while (bar()->isCounting() && frames < 1000) {
            driver->stepFrames(1);
            ++frames;
        }
        return frames;
    }

    // Names in the order the hooks were called. They pile up through a test, so loops over cases
    // clear the list first.
    std::vector<std::string> panels;
    bool bonusOnScreen = false;
    bool wheelDue = false;
    // Held by pointer because it is made only after the device is open, with the frame size asked
    // for, and must go in the middle of TearDown.
    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

TEST_F(MenuTopTest, SitsOnTheMenuLayerWithItsLayout) {
    ASSERT_EQ(bar()->getParent(), desk()->getMenuLayer());
    ASSERT_NE(bar()->getTouchGroup(), nullptr);
    EXPECT_EQ(bar()->getTouchGroup()->getTouchPriority(), -125);
    for (const char* name : {"Image_main_bg", "Image_machine_bg", "Image_set", "Button_set", "Image_lobby",
                             "Button_lobby", "Button_vip", "Image_vip", "Image_exp_bg", "Image_logo", "Image_exp",
                             "AtlasLabel_level", "BitmapLabel_gold", "BitmapLabel_gem", "BitmapLabel_need",
                             "BitmapLabel_39", "BitmapLabel_38", "BitmapLabel_40", "Image_chest",
                             "Image_treasure_library"})
        EXPECT_NE(w(name), nullptr) << name;
    Widget* root = bar()->getRootPanel();
    // The bar's layout is 1400 wide and centred, so on a screen narrower than that the offset is
    // negative: at a visible width of about 1386 it is about -7.
    const float o = (CWinDesktop::visibleWidth() - 1400.f) / 2.f;
    EXPECT_FLOAT_EQ(root->getPositionX(), o);
    EXPECT_FLOAT_EQ(root->getPositionY(), 780.f - root->getContentSize().height);
    EXPECT_FALSE(root->isTouchEnabled());
    EXPECT_EQ(text("BitmapLabel_gold"), "1,000");
    // 60 is the tip's resting place; the tap test below sees it move to 25 and back.
    EXPECT_FLOAT_EQ(w("Image_exp")->getPositionY(), 60.f);
}

// Whole division, then at least 1: a gap of 29 gives 0 and becomes 1, 59 gives 1, 60 gives 2. The
// last case has a gap of 4294967295, more than an int holds, so the subtraction needs a wider type
// to reach 143165576. No bar is needed, hence the plain TEST.
TEST(MenuTopStep, IsAThirtiethOfTheGapAndAtLeastOne) {
    struct Case {
        int shown, target, step;
    } cases[] = {{1000, 1029, 1}, {1000, 4000, 100}, {0, 1, 1},     {0, 59, 1},
                 {0, 60, 2},      {-5, 25, 1},       {0, INT_MAX, INT_MAX / 30}, {INT_MIN, INT_MAX, 143165576}};
    for (const Case& c : cases)
        EXPECT_EQ(CWinMenuTop::countStep(c.shown, c.target), c.step) << c.shown << " -> " << c.target;
}

// The step is fixed when the count starts, so the number of frames follows from it: 3000 at 100 a
// frame takes 30, but 45 at 1 a frame takes 45. A count can thus last longer than 30 frames.
TEST_F(MenuTopTest, MachineRiseCountsUpFrameByFrame) {
    struct Case {
        int target, step, frames;
        const char* afterOne;
        const char* last;
    } cases[] = {{1029, 1, 29, "1,001", "1,029"},
                 {4000, 100, 30, "1,100", "4,000"},
                 {1005, 1, 5, "1,001", "1,005"},
                 {1045, 1, 45, "1,001", "1,045"}};
    toMachine();
    for (const Case& c : cases) {
        // Brings the balance back to 1,000 for each case; as a fall or no change it shows at once,
        // without a count.
        gold(1000);
        ASSERT_FALSE(bar()->isCounting());
        ASSERT_EQ(text("BitmapLabel_gold"), "1,000");
        gold(c.target);
        EXPECT_TRUE(bar()->isCounting());
        EXPECT_EQ(bar()->getGoldStep(), c.step);
        driver->stepFrames(1);
        EXPECT_EQ(text("BitmapLabel_gold"), c.afterOne) << c.target;
        // The one added is the frame already stepped to read the first value.
        EXPECT_EQ(framesToSettle() + 1, c.frames) << c.target;
        EXPECT_EQ(bar()->getShownGold(), c.target);
        EXPECT_EQ(text("BitmapLabel_gold"), c.last);
    }
}

TEST_F(MenuTopTest, AFallOrNoChangeShowsTheBalanceAtOnce) {
    toMachine();
    for (int coins : {700, 700, 0}) {
        gold(coins);
        EXPECT_FALSE(bar()->isCounting()) << coins;
        EXPECT_EQ(bar()->getShownGold(), coins);
    }
    gold(1234567);
    framesToSettle();
    EXPECT_EQ(text("BitmapLabel_gold"), "1,234,567");
    // A fall in the middle of a count stops it on the new balance.
    gold(2000000);
    // Three frames into the rise the bar shows about 1,311,000 (765433 / 30 gives 25514 a frame),
    // so the fall to 5 meets a count that is really running.
    driver->stepFrames(3);
    gold(5);
    EXPECT_FALSE(bar()->isCounting());
    EXPECT_EQ(text("BitmapLabel_gold"), "5");
}

// In the lobby the rise waits for the coin effect, while on a machine it starts with the event.
// The text must stay at the old balance during the wait.
TEST_F(MenuTopTest, LobbyRisePlaysTheCoinEffectAndCountsOneSecondLater) {
    ASSERT_EQ(desk()->getCurrentWinNodeType(), CWinDesktop::NODE_LOBBY);
    gold(4000);
    EXPECT_FALSE(bar()->isCounting());
    EXPECT_EQ(text("BitmapLabel_gold"), "1,000");
    driver->stepSeconds(0.9f);
    EXPECT_FALSE(bar()->isCounting());
    EXPECT_EQ(bar()->getShownGold(), 1000);
    ASSERT_TRUE(driver->stepUntil([] { return bar()->isCounting(); }, 10));
    EXPECT_EQ(bar()->getGoldStep(), 100);
    // At most 30 and not exactly 30, because the frame in which the count started may already have
    // added its first step of 100.
    EXPECT_LE(framesToSettle(), 30);
    EXPECT_EQ(text("BitmapLabel_gold"), "4,000");
}

TEST_F(MenuTopTest, GemAndLevelTexts) {
    CPlayer* p = CPlayer::sharedPlayer();
    p->setGem(1234567);
    engine::EventBus::getInstance().post(CWinMenuTop::kGemEvent);
    EXPECT_EQ(text("BitmapLabel_gem"), "1,234,567");
    p->setLevel(40);
    p->setCurrentExp(1500);
    p->setTotalExp(12000);
    engine::EventBus::getInstance().post(CWinMenuTop::kLevelEvent);
    EXPECT_EQ(text("AtlasLabel_level"), "40");
    // The experience still missing: 12000 - 1500 = 10500, with the thousands separator. The two
    // dollar texts below have none.
    EXPECT_EQ(text("BitmapLabel_need"), "10,500");
    EXPECT_EQ(text("BitmapLabel_39"), "$100000");
    // 800 is the largest value of the ladder set in start(), though 400 stands last there.
    EXPECT_EQ(text("BitmapLabel_38"), "$800");
    EXPECT_EQ(text("BitmapLabel_40"), std::to_string(p->getMaxAutoSpin()));
}

TEST_F(MenuTopTest, ExperienceBarPercent) {
    engine::ProgressTimer* bar_ = bar()->getExpBar();
    ASSERT_NE(bar_, nullptr);
    EXPECT_EQ(bar_->getParent(), w("Image_exp_bg"));
    EXPECT_EQ(bar_->getType(), engine::ProgressTimer::Type::BAR);
    // A midpoint at 0,0 with a change rate of 0 in x and 1 in y makes the bar grow upwards from
    // its lower edge at full width.
    EXPECT_FLOAT_EQ(bar_->getMidpoint().x, 0.f);
    EXPECT_FLOAT_EQ(bar_->getMidpoint().y, 0.f);
    EXPECT_FLOAT_EQ(bar_->getBarChangeRate().x, 0.f);
    EXPECT_FLOAT_EQ(bar_->getBarChangeRate().y, 1.f);
    EXPECT_FLOAT_EQ(bar_->getPercentage(), 25.f);
    // Besides plain fractions, the cases hold the limits: a total of 0 gives 0 percent instead of
    // a division by zero, 2000 of 1000 stops at 100, and -5 of 100 stops at 0.
    struct Case {
        int current, total;
        float percent;
    } cases[] = {{0, 1000, 0.f}, {250, 1000, 25.f}, {1, 3, 100.f / 3.f}, {1000, 1000, 100.f},
                 {7, 0, 0.f},    {2000, 1000, 100.f}, {-5, 100, 0.f}};
    for (const Case& c : cases) {
        CPlayer::sharedPlayer()->setCurrentExp(c.current);
        CPlayer::sharedPlayer()->setTotalExp(c.total);
        engine::EventBus::getInstance().post(CWinMenuTop::kLevelEvent);
        EXPECT_NEAR(bar_->getPercentage(), c.percent, 1e-3) << c.current << "/" << c.total;
    }
    // Nothing still needed is shown as 0, never negative.
    EXPECT_EQ(text("BitmapLabel_need"), "105");
}

TEST_F(MenuTopTest, LevelEffectsShowOnlyDuringASpin) {
    EXPECT_FALSE(bar()->getLevelEffect()->isVisible());
    EXPECT_FALSE(bar()->getLevelNumberEffect()->isVisible());
    // The same event is posted twice, first at rest and then during a spin, so the flag alone
    // makes the difference. It must be posted before the level event, which reads it.
    engine::EventBus::getInstance().post(CWinMenuTop::kLevelEvent);
    EXPECT_FALSE(bar()->getLevelEffect()->isVisible());
    spinning(true);
    engine::EventBus::getInstance().post(CWinMenuTop::kLevelEvent);
    EXPECT_TRUE(bar()->getLevelEffect()->isVisible());
    EXPECT_TRUE(bar()->getLevelNumberEffect()->isVisible());
}

TEST_F(MenuTopTest, TipOpensOnTapAndClosesAfterThreeSeconds) {
    Widget* tip = w("Image_exp");
    ASSERT_TRUE(driver->tapNode(w("Image_exp_bg")));
    driver->stepSeconds(0.6f);
    EXPECT_FLOAT_EQ(tip->getPositionY(), 25.f);
    EXPECT_FLOAT_EQ(tip->getPositionX(), 700.f);
    // 3.1 s after the tap the tip is still out, so its three seconds do not simply run from the
    // tap; one second later it is back at rest.
    driver->stepSeconds(2.5f);
    EXPECT_FLOAT_EQ(tip->getPositionY(), 25.f);
    driver->stepSeconds(1.f);
    EXPECT_FLOAT_EQ(tip->getPositionY(), 60.f);
}

TEST_F(MenuTopTest, LobbyButtonRulesAreAppliedEveryTwentiethFrame) {
    struct Case {
        bool machine, spin, bonus, usable;
    } cases[] = {{true, false, false, true}, {true, true, false, false}, {true, false, true, false},
                 {true, true, true, false},  {false, false, false, false}};
    for (const Case& c : cases) {
        desk()->changeGame(c.machine ? GAME_TYPE_MACHINE_FIRST : GAME_TYPE_LOBBY);
        spinning(c.spin);
        bonusOnScreen = c.bonus;
        // Twenty frames in a row hold one check wherever the bar's frame counter stands, so every
        // case sees its own values applied. Only a machine with neither spin nor bonus leaves the
        // button usable.
        driver->stepFrames(20);
        Widget* button = w("Button_lobby");
        EXPECT_EQ(button->isTouchEnabled(), c.usable) << c.machine << c.spin << c.bonus;
        EXPECT_EQ(grey(button), !c.usable) << c.machine << c.spin << c.bonus;
        EXPECT_EQ(grey(w("Image_lobby")), !c.usable) << c.machine << c.spin << c.bonus;
    }
}

TEST_F(MenuTopTest, LobbyTapIsRefusedWhenABonusOpenedSinceTheLastCheck) {
    toMachine();
    driver->stepFrames(20);
    ASSERT_TRUE(w("Button_lobby")->isTouchEnabled());
    // Set with no frames stepped after it, so the button is still enabled from the last check. The
    // tap has to ask the hook itself, and on refusal it also locks the button without waiting for
    // the next check.
    bonusOnScreen = true;
    driver->tapNode(w("Button_lobby"));
    EXPECT_EQ(desk()->getCurrentWinNodeType(), CWinDesktop::NODE_MACHINE);
    EXPECT_EQ(sentCount(cmd::out::LobbyJackpots), 0u);
    EXPECT_TRUE(driver->logContains("back to the lobby refused"));
    EXPECT_FALSE(w("Button_lobby")->isTouchEnabled());
}

TEST_F(MenuTopTest, LobbyTapGoesBackAndOffersTheDailyBonus) {
    // Only state 0 offers the daily bonus: the panel gets the day count, 3, and the state moves to
    // 2. The free wheel comes second and only along with it, since state 1 with a wheel due opens
    // nothing.
    struct Case {
        int state;
        bool wheel;
        std::vector<std::string> panels;
        int stateAfter;
    } cases[] = {{0, false, {"daily3"}, 2}, {0, true, {"daily3", "wheel2"}, 2}, {1, true, {}, 1}, {2, false, {}, 2}};
    for (const Case& c : cases) {
        // Each case ends in the lobby, so the machine has to be entered again, with twenty frames
        // for the lobby button's rules to be applied.
        toMachine();
        driver->stepFrames(20);
        panels.clear();
        sent.clear();
        CPlayer::sharedPlayer()->setDailyBonusState(static_cast<uint8_t>(c.state));
        CPlayer::sharedPlayer()->setDailyBonusCount(3);
        wheelDue = c.wheel;
        ASSERT_TRUE(driver->tapNode(w("Button_lobby")));
        EXPECT_EQ(desk()->getCurrentWinNodeType(), CWinDesktop::NODE_LOBBY) << c.state;
        EXPECT_EQ(panels, c.panels) << c.state << c.wheel;
        EXPECT_EQ(CPlayer::sharedPlayer()->getDailyBonusState(), c.stateAfter);
        EXPECT_EQ(sentCount(cmd::out::LobbyJackpots), 1u);
        if (!c.panels.empty()) {
            EXPECT_NE(desk()->getTipsLayer()->getChildByName("daily3"), nullptr);
        }
        // Clears the panels this case opened, so that the next lookup by name and the next tap
        // start from an empty layer.
        desk()->getTipsLayer()->removeAllChildren();
    }
}

TEST_F(MenuTopTest, SettingsAndVipDoNotReactWhileSpinning) {
    toMachine();
    struct Case {
        const char* button;
        const char* panel;
    } cases[] = {{"Button_set", "set"}, {"Button_vip", "vip"}};
    spinning(true);
    for (const Case& c : cases) {
        EXPECT_FALSE(w(c.button)->isTouchEnabled()) << c.button;
        EXPECT_TRUE(grey(w(c.button))) << c.button;
        // The result of the tap is ignored because a locked button need not take it; the empty
        // panel list below is what counts.
        driver->tapNode(w(c.button));
    }
    EXPECT_TRUE(grey(w("Image_vip")));
    EXPECT_TRUE(panels.empty());
    spinning(false);
    for (const Case& c : cases) {
        EXPECT_FALSE(grey(w(c.button))) << c.button;
        panels.clear();
        ASSERT_TRUE(driver->tapNode(w(c.button)));
        EXPECT_EQ(panels, std::vector<std::string>{c.panel});
        EXPECT_NE(desk()->getTipsLayer()->getChildByName(c.panel), nullptr);
    }
}

TEST_F(MenuTopTest, IconTapsOpenTheirPanelsAndAnUnsetOneIsLogged) {
    for (const char* icon : {"Image_chest", "Image_treasure_library"}) ASSERT_TRUE(driver->tapNode(w(icon)));
    EXPECT_EQ(panels, (std::vector<std::string>{"chest", "vault"}));
    // With the hook empty, a tap must end in a log line and not in a call through an empty
    // function.
    CWinMenuTop::hooks().openChestPanel = nullptr;
    driver->tapNode(w("Image_chest"));
    EXPECT_TRUE(driver->logContains("Top menu: no open chest panel registered"));
}

TEST_F(MenuTopTest, VipBadgeAndTreasureEffect) {
    CPlayer::sharedPlayer()->m_vipLevel = 4;
    // Writing the level posts no event, so the badge has to be asked to refresh. The level picks
    // the picture: 4 gives vip4.png.
    bar()->updateVip();
    auto* vip = dynamic_cast<engine::ui::ImageView*>(w("Image_vip"));
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(vip->getTextureFile(), "ui/menu_top/vip4.png");
    EXPECT_FALSE(bar()->getTreasureEffect()->isVisible());
    bar()->playTreasureEffect();
    EXPECT_TRUE(bar()->getTreasureEffect()->isVisible());
}

TEST_F(MenuTopTest, ExitStopsListening) {
    // Taking the menu away removes the bar from its parent but does not destroy the singleton, so
    // its counter and root panel can still be read, and must be back at 0 and null.
    desk()->changeMenu(MENU_TYPE_NONE);
    EXPECT_EQ(bar()->getParent(), nullptr);
    EXPECT_EQ(bar()->getFrameCount(), 0);
    EXPECT_EQ(bar()->getRootPanel(), nullptr);
    // Both events are posted while the bar is off screen. It must not react, but the player keeps
    // the 9000, which is where the later count ends.
    gold(9000);
    spinning(true);
    EXPECT_FALSE(bar()->isSpinning());
    EXPECT_FALSE(bar()->isCounting());
    bar()->playTreasureEffect();   // off screen: nothing to play on
    // Back on the lobby the bar starts from 0 and counts up to the balance.
    desk()->changeMenu(MENU_TYPE_TOP);
    // The lobby is showing, so the count may begin only after the coin effect's second; 60 steps
    // leave room for that.
    EXPECT_TRUE(driver->stepUntil([] { return bar()->isCounting(); }, 60));
    framesToSettle();
    EXPECT_EQ(text("BitmapLabel_gold"), "9,000");
}

// Placement per game type for a wide (1386) and a narrow (1040) screen.
struct Placement {
    // Frame size in pixels; the values after it are expected positions in the scaled layout. A
    // chest height for the lobby and a reward position there are not listed because they are the
    // same, 72 and 0, for both screens.
    float frameW, frameH;
    float lobbyChestX, lobbyVaultX, lobbyVaultY;
    float machineChestX, machineChestY, machineVaultX, machineVaultY;
    bool logo;
    float rewardX;
};

// GoogleTest finds this by argument lookup, so it has to stay in Placement's namespace. Without
// it, a failing case would be reported as raw bytes.
void PrintTo(const Placement& p, std::ostream* os) { *os << "Frame" << p.frameW << "x" << p.frameH; }

// MenuTopTest already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MenuTopPlacementTest : public MenuTopTest, public ::testing::WithParamInterface<Placement> {
protected:
    void SetUp() override { start(engine::Size(GetParam().frameW, GetParam().frameH)); }
};

TEST_P(MenuTopPlacementTest, ShowsTheRightPartsInLobbyAndMachine) {
    const Placement& p = GetParam();
    Widget* chest = w("Image_chest");
    Widget* vault = w("Image_treasure_library");
    engine::Node* reward = bar()->getRewardBar();
    ASSERT_NE(reward, nullptr);
    ASSERT_EQ(desk()->getCurrentWinNodeType(), CWinDesktop::NODE_LOBBY);
    EXPECT_TRUE(w("Image_main_bg")->isVisible());
    EXPECT_FALSE(w("Image_machine_bg")->isVisible());
    EXPECT_FALSE(w("Image_lobby")->isEnabled());
    EXPECT_FALSE(w("Button_lobby")->isTouchEnabled());
    EXPECT_FALSE(w("Image_logo")->isVisible());
    EXPECT_FALSE(w("Button_vip")->isVisible());
    EXPECT_FALSE(w("Button_vip")->isTouchEnabled());
    EXPECT_FLOAT_EQ(chest->getPositionX(), p.lobbyChestX);
    EXPECT_FLOAT_EQ(chest->getPositionY(), 72.f);
    EXPECT_FLOAT_EQ(vault->getPositionX(), p.lobbyVaultX);
    EXPECT_FLOAT_EQ(vault->getPositionY(), p.lobbyVaultY);
    EXPECT_FLOAT_EQ(reward->getPositionX(), 0.f);

    toMachine();
    EXPECT_FALSE(w("Image_main_bg")->isVisible());
    EXPECT_TRUE(w("Image_machine_bg")->isVisible());
    EXPECT_TRUE(w("Image_lobby")->isEnabled());
    // One frame after the switch the button is already usable, without waiting for the check made
    // every twentieth frame.
    EXPECT_TRUE(w("Button_lobby")->isTouchEnabled());
    EXPECT_EQ(w("Image_logo")->isVisible(), p.logo);
    EXPECT_TRUE(w("Button_vip")->isVisible());
    EXPECT_TRUE(w("Button_vip")->isTouchEnabled());
    EXPECT_FLOAT_EQ(chest->getPositionX(), p.machineChestX);
    EXPECT_FLOAT_EQ(chest->getPositionY(), p.machineChestY);
    EXPECT_FLOAT_EQ(vault->getPositionX(), p.machineVaultX);
    EXPECT_FLOAT_EQ(vault->getPositionY(), p.machineVaultY);
    EXPECT_FLOAT_EQ(reward->getPositionX(), p.rewardX);
    EXPECT_FLOAT_EQ(reward->getPositionY(), -70.f);
}

// Both frames scale to a height of 780: 1920 * 780 / 1080 is about 1386 and 1280 * 780 / 960 is
// 1040. On the wide screen the vault stands 82 to the left of the chest; on the narrow one, in a
// machine, it sits 80 below it at the same x, and the logo is hidden.
INSTANTIATE_TEST_SUITE_P(Widths, MenuTopPlacementTest,
                         ::testing::Values(Placement{1920, 1080, 1278, 1196, 72, 1183, 72, 1101, 72, true, 1266},
                                           Placement{1280, 960, 1105, 1181, 0, 1181, -120, 1181, -200, false,
                                                     920}),
                         [](const ::testing::TestParamInfo<Placement>& i) {
                             // Test names may hold only letters, digits and underscores. The cast
                             // to int matters, since std::to_string on a float would give
                             // 1920.000000 with a dot in it.
                             return "Frame" + std::to_string(static_cast<int>(i.param.frameW)) + "x" +
                                    std::to_string(static_cast<int>(i.param.frameH));
                         });

}  // namespace
