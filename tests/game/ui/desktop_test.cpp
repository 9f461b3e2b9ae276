/*
 * Runs the shared desktop node in a headless scene and checks how it swaps windows, queues panels,
 * blocks touches and plays effects. Stub windows reach the desktop through provider callbacks,
 * which the fixture registers before attaching, because attaching already shows the lobby. The
 * tests then call the desktop or post on the event bus, step frames or tap through the driver, and
 * read parents, child counts and counters. The desktop, the touch layer and the bus are
 * process-wide singletons, so teardown has to detach the desktop and clear the providers before
 * the next test.
 */
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/CWinTouchLayer.h"
#include "Classes/ui/CWinUnTouchLayer.h"
#include "Classes/ui/CWinWidget.h"
#include "engine/base/EventBus.h"
#include "engine/base/Value.h"
#include "engine/media/Skeleton.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UILayer.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using engine::RefPtr;

// A window that counts its showings.
class StubWin : public CWinNode {
public:
    // The reference made by new stays with the caller. Callers here wrap the window in a RefPtr,
    // which takes a reference of its own, and then call release() once so that the RefPtr is the
    // sole owner.
    static StubWin* make(const std::string& name) {
        auto* w = new StubWin();
        w->setName(name);
        return w;   // kept by the test, like a singleton
    }
    void enter() override { ++entered; }
    void exit() override { ++exited; }
    int entered = 0, exited = 0;
};

struct EventCounter {
    // The bus keeps a callback holding this object's address, so a counter must stay where it was
    // constructed. It sees posts made after this point and ignores their payload.
    explicit EventCounter(const std::string& name) : name_(name) {
        engine::EventBus::getInstance().observe(this, name, [this](engine::Ref*) { ++count; });
    }
    // The bus outlives the test body; without this, a later post would call into a destroyed
    // counter.
    ~EventCounter() { engine::EventBus::getInstance().unobserveAll(this); }
    std::string name_;
    int count = 0;
};

// Drives the spinning state the way the desktop receives it, by event. The flag is boxed because
// observers are handed an engine::Ref pointer, not a plain bool.
void postSpinning(bool on) {
    engine::EventBus::getInstance().post(CWinDesktop::kSpinningEvent, engine::Bool::create(on));
}

// Gives each test an attached desktop with the lobby (game 0) already shown, the top menu in place
// and the leave-live hook already run once. Expected counts in the tests start from that state.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        CWinDesktop::clearProviders();
        // Types 0 to 8 get a window. Type 9 is left without one, which ChangeGameByType relies on.
        for (int t = 0; t <= 8; ++t) {
            windows[t] = RefPtr<StubWin>(StubWin::make("game_" + std::to_string(t)));
            windows[t]->release();
            // The provider captures a bare pointer and holds no reference; the windows map keeps
            // the object alive for as long as the provider can be asked.
            StubWin* w = windows[t].get();
            CWinDesktop::setGameWindow(t, [w] { return w; });
        }
        menu = RefPtr<StubWin>(StubWin::make("menu_top"));
        menu->release();
        StubWin* m = menu.get();
        CWinDesktop::setMenuWindow(MENU_TYPE_TOP, [m] { return m; });
        // Must be set before attachToScene, since showing the lobby there calls it and brings
        // leftLive to 1.
        CWinDesktop::setLeaveLiveHook([this] { ++leftLive; });
        driver = std::make_unique<engine::test::HeadlessDriver>();
        CWinDesktop::attachToScene(driver->scene());
    }
    // The desktop leaves the scene while the driver still exists. The providers go last: they hold
    // bare pointers to this fixture and its windows, which die right after.
    void TearDown() override {
        if (desk()->getParent()) desk()->removeFromParent();
        driver.reset();
        CWinDesktop::clearProviders();
    }
    CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }
    // Returns a window owned solely by the returned RefPtr, so a parent or queue that takes it
    // must hold its own reference to keep it longer.
    RefPtr<StubWin> panel(const std::string& name) {
        RefPtr<StubWin> p(StubWin::make(name));
        p->release();
        return p;
    }

    std::map<int, RefPtr<StubWin>> windows;
    RefPtr<StubWin> menu;
    int leftLive = 0;
    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

