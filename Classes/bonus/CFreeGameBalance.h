#pragma once
// The result window of a bonus or a run of free spins: the screen behind is
// dimmed, the theme's result animation plays with the bonus total counting
// up in its sign, and 1.4 s after the animation it posts
// "free_game_balance_event" and takes its holder away (the bonus window that
// added it, or the slot screen's cover panel).
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"

#include <cstdint>
#include <string>

namespace engine {
namespace ui {
class Layout;
class UILayer;
class Widget;
}
}
class CSpineAnimation;

enum BALANCE_TYPE : int32_t {
    BALANCE_MACHINE_FIRST = 0,
    BALANCE_MACHINE_SECOND = 1,
    BALANCE_MACHINE_THIRD = 2,
    BALANCE_MACHINE_FOUR = 3,
    BALANCE_CLASSIC_FIRST = 4,
    BALANCE_CLASSIC_THIRD = 5,
    BALANCE_SLOT_NINJA = 6,
    BALANCE_SLOT_EGYPT = 7,
};

class CFreeGameBalance : public CWinNode {
public:
    static constexpr const char* kEvent = "free_game_balance_event";
    static constexpr float kCloseDelay = 1.4f;
    static constexpr int kTouchPriority = 0;
    static constexpr const char* kBackground = "anim/freeGame/beijingtexiao0421/skeleton";
    // Where the number goes on the dimmed panel when the result animation
    // has no sign to carry it.
    static constexpr float kPanelCentreX = 700.f;
    static constexpr float kPanelCentreY = 390.f;

    // Look of one type: result animation (path without extension), its
    // animation name, position, the sign's slot and the number's offset.
    struct Look {
        std::string skeleton;
        const char* animation;
        float x, y;
        const char* slot;
        float dx, dy;
    };
    // Unknown types take the first machine's look.
    static Look lookFor(int type);
    // The sound preloaded while the window lives ("" for none).
    static std::string soundFor(int type);

    static CFreeGameBalance* create(BALANCE_TYPE type, int total);
    static CFreeGameBalance* create(int type, int total) { return create(static_cast<BALANCE_TYPE>(type), total); }
    ~CFreeGameBalance() override;

    void enter() override;
    void exit() override;
    void update(float dt) override;

    void showResultComplete(engine::Node* node);
    void playGoldNumAction(float dt);
    void updateGoldNumAction();
    void exitGame(float dt);
    static void resourceManager(BALANCE_TYPE type, bool load);

    BALANCE_TYPE getBalanceType() const { return m_balanceType; }
    int getTotal() const { return m_total; }
    int getShownAmount() const { return m_shownAmount; }
    int getTargetAmount() const { return m_targetAmount; }
    int getCountStep() const { return m_countStep; }
    bool isCounting() const { return m_counting; }
    bool isClosed() const { return m_closed; }
    engine::ui::Widget* getNumberWidget() const { return m_numberWidget; }
    // The number follows the result animation's sign (else it is on the panel).
    bool isNumberOnSign() const { return m_numberOnSign; }
    engine::ui::Layout* getBackgroundLayout() const { return m_background; }
    CSpineAnimation* getResultAnimation() const { return m_result; }

private:
    CFreeGameBalance(BALANCE_TYPE type, int total);
    void placeNumber();
    void playResultSound();

    BALANCE_TYPE m_balanceType;
    int32_t m_total;
    int32_t m_shownAmount = 0;
    int32_t m_countStep = 0;
    int32_t m_targetAmount = 0;
    bool m_counting = false;
    bool m_closed = false;
    bool m_resourcesLoaded = false;
    engine::ui::Widget* m_numberWidget = nullptr;
    engine::Node* m_numberParent = nullptr;
    bool m_numberOnSign = false;
    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Layout* m_background = nullptr;
    CSpineAnimation* m_result = nullptr;
};
