// The first video machine's mini-games played by taps from its selector or
// from the machine's stored state, with the server's replies delivered:
// the captain's drink and its bottle wheel, the octopus and the banshee
// that may lead to the navy attack, and the wild panel.
#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CWinBanShee.h"
#include "Classes/bonus/CWinCaptainDrinkGame.h"
#include "Classes/bonus/CWinFireBox.h"
#include "Classes/bonus/CWinNavyAttackPirate.h"
#include "Classes/bonus/CWinOctopusAttackGame.h"
#include "Classes/bonus/CWinRotateBottle.h"
#include "Classes/bonus/CWinWild.h"
#include "Classes/machine/show/CMachineShow.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Text.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

namespace {

using tmtest::pickLeftReply;
using tmtest::SpinAnswer;

// Plays five mini-games and the wild panel by taps and hand-made replies. A test gets into a game
// either with pickKind(), which goes through the selector, or by filling the stored state with
// machineList() before open(). From there each step is a tap, a check of the request and a reply;
// the tap has to come first, because a reply nobody waits for is ignored. Scores follow the total
// in the reply and not a sum kept by the window. A game that ends the bonus closes through
// backOnTheMachine(); one that leads on carries its total to the next window.
class FirstMachineGames : public tmtest::BonusFixture {
protected:
    // A spin that opens the selector with these kinds; box 1 picked.
    void pickKind(int kind) {
        // A failed ASSERT leaves only this helper, not the test, so callers still assert that the
        // window they want is running.
        ASSERT_TRUE(open(0) && tapSpin());
        SpinAnswer trigger;
        trigger.pending = true;
        trigger.feature = 0;
        // Box 1 reads the first entry; the others hold 4, so a tap on the wrong box would not open
        // the game asked for.
        trigger.choices = {static_cast<uint8_t>(kind), 4, 4, 4};
        answerSpin(trigger);
        CWinFireBox* box = CWinFireBox::sharedWinFireBox();
        ASSERT_TRUE(driver->stepUntil([box] { return box->isRunning(); }, 120));
        ASSERT_TRUE(driver->tapNode(box->getBox(1)));
        tmtest::dispatch(tmtest::pickReply(13, kind, 0));
    }
    bool until(std::function<bool()> pred, unsigned frames = 30 * 10) { return driver->stepUntil(pred, frames); }
    // The balance of `board` closes: the player is back on the machine.
    void backOnTheMachine(CBonusBoard* board, int total) {
        EXPECT_FALSE(screen->getMenuBottom()->isVisible()) << "the bar is out of the board's way";
        // The balance comes after the game's own ending has played, so it is waited for and not
        // read at once.
        ASSERT_TRUE(until([board] { return board->getBalance() != nullptr; }));
        EXPECT_EQ(board->getBalance()->getTotal(), total);
        EXPECT_EQ(board->getBalance()->getBalanceType(), BALANCE_MACHINE_FIRST);
        ASSERT_TRUE(until([this] { return balanceEvents == 1; }));
        EXPECT_FALSE(board->isRunning());
        EXPECT_EQ(count(201), 1u);
        EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
        EXPECT_TRUE(screen->getMenuBottom()->isVisible()) << "the bar is back for the next spin";
    }
    // Payload of the wheel's answer in wire order: stop place, label, bet and total, in 1, 1, 2
    // and 4 bytes. The order and the widths are the contract with the reader, since no field is
    // tagged.
    static std::string reply15(int stop, int label, int bet, int total) {
        return tmtest::replyBytes(15, [&](CMessage& m) {
            m.setChar(static_cast<char>(stop));
            m.setChar(static_cast<char>(label));
            m.setShort(static_cast<short>(bet));
            m.setInt(total);
        });
    }
    // selectNum is the number of shots made including this one, 1 to 4 in these tests; win is this
    // shot's coins and total the whole bonus so far.
    static std::string reply18(int point, int multiplier, int win, int selectNum, int total) {
        return tmtest::replyBytes(18, [&](CMessage& m) {
            m.setChar(static_cast<char>(point));
            m.setChar(static_cast<char>(multiplier));
            m.setInt(win);
            m.setChar(static_cast<char>(selectNum));
            m.setInt(total);
        });
    }
    static std::string atlasText(engine::ui::Widget* roulette, const std::string& name) {
        // A missing roulette, a missing label or a widget of another type gives an empty string,
        // so the comparison fails instead of the test crashing.
        auto* a = roulette ? dynamic_cast<engine::ui::TextAtlas*>(roulette->seekByName(name)) : nullptr;
        return a ? a->getString() : "";
    }
};

TEST_F(FirstMachineGames, TheCaptainsDrinkPaysCoinsOpensTheWheelAndEndsOnItsBalance) {
    pickKind(1);
    CWinCaptainDrinkGame* board = CWinCaptainDrinkGame::sharedWinCaptainDrink();
    ASSERT_TRUE(until([board] { return board->isRunning(); }));
    EXPECT_FALSE(CWinFireBox::sharedWinFireBox()->isRunning());
    ASSERT_EQ(board->getPickableItems().size(), 20u);

    // Coins: the cannon goes, the score shows the server's total, shoot again.
    ASSERT_TRUE(driver->tapNode(board->getCannon(3)));
    ASSERT_EQ(count(14), 1u);
    EXPECT_EQ(lastRequestBytes(14).back(), 3);
    EXPECT_TRUE(board->getPickableItems().empty());
    // The third number is the outcome: 0 pays coins, 2 brings the bottle and 1 ends the bonus. The
    // last is the total, which the score takes.
    tmtest::dispatch(tmtest::itemReply(14, 3, 0, 250, 250));
    EXPECT_FALSE(board->getCannon(3)->isVisible());
    EXPECT_EQ(board->getScorePanel()->getTarget(), 250);
    EXPECT_EQ(board->getPickableItems().size(), 19u);

    // The bottle: the wheel opens once the angry captain has played.
    ASSERT_TRUE(driver->tapNode(board->getCannon(7)));
    tmtest::dispatch(tmtest::itemReply(14, 7, 2, 0, 250));
    CWinRotateBottle* wheel = CWinRotateBottle::sharedPtr();
    ASSERT_TRUE(until([wheel] { return wheel->isRunning(); }));
    // The wheel is the board's sibling and not its child; the board stays on show under it and
    // gets the total back.
    EXPECT_EQ(wheel->getParent(), board->getParent());
    EXPECT_EQ(findBonusOnShow(board->getParent()), static_cast<CBonusPickable*>(wheel));
    EXPECT_EQ(wheel->getScorePanel()->getTarget(), 250);
    auto spin = wheel->getPickableItems();
    ASSERT_EQ(spin.size(), 1u);
    ASSERT_TRUE(driver->tapNode(spin[0].widget));
    ASSERT_EQ(count(15), 1u);
    EXPECT_EQ(lastRequestBytes(15).size(), 8u) << "request 15 has no payload";
    tmtest::dispatch(reply15(3, 5, 2, 4750));
    engine::ui::Widget* roulette = wheel->getHighlight()->seekByName("Panel_rotate");
    EXPECT_EQ(atlasText(roulette, "AtlasLabel_1"), "9750");
    EXPECT_EQ(atlasText(roulette, "AtlasLabel_show_8"), "500");
    // The frame walks every 10 frames; the roulette never before frame 140.
    while (!wheel->isRouletteRunning()) {
        // Ends the loop if the roulette never starts; without it the test would hang.
        ASSERT_LT(wheel->getFrameCounter(), 1000);
        driver->stepFrames(1);
    }
    EXPECT_GE(wheel->getFrameCounter(), 140);
    // 3 is the stop sent in the reply, so the frame has halted where the server said.
    EXPECT_EQ(wheel->getCursor(), 3);
    ASSERT_TRUE(until([wheel] { return wheel->isStopped(); }, 30 * 20));
    EXPECT_EQ(wheel->getShownLabel(), 5);
    EXPECT_GT(wheel->getStepInterval(), 7);
    ASSERT_TRUE(until([wheel] { return !wheel->isRunning(); }, 30 * 3));
    EXPECT_EQ(board->getScorePanel()->getTarget(), 4750) << "the wheel's total handed back";
    // 20 cannons less the two shot, 3 and 7.
    EXPECT_EQ(board->getPickableItems().size(), 18u);

    // The end: the captain laughs, then the balance, once.
    ASSERT_TRUE(driver->tapNode(board->getCannon(12)));
    // Outcome 1 pays nothing itself, so the balance has to show the 4750 already on the score.
    tmtest::dispatch(tmtest::itemReply(14, 12, 1, 0, 4750));
    backOnTheMachine(board, 4750);
}

TEST_F(FirstMachineGames, ReEnteringTheCaptainsDrinkOpensTheWheelOverTheRebuiltBoard) {
    // The stored board holds 3000 won and cannons 2 and 5 already shot, so those two must be
    // hidden and both windows open on 3000.
    machineList({Entry{true, 1, tmtest::storedBoard(3000, {{2, 1}, {5, 20}}, 20, true)}});
    ASSERT_NE(open(0), nullptr);
    CWinCaptainDrinkGame* board = CWinCaptainDrinkGame::sharedWinCaptainDrink();
    CWinRotateBottle* wheel = CWinRotateBottle::sharedPtr();
    // Five frames leave little room for the captain to play first: on re-entry the wheel opens
    // right after the board.
    ASSERT_TRUE(until([wheel] { return wheel->isRunning(); }, 5));
    ASSERT_TRUE(board->isRunning());
    EXPECT_FALSE(board->getCannon(2)->isVisible());
    EXPECT_FALSE(board->getCannon(5)->isVisible());
    EXPECT_TRUE(board->getCannon(4)->isVisible());
    EXPECT_EQ(board->getScorePanel()->getTarget(), 3000);
    EXPECT_EQ(wheel->getScorePanel()->getTarget(), 3000);
    EXPECT_EQ(findBonusOnShow(screen->getParent()), static_cast<CBonusPickable*>(wheel));
    // The bottle's cannon shows the bottle picture at its place.
    bool bottle = false;
    // The picture is found by its file and by the x it shares with cannon 5, so one placed at
    // another x does not count.
    for (engine::Node* n : board->seek("Panel_cann")->getChildren())
        if (auto* s = dynamic_cast<engine::Sprite*>(n))
            bottle = bottle || (s->getFileName() == CWinCaptainDrinkGame::kBottlePicture &&
                                s->getPosition().x == board->getCannon(5)->getPosition().x);
    EXPECT_TRUE(bottle);
    // The wheel takes the tap, not the board below it; the machine's bar is
    // out of the way.
    ASSERT_TRUE(driver->tapNode(wheel->getPickableItems().at(0).widget));
    EXPECT_EQ(count(15), 1u);
    driver->stepFrames(2);
    EXPECT_FALSE(screen->getMenuBottom()->isVisible());
}

TEST_F(FirstMachineGames, AWheelReplyOutsideItsBottlesOrLabelsStillEndsTheWheel) {
    pickKind(1);
    CWinCaptainDrinkGame* board = CWinCaptainDrinkGame::sharedWinCaptainDrink();
    ASSERT_TRUE(until([board] { return board->isRunning(); }));
    // Opens the wheel directly with 100 to start from, without a bottle reply first; it is on show
    // as soon as the call returns.
    board->goBottleGame(100);
    CWinRotateBottle* wheel = CWinRotateBottle::sharedPtr();
    ASSERT_TRUE(wheel->isRunning());
    ASSERT_TRUE(driver->tapNode(wheel->getPickableItems().at(0).widget));
    // Stop 9 and label 0 give the wheel no place to halt, but the total of 900 is good and must
    // still reach the board.
    tmtest::dispatch(reply15(9, 0, 1, 900));
    ASSERT_TRUE(until([wheel] { return !wheel->isRunning(); }, 30 * 3));
    EXPECT_EQ(board->getScorePanel()->getTarget(), 900);
}

TEST_F(FirstMachineGames, TheOctopusLeadsToTheNavyAttackWhoseFemaleWaveEndsTheBonus) {
    pickKind(2);
    CWinOctopusAttackGame* octopus = CWinOctopusAttackGame::sharedPtr();
    ASSERT_TRUE(until([octopus] { return octopus->isRunning(); }));
    EXPECT_EQ(octopus->getPicksLeft(), 5);
    ASSERT_EQ(octopus->getPickableItems().size(), 8u);
    // A freed captive: coins, the tentacle brings a new one, pick again.
    ASSERT_TRUE(driver->tapNode(octopus->getCaptive(4)));
    EXPECT_EQ(lastRequestBytes(17).back(), 4) << "rover_4 sends 4";
    // In order: captive 4, outcome 0 for coins, 300 won, 4 picks left, total 300.
    tmtest::dispatch(pickLeftReply(17, 4, 0, 300, 4, 300));
    EXPECT_EQ(octopus->getCountDown()->getChildrenCount(), 4u);
    // Unlike the cannons a captive is replaced, so the count returns to 8 once the new one has
    // come.
    ASSERT_TRUE(until([octopus] { return octopus->getPickableItems().size() == 8u; }, 30 * 4));
    EXPECT_EQ(octopus->getScorePanel()->getTarget(), 300);
    // The pirate: 2 s later the navy attack is on, the octopus gone.
    ASSERT_TRUE(driver->tapNode(octopus->getCaptive(6)));
    // Outcome 9 leads on to the navy attack even though 3 picks are left.
    tmtest::dispatch(pickLeftReply(17, 6, 9, 0, 3, 300));
    CWinNavyAttackPirate* navy = CWinNavyAttackPirate::sharedPtr();
    ASSERT_TRUE(until([navy] { return navy->isRunning(); }, 30 * 3));
    EXPECT_FALSE(octopus->isRunning());
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_NONE)
        << "the octopus left for the navy, not for the machine";
    EXPECT_EQ(navy->getScorePanel()->getTarget(), 300);
    EXPECT_EQ(navy->getPickableItems().size(), 6u);

