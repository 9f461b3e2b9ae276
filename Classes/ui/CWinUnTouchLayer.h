#pragma once
// A touch blocker: while attached it claims and swallows every touch at
// priority -1, so screens (0) and the bottom menu (1) see nothing while
// panels (-126), the top menu (-125) and alerts (-128) stay usable.
#include "engine/input/TouchDispatcher.h"
#include "engine/scene/Layer.h"

class CWinUnTouchLayer : public engine::Layer, public engine::TouchDelegate {
public:
    static constexpr int kTouchPriority = -1;

    static CWinUnTouchLayer* create();
    ~CWinUnTouchLayer() override;

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(engine::Touch* touch) override;

    bool isTouchEnabled() const { return m_touchEnabled; }

private:
    CWinUnTouchLayer() = default;
    bool m_touchEnabled = true;
};
