#pragma once
// The bonus wheel in its three uses: the wheel at the end of the timed chest
// (304), the gem wheel (305) and the daily free wheel (313). The server
// picks the sector; the wheel turns, slows down and stops on it, then the
// balance is asked for (201). Every free wheel is followed by the gem wheel.
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace ui {
class UILayer;
}
}
class CSpineAnimation;

enum COLLECT_BONUS_MODEL : int {
    COLLECT_BONUS_CHEST = 0,
    COLLECT_BONUS_GEM = 1,
    COLLECT_BONUS_DAILY = 2,
};

class CWinCollectBonusPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/collect_bonus.csb";
    static constexpr int kGemPrice = 20;
    static constexpr float kCompleteDelay = 3.f;

    static CWinCollectBonusPanel* sharedPtr();
    static void destroyInstance();

    void setModle(COLLECT_BONUS_MODEL model) { m_model = model; }
    COLLECT_BONUS_MODEL getModel() const { return m_model; }
    // The server's sector (1-10): the wheel turns towards it. One outside
    // 1-10 would never be reached and is refused.
    void receiveMsg(char sector);
    // The request was refused: the wheel stops waiting and the player may
    // try again or close it.
    void requestRefused();

    void enter() override;
    void exit() override;
    void update(float dt) override;
    void reelComplete();

    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::Widget* getContent() const { return m_content.get(); }
    char getSector() const { return m_sector; }
    char getWheelState() const { return m_wheelState; }
    int getSpeed() const { return m_speed; }
    int getFrames() const { return m_frames; }
    float getRotation() const;
    // Rotation at which sector s rests: 36 s - 36.
    static int restingRotation(int sector) { return 36 * sector - 36; }

private:
    CWinCollectBonusPanel() = default;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void introComplete();
    void startLights();
    void spin();
    void stepWheel();

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    engine::RefPtr<engine::ui::Widget> m_content;
    CSpineAnimation* m_intro = nullptr;
    char m_sector = 0;
    char m_wheelState = 0;
    int m_frames = 1;
    int m_speed = 1;
    CSpineAnimation* m_idleLight = nullptr;
    CSpineAnimation* m_gemLight = nullptr;
    int m_slowFrames = 1;
    int m_pointerStep = 0;
    bool m_jumped = false;
    bool m_endSound = false;
    COLLECT_BONUS_MODEL m_model = COLLECT_BONUS_CHEST;
};