    int total = 300;
    for (int shot = 1; shot <= 3; ++shot) {
        ASSERT_TRUE(until([navy] { return !navy->getPickableItems().empty(); }, 30 * 3)) << shot;
        ASSERT_TRUE(driver->tapNode(navy->getPickableItems()[0].widget));
        total += 100;
        // getPickedTag() gives the point just tapped, so the reply names the same one. Totals run
        // 400, 500, 600.
        tmtest::dispatch(reply18(navy->getPickedTag(), 0, 100, shot, total));
    }
    // Both conditions are needed: the wave can change before its pirates are on offer, and the
    // loop's last shot leaves the first wave still falling.
    ASSERT_TRUE(until([navy] { return navy->isFemaleWave() && !navy->getPickableItems().empty(); }, 30 * 4));
    auto females = navy->getPickableItems();
    ASSERT_EQ(females.size(), 3u);
    EXPECT_EQ(females[0].tag, 3);
    EXPECT_EQ(females[2].tag, 5);
    ASSERT_TRUE(driver->tapNode(females[1].widget));
    // Point 4 is the second of the females. 1200 on top of 600 makes 1800, and multiplier 3 picks
    // the x3.png checked below.
    tmtest::dispatch(reply18(4, 3, 1200, 4, 1800));
    auto* times = dynamic_cast<engine::Sprite*>(navy->getRoot()->getChildByName("multiplier"));
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(times->getFileName(), "ui/navyAttackPirate/x3.png");
    backOnTheMachine(navy, 1800);
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_MACHINE_FIRST);
}

