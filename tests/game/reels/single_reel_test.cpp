// CSingleReel frame by frame: scroll and wrap, the staged stop with its
// bounce, the events, alternate art, the overlay, the big-wild cover and the
// blood moon.
#include "Classes/machine/reels/CSingleReel.h"
#include "engine/media/Skeleton.h"
#include "engine/media/SkeletonData.h"
#include "tests/game/reels/ReelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using reeltest::EventLog;
using reeltest::icon;
using reeltest::Stage;
using reeltest::strip;

const char* kFolder = "machine_first/icon";

// Fixture for a three-row reel. Views are numbered from the bottom, and view 3 is the spare above
// the visible rows that feeds the scroll. The reel is declared last, so it is released before the
// stage and the log.
struct SingleReelTest : ::testing::Test {
    EventLog log;
    Stage stage;
    // Column 1, w 200, h 179, xo 50, yo 120, four views (three rows + 1).
    engine::RefPtr<CSingleReel> reel = engine::adoptRef(new CSingleReel(strip(10), kFolder));
    SingleReelTest() { reel->init(stage.parent.get(), 4, 1, 200, 179, 50, 120); }
    // The reel moves by its own update and the animations by the driver's frame, so both are
    // stepped together. Tests that need a second reel must update that one themselves.
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            reel->update(1.f / 30);
            stage.driver.stepFrames(1);
        }
    }
    float y(int k) const { return reel->getIconView(k)->getPositionY(); }
    std::string pic(int k) const { return reel->getIconView(k)->getFileName(); }
};

TEST_F(SingleReelTest, ViewsStartAtRestWithTheFirstStripIcons) {
    for (int k = 0; k < 4; ++k) {
        // The x is 50 + 1 * 200 = 250, and the views stack upwards from 120 in steps of 179.
        EXPECT_EQ(reel->getIconView(k)->getPosition(), engine::Vec2(250.f, 120.f + 179.f * k)) << k;
        EXPECT_EQ(pic(k), icon(kFolder, k));
        EXPECT_EQ(reel->getIconView(k)->getParent(), stage.parent.get());
    }
    EXPECT_EQ(reel->getOverlayLayer()->getParent(), stage.parent.get());
    EXPECT_EQ(reel->getEffectLayer()->getParent(), stage.parent.get());
}

TEST_F(SingleReelTest, ScrollsSeventyPixelsAndWrapsRelativeToItsY) {
    reel->startReel();
    // View 0 from 120: 50, -20, then -90 which is below -82 and jumps by
    // 179 * 3 + 120 + 70 = 727 to 637 with the next strip icon.
    struct Step {
        float view0, view3;
        int pic0;
    } steps[] = {{50.f, 587.f, 0}, {-20.f, 517.f, 0}, {637.f, 447.f, 4}, {567.f, 377.f, 4}};
    for (const Step& s : steps) {
        frame();
        EXPECT_FLOAT_EQ(y(0), s.view0);
        EXPECT_FLOAT_EQ(y(3), s.view3);
        EXPECT_EQ(pic(0), icon(kFolder, s.pic0));
        EXPECT_FLOAT_EQ(reel->getIconView(0)->getPositionX(), 250.f);
    }
    EXPECT_TRUE(log.events.empty());
}

// Three strip entries for four views make the cursor run out during init already, so the fourth
// view starts again with 7.
TEST_F(SingleReelTest, StripCursorRestartsAfterTheLastEntry) {
    engine::RefPtr<CSingleReel> small = engine::adoptRef(new CSingleReel({7, 8, 9}, kFolder));
    small->init(stage.parent.get(), 4, 0, 200, 179, 0, 120);
    EXPECT_EQ(small->getIconView(2)->getFileName(), icon(kFolder, 9));
    EXPECT_EQ(small->getIconView(3)->getFileName(), icon(kFolder, 7));
}

