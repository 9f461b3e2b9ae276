// The win presentations on a stand-in screen: when completion is reported
// (once), which cells light and when, the line cycle, five of a kind and its
// screen lock, the cascade's explosion and drop rounds, and the line points.
#include "Classes/machine/CMachine.h"
#include "Classes/machine/show/CM3MachineShow.h"
#include "Classes/machine/show/CMachineShow.h"
#include "Classes/machine/show/CMachineShowBase.h"
#include "engine/base/EventBus.h"
#include "Classes/machine/show/CPayline.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/ui/Widget.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using engine::RefPtr;
using engine::ui::Widget;

// Records what a presentation asks of the machine screen and acts on none of it. Tests compare the
// hidden cells, the completion count and the requested drops with what they expect.
struct FakeScreen : CWinMachine {
    void setIconVisible(short row, short column, bool visible) override {
        if (visible) hidden.erase({row, column});
        else hidden.insert({row, column});
        // Counts requests, including those for a cell that is already hidden. The set alone could
        // not show how often a cell was lit.
        if (!visible) ++hides[{row, column}];
    }
    void setCoverPanel(bool visible) override { cover = visible; }
    void machineShowComplete(bool mayStop) override {
        ++completions;
        lastFlag = mayStop;
        // Taken from the counter the test advances, so 0 means that completion came inside
        // startDisplay, before any frame ran.
        completedAtFrame = frame;
    }
    // Stores the request and returns without calling back, so a test decides when the drop ends by
    // calling finishDrop. The target is kept as a bare pointer and must still exist then.
    void DropReelIcons(std::vector<std::pair<int32_t, int32_t>> cells, std::vector<uint8_t> icons, engine::Ref* target,
                       DropCallback callback, int32_t value) override {
        drops.push_back({cells, value});
        pendingTarget = target;
        pendingCallback = callback;
        (void)icons;
    }
    void finishDrop() {
        // The callback is copied and cleared before the call, because the call may start the next
        // cascade step and store a new one. Clearing afterwards would wipe that one. With nothing
        // pending, the call does nothing.
        auto cb = pendingCallback;
        pendingCallback = nullptr;
        if (cb) cb(pendingTarget, 0);
    }
    std::set<std::pair<short, short>> hidden;
    std::map<std::pair<short, short>, int> hides;
    bool cover = false;
    int completions = 0;
    bool lastFlag = false;
    int frame = 0;
    int completedAtFrame = -1;
    std::vector<std::pair<std::vector<std::pair<int32_t, int32_t>>, int32_t>> drops;
    engine::Ref* pendingTarget = nullptr;
    DropCallback pendingCallback = nullptr;
};

// Lines of the built-in table used below: 0 the middle row, 1 the top row,
// 3 the V (0-1-2-1-0).
std::vector<uint8_t> lines(std::initializer_list<std::pair<int, uint8_t>> wins, std::vector<uint8_t>* masks) {
    // Fills two tables of 30 lines: a nonzero amount marks a line as won, and the mask has one bit
    // per reel from the left. 0x07 stands for the first three reels, 0x1F for the five of them.
    std::vector<uint8_t> out(30, 0);
    // assign throws away the old contents, so one masks vector can be reused without lines left
    // from an earlier call.
    masks->assign(30, 0);
    for (const auto& w : wins) {
        out[static_cast<size_t>(w.first)] = 50;
        (*masks)[static_cast<size_t>(w.first)] = w.second;
    }
    return out;
}

// Icons 1 to 11 in turn: no five of a kind, no bonus icon.
std::vector<uint8_t> plainMatrix() {
    // Cells run row by row, five to a row. Neighbours are 4 apart modulo 11, so the middle row,
    // cells 5 to 9, gets 10, 3, 7, 11, 4. The highest value is 11, one below the bonus icon 12
    // that tests put in by hand.
    std::vector<uint8_t> m;
    for (int cell = 0; cell < 15; ++cell) m.push_back(static_cast<uint8_t>(1 + (cell * 4) % 11));
    return m;
}

