// The director: resolution, frame order, scene replacement, stopped
// animation and main-thread deliveries.
#include "engine/action/Actions.h"
#include "engine/base/MainThread.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace engine;
using engine::test::HeadlessDriver;

// One row of the table: a frame size in pixels and the design width expected for it at the fixed
// design height of 780. The fraction is cut off, not rounded: 1920 / 1080 * 780 = 1386.67 gives
// 1386, while 1280 / 960 * 780 gives exactly 1040.
struct ResolutionCase {
    const char* name;
    Size frame;
    uint16_t designWidth;
};

// gtest finds this overload by argument type and prints the case name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }

class DesignResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(DesignResolution, WidthFromAspectAndWholeDesignVisible) {
    const ResolutionCase& c = GetParam();
    EXPECT_EQ(HeadlessDriver::designWidthFor(c.frame), c.designWidth);
    HeadlessDriver driver(c.frame);
    Director* d = driver.director();
    EXPECT_EQ(d->getFrameSize(), c.frame);
    EXPECT_EQ(d->getWinSize(), Size(c.designWidth, 780));
    EXPECT_EQ(d->getVisibleSize(), Size(c.designWidth, 780));
    EXPECT_EQ(d->getVisibleOrigin(), Vec2(0, 0));
}

// The prefix puts these cases in the suite Frames/DesignResolution. That keeps them apart from the
// plain TESTs named DesignResolution below, since gtest fails a suite that mixes fixture classes.
INSTANTIATE_TEST_SUITE_P(Frames, DesignResolution,
                         ::testing::Values(ResolutionCase{"FullHd", {1920, 1080}, 1386},
                                           ResolutionCase{"Qhd", {2560, 1440}, 1386},
                                           ResolutionCase{"FourByThree", {1280, 960}, 1040},
                                           ResolutionCase{"Exact", {1400, 780}, 1400}),
                         [](const ::testing::TestParamInfo<ResolutionCase>& i) { return std::string(i.param.name); });

TEST(DesignResolution, WindowSizeIsTheFrameUntilADesignIsSet) {
    // The director is a singleton, so a view or design left by an earlier test would show up here.
    // The view is then set by hand, which leaves a moment with a frame size but no design; the
    // reset at the end keeps this setup from the next test.
    HeadlessDriver::resetEngine();
    Director* d = Director::getInstance();
    d->setOpenGLView(GLView::createWithFrameSize(Size(1920, 1080)));
    EXPECT_EQ(d->getWinSize(), Size(1920, 1080));
    d->setDesignResolutionSize(1386, 780, ResolutionPolicy::NO_BORDER);
    EXPECT_EQ(d->getWinSize(), Size(1386, 780));
    HeadlessDriver::resetEngine();
}

TEST(DesignResolution, NoBorderCropsTheSideThatSticksOut) {
    HeadlessDriver::resetEngine();
    Director* d = Director::getInstance();
    d->setFrameSize(Size(1920, 1080));
    // NO_BORDER takes the larger of the two scales, 1920/1400 = 1.371 and 1080/780 = 1.385, so the
    // height fits exactly and the width is cropped.
    d->setDesignResolutionSize(1400, 780, ResolutionPolicy::NO_BORDER);
    // scale 1080/780; 1920 px hold 1386.67 design points of the 1400
    EXPECT_NEAR(d->getVisibleSize().width, 1386.667f, 1e-2);
    EXPECT_FLOAT_EQ(d->getVisibleSize().height, 780.f);
    // The crop is shared by both sides: (1400 - 1386.667) / 2 = 6.667.
    EXPECT_NEAR(d->getVisibleOrigin().x, 6.667f, 1e-2);
    EXPECT_FLOAT_EQ(d->getVisibleOrigin().y, 0.f);
    // the frame's centre is the design area's centre
    EXPECT_TRUE(d->getOpenGLView()->frameToDesign(Vec2(960, 540)).fuzzyEquals(Vec2(700, 390), 1e-2f));
    HeadlessDriver::resetEngine();
}

