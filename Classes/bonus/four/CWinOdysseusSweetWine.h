#pragma once
// The fourth machine's sweet wine: cups picked one at a time; the server
// answers with coins (pick again) or the end.
#include "Classes/bonus/four/CFourBonusBoard.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <vector>

class CMachine;
class CWinScorePanel;

class CWinOdysseusSweetWine : public CFourBonusBoard {
public:
    static constexpr short kPickCmd = cmd::out::SweetWine;
    static constexpr int kCups = 20;
    static constexpr float kEndDelay = 2.0f;
    static constexpr const char* kLayout = "machine_four/res/ui/odysseus_sweet_wine.csb";

    static CWinOdysseusSweetWine* getSharedPtr();
    static CWinOdysseusSweetWine* getInstanceIfMade();
    static void destroyInstance();

    void enter() override;
    void exit() override;
    void reset();

    // Re-entry: total and taken cups from the machine's stored game.
    void setData(CMachine* machine);
    void receiveMsg(char cup, char over, int pickWin, int total);

    engine::ui::Widget* getCup(int tag) const;

private:
    CWinOdysseusSweetWine();

    CMachine* m_machine = nullptr;
    std::vector<engine::ui::Widget*> m_cups;
    engine::Node* m_hero = nullptr;
    bool m_over = false;
};
