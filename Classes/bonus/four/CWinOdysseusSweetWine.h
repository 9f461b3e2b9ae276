#pragma once
// The fourth machine's sweet wine: cups picked one at a time; the server
// answers with coins (pick again) or the end.
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <vector>

class CMachine;
class CWinScorePanel;

class CWinOdysseusSweetWine : public CBonusBoard {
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

    int getTotal() const { return m_total; }
    engine::ui::Widget* getRoot() const { return m_root; }
    engine::ui::Widget* getCup(int tag) const;
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }

private:
    CWinOdysseusSweetWine();

    CMachine* m_machine = nullptr;
    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_root = nullptr;
    std::vector<engine::ui::Widget*> m_cups;
    engine::Node* m_hero = nullptr;
    CWinScorePanel* m_scorePanel = nullptr;
    int32_t m_total = 0;
    bool m_over = false;
};
