#pragma once
// The design resolution: 780 points high, as wide as the screen's aspect
// ratio allows, so the whole design area is visible at one scale.
#include <cstdint>

class CGameCamera {
public:
    static constexpr uint16_t kDesignHeight = 780;
    static constexpr int kLayoutWidth = 1400;

    // Computed once, from the director's window size at first use.
    static CGameCamera* sharedGameCamera();
    // Drops the shared one; the next sharedGameCamera() makes a fresh one (tests start clean).
    static void destroyInstance();

    // Width in design points for a frame of w x h pixels (single precision,
    // truncated, kept in 16 bits).
    static uint16_t designWidthFor(float w, float h);

    static float offsetXFor(uint16_t designWidth);

    uint16_t getDesignWidth() const { return m_designWidth; }
    uint16_t getDesignHeight() const { return m_designHeight; }
    // Shift that centres a 1400-point layout (negative on narrow screens).
    float getOffsetX() const;

private:
    CGameCamera();

    uint16_t m_designWidth = 0;
    uint16_t m_designHeight = kDesignHeight;
};
