/*
 * Checks how a frame size becomes a design width at a fixed height of 780, and how that width
 * becomes a horizontal offset, first through the static functions and then through the singleton,
 * which keeps the size it saw first.
 */
#include "Classes/common/CGameCamera.h"

#include "engine/scene/Director.h"

#include <gtest/gtest.h>

namespace {

TEST(GameCamera, DesignWidthFollowsTheAspectRatio) {
    struct Case {
        float w, h;
        int width;
        float offset;
    };
    // 1920 * 780 / 1080 is 1386.67, cut to 1386; the offset is half the distance from 1400, (1386
    // - 1400) / 2 = -7.
    const Case cases[] = {
        {1920, 1080, 1386, -7.f},
        {2560, 1440, 1386, -7.f},
        {1280, 960, 1040, -180.f},
        {2340, 1080, 1690, 145.f},
        {1400, 780, 1400, 0.f},
        {1401, 780, 1401, 0.f},   // (1 / 2) truncates to 0
        {1397, 780, 1397, -1.f},  // (-3 / 2) truncates toward zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        uint16_t width = CGameCamera::designWidthFor(c.w, c.h);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(CGameCamera::offsetXFor(width), c.offset);
    }
}

TEST(GameCamera, DegenerateFramesGiveNoWidthInsteadOfGarbage) {
    EXPECT_EQ(CGameCamera::designWidthFor(1920, 0), 0);
    EXPECT_EQ(CGameCamera::designWidthFor(0, 1080), 0);
    // The width is a uint16_t, so a result too large for it is held at 65535 instead of wrapping.
    EXPECT_EQ(CGameCamera::designWidthFor(1e9f, 1), 0xFFFF);
}

TEST(GameCamera, SingletonReadsTheWindowAtFirstUse) {
    engine::Director::getInstance()->reset();
    engine::Director::getInstance()->setFrameSize(engine::Size(1920, 1080));
    CGameCamera* camera = CGameCamera::sharedGameCamera();
    EXPECT_EQ(camera->getDesignWidth(), 1386);
    EXPECT_EQ(camera->getDesignHeight(), 780);
    EXPECT_EQ(camera->getOffsetX(), -7.f);
    engine::Director::getInstance()->setFrameSize(engine::Size(1280, 960));
    // A fresh calculation for 1280x960 would give 1040; the first width stays.
    EXPECT_EQ(CGameCamera::sharedGameCamera()->getDesignWidth(), 1386);
}

} // namespace
