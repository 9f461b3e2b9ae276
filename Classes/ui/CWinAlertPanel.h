#pragma once
// The one message box of the play and login states, drawn from pictures by
// its type. Callers set the type (and text), then add the panel to the
// desktop's tips layer or the login scene; each showing rebuilds it.
#include "Classes/ui/CWinNode.h"

#include <functional>
#include <string>

namespace engine {
namespace ui {
class UILayer;
class Widget;
}
}

enum ALERT_TYPE {
    ALERT_LOADING = 0,
    ALERT_CONNECT = 1,
    ALERT_VERSION = 2,
    ALERT_INVITE_BONUS = 3,
    ALERT_INVITE_FRIENDS = 4,
    ALERT_AD = 5,
    ALERT_6 = 6,
    ALERT_NO_VIDEO = 7,
    ALERT_LIVE = 8,
    ALERT_TEXT = 9,
    ALERT_LIVE_LEVEL = 10,
    ALERT_11 = 11,
    ALERT_SERVER_CLOSED = 13,
    ALERT_LOOTSIE_LOADING = 14,
    ALERT_LOOTSIE_FAILED = 15,
    ALERT_TIPS = 16,
};

class CWinAlertPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -128;
    static constexpr const char* kButtonName = "Button_alert";

    static CWinAlertPanel* getSharedPtr();
    // Drops the shared one; the next getSharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void setType(ALERT_TYPE type) { m_alertType = type; }
    ALERT_TYPE getType() const { return m_alertType; }
    void setString(const char* text) { m_text = text ? text : ""; }
    const std::string& getString() const { return m_text; }
    void setFriendNum(int n) { m_friendNum = n; }

    // The title and text pictures of a type ("" when the type has none).
    static std::string titlePicture(int type);
    static std::string textPicture(int type);

    // The invitation bonus button's action (the invitation window sets it).
    void setInviteAction(std::function<void()> action) { m_inviteAction = std::move(action); }

    void enter() override;
    void exit() override;

    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup; }

private:
    CWinAlertPanel() = default;
    void onButton();

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_background = nullptr;
    std::string m_text;
    ALERT_TYPE m_alertType = ALERT_LOADING;
    int m_friendNum = 0;
    std::function<void()> m_inviteAction;
};
