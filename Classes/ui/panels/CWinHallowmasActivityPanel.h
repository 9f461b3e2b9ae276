#pragma once
// The seasonal pumpkin exchange, opened from the egypt machine's pumpkin
// counter: four rewards for 20 or 100 pumpkins, each asked for with 117;
// the server's 117 answer redraws the count and which rewards are open.
#include "Classes/ui/CWinNode.h"
#include "engine/ui/Widget.h"

#include <array>

namespace engine {
namespace ui {
class UILayer;
}
}  // namespace engine

class CWinHallowmasActivityPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/HallowmasActivity.csb";

    static CWinHallowmasActivityPanel* getSharedPtr();
    static void destroyInstance();

    // Adds the panel to the tips layer unless it already has a parent.
    void openPanel();
    // The pumpkin count reply: the egypt screen's counter, and this panel
    // when it is on screen.
    void updateNum(int pumpkins);
    // Sends 117 with the reward index 0-3.
    void redeemPumpkin(int index);
    void setPumpkins(int pumpkins) { m_pumpkins = pumpkins; }
    int getPumpkins() const { return m_pumpkins; }

    void enter() override;
    void exit() override;

    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::Widget* getRedeemButton(int index) const {
        return index >= 0 && index < 4 ? m_redeemButtons[static_cast<size_t>(index)] : nullptr;
    }
    // Rewards 0 and 2 open from 20 pumpkins, 1 and 3 from 100.
    static bool rewardOpen(int index, int pumpkins);

private:
    CWinHallowmasActivityPanel() = default;
    void onTouch(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void redraw();

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    engine::ui::Widget* m_countLabel = nullptr;
    int m_pumpkins = 0;
    std::array<engine::ui::Widget*, 4> m_redeemButtons{};
};
