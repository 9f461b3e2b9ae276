// Actions: timing against the frame, end states, containers, callbacks that
// change the tree, and the easing curves.
#include "engine/action/Actions.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace engine;
using engine::test::HeadlessDriver;

// Inside a step the director's total does not yet include the frame in progress, so one is added:
// a callback that runs during the very first step records 1.
uint64_t frameNo() { return Director::getInstance()->getTotalFrames() + 1; }

// Counts destructions through an int owned by the test, so that int has to live at least as long
// as the node. These nodes are made with new, so the test holds the first reference and must
// release it once another owner has taken over.
struct Counted : Node {
    explicit Counted(int* d) : deaths(d) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

// The returned pointer is borrowed and the scene keeps the node alive. A test that takes the node
// out of the scene and goes on using it needs a RefPtr of its own.
Node* attached(HeadlessDriver& driver) {
    auto* n = Node::create();
    driver.scene()->addChild(n);
    return n;
}

// The driver's step is 1/30 s, so frames convert directly to time: 15 frames are 0.5 s, half of
// the 300 units, and 29 frames are about 0.967 s, just short of the end.
TEST(ActionTiming, IntervalStepsFromTheNextFrameAndEndsOnTheFrameItsTimeIsReached) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    n->runAction(MoveTo::create(1.0f, Vec2(300, 0)));
    EXPECT_EQ(n->getPositionX(), 0.f);   // nothing happens inside runAction
    driver.stepFrames(15);
    EXPECT_NEAR(n->getPositionX(), 150.f, 1e-3);
    driver.stepFrames(14);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    driver.stepFrames(1);   // frame 30: 1.0 s reached
    // Compared exactly, unlike the half-way value: the last step has to land on the target itself,
    // not on a sum of rounded steps.
    EXPECT_EQ(n->getPositionX(), 300.f);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST(ActionTiming, SequenceHandsLeftoverTimeOnAndCallbacksFireOnTheirFrame) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    std::vector<uint64_t> calls;
    auto mark = [&] { calls.push_back(frameNo()); };
    // The 0.5 s move begins with the time at which the first delay ended, so it needs 15 frames
    // after frame 3. Losing a frame at one of the hand-overs would shift the last mark from 18 to
    // 19.
    n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create(mark), DelayTime::create(0.0f),
                                  CallFunc::create(mark), MoveBy::create(0.5f, Vec2(10, 0)),
                                  CallFunc::create(mark)));
    // Runs well past frame 18, so a callback that fired twice would leave an extra entry in the
    // list.
    driver.stepFrames(30);
    // 0.1 s is reached on frame 3, the zero delay adds nothing, 0.6 s on 18
    EXPECT_EQ(calls, (std::vector<uint64_t>{3, 3, 18}));
    EXPECT_EQ(n->getPositionX(), 10.f);
}

TEST(ActionTiming, ZeroLengthDelayCompletesInTheNextStep) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    int calls = 0;
    n->runAction(Sequence::create(DelayTime::create(0.f), CallFunc::create([&] { ++calls; })));
    // The same zero duration without a sequence around it. Both actions must still count as
    // running until a step has been taken, which shows that runAction does not finish them on the
    // spot.
    n->runAction(DelayTime::create(0.f));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 2u);
    driver.stepFrames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST(ActionTiming, ActionRunOnADetachedNodeStartsWhenItIsAttached) {
    HeadlessDriver driver;
    // No parent owns the node yet, so this reference is what keeps it alive through the first 20
    // frames.
    RefPtr<Node> n(Node::create());
    int calls = 0;
    n->runAction(Sequence::create(MoveBy::create(0.5f, Vec2(50, 0)), CallFunc::create([&] { ++calls; })));
    // 20 frames are more than the 15 the move needs. Had time been counted while the node was
    // detached, the move would be over as soon as the node joined the scene; instead the full 0.5
    // s runs from the attachment, 14 frames and then one more.
    driver.stepFrames(20);
    EXPECT_EQ(n->getPositionX(), 0.f);
    driver.scene()->addChild(n.get());
    driver.stepFrames(14);
    EXPECT_EQ(calls, 0);
    driver.stepFrames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(n->getPositionX(), 50.f);
}

