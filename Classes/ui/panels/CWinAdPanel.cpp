/*
 * Runs a free-coins window as one shared object: a selection page leads to a video ad or to an
 * email sign-up form. enter() builds the widgets from the layout file and wires their taps to
 * onClick(), which checks the inputs and hands over to InterstitialSDK. sendSendingIOMsg() packs
 * the inputs into the sign-up message, and parseMsg() takes the reply code and switches the form
 * to its success page. m_submitted tells which of the two pages the submit button is serving.
 */
#include "Classes/ui/panels/CWinAdPanel.h"

#include "Classes/common/GameUtil.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {

// The position in the table is the reply code, so entries must keep their order and repeated texts
// must stay. Removing the second "unknown error" at 10, for example, would shift 11 to 13 onto the
// wrong messages.
const std::vector<std::string>& resultTable() {
    static const std::vector<std::string> table = {
        "This user is already confirmed!",
        "The user has been successfully saved.",
        "The JSON request is not well-formed.",
        "The user information is not well-formed.",
        "The publisher id is not valid.",
        "This user already exists but has an invalid email.",
        "This user already exists but is not confirmed.",
        "The application id is not valid.",
        "There is an unknown error.",
        "This user already exists but is unsubscribed. ",
        "There is an unknown error.",
        "This user already exists but has an invalid email.",
        "This user's email has been black listed.",
        "This email address has already been used.",
    };
    return table;
}

constexpr int kUnknownErrorCode = 8;

// Builds an edit box with the size, position and anchor of a layout widget. The caller must pass a
// non-null widget and add the box to that widget's parent, since the position is copied unchanged.
engine::ui::EditBox* inputInPlaceOf(Widget* stand, const char* placeholder) {
    engine::ui::EditBox* box = GameUtil::createEditBox(stand->getContentSize(), stand->getPosition(), 0, placeholder);
    box->setAnchorPoint(stand->getAnchorPoint());
    box->setTouchPriority(CWinAdPanel::kEditPriority);
    return box;
}

engine::ui::TextBMFont* bitmapText(const char* text, float x, float y) {
    auto* label = engine::ui::TextBMFont::create(text, CWinAdPanel::kFont);
    label->setScale(0.75f);
    label->setPosition(x, y);
    return label;
}

}  // namespace

CWinAdPanel::CWinAdPanel() : m_resultTexts(resultTable()) {}

namespace {
CWinAdPanel* s_sharedCWinAdPanel = nullptr;
}  // namespace

// The object is created on first use and is not autoreleased, so the reference from new belongs to
// this pointer. Closing the window therefore only detaches it, and the next call returns the same
// object.
CWinAdPanel* CWinAdPanel::getSharedPtr() {
    if (!s_sharedCWinAdPanel) s_sharedCWinAdPanel = new CWinAdPanel();
    return s_sharedCWinAdPanel;
}

// Detaches the window before giving up the shared reference; a later getSharedPtr() builds a fresh
// one.
void CWinAdPanel::destroyInstance() {
    if (!s_sharedCWinAdPanel) return;
    s_sharedCWinAdPanel->removeFromParent();
    s_sharedCWinAdPanel->release();
    s_sharedCWinAdPanel = nullptr;
}

bool CWinAdPanel::checkEmail(const char* text) { return GameUtil::checkEmailPattern(text); }

const std::string& CWinAdPanel::resultText(int code) {
    const auto& table = resultTable();
    // Codes outside the table, such as -1 or 14, get the text at index 8.
    if (code < 0 || code >= static_cast<int>(table.size())) return table[kUnknownErrorCode];
    return table[static_cast<size_t>(code)];
}

void CWinAdPanel::alert(const char* text) { CMessageReceive::showAlert(ALERT_TEXT, text, false); }

