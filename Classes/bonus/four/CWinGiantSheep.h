#pragma once
// The fourth machine's giant's sheep: six sheep, the giant eats the picked
// one and its coins are won, until the server's end strikes the giant.
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <array>
#include <cstdint>

class CWinMeter;
class CWinScorePanel;

class CWinGiantSheep : public CBonusBoard {
public:
    static constexpr short kPickCmd = cmd::out::GiantSheep;
    static constexpr int kSheep = 6;
    static constexpr int kStartPicks = 4;
    static constexpr float kEatTime = 2.0f;
    static constexpr const char* kLayout = "machine_four/res/ui/giant_sheep.csb";

    static CWinGiantSheep* getSharedPtr();
    static CWinGiantSheep* getInstanceIfMade();
    static void destroyInstance();

    void enter() override;
    void exit() override;
    void reset();

    // The total so far and the picks left.
    void setData(int total, int selectNum);
    void receiveMsg(char sheep, char picksLeft, bool end, int pickWin, int total);

    int getPicksLeft() const { return m_picksLeft; }
    int getTotal() const { return m_total; }
    engine::ui::Widget* getRoot() const { return m_root; }
    engine::ui::Widget* getSheep(int tag) const;
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    CWinMeter* getMeter() const { return m_meter; }

private:
    CWinGiantSheep();
    void strikeGiant(const engine::Vec2& at);

    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_root = nullptr;
    engine::ui::Widget* m_board = nullptr;
    std::array<engine::ui::Widget*, kSheep> m_sheep{};
    CWinScorePanel* m_scorePanel = nullptr;
    CWinMeter* m_meter = nullptr;
    int m_picksLeft = kStartPicks;
    int32_t m_total = 0;
    bool m_over = false;
};
