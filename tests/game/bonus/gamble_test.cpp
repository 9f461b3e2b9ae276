// The double-up gamble on the video machines: opened by the bottom menu's
// gamble button after a win, the request of each guess button, the server's
// results (stake doubled or quadrupled, card history, loss), the paid retry,
// taking the win, and the window always letting the player back to the
// machine.
#include "Classes/bonus/CWinGameble.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinUnTouchLayer.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "engine/base/Value.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tmtest::SpinAnswer;

// Builds the answer to a guess, request 301. The stake is the new one after the guess, not the
// amount won, and is 0 on a loss. The price counts only when a retry is offered.
std::string resultReply(int stake, int card, bool lost, bool offered, int price) {
    return tmtest::replyBytes(301, [&](CMessage& m) {
        m.setInt(stake);
        m.setChar(static_cast<char>(card));
        m.setBool(lost);
        m.setBool(offered);
        m.setInt(price);
    });
}

// Builds the answer to a bought retry, request 303: 1 lets the player go on, 0 refuses. It carries
// no stake, so the window has to restore that itself.
std::string retryReply(int result) {
    return tmtest::replyBytes(303, [&](CMessage& m) { m.setChar(static_cast<char>(result)); });
}

// The digits a number widget shows, most significant first.
std::string digitsOf(const engine::Node* number) {
    // The widget keeps its lowest digit as the first child, so each digit goes in at the front:
    // children 0, 0, 0, 1 read as "1000". The digit itself is the character before ".png" in the
    // picture's name.
    std::string out;
    if (!number) return out;
    for (const engine::Node* n : number->getChildren()) {
        auto* digit = dynamic_cast<const engine::ui::ImageView*>(n);
        if (!digit || digit->getName() != "number_digit") continue;
        const std::string& file = digit->getTextureFile();
        const size_t dot = file.rfind(".png");
        // The dot must not be at the start, or there would be no character in front of it to read.
        if (dot != std::string::npos && dot > 0) out.insert(out.begin(), file[dot - 1]);
    }
    return out;
}

// The gamble window is one shared instance, reached through w(). A test opens it with openByTaps,
// taps a guess, and passes the server's result to answer, which returns once the window has
// finished reacting. The stake is then checked in three places: the machine's record, the window's
// score panel and the events gathered in scores.
class Gamble : public tmtest::BonusFixture {
protected:
    void SetUp() override {
        tmtest::BonusFixture::SetUp();
        CWinGameble::registerPanel();
        // Keeps each stake the window announces, in order, so that scores.back() is the latest.
        // The tests use it to see that the rest of the game is told as well.
        engine::EventBus::getInstance().observe(this, CWinGameble::kScoreEvent, [this](engine::Ref* o) {
            if (auto* v = dynamic_cast<engine::Integer*>(o)) scores.push_back(v->getValue());
        });
    }
    // Takes the shared window off first, so that no open gamble is carried into the next test.
    void TearDown() override {
        if (w()->getParent()) w()->removeFromParent();
        tmtest::BonusFixture::TearDown();
    }
    static CWinGameble* w() { return CWinGameble::sharedWinGameble(); }