void CWinAdPanel::enter() {
    using namespace engine::ui;
    m_touchGroup = UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    Widget* layout = LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("Free coins: layout %s missing", kLayout);
        addChild(m_touchGroup);
        return;
    }
    m_touchGroup->addWidget(layout);
    m_rootPanel = Helper::seekWidgetByName(layout, "Panel_10");
    if (!m_rootPanel) m_rootPanel = layout;
    m_selectPanel = m_rootPanel->seekByName("selectPanel");
    for (const char* name : {"closeBtn1", "offerBtn", "videoBtn", "emailBtn"}) wire(m_rootPanel->seekByName(name));
    Widget* email = m_rootPanel->seekByName("emailPanel");
    // This member holds a reference, which keeps the panel and its children alive when it is taken
    // off the root at the end of enter(). The plain pointers to its inner widgets rely on that.
    m_emailPanel = email;
    m_firstPanel = email ? email->seekByName("firstPanel") : nullptr;
    m_secondPanel = email ? email->seekByName("secondPanel") : nullptr;
    if (email) {
        for (const char* name : {"closeBtn2", "helpPanel", "privacyPanel", "ternPanel", "subBtn"}) {
            wire(email->seekByName(name));
        }
        if (Widget* sub = email->seekByName("subBtn")) {
            m_subButtonFace = dynamic_cast<ImageView*>(sub->seekByName("Image_20"));
        }
    }
    if (m_secondPanel) {
        m_secondPanel->setVisible(false);
        m_secondPanel->addChild(bitmapText("Your 50000 Coins have been sent to your email", 700, 485));
        m_secondPanel->addChild(bitmapText("Go clain them now.", 700, 375));
    }
    if (m_firstPanel) {
        m_firstPanel->addChild(
            bitmapText("Enter your name and email address to sign up for Free Daily Rewards!", 700, 565));
        if (Widget* stand = m_firstPanel->seekByName("nameTxt")) {
            m_nameBox = inputInPlaceOf(stand, "Full Name");
            m_nameBox->setName("nameBox");
            m_firstPanel->addChild(m_nameBox);
        }
        if (Widget* stand = m_firstPanel->seekByName("emailTxt1")) {
            m_emailBox = inputInPlaceOf(stand, "Email");
            m_emailBox->setName("emailBox");
            m_firstPanel->addChild(m_emailBox);
        }
    }
    // Kept by the panel and shown only when the sign-up is asked for.
    if (email) email->removeFromParent();
    m_submitted = 0;
    CWinDesktop::popIn(this, m_touchGroup, m_rootPanel);
}

// Drops the whole widget tree and every pointer into it. enter() rebuilds them, so typed text does
// not outlive a closed window.
void CWinAdPanel::exit() {
    removeAllChildren();
    m_emailPanel = nullptr;
    m_touchGroup = nullptr;
    m_rootPanel = m_selectPanel = m_firstPanel = m_secondPanel = nullptr;
    m_subButtonFace = nullptr;
    m_nameBox = m_emailBox = nullptr;
}

// Accepts null, so a widget absent from the layout is skipped. onClick() tells the widgets apart
// by name, which means a new button needs both its name in a list in enter() and a branch there.
void CWinAdPanel::wire(Widget* w) {
    if (!w) return;
    w->setTouchEnabled(true);
    w->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
}

// Leaves the success page: the form and the submit button's first picture return, and the next tap
// on the button submits again.
void CWinAdPanel::backToForm() {
    if (m_firstPanel) m_firstPanel->setVisible(true);
    if (m_secondPanel) m_secondPanel->setVisible(false);
    if (m_subButtonFace) m_subButtonFace->loadTexture("ui/ad/4.png");
    m_submitted = 0;
}