// Each stopping frame is measured from the rest position and not from where the scroll happened to
// be. Five scroll frames leave the views at uneven heights, yet the first stopping frame puts
// every one exactly 30 below rest.
TEST_F(SingleReelTest, StopLandsOnTheFinalIconsWithTheEightStepBounce) {
    reel->startReel();
    frame(5);
    // The stop list below has three entries, so the spare top view should come out of the landing
    // with this picture.
    std::string topBefore = pic(3);
    reel->stopReel({5, 6, 7});
    // Offset from rest after each stopping frame.
    const float dip[] = {-30, -55, -70, -75, -70, -55, -30, 0};
    for (int f = 0; f < 8; ++f) {
        frame();
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(y(k), 120.f + 179.f * k + dip[f]) << "frame " << f << " view " << k;
        // The down event comes with the first stopping frame and is not repeated, so its count is
        // 1 from f = 0 on. The stop event waits for the eighth frame.
        EXPECT_EQ(log.count("single_reel_down"), 1u) << f;
        EXPECT_EQ(log.count("single_reel_stop"), f == 7 ? 1u : 0u) << f;
    }
    EXPECT_EQ(pic(0), icon(kFolder, 5));
    EXPECT_EQ(pic(1), icon(kFolder, 6));
    EXPECT_EQ(pic(2), icon(kFolder, 7));
    EXPECT_EQ(pic(3), topBefore);   // short stop list: the rest keep their picture
    EXPECT_FALSE(reel->isRunning());
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].second, reel.get());
    // Landed reels stay put and say nothing more.
    frame(5);
    EXPECT_FLOAT_EQ(y(0), 120.f);
    EXPECT_EQ(log.events.size(), 2u);
}

// An early stop is dropped, not remembered. If it were kept, the first frame after the start would
// show the first bounce step, 120 - 30 = 90, instead of the scroll step, 120 - 70 = 50.
TEST_F(SingleReelTest, StopBeforeStartIsIgnored) {
    reel->stopReel({1, 1, 1});
    frame(10);
    EXPECT_TRUE(log.events.empty());
    EXPECT_FLOAT_EQ(y(0), 120.f);
    reel->startReel();
    frame();
    EXPECT_FLOAT_EQ(y(0), 50.f);   // scrolling, not landing
    EXPECT_TRUE(log.events.empty());
}

// The same reel runs all four cases in turn, so the cases also check that a new spin removes the
// previous overlay: the third case leaves two pictures and the fourth expects none.
TEST_F(SingleReelTest, AlternateArtAndTheIconOneOverlay) {
    struct Case {
        bool altArt, overlay;
        std::vector<int> shown;
        size_t overlayPics;
    } cases[] = {
        {true, false, {101, 102, 101}, 0},
        {false, true, {1, 4, 1}, 2},
        {true, true, {101, 4, 101}, 2},
        {false, false, {1, 4, 1}, 0},
    };
    for (const Case& c : cases) {
        // The case with alternate art alone lands an icon 2 to show it turning into 102. The
        // others land a 4, which keeps its own picture even with alternate art on.
        std::vector<uint8_t> finals = c.altArt && !c.overlay ? std::vector<uint8_t>{1, 2, 1} : std::vector<uint8_t>{1, 4, 1};
        reel->startReel();
        frame(2);
        reel->stopReel(finals, false, c.altArt, c.overlay);
        frame();
        for (int k = 0; k < 3; ++k) EXPECT_EQ(pic(k), icon(kFolder, c.shown[static_cast<size_t>(k)]));
        if (c.overlay) {
            ASSERT_EQ(reel->getOverlayLayer()->getChildren().size(), c.overlayPics);
            // The overlay pictures are built on the first stopping frame but stay hidden while the
            // icons bounce. The layer shows after the eighth, which is this frame plus the seven
            // below.
            EXPECT_FALSE(reel->getOverlayLayer()->isVisible());
            auto* first = static_cast<engine::Sprite*>(reel->getOverlayLayer()->getChildren()[0]);
            // The overlay shows plain icon 1 even where the view beneath it has the alternate
            // picture 101.
            EXPECT_EQ(first->getFileName(), icon(kFolder, 1));
            EXPECT_EQ(first->getPosition(), engine::Vec2(250.f, 120.f));
        }
        frame(7);
        if (c.overlay) {
            EXPECT_TRUE(reel->getOverlayLayer()->isVisible());
        }
        EXPECT_EQ(reel->getOverlayLayer()->getChildren().size(), c.overlayPics);
    }
}

