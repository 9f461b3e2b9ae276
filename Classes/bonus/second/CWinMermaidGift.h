#pragma once
// The mermaid's gift: a climb of seven levels over ten boxes on two layers
// (boxes 0-4 on the first, 5-9 on the second; odd levels on the first).
// Each box opened either climbs a level or is the final box, whose coins
// are multiplied by the level reached (x3 at 3 and 4, x5 at 5 and 6, x10
// at 7) before the bonus ends.
#include "Classes/bonus/second/CSecondBonusWindow.h"
#include "Classes/net/CommandIds.h"

#include <cstdint>
#include <vector>

class CWinMermaidGift : public CSecondBonusWindow, public CFreeGame {
public:
    static constexpr short kPickCmd = cmd::out::MermaidGift;
    static constexpr const char* kLayout = "machine_second/res/ui/mermaid_gift.csb";
    static constexpr const char* kOpening = "machine_second/res/anim/freeGameSecond/xiangzikai150511/xiangzi0511";
    static constexpr const char* kClimbed = "machine_second/res/ui/mermaid_gift/1.png";
    static constexpr int kBoxes = 10;
    static constexpr int kBoxesPerLayer = 5;
    static constexpr int kTopLevel = 7;
    static constexpr float kOpenTime = 0.8f;
    static constexpr float kBalanceDelay = 2.f;

    static CWinMermaidGift* sharedWinMermaidGift();
    static void destroyInstance();
    // What a final box pays at a level.
    static int finalAmount(int level, int pickWin);
    static int multiplierFor(int level);

    // The total so far and, per box, 0 or the level it was opened at.
    void setData(int total, const std::vector<uint8_t>& selected);
    void enter() override;
    void exit() override;
    void reset();
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type) override;
    void receiveMsg(char box, char level, bool final, int pickWin, int total);

    engine::ui::Widget* getBox(int tag) const { return getBoardItem(tag); }
    int getLevel() const { return m_level; }
    int getShownAmount() const { return m_shownAmount; }
    // The layer (1 or 2) whose boxes the player picks from now.
    int getActiveLayer() const { return layerFor(m_level); }
    static int layerFor(int level) { return level % 2 == 1 ? 1 : 2; }

private:
    CWinMermaidGift();
    void showLevel();
    void setBoxesTouchEnable(bool on);
    void boxOpened(int tag);

    std::vector<uint8_t> m_selected;
    int m_level = 1;
    int m_lastBox = -1;
    int m_replyLevel = 0;
    bool m_final = false;
    int m_pickWin = 0;
    int m_replyTotal = 0;
    int m_shownAmount = 0;
    bool m_playing = false;
};