// Row 1, column 1: the cell where the middle row and the V cross, used to check that a shared cell
// is not handled twice.
const std::pair<short, short> kShared(1, 1);

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        engine::FileUtils::getInstance().setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
        CWinDesktop::clearProviders();
        driver = std::make_unique<engine::test::HeadlessDriver>();
        screen.MACHINE_INDEX = 1;
        lineLayer = Widget::create();
        animLayer = Widget::create();
        driver->scene()->addChild(lineLayer.get());
        driver->scene()->addChild(animLayer.get());
    }
    // The shows leave the scene before the driver is destroyed. The lock is lifted by hand because
    // the desktop is a singleton: a test that stops halfway would otherwise hand a locked screen
    // to the next one.
    void TearDown() override {
        if (show) show->removeFromParent();
        show = nullptr;
        if (m3) m3->removeFromParent();
        m3 = nullptr;
        CWinDesktop::sharedWinDesktop()->setLockScreen(false);
        driver.reset();
        CWinDesktop::clearProviders();
    }
    // Replaces the held show without removing the old one from the scene, so a test that makes
    // several must call removeFromParent itself in between.
    CMachineShow* makeShow() {
        show = CMachineShow::create(&screen, lineLayer.get(), animLayer.get(), 173, 190, 95, 94);
        driver->scene()->addChild(show.get());
        return show.get();
    }
    // The counter moves before the frame runs, so something that happens in the first frame is
    // recorded as frame 1, not 0.
    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            ++screen.frame;
            driver->stepFrames(1);
        }
    }

    // Declared first and therefore destroyed last, since the shows are given its address.
    FakeScreen screen;
    std::unique_ptr<engine::test::HeadlessDriver> driver;
    RefPtr<Widget> lineLayer, animLayer;
    RefPtr<CMachineShow> show;
    RefPtr<CM3MachineShow> m3;
};

TEST_F(PresentationTest, CompletesOnceAtTheRightMoment) {
    // Frames are at 30 a second. The lines are first shown together for 1.5 s, which ends at about
    // frame 46; a one-second cycle ends at about frame 31. Two lines by hand take 46 + 31 + 31 =
    // 108.
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint8_t>> wins;
        bool bonusIcons, freeGame, freeSpin;
        short autoSpin;
        int frame;   // frame of the completion, -1 for at once
    } cases[] = {
        {"no line, no feature: at once", {}, false, false, false, 0, 0},
        {"no line, feature: after one cycle of the bonus icons", {}, true, true, false, 0, 31},
        {"lines during auto-spin: when the first line would show", {{0, 0x1F}, {1, 0x07}}, false, false, false, 1, 46},
        {"lines during free spins: likewise", {{0, 0x1F}}, false, true, true, 0, 46},
        {"two lines by hand: after both have shown once", {{0, 0x07}, {1, 0x07}}, false, false, false, 0, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a fresh value clears the records but keeps the object's address. It also
        // clears the machine index, which is why that is set again.
        screen = FakeScreen();
        screen.MACHINE_INDEX = 1;
        makeShow();
        std::vector<uint8_t> masks;
        // The empty list is there to get two zeroed tables of the right size; the row's own wins
        // are filled in by the loop.
        std::vector<uint8_t> wins = lines(std::initializer_list<std::pair<int, uint8_t>>(), &masks);
        for (const auto& w : c.wins) {
            wins[static_cast<size_t>(w.first)] = 50;
            masks[static_cast<size_t>(w.first)] = w.second;
        }
        std::vector<uint8_t> icons = plainMatrix();
        if (c.bonusIcons) icons[0] = icons[7] = icons[14] = 12;
        show->startDisplay(wins, masks, icons, c.freeGame, c.freeSpin, {}, c.autoSpin, false);
        // Far beyond the latest expected frame, 108, so that a second completion from the
        // repeating lines would show up in the count.
        step(400);
        EXPECT_EQ(screen.completions, 1);
        EXPECT_TRUE(screen.lastFlag);
        // Two frames of slack absorb rounding where a timer ends between frames; the cases lie
        // much further apart than that.
        EXPECT_NEAR(screen.completedAtFrame, c.frame, 2);
        show->stopDisplay();
        show->removeFromParent();
        show = nullptr;
    }
}

