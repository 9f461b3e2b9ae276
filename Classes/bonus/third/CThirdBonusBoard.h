#pragma once
// What the third machine's boards share: the layout's "Panel_0" root in its
// own touch group, the machine's music off while on show, and a pick that
// sends, plays the button sound and lays a blocker over the window until
// its outcome has played.
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/CFreeGame.h"
#include "Classes/ui/CWinUnTouchLayer.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <string>

class CThirdBonusBoard : public CBonusBoard, public CFreeGame {
public:
    bool isBlocked() const { return m_blocker && m_blocker->getParent(); }
    engine::ui::Widget* getRoot() const { return m_root; }

protected:
    CThirdBonusBoard(const char* name, short pickCmd) : CBonusBoard(name, pickCmd) {}

    void sendPick(int tag) override;
    void pickFailed() override;
    // Start of enter(): music off, the board on, the layout of the machine's
    // `layoutSuffix` built, the blocker made (not yet shown).
    void openBoard(const std::string& layoutSuffix);
    // In exit(), after the children went: the layout and the blocker dropped.
    void closeBoard();
    void unblock();

    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_root = nullptr;

private:
    engine::RefPtr<CWinUnTouchLayer> m_blocker;
};
