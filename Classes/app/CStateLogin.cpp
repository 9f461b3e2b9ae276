/*
 * Builds the login screen from layout files, sends the login requests and handles the replies to
 * the account requests. enter() sets up the widgets, then either repeats the saved login or shows
 * the server-closed alert; after that the buttons lead the player on through onClick(). Guest and
 * social logins go out as one login message, while the e-mail account takes two steps:
 * zarqoLogin() or zarqoSignUp() asks for an id, and parseZarqoReply() logs in with it. Each sender
 * notes its way in m_loginType, which saveLoginType() stores for the next autoLogin(). The widget
 * pointers do not own anything and hold only between enter() and exit().
 */
#include "Classes/app/CStateLogin.h"

#include "Classes/app/GameSetting.h"
#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinLoadingPanel.h"
#include "engine/action/Actions.h"
#include "engine/base/CredentialStore.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

using engine::ui::Button;
using engine::ui::CheckBox;
using engine::ui::EditBox;
using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::Widget;

namespace {

// The alert's order is above the loading panel's, so the server-closed message is drawn over it
// when both are on the scene.
constexpr int kAlertZ = 100;
constexpr int kLoadingZ = 50;

engine::UserDefault& settings() { return engine::UserDefault::getInstance(); }
engine::CredentialStore& secrets() { return engine::CredentialStore::getInstance(); }

// An empty value removes the entry instead of storing an empty one. That keeps has() meaningful:
// the remember box is ticked from has(kPasswordKey) when the forms are built.
void storeSecret(const char* key, const std::string& value) {
    if (value.empty()) {
        secrets().remove(key);
    } else {
        secrets().set(key, value);
    }
}

// Accepts a null root, so lookups can be chained on a layout that failed to load; callers then
// check just the final result.
Widget* find(Widget* root, const char* name) {
    return root ? Helper::seekWidgetByName(root, name) : nullptr;
}

struct AlertLook {
    int code;
    bool b32, b34, b35;
    const char* title;
    const char* message;
};

// Chooses which of the three alert buttons are enabled and which pictures serve as title and
// message, since the texts are images. Code 900 enables Button_34 and Button_35 with pictures 124
// and 132; an unlisted code such as 7 falls to the default, with Button_32 alone and message 203.
AlertLook alertLook(int code) {
    switch (code) {
    case 100: return {code, true, false, false, "ui/loginAccountPanel/205.png", "ui/loginAccountPanel/201.png"};
    case 900: return {code, false, true, true, "ui/loginAccountPanel/124.png", "ui/loginAccountPanel/132.png"};
    case 1001: return {code, true, false, false, "ui/loginAccountPanel/205.png", "ui/loginAccountPanel/200.png"};
    case 2001: return {code, true, false, false, "ui/loginAccountPanel/205.png", "ui/loginAccountPanel/202.png"};
    default: return {code, true, false, false, "ui/loginAccountPanel/205.png", "ui/loginAccountPanel/203.png"};
    }
}

}  // namespace

namespace {
CStateLogin* s_sharedCStateLogin = nullptr;
}  // namespace

CStateLogin* CStateLogin::sharedStateLogin() {
    if (!s_sharedCStateLogin) s_sharedCStateLogin = new CStateLogin();
    return s_sharedCStateLogin;
}

// Takes the scene out of its parent first, then gives up the reference held since creation.
// Clearing the pointer lets the next sharedStateLogin() create a new object instead of returning
// the released one.
void CStateLogin::destroyInstance() {
    if (!s_sharedCStateLogin) return;
    s_sharedCStateLogin->removeFromParent();
    s_sharedCStateLogin->release();
    s_sharedCStateLogin = nullptr;
}

// Keeps full login keys out of the log: a ten-character key "abcdefghij" is written as
// "abcd...(10)".
std::string CStateLogin::masked(const std::string& secret) {
    if (secret.empty()) return "(empty)";
    return secret.substr(0, 4) + "...(" + std::to_string(secret.size()) + ")";
}