// Every phase of one frame writes into the journal.
TEST(DirectorFrame, PhasesRunInTheDecidedOrder) {
    // Declared before the driver and so destroyed after it, because the callbacks and the scene
    // registered below keep references to it.
    std::vector<std::string> j;
    HeadlessDriver driver;
    struct Tap : TouchDelegate {
        std::vector<std::string>* j;
        bool onTouchBegan(Touch*) override {
            j->push_back("input");
            return true;
        }
    } tap;
    tap.j = &j;
    TouchDispatcher::getInstance().addTargetedDelegate(&tap, 0, true);

    // Its destructor is the journal entry, which makes the moment the autorelease pool lets go of
    // it visible. It is created inside the timer, so it can only belong to the frame under test.
    struct Doomed : Ref {
        std::vector<std::string>* j;
        ~Doomed() override { j->push_back("drain"); }
    };
    Node* n = Node::create();
    driver.scene()->addChild(n);
    // Only the address matters: it is the key under which the scheduler files the callbacks, and
    // the value is never read.
    int target = 0;
    n->runAction(CallFunc::create([&] { j.push_back("action"); }));
    Director::getInstance()->getScheduler()->scheduleUpdate([&](float) { j.push_back("update"); }, &target, 0,
                                                             false);
    Director::getInstance()->getScheduler()->scheduleOnce(
        [&](float) {
            j.push_back("timer");
            auto* d = new Doomed();
            d->j = &j;
            d->autorelease();
        },
        &target, 0.f, "t");
    // Posted before the frame starts, yet it has to wait until the actions, updates and timers of
    // that frame have run.
    Director::getInstance()->performInMainThread([&] { j.push_back("delivery"); });
    struct Next : Scene {
        std::vector<std::string>* j;
        void onEnter() override {
            Scene::onEnter();
            j->push_back("scene");
        }
    };
    // The pool takes over the creation reference, so the director needs a reference of its own to
    // keep the scene alive past the drain that ends the frame.
    auto* next = new Next();
    next->j = &j;
    next->autorelease();
    Director::getInstance()->replaceScene(next);
    driver.tap(Vec2(10, 10));
    driver.stepFrames(1);
    // The target and the tap delegate are locals declared after the driver, so they die before it.
    // Both registrations have to be gone before the test returns, or the singletons would keep
    // pointers to dead stack objects.
    Director::getInstance()->getScheduler()->unscheduleUpdate(&target);
    // The tap is issued last but its entry comes first. The drain comes after the scene switch, so
    // objects autoreleased during the frame are still there while the new scene enters.
    EXPECT_EQ(j, (std::vector<std::string>{"input", "action", "update", "timer", "delivery", "scene", "drain"}));
    TouchDispatcher::getInstance().removeDelegate(&tap);
}

// Writes "<name> enter" and "<name> exit" into a shared journal, each after the base class has
// done its part. The journal is held by plain pointer and must outlive the scene's last exit.
struct StateScene : Scene {
    StateScene(std::string n, std::vector<std::string>* j) : name(std::move(n)), j(j) {}
    void onEnter() override {
        Scene::onEnter();
        j->push_back(name + " enter");
    }
    void onExit() override {
        Scene::onExit();
        j->push_back(name + " exit");
    }
    std::string name;
    std::vector<std::string>* j;
};

TEST(DirectorScenes, ReplaceRunsOldExitThenNewEnterAtTheFrameBoundary) {
    std::vector<std::string> j;   // outlives the driver, which exits the scene
    HeadlessDriver driver(Size(1920, 1080), false);
    // State scenes are singletons that outlive every switch.
    RefPtr<StateScene> start(adoptRef(new StateScene("start", &j)));
    // adoptRef takes over the creation reference, so the test keeps both scenes alive while the
    // director switches between them.
    RefPtr<StateScene> login(adoptRef(new StateScene("login", &j)));
    Director* d = driver.director();
    // The first scene enters at once, without a frame being stepped; only replacements wait for
    // the end of a frame.
    d->runWithScene(start.get());
    EXPECT_EQ(j, (std::vector<std::string>{"start enter"}));
    int ticks = 0;
    Node* child = Node::create();
    start->addChild(child);
    // An interval of 0 fires once in each frame, so the number of ticks tells how many frames this
    // timer survived.
    child->schedule([&](float) { j.push_back("tick"); ++ticks; }, 0.f, "tick");

    d->replaceScene(login.get());
    EXPECT_EQ(d->getRunningScene(), start.get());   // nothing until the frame ends
    EXPECT_TRUE(start->isRunning());
    EXPECT_FALSE(login->isRunning());
    driver.stepFrames(1);
    // The tick still belongs to the old scene: timers run before the switch in the same frame. The
    // old scene exits before the new one enters.
    EXPECT_EQ(j, (std::vector<std::string>{"start enter", "tick", "start exit", "login enter"}));
    EXPECT_EQ(d->getRunningScene(), login.get());
    // the old subtree was cleaned up: its timers do not come back
    EXPECT_FALSE(child->isScheduled("tick"));

    j.clear();
    d->replaceScene(start.get());
    // Two frames: the first ends with the switch back and the second runs with start active again.
    // A timer that had survived the cleanup would tick in the second, so ticks staying at 1 shows
    // it was removed for good.
    driver.stepFrames(2);
    EXPECT_EQ(j, (std::vector<std::string>{"login exit", "start enter"}));
    EXPECT_EQ(ticks, 1);
}