// With a big wild, the eighth stopping frame starts a looping cover animation and holds the stop
// event back until the animation has played through once.
TEST_F(SingleReelTest, BigWildReportsTheStopAfterItsFirstCycle) {
    // Gives the cover animation a known length of 0.5 s, about 15 frames at 30 a second, so the 30
    // frames allowed below are enough for the first cycle.
    engine::SkeletonDurations::getInstance().setDuration(std::string(CSingleReel::kBigWildAnim) + ".json",
                                                         CSingleReel::kAnimationName, 0.5f);
    reel->startReel();
    frame(3);
    reel->stopReel({0, 0, 0}, true);
    frame(8);
    EXPECT_EQ(log.count("single_reel_down"), 1u);
    EXPECT_EQ(log.count("single_reel_stop"), 0u);
    // The test keeps a reference of its own, so that the animation can still be asked for its
    // parent after the reel has dropped it.
    engine::RefPtr<engine::SkeletonAnimation> wild = reel->getBigWildAnim();
    ASSERT_TRUE(wild);
    EXPECT_EQ(wild->getParent(), stage.parent.get());
    EXPECT_EQ(wild->getPosition(), engine::Vec2(260.f, 420.f));
    EXPECT_TRUE(wild->isCurrentTrackLooping());
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(reel->getIconView(k)->isVisible());
    // Row 0 is view 2, which is why that view is checked. While the cover is up, showing an icon
    // would put it on screen together with the big wild.
    reel->setIconVisible(0, true);   // covered: ignored
    EXPECT_FALSE(reel->getIconView(2)->isVisible());

    ASSERT_TRUE(stage.driver.stepUntil([&] { return log.count("single_reel_stop") > 0; }, 30));
    // The animation goes on looping, so more cycles end within these 40 frames. The count must
    // stay at 1.
    stage.driver.stepFrames(40);   // further cycles say nothing
    EXPECT_EQ(log.count("single_reel_stop"), 1u);

    // A new start takes the cover away and shows the icons again, including those hidden by the
    // wild.
    reel->startReel();
    EXPECT_EQ(reel->getBigWildAnim(), nullptr);
    EXPECT_EQ(wild->getParent(), nullptr);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(reel->getIconView(k)->isVisible());
}

// Rows count from the top of the visible part while views count from the bottom, and the spare top
// view belongs to no row. The view is therefore the number of views less 2 less the row: 4 - 2 - 0
// = 2 here, and 5 - 2 - 3 = 0 for the tall reel.
TEST_F(SingleReelTest, IconVisibilityByRowFromTheTop) {
    reel->setIconVisible(0, false);
    EXPECT_FALSE(reel->getIconView(2)->isVisible());
    reel->setIconVisible(2, false);
    EXPECT_FALSE(reel->getIconView(0)->isVisible());
    EXPECT_TRUE(reel->getIconView(1)->isVisible());
    EXPECT_TRUE(reel->getIconView(3)->isVisible());

    // A four-row reel of the first classic machine: row 3 is view 0.
    engine::RefPtr<CSingleReel> tall = engine::adoptRef(new CSingleReel(strip(10), kFolder));
    tall->init(stage.parent.get(), 5, 1, 200, 150, 0, 100);
    tall->setIconVisible(3, false);
    EXPECT_FALSE(tall->getIconView(0)->isVisible());
    tall->setIconVisible(0, false);
    EXPECT_FALSE(tall->getIconView(3)->isVisible());
    EXPECT_TRUE(tall->getIconView(4)->isVisible());

    engine::LogCapture capture;
    tall->setIconVisible(4, false);
    // Row -1 would work out as 5 - 2 + 1 = 4, the spare view. The last check makes sure that a row
    // outside the range does not reach it.
    tall->setIconVisible(-1, false);
    EXPECT_TRUE(capture.contains("no visible row 4"));
    EXPECT_TRUE(tall->getIconView(4)->isVisible());
}

TEST_F(SingleReelTest, FiveReelsReportInTheOrderTheyStop) {
    std::vector<engine::RefPtr<CSingleReel>> reels;
    for (short c = 0; c < 5; ++c) {
        reels.push_back(engine::adoptRef(new CSingleReel(strip(10), kFolder)));
        reels.back()->init(stage.parent.get(), 4, c, 200, 179, 0, 120);
        reels.back()->startReel();
    }
    // One stop every third frame, as the screen's 0.08 s timer does.
    for (int f = 0; f < 40; ++f) {
        // The stops fall on frames 0, 3, 6, 9 and 12. A landing takes eight frames, so
        // neighbouring reels overlap and their events interleave.
        if (f % 3 == 0 && f / 3 < 5) reels[static_cast<size_t>(f / 3)]->stopReel({1, 2, 3});
        for (auto& r : reels) r->update(1.f / 30);
        stage.driver.stepFrames(1);
    }
    std::vector<std::pair<std::string, const engine::Ref*>> expected;
    // Down on each reel's first stopping frame, stop on its eighth.
    std::vector<std::pair<int, std::pair<std::string, int>>> timeline;
    for (int c = 0; c < 5; ++c) {
        timeline.push_back({3 * c, {"single_reel_down", c}});
        timeline.push_back({3 * c + 7, {"single_reel_stop", c}});
    }
    // No two entries share a frame: downs fall on multiples of 3 and stops on 7, 10, 13, 16 and
    // 19. The order is thus fixed: three downs, the first stop, down, stop, down, and then the
    // last three stops.
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& t : timeline) expected.emplace_back(t.second.first, reels[static_cast<size_t>(t.second.second)].get());
    EXPECT_EQ(log.events, expected);
}