    // A winning spin of `win` on the machine, then a tap on the gamble button.
    void openByTaps(int win, int machineIndex = 0) {
        // Opens a machine only when none is open, so a test can call this again in a loop and stay
        // on the same screen. The index matters only on the first call.
        if (!screen) {
            ASSERT_NE(open(machineIndex), nullptr);
        }
        ASSERT_TRUE(tapSpin());
        SpinAnswer a;
        a.win = win;
        answerSpin(a);
        engine::ui::Widget* gamble = screen->getMenuBottom()->seek("Button_gamble");
        // The button appears only some time after the winning answer, so the tap waits for it.
        ASSERT_TRUE(driver->stepUntil([gamble] { return engine::test::HeadlessDriver::isShown(gamble); }, 300));
        // Cleared before the tap, so request counts start with the opening of the gamble and leave
        // out the spin before it.
        sent.clear();
        ASSERT_TRUE(driver->tapNode(gamble));
        driver->stepFrames(1);
        ASSERT_TRUE(w()->isRunning());
    }
    // Finds anything in the bottom bar by name, not just buttons: the DoubleBet and QuadrupleBet
    // numbers and the history row are read through it too.
    engine::ui::Widget* button(const std::string& name) const {
        return engine::ui::Helper::seekWidgetByName(w()->getBottomBar(), name);
    }
    engine::ui::Widget* youLose(const std::string& name) const {
        return engine::ui::Helper::seekWidgetByName(w()->getYouLosePanel(), name);
    }
    // The result arrives; the card shows for a second, then the reaction ends.
    void answer(int stake, int card, bool lost, bool offered = false, int price = 0) {
        // Use this only while a guess is waiting for its answer: the window must start reacting at
        // once, or the ASSERT fails. Late replies are therefore sent with dispatch directly.
        tmtest::dispatch(resultReply(stake, card, lost, offered, price));
        ASSERT_TRUE(w()->isReacting());
        ASSERT_TRUE(driver->stepUntil([] { return !w()->isReacting(); }, 400));
    }
    std::vector<uint8_t> lastPayload(short id) const {
        // The first 8 bytes of a request come before its payload and are cut off. A request that
        // is missing or too short gives an empty result, which fails the comparison instead of
        // reading past the end.
        std::vector<uint8_t> b = lastRequestBytes(id);
        return b.size() >= 8 ? std::vector<uint8_t>(b.begin() + 8, b.end()) : std::vector<uint8_t>{};
    }
    std::string winText() const {
        auto* label = dynamic_cast<engine::ui::TextBMFont*>(
            screen->getMenuBottom()->seekUnder("Image_youwin_bg", "BitmapLabel_gold"));
        return label ? label->getString() : "";
    }
    // The player closes the alert a refusal or a failure put up.
    void closeAlert() {
        if (CWinAlertPanel::getSharedPtr()->getParent()) CWinAlertPanel::getSharedPtr()->removeFromParent();
    }
    std::vector<int> scores;
};

TEST_F(Gamble, EachGuessButtonSendsItsModeAndChoiceAndBlocksTheBoard) {
    struct Case {
        const char* button;
        uint8_t mode, choice;
    };
    // Mode 0 guesses a colour, with red 0 and black 1. Mode 1 guesses a suit, with the choices 0
    // to 3 alternating between black and red in the order of the buttons.
    const Case cases[] = {{"RedButton", 0, 0},  {"BlackButton", 0, 1},  {"BlackButton1", 1, 0},
                          {"RedButton1", 1, 1}, {"BlackButton2", 1, 2}, {"RedButton2", 1, 3}};
    ASSERT_NE(open(0), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The stake is set by hand and the window is added directly, without a spin. It must be in
        // the record before the window enters.
        record(0)->setTotalScore(500);
        screen->addChild(w());
        driver->stepFrames(1);
        sent.clear();
        ASSERT_TRUE(driver->tapNode(button(c.button)));
        EXPECT_EQ(lastPayload(301), (std::vector<uint8_t>{c.mode, c.choice}));
        EXPECT_TRUE(w()->isBlocked());
        // Blocked until the answer: a second tap sends nothing.
        driver->tapNode(button("RedButton"));
        EXPECT_EQ(count(301), 1u);
        // The window has to leave its parent before the next case can add it again. Coming back in
        // must also lift the block, or the next tap would send nothing.
        w()->removeFromParent();
    }
}