TEST_F(PresentationTest, AllWinningCellsOnceThenEachLineInTurn) {
    makeShow();
    std::vector<uint8_t> masks;
    // Middle row, first three reels; the V through (0,0) (1,1) (2,2): cell
    // (1,1) belongs to both.
    std::vector<uint8_t> wins = lines({{0, 0x07}, {3, 0x07}}, &masks);
    show->startDisplay(wins, masks, plainMatrix(), false, false, {}, 0, false);
    // Two lines of three cells share one, so 3 + 3 - 1 = 5 cells are lit, and the shared one is
    // asked for a single time.
    const std::set<std::pair<short, short>> all = {{1, 0}, {1, 1}, {1, 2}, {0, 0}, {2, 2}};
    EXPECT_EQ(screen.hidden, all);
    EXPECT_EQ(screen.hides[kShared], 1);
    EXPECT_TRUE(screen.cover);
    EXPECT_EQ(lineLayer->getChildrenCount(), 2u);
    EXPECT_EQ(show->getWinLines(), (std::vector<int>{0, 3}));
    ASSERT_TRUE(show->isShowing());

    step(46);   // 1.5 s: line 0 alone
    EXPECT_EQ(show->getCurrentLine(), 0);
    EXPECT_EQ(lineLayer->getChildrenCount(), 1u);
    EXPECT_EQ(lineLayer->getChildren()[0], show->getPaylines()[0]);
    EXPECT_EQ(screen.hidden, (std::set<std::pair<short, short>>{{1, 0}, {1, 1}, {1, 2}}));

    // The condition advances the frame counter itself, because stepUntil bypasses the fixture's
    // step().
    ASSERT_TRUE(driver->stepUntil([&] { ++screen.frame; return show->getCurrentLine() == 1; }, 60));
    EXPECT_EQ(lineLayer->getChildren()[0], show->getPaylines()[1]);
    EXPECT_EQ(screen.hidden, (std::set<std::pair<short, short>>{{0, 0}, {1, 1}, {2, 2}}));
    // Once in the joint display, once for the middle row and once for the V makes 3.
    EXPECT_EQ(screen.hides[kShared], 3);   // lit again for each of its lines
    EXPECT_EQ(screen.completions, 0);

    // The pass ends, completion is told once, and the lines keep cycling.
    ASSERT_TRUE(driver->stepUntil([&] { return screen.completions == 1; }, 60));
    // Seeing the second line again after completion shows that the cycle goes on. Four more
    // seconds of it must not report a second time.
    ASSERT_TRUE(driver->stepUntil([&] { return show->getCurrentLine() == 1; }, 60));
    step(120);
    EXPECT_EQ(screen.completions, 1);

    // Stopping must bring back the hidden icons and empty both layers by itself, and no late timer
    // may report completion afterwards.
    show->stopDisplay();
    EXPECT_TRUE(screen.hidden.empty());
    EXPECT_EQ(lineLayer->getChildrenCount(), 0u);
    EXPECT_EQ(animLayer->getChildrenCount(), 0u);
    step(120);
    EXPECT_EQ(screen.completions, 1);
}

TEST_F(PresentationTest, BonusHighlightLightsEveryBonusIconAfterTheLines) {
    makeShow();
    std::vector<uint8_t> masks;
    std::vector<uint8_t> wins = lines({{0, 0x07}}, &masks);
    std::vector<uint8_t> icons = plainMatrix();
    // Row is cell / 5 and column is cell % 5, so cells 3, 9 and 10 become (0,3), (1,4) and (2,0)
    // in the check below.
    icons[3] = icons[9] = icons[10] = 12;
    show->startDisplay(wins, masks, icons, true, false, {}, 0, false);
    ASSERT_TRUE(show->isShowBonus());
    // isShowing covers the line phase. When it ends, the bonus cells are lit but completion is
    // still held back until their own cycle is over.
    ASSERT_TRUE(driver->stepUntil([&] { return !show->isShowing(); }, 200));
    EXPECT_EQ(screen.hidden, (std::set<std::pair<short, short>>{{0, 3}, {1, 4}, {2, 0}}));
    EXPECT_EQ(screen.completions, 0);
    ASSERT_TRUE(driver->stepUntil([&] { return screen.completions == 1; }, 60));
    EXPECT_TRUE(screen.hidden.empty());
}