// Reel one lands an icon 13 and starts the moon, and the event on the bus then changes the other
// reel: 3 becomes 1, 4 becomes 2 and 5 stays. The first reel's own 2 and 13 stay as they are.
TEST_F(SingleReelTest, BloodMoonTurnsBatsAndWolvesOnEveryReel) {
    engine::RefPtr<CSingleReel> other = engine::adoptRef(new CSingleReel(strip(10), kFolder));
    other->init(stage.parent.get(), 4, 2, 200, 179, 50, 120);
    for (CSingleReel* r : {reel.get(), other.get()}) {
        r->startReel();
        r->update(1.f / 30);
    }
    reel->stopReel({2, 13, 6});
    // The last argument turns the icon 1 overlay on. The 3 that becomes a 1 after the landing then
    // needs a picture on that layer too.
    other->stopReel({3, 4, 5}, false, false, true);
    frame(8);
    // frame() updates just the fixture's reel, so the second one gets its eight landing steps
    // here.
    for (int i = 0; i < 8; ++i) other->update(1.f / 30);
    ASSERT_EQ(log.count("single_reel_stop"), 2u);

    reel->startRedMoon();
    engine::ui::Widget* fx = reel->getEffectLayer();
    ASSERT_EQ(fx->getChildren().size(), 2u);
    EXPECT_EQ(static_cast<engine::Sprite*>(fx->getChildren()[0])->getFileName(), CSingleReel::kRedMoonIcon);
    // The effect layer moves to the view that holds icon 13, which is view 1 in the list 2, 13, 6.
    EXPECT_EQ(fx->getPosition(), reel->getIconView(1)->getPosition());
    // Starting the moon does not post the event yet. The other reels must not change before the
    // moon animation has got that far.
    EXPECT_EQ(log.count("blood_moon_event"), 0u);

    ASSERT_TRUE(stage.driver.stepUntil([&] { return log.count("blood_moon_event") > 0; }, 40));
    stage.driver.stepFrames(40);
    EXPECT_EQ(log.count("blood_moon_event"), 1u);
    EXPECT_EQ(fx->getChildren().size(), 3u);   // the glow joined

    EXPECT_EQ(other->getIconView(0)->getFileName(), icon(kFolder, 1));
    EXPECT_EQ(other->getIconView(1)->getFileName(), icon(kFolder, 2));
    EXPECT_EQ(other->getIconView(2)->getFileName(), icon(kFolder, 5));
    // The overlay: a picture for the bat and an effect for each changed view.
    EXPECT_EQ(other->getOverlayLayer()->getChildren().size(), 3u);
    EXPECT_EQ(reel->getIconView(0)->getFileName(), icon(kFolder, 2));
    EXPECT_EQ(reel->getIconView(1)->getFileName(), icon(kFolder, 13));

    // The next spin clears the moon from the effect layer.
    reel->startReel();
    EXPECT_TRUE(fx->getChildren().empty());
}

TEST(SingleReelLife, ADestroyedReelObservesNothingAndItsCoverIsGone) {
    EventLog log;
    Stage stage;
    // The bus is shared by the whole process, so the test compares with the count found here
    // instead of expecting zero.
    size_t before = engine::EventBus::getInstance().observerCount("blood_moon_event");
    CSingleReel* reel = new CSingleReel(strip(10), kFolder);
    reel->init(stage.parent.get(), 4, 0, 200, 179, 0, 120);
    EXPECT_EQ(engine::EventBus::getInstance().observerCount("blood_moon_event"), before + 1);
    reel->startReel();
    reel->update(1.f / 30);
    reel->stopReel({1, 1, 1}, true);
    // The driver is not stepped here. The cover is up but its first cycle has not ended, so the
    // stop event is still pending when the reel goes.
    for (int i = 0; i < 8; ++i) reel->update(1.f / 30);
    ASSERT_NE(reel->getBigWildAnim(), nullptr);
    size_t children = stage.parent->getChildren().size();
    reel->release();
    EXPECT_EQ(engine::EventBus::getInstance().observerCount("blood_moon_event"), before);
    EXPECT_LT(stage.parent->getChildren().size(), children);
    // Long enough for a pending report to arrive if the destroyed reel had left one behind.
    stage.driver.stepFrames(60);
    EXPECT_EQ(log.count("single_reel_stop"), 0u);
    // Nothing to compare afterwards: if the reel were still registered, this post would call into
    // a deleted object.
    engine::EventBus::getInstance().post("blood_moon_event");
}

}  // namespace
