#pragma once
// What the fourth machine's boards share: the layout's "Panel_20" root in
// its own touch group, the machine's music off while on show and back when
// leaving, the score panel, the chained total and its balance.
#include "Classes/bonus/CBonusBoard.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cstdint>

class CWinScorePanel;

class CFourBonusBoard : public CBonusBoard {
public:
    int getTotal() const { return m_total; }
    engine::ui::Widget* getRoot() const { return m_root; }
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }

protected:
    CFourBonusBoard(const char* name, short pickCmd) : CBonusBoard(name, pickCmd) {}

    // Start of enter(): music off, the board on, the layout built.
    void openBoard(const char* layout);
    // End of exit(), after the children went: the shared pointers dropped
    // and the machine's music back.
    void closeBoard();
    void putScorePanel() { m_scorePanel = addScorePanelIn(m_root, m_total); }
    // The balance of the total as it stands `delay` seconds from now.
    void showBalanceAfter(float delay, const char* key);

    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_root = nullptr;
    CWinScorePanel* m_scorePanel = nullptr;
    int32_t m_total = 0;
};