TEST_F(PresentationTest, FiveOfAKindLocksTheScreenUnlessTheWinIsBig) {
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    // The lock is asked of the desktop, so it has to be attached here; the fixture's SetUp does
    // not do it.
    CWinDesktop::attachToScene(driver->scene());
    std::vector<uint8_t> masks;
    std::vector<uint8_t> wins = lines({{0, 0x1F}}, &masks);
    std::vector<uint8_t> icons = plainMatrix();
    for (int c = 0; c < 5; ++c) icons[static_cast<size_t>(5 + c)] = 4;
    struct Case {
        const char* name;
        bool big;
        bool stopEarly;
    } cases[] = {{"celebrated and released", false, false},
                 {"cut short by the next spin", false, true},
                 {"big win", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeShow();
        show->startDisplay(wins, masks, icons, false, false, {}, 0, c.big);
        // A big win skips both the celebration and the lock. Otherwise both must be there as soon
        // as startDisplay returns, before any frame.
        EXPECT_EQ(show->getFiveKind() != nullptr, !c.big);
        EXPECT_EQ(desk->isScreenLocked(), !c.big);
        // Stopping in the middle of the celebration must still end with the screen unlocked, or
        // the player could not go on.
        if (c.stopEarly) show->stopDisplay();
        step(45);
        EXPECT_FALSE(desk->isScreenLocked());
        EXPECT_EQ(show->getFiveKind(), nullptr);
        show->stopDisplay();
        show->removeFromParent();
        show = nullptr;
    }
    // The fixture does not detach the desktop, so the test does it before the driver and its scene
    // go away.
    desk->removeFromParent();
}

TEST_F(PresentationTest, CascadeExplodesEachCellOncePerStepAndDropsBetweenSteps) {
    m3 = CM3MachineShow::create(&screen, lineLayer.get(), animLayer.get(), 177, 182, 92, 105);
    driver->scene()->addChild(m3.get());
    // The third step has no line mask set. It is the result after the last drop and ends the
    // cascade.
    std::vector<ResultStops> steps(3);
    for (auto& s : steps) {
        s.stops = plainMatrix();
        s.lineMask.assign(30, 0);
    }
    // Step 0: middle row and the V share (1,1); step 1: the top row; step 2: nothing.
    // Amounts are the server's: the coins of every line won so far, rounded
    // down once (bet 500 on 30 lines: 1 line bet, then 2, gives 16 and 33).
    // The drops show them as sent; adding each step's own rounded coins
    // would show 32 in the second drop.
    steps[0].lineMask[0] = 0x07;
    steps[0].lineMask[3] = 0x07;
    steps[0].score = 16;
    steps[1].lineMask[1] = 0x03;
    steps[1].score = 33;
    m3->startDisplay(steps, false, false);
    ASSERT_EQ(m3->getWinLines(), (std::vector<int>{0, 3}));
    step(31);   // 1.0 s: the explosions start
    EXPECT_EQ(m3->getExploded().size(), 5u);
    // One is pending for each exploded cell. The drop is requested after they have finished, and
    // with (1,1) counted twice this would read 6.
    EXPECT_EQ(m3->getPending(), 5);
    ASSERT_TRUE(driver->stepUntil([&] { return !screen.drops.empty(); }, 60));
    ASSERT_EQ(screen.drops.size(), 1u);
    EXPECT_EQ(screen.drops[0].first.size(), 5u);
    EXPECT_EQ(screen.drops[0].second, 16);
    EXPECT_EQ(screen.completions, 0);
    // Ending the drop starts the next step within the call, so the winning lines are already those
    // of step 1 on the next line.
    screen.finishDrop();
    EXPECT_EQ(m3->getWinLines(), (std::vector<int>{1}));
    ASSERT_TRUE(driver->stepUntil([&] { return screen.drops.size() == 2; }, 120));
    // Drop cells are (column, row), the other way round from setIconVisible: the top row's first
    // two reels are (0,0) and (1,0).
    EXPECT_EQ(screen.drops[1].first, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(screen.drops[1].second, 33);
    screen.finishDrop();
    // The last step wins nothing, so completion comes inside finishDrop, without another frame.
    EXPECT_EQ(screen.completions, 1);
    step(120);
    EXPECT_EQ(screen.completions, 1);
    EXPECT_EQ(screen.drops.size(), 2u);
}

// The first and last points lie half a column outside the five reel centres, so the line runs in
// from the edge and out again.
TEST(PaylinePoints, SevenPointsThroughTheMaskRows) {
    PaylineData d;
    // Split into bytes, red is 0xFF or 1.0 and green is 0x80 or 128 / 255.
    d.color = 0xFF8000;
    d.mask = {"0", "1", "2", "1", "0"};
    RefPtr<CPayline> line(CPayline::create(&d, 100, 50, 10, 20));
    using V = engine::Vec2;
    // With columns 100 wide, rows 50 high and the origin at (10, 20), the top row lies at 20 + 2 *
    // 50 = 120 and the bottom row at 20. The outer points are at 10 - 50 = -40 and 410 + 50 = 460.
    const std::vector<V> three = {{-40, 120}, {10, 120}, {110, 70}, {210, 20}, {310, 70}, {410, 120}, {460, 120}};
    EXPECT_EQ(line->getPoints(), three);
    EXPECT_FLOAT_EQ(line->getColor().r, 1.f);
    EXPECT_NEAR(line->getColor().g, 128.f / 255.f, 1e-6);
    RefPtr<CMachineLineC5> reversed(CMachineLineC5::create(&d, 100, 50, 10, 20, true));
    // Reversing runs from right to left and also counts the rows from the bottom, so mask row 0 is
    // now at y = 20 and row 2 at 120.
    const std::vector<V> back = {{460, 20}, {410, 20}, {310, 70}, {210, 120}, {110, 70}, {10, 20}, {-40, 20}};
    EXPECT_EQ(reversed->getPoints(), back);
    // Missing drawing data draws nothing instead of reading past it.
    RefPtr<CPayline> none(CPayline::create(nullptr, 100, 50, 10, 20));
    EXPECT_TRUE(none->getPoints().empty());
}

}  // namespace

namespace {

// The same recording for the four-row interface. It has no drops, and the completion flag is
// ignored.
struct FakeFourRow : IWinSlot {
    void setIconVisible(short row, short column, bool visible) override {
        if (visible) hidden.erase({row, column});
        else hidden.insert({row, column});
    }
    void setCoverPanel(bool visible) override { cover = visible; }
    void machineShowComplete(bool) override {
        ++completions;
        completedAtFrame = frame;
    }
    std::set<std::pair<short, short>> hidden;
    bool cover = false;
    int completions = 0;
    int frame = 0;
    int completedAtFrame = -1;
};

class FourRowPresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        engine::FileUtils::getInstance().setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
        driver = std::make_unique<engine::test::HeadlessDriver>();
        lineLayer = Widget::create();
        animLayer = Widget::create();
        driver->scene()->addChild(lineLayer.get());
        driver->scene()->addChild(animLayer.get());
        // Registered with the fixture as the observer, so TearDown must unregister it before the
        // fixture is destroyed.
        engine::EventBus::getInstance().observe(this, CMachineShowBase::kShowLineEvent,
                                                [this](engine::Ref*) { ++lineEvents; });
    }
    void TearDown() override {
        engine::EventBus::getInstance().unobserveAll(this);
        if (show) show->removeFromParent();
        show = nullptr;
        driver.reset();
    }
    // Loads the wins, masks and icons into the machine first, because startDisplay reads its
    // results from there. The tables have 40 lines and 20 cells, four rows of five.
    void start(FakeFourRow& screen, const std::vector<std::pair<int, uint8_t>>& wins, bool freeSpinStart,
               short autoSpin, bool bonusIcons) {
        screen.MACHINE_INDEX = 7;
        std::vector<uint8_t> w(40, 0), m(40, 0);
        for (const auto& x : wins) {
            w[static_cast<size_t>(x.first)] = 9;
            m[static_cast<size_t>(x.first)] = x.second;
        }
        std::vector<uint8_t> icons;
        // Gives values from 1 to 10, with neighbours 3 apart modulo 10, so no row holds equal
        // icons and 12 does not occur. The first row is 1, 4, 7, 10, 3.
        for (int cell = 0; cell < 20; ++cell) icons.push_back(static_cast<uint8_t>(1 + (cell * 3) % 10));
        if (bonusIcons) icons[2] = icons[18] = 12;
        machine.setLineWinVec(w);
        machine.setLineMaskVec(m);
        machine.setStopsVec(icons);
        show = CMachineShow4X5::create(&screen, lineLayer.get(), animLayer.get(), 150, 120, 80, 60,
                                       "slot_ninja/res/anim/frame/kuang");
        driver->scene()->addChild(show.get());
        show->startDisplay(&machine, freeSpinStart, autoSpin, false);
    }
    // The screen is passed in because each test, or each round of one, has its own local one.
    void step(FakeFourRow& screen, int frames) {
        for (int i = 0; i < frames; ++i) {
            ++screen.frame;
            driver->stepFrames(1);
        }
    }

    std::unique_ptr<engine::test::HeadlessDriver> driver;
    RefPtr<Widget> lineLayer, animLayer;
    RefPtr<CMachineShow4X5> show;
    CMachine machine;
    int lineEvents = 0;
};

