// The bottom bar of the machine screens on the desktop through the headless
// driver: bet selection and its guards, the auto-spin menu and its counter,
// the open/close rules of the menus, the big-win decision, the boost, the
// gamble button, the locked controls, the chase lights and the bonus-game
// display widgets.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/menu/CWinBet.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/base/Value.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Director.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::RefPtr;
using engine::ui::Widget;

// The ladder is the list of bets; autoSpin holds the player levels at which the auto-spin
// allowance grows.
CMessage loginRecord(short level, int coins, const std::vector<int>& ladder, const std::vector<int>& autoSpin) {
    tmtest::LoginRecord r;
    r.level = level;
    r.coins = coins;
    r.ladder = ladder;
    r.autoSpinLevels = autoSpin;
    return r.message();
}

// The machine screen the bar calls back.
class StubScreen : public CWinNode {
public:
    // A new object already holds one reference and the RefPtr adds another, so the release leaves
    // the RefPtr as sole owner.
    static RefPtr<StubScreen> make() {
        RefPtr<StubScreen> s(new StubScreen());
        s->release();
        return s;
    }
    // The callbacks only count, so no reel ever turns here and tests must report spin starts and
    // ends themselves.
    void spin() { ++spins; }
    void payTable() { ++payTables; }
    void stopped() { ++stops; }
    int spins = 0;
    int stops = 0;
    int payTables = 0;
};

class MenuBottomTest : public tmtest::WindowFixture {
protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // half-built setup.
        ASSERT_TRUE(openDevice("menu"));
        CWinMenuBottom::hooks() = MenuBottomHooks();
        driver = std::make_unique<engine::test::HeadlessDriver>();
        // The starting state of most tests: 350 coins cover the bet 200, so a new bar begins at
        // index 1. Tests that need another balance or ladder log in again before they open the
        // bar.
        login(25, 350, {100, 200, 400, 800}, {1, 1, 1, 1});
        CPlayer::sharedPlayer()->m_vipLevel = 0;
        CPlayer::sharedPlayer()->setGem(0);
        // With boost data marked as present, a tap on the boost button sends no request for it.
        CPlayer::sharedPlayer()->setHaveBoost(true);
        CWinDesktop::attachToScene(driver->scene());
        screen = StubScreen::make();
        driver->scene()->addChild(screen.get());
    }
    void TearDown() override {
        // The bar and the desktop are let go before the driver that owns the scene they are
        // attached to.
        bar = nullptr;
        if (desk()->getParent()) desk()->removeFromParent();
        // The hooks are shared, and tests put in lambdas that refer to their own locals; these
        // must not survive into the next test.
        CWinMenuBottom::hooks() = MenuBottomHooks();
        driver.reset();
        closeDevice();
    }

    static void login(short level, int coins, const std::vector<int>& ladder, const std::vector<int>& autoSpin) {
        CMessage m = loginRecord(level, coins, ladder, autoSpin);
        CPlayer::sharedPlayer()->parse(&m);
    }

    // A bar on the menu layer, wired to the stub screen as the screens do.
    CWinMenuBottom* open(BET_TYPE type = BET_VIDEO) {
        // Callbacks, machine and bet type are set before the bar joins the desktop, because it
        // chooses its ladder and first bet on entry. A later call replaces the bar held here, so
        // loops remove the old one from its parent first.
        bar = CWinMenuBottom::create();
        bar->setSpinCallFunc(screen.get(), &StubScreen::spin);
        bar->setPayTableCallFunc(screen.get(), &StubScreen::payTable);
        bar->setStopCallFunc(screen.get(), &StubScreen::stopped);
        bar->setMachine(&machine);
        bar->setBetType(type);
        desk()->addMenuChild(bar.get());
        driver->stepFrames(1);
        return bar.get();
    }

    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }
    Widget* w(const std::string& name) const { return bar->seek(name); }
    // Some names occur more than once in the layout, such as "Image_right" and "Image_frame", so
    // these are looked up below a given parent.
    Widget* under(const std::string& parent, const std::string& name) const { return bar->seekUnder(parent, name); }
    // The bar uses two label classes with no shared getter used here; a null or other widget gives
    // "?", which matches no expected text.
    std::string text(Widget* label) const {
        if (auto* bm = dynamic_cast<engine::ui::TextBMFont*>(label)) return bm->getString();
        if (auto* at = dynamic_cast<engine::ui::TextAtlas*>(label)) return at->getString();
        return "?";
    }
    std::string betText() const { return text(under("Image_bet_bg", "BitmapLabel_bet")); }
    std::string winText() const { return text(under("Image_youwin_bg", "BitmapLabel_gold")); }
    std::string autoText() const { return text(under("Button_auto", "AtlasLabel_auto")); }
    bool tap(const std::string& name) { return driver->tapNode(w(name)); }
    bool tapUnder(const std::string& parent, const std::string& name) { return driver->tapNode(under(parent, name)); }
    // A point on the screen's upper half where the bar has nothing.
    void tapOutside() { driver->tapAndStep(engine::Vec2(600, 650)); }
    // The face picture tells the spin button's mode: spin.png when idle, stop.png during an auto
    // run and free.png during free spins.
    std::string faceFile() const {
        auto* face = dynamic_cast<engine::ui::ImageView*>(under("Button_spin", "Image_spin"));
        return face ? face->getTextureFile() : "";
    }

    std::unique_ptr<engine::test::HeadlessDriver> driver;
    RefPtr<StubScreen> screen;
    RefPtr<CWinMenuBottom> bar;
    // The bar works on this object by address, so tests change it after opening and the bar sees
    // the change.
    CMachine machine;
};

TEST_F(MenuBottomTest, UsesTouchPriorityOneAndTheLayoutNames) {
    open();
    ASSERT_NE(bar->getTouchGroup(), nullptr);
    EXPECT_EQ(bar->getTouchGroup()->getTouchPriority(), 1);
    for (const char* name : {"Panel_bg", "Button_spin", "Button_boost", "Image_boost_bg", "Button_pay_table",
                             "Image_bet_bg", "Image_youwin_bg", "Button_auto", "Image_auto_left", "Image_auto_bg",
                             "Button_gamble", "Image_19"})
        EXPECT_NE(w(name), nullptr) << name;
    // Every name the bar looks up below its parent widget.
    const std::pair<const char*, std::vector<const char*>> nested[] = {
        {"Button_spin", {"Image_spin", "AtlasLabel_spin", "Image_30"}},
        {"Button_boost", {"boostarea", "boost2", "boost3", "boost4", "boost5"}},
        {"Image_boost_bg", {"Image_boost"}},
        {"Image_bet_bg", {"Button_bet_down", "Image_left", "Button_bet_up", "Image_right", "Image_bet",
                          "BitmapLabel_bet", "Image_34"}},
        {"Image_youwin_bg", {"Image_frame", "BitmapLabel_gold", "Image_youwin"}},
        {"Image_19", {"Image_21"}},
        {"Button_auto", {"AtlasLabel_auto", "Image_auto", "Image_frame", "Image_right"}},
        {"Image_auto_bg", {"Button_5", "Button_10", "Button_25", "Button_50", "Button_100", "Button_200",
                           "Image_requires5", "Image_requires10", "Image_requires25", "Image_requires50",
                           "Image_requires100", "Image_requires200"}},
    };
    // Looking each child up under its own parent also catches a widget that was moved elsewhere in
    // the layout.
    for (const auto& n : nested)
        for (const char* child : n.second) EXPECT_NE(under(n.first, child), nullptr) << n.first << "/" << child;
    // The name alone is not enough: these four must also be of the class that the text is set
    // through.
    EXPECT_NE(dynamic_cast<engine::ui::TextBMFont*>(under("Image_bet_bg", "BitmapLabel_bet")), nullptr);
    EXPECT_NE(dynamic_cast<engine::ui::TextBMFont*>(under("Image_youwin_bg", "BitmapLabel_gold")), nullptr);
    EXPECT_NE(dynamic_cast<engine::ui::TextAtlas*>(under("Button_auto", "AtlasLabel_auto")), nullptr);
    EXPECT_NE(dynamic_cast<engine::ui::TextAtlas*>(under("Button_spin", "AtlasLabel_spin")), nullptr);
    // The auto menu, the gamble button and the boost badge start hidden.
    EXPECT_FALSE(w("Image_auto_bg")->isVisible());
    EXPECT_FALSE(w("Button_gamble")->isVisible());
    EXPECT_FALSE(w("Image_19")->isVisible());
    EXPECT_EQ(winText(), "$0");
    EXPECT_EQ(bar->getPanelBg(), w("Panel_bg"));
}

