// The message box beyond its pictures: the version alert opens only web
// addresses and stays up, and the invitation bonus lays its numbers out
// around the label widths.
#include "Classes/platform/JavaBridges.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "tests/game/panels/PanelsFixture.h"

namespace {

using engine::ui::Helper;
using engine::ui::Widget;
using panels_test::PanelsFixture;

class RecordingJava : public platform::JavaLayerStandIn {
public:
    bool call(const std::string& javaClass, const std::string& method, const std::string&,
              const std::vector<std::string>& args, bool defaultValue) override {
        if (method == "openURL" && !args.empty()) opened.push_back(args[0]);
        return defaultValue;
    }
    std::vector<std::string> opened;
};

class AlertTypesTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        platform::setJavaLayerStandIn(&java);
        startDesktop();
    }
    void TearDown() override {
        platform::setJavaLayerStandIn(nullptr);
        PanelsFixture::TearDown();
    }
    static CWinAlertPanel* alert() { return CWinAlertPanel::getSharedPtr(); }
    static Widget* seek(const char* name) {
        return Helper::seekWidgetByName(alert()->getTouchGroup()->getRootWidget(), name);
    }
    // The alert is shared, so it is taken down first and added again. Type and text are set while
    // it is detached, so they are in place when it enters the layer. A null text leaves the string
    // untouched.
    void show(ALERT_TYPE type, const char* text) {
        alert()->removeFromParent();
        alert()->setType(type);
        if (text) alert()->setString(text);
        desk()->addTipsChild(alert());
    }
    RecordingJava java;
};

TEST_F(AlertTypesTest, VersionAlertOpensOnlyWebAddressesAndStays) {
    struct Case {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://example.org/app", true},
        {"http://127.0.0.1/update", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"HTTPS-ish://x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        java.opened.clear();
        show(ALERT_VERSION, c.address);
        // A tap through the driver, so the button also has to be reachable on screen.
        ASSERT_TRUE(driver->tapNode(seek(CWinAlertPanel::kButtonName)));
        EXPECT_EQ(java.opened.size(), c.opened ? 1u : 0u);
        if (c.opened && !java.opened.empty()) {
            EXPECT_EQ(java.opened[0], c.address);
        }
        // The player has to update: the alert does not go away.
        EXPECT_EQ(alert()->getParent(), desk()->getTipsLayer());
    }
}

TEST_F(AlertTypesTest, InvitationBonusNumbersAndTheirNeighbours) {
    // One, two and three digits of friends or more coins give different label widths: 1 friend is
    // 2500 coins, 4 are 10000 and 120 are 300000.
    for (int friends : {1, 4, 120}) {
        SCOPED_TRACE(friends);
        // The number is set before show(), because the alert is filled in when it enters the
        // layer.
        alert()->setFriendNum(friends);
        show(ALERT_INVITE_BONUS, nullptr);
        auto* count = dynamic_cast<engine::ui::TextBMFont*>(seek("Label_friends"));
        auto* coins = dynamic_cast<engine::ui::TextBMFont*>(seek("Label_coins"));
        ASSERT_NE(count, nullptr);
        ASSERT_NE(coins, nullptr);
        EXPECT_EQ(count->getString(), std::to_string(friends));
        EXPECT_EQ(coins->getString(), std::to_string(friends * 2500));
        EXPECT_EQ(count->getAnchorPoint(), engine::Vec2(0.f, 0.5f));
        EXPECT_EQ(count->getPosition(), engine::Vec2(70.f, 10.f));
        EXPECT_EQ(coins->getPosition(), engine::Vec2(-35.f, -20.f));
        // The words after each number move with the number's width.
        EXPECT_FLOAT_EQ(seek("Image_t1")->getPositionX(), 70.f + count->getContentSize().width + 50.f);
        EXPECT_FLOAT_EQ(seek("Image_t1")->getPositionY(), 15.f);
        // Here only half the width counts, as for a number centred on -35: a width of 40 gives -35
        // + 20 + 10 = -5.
        EXPECT_FLOAT_EQ(seek("Image_t3")->getPositionX(), -35.f + coins->getContentSize().width * 0.5f + 10.f);
        EXPECT_FLOAT_EQ(seek("Image_t3")->getPositionY(), -12.f);
        EXPECT_EQ(seek("Image_t3")->getAnchorPoint(), engine::Vec2(0.f, 0.5f));
    }
}

}  // namespace
