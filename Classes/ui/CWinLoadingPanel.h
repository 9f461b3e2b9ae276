#pragma once
// The full-screen waiting veil: takes every touch below the alerts and
// shows the looping loading animation.
#include "engine/input/TouchDispatcher.h"
#include "Classes/ui/CWinNode.h"

class CWinLoadingPanel : public CWinNode, public engine::TouchDelegate {
public:
    // Just behind the alert, like the tutorial mask it stands for.
    static constexpr int kTouchPriority = -127;
    static constexpr const char* kAnimation = "anim/effect/Loading0820001/skeleton.json";

    static CWinLoadingPanel* getSharedPtr();
    // Drops the shared one; the next getSharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void enter() override;
    void exit() override;
    bool onTouchBegan(engine::Touch*) override { return true; }

private:
    CWinLoadingPanel() = default;
};