// Only clears pointers; the widgets themselves belong to the scene tree. The lazy builders test
// m_zarqoLayout and m_accountAlert for null, so a pointer left out here would stop its layout from
// being built on the next visit. m_loginType and m_appId survive on purpose of later logins.
void CStateLogin::reset() {
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    m_formArea = nullptr;
    m_alertArea = nullptr;
    m_zarqoLayout = nullptr;
    m_loginForm = nullptr;
    m_signUpForm = nullptr;
    m_accountAlert = nullptr;
    m_loginEmail = nullptr;
    m_loginPassword = nullptr;
    m_signUpEmail = nullptr;
    m_signUpPassword = nullptr;
    m_remember = nullptr;
}

// Missing layout parts are tolerated: without Panel_0 the screen has no buttons, but the music,
// the device queries and the automatic login or the alert still follow.
void CStateLogin::enter() {
    reset();
    m_touchGroup = engine::ui::UILayer::create();
    addChild(m_touchGroup);
    Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile("ui/loginAccountPanel.csb");
    if (layout) {
        m_touchGroup->addWidget(layout);
        m_rootPanel = find(layout, "Panel_0");
    }
    if (m_rootPanel) {
        float width = CGameCamera::sharedGameCamera()->getDesignWidth();
        // Centres the panel across the design width: a width of 1000 and a panel of 800 give x =
        // 100.
        m_rootPanel->setPositionX((width - m_rootPanel->getContentSize().width) * 0.5f);
        m_formArea = Helper::getChildByName(m_rootPanel, "Panel_2");
        m_alertArea = Helper::getChildByName(m_rootPanel, "Panel_3");
        // These two areas are only containers for the account forms and the alert, so they take no
        // touches themselves.
        if (m_formArea) m_formArea->setTouchEnabled(false);
        if (m_alertArea) m_alertArea->setTouchEnabled(false);
        Widget* buttons = Helper::getChildByName(m_rootPanel, "Panel_1");
        // With all three buttons present, Button_3, Button_4 and Button_5 get the numbers 0, 1 and
        // 2, which onClick() maps to the social, account and guest logins. Reordering the names
        // changes what the buttons do.
        int type = 0;
        for (const char* name : {"Button_3", "Button_4", "Button_5"}) {
            Widget* button = find(buttons, name);
            if (!button) continue;
            int which = type;
            // A press enlarges the button to 1.1 and every later touch event brings it back to
            // 1.0. Running actions are stopped first so that two scalings never work against each
            // other. Only ENDED counts as a click; a cancelled touch just restores the size.
            button->addTouchEventListener([this, button, which](engine::Ref*, Widget::TouchEventType t) {
                if (t == Widget::TouchEventType::BEGAN) {
                    button->stopAllActions();
                    button->runAction(engine::ScaleTo::create(0.05f, 1.1f));
                    return;
                }
                button->stopAllActions();
                button->runAction(engine::ScaleTo::create(0.05f, 1.0f));
                if (t == Widget::TouchEventType::ENDED) onClick(button, which);
            });
            ++type;
        }
    } else {
        engine::log("CStateLogin: ui/loginAccountPanel.csb has no Panel_0");
    }

    CAudioManager::sharedPtr()->setAudioScreenType(1);  // login music

    AnroidCheckUDID::getUDID();
    AnroidCheckUDID::getAPPID();
    AnroidCheckUDID::getDeviceInfo();

    if (GameSetting::getInstance()->isServerOpen()) {
        autoLogin();
    } else {
        CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
        // The alert is a shared object that may still hang on another parent, so it is detached
        // before being added here.
        alert->removeFromParent();
        alert->setType(ALERT_SERVER_CLOSED);
        addChild(alert, kAlertZ);
    }
}

void CStateLogin::exit() {
    // The children go first and the pointers right after, so no member is left pointing at a
    // widget that was removed.
    removeAllChildren();
    reset();
}

