// The free-coins panel: the e-mail check, the sign-up form's validation and
// its trip through the bridge to command 106, reply 106 by result code, the
// video button and the panel's buttons.
#include "Classes/net/CMessageReceive.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/panels/CWinAdPanel.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Text.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/panels/PanelsFixture.h"

namespace {

using engine::ui::Widget;
using panels_test::PanelsFixture;
using TouchType = engine::ui::Widget::TouchEventType;

TEST(AdPanelEmail, CheckFollowsThePattern) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"jo.smith@mail.com", true},
        {"a_b-c@abc.de", true},
        {"x@host.co.uk", true},
        {"X9@z1.org", true},
        {"name@localhost", false},     // no dot after the at sign
        {"name@Mail.com", false},      // domain starts with a capital
        {"name@mail.c", false},        // one letter after the dot
        {"@mail.com", false},
        {"plain text", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CWinAdPanel::checkEmail(c.text), c.ok) << c.text;
    }
    // Null has to be refused like the empty string.
    EXPECT_FALSE(CWinAdPanel::checkEmail(nullptr));
}

// Result codes come straight from reply 106, so codes on both sides of the table have to be
// covered. 13 still has its own text; 14, -1 and 100000 share the fallback. The trailing space in
// the text for 9 is part of the comparison.
TEST(AdPanelEmail, ResultTextsAreBoundedByTheTable) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "This user is already confirmed!"},
        {9, "This user already exists but is unsubscribed. "},
        {12, "This user's email has been black listed."},
        {13, "This email address has already been used."},
        {14, "There is an unknown error."},
        {-1, "There is an unknown error."},
        {100000, "There is an unknown error."},
    };
    for (const auto& c : cases) EXPECT_EQ(CWinAdPanel::resultText(c.code), c.text) << c.code;
}

// Stands in for the Java layer and notes what the client asks of it. Each call is answered with
// videoAvailable, whatever its method and default value, so a test that clears the flag makes the
// other bridge calls answer false as well.
class RecordingJava : public platform::JavaLayerStandIn {
public:
    bool call(const std::string& javaClass, const std::string& method, const std::string&,
              const std::vector<std::string>& args, bool) override {
        // Class and method are joined with a dot, the form that bridgeCalls() compares against.
        calls.push_back(javaClass + "." + method);
        // Just the latest arguments are kept, so a test has to look at them before another bridge
        // call is made.
        lastArgs = args;
        return videoAvailable;
    }
    std::vector<std::string> calls;
    std::vector<std::string> lastArgs;
    bool videoAvailable = true;
};

class AdPanelTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        // Installed before the desktop starts, so that bridge calls made while the lobby and the
        // panel enter reach the recorder too.
        platform::setJavaLayerStandIn(&java);
        startDesktop();
        desk()->addTipsChild(panel());
        driver->stepSeconds(0.6f);   // past the pop-in
    }
    void TearDown() override {
        // The recorder is a member of this fixture, so the bridge has to let go of it before the
        // fixture is destroyed.
        platform::setJavaLayerStandIn(nullptr);
        PanelsFixture::TearDown();
    }
    static CWinAdPanel* panel() { return CWinAdPanel::getSharedPtr(); }
    static CWinAlertPanel* alert() { return CWinAlertPanel::getSharedPtr(); }
    // The e-mail panel hangs outside the root panel until it is opened, so a search from the root
    // alone would miss its widgets. The result is null when neither tree has the name.
    static Widget* find(const char* name) {
        Widget* w = panel()->getRootPanel()->seekByName(name);
        if (!w && panel()->getEmailPanel()) w = panel()->getEmailPanel()->seekByName(name);
        return w;
    }
    // Calls the handler directly, without a hit test, so it also reaches widgets that are not on
    // screen. A missing widget ends this helper but not the test that called it.
    static void click(const char* name) {
        Widget* w = find(name);
        ASSERT_NE(w, nullptr) << name;
        panel()->onClick(w, TouchType::ENDED);
    }
    static void fillForm(const char* name, const char* mail) {
        panel()->getNameBox()->setText(name);
        panel()->getEmailBox()->setText(mail);
    }
    // The body of this reply is a single int, the result code.
    static void reply106(int code) {
        tmtest::deliver(106, [code](CMessage& w) { w.setInt(code); });
    }
    // The alert is one shared object and stays up until it is removed, so tests that go through
    // several cases take it down before each one.
    bool alertShown() const { return alert()->getParent() == desk()->getTipsLayer(); }
    size_t bridgeCalls(const std::string& what) const {
        size_t n = 0;
        // The comparison gives 0 or 1, so the sum is the number of matching calls.
        for (const auto& c : java.calls) n += c == what;
        return n;
    }

    RecordingJava java;
};