TEST_F(MenuBottomTest, EntryShowsTheHighestBetTheBalanceCovers) {
    struct Case {
        int coins;
        short index;
        const char* label;
    } cases[] = {{350, 1, "200"}, {50, 0, "100"}, {400, 2, "400"}, {5000, 3, "800"}};
    // 350 lies between 200 and 400 and gives 200, and exactly 400 is enough for 400. 50 covers no
    // bet at all and falls back to the lowest, and 5000 stops at the top of the ladder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        login(25, c.coins, {100, 200, 400, 800}, {});
        CWinMenuBottom* b = open();
        EXPECT_EQ(b->getTotalBetIndex(), c.index);
        EXPECT_EQ(betText(), c.label);
        EXPECT_EQ(b->getTotalBet(), std::stoi(c.label));
        // The bet is chosen on entry, so each case needs a bar that enters anew.
        b->removeFromParent();
    }
}

TEST_F(MenuBottomTest, BetTypeSelectsItsOwnLadder) {
    login(25, 1000000, {100, 200, 400, 800}, {});
    CPlayer* p = CPlayer::sharedPlayer();
    struct Case {
        BET_TYPE type;
        std::vector<int> table;
    } cases[] = {{BET_VIDEO, p->getTotalBet()}, {BET_CLASSIC, p->getClassicTotalBet()},
                 {BET_NINJA, p->getNinjaTotalBet()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_FALSE(c.table.empty());
        CWinMenuBottom* b = open(c.type);
        // The classic and ninja ladders are not set by this login, so the expected index is taken
        // from the player's own rule instead of fixed numbers.
        const short index = static_cast<short>(p->getTotalBetMaxIndexByGold(c.type));
        EXPECT_EQ(b->getTotalBetIndex(), index);
        EXPECT_EQ(b->getTotalBet(), c.table[static_cast<size_t>(index)]);
        ASSERT_TRUE(tap("Button_bet_down"));
        // One step down from index 0 goes round to the last bet.
        const size_t down = index == 0 ? c.table.size() - 1 : static_cast<size_t>(index - 1);
        EXPECT_EQ(b->getTotalBet(), c.table[down]);
        EXPECT_EQ(betText(), std::to_string(c.table[down]));
        b->removeFromParent();
    }
}

TEST_F(MenuBottomTest, BetButtonsStepAndWrapAtBothEnds) {
    // With 50 coins the bar starts at index 0, so the first step down already wraps to 3. The
    // buttons also reach 800, which the balance does not cover: stepping is not limited by coins.
    login(25, 50, {100, 200, 400, 800}, {});
    open();
    ASSERT_EQ(bar->getTotalBetIndex(), 0);
    struct Step {
        const char* button;
        short index;
        const char* label;
    } steps[] = {
        {"Button_bet_down", 3, "800"}, {"Button_bet_up", 0, "100"}, {"Button_bet_up", 1, "200"},
        {"Button_bet_up", 2, "400"},   {"Button_bet_up", 3, "800"}, {"Button_bet_up", 0, "100"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        ASSERT_TRUE(tap(s.button));
        EXPECT_EQ(bar->getTotalBetIndex(), s.index);
        EXPECT_EQ(betText(), s.label);
        EXPECT_EQ(bar->getTotalBet(), std::stoi(s.label));
    }
}

TEST_F(MenuBottomTest, BetButtonsDoNothingDuringFreeSpinsWithSpinsLeft) {
    open();
    machine.setIsFreeSpin(true);
    // The guard needs both the free-spin flag and spins left. The flag stays set through the whole
    // test, and only the count going to 0 frees the buttons.
    machine.setFreeSpinNum(3);
    for (const char* b : {"Button_bet_up", "Button_bet_down"}) {
        ASSERT_TRUE(tap(b));
        EXPECT_EQ(bar->getTotalBetIndex(), 1) << b;
    }
    // The last free spin used: the buttons work again.
    machine.setFreeSpinNum(0);
    ASSERT_TRUE(tap("Button_bet_up"));
    EXPECT_EQ(bar->getTotalBetIndex(), 2);
}

TEST_F(MenuBottomTest, LiveTournamentFixesTheBetAndGreysTheBetButtons) {
    // Returning true makes the amount written through the pointer the bet; 5000 is not on the
    // ladder, so it cannot have come from there.
    CWinMenuBottom::hooks().liveBet = [](int* bet) {
        *bet = 5000;
        return true;
    };
    open();
    EXPECT_EQ(betText(), "5000");
    EXPECT_EQ(bar->getTotalBet(), 5000);
    EXPECT_EQ(bar->getLastTotalBet(), 5000);
    for (const char* b : {"Button_bet_up", "Button_bet_down"}) {
        EXPECT_TRUE(w(b)->isGray()) << b;
        EXPECT_FALSE(w(b)->isTouchEnabled()) << b;
    }
    // A spin ending does not unlock them.
    engine::EventBus::getInstance().post(CWinMenuBottom::kSpiningEvent, engine::Bool::create(false));
    EXPECT_FALSE(w("Button_bet_up")->isTouchEnabled());
    // Calling the handler directly gets round the disabled touch, so this checks that the handler
    // itself refuses as well.
    bar->onClick(w("Button_bet_up"), Widget::TouchEventType::ENDED);
    EXPECT_EQ(bar->getTotalBet(), 5000);
}

TEST_F(MenuBottomTest, EmptyLadderReadsAsNoBetAndBetButtonsDoNothing) {
    login(25, 1000, {}, {});
    open();
    EXPECT_EQ(bar->getTotalBet(), 0);
    ASSERT_TRUE(tap("Button_bet_up"));
    ASSERT_TRUE(tap("Button_bet_down"));
    EXPECT_EQ(bar->getTotalBet(), 0);
    // Reads the bet first, so that the next check meets a bet known to be 0 and not one that was
    // never read.
    bar->getTotalBet();
    // Five times a bet of 0 is 0, so without a guard every win would count as big.
    bar->setYouWinChips(50, true, false);
    EXPECT_FALSE(bar->getIsBigWin());
}

TEST_F(MenuBottomTest, AutoSpinOptionRules) {
    // The option 5 depends on the level (2 or more), 10 to 100 on an allowance of 1 to 4, and 200
    // on a VIP level of 2. The pairs sit just below and at each limit, with the other values often
    // set high to show that they do not help. 7 is not on the menu and is refused whatever the
    // player has.
    struct Case {
        int option, level, vip, allowance;
        bool allowed;
    } cases[] = {
        {5, 1, 0, 5, false},  {5, 2, 0, 0, true},   {10, 25, 0, 0, false}, {10, 1, 0, 1, true},
        {25, 25, 0, 1, false}, {25, 1, 0, 2, true}, {50, 25, 0, 2, false}, {50, 1, 0, 3, true},
        {100, 25, 0, 3, false}, {100, 1, 0, 4, true}, {200, 25, 1, 5, false}, {200, 1, 2, 0, true},
        {7, 99, 9, 9, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CWinMenuBottom::autoOptionAllowed(c.option, c.level, c.vip, c.allowance), c.allowed)
            << c.option << " level " << c.level << " vip " << c.vip << " allowance " << c.allowance;
    }
}

TEST_F(MenuBottomTest, AutoMenuDrawsLockedOptionsAndStillLetsThemBeTapped) {
    // Level 25 reaches the first two entries but not 30 or 40. An allowance of 2 is what option 25
    // needs, so the locks begin at 50.
    login(25, 350, {100, 200, 400, 800}, {1, 1, 30, 40});   // allowance 2
    open();
    ASSERT_TRUE(tap("Button_auto"));
    ASSERT_TRUE(driver->isShown(w("Image_auto_bg")));
    struct Case {
        const char* name;
        bool unlocked;
    } cases[] = {{"Button_5", true},   {"Button_10", true},   {"Button_25", true},
                 {"Button_50", false}, {"Button_100", false}, {"Button_200", false}};
    for (const Case& c : cases) {
        Widget* b = under("Image_auto_bg", c.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->isBright(), c.unlocked) << c.name;
        EXPECT_EQ(b->getChildByName("lock") != nullptr, !c.unlocked) << c.name;
        // Locked options must still take touches, since a tap on one is what brings up its note.
        EXPECT_TRUE(b->isTouchEnabled()) << c.name;
    }
    // Reopening adds no second lock.
    ASSERT_TRUE(tap("Button_auto"));
    ASSERT_TRUE(tap("Button_auto"));
    int locks = 0;
    // Counts by name, because a lock added at every opening would otherwise go unnoticed behind
    // the first one.
    for (auto* child : under("Image_auto_bg", "Button_50")->getChildren()) locks += child->getName() == "lock";
    EXPECT_EQ(locks, 1);
}

TEST_F(MenuBottomTest, LockedOptionShowsItsNoteForThreeSecondsAndStartsNothing) {
    // Option 5 needs level 2, so level 1 locks it.
    login(1, 350, {100, 200, 400, 800}, {1, 1});
    open();
    ASSERT_TRUE(tap("Button_auto"));
    ASSERT_TRUE(tapUnder("Image_auto_bg", "Button_5"));
    Widget* note = under("Image_auto_bg", "Image_requires5");
    EXPECT_TRUE(driver->isShown(note));
    EXPECT_TRUE(driver->isShown(w("Image_auto_bg"))) << "a tap on a locked option keeps the menu open";
    EXPECT_EQ(screen->spins, 0);
    EXPECT_EQ(bar->getAutoSpin(), 0);
    // Another locked option replaces the note.
    CPlayer::sharedPlayer()->setLevel(1);
    ASSERT_TRUE(tapUnder("Image_auto_bg", "Button_200"));
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(under("Image_auto_bg", "Image_requires200")->isVisible());
    // The three seconds run from the second tap: the note is still there after 2.9 and gone by
    // 3.1.
    driver->stepSeconds(2.9f);
    EXPECT_TRUE(under("Image_auto_bg", "Image_requires200")->isVisible());
    driver->stepSeconds(0.2f);
    EXPECT_FALSE(under("Image_auto_bg", "Image_requires200")->isVisible());
}

TEST_F(MenuBottomTest, AllowedOptionStartsTheRunClosesTheMenuAndSpins) {
    open();
    ASSERT_TRUE(tap("Button_auto"));
    ASSERT_TRUE(tapUnder("Image_auto_bg", "Button_25"));
    // Starting the run spins once, but the count stays at 25 because it goes down when the reels
    // report a start, which the stub does not do.
    EXPECT_EQ(bar->getAutoSpin(), 25);
    EXPECT_EQ(CPlayer::sharedPlayer()->getAutoSpinTimes(), 25);
    EXPECT_EQ(autoText(), "25");
    EXPECT_TRUE(under("Button_auto", "AtlasLabel_auto")->isVisible());
    EXPECT_FALSE(under("Button_auto", "Image_auto")->isVisible());
    EXPECT_FALSE(w("Image_auto_bg")->isVisible());
    EXPECT_EQ(screen->spins, 1);
    EXPECT_TRUE(bar->getSpinEffect()->isVisible());
}

TEST_F(MenuBottomTest, MenusCloseOnOutsideTapsButNotOnTheirOwnTaps) {
    open();
    Widget* menu = w("Image_auto_bg");
    Widget* area = under("Button_boost", "boostarea");

    ASSERT_TRUE(tap("Button_auto"));
    EXPECT_TRUE(menu->isVisible()) << "the opening tap must not close it again";
    // The menu's own background, beside the options.
    const engine::Vec2 c = engine::test::HeadlessDriver::worldCenterOf(menu);
    // Four units inside the menu's right edge, level with its centre.
    driver->tapAndStep(engine::Vec2(c.x + menu->getContentSize().width * 0.5f - 4.f, c.y));
    EXPECT_TRUE(menu->isVisible());
    // The mark for a tap on the menu is down again once the tap is over, so the next outside tap
    // counts as one.
    EXPECT_FALSE(bar->isAutoTouched());
    tapOutside();
    EXPECT_FALSE(menu->isVisible());

    ASSERT_TRUE(tap("Button_auto"));
    ASSERT_TRUE(tap("Button_auto"));
    EXPECT_FALSE(menu->isVisible()) << "a second tap on the button closes it";

    ASSERT_TRUE(tap("Button_boost"));
    EXPECT_TRUE(area->isVisible());
    // The four choices take touches only while they are shown; the same loop after closing expects
    // the opposite.
    for (int n = 2; n <= 5; ++n) EXPECT_TRUE(area->seekByName("boost" + std::to_string(n))->isTouchEnabled());
    // The boost choices and the auto menu close each other through the outside rule.
    ASSERT_TRUE(tap("Button_auto"));
    EXPECT_FALSE(area->isVisible());
    EXPECT_TRUE(menu->isVisible());
    ASSERT_TRUE(tap("Button_boost"));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(area->isVisible());
    tapOutside();
    EXPECT_FALSE(area->isVisible());
    for (int n = 2; n <= 5; ++n) EXPECT_FALSE(area->seekByName("boost" + std::to_string(n))->isTouchEnabled());
}

TEST_F(MenuBottomTest, AutoSpinCountGoesDownOnSpinStartsAndTheFaceTurnsBack) {
    open();
    bar->startAutoTimes(3);
    EXPECT_EQ(screen->spins, 1);
    // The face is chosen when setFreeSpin is called. With no free spins it shows stop while a run
    // is left and spin otherwise, so the call is repeated after the run.
    bar->setFreeSpin(0, false);
    EXPECT_EQ(faceFile(), "ui/menu_bottom/stop.png");
    const char* shown[] = {"2", "1"};
    for (const char* s : shown) {
        bar->reelSpinStart();
        EXPECT_EQ(autoText(), s);
        EXPECT_TRUE(under("Button_auto", "AtlasLabel_auto")->isVisible());
    }
    // The third start uses up the run: the count reaches 0 and the number gives way to the
    // button's picture.
    bar->reelSpinStart();
    EXPECT_EQ(bar->getAutoSpin(), 0);
    EXPECT_FALSE(under("Button_auto", "AtlasLabel_auto")->isVisible());
    EXPECT_TRUE(under("Button_auto", "Image_auto")->isVisible());
    bar->setFreeSpin(0, false);
    EXPECT_EQ(faceFile(), "ui/menu_bottom/spin.png");
    // No run left: a further start takes nothing off.
    bar->reelSpinStart();
    // The count must stay at 0; a step below it would leave a negative number of spins.
    EXPECT_EQ(bar->getAutoSpin(), 0);
}

TEST_F(MenuBottomTest, SpinTapSpinsOrStopsARun) {
    open();
    ASSERT_TRUE(tap("Button_spin"));
    EXPECT_EQ(screen->spins, 1);
    EXPECT_EQ(screen->stops, 0);
    bar->startAutoTimes(10);
    EXPECT_EQ(screen->spins, 2);
    // Reports the reels as stopped, so that the tap finds a run between two spins.
    engine::EventBus::getInstance().post(CWinMenuBottom::kSpiningEvent, engine::Bool::create(false));
    ASSERT_TRUE(tap("Button_spin"));
    EXPECT_EQ(screen->spins, 2) << "a tap during a run stops it instead of spinning";
    EXPECT_EQ(screen->stops, 1);
    // Stopping clears the rest of the run, not just the current spin.
    EXPECT_EQ(bar->getAutoSpin(), 0);
    EXPECT_EQ(faceFile(), "ui/menu_bottom/spin.png");
    EXPECT_FALSE(under("Button_spin", "AtlasLabel_spin")->isVisible());
}

TEST_F(MenuBottomTest, AutoTapDuringARunStopsIt) {
    open();
    bar->startAutoTimes(50);
    // The run keeps the auto button locked; the handler reached directly still stops it.
    bar->onClick(w("Button_auto"), Widget::TouchEventType::ENDED);
    EXPECT_EQ(bar->getAutoSpin(), 0);
    EXPECT_EQ(screen->stops, 1);
    EXPECT_FALSE(w("Image_auto_bg")->isVisible());
    EXPECT_TRUE(under("Button_auto", "Image_auto")->isVisible());
}

TEST_F(MenuBottomTest, ExecuteAutoSpinGates) {
    // The first case passes each gate, and every other one changes a single value: no spins left,
    // the skip flag, a big win, the level-up panel or the jackpot panel. Each alone must hold the
    // spin back.
    struct Case {
        short left;
        bool skip, bigWin, levelUp, jackpot;
        int spins;
    } cases[] = {
        {3, false, false, false, false, 1}, {0, false, false, false, false, 0}, {3, true, false, false, false, 0},
        {3, false, true, false, false, 0},  {3, false, false, true, false, 0},  {3, false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << c.skip << c.bigWin << c.levelUp << c.jackpot);
        CWinMenuBottom::hooks().levelUpPanelShown = [&c] { return c.levelUp; };
        CWinMenuBottom::hooks().jackpotWinShown = [&c] { return c.jackpot; };
        screen->spins = 0;
        CWinMenuBottom* b = open();
        // The big-win check works on the last bet read, so the bet has to be read before a win is
        // set.
        b->getTotalBet();
        // Five times the bet is the smallest win that counts as big.
        if (c.bigWin) b->setYouWinChips(b->getLastTotalBet() * 5, true, false);
        ASSERT_EQ(b->getIsBigWin(), c.bigWin);
        // Set on the player directly, because startAutoTimes would spin at once and spoil the
        // count.
        CPlayer::sharedPlayer()->setAutoSpinTimes(c.left);
        b->executeAutoSpin(c.skip);
        EXPECT_EQ(screen->spins, c.spins);
        EXPECT_EQ(CPlayer::sharedPlayer()->getAutoSpinTimes(), c.left) << "the count goes down at the spin start";
        b->removeFromParent();
    }
}

TEST_F(MenuBottomTest, BigWinCompleteContinuesFreeSpinsOrTheAutoRun) {
    struct Case {
        bool freeGame, freeSpin;
        int freeLeft;
        short autoLeft;
        int sendSpin, spins;
    } cases[] = {
        {true, true, 2, 0, 1, 0},   // free game with spins left: ask for the next free spin
        {true, true, 0, 5, 0, 0},   // free game over but not yet left: wait
        {true, false, 2, 5, 0, 0},
        {false, false, 0, 5, 0, 1}, // ordinary run goes on
        {false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.freeGame << c.freeSpin << c.freeLeft << " auto " << c.autoLeft);
        screen->spins = 0;
        CWinMenuBottom* b = open();
        machine.setIsFreeGame(c.freeGame);
        machine.setIsFreeSpin(c.freeSpin);
        machine.setFreeSpinNum(static_cast<uint8_t>(c.freeLeft));
        b->getTotalBet();
        // Twenty times the bet puts the bar into the big-win state that the complete event is to
        // end.
        b->setYouWinChips(b->getLastTotalBet() * 20, true, false);
        ASSERT_TRUE(b->getIsBigWin());
        CPlayer::sharedPlayer()->setAutoSpinTimes(c.autoLeft);
        int sendSpin = 0;
        // Its address serves as the observer's identity, so the callback can be removed without
        // touching the bar's own observers.
        int probe = 0;
        engine::EventBus::getInstance().observe(&probe, CWinMenuBottom::kSendSpinEvent,
                                                [&sendSpin](engine::Ref*) { ++sendSpin; });
        engine::EventBus::getInstance().post(CWinMenuBottom::kBigWinCompleteEvent);
        // The callback refers to sendSpin by reference and must be gone before this pass ends.
        engine::EventBus::getInstance().unobserve(&probe, CWinMenuBottom::kSendSpinEvent);
        EXPECT_FALSE(b->getIsBigWin());
        EXPECT_EQ(sendSpin, c.sendSpin);
        EXPECT_EQ(screen->spins, c.spins);
        b->removeFromParent();
    }
}

TEST_F(MenuBottomTest, BigWinLevelsAtFiveTenAndTwentyTimesTheBet) {
    // At a bet of 100 the levels begin at 500, 1000 and 2000, and each is tested one below and at
    // its limit. A very large win stays at level 2. The last two cases are large enough but are
    // held back by the allow and quiet flags.
    struct Case {
        int amount;
        bool allow, quiet;
        int level;   // -1 none
    } cases[] = {
        {0, true, false, -1},    {499, true, false, -1},  {500, true, false, 0},   {999, true, false, 0},
        {1000, true, false, 1},  {1999, true, false, 1},  {2000, true, false, 2},  {900000, true, false, 2},
        {2000, false, false, -1}, {2000, true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        int level = -1;
        int amount = 0;
        CWinMenuBottom* seen = nullptr;
        // Set again in each pass, since the lambda writes to that pass's own locals.
        CWinMenuBottom::hooks().bigWinPanel = [&](int l, int a, CWinMenuBottom* b) -> engine::Node* {
            level = l;
            amount = a;
            seen = b;
            engine::Node* panel = engine::Node::create();
            panel->setName("big_win");
            return panel;
        };
        // 50 coins put the bar on the lowest bet, which makes the multiples easy to read.
        login(25, 50, {100, 200}, {});
        CWinMenuBottom* b = open();
        ASSERT_EQ(b->getTotalBet(), 100);
        b->setYouWinChips(c.amount, c.allow, c.quiet);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(b->getIsBigWin(), c.level >= 0);
        // isBigWin judges the amount alone, so it is true for the two cases in which the flags
        // kept the panel away.
        EXPECT_EQ(b->isBigWin(c.amount), c.amount >= 500);
        if (c.level >= 0) {
            EXPECT_EQ(amount, c.amount);
            EXPECT_EQ(seen, b);
            // The bar itself adds the node from the hook to the tips layer and remembers it.
            EXPECT_EQ(desk()->getTipsLayer()->getChildByName("big_win"), b->getBigWinPanel());
        }
        // A panel left over would be found by name in the next pass.
        desk()->getTipsLayer()->removeAllChildren();
        b->removeFromParent();
    }
}

TEST_F(MenuBottomTest, BigWinNeedsABetRead) {
    int calls = 0;
    CWinMenuBottom::hooks().bigWinPanel = [&](int, int, CWinMenuBottom*) -> engine::Node* {
        ++calls;
        return nullptr;
    };
    open();
    // No call to getTotalBet comes before this, so there is no bet to measure the win against. The
    // amount is still written to the win text.
    bar->setYouWinChips(100000, true, false);
    bar->setFinalResult(100000);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(bar->getIsBigWin());
    EXPECT_FALSE(bar->isBigWin(100000));
    EXPECT_EQ(winText(), "$100,000");
}

TEST_F(MenuBottomTest, FinalResultOpensLevelZeroFromFiveTimesTheBet) {
    std::vector<std::pair<int, int>> calls;
    CWinMenuBottom::hooks().bigWinPanel = [&](int l, int a, CWinMenuBottom*) -> engine::Node* {
        calls.push_back({l, a});
        return nullptr;
    };
    open();
    // Besides checking the bet, this call stores it as the last bet. At 200 the limit is 1000, so
    // 999 opens nothing.
    ASSERT_EQ(bar->getTotalBet(), 200);
    bar->setFinalResult(999);
    EXPECT_TRUE(calls.empty());
    bar->setFinalResult(5000);
    ASSERT_EQ(calls.size(), 1u);
    // 5000 is 25 times the bet, yet the level stays 0: the final result does not climb through the
    // levels as a win does.
    EXPECT_EQ(calls[0], std::make_pair(0, 5000));
    // The hook gave no panel, but the bar still counts as being in a big win.
    EXPECT_TRUE(bar->getIsBigWin());
}

TEST_F(MenuBottomTest, WinTextAndGambleScoreNeverOpenThePanel) {
    int calls = 0;
    CWinMenuBottom::hooks().bigWinPanel = [&](int, int, CWinMenuBottom*) -> engine::Node* {
        ++calls;
        return nullptr;
    };
    open();
    ASSERT_EQ(bar->getTotalBet(), 200);
    EXPECT_EQ(winText(), "$0");
    struct Case {
        int value;
        const char* text;
    } cases[] = {{1234, "$1,234"}, {999, "$999"}, {1000000, "$1,000,000"}, {200000, "$200,000"}};
    // 200000 is a thousand times the bet, so the amounts alone would open the panel. This event
    // only rewrites the text, with separators at each group of three digits.
    for (const Case& c : cases) {
        RefPtr<engine::Integer> v(new engine::Integer(c.value));
        v->release();
        engine::EventBus::getInstance().post(CWinMenuBottom::kGambleScoreEvent, v.get());
        EXPECT_EQ(winText(), c.text);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(bar->getIsBigWin());
    // The share callback restores the win text and likewise leaves the big-win state alone.
    bar->bigWinShareCallFunc(4321);
    EXPECT_EQ(winText(), "$4,321");
    EXPECT_EQ(calls, 0);
}

TEST_F(MenuBottomTest, ChaseLightsSwapRowsEveryFifteenthFrameAfterAWin) {
    open();
    Widget* a = bar->getDotRowA();
    Widget* b = bar->getDotRowB();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->getChildren().empty());
    const engine::Vec2 pa = a->getPosition();
    const engine::Vec2 pb = b->getPosition();
    EXPECT_EQ(pa, engine::Vec2(0, 6));
    EXPECT_EQ(pb, engine::Vec2(0, -53));
    // Thirty frames span two swap periods, so a chase that was running would have been in motion.
    driver->stepFrames(30);
    EXPECT_EQ(a->getPosition(), pa) << "no chase before a win";

    bar->setYouWinChips(10, true, false);
    ASSERT_TRUE(bar->isLightsOn());
    const int start = bar->getFrameCount();
    // Frames left to the next multiple of 15. If the counter stands at 32, the remainder is 2 and
    // the swap comes after 13 more; the test then looks one frame before it and right at it.
    const int toSwap = CWinMenuBottom::kChaseEveryFrames - start % CWinMenuBottom::kChaseEveryFrames;
    driver->stepFrames(static_cast<unsigned>(toSwap - 1));
    EXPECT_EQ(a->getPosition(), pa);
    driver->stepFrames(1);
    EXPECT_EQ(a->getPosition(), pb);
    EXPECT_EQ(b->getPosition(), pa);
    // A full period later the rows are back in their first places.
    driver->stepFrames(15);
    EXPECT_EQ(a->getPosition(), pa);

    // A win of 0 puts the lights out.
    bar->setYouWinChips(0, true, false);
    EXPECT_FALSE(bar->isLightsOn());
}

TEST_F(MenuBottomTest, ControlsLockedWhileSpinningOrARunIsLeft) {
    open();
    auto post = [](bool on) {
        engine::EventBus::getInstance().post(CWinMenuBottom::kSpiningEvent, engine::Bool::create(on));
    };
    const char* controls[] = {"Button_boost", "Button_pay_table", "Button_bet_down", "Button_bet_up", "Button_auto"};
    post(true);
    for (const char* c : controls) {
        EXPECT_TRUE(w(c)->isGray()) << c;
        EXPECT_FALSE(w(c)->isTouchEnabled()) << c;
    }
    // The tap reports success although the button is locked, so only the unchanged index proves
    // that nothing happened.
    ASSERT_TRUE(tap("Button_bet_up"));
    EXPECT_EQ(bar->getTotalBetIndex(), 1) << "a locked button takes no tap";
    post(false);
    for (const char* c : controls) {
        EXPECT_FALSE(w(c)->isGray()) << c;
        EXPECT_TRUE(w(c)->isTouchEnabled()) << c;
    }
    ASSERT_TRUE(tap("Button_bet_up"));
    EXPECT_EQ(bar->getTotalBetIndex(), 2);

    CPlayer::sharedPlayer()->setAutoSpinTimes(4);
    // The spin is over but four are left in the run, so the controls stay locked between its
    // spins.
    post(false);
    for (const char* c : controls) EXPECT_FALSE(w(c)->isTouchEnabled()) << c;
    // Dropping the run unlocks the controls by itself, with no further event.
    bar->resetAutoSpin();
    for (const char* c : controls) EXPECT_TRUE(w(c)->isTouchEnabled()) << c;
    EXPECT_EQ(bar->getAutoSpin(), 0);
}

TEST_F(MenuBottomTest, BoostNeedsGemsAndAsksForBoostDataOnce) {
    CPlayer::sharedPlayer()->setHaveBoost(false);
    open();
    ASSERT_TRUE(tap("Button_boost"));
    // Without boost data the first opening asks for it; the count is still 1 at the end of the
    // test, since later openings find it present.
    EXPECT_EQ(sentCount(cmd::out::BoostChoice), 1u);
    CPlayer::sharedPlayer()->setHaveBoost(true);

    // Boost 3 costs three gems, so 2 is one short: the choice is refused and the picture stays as
    // it was.
    CPlayer::sharedPlayer()->setGem(2);
    ASSERT_TRUE(tapUnder("boostarea", "boost3"));
    EXPECT_EQ(bar->getBoostNum(), 0);
    EXPECT_TRUE(driver->logContains("boost 3 needs 3 gems"));
    auto* img = dynamic_cast<engine::ui::ImageView*>(under("Image_boost_bg", "Image_boost"));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getTextureFile(), "ui/menu_bottom/boost.png");

    CPlayer::sharedPlayer()->setGem(3);
    // Opens the choices again only if the refused tap closed them; a tap while they are open would
    // close them.
    if (!under("Button_boost", "boostarea")->isVisible()) {
        ASSERT_TRUE(tap("Button_boost"));
    }
    ASSERT_TRUE(tapUnder("boostarea", "boost3"));
    EXPECT_EQ(bar->getBoostNum(), 3);
    EXPECT_EQ(img->getTextureFile(), "ui/menu_bottom/boost_3.png");
    // The picture moves from -58 to -45 while a boost is on and must return when it ends.
    EXPECT_EQ(img->getPosition(), engine::Vec2(-45, 0));
    EXPECT_NE(img->getChildByName("boost_flash"), nullptr);
    EXPECT_FALSE(under("Button_boost", "boostarea")->isVisible());
    for (auto* f : bar->getFireAnims()) EXPECT_TRUE(f->isVisible());

    // A win with a boost shows the badge.
    bar->setYouWinChips(10, true, false);
    EXPECT_TRUE(w("Image_19")->isVisible());
    auto* badge = dynamic_cast<engine::ui::ImageView*>(under("Image_19", "Image_21"));
    EXPECT_EQ(badge->getTextureFile(), "ui/menu_bottom/boost_3.png");

    // Tapping the boost button ends the boost.
    ASSERT_TRUE(tap("Button_boost"));
    EXPECT_EQ(bar->getBoostNum(), 0);
    EXPECT_FALSE(w("Image_19")->isVisible());
    EXPECT_EQ(img->getTextureFile(), "ui/menu_bottom/boost.png");
    EXPECT_EQ(img->getPosition(), engine::Vec2(-58, 0));
    // The flash was added as a child of the picture, so an empty child list shows that it went
    // with the boost.
    EXPECT_TRUE(img->getChildren().empty());
    for (auto* f : bar->getFireAnims()) EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(sentCount(cmd::out::BoostChoice), 1u);
}

// The boost choices show the server's price beside each level (310), "FREE"
// while the first boosted spin is free; a free first use is asked again at
// each opening, since a boosted spin may have spent it.
TEST_F(MenuBottomTest, TheBoostChoicesShowTheServersPrices) {
    CPlayer::sharedPlayer()->setHaveBoost(false);
    open();
    // Gives "" when the choice has no price tag, "?" when the tag lacks its label, and puts "gem "
    // in front when the gem picture is there.
    auto price = [&](int level) -> std::string {
        Widget* choice = under("boostarea", "boost" + std::to_string(level));
        engine::Node* tag = choice ? choice->getChildByName(CWinMenuBottom::kBoostPriceName) : nullptr;
        auto* label = tag ? dynamic_cast<engine::ui::TextBMFont*>(tag->getChildByName("Label_price")) : nullptr;
        if (!label) return tag ? "?" : "";
        return std::string(tag->getChildByName("Image_gem") ? "gem " : "") + label->getString();
    };
    // The reply has the free flag, the number of entries and three chars for each level, the
    // second being its price. The price is level plus one, so a label that showed the level
    // instead would fail.
    auto prices = [](bool firstFree) {
        tmtest::deliver(cmd::in::BoostData, [&](CMessage& m) {
            m.setBool(firstFree);
            m.setChar(4);
            for (int level = 2; level <= 5; ++level) {
                m.setChar(static_cast<char>(level));
                m.setChar(static_cast<char>(level + 1));
                m.setChar(static_cast<char>(level));
            }
        });
    };
    ASSERT_TRUE(tap("Button_boost"));
    EXPECT_EQ(sentCount(cmd::out::BoostChoice), 1u);
    EXPECT_EQ(price(2), "") << "nothing before the server's answer";
    // The choices are open when the answer arrives, so the labels have to be filled in without
    // another opening.
    prices(true);
    for (int level = 2; level <= 5; ++level) EXPECT_EQ(price(level), "FREE") << level;
    ASSERT_TRUE(tap("Button_boost"));   // closed
    ASSERT_TRUE(tap("Button_boost"));   // opened again: the free use is asked for again
    EXPECT_EQ(sentCount(cmd::out::BoostChoice), 2u);
    prices(false);
    for (int level = 2; level <= 5; ++level) EXPECT_EQ(price(level), "gem " + std::to_string(level + 1)) << level;
    ASSERT_TRUE(tap("Button_boost"));
    ASSERT_TRUE(tap("Button_boost"));
    EXPECT_EQ(sentCount(cmd::out::BoostChoice), 2u) << "paid prices are kept for the login";
    EXPECT_EQ(price(5), "gem 6");
}

TEST_F(MenuBottomTest, FreeSpinFaceShowsTheCountAndEndsTheBoost) {
    CPlayer::sharedPlayer()->setGem(10);
    open();
    bar->startBoost(5);
    ASSERT_EQ(bar->getBoostNum(), 5);
    // Free spins end the boost of 5 at once. The face sits 18 higher while the count is shown and
    // goes back to 0 with the spin picture.
    bar->setFreeSpin(7, true);
    EXPECT_EQ(faceFile(), "ui/menu_bottom/free.png");
    EXPECT_EQ(under("Button_spin", "Image_spin")->getPositionY(), 18.f);
    EXPECT_EQ(text(under("Button_spin", "AtlasLabel_spin")), "7");
    EXPECT_TRUE(under("Button_spin", "AtlasLabel_spin")->isVisible());
    EXPECT_EQ(bar->getBoostNum(), 0);
    bar->setFreeSpin(0, false);
    EXPECT_EQ(faceFile(), "ui/menu_bottom/spin.png");
    EXPECT_EQ(under("Button_spin", "Image_spin")->getPositionY(), 0.f);
}

TEST_F(MenuBottomTest, GambleButtonOpensTheGambleAndSendsItsRequest) {
    int tutorialStep = 0;
    CWinMenuBottom::hooks().tutorialNextStep = [&](int s) { tutorialStep = s; };
    CWinMenuBottom::hooks().gamblePanel = [] {
        engine::Node* n = engine::Node::create();
        n->setName("gamble");
        return n;
    };
    open();
    EXPECT_FALSE(w("Button_gamble")->isVisible());
    // With the second flag set, the button is shown but takes no touch, and the tutorial hook
    // receives step 7. The call below without the flag makes it usable.
    bar->setGambleVisible(true, true);
    EXPECT_EQ(tutorialStep, 7);
    EXPECT_TRUE(w("Button_gamble")->isVisible());
    EXPECT_FALSE(w("Button_gamble")->isTouchEnabled());
    bar->setGambleVisible(true, false);
    ASSERT_TRUE(tap("Button_gamble"));
    EXPECT_EQ(sentCount(cmd::out::OpenGamble), 1u);
    // The panel from the hook is added to the machine screen and not to the bar.
    EXPECT_NE(screen->getChildByName("gamble"), nullptr);
    EXPECT_FALSE(w("Button_gamble")->isVisible());
}

TEST_F(MenuBottomTest, PayTableTapCallsTheScreenAndNewBetAnimationGoesOnTheFirstRaise) {
    open();
    ASSERT_TRUE(tap("Button_pay_table"));
    EXPECT_EQ(screen->payTables, 1);
    Widget* holder = under("Button_bet_up", "Image_34");
    engine::EventBus::getInstance().post(CWinMenuBottom::kUpdateTotalBetEvent);
    // The event is posted twice to show that a second one does not stack another animation.
    engine::EventBus::getInstance().post(CWinMenuBottom::kUpdateTotalBetEvent);
    EXPECT_EQ(holder->getChildren().size(), 1u);
    EXPECT_NE(holder->getChildByName("new_bet"), nullptr);
    // The first raise of the bet removes the animation.
    ASSERT_TRUE(tap("Button_bet_up"));
    EXPECT_TRUE(holder->getChildren().empty());
}

TEST_F(MenuBottomTest, LeavingEndsTheRunAndTheObservers) {
    CPlayer::sharedPlayer()->setGem(10);
    open();
    bar->startAutoTimes(10);
    bar->startBoost(2);
    // The fixture's reference keeps the bar alive after it leaves the desktop, so its state can
    // still be read below.
    bar->removeFromParent();
    EXPECT_EQ(CPlayer::sharedPlayer()->getAutoSpinTimes(), 0);
    EXPECT_EQ(bar->getBoostNum(), 0);
    // The index goes to 3 and does not keep the 1 that it had on entry.
    EXPECT_EQ(bar->getTotalBetIndex(), 3);
    for (const char* e : {CWinMenuBottom::kSpiningEvent, CWinMenuBottom::kScreenTouchEvent,
                          CWinMenuBottom::kGambleScoreEvent, CWinMenuBottom::kBigWinCompleteEvent,
                          CWinMenuBottom::kUpdateTotalBetEvent})
        EXPECT_FALSE(engine::EventBus::getInstance().isObserving(bar.get(), e)) << e;
}

TEST_F(MenuBottomTest, TutorialPositionsAreWhereTheButtonsAreOnScreen) {
    open();
    // Pairs each widget with its getter through a member pointer, so one loop checks them all.
    struct Case {
        const char* name;
        engine::Vec2 (CWinMenuBottom::*get)() const;
    } cases[] = {{"Button_spin", &CWinMenuBottom::getSpinBtnPosition},
                 {"Button_auto", &CWinMenuBottom::getAutoBtnPosition},
                 {"Button_gamble", &CWinMenuBottom::getGambleBtnPosition},
                 {"Button_bet_up", &CWinMenuBottom::getAddBetBtnPosition}};
    for (const Case& c : cases) {
        const engine::Vec2 centre = engine::test::HeadlessDriver::worldCenterOf(w(c.name));
        const engine::Vec2 got = (bar.get()->*c.get)();
        // The getter's x includes the desktop's camera offset, which the driver's own centre
        // lacks. The win rectangle further down is compared without it.
        EXPECT_NEAR(got.x, centre.x + CWinDesktop::cameraOffsetX(), 0.01f) << c.name;
        EXPECT_NEAR(got.y, centre.y, 0.01f) << c.name;
    }
    const engine::Rect r = bar->getYouWinRect();
    const engine::Vec2 centre = engine::test::HeadlessDriver::worldCenterOf(w("Image_youwin_bg"));
    EXPECT_NEAR(r.origin.x + r.size.width / 2, centre.x, 0.01f);
    EXPECT_NEAR(r.origin.y + r.size.height / 2, centre.y, 0.01f);
}

TEST_F(MenuBottomTest, SpinButtonKeepsItsDistanceFromTheRightEdge) {
    open();
    const float vw = engine::Director::getInstance()->getVisibleSize().width;
    const engine::Vec2 spin = engine::test::HeadlessDriver::worldCenterOf(w("Button_spin"));
    // Up to a visible width of 1200 the button stands 62 from the right edge, and above that 146.
    EXPECT_NEAR(spin.x, vw - (vw <= 1200.f ? 62.f : 146.f), 0.01f);
    const engine::Vec2 boost = engine::test::HeadlessDriver::worldCenterOf(w("Button_boost"));
    EXPECT_NEAR(boost.x, 70.f, 0.01f);
    // The gamble button follows the spin button at a fixed distance of 18 to its left.
    EXPECT_NEAR(w("Button_gamble")->getPositionX(), w("Button_spin")->getPositionX() - 18.f, 0.01f);
    // The squeeze is 0 at a width of 1400 and 1 at 1040; a width of 1220 would give 0.5.
    EXPECT_NEAR(bar->getSqueeze(), (1400.f - vw) / 360.f, 1e-5f);
}

TEST_F(MenuBottomTest, NarrowAndWideScreensPlaceTheSpinButtonAndItsFaces) {
    struct Case {
        engine::Size frame;
        float spinFromRight;
        float freeX, spinX, stopX;   // face x; 0 keeps the layout's
        bool betTitle;               // the narrow bet title picture
    } cases[] = {
        {engine::Size(1920, 1080), 146, 0, 0, 0, false},
        {engine::Size(1280, 960), 62, -10, -15, -20, true},
        {engine::Size(2400, 1080), 146, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.width);
        // The frame size is fixed when the driver is made, so each case needs a new one. The bar,
        // desktop and screen leave the old scene before it is destroyed, and the stub screen is
        // used again in the new one.
        bar = nullptr;
        if (desk()->getParent()) desk()->removeFromParent();
        screen->removeFromParent();
        driver.reset();
        driver = std::make_unique<engine::test::HeadlessDriver>(c.frame);
        CWinDesktop::attachToScene(driver->scene());
        driver->scene()->addChild(screen.get());
        open();
        const float vw = engine::Director::getInstance()->getVisibleSize().width;
        EXPECT_NEAR(engine::test::HeadlessDriver::worldCenterOf(w("Button_spin")).x, vw - c.spinFromRight, 0.01f);
        Widget* face = under("Button_spin", "Image_spin");
        bar->setFreeSpin(3, true);
        EXPECT_EQ(face->getPositionX(), c.freeX);
        bar->setFreeSpin(0, false);
        EXPECT_EQ(face->getPositionX(), c.spinX);
        // A run left on the player is enough to turn the face to stop; no spin has to be started.
        CPlayer::sharedPlayer()->setAutoSpinTimes(2);
        bar->setFreeSpin(0, false);
        EXPECT_EQ(face->getPositionX(), c.stopX);
        EXPECT_EQ(faceFile(), "ui/menu_bottom/stop.png");
        // The player is shared by the passes, so a leftover run would give the next case the wrong
        // face.
        CPlayer::sharedPlayer()->setAutoSpinTimes(0);
        auto* title = dynamic_cast<engine::ui::ImageView*>(under("Image_bet_bg", "Image_bet"));
        ASSERT_NE(title, nullptr);
        // The narrow picture must be there in the narrow case and absent in the others.
        EXPECT_EQ(title->getTextureFile() == "ui/menu_bottom/bet.png", c.betTitle);
        const float s = bar->getSqueeze();
        // The win box gives up 106 units of width over the full squeeze, from 308 to 202. Its
        // frame shrinks by the same amount and stays 8 wider.
        EXPECT_NEAR(w("Image_youwin_bg")->getContentSize().width, 308.f - 106.f * s, 0.01f);
        EXPECT_NEAR(under("Image_youwin_bg", "Image_frame")->getContentSize().width, 316.f - 106.f * s, 0.01f);
    }
}

// The bonus-game widgets.

class MenuWidgetsTest : public ::testing::Test {
protected:
    // These widgets need no login or device, just the resource folder and a driver. The path is
    // joined from adjacent literals, so TM_SOURCE_DIR has to be a quoted string.
    void SetUp() override {
        engine::setLogEcho(false);
        engine::FileUtils::getInstance().setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
        driver = std::make_unique<engine::test::HeadlessDriver>();
    }
    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

TEST_F(MenuWidgetsTest, ScorePanelCountsUpAndDownFrameByFrame) {
    struct Case {
        int from, to;
        std::vector<int> frames;
    } cases[] = {
        {0, 5, {1, 2, 3, 4, 5}},
        {100, 0, {90, 80, 70, 60, 50, 40, 30, 20, 10, 0}},
        {0, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {0, 25, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 25}},
        {10, 0, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {1000, 1005, {1001, 1002, 1003, 1004, 1005}},
    };
    // The step is a tenth of the distance, rounded down but at least 1: 100 moves by 10, 25 by 2
    // and 11 by 1. The last step is cut to land on the target, so 24 goes to 25 and not 26.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        RefPtr<CWinScorePanel> p(CWinScorePanel::create());
        driver->scene()->addChild(p.get());
        p->setNumber(c.from);
        // Lets the panel settle on the starting value first, so that the recorded frames belong to
        // the second change alone. The limit of 400 frames ends the wait if the count never
        // finishes.
        driver->stepUntil([&] { return !p->isCounting(); }, 400);
        ASSERT_EQ(p->getShown(), c.from);
        p->setNumber(c.to);
        std::vector<int> seen;
        // The value is taken after each frame, so the list begins with the first step and ends
        // with the target.
        for (int i = 0; i < 400 && p->isCounting(); ++i) {
            driver->stepFrames(1);
            seen.push_back(p->getShown());
        }
        EXPECT_EQ(seen, c.frames);
        EXPECT_EQ(p->getTarget(), c.to);
        EXPECT_NE(p->getNumber(), nullptr);
        p->removeFromParent();
    }
}

TEST_F(MenuWidgetsTest, ScorePanelSameValueDoesNothingAndTypesPlaceTheNumber) {
    RefPtr<CWinScorePanel> p(CWinScorePanel::create());
    p->setType(SCORE_PANEL_PLAIN);
    driver->scene()->addChild(p.get());
    // 0 is already the value, so no count starts, yet the number must exist and be in place.
    p->setNumber(0);
    EXPECT_FALSE(p->isCounting());
    ASSERT_NE(p->getNumber(), nullptr);
    EXPECT_EQ(p->getNumber()->getPosition(), engine::Vec2(10, 0));
    // Changing the type after the panel is in the scene has to move the existing number.
    p->setType(SCORE_PANEL_BG);
    EXPECT_EQ(p->getNumber()->getPosition(), engine::Vec2(50, -35));
    p->setType(SCORE_PANEL_BG_T2);
    EXPECT_EQ(p->getNumber()->getPosition(), engine::Vec2(10, -45));
}

TEST_F(MenuWidgetsTest, MeterPlacesOneTokenPerCount) {
    RefPtr<CWinMeter> m(CWinMeter::create());
    EXPECT_EQ(m->getMaxNumber(), 5);
    // Set before the meter joins the scene, where it fills itself to the maximum; so there are 3
    // tokens and not the default 5.
    m->setMaxNumber(3);
    driver->scene()->addChild(m.get());
    ASSERT_EQ(m->getChildren().size(), 3u);
    // Tokens stand 37 apart from x 26, which puts the third at 100.
    EXPECT_EQ(m->getChildren()[2]->getPosition(), engine::Vec2(26 + 37 * 2, 37));
    m->setNumber(1);
    EXPECT_EQ(m->getChildren().size(), 1u);
    // A count of 0 leaves no token behind.
    m->setNumber(0);
    EXPECT_TRUE(m->getChildren().empty());
}

TEST_F(MenuWidgetsTest, BetLabelShowsTheMultiple) {
    RefPtr<CWinBet> b(CWinBet::create());
    // Set before the widget enters the scene, the value must still reach the label, and the later
    // change to 12 must replace the text in place.
    b->setBet(4);
    driver->scene()->addChild(b.get());
    ASSERT_NE(b->getLabel(), nullptr);
    EXPECT_EQ(b->getLabel()->getString(), "4");
    b->setBet(12);
    EXPECT_EQ(b->getLabel()->getString(), "12");
    EXPECT_EQ(b->getLabel()->getPosition(), engine::Vec2(80, 12));
}

}  // namespace
