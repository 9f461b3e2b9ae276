#pragma once
// The mermaid's treasure: six shells and a number of picks; a shell holds
// coins (and may be picked again), nothing (the bonus ends) or the
// mermaid's gift, which carries the total on.
#include "Classes/bonus/second/CSecondPickWindow.h"
#include "Classes/net/CommandIds.h"

class CWinMermaidTreasure : public CSecondPickWindow {
public:
    static constexpr short kPickCmd = cmd::out::MermaidTreasure;
    static constexpr const char* kLayout = "machine_second/res/ui/mermaid_treasure.csb";
    static constexpr const char* kFullShell = "machine_second/res/anim/freeGameSecond/beikeyou0511001/skeleton";
    static constexpr const char* kEmptyShell = "machine_second/res/anim/freeGameSecond/beikewu0511001/skeleton";
    static constexpr const char* kGiftIcon = "machine_second/res/ui/images/mermaid_gift_icon.png";
    static constexpr int kShells = 6;
    static constexpr char kStartPicks = 5;
    static constexpr float kGiftDelay = 2.f;
    enum Kind : char { KIND_COINS = 0, KIND_EMPTY = 1, KIND_GIFT = 2 };

    static CWinMermaidTreasure* sharedWinMermaidTreasure();
    static void destroyInstance();

    void enter() override;
    void exit() override;
    void receiveMsg(char shell, char kind, int pickWin, char picksLeft, int total);

    engine::ui::Widget* getShell(int tag) const { return getBoardItem(tag); }

private:
    CWinMermaidTreasure();
    void shellOpened(int tag);
};