TEST_F(Gamble, AWonColourDoublesTheStakeASuitQuadruplesItAndTakingReturnsToTheMachine) {
    openByTaps(500);
    EXPECT_EQ(count(300), 1u);
    EXPECT_EQ(w()->getScorePanel()->getTarget(), 500);
    // The two numbers preview the next win: 500 times 2 and 500 times 4. They follow the stake, so
    // after it grows to 1000 they show 2000 and 4000.
    EXPECT_EQ(digitsOf(button("DoubleBet")), "1000");
    EXPECT_EQ(digitsOf(button("QuadrupleBet")), "2000");

    ASSERT_TRUE(driver->tapNode(button("RedButton")));
    answer(1000, 1, false);
    EXPECT_EQ(record(0)->getTotalScore(), 1000);
    EXPECT_EQ(w()->getScorePanel()->getTarget(), 1000);
    EXPECT_EQ(digitsOf(button("DoubleBet")), "2000");
    EXPECT_EQ(digitsOf(button("QuadrupleBet")), "4000");
    EXPECT_FALSE(w()->isBlocked());
    ASSERT_FALSE(scores.empty());
    EXPECT_EQ(scores.back(), 1000);

    ASSERT_TRUE(driver->tapNode(button("BlackButton2")));
    // A suit pays four times the stake, 1000 to 4000. The new stake comes from the reply.
    answer(4000, 2, false);
    EXPECT_EQ(scores.back(), 4000);
    // Both results are in the history in the order they came, card 1 and then card 2.
    EXPECT_EQ(record(0)->getGameble(), (std::vector<uint8_t>{1, 2}));

    ASSERT_TRUE(driver->tapPath("takeWin"));
    EXPECT_EQ(count(302), 1u);
    EXPECT_FALSE(w()->isRunning());
    // Back on the machine: the bar shows the stake taken and the next spin goes.
    EXPECT_EQ(winText(), "$4,000");
    EXPECT_TRUE(tapSpin());
    EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
}

TEST_F(Gamble, ALossWithAnOfferShowsThePriceAndABoughtRetryPlaysTheStakeAgain) {
    openByTaps(800);
    ASSERT_TRUE(driver->tapNode(button("BlackButton")));
    answer(0, 3, true, true, 4);
    ASSERT_TRUE(w()->isYouLoseShown());
    // The board is not blocked while the offer is open; the you-lose panel is what the player
    // deals with now.
    EXPECT_FALSE(w()->isBlocked());
    EXPECT_EQ(w()->getPriceLabel()->getString(), "4");

    // With 3 gems against a price of 4 the window itself stops the purchase, before any request.
    // With 9 it goes through.
    CPlayer::sharedPlayer()->setGem(3);  // short of the price: nothing is sent
    ASSERT_TRUE(driver->tapNode(youLose("Button_try_again")));
    EXPECT_EQ(count(303), 0u);
    CPlayer::sharedPlayer()->setGem(9);
    ASSERT_TRUE(driver->tapNode(youLose("Button_try_again")));
    driver->tapNode(youLose("Button_try_again"));
    EXPECT_EQ(count(303), 1u);  // bought once

    // The loss had put the stake at 0 and this reply names no amount, so the window must have
    // remembered the 800 from before the guess. The won guess after it then gives 1600.
    tmtest::dispatch(retryReply(1));
    EXPECT_FALSE(w()->isYouLoseShown());
    EXPECT_FALSE(w()->isBlocked());
    EXPECT_EQ(record(0)->getTotalScore(), 800);
    EXPECT_EQ(scores.back(), 800);
    ASSERT_TRUE(driver->tapNode(button("RedButton")));
    answer(1600, 1, false);
    EXPECT_EQ(scores.back(), 1600);
    EXPECT_TRUE(w()->isRunning());
}

