// Big wins in the middle of automatic runs: auto-spin and free spins go on
// through several big-win panels without a tap, whatever the player's level.
#include "Classes/bonus/CFreeGameBalance.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using tmtest::SpinAnswer;

struct RunCase {
    const char* name;
    short level;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }


class BigWinRuns : public tmtest::BonusFixture, public ::testing::WithParamInterface<RunCase> {
protected:
    // Answers the spin in flight with a win of `times` the bet and waits for
    // the next request (or for the cycle to rest).
    bool answerAndWaitForTheNext(const SpinAnswer& a) {
        const size_t before = count(12);
        answerSpin(a);
        return driver->stepUntil([&] { return count(12) > before; }, 600);
    }
};

TEST_P(BigWinRuns, AutoSpinGoesOnThroughBigWins) {
    CPlayer::sharedPlayer()->setLevel(GetParam().level);
    ASSERT_NE(open(0), nullptr);
    CWinMenuBottom* bar = screen->getMenuBottom();
    ASSERT_NE(bar, nullptr);
    bar->startAutoTimes(5);
    ASSERT_EQ(count(12), 1u);
    const int bet = bar->getTotalBet();
    ASSERT_GT(bet, 0);
    SpinAnswer big;
    big.win = 6 * bet;
    for (int spin = 1; spin <= 4; ++spin) {
        SCOPED_TRACE(spin);
        ASSERT_TRUE(answerAndWaitForTheNext(big));
        EXPECT_EQ(bigWinCompletes, spin);
        EXPECT_FALSE(bar->getIsBigWin());
    }
    EXPECT_EQ(count(12), 5u);
}

TEST_P(BigWinRuns, FreeSpinsGoOnThroughBigWinsToTheirBalance) {
    CPlayer::sharedPlayer()->setLevel(GetParam().level);
    machineList({Entry{true, 4, [](CMessage& m) {
        m.setBool(true);   // free spins running
        m.setChar(3);      // left
    }}});
    ASSERT_NE(open(0), nullptr);
    // Entered during free spins: the first goes out at once.
    ASSERT_EQ(count(12), 1u);
    const int bet = screen->getMenuBottom()->getTotalBet();
    int total = 0;
    for (int left = 2; left >= 0; --left) {
        SCOPED_TRACE(left);
        SpinAnswer big;
        big.win = 25 * bet;
        big.pending = true;
        big.feature = 4;
        big.running = true;
        total += big.win;
        big.featureTotal = total;
        big.left = left;
        if (left > 0) {
            ASSERT_TRUE(answerAndWaitForTheNext(big));
        } else {
            answerSpin(big);
        }
    }
    EXPECT_EQ(count(12), 3u);
    // The run ends on its balance, whatever the last panel does.
    ASSERT_TRUE(driver->stepUntil([&] { return balanceEvents == 1; }, 900));
    EXPECT_EQ(count(201), 1u);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    if (GetParam().level <= BigWinPanel::kShareLevel) {
        EXPECT_TRUE(driver->stepUntil([] { return !BigWinPanel::sharedBigWinPanel()->isRunning(); }, 300));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BigWinRuns,
                         ::testing::Values(RunCase{"ClosesByItself", 3}, RunCase{"OffersSharing", 12}),
                         [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

} // namespace