TEST(ActionTiming, ActionRunFromACallbackStartsNextFrame) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    std::vector<uint64_t> calls;
    n->runAction(CallFunc::create([&] {
        calls.push_back(frameNo());
        // The nested lambda refers to the test's own vector and pointer, not to members of the
        // outer closure, so it stays valid on frame 2 after the outer action has ended. An action
        // added during a step waits for the next one, hence 1 and 2 instead of 1 and 1.
        n->runAction(CallFunc::create([&] { calls.push_back(frameNo()); }));
    }));
    driver.stepFrames(3);
    EXPECT_EQ(calls, (std::vector<uint64_t>{1, 2}));
}

// ---- end states ---------------------------------------------------------

struct EndCase {
    const char* name;
    // A factory instead of a ready action: the parameter list is built outside the test body,
    // while the action should be created fresh for each run, after the driver exists.
    std::function<Action*()> make;
    // May be null, which leaves the node in its default state. The check below has no such test
    // before its call, so every case must supply one.
    std::function<void(Node*)> setup;
    std::function<void(Node*)> check;
};

// Found by GoogleTest through argument-dependent lookup; without it a failure would show the
// parameter as raw bytes instead of its name.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ActionEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ActionEnd, ReachesItsEndState) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    // Has to come before runAction, because relative actions build on the state the node has when
    // they start: ScaleBy 0.5 on a scale of 3 ends at 1.5.
    if (GetParam().setup) GetParam().setup(n);
    n->runAction(GetParam().make());
    // 40 frames are about 1.33 s and the longest case lasts 1 s. A longer case added to the list
    // needs more frames here, or it will still be running at the next check.
    driver.stepFrames(40);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    GetParam().check(n);
}

