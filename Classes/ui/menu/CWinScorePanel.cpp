/*
 * Shows an amount as a number widget and moves it toward a target frame by frame. setNumber()
 * fixes the step and schedules update(), which redraws through show() until the target is reached
 * and then unschedules itself. setType() picks the background and the number's position; before
 * enter() has built the layout it only records the type.
 */
#include "Classes/ui/menu/CWinScorePanel.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCommon.h"
#include "engine/media/AudioEngine.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UILayer.h"

CWinScorePanel* CWinScorePanel::create() {
    auto* w = new CWinScorePanel();
    w->autorelease();
    return w;
}

void CWinScorePanel::enter() {
    engine::AudioEngine::getInstance().preloadEffect(kMoneyEffect);
    m_touchGroup = engine::ui::UILayer::create();
    m_layout = engine::ui::Layout::create();
    m_touchGroup->addWidget(m_layout);
    addChild(m_touchGroup.get());
    m_background = nullptr;
    m_number = nullptr;
    setType(m_type);
}

void CWinScorePanel::exit() {
    unscheduleUpdate();
    // Ends an unfinished count, so that setType() in the next enter() draws m_target and not the
    // half-counted value.
    m_counting = false;
    engine::AudioEngine::getInstance().unloadEffect(kMoneyEffect);
    removeAllChildren();
    m_touchGroup = nullptr;
    m_layout = nullptr;
    m_background = nullptr;
    m_number = nullptr;
}

void CWinScorePanel::setType(ScorePanelType type) {
    m_type = type;
    if (!m_layout) return;
    if (m_background) {
        m_background->removeFromParent();
        m_background = nullptr;
    }
    if (type == SCORE_PANEL_BG || type == SCORE_PANEL_BG_T2) {
        m_background =
            engine::ui::ImageView::create(type == SCORE_PANEL_BG ? "ui/images/scoreBg.png" : "ui/images/scoreBgT2.png");
        m_layout->addChild(m_background);
    }
    show(m_counting ? m_shown : m_target);
}

void CWinScorePanel::show(int value) {
    m_shown = value;
    if (!m_layout) return;
    if (m_number) m_number->removeFromParent();
    m_number = CGameCommon::sharedGameCommon()->getGoldNumMoney(value);
    if (!m_number) return;
    m_number->setName("number");
    if (m_background) {
        m_number->setPosition(m_type == SCORE_PANEL_BG ? 50.f : 10.f, m_type == SCORE_PANEL_BG ? -35.f : -45.f);
        m_background->addChild(m_number);
    } else {
        m_number->setPosition(10.f, 0.f);
        m_layout->addChild(m_number);
    }
}

void CWinScorePanel::setNumber(int n) {
    // The sound plays for any changed positive amount, also when counting down; a change to zero
    // is silent.
    if (n > 0 && n != m_target) CAudioManager::sharedPtr()->playGameGetMoney();
    if (n == m_target) return;
    const int old = m_target;
    // Counting starts from the old target even when the last count had not finished.
    m_shown = old;
    // Widened so that two distant int values cannot overflow the subtraction.
    const long long diff = static_cast<long long>(n) - old;
    m_rising = diff > 0;
    if (m_rising) {
        // From 100 to 125 the step is 25 / 10 = 2: twelve frames show 102 to 124, and the
        // thirteenth lands on 125.
        m_step = diff >= 11 ? static_cast<int>(diff / 10) : 1;
    } else {
        m_step = diff < -10 ? static_cast<int>(diff / 10) : -1;
    }
    m_target = n;
    m_counting = true;
    unscheduleUpdate();
    scheduleUpdate();
}

void CWinScorePanel::update(float) {
    if (!m_counting) return;
    const long long next = static_cast<long long>(m_shown) + m_step;
    // A step that would reach or pass the target falls through, so the last frame shows exactly
    // m_target.
    if ((m_rising && next < m_target) || (!m_rising && next > m_target)) {
        show(static_cast<int>(next));
        return;
    }
    show(m_target);
    m_counting = false;
    unscheduleUpdate();
}