void CWinAdPanel::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const std::string& name = w->getName();
    const bool grows = name == "offerBtn" || name == "videoBtn" || name == "emailBtn" || name == "subBtn";
    if (type == Widget::TouchEventType::BEGAN) {
        if (grows) w->setScale(1.1f);
        return;
    }
    if (type == Widget::TouchEventType::CANCELED) {
        if (grows) w->setScale(1.f);
        return;
    }
    if (type != Widget::TouchEventType::ENDED) return;
    // Actions run only on ENDED; a press that is cancelled just restores the size.
    if (grows) w->setScale(1.f);
    if (name == "videoBtn") {
        const std::string id = std::to_string(CPlayer::sharedPlayer()->getId());
        if (!InterstitialSDK::showAppLovinAD(id.c_str())) {
            CMessageReceive::showAlert(ALERT_NO_VIDEO, nullptr, false);
        }
    } else if (name == "emailBtn") {
        m_submitted = 0;
        if (m_firstPanel) m_firstPanel->setVisible(true);
        if (m_secondPanel) m_secondPanel->setVisible(false);
        // The parent check keeps the panel from being added twice when emailBtn is tapped while it
        // is already open.
        if (m_emailPanel && !m_emailPanel->getParent() && m_rootPanel) m_rootPanel->addChild(m_emailPanel.get());
    } else if (name == "subBtn") {
        // After a successful sign-up the same button means "back", so this test must come before
        // the input checks.
        if (m_submitted == 1) {
            backToForm();
            return;
        }
        const std::string userName = m_nameBox ? m_nameBox->getText() : std::string();
        const std::string mail = m_emailBox ? m_emailBox->getText() : std::string();
        // The name is checked first, so with both boxes empty only the name alert appears.
        if (userName.empty()) {
            alert(kNoNameText);
        } else if (!checkEmail(mail.c_str())) {
            alert(kBadEmailText);
        } else {
            // The tap itself leaves m_submitted at 0; only reply code 1 in parseMsg() sets it.
            InterstitialSDK::sendSendingIOMsg();
        }
    } else if (name == "closeBtn2") {
        m_submitted = 0;
        // The boxes stay inside the detached panel, so their text is still there when emailBtn
        // opens it again. Page visibility is not reset here because emailBtn does that.
        if (m_emailPanel) m_emailPanel->removeFromParent();
        if (m_subButtonFace) m_subButtonFace->loadTexture("ui/ad/4.png");
    } else if (name == "closeBtn1") {
        removeFromParent();
    }
    // offerBtn and the help, privacy and terms areas only take the tap.
}

// Reads the boxes at the time of the call, not at the tap, and sends empty strings for boxes that
// no longer exist. The four strings are written by position, so their order is part of the message
// format.
void CWinAdPanel::sendSendingIOMsg(std::string data) {
    if (data.empty()) data = " ";
    CMessage msg;
    msg.setCmdId(cmd::out::EmailSignUp);
    msg.setString(m_nameBox ? m_nameBox->getText() : std::string());
    msg.setString(m_emailBox ? m_emailBox->getText() : std::string());
    msg.setString("");
    msg.setString(data);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
}

// Code 1 is the only success. Any other code, including 0 for an already confirmed user, shows its
// text and leaves the form open for another try.
void CWinAdPanel::parseMsg(CMessage* message) {
    if (!message) return;
    const int code = message->getInt();
    if (code != 1) {
        alert(resultText(code).c_str());
        return;
    }
    m_submitted = 1;
    if (m_firstPanel) m_firstPanel->setVisible(false);
    if (m_subButtonFace) m_subButtonFace->loadTexture("ui/images/alert/10.png");
    // Without a success page the button has still switched to its "back" role.
    if (!m_secondPanel) return;
    m_secondPanel->setVisible(true);
    // The tag finds the address label of an earlier sign-up; without its removal a second success
    // would draw one address over the other.
    if (engine::Node* old = m_secondPanel->getChildByTag(kEmailLabelTag)) old->removeFromParent();
    auto* label = engine::ui::TextBMFont::create(m_emailBox ? m_emailBox->getText() : std::string(), kFont);
    label->setName("Label_email");
    label->setPosition(700, 430);
    label->setTag(kEmailLabelTag);
    m_secondPanel->addChild(label);
}
