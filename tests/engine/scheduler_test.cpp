// Timer arithmetic and timer lifecycle rules that game timing depends on.
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Director;
using engine::Node;
using engine::Scheduler;
using engine::test::HeadlessDriver;

Scheduler* sched() { return Director::getInstance()->getScheduler(); }
// The total counts finished frames, so this is right only inside a callback, where the first frame
// is 1.
uint64_t frameNo() { return Director::getInstance()->getTotalFrames() + 1; }   // frame being run

struct TimingCase {
    const char* name;
    float interval;
    // Firings after the first one: 0 fires once and 2 fires three times.
    unsigned repeat;
    // When set, it takes the place of the interval before the first firing. Delay 0.5 with
    // interval 0.1 fires on frame 15 and then on 18.
    float delay;
    unsigned frames;
    std::vector<uint64_t> expectedFrames;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class TimerFrames : public ::testing::TestWithParam<TimingCase> {};

// Scheduled before the first frame on an always-running (non-node) target.
TEST_P(TimerFrames, FiresOnTheExpectedFrames) {
    const TimingCase& c = GetParam();
    HeadlessDriver driver;
    // Only the address matters: it identifies the owner of the timer and the value is not read.
    int target = 0;
    std::vector<uint64_t> fired;
    sched()->schedule([&](float) { fired.push_back(frameNo()); }, &target, c.interval, c.repeat, c.delay,
                      false, "t");
    driver.stepFrames(c.frames);
    EXPECT_EQ(fired, c.expectedFrames);
}

// Frames last 1/30 s. For 0.08 two frames give 0.067 and three give 0.1, so it fires on the third,
// and the 0.02 left over is dropped. For 1.5 the float sum of 45 frames still falls short, which
// moves the firing to frame 46.
INSTANTIATE_TEST_SUITE_P(
    FloatDt, TimerFrames,
    ::testing::Values(
        TimingCase{"OneShotOneSecond", 0.f, 0, 1.0f, 60, {30}},
        TimingCase{"OneShotOneAndAHalf", 0.f, 0, 1.5f, 90, {46}},
        // restarts at 0 after each firing: every third frame, never 3, 5, 8
        TimingCase{"ReelTick", 0.08f, Scheduler::REPEAT_FOREVER, 0.f, 12, {3, 6, 9, 12}},
        // shorter than a frame: once per frame, no catching up
        TimingCase{"ReplyTick", 0.01f, Scheduler::REPEAT_FOREVER, 0.f, 4, {1, 2, 3, 4}},
        TimingCase{"OneSecondClock", 1.0f, Scheduler::REPEAT_FOREVER, 0.f, 90, {30, 60, 90}},
        TimingCase{"RepeatTwiceMore", 0.1f, 2, 0.f, 30, {3, 6, 9}},
        TimingCase{"DelayThenInterval", 0.1f, 1, 0.5f, 60, {15, 18}},
        TimingCase{"ZeroDelayOneShot", 0.f, 0, 0.f, 5, {1}}),
    [](const ::testing::TestParamInfo<TimingCase>& i) { return std::string(i.param.name); });

TEST(Scheduler, CallbackReceivesTheAccumulatedTime) {
    HeadlessDriver driver;
    int target = 0;
    std::vector<float> got;
    sched()->schedule([&](float dt) { got.push_back(dt); }, &target, 0.08f, false, "reel");
    sched()->scheduleOnce([&](float dt) { got.push_back(dt); }, &target, 1.5f, "once");
    driver.stepFrames(46);
    ASSERT_GE(got.size(), 2u);
    // The callback gets the time that really passed, three frames or 0.1 s, and not the interval
    // of 0.08.
    EXPECT_FLOAT_EQ(got[0], 3 * HeadlessDriver::kFrameDelta);
    // 46 frames of float dt, not the nominal 1.5
    float sum = 0.f;
    // Adds step by step as the timer does, so that both carry the same rounding; 46 * kFrameDelta
    // could differ in the last digits.
    for (int i = 0; i < 46; ++i) sum += HeadlessDriver::kFrameDelta;
    // The last entry is the one-shot's, because the other timer fires on multiples of 3 and 46 is
    // not one.
    EXPECT_FLOAT_EQ(got.back(), sum);
    EXPECT_GT(got.back(), 1.5f);
}

// A per-frame accumulator checked with "> 5.0" before adding dt.
TEST(Scheduler, HeartbeatAccumulatorFiresOnUpdate152ThenEvery151) {
    HeadlessDriver driver;
    struct Beat : Node {
        float acc = 0.f;
        int updates = 0;
        std::vector<int> beats;
        void update(float dt) override {
            ++updates;
            // The check comes before the addition, so update n sees n - 1 frames. 150 frames are
            // 5.0, which is not above the limit, so update 152 with 151 frames is the first to
            // pass. It then adds its own dt to the cleared sum, so the next beat comes 151 updates
            // later, at 303.
            if (acc > 5.0f) {
                acc = 0.f;
                beats.push_back(updates);
            }
            acc += dt;
        }
    };
    auto* beat = new Beat();
    driver.scene()->addChild(beat);
    // The scene now holds the reference that keeps the node alive, and the raw pointer stays
    // usable while the node is in it.
    beat->release();
    beat->scheduleUpdate();
    driver.stepFrames(310);
    EXPECT_EQ(beat->beats, (std::vector<int>{152, 303}));
}

TEST(Scheduler, UpdatesRunByPriorityThenRegistrationOrder) {
    HeadlessDriver driver;
    std::string order;
    int a, b, c, d;
    sched()->scheduleUpdate([&](float) { order += "a"; }, &a, 5, false);
    sched()->scheduleUpdate([&](float) { order += "b"; }, &b, 0, false);
    sched()->scheduleUpdate([&](float) { order += "c"; }, &c, -1, false);
    sched()->scheduleUpdate([&](float) { order += "d"; }, &d, 0, false);
    driver.stepFrames(1);
    // Lower priorities run first: c at -1, then b and d at 0 in the order they were added, then a
    // at 5.
    EXPECT_EQ(order, "cbda");
    // Updates come before every timer of the frame.
    order.clear();
    int t;
    sched()->schedule([&](float) { order += "T"; }, &t, 0.f, false, "every");
    sched()->unscheduleUpdate(&a);
    driver.stepFrames(1);
    EXPECT_EQ(order, "cbdT");
}

TEST(Scheduler, CallbackMayUnscheduleItselfOrALaterTimer) {
    HeadlessDriver driver;
    int target = 0;
    int self = 0, victim = 0, after = 0;
    sched()->schedule(
        [&](float) {
            ++self;
            sched()->unschedule("self", &target);
            // The victim was added later and has not had its turn in this frame, so removing it
            // here must keep it from firing even once.
            sched()->unschedule("victim", &target);
        },
        &target, 0.f, false, "self");
    sched()->schedule([&](float) { ++victim; }, &target, 0.f, false, "victim");
    sched()->schedule([&](float) { ++after; }, &target, 0.f, false, "after");
    driver.stepFrames(5);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(victim, 0);
    // Five firings in five frames show that removing two timers during the pass did not make it
    // skip the next one.
    EXPECT_EQ(after, 5);
    EXPECT_FALSE(sched()->isScheduled("self", &target));
    EXPECT_TRUE(sched()->isScheduled("after", &target));
}

TEST(Scheduler, OneShotRescheduledFromItsOwnCallbackFiresAgain) {
    HeadlessDriver driver;
    int target = 0;
    std::vector<uint64_t> fired;
    std::function<void(float)> cb = [&](float) {
        fired.push_back(frameNo());
        // Uses the same key while its own one-shot is still running. The new timer starts counting
        // in the next frame, so the firings are three frames apart.
        if (fired.size() < 3) sched()->scheduleOnce(cb, &target, 0.1f, "again");
    };
    sched()->scheduleOnce(cb, &target, 0.1f, "again");
    driver.stepFrames(20);
    EXPECT_EQ(fired, (std::vector<uint64_t>{3, 6, 9}));
    EXPECT_FALSE(sched()->isScheduled("again", &target));
}

TEST(Scheduler, ReschedulingTheSameKeyChangesTheIntervalAndKeepsOneTimer) {
    HeadlessDriver driver;
    int target = 0;
    int first = 0, second = 0;
    sched()->schedule([&](float) { ++first; }, &target, 1.0f, false, "clock");
    driver.stepFrames(10);
    sched()->schedule([&](float) { ++second; }, &target, 0.5f, false, "clock");
    EXPECT_EQ(sched()->timerCount(), 1u);
    // 10 frames already accumulated: 15 frames reach 0.5 s after 5 more.
    driver.stepFrames(5);
    EXPECT_EQ(first, 0);
    // The new callback has replaced the old one, which never reached its 1.0 s.
    EXPECT_EQ(second, 1);
}

// Whatever a frame schedules first counts time in the next frame, whichever
// phase scheduled it.
TEST(Scheduler, TimerScheduledDuringAFrameStartsCountingNextFrame) {
    HeadlessDriver driver;
    int target = 0;
    std::vector<uint64_t> fired;
    int ticks = 0;
    sched()->schedule(
        [&](float) {
            // Tick 10 falls in frame 10. Counting starts in frame 11, so 30 frames later is frame
            // 40.
            if (++ticks == 10) {
                sched()->scheduleOnce([&](float) { fired.push_back(frameNo()); }, &target, 1.0f,
                                      "from-timer");
            }
        },
        &target, 0.f, false, "ticker");
    int upd = 0;
    sched()->scheduleUpdate(
        [&](float) {
            if (++upd == 10) {
                // The added 100 marks the firings that were scheduled from an update.
                sched()->scheduleOnce([&](float) { fired.push_back(100 + frameNo()); }, &target, 1.0f,
                                      "from-update");
            }
        },
        &upd, 0, false);
    driver.stepFrames(45);
    // Both fire in frame 40. The one from the update comes first because updates run before
    // timers, so it was scheduled earlier in frame 10.
    EXPECT_EQ(fired, (std::vector<uint64_t>{140, 40}));
}

TEST(Scheduler, NodeTimersPauseWhileDetachedAndResumeWithTheirTime) {
    HeadlessDriver driver;
    // This reference keeps the node alive while it is out of the scene.
    engine::RefPtr<Node> node(Node::create());
    driver.scene()->addChild(node.get());
    std::vector<uint64_t> fired;
    int updates = 0;
    node->scheduleOnce([&](float) { fired.push_back(frameNo()); }, 1.0f, "once");
    node->schedule([&](float) {}, 0.5f, "clock");
    sched()->scheduleUpdate([&](float) { ++updates; }, node.get(), 0, false);
    driver.stepFrames(15);
    // Passing false skips the cleanup, so the timers are kept and only paused.
    node->removeFromParentAndCleanup(false);
    EXPECT_TRUE(sched()->isTargetPaused(node.get()));
    driver.stepFrames(100);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(updates, 15);
    EXPECT_TRUE(node->isScheduled("once"));

    driver.scene()->addChild(node.get());
    driver.stepFrames(14);
    EXPECT_TRUE(fired.empty());
    driver.stepFrames(1);
    // 15 frames before the removal and 15 after it make the 30 that 1.0 s needs. The 100 detached
    // frames add nothing to the timer but do count in the frame number: 15 + 100 + 15.
    EXPECT_EQ(fired, (std::vector<uint64_t>{130}));
    EXPECT_EQ(updates, 30);
}

TEST(Scheduler, NodeTimerScheduledBeforeAttachWaitsForIt) {
    HeadlessDriver driver;
    engine::RefPtr<Node> node(Node::create());
    int fired = 0;
    node->schedule([&](float) { ++fired; }, 0.f, "every");
    driver.stepFrames(5);
    // A node outside the running scene counts as paused, even for a timer due in every frame.
    EXPECT_EQ(fired, 0);
    driver.scene()->addChild(node.get());
    driver.stepFrames(5);
    EXPECT_EQ(fired, 5);
}

TEST(Scheduler, NonNodeTargetRunsWithNoSceneAtAll) {
    HeadlessDriver driver(engine::Size(1920, 1080), /*runScene=*/false);
    ASSERT_EQ(driver.scene(), nullptr);
    struct Manager {
        int ticks = 0;
    } manager;
    sched()->schedule([&](float) { ++manager.ticks; }, &manager, 1.0f, false, "clock");
    driver.stepFrames(60);
    // 60 frames are 2 s, so the clock runs even though no scene does.
    EXPECT_EQ(manager.ticks, 2);
}

TEST(Scheduler, AlwaysRunningTimerOfADetachedNodeIgnoresPauseAndCleanup) {
    HeadlessDriver driver;
    engine::RefPtr<Node> node(Node::create());
    int always = 0, normal = 0;
    sched()->scheduleAlwaysRunning([&](float) { ++always; }, node.get(), 0.f, Scheduler::REPEAT_FOREVER,
                                   0.f, "always");
    node->schedule([&](float) { ++normal; }, 0.f, "normal");
    driver.stepFrames(3);
    driver.scene()->addChild(node.get());
    driver.stepFrames(3);
    // Removal without an argument cleans up, which drops the node's normal timer but not the
    // always-running one.
    node->removeFromParent();   // cleanup
    driver.stepFrames(3);
    // 3 frames before attaching, 3 attached and 3 after removal. The normal timer ran only in the
    // middle 3.
    EXPECT_EQ(always, 9);
    EXPECT_EQ(normal, 3);
    EXPECT_FALSE(node->isScheduled("normal"));
    EXPECT_TRUE(node->isScheduled("always"));
}

TEST(Scheduler, RemovalWithCleanupStopsTimersAndUpdate) {
    HeadlessDriver driver;
    engine::RefPtr<Node> node(Node::create());
    driver.scene()->addChild(node.get());
    int fired = 0;
    node->schedule([&](float) { ++fired; }, 0.f, "every");
    node->scheduleUpdate();
    driver.stepFrames(2);
    node->removeFromParent();
    EXPECT_FALSE(node->isScheduled("every"));
    EXPECT_FALSE(sched()->isUpdateScheduled(node.get()));
    // Attaching again shows that the timer was removed and not just paused, since a paused one
    // would resume here.
    driver.scene()->addChild(node.get());
    driver.stepFrames(2);
    EXPECT_EQ(fired, 2);
}

TEST(Scheduler, DestroyedNodeLeavesNoTimerBehind) {
    HeadlessDriver driver;
    int fired = 0;
    {
        auto* node = Node::create();
        driver.scene()->addChild(node);
        node->schedule([&](float) { ++fired; }, 0.f, "every");
        node->scheduleUpdate();
        driver.stepFrames(1);
        // The pointer must not be used after this call.
        node->removeFromParentAndCleanup(false);   // last reference gone
    }
    driver.stepFrames(3);
    EXPECT_EQ(fired, 1);
    // A count of zero shows that the timer was deleted, where silence alone could also mean it was
    // paused.
    EXPECT_EQ(sched()->timerCount(), 0u);
}

} // namespace