// Repeats the way stored by saveLoginType(). A missing entry reads as 0, which is LOGIN_GUEST, and
// nothing is sent for it: the player stays on the screen and picks a button.
void CStateLogin::autoLogin() {
    m_loginType = settings().getIntegerForKey(kLoginTypeKey, 0);
    if (m_loginType == LOGIN_SOCIAL) {
        loginWithFacebook();
    } else if (m_loginType == LOGIN_ACCOUNT) {
        // sendLoginByZarqo() takes the id from the player's data, so the stored one has to be put
        // there before the call.
        CPlayer::sharedPlayer()->getUserData()->id = secrets().get(kAccountIdKey);
        engine::log("Player->userData->id  %s", masked(CPlayer::sharedPlayer()->getUserData()->id).c_str());
        sendLoginByZarqo();
    }
}

void CStateLogin::onClick(Widget*, int which) {
    // While the server is not open, a press only asks for the server URL again and starts no
    // login.
    if (!GameSetting::getInstance()->isServerOpen()) {
        GameSetting::getInstance()->getServerURL();
        return;
    }
    switch (which) {
    case 0: loginWithFacebook(); break;
    case 1: loginWithZarqo(0); break;
    case 2: loginWithGuest(); break;
    default: break;
    }
}

// A null account is ignored and the player keeps the account set earlier.
void CStateLogin::setAccountName(const char* account) {
    if (account) CPlayer::sharedPlayer()->setAccount(account);
}

// Without a device account there is nothing to log in with, so the press ends here with no request
// and no loading panel.
void CStateLogin::loginWithGuest() {
    std::string account = CPlayer::sharedPlayer()->getAccount();
    if (account.empty()) return;
    engine::log("loginWithGuest %s", masked(account).c_str());
    sendLogin(account.c_str());
}

// Sends the short form of the login message: the type, then the account. A null account is sent as
// an empty string and also replaces the player's account.
void CStateLogin::sendLogin(const char* account) {
    std::string a = account ? account : "";
    engine::log("login account=%s", masked(a).c_str());
    CPlayer::sharedPlayer()->setAccount(a);
    CMessage message;
    message.setCmdId(cmd::out::Login);
    message.setChar(LOGIN_GUEST);
    message.setString(a);
    m_loginType = LOGIN_GUEST;
    CMessageSend::sharedMessageSend()->sendMsg(message);
    showLoadingPanel();
}

// Sends no login request itself. It asks for the user's data, or for a social login if there is
// none yet; sendLoginByFacebook() must follow once the data is in the player.
void CStateLogin::loginWithFacebook() {
    if (FacebookInterface::checkLogin()) {
        FacebookInterface::getUserInfo();
    } else {
        FacebookInterface::login(0, nullptr);
    }
}

// The order of the strings is the message format: account, social id, picture address, name,
// e-mail. It reads them from the player, so that data must be filled in beforehand.
void CStateLogin::sendLoginByFacebook() {
    CPlayer* player = CPlayer::sharedPlayer();
    const CFriendData* user = player->getUserData();
    CMessage message;
    message.setCmdId(cmd::out::Login);
    message.setChar(LOGIN_SOCIAL);
    message.setString(player->getAccount());
    message.setString(user->id);
    message.setString(user->pictureUrl);
    message.setString(user->name);
    message.setString(user->email);
    m_loginType = LOGIN_SOCIAL;
    CMessageSend::sharedMessageSend()->sendMsg(message);
    showLoadingPanel();
}

void CStateLogin::sendLoginByZarqo() {
    CPlayer* player = CPlayer::sharedPlayer();
    CMessage message;
    message.setCmdId(cmd::out::Login);
    message.setChar(LOGIN_ACCOUNT);
    message.setString(player->getAccount());
    message.setString(player->getUserData()->id);
    // These three strings stand where the social login puts picture address, name and e-mail,
    // which gives both messages the same number of fields.
    message.setString("");
    message.setString("");
    message.setString("");
    m_loginType = LOGIN_ACCOUNT;
    CMessageSend::sharedMessageSend()->sendMsg(message);
    showLoadingPanel();
}

