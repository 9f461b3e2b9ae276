// The shared spin cycle of the machine screens, frame by frame on a small
// five-reel screen: the request, the staggered start and stop, the automatic
// stop, the states and their events, refusals, auto-spin and free spins.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/machine/reels/CMachineReel.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CWinBaseSlot.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/base/Value.h"
#include "engine/media/Sprite.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"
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
using engine::ui::Helper;
using engine::ui::Widget;

// Gives the shared player a known state. The gems are set after the record has been applied, so
// the caller's number is the one that stands.
void login(int coins, int gems) {
    tmtest::LoginRecord r;
    r.level = 25;
    r.coins = coins;
    r.applyTo(CPlayer::sharedPlayer());
    CPlayer::sharedPlayer()->setGem(gems);
    CPlayer::sharedPlayer()->setHaveBoost(true);
}

// Five reels on a fixture layout; the machine record is the test's own.
class TestSlot : public CWinBaseSlot {
public:
    // The screen works on the record it is handed and does not copy it for the tests: they change
    // that record during a spin to play the server's part.
    explicit TestSlot(CMachine* machine) : CWinBaseSlot(5) { setMachine(machine); }
    void buildScreen() override {
        initUI("ui/slot_test.csb");
        Widget* parent = Helper::seekWidgetByName(m_rootPanel, "Node_reels");
        for (uint8_t c = 0; c < 5; ++c) {
            auto* reel = new CMachineReel();
            std::vector<int> strip;
            // The strip is simply 0 to 11, so an icon's number equals its place on the strip.
            for (int i = 0; i < 12; ++i) strip.push_back(i);
            // The columns stand 110 apart, at x = 0, 110, 220, 330 and 440.
            reel->init("test_reels", strip, {}, parent, 5, c, 100, 100, static_cast<short>(c * 110), 0);
            addReel(reel);
            // Gives up the reference that came with new. It must follow addReel, which by then
            // holds the reel; released earlier, the reel would be destroyed.
            reel->release();
        }
    }
    bool isFreeSpinStart() override { return freeSpinStart; }
    bool holdStop(short reel) override { return reel == holdReel; }
    // The column whose stop is held back; -1 matches no column, so by default every reel may stop.
    short holdReel = -1;
    // Puts the state in place without the events and steps that normally lead to it.
    void setStatusForTest(SPIN_STATUS s) { SPIN_STATUS_ = s; }
    void setBalanceType(int t) { BALANCE_TYPE = t; }
    void allowGamble(bool on) { m_gambleAllowed = on; }
    bool freeSpinStart = false;
};

// A spin request's bet and boost, read from its payload.
struct SpinRequest {
    int bet;
    int boost;
};
SpinRequest spinRequest(const tmtest::Sent& s) {
    // Reading moves the message's read position, so a copy is read and the logged request stays as
    // it was.
    CMessage body = s.body;
    // The bet is read in a statement of its own because it comes before the boost in the payload.
    const int bet = body.getInt();
    return {bet, body.getChar()};
}

