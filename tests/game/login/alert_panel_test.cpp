// The message box and the loading veil: pictures by type, the text and
// friend-number variants, what the button does, and that each showing
// rebuilds the box; the veil takes every touch below the alerts.
#include "Classes/app/CState.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinLoadingPanel.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::ui::Helper;
using engine::ui::Widget;

// Fixture for the message box tests. The panel is one shared object, so its type, text and friend
// number outlast a single showing; each test makes its own driver and brings the panel up through
// show() rather than counting on a new object.
class AlertPanel : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        engine::FileUtils::getInstance().setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
    }
    // Fetched anew on each call because the box is rebuilt at every showing. A widget pointer
    // taken before a show() must not be used after it.
    static Widget* root() { return CWinAlertPanel::getSharedPtr()->getTouchGroup()->getRootWidget(); }
    // A missing widget and one that is no ImageView both give "(none)", since the cast of null is
    // null again. That lets the table below expect "no picture" in the same way as a file name.
    static std::string picture(const char* name) {
        auto* image = dynamic_cast<engine::ui::ImageView*>(Helper::seekWidgetByName(root(), name));
        return image ? image->getTextureFile() : "(none)";
    }
    // The order matters: the panel is detached first so that adding it counts as a new showing,
    // and type and text are set before addChild because the box is built from them. Without a text
    // setString is skipped, so an earlier text stays in the panel.
    void show(engine::test::HeadlessDriver& driver, ALERT_TYPE type, const char* text = nullptr) {
        CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
        alert->removeFromParent();
        alert->setType(type);
        if (text) alert->setString(text);
        driver.scene()->addChild(alert);
    }
};

TEST_F(AlertPanel, PicturesByType) {
    engine::test::HeadlessDriver driver;
    struct Case {
        ALERT_TYPE type;
        const char* title;
        const char* text;
    } cases[] = {
        {ALERT_LOADING, "ui/images/alert/loading.png", "ui/images/alert/loadTxt.png"},
        {ALERT_VERSION, "ui/images/alert/version.png", "ui/images/alert/versionTxt.png"},
        {ALERT_NO_VIDEO, "ui/images/alert/16.png", "ui/images/alert/14.png"},
        {ALERT_LIVE_LEVEL, "ui/liveTip/5.png", "ui/images/alert/101.png"},
        {ALERT_SERVER_CLOSED, "ui/liveTip/5.png", "ui/images/alert/serverMaintenanceTxt.png"},
        {ALERT_TIPS, "ui/images/alert/tips.png", "ui/images/alert/tipTxt1.png"},
        // Above 16: the frame and the button only.
        {static_cast<ALERT_TYPE>(17), "(none)", "(none)"},
        {static_cast<ALERT_TYPE>(12), "(none)", "(none)"},
    };
    // The box is not closed between rows, so each row also checks that nothing of the row before
    // lingers: type 17 follows ALERT_TIPS and must show neither tips.png nor tipTxt1.png.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        show(driver, c.type);
        EXPECT_EQ(picture("Image_title"), c.title);
        EXPECT_EQ(picture("Image_text"), c.text);
        EXPECT_EQ(picture("Image_frame"), "ui/images/alert/1.png");
        ASSERT_NE(Helper::seekWidgetByName(root(), CWinAlertPanel::kButtonName), nullptr);
        // Rebuilt, not stacked: one veil per showing.
        EXPECT_EQ(CWinAlertPanel::getSharedPtr()->getChildrenCount(), 1u);
    }
    // The loop ended on type 12, which has no title or text picture, so the tips box is shown
    // again before its positions are read.
    show(driver, ALERT_TIPS);
    Widget* tipTitle = Helper::seekWidgetByName(root(), "Image_title");
    EXPECT_FLOAT_EQ(tipTitle->getPosition().y, 152.f);
    EXPECT_FLOAT_EQ(Helper::seekWidgetByName(root(), "Image_text")->getPosition().y, 38.f);
}

