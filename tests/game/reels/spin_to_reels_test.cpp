// A decoded spin answer handed to five reels the way a screen does it: each
// reel gets its column bottom row first and lands on exactly those icons.
#include "Classes/machine/CMachine.h"
#include "Classes/machine/reels/CMachineReel.h"
#include "Classes/machine/reels/CSingleReel.h"
#include "tests/game/reels/ReelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using reeltest::EventLog;
using reeltest::icon;
using reeltest::Stage;
using reeltest::strip;

// The matrix runs row by row, five cells to a row. With 7 and 13 having no common factor, cells 0
// to 12 all get different icons, so a mixed-up row or column shows at once; cells 13 and 14 repeat
// 0 and 7.
TEST(SpinToReels, ThreeRowMatrixLandsCellForCell) {
    EventLog log;
    Stage stage;
    CMachine result;
    std::vector<uint8_t> matrix;
    for (int cell = 0; cell < 15; ++cell) matrix.push_back(static_cast<uint8_t>((cell * 7) % 13));
    result.setStopsVec(matrix);
    std::vector<engine::RefPtr<CSingleReel>> reels;
    for (short c = 0; c < 5; ++c) {
        reels.push_back(engine::adoptRef(new CSingleReel(strip(13), "m/icon")));
        reels.back()->init(stage.parent.get(), 4, c, 200, 179, 0, 120);
        reels.back()->startReel();
    }
    for (short c = 0; c < 5; ++c) reels[static_cast<size_t>(c)]->stopReel(result.getReelStops(c, 3));
    // Eight updates are one full landing, so all five reels report a stop by the end.
    for (int f = 0; f < 8; ++f)
        for (auto& r : reels) r->update(1.f / 30);
    EXPECT_EQ(log.count("single_reel_stop"), 5u);
    for (int c = 0; c < 5; ++c) {
        for (int row = 0; row < 3; ++row) {
            // View 0 is the bottom row.
            engine::Sprite* view = reels[static_cast<size_t>(c)]->getIconView(2 - row);
            // The expected icon is read from the matrix by row and column, on a different path
            // from getReelStops, so the two must agree about which end of the column comes first.
            EXPECT_EQ(view->getFileName(), icon("m/icon", result.getIconAt(row, c))) << row << "/" << c;
            EXPECT_FLOAT_EQ(view->getPositionY(), 120.f + 179.f * (2 - row));
        }
    }
}

TEST(SpinToReels, FourRowMatrixOnTheFourRowReels) {
    EventLog log;
    Stage stage;
    CMachine result;
    std::vector<uint8_t> matrix;
    // Column 3 becomes 4, 13, 8, 3 from the bottom. A landed 13 shows in the view itself, unlike
    // setIcon on this reel, which puts it on the special layer.
    for (int cell = 0; cell < 20; ++cell) matrix.push_back(static_cast<uint8_t>(cell % 14));
    result.setStopsVec(matrix);
    engine::RefPtr<CMachineReel4X5> reel = engine::adoptRef(new CMachineReel4X5());
    reel->init("n/icon", strip(14), {}, stage.parent.get(), 5, 3, 160, 139, 30, 82);
    reel->startReel();
    reel->update(1.f / 30);
    reel->stopReel(result.getReelStops(3, 4));
    for (int f = 0; f < 8; ++f) reel->update(1.f / 30);
    ASSERT_EQ(log.count("single_reel_stop"), 1u);
    // Bottom-up: cells 18, 13, 8, 3.
    const int cells[] = {18, 13, 8, 3};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(reel->getIconView(k)->getFileName(), icon("n/icon", matrix[cells[k]]));
}

}  // namespace