TEST_F(Gamble, EveryWayOfLosingShowsZeroAndClosesASecondLater) {
    struct Case {
        const char* what;
        bool offered;
        const char* tap;  // on the you-lose panel
        int retryResult;  // -1: none
    };
    // Each row is a different way out of a loss: no offer at all, the two ways of declining, and a
    // retry that the server refuses. All must end the same.
    const Case cases[] = {{"no offer", false, nullptr, -1},
                          {"next time", true, "Button_next_time", -1},
                          {"close", true, "Button_close", -1},
                          {"retry refused", true, "Button_try_again", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openByTaps(300);
        // Well above the price of 2, so in the last case the retry does reach the server and the
        // refusal comes from its reply.
        CPlayer::sharedPlayer()->setGem(50);
        ASSERT_TRUE(driver->tapNode(button("RedButton")));
        answer(0, 0, true, c.offered, c.offered ? 2 : 0);
        if (c.tap) {
            ASSERT_TRUE(w()->isYouLoseShown());
            ASSERT_TRUE(driver->tapNode(youLose(c.tap)));
            // The test is for 0 and above, because 0 is a real result, the refusal, and only -1
            // means that no reply is sent.
            if (c.retryResult >= 0) tmtest::dispatch(retryReply(c.retryResult));
        }
        EXPECT_EQ(scores.back(), 0);
        // The window stays up for about a second after the loss and must take no guess in that
        // time, so the count of 301 stays at 1.
        EXPECT_TRUE(w()->isBlocked());
        driver->tapNode(button("RedButton"));
        EXPECT_EQ(count(301), 1u);
        driver->stepSeconds(1.1f);
        EXPECT_FALSE(w()->isRunning());
        EXPECT_EQ(record(0)->getTotalScore(), 0);
    }
}

TEST_F(Gamble, TheHistoryRowShowsTheLastFiveCardsOldestFirst) {
    openByTaps(100);
    // The history is already full, so card 3 pushes out the oldest: 0, 1, 2, 3, 0 becomes 1, 2, 3,
    // 0, 3.
    record(0)->setGambleHistory({0, 1, 2, 3, 0});
    ASSERT_TRUE(driver->tapNode(button("RedButton")));
    answer(200, 3, false);
    EXPECT_EQ(record(0)->getGameble(), (std::vector<uint8_t>{1, 2, 3, 0, 3}));
    engine::ui::Widget* row = button("history");
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->getChildren().size(), 5u);
    const char* expected[] = {"ui/gamble/a1.png", "ui/gamble/a2.png", "ui/gamble/a3.png", "ui/gamble/a0.png",
                              "ui/gamble/a3.png"};
    for (size_t i = 0; i < 5; ++i) {
        auto* pic = dynamic_cast<engine::ui::ImageView*>(row->getChildren()[i]);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->getTextureFile(), expected[i]) << i;
        // The cards stand 40 apart starting at -4, which gives -4, 36, 76, 116 and 156.
        EXPECT_FLOAT_EQ(pic->getPositionX(), static_cast<float>(i) * 40.f - 4.f);
    }
}

TEST_F(Gamble, AFailedOrRefusedRequestFreesTheBoardAndLateRepliesAreIgnored) {
    openByTaps(400);
    ASSERT_TRUE(driver->tapNode(button("RedButton")));
    ASSERT_TRUE(w()->isBlocked());
    // A failure arrives as message 400 with the id of the request that failed, here 301. The
    // refusal below is message 307 with a text. Either one has to free the board, or the player
    // could neither guess again nor leave.
    tmtest::dispatch(tmtest::replyBytes(400, [](CMessage& m) {
        m.setInt(-1);
        m.setInt(301);
    }));
    EXPECT_FALSE(w()->isBlocked());
    closeAlert();
    ASSERT_TRUE(driver->tapNode(button("BlackButton")));
    EXPECT_EQ(count(301), 2u);
    tmtest::dispatch(tmtest::replyBytes(307, [](CMessage& m) { m.setString("There is no win to gamble"); }));
    EXPECT_FALSE(w()->isBlocked());
    closeAlert();

    ASSERT_TRUE(driver->tapPath("takeWin"));
    EXPECT_FALSE(w()->isRunning());
    // Both replies come after the window has closed. The 2 s wait gives any delayed step time to
    // run, so a late reopening would be seen.
    tmtest::dispatch(resultReply(800, 1, false, false, 0));
    tmtest::dispatch(retryReply(1));
    driver->stepSeconds(2.f);
    EXPECT_FALSE(w()->isRunning());
    EXPECT_EQ(w()->getParent(), nullptr);
}

TEST_F(Gamble, AMachineWithoutAGambleSceneStillGoesOnAfterTheCard) {
    openByTaps(250, 3);
    // This machine has no such figure, so the end of the reaction must not depend on one. If it
    // did, answer() would wait in vain and the board would stay blocked.
    EXPECT_EQ(w()->getAngryRole(), nullptr);
    ASSERT_TRUE(driver->tapNode(button("RedButton")));
    answer(500, 1, false);
    EXPECT_FALSE(w()->isBlocked());
    ASSERT_TRUE(driver->tapNode(button("RedButton")));
    answer(0, 0, true);
    driver->stepSeconds(1.1f);
    EXPECT_FALSE(w()->isRunning());
}

}  // namespace
