#pragma once
// The prince's wife: five cloths and a number of picks; under a cloth lie
// coins, the sea witch (the bonus ends) or the mermaid's gift, which carries
// the total on.
#include "Classes/bonus/second/CSecondPickWindow.h"
#include "Classes/net/CommandIds.h"

class CSpineAnimation;

class CWinPrinceWife : public CSecondPickWindow {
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

    void enter() override;
    void exit() override;
    void receiveMessage(char cloth, char kind, int pickWin, char picksLeft, int total);

    engine::ui::Widget* getCloth(int tag) const { return getBoardItem(tag); }
    CSpineAnimation* getPrince() const { return m_prince; }

private:
    CWinPrinceWife();
    void chestOpened();

    CSpineAnimation* m_prince = nullptr;
};