// The lambda at the end turns each case name into part of the test name, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    All, ActionEnd,
    ::testing::Values(
        EndCase{"MoveBy", [] { return MoveBy::create(0.8f, Vec2(0, 150)); },
                [](Node* n) { n->setPosition(10, 20); },
                [](Node* n) { EXPECT_TRUE(n->getPosition().fuzzyEquals(Vec2(10, 170))); }},
        EndCase{"ScaleToXY", [] { return ScaleTo::create(0.4f, 1.2f, -1.f); }, nullptr,
                [](Node* n) {
                    EXPECT_FLOAT_EQ(n->getScaleX(), 1.2f);
                    EXPECT_FLOAT_EQ(n->getScaleY(), -1.f);
                }},
        EndCase{"ScaleBy", [] { return ScaleBy::create(0.5f, 0.5f); }, [](Node* n) { n->setScale(3.f); },
                [](Node* n) { EXPECT_FLOAT_EQ(n->getScale(), 1.5f); }},
        EndCase{"RotateToShortWay", [] { return RotateTo::create(0.03f, -36.f); }, nullptr,
                [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), -36.f); }},
        EndCase{"RotateBy", [] { return RotateBy::create(0.5f, 720.f); }, [](Node* n) { n->setRotation(10); },
                [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 730.f); }},
        EndCase{"FadeOut", [] { return FadeOut::create(1.f); }, nullptr,
                [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        EndCase{"FadeIn", [] { return FadeIn::create(1.f); }, [](Node* n) { n->setOpacity(0); },
                [](Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
        EndCase{"FadeTo", [] { return FadeTo::create(0.2f, 128); }, nullptr,
                [](Node* n) { EXPECT_EQ(n->getOpacity(), 128); }},
        EndCase{"JumpTo", [] { return JumpTo::create(0.4f, Vec2(100, 50), 80.f, 1); }, nullptr,
                [](Node* n) { EXPECT_TRUE(n->getPosition().fuzzyEquals(Vec2(100, 50))); }},
        EndCase{"Hide", [] { return Hide::create(); }, nullptr, [](Node* n) { EXPECT_FALSE(n->isVisible()); }},
        EndCase{"Show", [] { return Show::create(); }, [](Node* n) { n->setVisible(false); },
                [](Node* n) { EXPECT_TRUE(n->isVisible()); }},
        EndCase{"SpawnOfThree",
                [] {
                    // The three parts last 0.5, 1.0 and 0.2 s. The shorter ones finish first and
                    // must keep their end values while the move goes on to the end.
                    return Spawn::create(RotateBy::create(0.5f, 90), MoveBy::create(1.f, Vec2(20, 0)),
                                         ScaleTo::create(0.2f, 2.f));
                },
                nullptr,
                [](Node* n) {
                    EXPECT_FLOAT_EQ(n->getRotation(), 90.f);
                    EXPECT_FLOAT_EQ(n->getPositionX(), 20.f);
                    EXPECT_FLOAT_EQ(n->getScale(), 2.f);
                }},
        EndCase{"SequenceWithTrailingNull",
                 [] { return Sequence::create(MoveBy::create(0.1f, Vec2(5, 0)), MoveBy::create(0.1f, Vec2(0, 5)), nullptr); },
                 nullptr, [](Node* n) { EXPECT_TRUE(n->getPosition().fuzzyEquals(Vec2(5, 5))); }},
        EndCase{"RepeatThree", [] { return Repeat::create(MoveBy::create(0.1f, Vec2(5, 0)), 3); }, nullptr,
                [](Node* n) { EXPECT_FLOAT_EQ(n->getPositionX(), 15.f); }},
        EndCase{"EaseBackOutLandsExactly", [] { return EaseBackOut::create(ScaleTo::create(0.5f, 1.f)); },
                [](Node* n) { n->setScale(0.f); }, [](Node* n) { EXPECT_EQ(n->getScale(), 1.f); }},
        EndCase{"EaseElasticOutLandsExactly",
                [] { return EaseElasticOut::create(MoveTo::create(0.4f, Vec2(0, 165))); }, nullptr,
                [](Node* n) { EXPECT_EQ(n->getPositionY(), 165.f); }}),
    [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

TEST(ActionEnd, RotateToTurnsTheShortWayRound) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    n->setRotation(350.f);
    n->runAction(RotateTo::create(1.f, 10.f));
    // The direct difference is 10 - 350 = -340 degrees, so the shorter turn is +20 and passes
    // through 360. At the end the rotation reads 10 as requested, not the equivalent 370.
    driver.stepFrames(15);
    EXPECT_NEAR(n->getRotation(), 360.f, 1e-3);   // +20 the short way, half done
    driver.stepFrames(15);
    EXPECT_FLOAT_EQ(n->getRotation(), 10.f);
}

TEST(ActionEnd, JumpPeaksHalfWay) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    n->runAction(JumpBy::create(1.f, Vec2(60, 0), 80.f, 1));
    // Frame 15 is half of the 1 s jump. With a single hop and no vertical offset, the height there
    // is the full 80 while x has covered half of 60.
    driver.stepFrames(15);
    EXPECT_NEAR(n->getPositionY(), 80.f, 1e-2);
    EXPECT_NEAR(n->getPositionX(), 30.f, 1e-2);
}

// ---- repeats ------------------------------------------------------------

TEST(ActionRepeat, RepeatForeverCyclesAndCarriesTime) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    int cycles = 0;
    auto* bob = RepeatForever::create(Sequence::create(MoveBy::create(0.5f, Vec2(0, 10)),
                                                       MoveBy::create(0.5f, Vec2(0, -10)),
                                                       CallFunc::create([&] { ++cycles; })));
    n->runAction(bob);
    // 90 frames are 3.0 s, and one pass takes 0.5 + 0.5 s. The third pass has to end exactly on
    // frame 90, so a frame lost at any restart would leave the count at 2.
    driver.stepFrames(90);
    EXPECT_EQ(cycles, 3);
    EXPECT_NEAR(n->getPositionY(), 0.f, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
}

TEST(ActionRepeat, ZeroLengthInnerRunsOncePerFrame) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    int calls = 0;
    n->runAction(RepeatForever::create(CallFunc::create([&] { ++calls; })));
    // Steps of 100 keep the two counters apart in a single sum: the endless action adds 1 on each
    // of the 4 frames, the limited one adds 100 twice. An inner action without length uses up no
    // time, so it runs once per step instead of looping until the step's time is spent.
    n->runAction(Repeat::create(CallFunc::create([&] { calls += 100; }), 2));
    driver.stepFrames(4);
    EXPECT_EQ(calls, 4 + 200);
}

// ---- stopping -----------------------------------------------------------

TEST(ActionStop, ByTagAllAndFromInsideAStep) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    auto* a = MoveBy::create(1.f, Vec2(30, 0));
    a->setTag(7);
    n->runAction(a);
    n->runAction(RotateBy::create(1.f, 90));
    EXPECT_EQ(n->getActionByTag(7), a);
    n->stopActionByTag(7);
    EXPECT_EQ(n->getActionByTag(7), nullptr);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    // The move was stopped before its first step, so x must not change at all, while the rotation
    // beside it keeps going.
    driver.stepFrames(3);
    EXPECT_EQ(n->getPositionX(), 0.f);
    EXPECT_GT(n->getRotation(), 0.f);

    // A callback stopping its own node's actions ends the rest of its
    // sequence at once.
    int after = 0;
    n->runAction(Sequence::create(CallFunc::create([n] { n->stopAllActions(); }),
                                  CallFunc::create([&] { ++after; })));
    driver.stepFrames(3);
    EXPECT_EQ(after, 0);
    // Zero also covers the rotation, which has used only a fraction of its 1 s and could not have
    // ended by itself.
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST(ActionStop, RunningTheSameActionTwiceIsRefused) {
    HeadlessDriver driver;
    Node* a = attached(driver);
    Node* b = attached(driver);
    auto* move = MoveBy::create(0.2f, Vec2(10, 0));
    a->runAction(move);
    // Refused because the action is already bound to the other node. The clone on the next line is
    // a separate action and is accepted, which is why this node ends up with one running action
    // and not two.
    b->runAction(move);
    b->runAction(move->clone());
    EXPECT_EQ(a->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(b->getNumberOfRunningActions(), 1u);
    EXPECT_TRUE(driver.logContains("already running"));
    // 0.2 s are 6 frames. Each node moves by 10 exactly once, so the refused call left the first
    // node's action undisturbed.
    driver.stepFrames(6);
    EXPECT_EQ(a->getPositionX(), 10.f);
    EXPECT_EQ(b->getPositionX(), 10.f);
}

// ---- callbacks that change the tree ---------------------------------------

TEST(ActionCallback, NodeRemovingItsOwnParentIsValidUntilTheCallbackReturns) {
    // Declared before the driver so that it is destroyed after it: a counted node still in the
    // scene at teardown writes to this int.
    int deaths = 0;
    HeadlessDriver driver;
    auto* parent = new Counted(&deaths);
    auto* child = new Counted(&deaths);
    driver.scene()->addChild(parent);
    parent->addChild(child);
    parent->release();   // the scene and the parent own them from here
    child->release();
    bool checked = false;
    child->runAction(Sequence::create(DelayTime::create(0.1f), CallFuncN::create([&](Node* self) {
                                          // The scene holds the only reference to the parent, so
                                          // this call destroys it at once and the count becomes 1.
                                          // The child loses its owner in the same call, yet must
                                          // stay alive until the callback has returned.
                                          self->getParent()->removeFromParent();
                                          // The parent is gone; this node still answers.
                                          EXPECT_EQ(deaths, 1);
                                          EXPECT_EQ(self->getParent(), nullptr);
                                          EXPECT_FALSE(self->isRunning());
                                          self->setPosition(1, 1);
                                          checked = true;
                                      }),
                                      CallFunc::create([&] { ADD_FAILURE() << "ran after cleanup"; })));
    driver.stepFrames(3);
    // Proves that the callback ran; otherwise the expectations inside it could be skipped without
    // a failure.
    EXPECT_TRUE(checked);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(driver.scene()->getChildrenCount(), 0u);
}

TEST(ActionCallback, RemoveSelfDetachesAtItsFrame) {
    int deaths = 0;
    HeadlessDriver driver;
    auto* coin = new Counted(&deaths);
    driver.scene()->addChild(coin);
    coin->release();
    // An action that never ends by itself, so the node has to be detached and freed while
    // something is still running on it.
    coin->runAction(RepeatForever::create(RotateBy::create(0.1f, 10)));
    coin->runAction(Sequence::create(MoveBy::create(0.8f, Vec2(0, 150)), RemoveSelf::create()));
    driver.stepFrames(23);
    EXPECT_EQ(deaths, 0);
    driver.stepFrames(1);   // 0.8 s reached on frame 24
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(driver.scene()->getChildrenCount(), 0u);
}

TEST(ActionCallback, RemoveSelfWithoutCleanupKeepsTheOtherActions) {
    HeadlessDriver driver;
    // RemoveSelf drops the scene's reference, so the test needs its own to look at the node and to
    // add it again.
    RefPtr<Node> n(attached(driver));
    n->runAction(MoveBy::create(0.5f, Vec2(30, 0)));
    n->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(false)));
    // The node leaves the scene on frame 3 and two more frames pass without it. Of its actions
    // only the move is left, paused and not discarded.
    driver.stepFrames(5);
    EXPECT_EQ(n->getParent(), nullptr);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    driver.scene()->addChild(n.get());
    // The move needs 15 frames in all and had a few of them before the removal, so 20 more are
    // enough to finish it from where it stopped.
    driver.stepFrames(20);
    EXPECT_EQ(n->getPositionX(), 30.f);
}

