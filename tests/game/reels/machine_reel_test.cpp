// The four-row reels: half-a-cell scroll with its wrap threshold, the
// bounce onto the final icons, and the special-icon layer of the 4X5 kind.
#include "Classes/machine/reels/CMachineReel.h"
#include "tests/game/reels/ReelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using reeltest::EventLog;
using reeltest::icon;
using reeltest::Stage;
using reeltest::strip;

const char* kFolder = "slot_ninja/icon";

// A template, so that both reel classes run with the same geometry. The reel is declared last and
// therefore lets go first, while the stage it sits on and the log still exist.
template <class Reel>
struct Rig {
    EventLog log;
    Stage stage;
    engine::RefPtr<Reel> reel = engine::adoptRef(new Reel());
    // Column 2, w 160, h 139, xo 30, yo 82, five views.
    Rig() { reel->init(kFolder, strip(12), {40, 41}, stage.parent.get(), 5, 2, 160, 139, 30, 82); }
    // One frame is a hand-made reel update followed by one driver frame, so n frames are exactly n
    // scroll or bounce steps.
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            reel->update(1.f / 30);
            stage.driver.stepFrames(1);
        }
    }
    float y(int k) const { return reel->getIconView(k)->getPositionY(); }
};

TEST(MachineReel, InitKeepsGeometryAndDerivesSpeedAndThreshold) {
    Rig<CMachineReel> rig;
    CMachineReel* r = rig.reel.get();
    // The speed is the integer half of the height, 139 / 2 = 69, and the threshold is the rest y
    // less that speed, 82 - 69 = 13.
    EXPECT_EQ(r->getSpeed(), 69);
    EXPECT_EQ(r->getThreshold(), 13);
    EXPECT_EQ(r->getPath(), kFolder);
    EXPECT_EQ(r->getIconBonusIndexVec(), (std::vector<int>{40, 41}));
    EXPECT_EQ(r->getIconNum(), 5);
    EXPECT_EQ(r->getReelColumn(), 2);
    EXPECT_EQ(r->getIconParent(), rig.stage.parent.get());
    EXPECT_EQ(r->getJumpingStepVec(), (std::array<short, 8>{30, 25, 15, 5, -5, -15, -25, -30}));
    for (int k = 0; k < 5; ++k) {
        // The x is xo plus column times width: 30 + 2 * 160 = 350.
        EXPECT_EQ(r->getIconView(k)->getPosition(), engine::Vec2(350.f, 82.f + 139.f * k));
        EXPECT_EQ(r->getIconView(k)->getFileName(), icon(kFolder, k));
    }
    // Odd heights drop the fraction in both.
    engine::RefPtr<CMachineReel> odd = engine::adoptRef(new CMachineReel());
    odd->init(kFolder, strip(3), {}, rig.stage.parent.get(), 4, 0, 100, 101, 0, 10);
    // 101 / 2 gives 50, and 10 - 50 = -40, so the threshold may be negative.
    EXPECT_EQ(odd->getSpeed(), 50);
    EXPECT_EQ(odd->getThreshold(), -40);
}

TEST(MachineReel, ScrollsHalfACellAndWrapsBelowTheThresholdToTheTopSlot) {
    Rig<CMachineReel> rig;
    rig.reel->startReel();
    // View 0 from 82: 13 (not below 13), then -56, below: to 139 * 4 + 82 = 638.
    rig.frame();
    EXPECT_FLOAT_EQ(rig.y(0), 13.f);
    EXPECT_EQ(rig.reel->getIconView(0)->getFileName(), icon(kFolder, 0));
    rig.frame();
    EXPECT_FLOAT_EQ(rig.y(0), 638.f);
    // The five views took strip entries 0 to 4 at init, so the first wrap shows entry 5.
    EXPECT_EQ(rig.reel->getIconView(0)->getFileName(), icon(kFolder, 5));
    // Two steps make 138, one pixel less than a cell. View 4 is now at 500 and the wrapped view at
    // 638, so spacing drifts while scrolling and landing has to place the views afresh.
    EXPECT_FLOAT_EQ(rig.y(1), 221.f - 138.f);
    EXPECT_TRUE(rig.log.events.empty());
}