// Hides a widget by moving it to (2000, 2000) in its parent and shows it at the parent's origin.
// The visible flag is not touched, so it does not tell whether a form is showing. Null is ignored.
void CStateLogin::showAt(Widget* w, bool shown) {
    if (w) w->setPosition(shown ? engine::Vec2(0, 0) : engine::Vec2(kHiddenPos, kHiddenPos));
}

// Uses an image of the layout as a template: the edit box copies its size, anchor and position,
// joins the same parent one order higher (image at 3, box at 4), and the image is hidden. Returns
// null if the image or its parent is missing, so users of the result check it.
EditBox* CStateLogin::fieldInPlaceOf(Widget* form, const char* imageName, bool password) {
    Widget* image = find(form, imageName);
    if (!image || !image->getParent()) return nullptr;
    auto* box = EditBox::create(image->getContentSize(), "ui/loginAccountPanel/input.png");
    box->setName(password ? "EditBox_password" : "EditBox_email");
    box->setAnchorPoint(image->getAnchorPoint());
    box->setPosition(image->getPosition());
    box->setFont("fonts/American_Typewriter.ttf", 30);
    box->setPlaceholderFontColor(engine::Color3B(196, 196, 196));
    box->setPlaceHolder(password ? "Passward:" : "Email:");
    box->setMaxLength(50);
    box->setReturnType(EditBox::KeyboardReturnType::DONE);
    if (password) {
        box->setInputFlag(EditBox::InputFlag::PASSWORD);
    } else {
        box->setInputMode(EditBox::InputMode::EMAIL_ADDRESS);
        box->setInputFlag(EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    }
    image->getParent()->addChild(box, image->getLocalZOrder() + 1);
    image->setVisible(false);
    return box;
}

void CStateLogin::buildZarqoForms() {
    // Builds once per visit, as reset() clears m_zarqoLayout. If loading fails the pointer stays
    // null and the next press tries again.
    if (m_zarqoLayout || !m_formArea) return;
    m_zarqoLayout = engine::ui::LayoutLoader::getInstance().widgetFromFile("ui/LoginAccountZarqo.csb");
    if (!m_zarqoLayout) return;
    m_formArea->addChild(m_zarqoLayout);
    m_loginForm = Helper::getChildByName(m_zarqoLayout, "Panel_2");
    m_signUpForm = Helper::getChildByName(m_zarqoLayout, "Panel_3");

    // Runs the action only when the touch ends on the widget, and skips buttons the layout does
    // not have.
    auto onEnded = [](Widget* w, std::function<void()> action) {
        if (!w) return;
        w->addTouchEventListener([action](engine::Ref*, Widget::TouchEventType t) {
            if (t == Widget::TouchEventType::ENDED) action();
        });
    };
    if (m_loginForm) {
        onEnded(find(m_loginForm, "Button_15"), [this] { zarqoLogin(); });
        onEnded(find(m_loginForm, "Button_16"), [this] { showAt(m_zarqoLayout, false); });
        onEnded(find(m_loginForm, "Button_21"), [this] { loginWithZarqo(1); });
        if (Widget* disabled = find(m_loginForm, "Button_34")) disabled->setEnabled(false);
        m_remember = dynamic_cast<CheckBox*>(find(m_loginForm, "CheckBox_6"));
        if (m_remember) {
            // Ticked while a password is kept, so the box tells the truth.
            m_remember->setSelected(secrets().has(kPasswordKey));
            // Ticking or unticking takes effect on the stored data at once, without waiting for a
            // login.
            m_remember->addEventListener([this](engine::Ref*, CheckBox::EventType t) {
                zarqoSelectedStateEvent(t == CheckBox::EventType::SELECTED);
            });
        }
        m_loginEmail = fieldInPlaceOf(m_loginForm, "Image_30", false);
        m_loginPassword = fieldInPlaceOf(m_loginForm, "Image_31", true);
    }
    if (m_signUpForm) {
        onEnded(find(m_signUpForm, "Button_15"), [this] { zarqoSignUp(); });
        onEnded(find(m_signUpForm, "Button_16"), [this] { showAt(m_zarqoLayout, false); });
        m_signUpEmail = fieldInPlaceOf(m_signUpForm, "Image_30", false);
        m_signUpPassword = fieldInPlaceOf(m_signUpForm, "Image_31", true);
    }
}

// Mode 1 shows the sign-up form and any other value the login form. Both live in one layout, so
// the layout is moved into view first and then one form is shown and the other hidden.
void CStateLogin::loginWithZarqo(int mode) {
    buildZarqoForms();
    if (!m_zarqoLayout) {
        engine::log("CStateLogin: account forms not available");
        return;
    }
    showAt(m_zarqoLayout, true);
    if (mode == 1) {
        showAt(m_loginForm, false);
        showAt(m_signUpForm, true);
        if (m_signUpEmail) m_signUpEmail->setText("");
        if (m_signUpPassword) m_signUpPassword->setText("");
        return;
    }
    showAt(m_signUpForm, false);
    showAt(m_loginForm, true);
    // The saved e-mail and password are filled in only while the box is ticked.
    bool remembered = m_remember && m_remember->isSelected();
    if (m_loginEmail) m_loginEmail->setText(remembered ? settings().getStringForKey(kAccountKey) : "");
    if (m_loginPassword) m_loginPassword->setText(remembered ? secrets().get(kPasswordKey) : "");
}

void CStateLogin::zarqoSelectedStateEvent(bool selected) {
    if (selected) {
        zarqoSaveAccount(true, "", m_loginEmail ? m_loginEmail->getText() : "",
                         m_loginPassword ? m_loginPassword->getText() : "");
    } else {
        zarqoSaveAccount(true, "", "", "");
    }
}

// The id is written on every call, while the account name and password change only when all is
// true. The name goes to the plain settings, the other two to the credential store.
void CStateLogin::zarqoSaveAccount(bool all, std::string id, std::string account,
                                   std::string password) {
    storeSecret(kAccountIdKey, id);
    if (all) {
        settings().setStringForKey(kAccountKey, account);
        storeSecret(kPasswordKey, password);
    }
    settings().flush();
}

// First step of the account login: it sends e-mail, password and app id, and the reply brings the
// id that sendLoginByZarqo() needs. If either field is empty, alert 100 appears and nothing is
// sent or saved.
void CStateLogin::zarqoLogin() {
    engine::log("const char* appid %s", m_appId.c_str());
    std::string email = m_loginEmail ? m_loginEmail->getText() : "";
    std::string password = m_loginPassword ? m_loginPassword->getText() : "";
    if (email.empty() || password.empty()) {
        initAlert(kFieldEmptyCode);
        return;
    }
    CMessage message;
    message.setCmdId(cmd::out::AccountLogin);
    message.setString(email);
    message.setString(password);
    message.setString(m_appId);
    CMessageSend::sharedMessageSend()->sendMsg(message);
    bool remember = m_remember && m_remember->isSelected();
    // Saved before the answer is known; if the server refuses, parseZarqoReply() erases it through
    // forgetAccount(). The password is passed on only with the box ticked.
    zarqoSaveAccount(true, "", email, remember ? password : "");
}

// Works like zarqoLogin(), but also sends the player's current account, placed between the
// password and the app id. The remember box consulted below is the one on the login form.
void CStateLogin::zarqoSignUp() {
    std::string email = m_signUpEmail ? m_signUpEmail->getText() : "";
    std::string password = m_signUpPassword ? m_signUpPassword->getText() : "";
    if (email.empty() || password.empty()) {
        initAlert(kFieldEmptyCode);
        return;
    }
    CMessage message;
    message.setCmdId(cmd::out::SignUp);
    message.setString(email);
    message.setString(password);
    message.setString(CPlayer::sharedPlayer()->getAccount());
    message.setString(m_appId);
    CMessageSend::sharedMessageSend()->sendMsg(message);
    bool remember = m_remember && m_remember->isSelected();
    zarqoSaveAccount(true, "", email, remember ? password : "");
}

void CStateLogin::forgetAccount() {
    secrets().remove(kAccountIdKey);
    secrets().remove(kPasswordKey);
    settings().setStringForKey(kAccountKey, "");
    settings().flush();
}

// The reply starts with a result code, and the id is read only when that is 0. Any other code
// erases the saved account data, unticks the box and becomes the alert code: 1001 shows message
// picture 200.
void CStateLogin::parseZarqoReply(CMessage* m) {
    int result = m->getInt();
    if (result != 0) {
        forgetAccount();
        if (m_remember) m_remember->setSelected(false);
        initAlert(result);
        return;
    }
    std::string id = m->getString();
    // The id must be in the player's data before sendLoginByZarqo() reads it; the stored copy
    // serves autoLogin() at a later start.
    CPlayer::sharedPlayer()->getUserData()->id = id;
    storeSecret(kAccountIdKey, id);
    sendLoginByZarqo();
}

void CStateLogin::parseZarqoSignUp(CMessage* m) { parseZarqoReply(m); }
void CStateLogin::parseZarqoLogin(CMessage* m) { parseZarqoReply(m); }

// Loads the alert on first use and reuses it until reset(). Each of its buttons merely moves it
// out of view. Code 0 hides the alert; any other code shows it.
void CStateLogin::initAlert(int code) {
    if (!m_accountAlert && m_alertArea) {
        m_accountAlert = engine::ui::LayoutLoader::getInstance().widgetFromFile("ui/LoginAccountAlert.csb");
        if (m_accountAlert) {
            m_alertArea->addChild(m_accountAlert);
            for (const char* name : {"Button_32", "Button_34", "Button_35"}) {
                Widget* b = find(m_accountAlert, name);
                if (!b) continue;
                b->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType t) {
                    if (t == Widget::TouchEventType::ENDED) showAt(m_accountAlert, false);
                });
            }
        }
    }
    if (!m_accountAlert) {
        engine::log("CStateLogin: account alert %d with no alert layout", code);
        return;
    }
    Widget* b32 = find(m_accountAlert, "Button_32");
    Widget* b34 = find(m_accountAlert, "Button_34");
    Widget* b35 = find(m_accountAlert, "Button_35");
    // All three are switched off first, so nothing enabled for an earlier code carries over to
    // this one.
    for (Widget* b : {b32, b34, b35}) {
        if (b) b->setEnabled(false);
    }
    if (code == 0) {
        showAt(m_accountAlert, false);
        return;
    }
    AlertLook look = alertLook(code);
    if (b32) {
        b32->setEnabled(look.b32);
        b32->setTag(code);
    }
    if (b34) b34->setEnabled(look.b34);
    if (b35) b35->setEnabled(look.b35);
    if (auto* title = dynamic_cast<ImageView*>(find(m_accountAlert, "Image_38"))) title->loadTexture(look.title);
    if (auto* text = dynamic_cast<ImageView*>(find(m_accountAlert, "Image_45"))) text->loadTexture(look.message);
    showAt(m_accountAlert, true);
}

// Stores the type noted when the last request was sent: after an account login the value is 2, and
// autoLogin() then takes the account branch.
void CStateLogin::saveLoginType() {
    settings().setIntegerForKey(kLoginTypeKey, m_loginType);
    settings().flush();
}

void CStateLogin::showLoadingPanel() {
    CWinLoadingPanel* panel = CWinLoadingPanel::getSharedPtr();
    // The panel is shared too, so it leaves its old parent before joining this scene.
    panel->removeFromParent();
    addChild(panel, kLoadingZ);
}

bool CStateLogin::isWaitingForLogin() const {
    // The panel's parent serves as the waiting flag, so taking the panel off this scene also ends
    // the waiting state.
    return CWinLoadingPanel::getSharedPtr()->getParent() == this;
}
