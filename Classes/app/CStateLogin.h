#pragma once
// The login state: three ways in (guest with the device's account id, the
// social network, the game's own e-mail account with its sign-up), the
// saved way repeated at the next start, and the server-closed alert. Every
// way ends in login request 101.
//
// Kept on the device: "logintype" and "zarqoAccount" as plain settings;
// the account password ("zarqoPWD") and the account id the server issued
// ("zarqoID", which logs in without the password) only in the protected
// credential store. The password is stored only while the remember box is
// ticked.
#include "Classes/app/CState.h"
#include "Classes/net/CMessage.h"

#include <string>

namespace engine {
namespace ui {
class Button;
class CheckBox;
class EditBox;
class UILayer;
class Widget;
}
}

enum LOGIN_TYPE {
    LOGIN_GUEST = 0,
    LOGIN_SOCIAL = 1,
    LOGIN_ACCOUNT = 2,
    LOGIN_CHOOSE = 3,
};

class CStateLogin : public CState {
public:
    static constexpr int kFieldEmptyCode = 100;
    static constexpr float kHiddenPos = 2000.f;

    static constexpr const char* kLoginTypeKey = "logintype";
    static constexpr const char* kAccountIdKey = "zarqoID";
    static constexpr const char* kAccountKey = "zarqoAccount";
    static constexpr const char* kPasswordKey = "zarqoPWD";

    static CStateLogin* sharedStateLogin();
    // Drops the shared one; the next sharedStateLogin() makes a fresh one (tests start clean).
    static void destroyInstance();

    void enter() override;
    void exit() override;
    // Forgets every widget, so the next enter() builds from the layouts.
    void reset();

    virtual std::string getAppId() { return m_appId; }
    virtual void setAppId(std::string appId) { m_appId = std::move(appId); }
    virtual int getCurrentLoginType() { return m_loginType; }
    virtual void setCurrentLoginType(int type) { m_loginType = type; }
    // The device's account id from the Java layer.
    void setAccountName(const char* account);

    void loginWithGuest();
    void sendLogin(const char* account);
    void loginWithFacebook();
    // The social login once the social data has arrived.
    void sendLoginByFacebook();
    void sendLoginByZarqo();
    void loginWithZarqo(int mode);
    void zarqoLogin();
    void zarqoSignUp();
    void zarqoSaveAccount(bool all, std::string id, std::string account, std::string password);
    void zarqoSelectedStateEvent(bool selected);
    void initAlert(int code);

    // Replies 606 and 607.
    void parseZarqoSignUp(CMessage* message);
    void parseZarqoLogin(CMessage* message);
    // After reply 101: the way that succeeded becomes the saved one.
    void saveLoginType();

    void showLoadingPanel();
    // The loading panel is on this scene: a login is on its way.
    bool isWaitingForLogin() const;

    // The widgets of the screen (null before enter()).
    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup; }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::Widget* getZarqoLayout() const { return m_zarqoLayout; }
    engine::ui::Widget* getLoginForm() const { return m_loginForm; }
    engine::ui::Widget* getSignUpForm() const { return m_signUpForm; }
    engine::ui::Widget* getAccountAlert() const { return m_accountAlert; }
    engine::ui::EditBox* getLoginEmailBox() const { return m_loginEmail; }
    engine::ui::EditBox* getLoginPasswordBox() const { return m_loginPassword; }
    engine::ui::EditBox* getSignUpEmailBox() const { return m_signUpEmail; }
    engine::ui::EditBox* getSignUpPasswordBox() const { return m_signUpPassword; }
    engine::ui::CheckBox* getRememberBox() const { return m_remember; }

    // A login key for the log: its first characters and its length.
    static std::string masked(const std::string& secret);

private:
    CStateLogin() = default;

    void autoLogin();
    void onClick(engine::ui::Widget* button, int type);
    void buildZarqoForms();
    engine::ui::EditBox* fieldInPlaceOf(engine::ui::Widget* form, const char* imageName, bool password);
    void showAt(engine::ui::Widget* w, bool shown);
    void forgetAccount();
    void parseZarqoReply(CMessage* message);

    std::string m_appId;
    int m_loginType = LOGIN_GUEST;
    CMessage m_message;

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    engine::ui::Widget* m_formArea = nullptr;
    engine::ui::Widget* m_alertArea = nullptr;
    engine::ui::Widget* m_zarqoLayout = nullptr;
    engine::ui::Widget* m_loginForm = nullptr;
    engine::ui::Widget* m_signUpForm = nullptr;
    engine::ui::Widget* m_accountAlert = nullptr;
    engine::ui::EditBox* m_loginEmail = nullptr;
    engine::ui::EditBox* m_loginPassword = nullptr;
    engine::ui::EditBox* m_signUpEmail = nullptr;
    engine::ui::EditBox* m_signUpPassword = nullptr;
    engine::ui::CheckBox* m_remember = nullptr;
};
