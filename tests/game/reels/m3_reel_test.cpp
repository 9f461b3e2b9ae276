// The cascade reel: old icons fall out, new ones drop in bottom first; the
// stop is reported when the last one has landed.
#include "Classes/machine/reels/CM3SingleReel.h"
#include "tests/game/reels/ReelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using reeltest::EventLog;
using reeltest::icon;
using reeltest::Stage;
using reeltest::strip;

const char* kFolder = "machine_third/icon_2";

struct M3ReelTest : ::testing::Test {
    EventLog log;
    Stage stage;
    engine::RefPtr<CM3SingleReel> reel = engine::adoptRef(new CM3SingleReel(strip(13), kFolder));
    // Column 3, w 180, h 150, xo 40, yo 100, three views.
    M3ReelTest() { reel->init(stage.parent.get(), 3, 3, 180, 150, 40, 100); }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            reel->update(1.f / 30);
            stage.driver.stepFrames(1);
        }
    }
    engine::Vec2 rest(int k) const { return engine::Vec2(580.f, 100.f + 150.f * k); }
    engine::Vec2 pos(int k) const { return reel->getIconView(k)->getPosition(); }
};

TEST_F(M3ReelTest, OldIconsFallWithoutWrapping) {
    reel->startReel({1, 2, 3});
    frame(10);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(pos(k).y, 100.f + 150.f * k - 700.f) << k;
        EXPECT_EQ(reel->getIconView(k)->getFileName(), icon(kFolder, k));
    }
    EXPECT_TRUE(log.events.empty());
}

TEST_F(M3ReelTest, NewIconsDropBottomFirstAndTheStopFollowsTheLastLanding) {
    reel->stopReel();   // not started: ignored
    frame(2);
    EXPECT_TRUE(log.events.empty());

    reel->startReel({7, 8, 9});
    frame(5);
    reel->getIconView(1)->setVisible(false);
    reel->stopReel();
    frame();   // the first stopping frame: everything placed above, one step of time
    EXPECT_EQ(log.count("single_reel_down"), 1u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(reel->getIconView(k)->isVisible());
        EXPECT_EQ(reel->getIconView(k)->getFileName(), icon(kFolder, 7 + k));
        EXPECT_EQ(pos(k).x, 580.f);
    }
    // Views 1 and 2 wait out their delay high above their rest position.
    EXPECT_FLOAT_EQ(pos(1).y, rest(1).y + 656.f);
    EXPECT_FLOAT_EQ(pos(2).y, rest(2).y + 656.f);
    EXPECT_LT(pos(0).y, rest(0).y + 656.f);

    // Landing frames: 0.4 s, 0.5 s and 0.6 s after the first stop frame
    // (12, 15 and 18 frames, give or take the float sum of the frame times).
    int frames = 1;
    int landed[3] = {0, 0, 0};
    while (frames < 40 && log.count("single_reel_stop") == 0) {
        frame();
        ++frames;
        for (int k = 0; k < 3; ++k)
            if (!landed[k] && pos(k) == rest(k)) landed[k] = frames;
    }
    ASSERT_EQ(log.count("single_reel_stop"), 1u);
    EXPECT_NEAR(landed[0], 12, 1);
    EXPECT_NEAR(landed[1], 15, 1);
    EXPECT_NEAR(landed[2], 18, 1);
    EXPECT_NEAR(frames, 18, 1);
    EXPECT_EQ(frames, landed[2]);
    EXPECT_EQ(log.events.back().second, reel.get());
    EXPECT_FALSE(reel->isReelRunning());
    frame(30);
    EXPECT_EQ(log.count("single_reel_stop"), 1u);
    EXPECT_EQ(log.count("single_reel_down"), 1u);
}

TEST_F(M3ReelTest, RowsCountFromTheTopAfterSortingByHeight) {
    reel->startReel({4, 5, 6});
    frame(2);
    reel->stopReel();
    frame(30);
    ASSERT_EQ(log.count("single_reel_stop"), 1u);
    engine::Sprite* top = reel->getIconNew(0, 11);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getPosition(), rest(2));
    EXPECT_EQ(top->getFileName(), icon(kFolder, 11));

    // Scrambled heights: the row still means the cell counted from the top.
    reel->getIconView(0)->setPositionY(rest(2).y);
    reel->getIconView(2)->setPositionY(rest(0).y);
    engine::Sprite* wasTop = reel->getIconView(0);
    reel->setIconVisible(0, false);
    EXPECT_FALSE(wasTop->isVisible());

    engine::Sprite* loose = reel->getIconByStopValue(12);
    EXPECT_EQ(loose->getParent(), stage.parent.get());
    EXPECT_EQ(loose->getFileName(), icon(kFolder, 12));

    engine::LogCapture capture;
    EXPECT_EQ(reel->getIconNew(3, 1), nullptr);
    EXPECT_TRUE(capture.contains("no row 3"));
}

TEST(M3ReelLife, DestroyedMidDropReportsNothing) {
    EventLog log;
    Stage stage;
    CM3SingleReel* reel = new CM3SingleReel(strip(13), kFolder);
    reel->init(stage.parent.get(), 3, 0, 180, 150, 40, 100);
    reel->startReel({1, 2, 3});
    reel->update(1.f / 30);
    reel->stopReel();
    reel->update(1.f / 30);
    stage.driver.stepFrames(5);
    reel->release();
    stage.driver.stepFrames(30);
    EXPECT_EQ(log.count("single_reel_stop"), 0u);
    EXPECT_TRUE(stage.parent->getChildren().empty());
}

}  // namespace