class SlotScreenTest : public tmtest::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(openDevice("screen"));
        engine::FileUtils::getInstance().addSearchPath(TM_SOURCE_DIR "/tests/game/screen/fixtures/", true);
        // Both hook sets are shared by all screens, so they are emptied here and again in
        // TearDown; a hook left behind would call into a test that has ended.
        CWinMenuBottom::hooks() = MenuBottomHooks();
        CWinBaseSlot::hooks() = SlotScreenHooks();
        driver = std::make_unique<engine::test::HeadlessDriver>();
        login(100000, 0);
        CPlayer::sharedPlayer()->setAutoSpinTimes(0);
        CWinDesktop::attachToScene(driver->scene());
        // Keeps the value of each event in order, true for a spin that begins and false for
        // controls given back. An event without a Bool is recorded as false.
        engine::EventBus::getInstance().observe(this, CWinBaseSlot::kSpiningEvent, [this](engine::Ref* o) {
            auto* b = dynamic_cast<engine::Bool*>(o);
            spining.push_back(b && b->getValue());
        });
        engine::EventBus::getInstance().observe(this, CWinBaseSlot::kFreeSpinEvent,
                                                [this](engine::Ref*) { ++freeSpinEvents; });
        // The answer's icon matrix: four rows of five, row r column c = 10r + c.
        std::vector<uint8_t> stops;
        // Every cell has its own number, so a stop from the wrong row or column shows. Column 2
        // holds 2, 12, 22 and 32.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c) stops.push_back(static_cast<uint8_t>(r * 10 + c));
        machine.setStopsVec(stops);
    }
    void TearDown() override {
        // The screen leaves the stage while the desktop, the hooks and the driver still exist,
        // since leaving makes it release what it holds, such as the free-spin lock on the desktop.
        if (screen && screen->getParent()) screen->removeFromParent();
        screen = nullptr;
        // The observers capture this fixture and must be gone before it is destroyed.
        engine::EventBus::getInstance().unobserveAll(this);
        if (desk()->getParent()) desk()->removeFromParent();
        CWinMenuBottom::hooks() = MenuBottomHooks();
        CWinBaseSlot::hooks() = SlotScreenHooks();
        driver.reset();
        closeDevice();
    }

    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }

    TestSlot* open() {
        screen = engine::adoptRef(new TestSlot(&machine));
        driver->scene()->addChild(screen.get());
        driver->stepFrames(1);
        // Drops the events of entering, so tests see only what they cause themselves. The log of
        // sent requests is kept: a screen entered with free spins has already sent one.
        spining.clear();
        return screen.get();
    }
    // Keeps the win presentation running until the test ends it.
    void holdPresentation() {
        // With this hook set, the cycle stays in SPIN_SHOWING until machineShowComplete is called
        // or the spin button is pressed. Without it the cycle completes at once. It may be set
        // after open, as it is needed only once the reels have stopped.
        CWinBaseSlot::hooks().startPresentation = [this](CWinBaseSlot*, bool autoOn, bool big) {
            ++presentations;
            lastAuto = autoOn;
            lastBig = big;
        };
    }
    size_t spins() const { return sentCount(cmd::out::ClassicSpin); }
    int runningReels() const {
        int n = 0;
        for (const auto& r : screen->getReels()) n += r->isRunning();
        return n;
    }
    // Spin pressed and all reels started.
    void startSpin() {
        screen->clickSpin();
        // The fifth reel starts on frame 15, so 60 frames leave ample room. No answer has been
        // given yet, and the state is still SPIN_REQUESTED.
        ASSERT_TRUE(driver->stepUntil([this] { return runningReels() == 5; }, 60));
    }
    // From a sent request to the state the cycle ends in.
    void runToStop() {
        // Stands in for the server's answer. Whatever the answer should contain must be written
        // into the machine record before this call.
        screen->reelSpinStart();
        ASSERT_EQ(screen->getSpinStatus(), SPIN_SPINNING);
        // Waits for the two moving states to end and not for a certain one: the cycle may finish
        // in SPIN_SHOWING, SPIN_SHOWN or SPIN_IDLE, or already be in SPIN_REQUESTED when the next
        // spin follows by itself.
        ASSERT_TRUE(driver->stepUntil([this] { return screen->getSpinStatus() != SPIN_SPINNING &&
                                                      screen->getSpinStatus() != SPIN_STOPPING; },
                                      200));
    }
    void fullSpin() {
        startSpin();
        runToStop();
    }

    std::vector<bool> spining;
    int freeSpinEvents = 0;
    int presentations = 0;
    bool lastAuto = false;
    bool lastBig = false;
    std::unique_ptr<engine::test::HeadlessDriver> driver;
    // This reference keeps the screen alive after it has left the stage, so tests can still
    // question it.
    RefPtr<TestSlot> screen;
    // The screen points at this record, so TearDown lets go of the screen before the record is
    // destroyed.
    CMachine machine;
};

TEST_F(SlotScreenTest, SpinTapSendsTheBetAndStartsOneReelEveryThirdFrame) {
    open();
    CWinMenuBottom* bar = screen->getMenuBottom();
    ASSERT_NE(bar, nullptr);
    // A real tap on the bar's button; most other tests call clickSpin directly.
    ASSERT_TRUE(driver->tapNode(bar->seek("Button_spin")));
    ASSERT_EQ(spins(), 1u);
    EXPECT_EQ(spinRequest(sent.back()).bet, bar->getTotalBet());
    EXPECT_EQ(spinRequest(sent.back()).boost, 0);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
    EXPECT_EQ(spining, std::vector<bool>{true});

    // Frame 0 handled the tap; reel k starts on frame 3 (k + 1).
    std::vector<int> startFrame(5, -1);
    for (int f = 1; f <= 20; ++f) {
        driver->stepFrames(1);
        for (size_t k = 0; k < 5; ++k)
            if (startFrame[k] < 0 && screen->getReels()[k]->isRunning()) startFrame[k] = f;
    }
    EXPECT_EQ(startFrame, (std::vector<int>{3, 6, 9, 12, 15}));
    // No answer: the screen waits in state 1 with the reels spinning.
    driver->stepSeconds(3.f);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
    EXPECT_EQ(runningReels(), 5);
    EXPECT_EQ(spins(), 1u);
}