TEST(ActionCallback, ObjectFormKeepsItsObjectAlive) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    int deaths = 0;
    auto* payload = new Counted(&deaths);
    Ref* seen = nullptr;
    n->runAction(Sequence::create(DelayTime::create(0.2f), CallFuncO::create([&](Ref* o) { seen = o; }, payload)));
    payload->release();   // only the action holds it now
    EXPECT_EQ(deaths, 0);
    driver.stepFrames(10);
    // Only the address is compared. The object is already destroyed here, so the pointer must not
    // be dereferenced.
    EXPECT_EQ(seen, payload);
    EXPECT_EQ(deaths, 1);   // released with the finished action
}

// ---- easing curves ------------------------------------------------------

struct CurveCase {
    const char* name;
    // A plain function pointer, so a curve fits only if its signature is exactly one float in and
    // one float out.
    float (*fn)(float);
    float t, expected;
};

void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

class EasingCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P(EasingCurve, MatchesKnownValues) {
    EXPECT_NEAR(GetParam().fn(GetParam().t), GetParam().expected, 1e-4);
}

// Default arguments and overloads do not carry over to a function pointer, so the call is wrapped
// to match the type that the case table expects.
float elastic(float t) { return easing::elasticOut(t); }

// Several points can be derived from one another: bounce-in at 0.5 is 1 - 0.765625 = 0.234375, and
// the in-out form at 0.25 is half of that, 0.1171875. The first landing at 1/2.75 touches exactly
// 1.
INSTANTIATE_TEST_SUITE_P(
    Points, EasingCurve,
    ::testing::Values(CurveCase{"SineInHalf", easing::sineIn, 0.5f, 0.2928932f},
                      CurveCase{"SineOutHalf", easing::sineOut, 0.5f, 0.7071068f},
                      CurveCase{"SineInOutQuarter", easing::sineInOut, 0.25f, 0.1464466f},
                      CurveCase{"BounceOutHalf", easing::bounceOut, 0.5f, 0.765625f},
                      CurveCase{"BounceOutFirstLanding", easing::bounceOut, 1.f / 2.75f, 1.f},
                      CurveCase{"BounceInHalf", easing::bounceIn, 0.5f, 0.234375f},
                      CurveCase{"BounceInOutHalf", easing::bounceInOut, 0.5f, 0.5f},
                      CurveCase{"BounceInOutQuarter", easing::bounceInOut, 0.25f, 0.1171875f},
                      // back-out overshoots before settling
                      CurveCase{"BackOutOvershoot", easing::backOut, 0.6f, 1.0993517f},
                      CurveCase{"ElasticOutTenth", elastic, 0.1f, 1.25f},
                      CurveCase{"ElasticOutEnd", elastic, 1.f, 1.f},
                      CurveCase{"ElasticOutStart", elastic, 0.f, 0.f}),
    [](const ::testing::TestParamInfo<CurveCase>& i) { return std::string(i.param.name); });

TEST(EasingCurve, EveryCurveStartsAtZeroAndEndsAtOne) {
    // The elastic curve is absent from this list; its two ends are covered by the table above.
    for (auto fn : {easing::sineIn, easing::sineOut, easing::sineInOut, easing::bounceIn, easing::bounceOut,
                    easing::bounceInOut, easing::backOut}) {
        EXPECT_NEAR(fn(0.f), 0.f, 1e-5);
        EXPECT_NEAR(fn(1.f), 1.f, 1e-5);
    }
}

TEST(EasingCurve, WrapperShapesTheInnerActionsProgress) {
    HeadlessDriver driver;
    Node* n = attached(driver);
    n->runAction(EaseSineOut::create(MoveTo::create(1.f, Vec2(100, 0))));
    driver.stepFrames(15);
    // Linear progress would give 50 here. The ease turns 0.5 into sin(45 degrees), about 0.7071,
    // before the inner move sees it.
    EXPECT_NEAR(n->getPositionX(), 70.71f, 0.05f);
}

} // namespace
