#pragma once
// The fourth machine's giant's sheep: six sheep, the giant eats the picked
// one and its coins are won, until the server's end strikes the giant.
#include "Classes/bonus/four/CFourBonusBoard.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <array>
#include <cstdint>

class CWinMeter;
class CWinScorePanel;

class CWinGiantSheep : public CFourBonusBoard {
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
    engine::ui::Widget* getSheep(int tag) const;
    CWinMeter* getMeter() const { return m_meter; }

private:
    CWinGiantSheep();
    void strikeGiant(const engine::Vec2& at);

    engine::ui::Widget* m_board = nullptr;
    std::array<engine::ui::Widget*, kSheep> m_sheep{};
    CWinMeter* m_meter = nullptr;
    int m_picksLeft = kStartPicks;
    bool m_over = false;
};
