/*
 * Builds the timer around a sprite, taking over its size at creation, and keeps the percentage in
 * range.
 */
#include "engine/media/ProgressTimer.h"

#include <algorithm>
#include <cmath>

namespace engine {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* p = new ProgressTimer();
    p->autorelease();
    p->setAnchorPoint(Vec2(0.5f, 0.5f));
    p->_sprite = sprite;
    if (sprite) p->setContentSize(sprite->getContentSize());
    return p;
}

void ProgressTimer::setPercentage(float p) {
    // NaN becomes 0; 130 is stored as 100 and -5 as 0.
    if (std::isnan(p)) p = 0.f;
    _percentage = std::min(100.f, std::max(0.f, p));
}

} // namespace engine
