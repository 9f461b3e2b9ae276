#pragma once
// The daily bonus: the seven days of the run, those before today marked
// collected; both buttons collect (306) and close.
#include "Classes/ui/CWinNode.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace ui {
class UILayer;
}
}

class CWinDailyBonusPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/daily_bonus.csb";

    static CWinDailyBonusPanel* sharedPtr();
    static void destroyInstance();

    // The day of the run being collected (1-7), before the panel is shown.
    void receiveMsg(char day);
    char getDay() const { return m_day; }

    void enter() override;
    void exit() override;

    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }

private:
    CWinDailyBonusPanel() = default;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    char m_day = 7;
    bool m_sent = false;
};