TEST_F(DesktopTest, EnterBuildsTheLayerStackAndShowsTheLobby) {
    const auto& kids = desk()->getChildren();
    // An assertion rather than an expectation, because the loop below indexes the expected list by
    // the number of actual children.
    ASSERT_EQ(kids.size(), 8u);
    // Listed from bottom to top. Local z-orders run from 1 for the game layer to 8 for the debug
    // layer, so inserting a layer shifts the numbers of those above it.
    std::vector<engine::Node*> expected = {desk()->getGameLayer(),   desk()->getMenuLayer(),
                                           desk()->getTipsLayer(),   desk()->getEffectLayer(),
                                           CWinTouchLayer::sharedPtr(), desk()->getLockGroup(),
                                           desk()->getTutorialLayer(), desk()->getDebugLayer()};
    for (size_t i = 0; i < kids.size(); ++i) {
        EXPECT_EQ(kids[i], expected[i]) << i;
        EXPECT_EQ(kids[i]->getLocalZOrder(), static_cast<int>(i) + 1);
    }
    // One step behind priority -128 and one ahead of -126: the lock lets alerts through and stops
    // panels, as the lock test shows with real taps.
    EXPECT_EQ(desk()->getLockGroup()->getTouchPriority(), -127);
    EXPECT_FALSE(desk()->isScreenLocked());
    EXPECT_EQ(desk()->getCurrentWinNodeType(), 1);
    EXPECT_EQ(windows[0]->getParent(), desk()->getGameLayer());
    EXPECT_EQ(windows[0]->entered, 1);
    EXPECT_EQ(menu->getParent(), desk()->getMenuLayer());
    EXPECT_EQ(leftLive, 1);
    ASSERT_TRUE(desk()->getWaitAnimation());
    EXPECT_EQ(desk()->getWaitAnimation()->getTag(), 1234567);
    EXPECT_EQ(desk()->getWaitAnimation()->getParent(), nullptr);   // not shown yet
}

TEST_F(DesktopTest, ChangeGameByType) {
    // Each row gives the requested type, the node type the desktop should report, and whether a
    // window should be on the game layer. Games 1 to 8 report 2; the lobby reports 1, and so do
    // the unknown types 9 and -1, which leave the layer empty.
    struct Case {
        int type;
        int nodeType;
        bool window;
    } cases[] = {{1, 2, true}, {2, 2, true}, {3, 2, true}, {4, 2, true}, {5, 2, true},
                 {6, 2, true}, {7, 2, true}, {8, 2, true}, {0, 1, true}, {9, 1, false}, {-1, 1, false}};
    // Created after SetUp, so the lobby's first showing is not in the count.
    EventCounter changes(CWinDesktop::kTypeChangeEvent);
    int posts = 0;
    for (const auto& c : cases) {
        // leftLive already holds the call from SetUp, so each row compares the difference. Unknown
        // types also report node type 1 but must not run the hook.
        int livesBefore = leftLive;
        desk()->changeGame(c.type);
        EXPECT_EQ(changes.count, ++posts) << c.type;
        EXPECT_EQ(desk()->getCurrentWinNodeType(), c.nodeType) << c.type;
        auto& layerKids = desk()->getGameLayer()->getChildren();
        ASSERT_EQ(layerKids.size(), c.window ? 1u : 0u) << c.type;
        if (c.window) {
            EXPECT_EQ(layerKids[0], windows[c.type].get());
        }
        EXPECT_EQ(leftLive - livesBefore, c.type == 0 ? 1 : 0) << c.type;
    }
}

// Asking for the window that is already shown is not a no-op: it leaves and enters again, so the
// lobby goes from 1 entry to 2 with one exit between.
TEST_F(DesktopTest, ChangeGameToTheLobbyAgainRebuildsIt) {
    ASSERT_EQ(windows[0]->entered, 1);
    desk()->changeGame(0);
    EXPECT_EQ(windows[0]->exited, 1);
    EXPECT_EQ(windows[0]->entered, 2);
    desk()->changeGame(1);
    EXPECT_EQ(windows[0]->exited, 2);
    EXPECT_EQ(windows[1]->entered, 1);
}

