#pragma once
// A second-machine board of a number of picks: the total so far, the picks
// left on a meter, one outcome played out at a time, and the mermaid's gift
// taking the total on. Each board keeps its items, outcomes and sounds.
#include "Classes/bonus/second/CSecondBonusWindow.h"

#include <cstdint>
#include <vector>

class CWinMeter;

class CSecondPickWindow : public CSecondBonusWindow {
public:
    // The total so far and the picks left (from the selector).
    void setData(int total, char selectNum);
    // Items already picked in this game (by tag, non-zero taken): they stay
    // taken on the board that is built next.
    void setTaken(const std::vector<uint8_t>& taken) { m_taken = taken; }
    void reset();
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type) override;

    int getTotal() const { return m_total; }
    int getPicksLeft() const { return m_picksLeft; }
    CWinMeter* getMeter() const { return m_meter; }

protected:
    CSecondPickWindow(const char* name, short pickCmd, char startPicks)
        : CSecondBonusWindow(name, pickCmd), m_startPicks(startPicks), m_picksLeft(startPicks) {}

    // The layout's widgets prefix0..prefix(count-1) as the board's items.
    void addItems(const char* prefix, int count, const char* who);
    // The score panel and the picks-left meter in their panels.
    void addCounters();
    // The reply taken in, false when no pick was waiting for it; tag is the
    // item it names (the last picked when out of range).
    bool takeReply(const char* what, char item, int count, char kind, int pickWin, char picksLeft, int total,
                   int& tag);
    void goMermaidGift();
    // Audio back, the meter and the state reset, the board torn down.
    void leave();

    const char m_startPicks;
    int m_total = 0;
    int m_picksLeft;
    char m_lastKind = 0;
    int m_lastPickWin = 0;
    int m_lastItem = -1;
    bool m_playing = false;
    CWinMeter* m_meter = nullptr;
    std::vector<uint8_t> m_taken;
};