TEST_F(FourRowPresentationTest, CompletesOnceAtTheRightMoment) {
    // The timing matches the three-row show: 31 for one bonus cycle, 46 for the first single line,
    // 108 after two lines. The last number is how often the show-line event is posted: once for a
    // display with lines, however many there are, and not at all without.
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint8_t>> wins;
        bool freeSpinStart;
        short autoSpin;
        bool bonusIcons;
        int frame;
        int lineEvents;
    } cases[] = {
        {"no line: at once", {}, false, 0, false, 0, 0},
        {"free spins start: after a cycle of the bonus icons", {}, true, 0, true, 31, 0},
        {"auto-spin: when the first line would show", {{0, 0x07}}, false, 1, false, 46, 1},
        {"two lines by hand: after both have shown", {{0, 0x07}, {3, 0x1F}}, false, 0, false, 108, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lineEvents = 0;
        FakeFourRow screen;
        start(screen, c.wins, c.freeSpinStart, c.autoSpin, c.bonusIcons);
        step(screen, 400);
        EXPECT_EQ(screen.completions, 1);
        EXPECT_NEAR(screen.completedAtFrame, c.frame, 2);
        EXPECT_EQ(lineEvents, c.lineEvents);
        show->stopDisplay();
        EXPECT_TRUE(screen.hidden.empty());
        // The show was given the address of this round's local screen, so it is removed before
        // that goes out of scope.
        show->removeFromParent();
        show = nullptr;
    }
}