// With no providers the old window is still removed and the node type still changes to 2; the
// layer just stays empty.
TEST_F(DesktopTest, WindowsNotYetBuiltAreSimplyLeftOut) {
    CWinDesktop::clearProviders();
    desk()->changeGame(4);
    EXPECT_EQ(desk()->getGameLayer()->getChildrenCount(), 0u);
    EXPECT_EQ(desk()->getCurrentWinNodeType(), 2);
    desk()->changeMenu(0);
    EXPECT_EQ(desk()->getMenuLayer()->getChildrenCount(), 0u);
}

TEST_F(DesktopTest, ChangeMenuEmptiesTheLayerAndOnlyTypeZeroAddsTheTopMenu) {
    desk()->changeMenu(1);
    EXPECT_EQ(desk()->getMenuLayer()->getChildrenCount(), 0u);
    desk()->changeMenu(0);
    EXPECT_EQ(menu->getParent(), desk()->getMenuLayer());
    RefPtr<StubWin> banner = panel("banner");
    // addMenuChild adds beside what is there, unlike changeMenu, so the top menu and the banner
    // make 2.
    desk()->addMenuChild(banner.get());
    EXPECT_EQ(desk()->getMenuLayer()->getChildrenCount(), 2u);
}

// The queue is looked at once per frame and hands over a panel when the tips layer is empty.
// Closing a panel means removing it from that layer; the next one follows on the next frame, in
// the order queued.
TEST_F(DesktopTest, QueuedPanelsAppearOnePerFrameAfterThePreviousOneCloses) {
    RefPtr<StubWin> a = panel("a"), b = panel("b"), c = panel("c");
    desk()->addDelayTipChild(a.get());
    desk()->addDelayTipChild(b.get());
    desk()->addDelayTipChild(c.get());
    EXPECT_EQ(a->getParent(), nullptr);   // nothing before the frame
    driver->stepFrames(1);
    EXPECT_EQ(a->getParent(), desk()->getTipsLayer());
    driver->stepFrames(3);
    EXPECT_EQ(b->getParent(), nullptr);   // waits while a is open
    a->removeFromParent();
    driver->stepFrames(1);
    EXPECT_EQ(b->getParent(), desk()->getTipsLayer());
    EXPECT_EQ(c->getParent(), nullptr);
    b->removeFromParent();
    driver->stepFrames(1);
    EXPECT_EQ(c->getParent(), desk()->getTipsLayer());
    EXPECT_EQ(desk()->getDelayTipCount(), 0u);
}

// An empty tips layer is not enough while the spinning flag is set: ten frames pass without the
// panel, and one frame after the flag clears it appears.
TEST_F(DesktopTest, APanelQueuedDuringASpinWaitsForTheSpinToEnd) {
    postSpinning(true);
    RefPtr<StubWin> a = panel("a");
    desk()->addDelayTipChild(a.get());
    driver->stepFrames(10);
    EXPECT_EQ(a->getParent(), nullptr);
    postSpinning(false);
    driver->stepFrames(1);
    EXPECT_EQ(a->getParent(), desk()->getTipsLayer());
}

// addTipsChild puts panels up at once, even over an open one. The queued panel counts those as
// open and keeps waiting, although it was queued before the second.
TEST_F(DesktopTest, DirectPanelsDoNotWaitAndStack) {
    RefPtr<StubWin> queued = panel("queued"), first = panel("first"), second = panel("second");
    desk()->addTipsChild(first.get());
    desk()->addDelayTipChild(queued.get());
    desk()->addTipsChild(second.get());
    EXPECT_EQ(desk()->getTipsLayer()->getChildrenCount(), 2u);
    driver->stepFrames(2);
    EXPECT_EQ(queued->getParent(), nullptr);
}

TEST_F(DesktopTest, QueuedPanelsAreHeldByTheQueue) {
    // No RefPtr here on purpose: after the release below, p must not be used, so the check finds
    // the panel by name through the layer.
    auto* p = StubWin::make("lonely");
    desk()->addDelayTipChild(p);
    p->release();   // the queue's reference is all that is left
    driver->stepFrames(1);
    ASSERT_EQ(desk()->getTipsLayer()->getChildrenCount(), 1u);
    EXPECT_EQ(desk()->getTipsLayer()->getChildren()[0]->getName(), "lonely");
}

