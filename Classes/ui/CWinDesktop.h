#pragma once
// The play state's single root: every window hangs below it in a fixed
// stack of layers. It switches the game layer between the lobby and the
// machines, shows queued panels one at a time, locks the screen and plays
// the screen-wide effects.
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"

#include <deque>
#include <functional>

namespace engine {
namespace ui {
class Layout;
class UILayer;
class Widget;
}
}
class CSpineAnimation;

enum GAME_TYPE : int {
    GAME_TYPE_LOBBY = 0,
    GAME_TYPE_MACHINE_FIRST = 1,
    GAME_TYPE_MACHINE_SECOND = 2,
    GAME_TYPE_MACHINE_THIRD = 3,
    GAME_TYPE_MACHINE_FOUR = 4,
    GAME_TYPE_CLASSIC_FIRST = 5,
    GAME_TYPE_CLASSIC_THIRD = 6,
    GAME_TYPE_SLOT_NINJA = 7,
    GAME_TYPE_SLOT_EGYPT = 8,
};

enum MENU_TYPE : int {
    MENU_TYPE_TOP = 0,
    MENU_TYPE_NONE = 1,
};

class CWinDesktop : public CWinNode {
public:
    enum NodeType { NODE_NONE = 0, NODE_LOBBY = 1, NODE_MACHINE = 2 };

    static constexpr int kZGame = 1, kZMenu = 2, kZTips = 3, kZEffect = 4, kZTouch = 5, kZLock = 6,
                         kZTutorial = 7, kZDebug = 8;
    static constexpr int kLockPriority = -127;
    static constexpr int kWaitAnimTag = 1234567;
    static constexpr const char* kSpinningEvent = "machine_spining_event";
    static constexpr const char* kReconnectEvent = "RE_CONNECT_EVENT";
    static constexpr const char* kTypeChangeEvent = "win_node_type_change";

    using WindowProvider = std::function<engine::Node*()>;

    static CWinDesktop* sharedWinDesktop();
    // Drops the shared one; the next sharedWinDesktop() makes a fresh one (tests start clean).
    static void destroyInstance();
    // Puts the desktop into the play state's scene (taking it from wherever
    // it was); its enter() then builds the layers and shows the lobby.
    static void attachToScene(engine::Node* scene);

    // The windows that belong in the layers come from their own modules;
    // until one is registered, changeGame / changeMenu add nothing for it.
    static void setGameWindow(int gameType, WindowProvider provider);
    static void setMenuWindow(int menuType, WindowProvider provider);
    static void setActivityWindow(int activityType, WindowProvider provider);
    static void setVipUpgradePanel(std::function<engine::Node*(int level)> provider);
    // Run by changeGame(0) before the lobby comes back (leaving the tournament).
    static void setLeaveLiveHook(std::function<void()> hook);
    // Run one second after the coin-collect effect starts (balance count-up).
    static void setGoldEffectFinishedHook(std::function<void()> hook);
    static void clearProviders();

    void enter() override;
    void exit() override;
    void update(float dt) override;

    void changeGame(int type);
    void changeMenu(int type);
    int getCurrentWinNodeType() const { return m_nodeType; }

    void addTipsChild(engine::Node* node);
    void addDelayTipChild(engine::Node* node);
    void addMenuChild(engine::Node* node);
    void addTutorialChild(engine::Node* node);
    size_t getDelayTipCount() const { return m_delayTips.size(); }
    bool isSpinning() const { return m_isSpinning; }

    engine::Node* getGameLayer() const { return m_gameLayer.get(); }
    engine::Node* getMenuLayer() const { return m_menuLayer.get(); }
    engine::Node* getTipsLayer() const { return m_tipsLayer.get(); }
    engine::Node* getEffectLayer() const { return m_effectLayer.get(); }
    engine::Node* getTutorialLayer() const { return m_tutorialLayer.get(); }
    engine::Node* getDebugLayer() const { return m_debugLayer.get(); }
    engine::ui::UILayer* getLockGroup() const { return m_lockGroup.get(); }
    engine::ui::Layout* getLockPanel() const { return m_lockPanel.get(); }
    CSpineAnimation* getWaitAnimation() const { return m_waitAnim.get(); }

    void setLockScreen(bool on);
    bool isScreenLocked() const;

    void playClickEffect();
    void playGetGoldEffect();
    void playGoldEffectFinished();
    void playVipUpgradeEffect(int level);
    void playGoldRainEffect();
    // True when the type has a window here and it is shown (or already was).
    bool openFunction(int activityType);
    void showConnectWaitAnim();

    // Pop-in of a panel: its root centred on the 1400-point layout, its
    // full-screen touch group grown from the top-right corner in 0.5 s.
    static void popIn(engine::Node* panel, engine::ui::UILayer* group, engine::ui::Widget* root);

    static float visibleWidth();
    static float cameraOffsetX();

private:
    CWinDesktop() = default;
    CSpineAnimation* makeEffect(const char* json, float x, float y);

    engine::RefPtr<engine::Node> m_gameLayer;
    engine::RefPtr<engine::Node> m_menuLayer;
    engine::RefPtr<engine::Node> m_effectLayer;
    engine::RefPtr<engine::Node> m_tipsLayer;
    engine::RefPtr<engine::ui::Layout> m_lockPanel;
    engine::RefPtr<engine::Node> m_debugLayer;
    engine::RefPtr<engine::Node> m_tutorialLayer;
    int m_nodeType = NODE_NONE;
    std::deque<engine::RefPtr<engine::Node>> m_delayTips;   // retained while they wait
    bool m_isSpinning = false;
    engine::RefPtr<engine::ui::UILayer> m_lockGroup;
    engine::RefPtr<CSpineAnimation> m_waitAnim;
};
