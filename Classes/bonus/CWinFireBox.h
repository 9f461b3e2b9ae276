#pragma once
// The first video machine's selector: a cannon shoots the picked box open.
#include "Classes/bonus/CBonusSelector.h"
#include "Classes/net/CommandIds.h"

class CSpineAnimation;

class CWinFireBox : public CBonusSelector {
public:
    static constexpr short kPickCmd = cmd::out::FireBoxPick;
    static constexpr const char* kLayout = "ui/FireBox.csb";
    static constexpr const char* kPickShotSound = "sounds/effect/machine_first/haidao_game_pick_shot_02.mp3";
    static constexpr const char* kCannon = "anim/freeGameFirst/CannonFire/skeleton";
    static constexpr const char* kGlow = "anim/freeGameFirst/xiaobeijing/skeleton";
    static constexpr const char* kBurst = "anim/freeGameFirst/xiangzibao150610/xiangzibao150610";

    static CWinFireBox* sharedWinFireBox();
    // Drops the instance (tests); the next accessor call makes a new one.
    static void destroyInstance();

    char countFor(int kind) const override;
    // The cannon has fired: the box opens on what it holds.
    void boxExplode();
    CSpineAnimation* getCannon() const { return m_cannon; }

private:
    CWinFireBox();
    void enterExtra() override;
    void exitExtra() override;
    void preloadEffects(bool load) override;
    void reveal() override;

    CSpineAnimation* m_cannon = nullptr;
};
