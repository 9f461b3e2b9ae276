/*
 * Opens and closes the common part of the fourth machine's boards; closeBoard drops plain pointers
 * into the widget tree, so exit() calls it after removing the children.
 */
#include "Classes/bonus/four/CFourBonusBoard.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/family/MiniGameKit.h"

void CFourBonusBoard::openBoard(const char* layout) {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    startBoard();
    m_root = minigame::buildLayout(this, layout, "Panel_20", m_touchGroup);
}

void CFourBonusBoard::closeBoard() {
    m_touchGroup = nullptr;
    m_root = nullptr;
    m_scorePanel = nullptr;
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_MACHINE_FOUR);
}

void CFourBonusBoard::showBalanceAfter(float delay, const char* key) {
    // m_total is read when the timer fires, not when it is set.
    scheduleOnce([this](float) { showBalance(BALANCE_MACHINE_FOUR, m_total); }, delay, key);
}