TEST_F(DesktopTest, ExitTearsDownAndForgetsTheQueueAndTheSpin) {
    RefPtr<StubWin> a = panel("a");
    // Spinning first keeps the panel in the queue, so that the exit has both a waiting panel and a
    // set flag to forget.
    postSpinning(true);
    desk()->addDelayTipChild(a.get());
    desk()->removeFromParent();
    // Node type 0 means that no window is shown.
    EXPECT_EQ(desk()->getCurrentWinNodeType(), 0);
    EXPECT_EQ(desk()->getChildrenCount(), 0u);
    EXPECT_EQ(windows[0]->exited, 1);
    EXPECT_EQ(desk()->getDelayTipCount(), 0u);
    EXPECT_FALSE(desk()->isSpinning());

    CWinDesktop::attachToScene(driver->scene());   // a new session
    EXPECT_EQ(desk()->getCurrentWinNodeType(), 1);
    EXPECT_EQ(windows[0]->entered, 2);
    // If the old queue had survived, a would come up before b; if the spin flag had, neither
    // would. One frame with b on the layer rules out both.
    RefPtr<StubWin> b = panel("b");
    desk()->addDelayTipChild(b.get());
    driver->stepFrames(1);
    EXPECT_EQ(b->getParent(), desk()->getTipsLayer());
    EXPECT_EQ(a->getParent(), nullptr);
}

// Reconnect events can repeat, but the same looping animation serves them, so the second post adds
// no child.
TEST_F(DesktopTest, TwoReconnectEventsShowOneWaitingAnimation) {
    engine::EventBus::getInstance().post(CWinDesktop::kReconnectEvent);
    engine::EventBus::getInstance().post(CWinDesktop::kReconnectEvent);
    engine::Node* fx = desk()->getEffectLayer();
    ASSERT_EQ(fx->getChildrenCount(), 1u);
    EXPECT_EQ(fx->getChildren()[0]->getTag(), 1234567);
    driver->stepSeconds(3.f);   // it loops and stays
    EXPECT_EQ(fx->getChildrenCount(), 1u);
    EXPECT_FLOAT_EQ(fx->getChildren()[0]->getPosition().x, CWinDesktop::visibleWidth() * 0.5f);
    EXPECT_FLOAT_EQ(fx->getChildren()[0]->getPosition().y, 360.f);
}

// One touch group per priority, each with a full-height button of its own
// in a different column of the screen.
struct Group {
    Group(int p, float px) : priority(p), x(px) {}
    int priority;
    float x;
    RefPtr<engine::ui::UILayer> layer;
    int ended = 0;
};

// Each button covers 100 by 100 with its lower left at (x - 50, 300): for x = 300 that is 250 to
// 350 across and 300 to 400 up, so a tap at (x, 350) lands in its middle.
void addGroups(std::vector<Group>& groups, engine::Node* scene) {
    for (auto& g : groups) {
        g.layer = engine::ui::UILayer::create();
        g.layer->setTouchPriority(g.priority);
        auto* button = engine::ui::Layout::create();
        button->setContentSize(engine::Size(100, 100));
        button->setPosition(g.x - 50, 300);
        button->setTouchEnabled(true);
        // The listener keeps the address of the vector's element, so the vector must not grow or
        // go away while taps can still arrive.
        Group* gp = &g;
        button->addTouchEventListener([gp](engine::Ref*, engine::ui::Widget::TouchEventType t) {
            if (t == engine::ui::Widget::TouchEventType::ENDED) ++gp->ended;
        });
        g.layer->addWidget(button);
        scene->addChild(g.layer.get());
    }
}