TEST_F(SlotScreenTest, AnswerArmsTheStopOneSecondLaterAndReelsStopInColumnOrder) {
    open();
    holdPresentation();
    startSpin();
    screen->reelSpinStart();
    EXPECT_EQ(screen->getSpinStatus(), SPIN_SPINNING);
    // 1.0 s is 30 frames of 1/30 s.
    int armedFrames = 0;
    // The limit of 60 frames turns a stop that never comes into a failed count instead of an
    // endless loop.
    while (screen->getSpinStatus() == SPIN_SPINNING && armedFrames < 60) {
        driver->stepFrames(1);
        ++armedFrames;
    }
    EXPECT_EQ(armedFrames, 30);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_STOPPING);

    std::vector<int> stopFrame(5, -1);
    for (int f = 1; f <= 30; ++f) {
        driver->stepFrames(1);
        for (size_t k = 0; k < 5; ++k)
            if (stopFrame[k] < 0 && screen->getReels()[k]->isStopping()) stopFrame[k] = f;
    }
    // Once the stop is armed, the reels follow the same rhythm as at the start: reel k on frame 3
    // (k + 1), the last on frame 15.
    EXPECT_EQ(stopFrame, (std::vector<int>{3, 6, 9, 12, 15}));
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // Each reel must be given its own column of the four-row matrix filled in SetUp.
        EXPECT_EQ(screen->getReels()[k]->getStopVec(), machine.getReelStops(static_cast<int>(k), 4));
    }
    ASSERT_TRUE(driver->stepUntil([this] { return screen->getSpinStatus() == SPIN_SHOWING; }, 120));
    EXPECT_EQ(screen->getReelStopCount(), 5);
    EXPECT_EQ(presentations, 1);
    EXPECT_EQ(spining, (std::vector<bool>{true, false}));
    // One more second in SPIN_SHOWING must not start the presentation again.
    driver->stepFrames(30);
    EXPECT_EQ(presentations, 1);
    // Completion counts once and only in state 4.
    screen->machineShowComplete(true);
    // The first call has already made the screen idle, so this one must add no further event; the
    // list below has one more false, not two.
    screen->machineShowComplete(true);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    EXPECT_EQ(spining, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(spins(), 1u);
}