TEST(DirectorScenes, LastReplaceOfAFrameWinsAndTheOthersNeverEnter) {
    std::vector<std::string> j;   // outlives the driver, which exits the scene
    HeadlessDriver driver(Size(1920, 1080), false);
    Director* d = driver.director();
    d->runWithScene(new StateScene("a", &j));
    // The director holds its own reference by now, so the creation reference can be given back;
    // the scene must still live long enough to write "a exit".
    d->getRunningScene()->release();
    auto* b = new StateScene("b", &j);
    auto* c = new StateScene("c", &j);
    b->autorelease();
    c->autorelease();
    d->replaceScene(b);
    d->replaceScene(c);
    driver.stepFrames(1);
    // Scene b leaves no trace, neither enter nor exit, because the second request overwrote the
    // first before the frame ended.
    EXPECT_EQ(j, (std::vector<std::string>{"a enter", "a exit", "c enter"}));
}

// Stopping freezes actions, timers, deliveries and the frame counter together, whichever call
// tries to step. Work posted meanwhile is kept and not dropped: it runs in the first frame after
// startAnimation.
TEST(DirectorAnimation, NoFramesWhileStopped) {
    HeadlessDriver driver;
    Director* d = driver.director();
    int target = 0;
    int fired = 0, delivered = 0;
    d->getScheduler()->schedule([&](float) { ++fired; }, &target, 0.f, false, "every");
    Node* n = Node::create();
    driver.scene()->addChild(n);
    n->runAction(MoveBy::create(1.f, Vec2(30, 0)));
    driver.stepFrames(3);
    d->stopAnimation();
    EXPECT_FALSE(d->isAnimating());
    d->performInMainThread([&] { ++delivered; });
    driver.stepFrames(50);
    d->runFrames(5);
    EXPECT_EQ(d->getTotalFrames(), 3u);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(delivered, 0);
    // Three frames of 1/30 s are a tenth of the one-second move, so 3 of the 30 points. The 55
    // frames asked for while stopped add nothing.
    EXPECT_FLOAT_EQ(n->getPositionX(), 3.f);
    d->startAnimation();
    driver.stepFrames(1);
    EXPECT_EQ(fired, 4);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(d->getTotalFrames(), 4u);
}

TEST(DirectorAnimation, RunFramesAndMainLoopStepByTheInterval) {
    HeadlessDriver driver;
    Director* d = driver.director();
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 30.0);
    EXPECT_EQ(d->getFrameDelta(), HeadlessDriver::kFrameDelta);
    int target = 0;
    std::vector<uint64_t> fired;
    // The counter goes up only when a frame is finished, so inside a callback the current frame is
    // getTotalFrames() + 1. The one-second timer fires in frame 30, when the counter still reads
    // 29.
    d->getScheduler()->scheduleOnce([&](float) { fired.push_back(d->getTotalFrames() + 1); }, &target, 1.0f,
                                    "once");
    d->runFrames(29);
    EXPECT_TRUE(fired.empty());
    // mainLoop steps a single frame by the animation interval, which makes this the 30th after the
    // 29 above.
    d->mainLoop();
    EXPECT_EQ(fired, (std::vector<uint64_t>{30}));
    // Zero leaves the old interval in force and writes a log line.
    d->setAnimationInterval(0.0);   // refused
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 30.0);
    EXPECT_TRUE(driver.logContains("animation interval"));
}

