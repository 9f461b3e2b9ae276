#pragma once
// The first video machine's wild reward: a deck of five cannons rises from
// below the reels, fires, the machine turns its cells wild, and the deck
// sinks again. Added by the win presentation; not a game, nothing to pick.
#include "Classes/bonus/CFreeGame.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"

#include <vector>

namespace engine {
namespace ui {
class Widget;
}
}  // namespace engine
class CSpineAnimation;

class CWinWild : public CWinNode, public CFreeGame {
public:
    static constexpr const char* kLayout = "ui/wild.csb";
    static constexpr const char* kRoot = "Panel_7";
    static constexpr const char* kCannon = "anim/freeGameFirst/CannonFire/skeleton";
    static constexpr float kRiseTime = 0.5f;
    static constexpr float kSinkTime = 1.2f;
    static constexpr float kLowY = -200.f;
    static constexpr float kCannonY = 190.f;

    static CWinWild* sharedPtr();
    static void destroyInstance();
    // The win presentation's wild-panel opener (the first machine's screen).
    static void registerPanel();

    void enter() override;
    void exit() override;

    engine::ui::Widget* getPanel() const { return m_panel; }
    const std::vector<CSpineAnimation*>& getCannons() const { return m_cannons; }
    bool hasFired() const { return m_fired; }

private:
    CWinWild() = default;
    void fire();
    void turnWild();
    void finish();

    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_panel = nullptr;
    std::vector<CSpineAnimation*> m_cannons;
    bool m_fired = false;
};