namespace {

struct Held : engine::Ref {
    explicit Held(int* d) : deaths(d) {}
    ~Held() override { ++*deaths; }
    int* deaths;
};

// What a callback captures goes when the timer goes, not a frame later; an
// update may unschedule itself while it runs.
TEST(SchedulerOwnership, UnschedulingReleasesWhatTheCallbackHolds) {
    int deaths = 0;
    HeadlessDriver driver;
    int target = 0;
    {
        // When this block ends, the copies captured by the two callbacks are the references that
        // remain.
        engine::RefPtr<Held> held(engine::adoptRef(new Held(&deaths)));
        sched()->schedule([held](float) {}, &target, 1.f, false, "holder");
        sched()->scheduleUpdate([held](float) {}, &target, 0, false);
    }
    EXPECT_EQ(deaths, 0);
    sched()->unschedule("holder", &target);
    sched()->unscheduleUpdate(&target);
    // No frame is stepped in between, so the release must happen inside the unschedule calls.
    EXPECT_EQ(deaths, 1);

    int updates = 0;
    {
        engine::RefPtr<Held> held(engine::adoptRef(new Held(&deaths)));
        sched()->scheduleUpdate(
            [held, &updates, &target](float) {
                ++updates;
                // Removes the callback that is now running. Its captures have to survive until it
                // returns, because the next line still reads held.
                sched()->unscheduleUpdate(&target);
                EXPECT_EQ(held->getReferenceCount(), 1u);   // still ours while running
            },
            &target, 0, false);
    }
    driver.stepFrames(3);
    EXPECT_EQ(updates, 1);
    // The second object is gone as well, so the delayed release did take place once the callback
    // had returned.
    EXPECT_EQ(deaths, 2);
}

} // namespace
