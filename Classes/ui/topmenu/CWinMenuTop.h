#pragma once
// The bar over the lobby and the machines: coin and gem balances with the
// coin count-up, level and experience bar with its tip, VIP badge, settings,
// the way back to the lobby and the chest and vault icons. The lobby button
// stays locked while a spin or a bonus game runs.
#include "Classes/ui/CWinNode.h"
#include "Classes/ui/topmenu/MenuTopHooks.h"
#include "engine/base/Ref.h"
#include "engine/ui/Widget.h"

#include <string>

namespace engine {
class ProgressTimer;
namespace ui {
class UILayer;
}
}
class CSpineAnimation;

class CWinMenuTop : public CWinNode {
public:
    static constexpr int kTouchPriority = -125;
    static constexpr int kCountFrames = 30;
    static constexpr int kLobbyCheckEveryFrames = 20;
    static constexpr float kTipSeconds = 3.f;
    static constexpr float kTipOpenY = 25.f;
    static constexpr float kTipClosedY = 60.f;
    static constexpr float kTipX = 700.f;
    static constexpr const char* kLayout = "ui/menu_top.csb";
    static constexpr const char* kGoldEvent = "update_gold_event";
    static constexpr const char* kGemEvent = "update_gem_event";
    static constexpr const char* kLevelEvent = "update_level_exp_event";
    static constexpr const char* kTypeChangeEvent = "win_node_type_change";
    static constexpr const char* kSpiningEvent = "machine_spining_event";

    static CWinMenuTop* sharedWinMenuTop();
    // Drops the shared one; the next sharedWinMenuTop() makes a fresh one (tests start clean).
    static void destroyInstance();
    static MenuTopHooks& hooks();
    // Puts the bar into the desktop's menu layer and lets the desktop's
    // coin-collect effect start the count-up.
    static void registerMenuTop();

    void enter() override;
    void exit() override;
    void update(float dt) override;

    void reset();
    void updateGold(engine::Ref* obj);
    void playGoldNumAction(bool start);
    void updateGem(engine::Ref* obj);
    // With an object (from enter) the texts only; from the event the effects too.
    void updateLevel(engine::Ref* obj);
    void updateDisplay(engine::Ref* obj);
    void updateVip();
    void playTreasureEffect();
    void machineSpiningHandler(engine::Ref* obj);
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // Whether the way back to the lobby is open now.
    bool lobbyAllowed() const;
    // Step S of a count-up from D to T.
    static int countStep(int shown, int target);
    // Experience bar percent; 0 without a total.
    static float expPercent(int current, int total);

    // Read-outs for the screens and tests.
    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup.get(); }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::Widget* seek(const std::string& name) const;
    engine::ProgressTimer* getExpBar() const { return m_expBar; }
    CSpineAnimation* getLevelEffect() const { return m_levelEffect; }
    CSpineAnimation* getLevelNumberEffect() const { return m_levelNumberEffect; }
    CSpineAnimation* getTreasureEffect() const { return m_treasureEffect; }
    engine::Node* getRewardBar() const { return m_rewardBar; }
    int getShownGold() const { return m_shownGold; }
    int getTargetGold() const { return m_targetGold; }
    int getGoldStep() const { return m_goldStep; }
    bool isCounting() const { return m_counting; }
    bool isSpinning() const { return m_isSpinning; }
    int getFrameCount() const { return m_frameCount; }

private:
    CWinMenuTop() = default;
    void wire(engine::ui::Widget* w);
    void showGold(int value);
    void refreshLobbyButton();
    void setControlLook(engine::ui::Widget* w, bool usable);
    void addIcons();
    void showPanel(const std::function<engine::Node*()>& make, const char* what, bool queued = false);

    int m_shownGold = 0;
    int m_goldStep = 0;
    bool m_counting = false;
    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_rootPanel = nullptr;
    CSpineAnimation* m_levelEffect = nullptr;
    int m_frameCount = 0;
    bool m_isSpinning = false;
    engine::ProgressTimer* m_expBar = nullptr;
    int m_targetGold = -1;
    float m_expTipTimer = 0.f;
    CSpineAnimation* m_levelNumberEffect = nullptr;
    CSpineAnimation* m_treasureEffect = nullptr;
    engine::Node* m_rewardBar = nullptr;
};