TEST_F(SlotScreenTest, GambleButtonAfterAWinOnlyWhenAllowedAndNoAutoOrFreeSpins) {
    struct Case {
        const char* name;
        bool allowed;
        int win;
        short autoLeft;
        bool freeSpin;
        bool shown;
    } cases[] = {
        {"win, allowed", true, 500, 0, false, true},     {"no win", true, 0, 0, false, false},
        {"not allowed", false, 500, 0, false, false},    {"auto-spin on", true, 500, 3, false, false},
        {"free spins running", true, 500, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The passes share one machine record. Free spins left over from the previous case would
        // make the screen start spinning on entry.
        machine.setIsFreeSpin(false);
        machine.setFreeSpinNum(0);
        open();
        holdPresentation();
        screen->allowGamble(c.allowed);
        Widget* gamble = screen->getMenuBottom()->seek("Button_gamble");
        ASSERT_NE(gamble, nullptr);
        startSpin();
        EXPECT_FALSE(gamble->isVisible());
        // Win and free-spin flag are written while the reels turn, as an answer would do it.
        machine.setTotalScore(c.win);
        machine.setIsFreeSpin(c.freeSpin);
        // The spin under way uses up one of the automatic spins, so one more is set: 4 become the
        // 3 the case wants left, and 1 becomes 0.
        CPlayer::sharedPlayer()->setAutoSpinTimes(static_cast<short>(c.autoLeft + 1));
        runToStop();
        ASSERT_EQ(screen->getSpinStatus(), SPIN_SHOWING);
        // In the free-spin case no free spins are left, so the flag alone must keep the button
        // hidden.
        EXPECT_EQ(gamble->isVisible(), c.shown);
        EXPECT_EQ(lastAuto, c.autoLeft > 0);
        EXPECT_EQ(lastBig, screen->getMenuBottom()->isBigWin(c.win));
        screen->removeFromParent();
        driver->stepFrames(1);
    }
}

TEST_F(SlotScreenTest, HeldStopWaitsUntilTheSpinButtonReleasesIt) {
    open();
    holdPresentation();
    screen->holdReel = 2;
    startSpin();
    screen->reelSpinStart();
    // The second after which the automatic stop is armed.
    driver->stepSeconds(1.0f);
    ASSERT_EQ(screen->getSpinStatus(), SPIN_STOPPING);
    driver->stepSeconds(2.0f);
    const auto& reels = screen->getReels();
    // A reel that has been told to stop may still be coming to rest or may have finished already;
    // both count.
    EXPECT_TRUE(reels[0]->isStopping() || !reels[0]->isRunning());
    EXPECT_TRUE(reels[1]->isStopping() || !reels[1]->isRunning());
    EXPECT_TRUE(reels[2]->isRunning());
    EXPECT_FALSE(reels[2]->isStopping());
    // Reel 3 is not held itself, but reels stop in column order, so it must wait behind reel 2.
    EXPECT_FALSE(reels[3]->isStopping());
    // In SPIN_STOPPING a press sends nothing; it sets the stop request, which overrides holdStop
    // and lets the remaining reels go.
    screen->clickSpin();
    EXPECT_TRUE(screen->isStopRequested());
    ASSERT_TRUE(driver->stepUntil([this] { return screen->getSpinStatus() == SPIN_SHOWING; }, 120));
    EXPECT_EQ(screen->getReelStopCount(), 5);
}

TEST_F(SlotScreenTest, FreeSpinWaitsForTheBigWinPanelToAskForIt) {
    machine.setIsFreeGame(true);
    machine.setIsFreeSpin(true);
    machine.setFreeSpinNum(3);
    engine::RefPtr<engine::Node> bigWin;
    CWinMenuBottom::hooks().bigWinPanel = [&](int, int, CWinMenuBottom*) {
        // A bare node that never closes itself, so the screen has to wait until the test posts the
        // event.
        bigWin = engine::adoptRef(new engine::Node());
        return bigWin.get();
    };
    open();
    // Entering with free spins left sends the first request without a press.
    ASSERT_EQ(spins(), 1u);
    ASSERT_TRUE(driver->stepUntil([this] { return runningReels() == 5; }, 60));
    // Large enough to be a big win at any bet the bar would offer here, which the next line
    // confirms, and still within a 32-bit int.
    const int huge = 1000000000;
    ASSERT_TRUE(screen->getMenuBottom()->isBigWin(huge));
    machine.setTotalScore(huge);
    machine.setFreeSpinNum(2);
    runToStop();
    ASSERT_TRUE(screen->getIsBigWin());
    // Two free spins remain and the next would normally go out at once; the open panel holds it
    // back in SPIN_SHOWN.
    EXPECT_EQ(screen->getSpinStatus(), SPIN_SHOWN);
    EXPECT_EQ(spins(), 1u);
    // Closing the panel asks for the next spin.
    engine::EventBus::getInstance().post(CWinMenuBottom::kSendSpinEvent);
    EXPECT_EQ(spins(), 2u);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
}

TEST_F(SlotScreenTest, ReelStopsFromOtherObjectsAreNotCounted) {
    open();
    holdPresentation();
    startSpin();
    screen->reelSpinStart();
    RefPtr<CMachineReel> stranger = engine::adoptRef(new CMachineReel());
    // Six events, one more than there are reels, so if strangers were counted the cycle would be
    // complete.
    for (int i = 0; i < 6; ++i) engine::EventBus::getInstance().post(CWinBaseSlot::kSingleReelStopEvent, stranger.get());
    EXPECT_EQ(screen->getReelStopCount(), 0);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_SPINNING);
}