TEST(DirectorDelivery, PostsFromWorkersRunInTheNextFrameAfterTimers) {
    HeadlessDriver driver;
    Director* d = driver.director();
    std::vector<std::string> j;
    int target = 0;
    d->getScheduler()->schedule([&](float) { j.push_back("timer"); }, &target, 0.f, false, "t");
    std::thread worker([&] {
        // i is copied because the callbacks run long after the loop variable is gone; j is a
        // reference because the journal outlives the frame.
        for (int i = 0; i < 3; ++i) d->performInMainThread([&j, i] { j.push_back("post" + std::to_string(i)); });
    });
    // Joining first means all three posts are queued before the frame starts, and no other thread
    // is left that could touch the journal.
    worker.join();
    EXPECT_TRUE(j.empty());
    driver.stepFrames(1);
    EXPECT_EQ(j, (std::vector<std::string>{"timer", "post0", "post1", "post2"}));
}

TEST(DirectorDelivery, AutoreleasedObjectsLiveUntilTheEndOfTheFrame) {
    HeadlessDriver driver;
    struct Probe : Ref {
        int* deaths;
        ~Probe() override { ++*deaths; }
    };
    int deaths = 0;
    bool aliveInDelivery = false;
    int target = 0;
    Probe* made = nullptr;
    driver.director()->getScheduler()->scheduleOnce(
        [&](float) {
            made = new Probe();
            made->deaths = &deaths;
            made->autorelease();
        },
        &target, 0.f, "make");
    // Reads made only if the timer has already run; if deliveries came first, made would be null
    // and the flag would stay false. After the frame the pointer dangles, so the checks below use
    // the counter alone.
    driver.director()->performInMainThread([&] { aliveInDelivery = made && deaths == 0; });
    driver.stepFrames(1);
    EXPECT_TRUE(aliveInDelivery);
    EXPECT_EQ(deaths, 1);
}

TEST(DirectorScenes, EndExitsTheRunningSceneAndResetStartsClean) {
    std::vector<std::string> j;   // outlives the driver, which exits the scene
    HeadlessDriver driver(Size(1920, 1080), false);
    Director* d = driver.director();
    RefPtr<StateScene> s(adoptRef(new StateScene("s", &j)));
    d->runWithScene(s.get());
    // end() takes effect at once: the scene exits without another frame, and the director stops
    // animating until reset() turns it on again and sets the frame counter back to 0.
    d->end();
    EXPECT_EQ(d->getRunningScene(), nullptr);
    EXPECT_EQ(j.back(), "s exit");
    EXPECT_FALSE(d->isAnimating());
    d->reset();
    EXPECT_TRUE(d->isAnimating());
    EXPECT_EQ(d->getTotalFrames(), 0u);
    // the action phase survives a reset
    Node* n = Node::create();
    RefPtr<StateScene> again(adoptRef(new StateScene("again", &j)));
    d->runWithScene(again.get());
    again->addChild(n);
    n->runAction(MoveBy::create(0.1f, Vec2(5, 0)));
    // Three frames of 1/30 s cover the 0.1 s of the move, and the exact comparison below demands
    // that the action lands on its end value rather than just short of it.
    d->runFrames(3);
    EXPECT_EQ(n->getPositionX(), 5.f);
}

} // namespace

namespace {

// The driver adds up float frame deltas until they reach the requested time, so rounding can cost
// one frame more than the division suggests. 1.5 s is 45 frames on paper, but the sum is still
// just short there and a 46th is needed; 5 s takes 151 instead of 150.
TEST(HeadlessDriverSteps, SecondsBecomeTheFramesTheirFloatSumNeeds) {
    const struct {
        float seconds;
        uint64_t frames;
    } cases[] = {{0.f, 0}, {0.01f, 1}, {1.0f, 30}, {1.5f, 46}, {5.0f, 151}};
    for (const auto& c : cases) {
        engine::test::HeadlessDriver driver;
        EXPECT_EQ(driver.stepSeconds(c.seconds), c.frames) << c.seconds;
    }
}

TEST(HeadlessDriverSteps, ResetHooksRunOnEveryReset) {
    // Static because the lambda captures nothing and so can be stored beyond this test; a local
    // counter could then be gone when a later reset runs the hook.
    static int resets = 0;
    engine::test::HeadlessDriver::addResetHook([] { ++resets; });
    {
        engine::test::HeadlessDriver driver;
        // One reset comes from constructing the driver. Its destructor, at the end of the block,
        // causes the second.
        EXPECT_EQ(resets, 1);
        int ticks = 0;
        EXPECT_TRUE(driver.stepUntil([&] { return ++ticks == 5; }));
    }
    EXPECT_EQ(resets, 2);
}

} // namespace