TEST_F(AdPanelTest, EntryLaysOutTheFormAndKeepsTheEmailPanelAside) {
    ASSERT_NE(panel()->getRootPanel(), nullptr);
    EXPECT_EQ(panel()->getRootPanel()->getName(), "Panel_10");
    ASSERT_NE(panel()->getEmailPanel(), nullptr);
    // The e-mail panel exists from the start but has no parent until the e-mail button is clicked.
    EXPECT_EQ(panel()->getEmailPanel()->getParent(), nullptr);
    EXPECT_FALSE(panel()->getSecondPanel()->isVisible());
    engine::ui::EditBox* name = panel()->getNameBox();
    ASSERT_NE(name, nullptr);
    ASSERT_NE(panel()->getEmailBox(), nullptr);
    // The widget named nameTxt marks the place: the edit box takes over its position and size.
    Widget* stand = panel()->getFirstPanel()->seekByName("nameTxt");
    EXPECT_EQ(name->getPosition(), stand->getPosition());
    EXPECT_EQ(name->getContentSize(), stand->getContentSize());
    EXPECT_EQ(name->getPlaceHolder(), "Full Name");
    EXPECT_EQ(panel()->getEmailBox()->getPlaceHolder(), "Email");
    EXPECT_EQ(name->getMaxLength(), 50);

    click("emailBtn");
    EXPECT_EQ(panel()->getEmailPanel()->getParent(), panel()->getRootPanel());
    EXPECT_TRUE(panel()->getFirstPanel()->isVisible());
    click("closeBtn2");
    EXPECT_EQ(panel()->getEmailPanel()->getParent(), nullptr);
    // This is the face for an unsent form; a successful reply swaps it for another picture.
    EXPECT_EQ(panel()->getSubButtonFace()->getTextureFile(), "ui/ad/4.png");

    // The grow-on-press buttons.
    Widget* video = find("videoBtn");
    panel()->onClick(video, TouchType::BEGAN);
    EXPECT_FLOAT_EQ(video->getScale(), 1.1f);
    // A cancelled press has to restore the scale, or the button would stay enlarged after the
    // finger slides off.
    panel()->onClick(video, TouchType::CANCELED);
    EXPECT_FLOAT_EQ(video->getScale(), 1.f);

    // A real tap on the first close button shuts the panel.
    ASSERT_TRUE(driver->tapNode(find("closeBtn1")));
    EXPECT_EQ(panel()->getParent(), nullptr);
}

TEST_F(AdPanelTest, SubmitValidatesBeforeAskingTheBridge) {
    click("emailBtn");
    // The name is checked before the address, which the row with both empty shows: it gets the
    // text about the name. Only the last row passes both checks and reaches the bridge.
    struct Case {
        const char* name;
        const char* mail;
        const char* alertText;   // null: the sign-up goes to the bridge
    } cases[] = {
        {"", "jo@mail.com", CWinAdPanel::kNoNameText},
        {"", "", CWinAdPanel::kNoNameText},
        {"Jo", "jo@mail", CWinAdPanel::kBadEmailText},
        {"Jo", "jo@Mail.com", CWinAdPanel::kBadEmailText},
        {"Jo", "jo@mail.com", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.mail);
        // The alert and the recorder carry over from the row before, so both are reset; otherwise
        // an old alert would pass for a new one.
        alert()->removeFromParent();
        java.calls.clear();
        fillForm(c.name, c.mail);
        click("subBtn");
        if (c.alertText) {
            EXPECT_TRUE(alertShown());
            EXPECT_EQ(alert()->getType(), ALERT_TEXT);
            EXPECT_EQ(alert()->getString(), c.alertText);
            EXPECT_EQ(bridgeCalls("AppLovinSDK.sendSendingIOMsg"), 0u);
        } else {
            EXPECT_FALSE(alertShown());
            EXPECT_EQ(bridgeCalls("AppLovinSDK.sendSendingIOMsg"), 1u);
        }
    }
}