TEST_F(SlotScreenTest, SpinPressActsByState) {
    struct Case {
        SPIN_STATUS before;
        SPIN_STATUS after;
        size_t extraSpins;
    } cases[] = {
        {SPIN_REQUESTED, SPIN_REQUESTED, 0}, {SPIN_SPINNING, SPIN_STOPPING, 0},
        {SPIN_STOPPING, SPIN_STOPPING, 0},   {SPIN_SHOWING, SPIN_REQUESTED, 1},
        {SPIN_SHOWN, SPIN_SHOWN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before));
        open();
        holdPresentation();
        startSpin();
        // The comparisons rely on the order of the enum's values. Each pass climbs from
        // SPIN_REQUESTED through every state below the wanted one, so the reels match the state
        // when the button is pressed.
        if (c.before >= SPIN_SPINNING) screen->reelSpinStart();
        // Called directly in place of waiting for the one-second timer.
        if (c.before >= SPIN_STOPPING) screen->onAutoStopReel(0.f);
        if (c.before >= SPIN_SHOWING) {
            ASSERT_TRUE(driver->stepUntil([this] { return screen->getSpinStatus() == SPIN_SHOWING; }, 200));
        }
        if (c.before == SPIN_SHOWN) screen->setStatusForTest(SPIN_SHOWN);
        ASSERT_EQ(screen->getSpinStatus(), c.before);
        const size_t before = spins();
        screen->clickSpin();
        // A press hurries the reels in SPIN_SPINNING and cuts the presentation short for a new
        // spin in SPIN_SHOWING. In SPIN_REQUESTED and SPIN_SHOWN it changes nothing.
        EXPECT_EQ(screen->getSpinStatus(), c.after);
        EXPECT_EQ(spins() - before, c.extraSpins);
        if (c.before == SPIN_STOPPING) {
            EXPECT_TRUE(screen->isStopRequested());
        }
        screen->removeFromParent();
        driver->stepFrames(1);
    }
}

TEST_F(SlotScreenTest, SpinPressWhileReelsAreStillStartingWaitsForThem) {
    open();
    holdPresentation();
    screen->clickSpin();
    // Answer and second press arrive on the frame of the first press, while no reel has started:
    // the first one does so on frame 3.
    screen->reelSpinStart();
    screen->clickSpin();   // stop at once, before the last reels have started
    EXPECT_EQ(screen->getSpinStatus(), SPIN_STOPPING);
    ASSERT_TRUE(driver->stepUntil([this] { return screen->getSpinStatus() == SPIN_SHOWING; }, 200));
    // Reels that had still to start must run and stop too. If one were left out, the count would
    // never reach five and the cycle would hang.
    EXPECT_EQ(screen->getReelStopCount(), 5);
}

