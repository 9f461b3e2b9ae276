// The notice of another player's jackpot (1006) and the pumpkin exchange
// (117): where they sit, what they show, what they send and when they go.
#include "Classes/net/CommandIds.h"
#include "Classes/slots/classic/CWinJackpotWinner.h"
#include "Classes/ui/panels/CWinHallowmasActivityPanel.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/panels/PanelsFixture.h"

namespace {

using engine::ui::Widget;
using panels_test::PanelsFixture;

// Covers two panels fed by server messages: a timed notice of a jackpot and an exchange whose
// rewards open by count. A case builds a message field by field, delivers it, and reads the result
// from widgets found by name under the shared panel's root. Time is moved on by stepping frames,
// so the notice's ten seconds are measured in frames rather than by waiting. For the exchange,
// taps on the panel are checked against the messages in sent.
class JackpotWinnerTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        startDesktop();
        driver->stepFrames(1);
    }
    static CWinJackpotWinner* notice() { return CWinJackpotWinner::getSharedPtr(); }
    // Writes the fields in the order the notice expects: picture, amount, name, address. The
    // address is written even when empty, so the message stays complete; one that stops early is
    // dropped, as a later case checks.
    static void winner(int picture, int amount, const std::string& name, const std::string& url = "") {
        tmtest::deliver(cmd::in::JackpotWinner, [&](CMessage& m) {
            m.setChar(static_cast<char>(picture));
            m.setInt(amount);
            m.setString(name);
            m.setString(url);
        });
    }
    static std::string text(const char* name) {
        Widget* w = notice()->getRootPanel() ? notice()->getRootPanel()->seekByName(name) : nullptr;
        if (auto* t = dynamic_cast<engine::ui::Text*>(w)) return t->getString();
        if (auto* b = dynamic_cast<engine::ui::TextBMFont*>(w)) return b->getString();
        return "<none>";
    }
};

TEST_F(JackpotWinnerTest, ShowsInTheMenuLayerAndLeavesAfterTenSeconds) {
    winner(2, 1234567, "Ann Lee");
    EXPECT_EQ(notice()->getParent(), desk()->getMenuLayer());
    ASSERT_NE(notice()->getRootPanel(), nullptr);
    EXPECT_FLOAT_EQ(notice()->getRootPanel()->getPositionX(), CWinDesktop::visibleWidth() - 92.f);
    EXPECT_FLOAT_EQ(notice()->getRootPanel()->getPositionY(), 600.f);
    EXPECT_EQ(text("BitmapLabel_amount"), "$1,234,567");
    EXPECT_EQ(text("Text_name"), "Ann Lee");
    auto* machine = dynamic_cast<engine::ui::ImageView*>(notice()->getRootPanel()->seekByName("Image_machine"));
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->getTextureFile(), "ui/jackpot/c2.png");
    // No picture address: the stand-in picture.
    Widget* slot = notice()->getRootPanel()->seekByName("Node_picture");
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(slot->getChildByName("winner_picture"), nullptr);
    driver->stepFrames(290);  // 9.7 s at 30 frames a second
    EXPECT_NE(notice()->getParent(), nullptr);
    // A second win resets the time.
    winner(0, 500, "Bo");
    EXPECT_EQ(text("Text_name"), "Bo");
    // By now 580 frames, about 19 s, have passed since the first win, so the notice is still up
    // only because the second win restarted the time. The 20 frames that follow bring the second
    // win to 310 frames, about 10.3 s, just past the limit.
    driver->stepFrames(290);
    EXPECT_NE(notice()->getParent(), nullptr);
    driver->stepFrames(20);
    EXPECT_EQ(notice()->getParent(), nullptr);
}

TEST_F(JackpotWinnerTest, WinnerNamesNeverBecomePathsAndShortNoticesAreDropped) {
    for (const char* name : {"Ann", "../../settings", "a/b\\c", "..", ""}) {
        SCOPED_TRACE(name);
        const std::string file = CWinJackpotWinner::pictureFileFor(name);
        EXPECT_EQ(file.find('/'), std::string::npos);
        // The search covers the extension too, so a name that kept a dot at its end would fail
        // here once ".jpg" was joined to it.
        EXPECT_EQ(file.find(".."), std::string::npos);
        // A result under four characters makes the subtraction wrap round, and substr then throws,
        // which fails the test as well.
        EXPECT_EQ(file.substr(file.size() - 4), ".jpg");
    }
    EXPECT_EQ(CWinJackpotWinner::pictureFileFor("Ann"), "Ann.jpg");
    // A machine picture outside c0-c3 falls back to c0.
    winner(9, 10, "Cy");
    EXPECT_EQ(notice()->getMachinePicture(), 0);
    // Taken down by hand so that the null parent checked below can only mean that the short
    // message did not show it again.
    notice()->removeFromParent();
    tmtest::deliver(cmd::in::JackpotWinner, [](CMessage& m) { m.setChar(1); });
    EXPECT_EQ(notice()->getParent(), nullptr) << "a notice cut short is not shown";
}

TEST_F(JackpotWinnerTest, PumpkinExchangeOpensRewardsByCountAndSends117) {
    // The counts sit on both sides of the two limits: rewards 0 and 2 open at 20, rewards 1 and 3
    // at 100. The rows rise to 100 so that reward 1 is still enabled when it is tapped after the
    // loop.
    struct Case {
        int pumpkins;
        bool open[4];
    } cases[] = {{19, {false, false, false, false}}, {20, {true, false, true, false}},
                 {99, {true, false, true, false}}, {100, {true, true, true, true}}};
    CWinHallowmasActivityPanel* panel = CWinHallowmasActivityPanel::getSharedPtr();
    panel->setPumpkins(0);
    panel->openPanel();
    driver->stepFrames(20);
    ASSERT_TRUE(panel->isRunning());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pumpkins);
        tmtest::deliver(cmd::in::SeasonalCount, [&](CMessage& m) { m.setInt(c.pumpkins); });
        EXPECT_EQ(CPlayer::sharedPlayer()->getPumpkinNum(), c.pumpkins);
        auto* label = dynamic_cast<engine::ui::TextBMFont*>(panel->getRootPanel()->seekByName("BitmapLabel_18"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), std::to_string(c.pumpkins));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(CWinHallowmasActivityPanel::rewardOpen(k, c.pumpkins), c.open[k]) << k;
            ASSERT_NE(panel->getRedeemButton(k), nullptr);
            EXPECT_EQ(panel->getRedeemButton(k)->isTouchEnabled(), c.open[k]) << k;
        }
    }
    sent.clear();
    ASSERT_TRUE(driver->tapNode(panel->getRedeemButton(1)));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cmd, cmd::out::SeasonalExchange);
    EXPECT_EQ(sent[0].body.getChar(), 1);
    ASSERT_TRUE(driver->tapNode(panel->getRootPanel()->seekByName("Button_close")));
    EXPECT_FALSE(panel->isRunning());
}

}  // namespace
