/*
 * Builds the bet picture, the times sign and the number in a bitmap font when the node is entered,
 * and drops them on exit. The number itself stays in m_bet, so it outlives the label.
 */
#include "Classes/ui/menu/CWinBet.h"

#include "engine/media/Sprite.h"
#include "engine/ui/Text.h"

#include <string>

CWinBet* CWinBet::create() {
    auto* w = new CWinBet();
    w->autorelease();
    return w;
}

void CWinBet::enter() {
    engine::Sprite* bet = engine::Sprite::create("ui/images/bet.png");
    bet->setPosition(0, 0);
    addChild(bet);
    engine::Sprite* times = engine::Sprite::create("ui/images/x.png");
    times->setPosition(60, 0);
    addChild(times);
    m_label = engine::ui::TextBMFont::create(std::to_string(m_bet), kFont);
    m_label->setAnchorPoint(engine::Vec2(0.f, 0.5f));
    m_label->setPosition(80, 12);
    addChild(m_label);
}

void CWinBet::exit() {
    removeAllChildren();
    // The label went with the children; setBet() tests for this null.
    m_label = nullptr;
}

void CWinBet::setBet(short n) {
    // Kept so that a bet set before the label exists shows on entry.
    m_bet = n;
    if (m_label) m_label->setString(std::to_string(n));
}
