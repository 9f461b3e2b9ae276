// A machine entered while its free game is unfinished: what the machine
// list (102) stored opens again above the screen.
#include "Classes/bonus/BonusGames.h"
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/bonus/CWinFireBox.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

namespace {

using tmtest::SpinAnswer;

// Each test stores an unfinished game, through machineList, a real spin or the machine's record,
// and then checks what returning brings: a window beside the screen, free spins on the screen
// itself, or nothing.
class Resume : public tmtest::BonusFixture {
protected:
    // The window added next to the screen, other than the screen itself.
    engine::Node* windowBesideTheScreen() const {
        // Gives the first neighbour of the screen, or null when there is no screen or it stands
        // alone. A test can so prove that no window was opened.
        engine::Node* parent = screen ? screen->getParent() : nullptr;
        if (!parent) return nullptr;
        for (engine::Node* n : parent->getChildren())
            if (n != screen.get()) return n;
        return nullptr;
    }
};

TEST_F(Resume, PendingSelectorOpensWithTheStoredBoxes) {
    // Feature 0 is the selector, and its stored state is the kinds of the four boxes. Box 3 below
    // gives kind 4, the third value written.
    machineList({Entry{true, 0, [](CMessage& m) {
        for (int k : {3, 1, 4, 2}) m.setChar(static_cast<char>(k));
    }}});
    ASSERT_NE(open(0), nullptr);
    CWinFireBox* box = CWinFireBox::sharedWinFireBox();
    ASSERT_TRUE(box->isRunning());
    EXPECT_EQ(box->getParent(), screen->getParent());
    // Opening the selector must not start spinning; the first request 12 goes out only after the
    // pick is answered.
    EXPECT_EQ(count(12), 0u);
    ASSERT_TRUE(driver->tapNode(box->getBox(3)));
    EXPECT_EQ(box->getBonusKind(), 4);
    tmtest::dispatch(tmtest::pickReply(13, 4, 8));
    ASSERT_TRUE(driver->stepUntil([&] { return freeSpinEvents == 1; }, 200));
    EXPECT_EQ(count(12), 1u);
    EXPECT_EQ(spinCounter(), "8");
}

TEST_F(Resume, APickAnsweredBeforeThePlayerLeftGoesOnWithItsFreeSpins) {
    CWinFireBox* box = CWinFireBox::sharedWinFireBox();
    ASSERT_NE(open(0), nullptr);
    ASSERT_TRUE(tapSpin());
    SpinAnswer trigger;
    trigger.pending = true;
    trigger.feature = 0;
    trigger.choices = {4, 4, 4, 4};
    answerSpin(trigger);
    ASSERT_TRUE(driver->stepUntil([box] { return box->isRunning(); }, 120));
    ASSERT_TRUE(driver->tapNode(box->getBox(1)));
    tmtest::dispatch(tmtest::pickReply(13, 4, 7));
    // Off to the lobby before the hand-over, and back.
    CWinDesktop::sharedWinDesktop()->changeGame(0);
    driver->stepFrames(1);
    EXPECT_FALSE(box->isRunning());
    // The spin that triggered the feature is already counted, so the check below looks for exactly
    // one more.
    const size_t spins = count(12);
    ASSERT_NE(open(0), nullptr);
    EXPECT_FALSE(box->isRunning());
    EXPECT_EQ(count(12), spins + 1);
    // The pick was answered before the player left, so it must not be sent again on return. The 7
    // spins start straight away.
    EXPECT_EQ(count(13), 1u);
    EXPECT_EQ(spinCounter(), "7");
}

TEST_F(Resume, AStoredGameThisClientHasNoWindowForEndsOnItsBalance) {
    // Feature 2 (a mini-game) with its total 4200 and choice, in a build
    // without that game.
    bonusgames::clearGames();
    // The stored total comes first, followed by the game's own data. The balance needs just that
    // total.
    machineList({Entry{true, 2, [](CMessage& m) {
        m.setInt(4200);
        m.setChar(3);
    }}});
    ASSERT_NE(open(0), nullptr);
    engine::Node* holder = windowBesideTheScreen();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->getChildren().size(), 1u);
    auto* balance = dynamic_cast<CFreeGameBalance*>(holder->getChildren()[0]);
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->getTotal(), 4200);
    // Closing the balance takes the holder off its parent and could free it. This reference keeps
    // it alive so that its parent can still be read.
    engine::RefPtr<engine::Node> keep(holder);
    ASSERT_TRUE(driver->stepUntil([&] { return balanceEvents == 1; }, 200));
    EXPECT_EQ(holder->getParent(), nullptr);
    EXPECT_EQ(count(201), 1u);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    EXPECT_NE(screen->getParent(), nullptr);
}

TEST_F(Resume, FreeSpinsWithSpinsLeftRestartOnTheScreen) {
    // Feature 4 is the free spins, stored as whether they are running and how many are left. One
    // spin goes out on entry while the counter still shows the full 5.
    machineList({Entry{true, 4, [](CMessage& m) {
        m.setBool(true);
        m.setChar(5);
    }}});
    ASSERT_NE(open(0), nullptr);
    EXPECT_EQ(windowBesideTheScreen(), nullptr);
    EXPECT_EQ(count(12), 1u);
    EXPECT_EQ(spinFace(), "ui/menu_bottom/free.png");
    EXPECT_EQ(spinCounter(), "5");
}

TEST_F(Resume, FreeSpinsWhoseBalanceNeverClosedEndOnIt) {
    struct Case {
        const char* name;
        bool running;
        int left;
        // Only one mix calls for a window: spins that are marked as running with none left, where
        // just the balance is still due. With spins left the screen plays on, and when not running
        // there is nothing to show.
        bool balance;
    } cases[] = {{"spins left", true, 3, false}, {"none left", true, 0, true}, {"not running", false, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMachine* machine = record(1);
        machine->setIsFreeGame(true);
        machine->setFreeGameIndex(4);
        machine->setIsFreeSpin(c.running);
        machine->setFreeSpinNum(static_cast<uint8_t>(c.left));
        machine->setFreeGameTotalScore(900);
        // Asks for the window directly, without entering the machine, so the record set above is
        // all that decides the outcome.
        engine::RefPtr<engine::Node> window(openFreeGameWindow(1, 4, machine));
        ASSERT_EQ(window != nullptr, c.balance);
        if (!window) continue;
        auto* balance = dynamic_cast<CFreeGameBalance*>(window->getChildren().at(0));
        ASSERT_NE(balance, nullptr);
        EXPECT_EQ(balance->getBalanceType(), BALANCE_MACHINE_SECOND);
        EXPECT_EQ(balance->getTotal(), 900);
    }
}

} // namespace
