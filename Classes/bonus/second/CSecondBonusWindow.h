#pragma once
// What the second video machine's bonus boards add to the shared pick
// board: the layout centred on the screen, the score panel in a panel of
// the layout, the balance window of the machine's type, a pick the server
// refused lets the player pick again, and the machine's music when the
// window goes back to the machine (not when the bonus goes on in another
// board).
#include "Classes/bonus/CBonusBoard.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <string>

class CWinScorePanel;

class CSecondBonusWindow : public CBonusBoard {
public:
    static constexpr int kMachineIndex = 1;

    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    float getRootOffset() const { return m_offset; }
    // The layout's widget of that name (null, logged, when it is missing).
    engine::ui::Widget* seek(const std::string& name) const { return CBonusBoard::seek(name.c_str()); }

protected:
    CSecondBonusWindow(const char* name, short pickCmd) : CBonusBoard(name, pickCmd) {}

    // Bonus silence, the layout in a touch group, its root centred, the board started.
    bool buildLayout(const char* file, const char* rootName);
    // A type-1 score panel in the named panel of the layout.
    void addScorePanelTo(const char* panelName, int value);
    void setScore(int value);
    CFreeGameBalance* showBalance(int total) { return CBonusBoard::showBalance(BALANCE_MACHINE_SECOND, total); }
    void leaveAudio();
    // Everything enter() built goes; the board is reset.
    void tearDown();

    engine::ui::Widget* m_root = nullptr;   // the layout's root, as built
    float m_offset = 0.f;
    CWinScorePanel* m_scorePanel = nullptr;
};
