#include "Classes/bonus/second/CSecondBonusWindow.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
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
        engine::log("Bonus %s: layout %s could not be loaded", getGameName().c_str(), file);
        layout = Widget::create();
    }
    m_touchGroup->addWidget(layout);
    m_root = Helper::seekWidgetByName(layout, rootName);
    if (!m_root) {
        engine::log("Bonus %s: no %s in %s", getGameName().c_str(), rootName, file);
        m_root = layout;
    }
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    m_offset = std::trunc((width - m_root->getContentSize().width) / 2.f);
    m_root->setPositionX(m_offset);
    startBoard();
    engine::EventBus::getInstance().observe(this, kPickRefusedEvent, [this](engine::Ref*) {
        if (isWaitingForReply()) pickFailed();
    });
    return loaded;
}

void CSecondBonusWindow::addScorePanelTo(const char* panelName, int value) {
    engine::Node* panel = seek(panelName);
    m_scorePanel = addScorePanel(panel ? panel : m_root, engine::Vec2(0.f, 0.f), value, 5);
}

void CSecondBonusWindow::setScore(int value) {
    if (m_scorePanel) m_scorePanel->setNumber(value);
}

void CSecondBonusWindow::leaveAudio() {
    CAudioManager::sharedPtr()->setAudioScreenType(m_handedOver ? AUDIO_SCREEN_NONE : AUDIO_SCREEN_MACHINE_SECOND);
}

void CSecondBonusWindow::tearDown() {
    stopBoard();
    unscheduleAllCallbacks();
    unscheduleUpdate();
    stopAllActions();
    removeAllChildren();
    resetBoard();
    m_touchGroup = nullptr;
    m_root = nullptr;
    m_scorePanel = nullptr;
    m_handedOver = false;
}