TEST_F(DesktopTest, LockSwallowsEverythingButTheAlertPriority) {
    std::vector<Group> groups = {{-128, 100}, {-126, 300}, {-125, 500}, {-1, 700}, {0, 900}, {1, 1100}};
    addGroups(groups, driver->scene());
    // Two tapping rounds of six taps make twelve; the alert group hides one in each, which leaves
    // the 10 expected below.
    EventCounter screenTouches(CWinTouchLayer::kScreenTouchEvent);
    auto tapAll = [&] {
        for (auto& g : groups) driver->tapAndStep(engine::Vec2(g.x, 350));
    };
    tapAll();
    for (auto& g : groups) EXPECT_EQ(g.ended, 1) << g.priority;

    desk()->setLockScreen(true);
    EXPECT_TRUE(desk()->isScreenLocked());
    tapAll();
    for (auto& g : groups) EXPECT_EQ(g.ended, g.priority == -128 ? 2 : 1) << g.priority;
    // The touch layer sees every touch the lock takes (the alert at -128,
    // which goes first and swallows, hides its own two taps from it).
    EXPECT_EQ(screenTouches.count, 10);

    desk()->setLockScreen(false);
    tapAll();
    // The alert group is at 3 and the rest at 2: they missed just the locked round and work again
    // after unlocking.
    for (auto& g : groups) EXPECT_EQ(g.ended, g.priority == -128 ? 3 : 2) << g.priority;
}

// The blocker takes touches after priority -126 but before 0 and 1. The second round, with it
// removed, shows that the zeros came from the blocker and not from misplaced buttons.
TEST_F(DesktopTest, UnTouchLayerBlocksScreensAndBottomMenuButNotPanels) {
    std::vector<Group> groups = {{-126, 300}, {0, 900}, {1, 1100}};
    addGroups(groups, driver->scene());
    CWinUnTouchLayer* blocker = CWinUnTouchLayer::create();
    driver->scene()->addChild(blocker);
    for (auto& g : groups) driver->tapAndStep(engine::Vec2(g.x, 350));
    EXPECT_EQ(groups[0].ended, 1);
    EXPECT_EQ(groups[1].ended, 0);
    EXPECT_EQ(groups[2].ended, 0);
    blocker->removeFromParent();
    for (auto& g : groups) driver->tapAndStep(engine::Vec2(g.x, 350));
    EXPECT_EQ(groups[1].ended, 1);
    EXPECT_EQ(groups[2].ended, 1);
}

class CornerTaps : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        testPanel = panel("test_panel");
        StubWin* p = testPanel.get();
        CWinTouchLayer::setTestPanelProvider([p] { return p; });
    }
    void TearDown() override {
        // The provider is static and holds a bare pointer to this fixture's panel, so it must not
        // outlast the test.
        CWinTouchLayer::setTestPanelProvider(nullptr);
        DesktopTest::TearDown();
    }
    // Five frames between taps is about a sixth of a second at 30 frames a second, well inside the
    // one-second limit that would restart the count.
    void tapCorner(int n) {
        for (int i = 0; i < n; ++i) {
            driver->tapAndStep(engine::Vec2(75, 700));
            driver->stepFrames(5);
        }
    }
    RefPtr<StubWin> testPanel;
};

// The eleventh tap is the trigger: ten leave the count at 10 with no panel, and the next opens it
// and sets the count back to 0.
TEST_F(CornerTaps, ElevenQuickTapsOpenTheTestPanelOnTheTouchLayer) {
    tapCorner(10);
    EXPECT_EQ(testPanel->getParent(), nullptr);
    EXPECT_EQ(CWinTouchLayer::sharedPtr()->getTapCount(), 10);
    tapCorner(1);
    EXPECT_EQ(testPanel->getParent(), CWinTouchLayer::sharedPtr());
    EXPECT_EQ(CWinTouchLayer::sharedPtr()->getTapCount(), 0);
}

// The count drops to 0 through time alone, before another tap comes. The next tap is then number
// 1, and ten more make the eleven that open the panel.
TEST_F(CornerTaps, APauseOverOneSecondStartsTheCountAgain) {
    tapCorner(10);
    driver->stepSeconds(1.2f);
    EXPECT_EQ(CWinTouchLayer::sharedPtr()->getTapCount(), 0);
    tapCorner(1);
    EXPECT_EQ(testPanel->getParent(), nullptr);
    EXPECT_EQ(CWinTouchLayer::sharedPtr()->getTapCount(), 1);
    tapCorner(10);
    EXPECT_EQ(testPanel->getParent(), CWinTouchLayer::sharedPtr());
}

