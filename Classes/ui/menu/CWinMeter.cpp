/*
 * Draws a row of n token sprites, 37 apart, clearing the old row first; enter() shows the maximum,
 * zero or less shows none.
 */
#include "Classes/ui/menu/CWinMeter.h"

#include "engine/media/Sprite.h"

CWinMeter* CWinMeter::create() {
    auto* w = new CWinMeter();
    w->autorelease();
    return w;
}

void CWinMeter::enter() {
    setNumber(m_maxNumber);
}

void CWinMeter::setNumber(char n) {
    removeAllChildren();
    for (int k = 0; k < n; ++k) {
        engine::Sprite* token = engine::Sprite::create(kToken);
        token->setPosition(26.f + 37.f * k, 37.f);
        addChild(token);
    }
}