TEST_F(SlotScreenTest, RefusedSpinsReturnToIdleAndStopAutoSpin) {
    // coins -1: one coin short of the bet once the pending win is added.
    struct Case {
        const char* name;
        int coins;
        int gems;
        char boost;
        int pending;
        bool freeSpin;
        bool spinSent;
        size_t takeWin;
    } cases[] = {
        {"enough coins", 100000, 0, 0, 0, false, true, 0},
        {"pending win covers the bet", 50, 0, 0, 5000, false, true, 0},
        {"short, no pending win", -1, 0, 0, 0, false, false, 0},
        {"short, pending win taken", -1, 0, 0, 30, false, false, 1},
        {"short, free spin left", -1, 0, 0, 0, true, true, 0},
        {"gems below boost", 100000, 1, 3, 0, false, false, 0},
        {"gems below boost, free spin left", 100000, 1, 3, 0, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten gems at first, so that a boost of 3 can be chosen; the case's own number of gems is
        // set afterwards.
        login(100000, 10);
        machine.setTotalScore(c.pending);
        machine.setIsFreeGame(false);
        machine.setIsFreeSpin(false);
        machine.setFreeSpinNum(0);
        open();
        // Set after entering, which would start free spins by itself.
        machine.setIsFreeSpin(c.freeSpin);
        machine.setFreeSpinNum(c.freeSpin ? 3 : 0);
        CWinMenuBottom* bar = screen->getMenuBottom();
        if (c.boost) bar->startBoost(c.boost);
        ASSERT_EQ(bar->getBoostNum(), c.boost);
        ASSERT_EQ(screen->getSpinStatus(), SPIN_IDLE);
        const int bet = bar->getTotalBet();
        // Keeps the gold worked out below from being negative.
        if (c.coins < 0) {
            ASSERT_GT(bet, c.pending);
        }
        // With a pending win of 30 the gold becomes the bet minus 31; adding the 30 leaves one
        // coin too few, so the spin is refused even after the win has been taken.
        CPlayer::sharedPlayer()->setGold(c.coins >= 0 ? c.coins : bet - c.pending - 1);
        CPlayer::sharedPlayer()->setGem(c.gems);
        // Set so that a refusal has something to cancel: the count must fall from 5 to 0.
        CPlayer::sharedPlayer()->setAutoSpinTimes(5);
        sent.clear();
        spining.clear();
        screen->clickSpin();
        EXPECT_EQ(spins(), c.spinSent ? 1u : 0u);
        EXPECT_EQ(sentCount(cmd::out::TakeWin), c.takeWin);
        if (c.spinSent) {
            EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
            EXPECT_EQ(spining, std::vector<bool>{true});
        } else {
            EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
            // A refusal sends only the false event. The true one belongs to a spin that really
            // went out.
            EXPECT_EQ(spining, std::vector<bool>{false});
            EXPECT_EQ(CPlayer::sharedPlayer()->getAutoSpinTimes(), 0);
            // Longer than the 15 frames in which all reels would have started.
            driver->stepFrames(20);
            EXPECT_EQ(runningReels(), 0);
        }
        if (c.takeWin) {
            // The pending win was taken although the spin was refused, so the record must not
            // offer it a second time.
            EXPECT_EQ(machine.getTotalScore(), 0);
        }
        screen->removeFromParent();
        driver->stepFrames(1);
    }
}

TEST_F(SlotScreenTest, AutoSpinCountsDownAndStartsTheNextSpinUntilItRunsOut) {
    open();
    CWinMenuBottom* bar = screen->getMenuBottom();
    bar->startAutoTimes(3);   // the first spin goes out at once
    ASSERT_EQ(spins(), 1u);
    for (int left = 2; left >= 0; --left) {
        SCOPED_TRACE(left);
        ASSERT_TRUE(driver->stepUntil([this] { return runningReels() == 5; }, 60));
        runToStop();
        EXPECT_EQ(CPlayer::sharedPlayer()->getAutoSpinTimes(), left);
        // Without a presentation the cycle completes at once and the bar
        // starts the next automatic spin while any remain.
        EXPECT_EQ(spins(), static_cast<size_t>(left > 0 ? 4 - left : 3));
    }
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
}

TEST_F(SlotScreenTest, FreeSpinsRunWithoutCoinsAndTheLastOpensTheSummary) {
    machine.setIsFreeGame(true);
    machine.setIsFreeSpin(true);
    machine.setFreeSpinNum(2);
    machine.setFreeGameTotalScore(4321);
    int summaryType = -1, summaryTotal = -1;
    RefPtr<engine::Node> panel;
    CWinBaseSlot::hooks().freeGameBalance = [&](int type, int total) {
        summaryType = type;
        summaryTotal = total;
        panel = engine::adoptRef(new engine::Node());
        return panel.get();
    };
    // No coins at all, so each spin below can go out only as a free one.
    CPlayer::sharedPlayer()->setGold(0);
    open();
    // Entering with free spins left starts them and locks the desktop.
    EXPECT_EQ(spins(), 1u);
    EXPECT_TRUE(desk()->isScreenLocked());
    // An arbitrary number, to show that it reaches the summary hook unchanged.
    screen->setBalanceType(7);

    ASSERT_TRUE(driver->stepUntil([this] { return runningReels() == 5; }, 60));
    // The count is lowered during the spin, as the answer would do it; the screen reads it when
    // the reels have stopped.
    machine.setFreeSpinNum(1);
    runToStop();
    EXPECT_EQ(spins(), 2u);   // next free spin sent at once
    EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);

    ASSERT_TRUE(driver->stepUntil([this] { return runningReels() == 5; }, 60));
    machine.setFreeSpinNum(0);
    runToStop();
    EXPECT_EQ(spins(), 2u);
    // The last free spin does not end in SPIN_IDLE: the screen waits for the summary to be closed,
    // but the desktop is unlocked already.
    EXPECT_EQ(screen->getSpinStatus(), SPIN_SHOWN);
    EXPECT_EQ(summaryType, 7);
    EXPECT_EQ(summaryTotal, 4321);
    EXPECT_FALSE(desk()->isScreenLocked());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParent(), screen->getCoverLayer());
    EXPECT_EQ(screen->getCoverLayer()->getParent(), screen->getRootPanel());
    EXPECT_EQ(screen->getCoverLayer()->getLocalZOrder(), 20);

    // Automatic spins are available again, yet closing the summary must not start one, so the
    // number of spins stays at 2 below.
    CPlayer::sharedPlayer()->setAutoSpinTimes(4);
    // Closing the summary reports the end of the feature, makes the screen idle and takes the
    // cover layer off together with the panel.
    engine::EventBus::getInstance().post(CWinBaseSlot::kFreeGameBalanceEvent);
    EXPECT_EQ(sentCount(cmd::out::FeatureOver), 1u);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    EXPECT_EQ(screen->getCoverLayer()->getParent(), nullptr);
    EXPECT_EQ(panel->getParent(), nullptr);
    EXPECT_EQ(spins(), 2u);
}

