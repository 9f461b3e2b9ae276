// The login screen through the headless driver: taps on the three buttons,
// the account forms with typing and the remember switch, the account
// alert, automatic login by the saved way, the server-closed alert, and the
// alerts that replies raise over the login scene.
#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/app/GameSetting.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/platform/DesktopJavaLayer.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinLoadingPanel.h"
#include "engine/base/CredentialStore.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::ui::Helper;
using engine::ui::Widget;

using tmtest::Sent;

using tmtest::reply;

// Takes the place of the Java layer: it notes the method name of each call and hands back the bool
// the caller passed in, so a test can check which bridge calls were made and in what order.
struct SocialRecorder : platform::JavaLayerStandIn {
    std::vector<std::string> methods;
    bool call(const std::string&, const std::string& m, const std::string&,
              const std::vector<std::string>&, bool d) override {
        methods.push_back(m);
        return d;
    }
};

// Fixture for the login scene. Outgoing messages are collected in `sent`, replies are fed straight
// to CMessageReceive, and the driver is made only in enterLogin(), so a test can prepare saved
// settings and the device id before the scene reads them.
class LoginFlow : public tmtest::WindowFixture {
protected:
    void SetUp() override { ASSERT_TRUE(openDevice("login")); }
    // A SocialRecorder is a local of the test body and already destroyed here, so the pointer to
    // it is cleared before the driver is torn down and could run code that still calls the bridge.
    // The device closes last, after the driver that uses it.
    void TearDown() override {
        platform::setJavaLayerStandIn(nullptr);
        driver.reset();
        closeDevice();
    }