TEST_F(CornerTaps, TapsOutsideTheCornerDoNotCount) {
    // The points sit on the edges: x = 150 and y = 630 still count, while x = 151 and y = 629 do
    // not.
    struct Case {
        float x, y;
        bool counts;
    } cases[] = {{0, 630, true}, {150, 780, true}, {151, 700, false}, {75, 629, false}, {700, 360, false}};
    for (const auto& c : cases) {
        // Lets the previous count run out, so each row ends at exactly 1 or 0.
        driver->stepSeconds(1.2f);
        driver->tapAndStep(engine::Vec2(c.x, c.y));
        EXPECT_EQ(CWinTouchLayer::sharedPtr()->getTapCount(), c.counts ? 1 : 0) << c.x << "," << c.y;
    }
}

// The event is posted on release, not on press, yet the stored position stays that of the press
// even though the finger moved.
TEST_F(DesktopTest, TouchLayerRemembersWhereTheTouchBegan) {
    EventCounter screenTouches(CWinTouchLayer::kScreenTouchEvent);
    driver->press(engine::Vec2(420, 210));
    driver->stepFrames(1);
    EXPECT_EQ(screenTouches.count, 0);
    driver->release(engine::Vec2(500, 300));
    driver->stepFrames(1);
    EXPECT_EQ(screenTouches.count, 1);
    EXPECT_FLOAT_EQ(CWinTouchLayer::sharedPtr()->getTouchBeganPos().x, 420.f);
    EXPECT_FLOAT_EQ(CWinTouchLayer::sharedPtr()->getTouchBeganPos().y, 210.f);
}

TEST_F(DesktopTest, EffectsPlayOnceWhereTheyBelongAndRemoveThemselves) {
    // The click effect plays at the last touch position, so a tap has to come first.
    driver->tapAndStep(engine::Vec2(333, 444));
    desk()->playClickEffect();
    desk()->playGoldRainEffect();
    engine::Node* fx = desk()->getEffectLayer();
    ASSERT_EQ(fx->getChildrenCount(), 2u);
    auto* click = dynamic_cast<CSpineAnimation*>(fx->getChildren()[0]);
    auto* rain = dynamic_cast<CSpineAnimation*>(fx->getChildren()[1]);
    // Stops the test before the casts are dereferenced if either child is of another type.
    ASSERT_TRUE(click && rain);
    EXPECT_EQ(click->getSkeleton()->getJsonFile(), "anim/effect/dianjixingxing0629001/skeleton.json");
    EXPECT_EQ(click->getSkeleton()->getAtlasFile(), "anim/effect/dianjixingxing0629001/skeleton.atlas");
    EXPECT_FALSE(click->isLoop());
    EXPECT_FLOAT_EQ(click->getPosition().x, 333.f);
    EXPECT_FLOAT_EQ(click->getPosition().y, 444.f);
    EXPECT_EQ(rain->getSkeleton()->getJsonFile(), "anim/effect/qianbiluo0928001/skeleton.json");
    EXPECT_FLOAT_EQ(rain->getPosition().x, CWinDesktop::visibleWidth() * 0.5f);
    EXPECT_FLOAT_EQ(rain->getPosition().y, 100.f);
    driver->stepSeconds(1.1f);   // 1 s per cycle without the animation file
    EXPECT_EQ(fx->getChildrenCount(), 0u);
}

TEST_F(DesktopTest, GoldEffectCountsTheBalanceUpOneSecondLater) {
    int finished = 0;
    CWinDesktop::setGoldEffectFinishedHook([&] { ++finished; });
    desk()->playGetGoldEffect();
    engine::Node* fx = desk()->getEffectLayer();
    ASSERT_EQ(fx->getChildrenCount(), 1u);
    EXPECT_FLOAT_EQ(fx->getChildren()[0]->getPosition().x, CWinDesktop::cameraOffsetX() + 702.f);
    EXPECT_FLOAT_EQ(fx->getChildren()[0]->getPosition().y, 32.f);
    // One second is 30 frames here, so frame 29 must still be too early and frame 30 must report.
    driver->stepFrames(29);
    EXPECT_EQ(finished, 0);
    driver->stepFrames(1);
    EXPECT_EQ(finished, 1);
}