namespace {

TEST(DirectorFrame, StepFromInsideAFrameIsIgnored) {
    engine::test::HeadlessDriver driver;
    int target = 0;
    int fired = 0;
    engine::Director::getInstance()->getScheduler()->schedule(
        [&](float) {
            ++fired;
            // Stepping here would start a frame within a frame and call this same timer again
            // without end. The call is refused with a log line, so two outer frames give two calls
            // and a count of 2.
            engine::Director::getInstance()->step(1.f / 30);
        },
        &target, 0.f, false, "nested");
    driver.stepFrames(2);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(driver.director()->getTotalFrames(), 2u);
    EXPECT_TRUE(driver.logContains("called from inside a frame"));
}

} // namespace

namespace {

TEST(HeadlessDriverLookup, NamePathsTapsAndVisibility) {
    engine::test::HeadlessDriver driver;
    // Builds a named node with a position relative to its parent; the parent is chosen later by
    // addChild.
    auto make = [](const char* name, engine::Vec2 pos, engine::Size size) {
        auto* n = engine::Node::create();
        n->setName(name);
        n->setPosition(pos);
        n->setContentSize(size);
        return n;
    };
    // The same leaf name in two branches: the path picks the branch.
    auto* top = make("Panel_20", {100, 100}, {600, 400});
    auto* bar = make("bar", {0, 0}, {600, 100});
    auto* spin = make("Button_spin", {400, 20}, {100, 60});
    auto* other = make("Panel_9", {0, 0}, {10, 10});
    other->addChild(make("Button_spin", {0, 0}, {10, 10}));
    driver.scene()->addChild(other);
    driver.scene()->addChild(top);
    top->addChild(bar);
    bar->addChild(spin);

    // A path segment may match any descendant, not just a direct child: the bar between the two
    // names is skipped here and spelled out in the next lookup.
    EXPECT_EQ(driver.find("Panel_20/Button_spin"), spin);
    EXPECT_EQ(driver.find("Panel_20/bar/Button_spin"), spin);
    EXPECT_EQ(driver.find("Panel_9/Button_spin")->getParent(), other);
    EXPECT_EQ(driver.find("Panel_20/missing"), nullptr);
    EXPECT_EQ(driver.find(""), nullptr);
    // Positions add up along the parents and half the size is added: x = 100 + 0 + 400 + 50 = 550,
    // y = 100 + 0 + 20 + 30 = 150.
    EXPECT_TRUE(driver.worldCenterOf(spin).fuzzyEquals(engine::Vec2(550, 150)));

    // Returning true from onTouchBegan claims the touch, without which onTouchEnded would not be
    // called and no tap counted.
    struct Catch : engine::TouchDelegate {
        engine::Vec2 at;
        int taps = 0;
        bool onTouchBegan(engine::Touch* t) override {
            at = t->getLocation();
            return true;
        }
        void onTouchEnded(engine::Touch*) override { ++taps; }
    } catcher;
    engine::TouchDispatcher::getInstance().addTargetedDelegate(&catcher, 0, true);
    EXPECT_TRUE(driver.tapPath("Panel_20/Button_spin"));
    EXPECT_EQ(catcher.taps, 1);
    EXPECT_TRUE(catcher.at.fuzzyEquals(engine::Vec2(550, 150)));
    EXPECT_FALSE(driver.tapPath("Panel_20/missing"));
    engine::TouchDispatcher::getInstance().removeDelegate(&catcher);

    EXPECT_TRUE(driver.isShown(spin));
    // Hiding a parent is enough to hide the button, although the button's own flag is untouched.
    bar->setVisible(false);
    EXPECT_FALSE(driver.isShown(spin));
    bar->setVisible(true);
    // Keeps the detached subtree alive, so that spin is still a valid pointer when its visibility
    // is asked for after the removal.
    engine::RefPtr<engine::Node> keep(top);
    top->removeFromParentAndCleanup(false);
    EXPECT_FALSE(driver.isShown(spin));
}

} // namespace
