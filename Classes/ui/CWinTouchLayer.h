#pragma once
// Sees every touch first (priority -127, not swallowing): remembers where
// it began, tells the bottom menu about every touch end, and counts taps in
// the top-left corner; eleven quick ones open the test panel.
#include "Classes/ui/CWinNode.h"
#include "engine/base/Types.h"
#include "engine/input/TouchDispatcher.h"

#include <functional>

class CWinTouchLayer : public CWinNode, public engine::TouchDelegate {
public:
    static constexpr int kTouchPriority = -127;
    static constexpr int kTapsToOpen = 11;
    static constexpr float kTapGap = 1.0f;
    static constexpr const char* kScreenTouchEvent = "screen_touch_event";

    static CWinTouchLayer* sharedPtr();
    // Drops the shared one; the next sharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    // The test panel shown by the corner gesture (none until one is set).
    static void setTestPanelProvider(std::function<engine::Node*()> provider);

    engine::Vec2 getTouchBeganPos() const { return m_touchBeganPos; }
    int getTapCount() const { return m_tapCount; }
    float getTapTimer() const { return m_tapTimer; }
    // Registers again as the newest delegate of its priority, so it still
    // goes before touch groups of the same priority created after it.
    void registerTouch();

    void enter() override;
    void exit() override;
    void update(float dt) override;

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;

private:
    CWinTouchLayer();
    static bool inCorner(const engine::Vec2& p);

    engine::Vec2 m_touchBeganPos;
    int m_tapCount = 0;
    float m_tapTimer = 0.f;
};
