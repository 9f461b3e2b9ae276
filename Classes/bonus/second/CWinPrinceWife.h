#pragma once
// The prince's wife: five cloths and a number of picks; under a cloth lie
// coins, the sea witch (the bonus ends) or the mermaid's gift, which carries
// the total on.
#include "Classes/bonus/second/CSecondBonusWindow.h"
#include "Classes/net/CommandIds.h"

class CSpineAnimation;
class CWinMeter;

class CWinPrinceWife : public CSecondBonusWindow {
public:
    static constexpr short kPickCmd = cmd::out::PrinceWife;
    static constexpr const char* kLayout = "machine_second/res/ui/prince_wife.csb";
    static constexpr const char* kChest = "machine_second/res/anim/freeGameSecond/baoxiangkai0513001/skeleton";
    static constexpr const char* kPrince = "machine_second/res/anim/freeGameSecond/prince0513001/skeleton";
    static constexpr const char* kWitch = "machine_second/res/ui/prince_wife/witch.png";
    static constexpr const char* kGiftIcon = "machine_second/res/ui/images/mermaid_gift_icon.png";
    static constexpr int kCloths = 5;
    static constexpr char kStartPicks = 4;
    static constexpr float kOutcomeDelay = 2.f;
    enum Kind : char { KIND_COINS = 1, KIND_WITCH = 2, KIND_GIFT = 3 };

    static CWinPrinceWife* sharedWinPrinceWife();
    static void destroyInstance();

    // The total so far and the picks left (from the selector: 0 and 4).
    void setData(int total, char selectNum);
    void enter() override;
    void exit() override;
    void reset();
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type) override;
    void receiveMessage(char cloth, char kind, int pickWin, char picksLeft, int total);

    engine::ui::Widget* getCloth(int tag) const { return getBoardItem(tag); }
    int getTotal() const { return m_total; }
    int getPicksLeft() const { return m_picksLeft; }
    CWinMeter* getMeter() const { return m_meter; }
    CSpineAnimation* getPrince() const { return m_prince; }

private:
    CWinPrinceWife();
    void chestOpened();
    void goMermaidGift();

    int m_total = 0;
    int m_picksLeft = kStartPicks;
    char m_lastKind = 0;
    int m_lastPickWin = 0;
    int m_lastCloth = -1;
    bool m_playing = false;
    CWinMeter* m_meter = nullptr;
    CSpineAnimation* m_prince = nullptr;
};