    // Boots the driver and enters the login state as the directory would.
    void enterLogin(const char* status = "true") {
        driver = std::make_unique<engine::test::HeadlessDriver>();
        // The status is put into the JSON as a quoted string, not as a bare boolean: with the
        // default argument the text ends in "status":"true"}.
        GameSetting::getInstance()->applyDirectoryAnswer(
            std::string(R"({"server":"http://127.0.0.1:1/game","status":")") + status + "\"}");
        driver->stepFrames(2);
        ASSERT_TRUE(login()->isRunning());
    }
    static CStateLogin* login() { return CStateLogin::sharedStateLogin(); }
    Widget* button(const char* name) { return Helper::seekWidgetByName(login()->getRootPanel(), name); }
    // The widget must exist, and a failed check leaves only this helper, not the calling test. The
    // three extra frames give whatever the tap started time to run before the test looks at the
    // result.
    void tap(Widget* w) {
        ASSERT_NE(w, nullptr);
        driver->tapAndStep(Helper::worldCenter(w));
        driver->stepFrames(3);
    }
    // Panels of the login scene are hidden by moving them to kHiddenPos or beyond, not by removing
    // them, so the x position tells whether one is shown. A null widget counts as hidden.
    static bool shown(Widget* w) { return w && w->getPosition().x < CStateLogin::kHiddenPos; }
    // Command ids in the order of sending. Comparing the whole list checks the count and the order
    // at once, so an unexpected extra message fails the test too.
    std::vector<short> sentIds() const {
        std::vector<short> ids;
        for (const auto& s : sent) ids.push_back(s.cmd);
        return ids;
    }
    static std::string setting(const char* key) { return engine::UserDefault::getInstance().getStringForKey(key); }
    // Secrets are read from the credential store and plain settings from UserDefault. The two
    // helpers are kept apart because the tests check which of the stores a value ended up in.
    static std::string secret(const char* key) { return engine::CredentialStore::getInstance().get(key); }
    static std::string texture(Widget* alert, const char* name) {
        auto* image = dynamic_cast<engine::ui::ImageView*>(Helper::seekWidgetByName(alert, name));
        return image ? image->getTextureFile() : "";
    }
    // Goes through the real button, so it works only when the directory reported the server as
    // open; with status "false" the same tap asks the directory again and the layout stays hidden.
    void openLoginForm() {
        tap(button("Button_4"));
        ASSERT_TRUE(shown(login()->getZarqoLayout()));
        ASSERT_TRUE(shown(login()->getLoginForm()));
    }

    // Held by pointer so that a test can drop it and call enterLogin() again, which plays the next
    // start of the game with the stored settings kept.
    std::unique_ptr<engine::test::HeadlessDriver> driver;
};

// The guest button is tapped once before the device id arrives and once after. The first tap must
// neither send nor start the wait, because a wait without a request would have no reply to end it.
TEST_F(LoginFlow, FirstStartWaitsAndGuestNeedsTheDeviceId) {
    enterLogin();
    EXPECT_TRUE(sent.empty());  // "logintype" absent: nothing automatic
    tap(button("Button_5"));
    EXPECT_TRUE(sent.empty());  // no device id yet
    EXPECT_FALSE(login()->isWaitingForLogin());

    AnroidCheckUDID::OnGetResponse(0, "device-secret-id-0042");
    GameSetting::getInstance()->setDeviceInfo("box|linux|1");
    tap(button("Button_5"));
    ASSERT_EQ(sentIds(), (std::vector<short>{101}));
    // The getters read the body front to back and move on with each call, so these checks have to
    // stay in the order of the fields on the wire.
    CMessage& m = sent[0].body;
    // The first char of message 101 tells the way of login: 0 here for the guest, 1 in the social
    // tests and 2 in the account tests.
    EXPECT_EQ(m.getChar(), 0);
    EXPECT_EQ(m.getString(), "device-secret-id-0042");
    EXPECT_EQ(m.getChar(), 2);
    EXPECT_EQ(m.getString(), "1.6.0");
    EXPECT_EQ(m.getString(), "box|linux|1");
    EXPECT_TRUE(login()->isWaitingForLogin());
    // The device id is a login key: the log shows only its start.
    for (const auto& l : driver->logLines()) EXPECT_EQ(l.find("device-secret-id-0042"), std::string::npos) << l;
    // The shortened form is the first four characters and the full length: "device-secret-id-0042"
    // has 21 characters, hence "devi...(21)".
    EXPECT_TRUE(driver->logContains("login account=devi...(21)"));
    // The loading veil takes taps while the login is on its way.
    tap(button("Button_5"));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(LoginFlow, ServerClosedShowsItsAlertAndEveryButtonAsksTheDirectoryAgain) {
    enterLogin("false");
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    EXPECT_EQ(alert->getParent(), login());
    EXPECT_EQ(alert->getType(), ALERT_SERVER_CLOSED);
    Widget* text = Helper::seekWidgetByName(alert->getTouchGroup()->getRootWidget(), "Image_text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(dynamic_cast<engine::ui::ImageView*>(text)->getTextureFile(),
              "ui/images/alert/serverMaintenanceTxt.png");

    // Close the alert, then each login button re-asks instead of logging in.
    tap(Helper::seekWidgetByName(alert->getTouchGroup()->getRootWidget(), CWinAlertPanel::kButtonName));
    EXPECT_EQ(alert->getParent(), nullptr);
    // The device id is supplied so that a missing id cannot be the reason why the guest button
    // sends nothing below.
    AnroidCheckUDID::OnGetResponse(0, "dev");
    // Entering the scene may already have asked the directory, so the test compares with the count
    // taken here: three taps must add exactly three requests.
    int asks = GameSetting::getInstance()->getServerUrlRequests();
    for (const char* name : {"Button_5", "Button_4", "Button_3"}) tap(button(name));
    EXPECT_EQ(GameSetting::getInstance()->getServerUrlRequests(), asks + 3);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(shown(login()->getZarqoLayout()));
}

// Each row stores a login type, enters the scene and checks what happens without any tap. Type 2
// sends the account login, type 1 starts the social sign-in over the bridge, and types 0 and 3 do
// nothing, even though the row with 3 has an account id saved.
TEST_F(LoginFlow, SavedLoginTypeIsRepeatedOnEntry) {
    struct Case {
        int type;
        const char* savedId;
        bool sends;
        std::vector<std::string> javaCalls;
    } cases[] = {
        {0, "", false, {}},
        {3, "acct-1", false, {}},
        {2, "acct-77", true, {}},
        {2, "", true, {}},
        // Social: not signed in, so the sign-in starts.
        {1, "", false, {"checkLogin", "login"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        sent.clear();
        // The saved way, the account id, the bridge and the device id all have to be in place
        // before enterLogin(), since the automatic login happens during the entry.
        engine::UserDefault::getInstance().setIntegerForKey(CStateLogin::kLoginTypeKey, c.type);
        engine::CredentialStore::getInstance().set(CStateLogin::kAccountIdKey, c.savedId);
        SocialRecorder java;
        platform::setJavaLayerStandIn(&java);
        AnroidCheckUDID::OnGetResponse(0, "dev-9");
        enterLogin();
        std::vector<std::string> social;
        // Entering the scene also asks the bridge for device and application data. Those calls are
        // filtered out so that only the sign-in calls are compared, in their order.
        for (const auto& m : java.methods) {
            if (m != "getUUID" && m != "getAPPID" && m != "getDeviceModel") social.push_back(m);
        }
        EXPECT_EQ(social, c.javaCalls);
        // Fatal on purpose: the lines below index sent[0], which must not happen when nothing was
        // sent.
        ASSERT_EQ(sent.size(), c.sends ? 1u : 0u);
        if (c.sends) {
            CMessage& m = sent[0].body;
            EXPECT_EQ(m.getChar(), 2);
            EXPECT_EQ(m.getString(), "dev-9");
            EXPECT_EQ(m.getString(), c.savedId);
            EXPECT_EQ(m.getString(), "");
            EXPECT_EQ(m.getString(), "");
            EXPECT_EQ(m.getString(), "");
        }
        // The recorder ends with this turn of the loop, so the bridge must let go of it first.
        // Dropping the driver then makes the next row start from a fresh scene.
        platform::setJavaLayerStandIn(nullptr);
        driver.reset();
    }
}

// Walks the account form through its states in turn: empty fields, a login with the box unticked,
// ticking the box, unticking it. Later steps build on the text typed and the values stored
// earlier, so they cannot be reordered.
TEST_F(LoginFlow, AccountLoginFormSendsAndKeepsThePasswordOnlyWhenRemembered) {
    enterLogin();
    login()->setAppId("app-1");
    openLoginForm();
    EXPECT_FALSE(shown(login()->getSignUpForm()));
    auto* remember = login()->getRememberBox();
    ASSERT_NE(remember, nullptr);
    EXPECT_FALSE(remember->isSelected());

    // Empty fields: alert 100, nothing sent.
    tap(Helper::seekWidgetByName(login()->getLoginForm(), "Button_15"));
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(shown(login()->getAccountAlert()));
    EXPECT_EQ(texture(login()->getAccountAlert(), "Image_45"), "ui/loginAccountPanel/201.png");
    tap(Helper::seekWidgetByName(login()->getAccountAlert(), "Button_32"));
    EXPECT_FALSE(shown(login()->getAccountAlert()));

    login()->getLoginEmailBox()->typeText("ann@example.org");
    login()->getLoginPasswordBox()->typeText("pw-secret-1");
    // The box shows something other than the typed password, while message 607 below must carry
    // the real text.
    EXPECT_EQ(login()->getLoginPasswordBox()->getShownText().find("pw-secret-1"), std::string::npos);
    tap(Helper::seekWidgetByName(login()->getLoginForm(), "Button_15"));
    ASSERT_EQ(sentIds(), (std::vector<short>{607}));
    CMessage& m = sent[0].body;
    EXPECT_EQ(m.getString(), "ann@example.org");
    EXPECT_EQ(m.getString(), "pw-secret-1");
    EXPECT_EQ(m.getString(), "app-1");
    EXPECT_EQ(setting(CStateLogin::kAccountKey), "ann@example.org");
    // With the box unticked the email is kept in the settings, but the password must be in neither
    // store. UserDefault is checked as well, so that a password written to the plain settings
    // would be noticed.
    EXPECT_FALSE(engine::CredentialStore::getInstance().has(CStateLogin::kPasswordKey));
    EXPECT_FALSE(engine::UserDefault::getInstance().hasKey(CStateLogin::kPasswordKey));

    // Ticking the box keeps both; the password only among the secrets.
    tap(remember);
    EXPECT_TRUE(remember->isSelected());
    EXPECT_EQ(secret(CStateLogin::kPasswordKey), "pw-secret-1");
    EXPECT_EQ(setting(CStateLogin::kAccountKey), "ann@example.org");
    // Unticking forgets all three.
    engine::CredentialStore::getInstance().set(CStateLogin::kAccountIdKey, "old-id");
    tap(remember);
    EXPECT_FALSE(remember->isSelected());
    EXPECT_EQ(secret(CStateLogin::kPasswordKey), "");
    EXPECT_EQ(secret(CStateLogin::kAccountIdKey), "");
    EXPECT_EQ(setting(CStateLogin::kAccountKey), "");
    // Done at the very end, so it covers the log lines of typing, sending, ticking and unticking
    // together.
    for (const auto& l : driver->logLines()) EXPECT_EQ(l.find("pw-secret-1"), std::string::npos) << l;
}

TEST_F(LoginFlow, RefusedAccountLoginForgetsTheAccountAndShowsTheCode) {
    enterLogin();
    openLoginForm();
    login()->getLoginEmailBox()->typeText("ann@example.org");
    login()->getLoginPasswordBox()->typeText("pw-2");
    // Ticked before the login so that the password is really in the store, as checked two lines
    // on; only then does the refusal have something to forget.
    tap(login()->getRememberBox());
    tap(Helper::seekWidgetByName(login()->getLoginForm(), "Button_15"));
    EXPECT_EQ(secret(CStateLogin::kPasswordKey), "pw-2");

    // The int in the 607 reply is the result code, and 1001 stands for a refusal here. The message
    // goes directly to the receiver, so no server takes part.
    CMessage refused = reply(607, [](CMessage& w) { w.setInt(1001); });
    CMessageReceive::sharedMessageReceive()->handleRev(&refused);
    EXPECT_EQ(secret(CStateLogin::kPasswordKey), "");
    EXPECT_EQ(secret(CStateLogin::kAccountIdKey), "");
    EXPECT_EQ(setting(CStateLogin::kAccountKey), "");
    Widget* alert = login()->getAccountAlert();
    ASSERT_TRUE(shown(alert));
    EXPECT_EQ(texture(alert, "Image_38"), "ui/loginAccountPanel/205.png");
    EXPECT_EQ(texture(alert, "Image_45"), "ui/loginAccountPanel/200.png");
    // The alert's button carries the code as its tag, so the handler of the button can tell which
    // alert is being closed.
    EXPECT_EQ(Helper::seekWidgetByName(alert, "Button_32")->getTag(), 1001);
    tap(Helper::seekWidgetByName(alert, "Button_32"));

    // Reopened with the box ticked, the form shows empty fields.
    tap(Helper::seekWidgetByName(login()->getLoginForm(), "Button_16"));
    EXPECT_FALSE(shown(login()->getZarqoLayout()));
    // Set directly and not by a tap, because a tap on the box also stores or clears the account
    // data. Here only the ticked state is wanted, with nothing saved behind it.
    login()->getRememberBox()->setSelected(true);
    openLoginForm();
    EXPECT_EQ(login()->getLoginEmailBox()->getText(), "");
    EXPECT_EQ(login()->getLoginPasswordBox()->getText(), "");
    // Still the single 607 from the first attempt: neither the refusal nor reopening the form may
    // send a login again.
    EXPECT_EQ(sentIds(), (std::vector<short>{607}));
}

// The email goes to the settings and the password to the credential store before the entry. The
// box must then come up ticked and both fields filled, though nobody has touched the form in this
// run.
TEST_F(LoginFlow, RememberedAccountFillsTheFormAtTheNextEntry) {
    engine::UserDefault::getInstance().setStringForKey(CStateLogin::kAccountKey, "bo@example.org");
    engine::CredentialStore::getInstance().set(CStateLogin::kPasswordKey, "kept-pw");
    enterLogin();
    openLoginForm();
    EXPECT_TRUE(login()->getRememberBox()->isSelected());
    EXPECT_EQ(login()->getLoginEmailBox()->getText(), "bo@example.org");
    EXPECT_EQ(login()->getLoginPasswordBox()->getText(), "kept-pw");
}

// Follows one sign-up through to the login: 606 goes out, its reply brings the account id, 101
// follows without a tap, and the reply to that fixes the saved login type.
TEST_F(LoginFlow, SignUpThenTheIssuedAccountLogsIn) {
    enterLogin();
    login()->setAppId("app-2");
    // This id is used twice: in the sign-up message and again in the login that follows it.
    AnroidCheckUDID::OnGetResponse(0, "dev-5");
    openLoginForm();
    tap(Helper::seekWidgetByName(login()->getLoginForm(), "Button_21"));
    ASSERT_TRUE(shown(login()->getSignUpForm()));
    EXPECT_FALSE(shown(login()->getLoginForm()));
    login()->getSignUpEmailBox()->typeText("cy@example.org");
    login()->getSignUpPasswordBox()->typeText("pw-3");
    tap(Helper::seekWidgetByName(login()->getSignUpForm(), "Button_15"));
    ASSERT_EQ(sentIds(), (std::vector<short>{606}));
    CMessage& m = sent[0].body;
    EXPECT_EQ(m.getString(), "cy@example.org");
    EXPECT_EQ(m.getString(), "pw-3");
    EXPECT_EQ(m.getString(), "dev-5");
    EXPECT_EQ(m.getString(), "app-2");

    // A successful sign-up reply is the int 0 followed by the issued account id.
    CMessage ok = reply(606, [](CMessage& w) {
        w.setInt(0);
        w.setString("issued-account-id");
    });
    CMessageReceive::sharedMessageReceive()->handleRev(&ok);
    EXPECT_EQ(secret(CStateLogin::kAccountIdKey), "issued-account-id");
    // The issued id lets the account log in, so it belongs in the credential store and must not
    // show up among the plain settings.
    EXPECT_FALSE(engine::UserDefault::getInstance().hasKey(CStateLogin::kAccountIdKey));
    // The second message is raised by the reply alone; no button was tapped between 606 and 101.
    ASSERT_EQ(sentIds(), (std::vector<short>{606, 101}));
    CMessage& l = sent[1].body;
    EXPECT_EQ(l.getChar(), 2);
    EXPECT_EQ(l.getString(), "dev-5");
    EXPECT_EQ(l.getString(), "issued-account-id");
    EXPECT_TRUE(login()->isWaitingForLogin());

    // The login reply makes the account the saved way in.
    CMessage record = reply(101, [](CMessage& w) {
        tmtest::writeLoginRecord(w);
        w.setShort(20);
    });
    CMessageReceive::sharedMessageReceive()->handleRev(&record);
    // The type is 2, the same number as the first char of the login message, so the next entry
    // repeats the account login as in SavedLoginTypeIsRepeatedOnEntry.
    EXPECT_EQ(engine::UserDefault::getInstance().getIntegerForKey(CStateLogin::kLoginTypeKey), 2);
    EXPECT_EQ(CPlayer::sharedPlayer()->getId(), 4242);
}

TEST_F(LoginFlow, AccountAlertByCode) {
    enterLogin();
    struct Case {
        int code;
        bool b32, b34, b35;
        const char* title;
        const char* text;
    } cases[] = {
        {100, true, false, false, "ui/loginAccountPanel/205.png", "ui/loginAccountPanel/201.png"},
        {900, false, true, true, "ui/loginAccountPanel/124.png", "ui/loginAccountPanel/132.png"},
        {1001, true, false, false, "ui/loginAccountPanel/205.png", "ui/loginAccountPanel/200.png"},
        {2001, true, false, false, "ui/loginAccountPanel/205.png", "ui/loginAccountPanel/202.png"},
        {3001, true, false, false, "ui/loginAccountPanel/205.png", "ui/loginAccountPanel/203.png"},
    };
    // One alert widget serves every code, so the order of the rows matters: after 900, which swaps
    // Button_32 for Button_34 and Button_35, the row for 1001 checks that the swap is undone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        login()->initAlert(c.code);
        Widget* alert = login()->getAccountAlert();
        ASSERT_TRUE(shown(alert));
        EXPECT_EQ(Helper::seekWidgetByName(alert, "Button_32")->isEnabled(), c.b32);
        EXPECT_EQ(Helper::seekWidgetByName(alert, "Button_34")->isEnabled(), c.b34);
        EXPECT_EQ(Helper::seekWidgetByName(alert, "Button_35")->isEnabled(), c.b35);
        EXPECT_EQ(texture(alert, "Image_38"), c.title);
        EXPECT_EQ(texture(alert, "Image_45"), c.text);
    }
    // Code 0 is no alert at all: it puts the panel away again.
    login()->initAlert(0);
    EXPECT_FALSE(shown(login()->getAccountAlert()));
}

TEST_F(LoginFlow, RefusalsAndTransportFailuresShowOneAlertOverTheLoginScene) {
    enterLogin();
    AnroidCheckUDID::OnGetResponse(0, "dev");
    tap(button("Button_5"));
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();

    // Message 400 carries the error code first and then the command that failed, so 28 and 101
    // become "error code=28 cmdId=101".
    CMessage failure = reply(400, [](CMessage& w) {
        w.setInt(28);
        w.setInt(101);
    });
    CMessageReceive::sharedMessageReceive()->handleRev(&failure);
    EXPECT_EQ(alert->getParent(), login());
    EXPECT_EQ(alert->getType(), ALERT_CONNECT);
    EXPECT_EQ(alert->getString(), "error code=28 cmdId=101");
    auto* label = dynamic_cast<engine::ui::Text*>(
        Helper::seekWidgetByName(alert->getTouchGroup()->getRootWidget(), "Label_text"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "error code=28 cmdId=101");
    EXPECT_TRUE(login()->isWaitingForLogin());  // the veil stays below

    CMessage tip = reply(307, [](CMessage& w) { w.setString("not now"); });
    CMessageReceive::sharedMessageReceive()->handleRev(&tip);
    int alerts = 0;
    // Each comparison adds 0 or 1, so the sum is how often the shared alert hangs in the scene. It
    // must be 1 after two replies that each raised it.
    for (auto* child : login()->getChildren()) alerts += child == alert;
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(alert->getType(), ALERT_TIPS);

    // The 400 alert's button goes back through the start state.
    CMessageReceive::sharedMessageReceive()->handleRev(&failure);
    driver->stepFrames(1);
    // Taken right before the tap, so the one extra request can only come from the start state that
    // the button leads to.
    int asks = GameSetting::getInstance()->getServerUrlRequests();
    tap(Helper::seekWidgetByName(alert->getTouchGroup()->getRootWidget(), CWinAlertPanel::kButtonName));
    EXPECT_EQ(CState::getCurrentStateId(), STATE_START);
    EXPECT_EQ(GameSetting::getInstance()->getServerUrlRequests(), asks + 1);
}

// The address comes from the server, so the button may pass it on only if it is a web address. The
// first one in the list is a script and must not reach openURL; the second must.
TEST_F(LoginFlow, VersionAlertOpensOnlyWebAddresses) {
    SocialRecorder java;
    platform::setJavaLayerStandIn(&java);
    enterLogin();
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    for (const char* address : {"javascript:alert(1)", "https://store.example/app"}) {
        // Entering the scene and the round before leave calls in the record, so it is emptied to
        // keep an old openURL from counting for this address.
        java.methods.clear();
        CMessage version = reply(308, [&](CMessage& w) { w.setString(address); });
        CMessageReceive::sharedMessageReceive()->handleRev(&version);
        ASSERT_EQ(alert->getParent(), login());
        tap(Helper::seekWidgetByName(alert->getTouchGroup()->getRootWidget(), CWinAlertPanel::kButtonName));
        // The test for empty comes first because back() on an empty vector is undefined.
        bool opened = !java.methods.empty() && java.methods.back() == "openURL";
        // rfind with start 0 can match only at the very beginning, so it works as a "starts with"
        // test and yields false for the script and true for the store address.
        EXPECT_EQ(opened, std::string(address).rfind("https://", 0) == 0) << address;
        EXPECT_EQ(alert->getParent(), login());  // the version alert stays
    }
}

TEST_F(LoginFlow, SocialButtonSignsInThroughTheBridgeAndTheWayIsRepeated) {
    // The filled-in social fields make the desktop layer act as a signed-in account. The test
    // below with default settings shows the opposite case.
    platform::DesktopSettings settings;
    settings.socialId = "fb-1001";
    settings.socialName = "Dee";
    settings.socialEmail = "dee@example.org";
    settings.socialPicture = "http://pic.example/1.jpg";
    platform::DesktopJavaLayer java(settings);
    java.install();
    enterLogin();
    EXPECT_TRUE(sent.empty());
    tap(button("Button_3"));
    ASSERT_EQ(sentIds(), (std::vector<short>{101}));
    CMessage& m = sent[0].body;
    EXPECT_EQ(m.getChar(), 1);
    // No device id is delivered by hand in this test; the value comes from the installed desktop
    // layer. The strings after it are id, picture, name and email, in that order.
    EXPECT_EQ(m.getString(), java.deviceId());
    EXPECT_EQ(m.getString(), "fb-1001");
    EXPECT_EQ(m.getString(), "http://pic.example/1.jpg");
    EXPECT_EQ(m.getString(), "Dee");
    EXPECT_EQ(m.getString(), "dee@example.org");
    EXPECT_TRUE(login()->isWaitingForLogin());
    CMessage record = reply(101, [](CMessage& w) {
        tmtest::writeLoginRecord(w);
        w.setShort(20);
    });
    CMessageReceive::sharedMessageReceive()->handleRev(&record);
    EXPECT_EQ(engine::UserDefault::getInstance().getIntegerForKey(CStateLogin::kLoginTypeKey), 1);

    // Next entry: still signed in, so the user data is asked for and the
    // social login goes out without a tap.
    driver.reset();
    // Emptied so that the list below holds only what the second entry sends. The bridge stays
    // installed between the two entries, which is why the account is still signed in.
    sent.clear();
    enterLogin();
    ASSERT_EQ(sentIds(), (std::vector<short>{101}));
    EXPECT_EQ(sent[0].body.getChar(), 1);
}

TEST_F(LoginFlow, SocialButtonWithoutSocialSignInSendsNothing) {
    platform::DesktopJavaLayer java;
    java.install();
    enterLogin();
    tap(button("Button_3"));
    EXPECT_TRUE(sent.empty());
    // The wait must not start when no sign-in is possible, or the loading veil would stay up with
    // no reply to end it.
    EXPECT_FALSE(login()->isWaitingForLogin());
    EXPECT_TRUE(driver->logContains("social sign-in is not available"));
}

}  // namespace

namespace {

// The machine list ends a login only when this login's player record was
// read: without it the player would play as id 0 with an empty record.
TEST_F(LoginFlow, MachineListEntersPlayOnlyAfterThisLoginsPlayerRecord) {
    enterLogin();
    AnroidCheckUDID::OnGetResponse(0, "dev");
    auto record = [](bool whole) {
        return reply(101, [whole](CMessage& w) {
            tmtest::writeLoginRecord(w);
            if (whole) w.setShort(30);
        });
    };
    // The shortest whole list: no machines, one short and the four classic flags. It is valid in
    // itself, so the outcome depends only on the player record that came before it.
    CMessage list = reply(102, [](CMessage& w) {
        w.setChar(0);
        w.setShort(0);
        for (int c = 0; c < 4; ++c) w.setBool(true);
    });
    struct Case {
        const char* name;
        std::function<void()> before;
    } refused[] = {
        {"no record", [] {}},
        {"record cut short", [&] {
             // Only the first int of the record is written, so reading it runs past the end and
             // the record must not count.
             CMessage cut = reply(101, [](CMessage& w) { w.setInt(4242); });
             CMessageReceive::sharedMessageReceive()->handleRev(&cut);
         }},
        {"record of the login before", [&] {
             CMessage whole = record(true);
             CMessageReceive::sharedMessageReceive()->handleRev(&whole);
             // The whole record was read, but a new login starts after it. That login has no
             // record of its own yet, so the list has to be refused.
             login()->sendLogin("dev");
         }},
    };
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Every row begins a login of its own, so a record accepted in an earlier row cannot help
        // this one.
        login()->sendLogin("dev");
        c.before();
        // Detached so that finding it in the scene below proves that the list raised it, and not
        // an earlier row or the cut record.
        alert->removeFromParent();
        CMessageReceive::sharedMessageReceive()->handleRev(&list);
        driver->stepFrames(1);
        EXPECT_EQ(CState::getCurrentStateId(), STATE_LOGIN);
        EXPECT_TRUE(login()->isRunning());
        EXPECT_EQ(alert->getParent(), login());
        EXPECT_EQ(alert->getType(), ALERT_CONNECT);
        EXPECT_EQ(alert->getString(), CMessageReceive::kLoginFailedText);
    }
    // The accepted case comes last because it leaves the login state, which the refused rows need
    // to stay in.
    login()->sendLogin("dev");
    CMessage whole = record(true);
    CMessageReceive::sharedMessageReceive()->handleRev(&whole);
    CMessageReceive::sharedMessageReceive()->handleRev(&list);
    EXPECT_EQ(CState::getCurrentStateId(), STATE_PLAY);
}

} // namespace