TEST_F(AlertPanel, TextAndFriendVariants) {
    engine::test::HeadlessDriver driver;
    show(driver, ALERT_CONNECT, "error code=7 cmdId=12");
    auto* label = dynamic_cast<engine::ui::Text*>(Helper::seekWidgetByName(root(), "Label_text"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "error code=7 cmdId=12");
    EXPECT_FLOAT_EQ(label->getPosition().y, -15.f);

    show(driver, ALERT_TEXT, "Please enter your name and email!");
    // Both text types name their widget "Label_text" but differ in class: Text for ALERT_CONNECT,
    // TextBMFont for ALERT_TEXT. The cast is therefore part of the check.
    auto* bmp = dynamic_cast<engine::ui::TextBMFont*>(Helper::seekWidgetByName(root(), "Label_text"));
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->getString(), "Please enter your name and email!");
    EXPECT_EQ(bmp->getFntFile(), "ui/images/bmpTxt/tutorialTxt.fnt");

    // Set before the showing so that the rebuilt labels can pick it up. For 3 friends the coins
    // label must read 7500, which is 3 times 2500.
    CWinAlertPanel::getSharedPtr()->setFriendNum(3);
    show(driver, ALERT_INVITE_BONUS);
    auto* friends = dynamic_cast<engine::ui::TextBMFont*>(Helper::seekWidgetByName(root(), "Label_friends"));
    auto* coins = dynamic_cast<engine::ui::TextBMFont*>(Helper::seekWidgetByName(root(), "Label_coins"));
    ASSERT_NE(friends, nullptr);
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(friends->getString(), "3");
    EXPECT_EQ(coins->getString(), "7500");
}

TEST_F(AlertPanel, ButtonActionsByType) {
    engine::test::HeadlessDriver driver;
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    auto tapButton = [&] {
        driver.tapAndStep(Helper::worldCenter(Helper::seekWidgetByName(root(), CWinAlertPanel::kButtonName)));
    };
    show(driver, ALERT_TIPS);
    tapButton();
    EXPECT_EQ(alert->getParent(), nullptr);

    int invited = 0;
    alert->setInviteAction([&] { ++invited; });
    show(driver, ALERT_INVITE_BONUS);
    tapButton();
    EXPECT_EQ(invited, 1);
    EXPECT_EQ(alert->getParent(), nullptr);
    // The action captures the local counter by reference while the shared panel lives on after
    // this test, so it has to be cleared before the counter goes out of scope.
    alert->setInviteAction(nullptr);

    show(driver, ALERT_CONNECT, "error code=28 cmdId=12");
    tapButton();
    EXPECT_EQ(alert->getParent(), nullptr);
    EXPECT_EQ(CState::getCurrentStateId(), STATE_START);
}

TEST_F(AlertPanel, VeilAndLoadingPanelTakeTheTouchesBelowThem) {
    engine::test::HeadlessDriver driver;
    int below = 0;
    auto* group = engine::ui::UILayer::create();
    auto* button = engine::ui::Button::create();
    button->setContentSize(engine::Size(200, 100));
    button->setPosition(300, 300);
    button->addTouchEventListener([&](engine::Ref*, Widget::TouchEventType t) {
        if (t == Widget::TouchEventType::ENDED) ++below;
    });
    group->addWidget(button);
    driver.scene()->addChild(group);
    // A control tap with nothing on top: it proves that the button can be hit, so an unchanged
    // count later means that a veil took the touch. The count runs 1, 1 under the loading panel, 2
    // once that is gone, and 2 under the alert.
    driver.tapAndStep(engine::Vec2(300, 300));
    EXPECT_EQ(below, 1);

    CWinLoadingPanel* loading = CWinLoadingPanel::getSharedPtr();
    driver.scene()->addChild(loading);
    driver.tapAndStep(engine::Vec2(300, 300));
    EXPECT_EQ(below, 1);
    EXPECT_NE(loading->getChildByName("Loading_anim"), nullptr);
    loading->removeFromParent();
    driver.tapAndStep(engine::Vec2(300, 300));
    EXPECT_EQ(below, 2);

    show(driver, ALERT_TIPS);
    driver.tapAndStep(engine::Vec2(300, 300));
    EXPECT_EQ(below, 2);
    // Takes the shared panel off this driver's scene before the driver is destroyed.
    CWinAlertPanel::getSharedPtr()->removeFromParent();
}

}  // namespace
