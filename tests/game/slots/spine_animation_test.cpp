/*
 * Drives a CSpineAnimation through a headless scene frame by frame and checks its delayed start,
 * completion callback, removal, interval replay, close and reset. The animations get a default
 * length of one second, and the frame counts place each check just before or just after its end. A
 * test makes the node, sets the animation and its options, adds it to the scene and only then
 * steps the driver.
 */
#include "Classes/slots/CSpineAnimation.h"
#include "engine/media/Skeleton.h"
#include "engine/media/SkeletonData.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

namespace {

using engine::RefPtr;

class SpineTest : public ::testing::Test {
protected:
    // At thirty frames a second this one second is what the frame counts below rest on: 29 frames
    // end before completion, 31 end after it.
    void SetUp() override { engine::SkeletonDurations::getInstance().setDefaultDuration(1.0f); }
    // The fixture's RefPtr keeps the node alive, the returned pointer does not. A second call in
    // one test drops the fixture's hold on the earlier node.
    CSpineAnimation* make() {
        anim = CSpineAnimation::create("anim/test/skeleton.json", "anim/test/skeleton.atlas", 1.f);
        return anim.get();
    }
    engine::test::HeadlessDriver driver;
    RefPtr<CSpineAnimation> anim;
};

TEST_F(SpineTest, DelayedStartHidesUntilTheDelayHasPassed) {
    make()->setAnimation("animation", false, 0, true, true, 0.5f);
    driver.scene()->addChild(anim.get());
    EXPECT_FALSE(anim->isVisible());
    EXPECT_FALSE(anim->getSkeleton()->hasTrack(0));
    driver.stepFrames(15);   // 15 frames sum to exactly 0.5: not past it yet
    EXPECT_TRUE(anim->isWaitingForStart());
    driver.stepFrames(1);
    EXPECT_FALSE(anim->isWaitingForStart());
    EXPECT_TRUE(anim->isVisible());
    EXPECT_EQ(anim->getSkeleton()->getCurrentAnimationName(0), "animation");
}

TEST_F(SpineTest, WithoutADelayVisibilityIsAsAsked) {
    make()->setAnimation("animation", true, 0, false, false, 0.f);
    EXPECT_FALSE(anim->isVisible());
    EXPECT_TRUE(anim->getSkeleton()->isCurrentTrackLooping(0));
}

TEST_F(SpineTest, CompletionCallsBackOnceAndStopsTheUpdate) {
    int calls = 0;
    engine::Node* seen = nullptr;
    make()->setAnimation("animation", true, 0, true, true, 0.f);
    anim->addCompleteCallFuncN([&](engine::Node* n) {
        ++calls;
        seen = n;
    });
    driver.scene()->addChild(anim.get());
    driver.stepFrames(29);
    EXPECT_EQ(calls, 0);
    driver.stepFrames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, anim.get());
    // Three more seconds let the looping clip reach its end again, so a callback kept after its
    // first call would raise the count.
    driver.stepSeconds(3.f);   // the loop goes on, the callback does not
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(anim->getParent(), driver.scene());
}

struct Owner {
    void done(engine::Node*) { ++calls; }
    int calls = 0;
};

TEST_F(SpineTest, MemberCallbackAndRemovalAfterADelay) {
    Owner owner;
    make()->setAnimation("animation", false, 0, true, true, 0.f);
    anim->addCompleteCallFuncN(&owner, &Owner::done);
    anim->setAnimationCompleteRemove(0.5f);
    driver.scene()->addChild(anim.get());
    driver.stepFrames(31);
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(anim->getParent(), driver.scene());
    // The 0.5 s run from completion, not from the start: after 31 frames the node is still in the
    // scene, and 0.6 s more passes the delay.
    driver.stepSeconds(0.6f);
    EXPECT_EQ(anim->getParent(), nullptr);
    EXPECT_EQ(owner.calls, 1);
}

TEST_F(SpineTest, RemovalWithoutDelayHappensOnCompletion) {
    make()->setAnimation("animation", false, 0, true, true, 0.f);
    anim->setAnimationCompleteRemove(0.f);
    driver.scene()->addChild(anim.get());
    driver.stepFrames(29);
    EXPECT_EQ(anim->getParent(), driver.scene());
    driver.stepFrames(2);
    EXPECT_EQ(anim->getParent(), nullptr);
}

TEST_F(SpineTest, IntervalReplayHidesBetweenRuns) {
    make()->setAnimation("animation", false, 0, true, true, 0.f);
    anim->setIntervalPlay(0.5f, true);
    driver.scene()->addChild(anim.get());
    driver.stepFrames(31);   // completed: hidden while the interval runs
    EXPECT_FALSE(anim->isVisible());
    // 0.6 s outlasts the 0.5 s interval by about 0.1 s, so the second run has begun but is far
    // from its end.
    driver.stepSeconds(0.6f);
    EXPECT_TRUE(anim->isVisible());
    EXPECT_FALSE(anim->getSkeleton()->isCurrentTrackComplete(0));   // restarted
    driver.stepSeconds(1.0f);
    EXPECT_FALSE(anim->isVisible());   // second run done, waiting again
}

TEST_F(SpineTest, CloseAndReset) {
    make()->setAnimation("animation", true, 0, true, true, 0.f);
    driver.scene()->addChild(anim.get());
    anim->close(0.2f);
    EXPECT_FALSE(anim->isVisible());
    driver.stepSeconds(0.3f);
    EXPECT_EQ(anim->getParent(), nullptr);

    int calls = 0;
    make()->setAnimation("animation", false, 0, true, true, 0.f);
    anim->addCompleteCallFuncN([&](engine::Node*) { ++calls; });
    anim->setAnimationCompleteRemove(0.f);
    // Called after the callback and the removal are set, to show that both are forgotten: two
    // seconds cover the whole clip, yet nothing fires.
    anim->reset();
    driver.scene()->addChild(anim.get());
    driver.stepSeconds(2.f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(anim->getParent(), driver.scene());
}

TEST_F(SpineTest, CallbackThatClosesTheNodeIsSafe) {
    make()->setAnimation("animation", false, 0, true, true, 0.f);
    // The node leaves the scene from inside its own completion callback while a removal is also
    // pending, so the code after the callback must cope with both.
    anim->addCompleteCallFuncN([](engine::Node* n) { static_cast<CSpineAnimation*>(n)->close(0.f); });
    anim->setAnimationCompleteRemove(0.f);
    driver.scene()->addChild(anim.get());
    anim = nullptr;   // the scene holds the only reference
    driver.stepSeconds(1.5f);
    EXPECT_EQ(driver.scene()->getChildrenCount(), 0u);
}

} // namespace