TEST_F(DesktopTest, ActivitiesAndVipUpgradeOpenTheirPanels) {
    RefPtr<StubWin> chest = panel("chest"), live = panel("live"), vip = panel("vip");
    int vipLevel = -1;
    CWinDesktop::setActivityWindow(3, [&] { return chest.get(); });
    CWinDesktop::setActivityWindow(6, [&] { return live.get(); });
    CWinDesktop::setVipUpgradePanel([&](int level) {
        vipLevel = level;
        return vip.get();
    });
    // No window is registered for activity 1, so opening it must leave the tips layer empty.
    desk()->openFunction(1);
    EXPECT_EQ(desk()->getTipsLayer()->getChildrenCount(), 0u);
    desk()->openFunction(3);
    EXPECT_EQ(chest->getParent(), desk()->getTipsLayer());
    desk()->openFunction(6);
    EXPECT_EQ(live->getParent(), desk()->getTipsLayer());
    desk()->playVipUpgradeEffect(4);
    EXPECT_EQ(vipLevel, 4);
    EXPECT_EQ(vip->getParent(), desk()->getTipsLayer());
}

// A node has one parent at a time, so addTutorialChild has to detach the child from its old layer
// before adding it.
TEST_F(DesktopTest, TutorialChildMovesFromItsOldParent) {
    RefPtr<StubWin> pointer = panel("pointer");
    desk()->getTipsLayer()->addChild(pointer.get());
    desk()->addTutorialChild(pointer.get());
    EXPECT_EQ(pointer->getParent(), desk()->getTutorialLayer());
    EXPECT_EQ(desk()->getTipsLayer()->getChildrenCount(), 0u);
}

TEST_F(DesktopTest, PopInGrowsTheGroupFromTheTopRightCorner) {
    RefPtr<StubWin> p = panel("popped");
    desk()->addTipsChild(p.get());
    auto* group = engine::ui::UILayer::create();
    auto* root = engine::ui::Layout::create();
    // The odd width forces a half pixel: with a visible width of 1280, (1280 - 801) * 0.5 is
    // 239.5, and the position is cut to 239.
    root->setContentSize(engine::Size(801, 500));
    group->addWidget(root);
    CWinDesktop::popIn(p.get(), group, root);
    EXPECT_EQ(group->getParent(), p.get());
    EXPECT_FLOAT_EQ(root->getPosition().x, float(int((CWinDesktop::visibleWidth() - 801) * 0.5f)));
    EXPECT_FLOAT_EQ(group->getAnchorPoint().x, 1.f);
    EXPECT_FLOAT_EQ(group->getAnchorPoint().y, 1.f);
    EXPECT_FLOAT_EQ(group->getScaleX(), 0.f);
    // The scale runs from 0 to 1 within 15 frames, half a second, around the anchor at (1, 1),
    // which keeps the top right corner still.
    driver->stepFrames(15);
    EXPECT_FLOAT_EQ(group->getScaleX(), 1.f);
}

class CountingWidget : public CWinWidget {
public:
    void enter() override { ++entered; }
    void exit() override { ++exited; }
    int entered = 0, exited = 0;
};

// Needs no desktop, just a scene. Adding the same object again must count a second entry, so
// entering is tied to the scene and not to construction.
TEST(WindowBase, WidgetWindowsEnterAndExitWithTheScene) {
    engine::test::HeadlessDriver driver;
    RefPtr<CountingWidget> w(new CountingWidget());
    w->release();
    driver.scene()->addChild(w.get());
    EXPECT_TRUE(w->isRunning());
    EXPECT_EQ(w->entered, 1);
    w->removeFromParent();
    EXPECT_EQ(w->exited, 1);
    driver.scene()->addChild(w.get());
    EXPECT_EQ(w->entered, 2);
    w->removeFromParent();
}

} // namespace
