/*
 * Holds the one camera object, which fixes the design width when it is constructed; later window
 * size changes don't reach it until it is destroyed and made again.
 */
#include "Classes/common/CGameCamera.h"

#include "engine/scene/Director.h"

namespace {
CGameCamera* s_sharedCGameCamera = nullptr;
}  // namespace

CGameCamera* CGameCamera::sharedGameCamera() {
    if (!s_sharedCGameCamera) s_sharedCGameCamera = new CGameCamera();
    return s_sharedCGameCamera;
}

void CGameCamera::destroyInstance() {
    if (!s_sharedCGameCamera) return;
    delete s_sharedCGameCamera;
    s_sharedCGameCamera = nullptr;
}

uint16_t CGameCamera::designWidthFor(float w, float h) {
    // The negated comparisons also catch NaN, which would pass a plain "<= 0" test.
    if (!(h > 0.f) || !(w > 0.f)) return 0;
    float scale = h / static_cast<float>(kDesignHeight);
    // 1136 x 640 gives 1136 / (640 / 780) = 1384.5, kept as 1384.
    float width = w / scale;
    // Clamped before the cast, since a larger value would wrap in 16 bits.
    if (!(width < 65536.f)) return 0xFFFF;
    return static_cast<uint16_t>(static_cast<uint32_t>(width));
}

CGameCamera::CGameCamera() {
    engine::Size win = engine::Director::getInstance()->getWinSize();
    m_designWidth = designWidthFor(win.width, win.height);
}

// 1384 gives (1384 - 1400) / 2 = -8; an odd difference rounds toward zero, so 1385 gives -7.
float CGameCamera::offsetXFor(uint16_t designWidth) {
    // Integer division first: the offset is a whole number of points.
    return static_cast<float>((static_cast<int>(designWidth) - kLayoutWidth) / 2);
}

float CGameCamera::getOffsetX() const {
    return offsetXFor(m_designWidth);
}