TEST_F(FirstMachineGames, TheOctopusWithNoPicksLeftWithdrawsWithoutTheFork) {
    pickKind(2);
    CWinOctopusAttackGame* octopus = CWinOctopusAttackGame::sharedPtr();
    ASSERT_TRUE(until([octopus] { return octopus->isRunning(); }));
    ASSERT_TRUE(driver->tapNode(octopus->getCaptive(1)));
    // The outcome is plain coins; it is the 0 picks left that ends the game. The balance takes 880
    // from the reply, although this test won only 80.
    tmtest::dispatch(pickLeftReply(17, 1, 0, 80, 0, 880));
    EXPECT_TRUE(octopus->isEnding());
    EXPECT_TRUE(octopus->getPickableItems().empty());
    EXPECT_EQ(octopus->getRoot()->getChildByName("ForkEffect"), nullptr);
    backOnTheMachine(octopus, 880);
}

TEST_F(FirstMachineGames, TheBansheesDoorsPayUntilThePirateLeadsToTheNavy) {
    pickKind(3);
    CWinBanShee* banshee = CWinBanShee::sharedPtr();
    ASSERT_TRUE(until([banshee] { return banshee->isRunning(); }));
    EXPECT_EQ(banshee->getDoorTimes(), 5);
    ASSERT_TRUE(driver->tapNode(banshee->getDoor(2)));
    EXPECT_EQ(lastRequestBytes(19).back(), 2);
    EXPECT_TRUE(banshee->getPickableItems().empty());
    tmtest::dispatch(pickLeftReply(19, 2, 3, 500, 4, 500));
    // The continue value is updated with the score because it is what the navy attack receives
    // later.
    EXPECT_EQ(banshee->getContinueValue(), 500);
    EXPECT_EQ(banshee->getScorePanel()->getTarget(), 500);
    ASSERT_TRUE(until([banshee] { return banshee->getPickableItems().size() == 6u; }, 30 * 4))
        << "the door shuts and every door is live again";
    ASSERT_TRUE(driver->tapNode(banshee->getDoor(0)));
    // Outcome 7 is the banshee's way to the navy attack; the octopus uses 9 for the same.
    tmtest::dispatch(pickLeftReply(19, 0, 7, 0, 3, 500));
    CWinNavyAttackPirate* navy = CWinNavyAttackPirate::sharedPtr();
    ASSERT_TRUE(until([navy] { return navy->isRunning(); }, 30 * 3));
    EXPECT_FALSE(banshee->isRunning());
    EXPECT_EQ(navy->getContinueValue(), 500);
}