// The sign-up takes two steps: the bridge answers first, and the client then sends command 106
// with the form's name and address, an empty string and the bridge's data, in that order. A null
// answer still sends the command, with a single space as its data.
TEST_F(AdPanelTest, BridgeAnswerBecomesCommand106) {
    click("emailBtn");
    fillForm("Jo Smith", "jo@mail.com");
    struct Case {
        const char* answer;
        const char* data;
    } cases[] = {{"token-1", "token-1"}, {nullptr, " "}};
    for (const auto& c : cases) {
        sent.clear();
        InterstitialSDK::onGetResponse(1, c.answer);
        ASSERT_EQ(sentCount(106), 1u);
        // Reading moves the cursor, so the fields are taken from a copy and the recorded request
        // stays as it was.
        CMessage body = sent.back().body;
        EXPECT_EQ(body.getString(), "Jo Smith");
        EXPECT_EQ(body.getString(), "jo@mail.com");
        EXPECT_EQ(body.getString(), "");
        EXPECT_EQ(body.getString(), c.data);
    }
    sent.clear();
    // The first argument tells the kinds of answer apart: 1 belongs to the sign-up, while 2 must
    // not send anything.
    InterstitialSDK::onGetResponse(2, "other");   // not a sign-up answer
    EXPECT_EQ(sentCount(106), 0u);
}

TEST_F(AdPanelTest, Reply106ConfirmsOrShowsTheResultText) {
    click("emailBtn");
    fillForm("Jo", "jo@mail.com");
    // Code 1 is the success case: it hides the form, shows the second panel and changes the face
    // of the button.
    reply106(1);
    EXPECT_EQ(panel()->getSubmitted(), 1);
    EXPECT_FALSE(panel()->getFirstPanel()->isVisible());
    EXPECT_TRUE(panel()->getSecondPanel()->isVisible());
    EXPECT_EQ(panel()->getSubButtonFace()->getTextureFile(), "ui/images/alert/10.png");
    auto* label = dynamic_cast<engine::ui::TextBMFont*>(
        panel()->getSecondPanel()->getChildByTag(CWinAdPanel::kEmailLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "jo@mail.com");
    EXPECT_FALSE(alertShown());

    // A second success replaces the label rather than stacking another.
    panel()->getEmailBox()->setText("other@mail.com");
    reply106(1);
    size_t labels = 0;
    // The labels are counted by tag, because getChildByTag() returns one match and would not
    // reveal a second label.
    for (engine::Node* n : panel()->getSecondPanel()->getChildren()) labels += n->getTag() == CWinAdPanel::kEmailLabelTag;
    EXPECT_EQ(labels, 1u);

    // After a success the button goes back to the form.
    java.calls.clear();
    click("subBtn");
    // In the submitted state this click only goes back to the form. The name and address are still
    // filled in, so the bridge count below shows that they were not sent again.
    EXPECT_EQ(panel()->getSubmitted(), 0);
    EXPECT_TRUE(panel()->getFirstPanel()->isVisible());
    EXPECT_FALSE(panel()->getSecondPanel()->isVisible());
    EXPECT_EQ(panel()->getSubButtonFace()->getTextureFile(), "ui/ad/4.png");
    EXPECT_EQ(bridgeCalls("AppLovinSDK.sendSendingIOMsg"), 0u);

    // The codes cover the start and the end of the result table (0 and 13), one inside it, and one
    // beyond each end (14 and -7). None of them may set the submitted state.
    for (int code : {0, 6, 13, 14, -7}) {
        SCOPED_TRACE(code);
        alert()->removeFromParent();
        reply106(code);
        EXPECT_EQ(panel()->getSubmitted(), 0);
        EXPECT_TRUE(alertShown());
        EXPECT_EQ(alert()->getType(), ALERT_TEXT);
        EXPECT_EQ(alert()->getString(), CWinAdPanel::resultText(code));
    }
}

TEST_F(AdPanelTest, VideoButtonAlertsWhenNoVideoIsAvailable) {
    CPlayer::sharedPlayer()->setId(4242);
    java.videoAvailable = true;
    click("videoBtn");
    EXPECT_EQ(bridgeCalls("AppLovinSDK.onShowVedio"), 1u);
    ASSERT_EQ(java.lastArgs.size(), 1u);
    // The player id travels as decimal text, the sole argument of the call.
    EXPECT_EQ(java.lastArgs[0], "4242");
    EXPECT_FALSE(alertShown());

    // A false answer from the bridge is what brings up the alert; the click itself is the same as
    // before.
    java.videoAvailable = false;
    click("videoBtn");
    EXPECT_TRUE(alertShown());
    EXPECT_EQ(alert()->getType(), ALERT_NO_VIDEO);
}

}  // namespace