TEST_F(FourRowPresentationTest, EachLineLightsItsOwnCellsCountedFromTheTop) {
    FakeFourRow screen;
    start(screen, {{0, 0x07}, {3, 0x03}}, false, 0, false);   // top row x3, bottom row x2
    EXPECT_EQ(screen.hidden, (std::set<std::pair<short, short>>{{0, 0}, {0, 1}, {0, 2}, {3, 0}, {3, 1}}));
    EXPECT_EQ(show->getWinLines(), (std::vector<int>{0, 3}));
    EXPECT_EQ(lineLayer->getChildrenCount(), 2u);
    step(screen, 46);
    EXPECT_EQ(screen.hidden, (std::set<std::pair<short, short>>{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(lineLayer->getChildrenCount(), 1u);
    // The index is already one ahead of the line being shown: it reads 2 while the second line is
    // lit.
    ASSERT_TRUE(driver->stepUntil([&] { return show->getLineIndex() == 2; }, 60));
    EXPECT_EQ(screen.hidden, (std::set<std::pair<short, short>>{{3, 0}, {3, 1}}));
    // The bottom row's line is drawn at the reels' lowest cell centres.
    auto* line = dynamic_cast<CMachineLineC5*>(lineLayer->getChildren()[0]);
    ASSERT_NE(line, nullptr);
    // Point 0 is the lead-in outside the reels, so point 1 is the first reel's centre. Its height
    // is the 60 passed to create() in start(), with no row height added for the bottom row.
    EXPECT_FLOAT_EQ(line->getPoints()[1].y, 60.f);
}

}  // namespace