TEST_F(FirstMachineGames, TheBansheeEndsTheBonusOnItsBalance) {
    pickKind(3);
    CWinBanShee* banshee = CWinBanShee::sharedPtr();
    ASSERT_TRUE(until([banshee] { return banshee->isRunning(); }));
    ASSERT_TRUE(driver->tapNode(banshee->getDoor(5)));
    // Outcome 6 ends the bonus at once, with 4 picks still left.
    tmtest::dispatch(pickLeftReply(19, 5, 6, 0, 4, 1500));
    backOnTheMachine(banshee, 1500);
}

TEST_F(FirstMachineGames, ReEnteringTheNavyAttackPastTheMaleWaveShowsTheFemales) {
    machineList({Entry{true, 5, [](CMessage& m) {
        // Three shots are on record, the length of the first wave, so the window opens straight on
        // the second.
        m.setChar(3);
        m.setShort(2100);
    }}});
    ASSERT_NE(open(0), nullptr);
    CWinNavyAttackPirate* navy = CWinNavyAttackPirate::sharedPtr();
    ASSERT_TRUE(navy->isRunning());
    EXPECT_TRUE(navy->isFemaleWave());
    EXPECT_EQ(navy->getScorePanel()->getTarget(), 2100);
    EXPECT_EQ(navy->getPickableItems().size(), 3u);
}