TEST(MachineReel, StopsOnTheFinalIconsAfterEightBounceFrames) {
    Rig<CMachineReel> rig;
    rig.reel->stopReel({1, 1, 1, 1});   // not started: ignored
    rig.frame(3);
    EXPECT_TRUE(rig.log.events.empty());
    EXPECT_FLOAT_EQ(rig.y(0), 82.f);

    rig.reel->startReel();
    rig.frame(4);
    // The stop list has four entries for five views. The top view gets none and must keep whatever
    // picture the scroll left there.
    std::string top = rig.reel->getIconView(4)->getFileName();
    rig.reel->stopReel({9, 8, 7, 6});
    // Running sums of the jumping steps, taken downwards: 30, then 30 + 25 = 55, 70, 75, and back
    // up through the negative steps to 0.
    const float dip[] = {-30, -55, -70, -75, -70, -55, -30, 0};
    for (int f = 0; f < 8; ++f) {
        rig.frame();
        for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(rig.y(k), 82.f + 139.f * k + dip[f]) << f << "/" << k;
        EXPECT_EQ(rig.log.count("single_reel_stop"), f == 7 ? 1u : 0u) << f;
    }
    EXPECT_EQ(rig.log.count("single_reel_down"), 1u);
    // The stop list starts at the bottom: entry k lands on view k, so 9, 8, 7, 6 reads as 9 - k.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rig.reel->getIconView(k)->getFileName(), icon(kFolder, 9 - k));
    EXPECT_EQ(rig.reel->getIconView(4)->getFileName(), top);
    EXPECT_EQ(rig.reel->getStopVec(), (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_FALSE(rig.reel->isRunning());
}

TEST(MachineReel, SetIconRetexturesTheViewAndVisibilityIsByView) {
    Rig<CMachineReel> rig;
    rig.reel->setIcon(3, 11);
    EXPECT_EQ(rig.reel->getIconView(3)->getFileName(), icon(kFolder, 11));
    rig.reel->setIconVisible(1, false);
    EXPECT_FALSE(rig.reel->getIconView(1)->isVisible());
    engine::LogCapture capture;
    // 5 and -1 are the nearest indexes outside views 0 to 4. Both calls are expected to log the
    // index and go on.
    rig.reel->setIcon(5, 1);
    rig.reel->setIconVisible(-1, false);
    EXPECT_TRUE(capture.contains("no icon view 5"));
    EXPECT_TRUE(capture.contains("no icon view -1"));
}

TEST(MachineReel4X5, SpecialIconsGoOnTheirOwnLayerAndClearOnReset) {
    Rig<CMachineReel4X5> rig;
    engine::ui::Widget* layer = rig.reel->getSpecialLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getParent(), rig.stage.parent.get());
    // With icon 13, this reel adds a picture to the layer at the view's rest position instead of
    // changing the view. Pictures keep the order of the calls, so child 0 belongs to view 2, at y
    // 82 + 2 * 139 = 360.
    rig.reel->setIcon(2, 13);
    rig.reel->setIcon(0, 13);
    ASSERT_EQ(layer->getChildren().size(), 2u);
    auto* pic = static_cast<engine::Sprite*>(layer->getChildren()[0]);
    EXPECT_EQ(pic->getFileName(), icon(kFolder, 13));
    EXPECT_EQ(pic->getPosition(), engine::Vec2(350.f, 82.f + 2 * 139.f));
    EXPECT_EQ(rig.reel->getIconView(2)->getFileName(), icon(kFolder, 2));   // view untouched

    rig.reel->resetSpecial();
    EXPECT_TRUE(layer->getChildren().empty());
    rig.reel->setIcon(1, 13);
    rig.reel->startReel();   // a new spin starts without last spin's overlays
    EXPECT_TRUE(layer->getChildren().empty());

    // Landing goes through the virtual reset and reports once.
    rig.frame(2);
    rig.reel->stopReel({3, 3, 3, 3});
    rig.frame(8);
    EXPECT_EQ(rig.log.count("single_reel_stop", rig.reel.get()), 1u);
}

TEST(MachineReel4X5, DestroyedReelTakesItsPicturesAlong) {
    Stage stage;
    CMachineReel4X5* reel = new CMachineReel4X5();
    reel->init(kFolder, strip(12), {}, stage.parent.get(), 5, 0, 160, 139, 30, 82);
    // Five icon views and the special layer. The parent outlives the reel here, so whatever the
    // reel added to it has to be taken out when the last reference goes.
    EXPECT_EQ(stage.parent->getChildren().size(), 6u);
    reel->release();
    EXPECT_TRUE(stage.parent->getChildren().empty());
}

}  // namespace