TEST_F(SlotScreenTest, TriggeredFeatureAnnouncesFreeSpinsOnceHalfASecondLater) {
    open();
    startSpin();
    // A free game without a free spin is how a spin that has just triggered the feature looks.
    machine.setIsFreeGame(true);
    machine.setIsFreeSpin(false);
    runToStop();
    EXPECT_EQ(screen->getSpinStatus(), SPIN_SHOWN);
    EXPECT_EQ(freeSpinEvents, 0);
    // The answer's free spins arrive with the feature.
    machine.setIsFreeSpin(true);
    machine.setFreeSpinNum(5);
    driver->stepFrames(14);
    EXPECT_EQ(freeSpinEvents, 0);
    // Half a second is 15 frames: nothing after 14, and the event is there after 16.
    driver->stepFrames(2);
    EXPECT_EQ(freeSpinEvents, 1);
    EXPECT_EQ(spins(), 2u);
    EXPECT_TRUE(desk()->isScreenLocked());
    driver->stepFrames(30);
    // The second spin is running now, and the announcement must not be repeated.
    EXPECT_EQ(freeSpinEvents, 1);
}

TEST_F(SlotScreenTest, LateSendSpinEventDoesNotDoubleARunningSpin) {
    open();
    startSpin();
    for (SPIN_STATUS s : {SPIN_REQUESTED, SPIN_SPINNING}) {
        if (s == SPIN_SPINNING) screen->reelSpinStart();
        // The event that starts a waiting spin can arrive when one is already under way; it must
        // neither send a request nor change the state.
        engine::EventBus::getInstance().post(CWinMenuBottom::kSendSpinEvent);
        EXPECT_EQ(spins(), 1u);
        EXPECT_EQ(screen->getSpinStatus(), s);
    }
}

TEST_F(SlotScreenTest, ExitReleasesTheFreeSpinLockAndTheRegistration) {
    machine.setIsFreeGame(true);
    machine.setIsFreeSpin(true);
    machine.setFreeSpinNum(3);
    open();
    ASSERT_TRUE(desk()->isScreenLocked());
    screen->removeFromParent();
    driver->stepFrames(1);
    EXPECT_FALSE(desk()->isScreenLocked());
    // The screen object still exists through the test's reference, but it has dropped its bar and
    // its reels on leaving.
    EXPECT_EQ(screen->getMenuBottom(), nullptr);
    EXPECT_TRUE(screen->getReels().empty());
    // An answer for a screen that has left is stored, not played.
    EXPECT_EQ(engine::EventBus::getInstance().isObserving(screen.get(), CWinBaseSlot::kSendSpinEvent), false);
}

TEST_F(SlotScreenTest, FailedRequestStopsTheReelsAndGivesTheControlsBack) {
    open();
    startSpin();
    // Removes the true of the press, so the list shows only what the failure causes.
    spining.clear();
    screen->spinFailed();
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    EXPECT_EQ(spining, std::vector<bool>{false});
    EXPECT_EQ(runningReels(), 0);
    // A new press must work straight away, which shows that the failed spin left nothing locked.
    screen->clickSpin();
    EXPECT_EQ(spins(), 2u);
}

