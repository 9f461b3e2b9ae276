/*
 * Declares a window node that is reached through one shared instance and gathers a name and an
 * e-mail address. Sign-up data from the platform bridge enters through sendSendingIOMsg() and the
 * server's reply through parseMsg(); registerSmallPanels() connects both. The getters expose the
 * widgets as plain pointers without handing over ownership.
 */
#pragma once
// The free-coins panel: a rewarded video, and an e-mail sign-up whose
// result comes back in reply 106.
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/Widget.h"

#include <string>
#include <vector>

class CMessage;
namespace engine {
namespace ui {
class UILayer;
class EditBox;
class ImageView;
}
}

class CWinAdPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr int kEditPriority = -127;
    static constexpr int kEmailLabelTag = 10;
    static constexpr const char* kLayout = "ui/ad.csb";
    static constexpr const char* kFont = "ui/images/bmpTxt/tutorialTxt.fnt";
    static constexpr const char* kNoNameText = "Please enter your name and email!";
    static constexpr const char* kBadEmailText = "Please enter the correct email account!";

    static CWinAdPanel* getSharedPtr();
    // Drops the shared one; the next getSharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    static bool checkEmail(const char* text);
    // The text for a sign-up result code; codes outside the table get the
    // unknown-error text.
    static const std::string& resultText(int code);

    // The reply handler calls this on getSharedPtr(), which may have just made the panel, so it
    // can run before enter(), while the widget pointers below still have their null start values.
    void parseMsg(CMessage* message);
    // Taken by value, so the panel has its own copy and does not depend on how long the bridge
    // keeps its string.
    void sendSendingIOMsg(std::string data);

    void enter() override;
    void exit() override;

    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    int getSubmitted() const { return m_submitted; }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::Widget* getEmailPanel() const { return m_emailPanel.get(); }
    engine::ui::Widget* getFirstPanel() const { return m_firstPanel; }
    engine::ui::Widget* getSecondPanel() const { return m_secondPanel; }
    engine::ui::ImageView* getSubButtonFace() const { return m_subButtonFace; }
    engine::ui::EditBox* getNameBox() const { return m_nameBox; }
    engine::ui::EditBox* getEmailBox() const { return m_emailBox; }
    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup; }

private:
    CWinAdPanel();
    void wire(engine::ui::Widget* w);
    void backToForm();
    static void alert(const char* text);

    int m_submitted = 0;
    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    engine::ui::Widget* m_selectPanel = nullptr;
    // Unlike the plain pointers around it, this one holds a reference of its own, so the widget
    // stays alive even while it is out of the node tree.
    engine::RefPtr<engine::ui::Widget> m_emailPanel;
    engine::ui::Widget* m_firstPanel = nullptr;
    engine::ui::Widget* m_secondPanel = nullptr;
    engine::ui::ImageView* m_subButtonFace = nullptr;
    engine::ui::EditBox* m_nameBox = nullptr;
    engine::ui::EditBox* m_emailBox = nullptr;
    std::vector<std::string> m_resultTexts;
};
