/*
 * Runs the play scene: it registers the panels and machines, attaches the desktop to itself and
 * sends a heartbeat at intervals. enter() starts the per-frame updates and exit() stops them and
 * clears the scene. update() keeps the time since the last heartbeat in m_heartbeatElapsed.
 */
#include "Classes/app/CStatePlay.h"

#include "Classes/bonus/BonusFrame.h"
#include "Classes/bonus/CWinGameble.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/BigWinPanel.h"
#include "Classes/slots/classic/CWinClassicSlot.h"
#include "Classes/slots/video/CWinMachines.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/bonus/BonusPanels.h"
#include "Classes/ui/levelup/LevelUpPanels.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/mail/CWinMailPanel.h"
#include "Classes/ui/panels/PanelRegistration.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "Classes/ui/vip/CWinVipPanel.h"

namespace {
CStatePlay* s_instance = nullptr;
}

CStatePlay* CStatePlay::sharedStatePlay() {
    if (!s_instance) s_instance = new CStatePlay();
    return s_instance;
}

void CStatePlay::destroyInstance() {
    if (!s_instance) return;
    s_instance->removeFromParent();
    s_instance->release();
    s_instance = nullptr;
}

// Never creates the state, so asking early has no side effect.
bool CStatePlay::isOnScreen() {
    return s_instance && s_instance->isRunning();
}

void CStatePlay::enter() {
    // The desktop holds the lobby, the machines and every panel.
    CWinGameMain::registerLobby();
    registerVideoMachines();
    registerClassicMachines();
    registerSmallPanels();
    registerLevelUpPanels();
    registerMail();
    registerVip();
    bonuspanels::registerPanels();
    CWinMenuTop::registerMenuTop();
    registerBonusFrame();
    BigWinPanel::registerPanel();
    CWinGameble::registerPanel();
    // The desktop is attached only after all registrations above have run.
    CWinDesktop::attachToScene(this);
    scheduleUpdate();
}

void CStatePlay::exit() {
    // Each visit counts from zero: leaving after 4 s does not shorten the next wait.
    reset();
    unscheduleUpdate();
    removeAllChildren();
}

void CStatePlay::reset() {
    m_heartbeatElapsed = 0.f;
}

void CStatePlay::update(float dt) {
    // Checked before adding: at 1/30 s frames the first one leaves on the
    // 152nd update, once more than 5 s have built up.
    if (m_heartbeatElapsed > kHeartbeatSeconds) {
        // Set to zero rather than reduced by 5, so the excess is dropped. This frame's dt is still
        // added below, so at 1/30 s the next heartbeat follows 151 updates later.
        m_heartbeatElapsed = 0.f;
        CMessage heartbeat;
        heartbeat.setCmdId(cmd::out::Heartbeat);
        CMessageSend::sharedMessageSend()->sendMsg(heartbeat);
    }
    m_heartbeatElapsed += dt;
}
