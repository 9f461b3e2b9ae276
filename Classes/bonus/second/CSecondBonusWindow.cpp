#include "Classes/bonus/second/CSecondBonusWindow.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CBonusSelector.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/ui/LayoutLoader.h"

#include <cmath>

using engine::ui::Helper;
using engine::ui::Widget;

engine::ui::Widget* CSecondBonusWindow::seek(const std::string& name) const {
    return m_root ? Helper::seekWidgetByName(m_root, name) : nullptr;
}

bool CSecondBonusWindow::buildLayout(const char* file, const char* rootName) {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    m_touchGroup = engine::ui::UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    addChild(m_touchGroup.get());
    Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(file);
    const bool loaded = layout != nullptr;
    if (!layout) {
        engine::log("%s: layout %s could not be loaded", m_name, file);
        layout = Widget::create();
    }
    m_touchGroup->addWidget(layout);
    m_root = Helper::seekWidgetByName(layout, rootName);
    if (!m_root) {
        engine::log("%s: no %s in %s", m_name, rootName, file);
        m_root = layout;
    }
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    m_offset = std::trunc((width - m_root->getContentSize().width) / 2.f);
    m_root->setPositionX(m_offset);
    // A pick that got no answer (lost, refused) must not leave the board blocked.
    engine::EventBus::getInstance().observe(this, CBonusSelector::kPickFailedEvent, [this](engine::Ref* o) {
        auto* cmd = dynamic_cast<engine::Integer*>(o);
        if (!m_waiting || (cmd && cmd->getValue() != 0 && cmd->getValue() != m_pickCmd)) return;
        engine::log("%s: pick not answered, pick again", m_name);
        m_waiting = false;
        pickFailed();
    });
    return loaded;
}

void CSecondBonusWindow::addScorePanel(const char* panelName, int value) {
    m_scorePanel = CWinScorePanel::create();
    m_scorePanel->setName("score_panel");
    m_scorePanel->setType(SCORE_PANEL_BG_T2);
    m_scorePanel->setNumber(value);
    engine::Node* panel = seek(panelName);
    (panel ? panel : m_root)->addChild(m_scorePanel, 5);
}

void CSecondBonusWindow::setScore(int value) {
    if (m_scorePanel) m_scorePanel->setNumber(value);
}

void CSecondBonusWindow::sendPick(int tag) {
    m_waiting = true;
    CMessage request;
    request.setCmdId(m_pickCmd);
    request.setChar(static_cast<char>(tag));
    CMessageSend::sharedMessageSend()->sendMsg(request);
}

bool CSecondBonusWindow::takeReply(const char* what) {
    if (!isRunning() || !m_waiting) {
        engine::log("%s: %s arrived with no pick waiting, ignored", m_name, what);
        return false;
    }
    m_waiting = false;
    return true;
}

void CSecondBonusWindow::floatCoins(engine::Node* parent, const engine::Vec2& at, int amount) {
    if (!parent) return;
    engine::ui::Widget* coins = CGameCommon::sharedGameCommon()->getGoldNumMoney(amount);
    if (!coins) return;
    coins->setName("pick_win");
    coins->setPosition(at);
    parent->addChild(coins, 20);
    coins->runAction(engine::Sequence::create(
        engine::EaseSineIn::create(engine::MoveBy::create(kFloatTime, engine::Vec2(0.f, kFloatRise))),
        engine::RemoveSelf::create()));
}

void CSecondBonusWindow::showBalance(int total) {
    if (m_balance) return;
    engine::log("%s: bonus over, total %d", m_name, total);
    m_balance = CFreeGameBalance::create(BALANCE_MACHINE_SECOND, total);
    addChild(m_balance.get(), 100);
}

void CSecondBonusWindow::leaveAudio() {
    CAudioManager::sharedPtr()->setAudioScreenType(m_handedOver ? AUDIO_SCREEN_NONE : AUDIO_SCREEN_MACHINE_SECOND);
}

void CSecondBonusWindow::tearDown() {
    engine::EventBus::getInstance().unobserveAll(this);
    unscheduleAllCallbacks();
    unscheduleUpdate();
    stopAllActions();
    removeAllChildren();
    m_touchGroup = nullptr;
    m_root = nullptr;
    m_scorePanel = nullptr;
    m_balance = nullptr;
    m_waiting = false;
    m_handedOver = false;
}