TEST_F(SlotScreenTest, CoverLayerAndPaytablePages) {
    open();
    engine::ui::Layout* cover = screen->getCoverLayer();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->getContentSize().width, 1400.f);
    EXPECT_EQ(cover->getContentSize().height, 780.f);
    EXPECT_EQ(cover->getBackGroundColor().r, 18);
    EXPECT_EQ(cover->getBackGroundColor().g, 3);
    EXPECT_EQ(cover->getBackGroundColor().b, 17);
    EXPECT_EQ(cover->getBackGroundColorOpacity(), 190);
    Widget* panelCover = Helper::seekWidgetByName(screen->getRootPanel(), "Panel_cover");
    ASSERT_NE(panelCover, nullptr);
    EXPECT_FALSE(panelCover->isVisible());
    screen->setCoverPanel(true);
    EXPECT_TRUE(panelCover->isVisible());
    // The layout base is the path given to initUI without its extension.
    EXPECT_EQ(screen->getLayoutBase(), "ui/slot_test");

    Widget* pay = screen->getPaytable();
    ASSERT_NE(pay, nullptr);
    Widget* left = Helper::seekWidgetByName(pay, "Button_left");
    Widget* right = Helper::seekWidgetByName(pay, "Button_right");
    struct Case {
        uint8_t asked;
        uint8_t page;
        bool left;
        bool right;
    } cases[] = {{0, 1, false, true}, {1, 1, false, true}, {2, 2, true, true}, {3, 3, true, false}, {9, 3, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.asked));
        screen->setPayTablePage(c.asked);
        EXPECT_EQ(screen->getPayTablePage(), c.page);
        EXPECT_EQ(left->isVisible(), c.left);
        EXPECT_EQ(right->isVisible(), c.right);
    }
    screen->clickPaytable();
    EXPECT_EQ(pay->getParent(), screen->getRootPanel());
    screen->setPayTablePage(1);
    // Only the end of a touch turns the page. Acting on BEGAN as well would move two pages with
    // one tap.
    screen->onPaytableClick(right, Widget::TouchEventType::BEGAN);
    EXPECT_EQ(screen->getPayTablePage(), 1);
    screen->onPaytableClick(right, Widget::TouchEventType::ENDED);
    EXPECT_EQ(screen->getPayTablePage(), 2);
    screen->onPaytableClick(left, Widget::TouchEventType::ENDED);
    EXPECT_EQ(screen->getPayTablePage(), 1);
    screen->onPaytableClick(Helper::seekWidgetByName(pay, "Button_close"), Widget::TouchEventType::ENDED);
    EXPECT_EQ(pay->getParent(), nullptr);
}

TEST_F(SlotScreenTest, ServerFailureOfASpinRequestEndsTheWait) {
    struct Case {
        int failedCmd;
        SPIN_STATUS after;
    } cases[] = {{1002, SPIN_IDLE}, {12, SPIN_IDLE}, {620, SPIN_REQUESTED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failedCmd);
        open();
        startSpin();
        // Built as raw bytes and unpacked again, so the failure takes the whole way from the
        // receiver to the screen instead of calling spinFailed directly.
        std::string raw = tmtest::replyBytes(400, [&](CMessage& m) {
            m.setInt(3);
            m.setInt(c.failedCmd);
        });
        CMessage reply;
        reply.setBytes(raw.data(), raw.size());
        reply.unpack();
        CMessageReceive::sharedMessageReceive()->handleRev(&reply);
        EXPECT_EQ(screen->getSpinStatus(), c.after);
        EXPECT_EQ(runningReels(), c.after == SPIN_IDLE ? 0 : 5);
        screen->removeFromParent();
        driver->stepFrames(1);
    }
}

TEST_F(SlotScreenTest, DispatchedAnswerReachesTheRegisteredScreenWhileItIsOnStage) {
    // The receiver looks the machine up in the manager, so this test uses the manager's record and
    // not the fixture's own.
    CMachine* record = CMachineManager::sharedMachineManager()->getClassicByIndex(0);
    ASSERT_NE(record, nullptr);
    auto answer = [] {
        std::string raw = tmtest::replyBytes(cmd::out::ClassicSpin, [](CMessage& m) {
            // The number of icons, then the icons themselves, 0 to 8 repeated. The fields after
            // them describe a spin without a win or a feature, and must keep this order and these
            // types to be read correctly.
            m.setChar(20);
            for (int i = 0; i < 20; ++i) m.setChar(static_cast<char>(i % 9));
            m.setChar(0);
            m.setChar(0);
            m.setInt(0);
            m.setBool(false);
            m.setBool(false);
            m.setInt(0);
            m.setChar(0);
            m.setChar(0);
            m.setBool(false);
            m.setInt(0);
        });
        CMessage reply;
        reply.setBytes(raw.data(), raw.size());
        reply.unpack();
        CMessageReceive::sharedMessageReceive()->handleRev(&reply);
    };
    // Does by hand what open does, because open would give the screen the fixture's record.
    screen = engine::adoptRef(new TestSlot(record));
    driver->scene()->addChild(screen.get());
    driver->stepFrames(1);
    startSpin();
    answer();
    // Nobody calls reelSpinStart here; the state can change only if the answer has found the
    // screen.
    EXPECT_EQ(screen->getSpinStatus(), SPIN_SPINNING);
    EXPECT_EQ(record->getStopsVec().size(), 20u);

    // Gone from the stage: the answer is stored and nothing is called.
    screen->removeFromParent();
    driver->stepFrames(1);
    answer();
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    // The log line proves that the second answer was handled and found no screen, and did not
    // simply get lost.
    EXPECT_TRUE(driver->logContains("no screen of machine 0 on stage"));
}

}  // namespace