// The entry's own score holds 16 bits; the total the server sends after the
// list is the one the score shows.
TEST_F(FirstMachineGames, ReEnteringTheNavyAttackShowsTheWholeTotal) {
    machineList({Entry{true, 5, [](CMessage& m) {
        m.setChar(1);
        m.setShort(32767);
    }}});
    // Has to be set before open(), which builds the window and its score from the record.
    record(0)->setFreeGameTotalScore(123456);
    ASSERT_NE(open(0), nullptr);
    CWinNavyAttackPirate* navy = CWinNavyAttackPirate::sharedPtr();
    ASSERT_TRUE(navy->isRunning());
    EXPECT_EQ(navy->getScorePanel()->getTarget(), 123456);
}

// Replies that come back faster than the pirates fall and land: a falling
// pirate, a male after the third shot and any point after the female shot
// are never offered, and tapping them sends nothing the server would
// refuse (a male point in the female wave, a pick after the end).
TEST_F(FirstMachineGames, TheNavyAttackOffersOnlyWhatTheServerTakesWhateverThePaceOfTheReplies) {
    machineList({Entry{true, 5, [](CMessage& m) {
        m.setChar(0);
        m.setShort(300);
    }}});
    ASSERT_NE(open(0), nullptr);
    CWinNavyAttackPirate* navy = CWinNavyAttackPirate::sharedPtr();
    ASSERT_TRUE(navy->isRunning());
    ASSERT_TRUE(until([navy] { return navy->getPickableItems().size() == 6u; }, 30));
    auto offered = [navy](int tag) {
        for (const auto& item : navy->getPickableItems())
            if (item.tag == tag) return true;
        return false;
    };
    // Three male shots, each answered within the frame of its tap.
    int total = 300;
    for (int shot = 1; shot <= 3; ++shot) {
        // Shot 1 goes to point 0, shot 2 to point 1 and shot 3 to point 2, with no extra frames in
        // between to let a pirate finish falling.
        const int point = shot - 1;
        ASSERT_TRUE(driver->tapNode(navy->getPoint(point))) << shot;
        total += 100;
        tmtest::dispatch(reply18(point, 0, 100, shot, total));
        for (int down = 0; down <= point; ++down) EXPECT_FALSE(offered(down)) << "shot " << shot << " point " << down;
    }
    ASSERT_EQ(count(18), 3u);
    // The males fall and fade, the females land: nothing before them, only
    // them after.
    // Taps are handled at the start of the next frame, before its timers.
    auto tapEveryPoint = [this, navy] {
        // Taps the screen at each point's centre without asking what is offered, so points that
        // are hidden or blocked are tried too.
        for (int n = 0; n < CWinNavyAttackPirate::kPoints; ++n)
            driver->tap(engine::test::HeadlessDriver::worldCenterOf(navy->getPoint(n)));
    };
    for (int frame = 0; frame < 30 * 3 && !navy->isFemaleWave(); ++frame) {
        ASSERT_TRUE(navy->getPickableItems().empty()) << "frame " << frame;
        tapEveryPoint();
        driver->stepFrames(1);
        // Read after the step, because that is when the taps of this round have been handled.
        ASSERT_EQ(count(18), 3u) << "a pick between the waves, frame " << frame;
    }
    ASSERT_TRUE(navy->isFemaleWave());
    driver->stepFrames(1);
    std::vector<int> tags;
    for (const auto& item : navy->getPickableItems()) tags.push_back(item.tag);
    EXPECT_EQ(tags, (std::vector<int>{3, 4, 5}));
    // The female shot ends the bonus: nothing is offered or sent until the
    // balance, whatever was still to come.
    ASSERT_TRUE(driver->tapNode(navy->getPoint(4)));
    // Three shots took 300 to 600, so the total sent here is 2600; the balance must show the same.
    tmtest::dispatch(reply18(4, 5, 2000, 4, total + 2000));
    for (int frame = 0; frame < 30 * 3 && !navy->getBalance(); ++frame) {
        ASSERT_TRUE(navy->getPickableItems().empty()) << "frame " << frame;
        tapEveryPoint();
        driver->stepFrames(1);
        ASSERT_EQ(count(18), 4u) << "a pick after the end, frame " << frame;
    }
    backOnTheMachine(navy, total + 2000);
}

