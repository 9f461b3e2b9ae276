/*
 * Opens and closes the common window of these boards and locks it during a pick; a derived class
 * calls unblock itself once the player may pick again.
 */
#include "Classes/bonus/third/CThirdBonusBoard.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/family/MiniGameKit.h"

void CThirdBonusBoard::openBoard(const std::string& layoutSuffix) {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    startBoard();
    m_root = minigame::buildLayout(this, minigame::thirdPath(layoutSuffix), "Panel_0", m_touchGroup);
    m_blocker = CWinUnTouchLayer::create();
}

void CThirdBonusBoard::closeBoard() {
    m_touchGroup = nullptr;
    m_root = nullptr;
    m_blocker = nullptr;
}

void CThirdBonusBoard::sendPick(int tag) {
    CBonusBoard::sendPick(tag);
    // m_blocker keeps its own reference, so the same layer can be taken off by unblock and added
    // again for the next pick.
    if (m_blocker && !m_blocker->getParent()) addChild(m_blocker.get(), 90);
    CAudioManager::sharedPtr()->playMachineThirdButton();
}

void CThirdBonusBoard::pickFailed() {
    unblock();
    CBonusBoard::pickFailed();
}

void CThirdBonusBoard::unblock() {
    if (m_blocker && m_blocker->getParent()) m_blocker->removeFromParent();
}
