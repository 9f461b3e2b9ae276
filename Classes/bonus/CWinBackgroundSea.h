#pragma once
// The animated sea behind the first machine's selector: it covers the
// machine screen while the boxes are up, a cloud drifting across it. It
// takes no taps.
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

class CWinBackgroundSea : public CWinNode {
public:
    static constexpr const char* kLayout = "ui/backgroundSea.csb";
    static constexpr float kCloudStep = 1.f;       // per frame
    static constexpr float kCloudWrapAt = 1720.f;  // past this x ...
    static constexpr float kCloudRestart = -320.f; // ... it starts again here

    static CWinBackgroundSea* create();

    void enter() override;
    void exit() override;
    void update(float dt) override;

    engine::ui::Widget* getRoot() const { return m_root; }
    engine::ui::Widget* getCloud() const { return m_cloud; }

private:
    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_root = nullptr;
    engine::ui::Widget* m_cloud = nullptr;
};