TEST_F(FirstMachineGames, ReEnteringTheOctopusKeepsItsTotalAndPicksLeft) {
    // The octopus stores a 4-byte total and then the picks left, unlike the navy attack with its
    // shot count first and a 2-byte score.
    machineList({Entry{true, 2, [](CMessage& m) {
        m.setInt(4200);
        m.setChar(3);
    }}});
    ASSERT_NE(open(0), nullptr);
    CWinOctopusAttackGame* octopus = CWinOctopusAttackGame::sharedPtr();
    ASSERT_TRUE(octopus->isRunning());
    EXPECT_FALSE(CWinFireBox::sharedWinFireBox()->isRunning()) << "not the selector";
    EXPECT_EQ(octopus->getPicksLeft(), 3);
    EXPECT_EQ(octopus->getScorePanel()->getTarget(), 4200);
    EXPECT_EQ(octopus->getCountDown()->getChildrenCount(), 3u);
}

TEST_F(FirstMachineGames, ARepliedPickThatFailsOrIsRefusedLeavesTheBoardLive) {
    pickKind(1);
    CWinCaptainDrinkGame* board = CWinCaptainDrinkGame::sharedWinCaptainDrink();
    ASSERT_TRUE(until([board] { return board->isRunning(); }));
    ASSERT_TRUE(driver->tapNode(board->getCannon(0)));
    // Too short a reply: no outcome, the cannon may be shot again.
    tmtest::dispatch(tmtest::replyBytes(14, [](CMessage& m) { m.setChar(0); }));
    EXPECT_FALSE(board->isWaitingForReply());
    EXPECT_TRUE(board->getCannon(0)->isVisible());
    // The failed pick costs nothing: cannon 0 is among the 20 again.
    EXPECT_EQ(board->getPickableItems().size(), 20u);
    // A late reply once nothing is asked changes nothing.
    tmtest::dispatch(tmtest::itemReply(14, 0, 1, 0, 99));
    // Outcome 1 would have opened the balance, had a pick been waiting.
    EXPECT_EQ(board->getBalance(), nullptr);
}

