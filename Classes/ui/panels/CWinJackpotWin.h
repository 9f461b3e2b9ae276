#pragma once
// The jackpot celebration of the slot screens: the animation with the won
// amount, then the buttons to collect.
#include "Classes/ui/CWinNode.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace ui {
class UILayer;
}
}
class CSpineAnimation;

class CWinJackpotWin : public CWinNode {
public:
    static constexpr int kTouchPriority = -128;
    static constexpr const char* kLayout = "ui/bigWinPanel.csb";
    static constexpr const char* kAnimation = "anim/effect/jackpot0901/skeleton.json";
    static constexpr const char* kAtlas = "anim/effect/jackpot0901/skeleton.atlas";
    static constexpr const char* kAmountSlot = "kuang0901001";
    static constexpr const char* kCompleteEvent = "big_win_complete_event";

    static CWinJackpotWin* getSharedPtr();
    // Drops the shared one; the next getSharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void setNumber(int amount);

    void enter() override;
    void exit() override;

    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup; }
    CSpineAnimation* getAnimation() const { return m_animation; }
    // Called when the animation has played once.
    void onAnimationComplete();

private:
    CWinJackpotWin() = default;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    CSpineAnimation* m_animation = nullptr;
};
