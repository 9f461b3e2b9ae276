/*
 * Builds, scores and clears what the second machine's boards have in common; buildLayout has to
 * come first, since the panels are looked up in the layout and m_root is the fallback parent.
 */
#include "Classes/bonus/second/CSecondBonusWindow.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/ui/menu/CWinScorePanel.h"

bool CSecondBonusWindow::buildLayout(const char* file, const char* rootName) {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    m_root = CBonusBoard::buildLayout(file, rootName);
    m_offset = m_root ? m_root->getPositionX() : 0.f;
    startBoard();
    return m_root != nullptr;
}

void CSecondBonusWindow::addScorePanelTo(const char* panelName, int value) {
    engine::Node* panel = seek(panelName);
    m_scorePanel = addScorePanel(panel ? panel : m_root, engine::Vec2(0.f, 0.f), value, 5);
}

void CSecondBonusWindow::setScore(int value) {
    if (m_scorePanel) m_scorePanel->setNumber(value);
}

void CSecondBonusWindow::leaveAudio() {
    // Not when the bonus goes on in another board already on show.
    restoreMachineAudio(AUDIO_SCREEN_MACHINE_SECOND);
}

// Both pointers are cleared with the board, so a later setScore finds no panel and does nothing.
void CSecondBonusWindow::tearDown() {
    stopAllActions();
    stopBoard();
    resetBoard();
    m_root = nullptr;
    m_scorePanel = nullptr;
}
