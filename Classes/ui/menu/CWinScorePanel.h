#pragma once
// A coin counter that counts up or down to a new value, a tenth of the
// distance per frame (one coin per frame for small changes).
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"

namespace engine {
namespace ui {
class ImageView;
class Layout;
class UILayer;
class Widget;
}
}

enum ScorePanelType : int {
    SCORE_PANEL_BG = 0,       // "scoreBg.png", number at (50, -35)
    SCORE_PANEL_BG_T2 = 1,    // "scoreBgT2.png", number at (10, -45)
    SCORE_PANEL_PLAIN = 2,    // no background, number at (10, 0)
};

class CWinScorePanel : public CWinNode {
public:
    static constexpr const char* kMoneyEffect = "sounds/effect/Kestrune_get_money_01.mp3";
    static CWinScorePanel* create();

    void enter() override;
    void exit() override;
    void update(float dt) override;

    void setType(ScorePanelType type);
    ScorePanelType getType() const { return m_type; }
    void setNumber(int n);

    int getShown() const { return m_shown; }
    int getTarget() const { return m_target; }
    int getStep() const { return m_step; }
    bool isRising() const { return m_rising; }
    bool isCounting() const { return m_counting; }
    engine::ui::Widget* getNumber() const { return m_number; }

private:
    CWinScorePanel() = default;
    void show(int value);

    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Layout* m_layout = nullptr;
    engine::ui::ImageView* m_background = nullptr;
    engine::ui::Widget* m_number = nullptr;
    int m_shown = 0;
    int m_target = 0;
    int m_step = 0;
    bool m_rising = true;
    bool m_counting = false;
    ScorePanelType m_type = SCORE_PANEL_BG;
};