TEST_F(FirstMachineGames, TheWildPanelRisesFiresAndTurnsTheCellsWild) {
    ASSERT_NE(open(0), nullptr);
    ASSERT_TRUE(CMachineShow::wildPanelOpener());
    CMachineShow::wildPanelOpener()(nullptr);
    CWinWild* wild = CWinWild::sharedPtr();
    ASSERT_TRUE(wild->isRunning());
    EXPECT_EQ(wild->getParent(), screen->getParent());
    EXPECT_EQ(wild->getCannons().size(), 5u);
    EXPECT_FLOAT_EQ(wild->getPanel()->getPositionY(), CWinWild::kLowY);
    driver->stepSeconds(0.6f);
    EXPECT_FLOAT_EQ(wild->getPanel()->getPositionY(), 0.f);
    // The cannons fire only after the panel has risen: not yet at 0.6 seconds, done by 1.6.
    EXPECT_FALSE(wild->hasFired());
    driver->stepSeconds(1.f);
    EXPECT_TRUE(wild->hasFired());
    EXPECT_TRUE(findBonusOnShow(screen->getParent()) == nullptr) << "nothing to pick";
    // No tap closes the panel; it leaves by itself within the limit.
    ASSERT_TRUE(until([wild] { return !wild->isRunning(); }, 30 * 5));
}

}  // namespace
