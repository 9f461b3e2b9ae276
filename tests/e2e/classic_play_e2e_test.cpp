// The classic list against the real server: a guest raised to level 25
// through the dev grant opens each of the four classic cards of the lobby
// (the package comes from the server), presses spin, and the answer is
// shown to the end with the screen back at rest (a drawn free-spin trigger
// plays its free spins to the summary first).
#include "tests/e2e/ClassicE2E.h"

#include <algorithm>

namespace {

using ClassicPlayE2E = e2e::ClassicE2E;

TEST_F(ClassicPlayE2E, EachClassicCardOpensItsScreenAndASpinIsShownToTheEnd) {
    startAtLevel25();
    for (int classic = 0; classic < 4; ++classic) {
        SCOPED_TRACE("classic " + std::to_string(classic));
        enterByCard(classic);
        CWinBaseSlot* s = screen(classic);
        const int spins = count(replies, cmd::in::ClassicSpin);
        const int before = count(requests, cmd::out::ClassicSpin);
        const int over = count(requests, cmd::out::FeatureOver);
        ASSERT_TRUE(tapSpin(classic));
        ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::ClassicSpin) > spins; }))
            << "no 1002 answer; 1002 sent " << count(requests, cmd::out::ClassicSpin) << ", state "
            << s->getSpinStatus() << ", bet " << s->getMenuBottom()->getTotalBet();
        // The spin is drawn: now and then it starts the free spins, which the
        // screen plays by itself, one request each, up to the summary's 201.
        const int freeSpins = s->isFreeSpinStart() ? s->getMachine()->getFreeSpinNum() : 0;
        if (freeSpins > 0) {
            ASSERT_TRUE(waitFor([&] {
                closeShownPanels();
                return count(requests, cmd::out::FeatureOver) > over && s->getSpinStatus() == SPIN_IDLE;
            }, 120)) << "the drawn free spins did not end, state " << s->getSpinStatus();
        } else {
            ASSERT_TRUE(waitIdle(s)) << "the spin stayed in state " << s->getSpinStatus();
        }
        EXPECT_EQ(count(requests, cmd::out::ClassicSpin) - before, 1 + freeSpins) << "free spins " << freeSpins;
    }
}

// The server's forced trigger (bonus icons on the middle row of reels 0 to
// 2) starts each machine's free spins; the screen plays them all by itself
// and its summary ends the feature with 201.
TEST_F(ClassicPlayE2E, ForcedFreeSpinsRunToTheSummaryOnEachMachine) {
    startAtLevel25();
    // The series: 8 on the multipliers, 5 on the four-row machines, 5, 7 or 9
    // for 3, 4 or 5 bonus icons on the vampires (the forced three and maybe a
    // drawn one).
    const std::vector<int> series[] = {{5, 7, 9}, {8}, {5}, {5}};
    for (int classic = 0; classic < 4; ++classic) {
        SCOPED_TRACE("classic " + std::to_string(classic));
        enterByCard(classic);
        CWinBaseSlot* s = screen(classic);
        CMessage force;
        force.setCmdId(200);
        force.setBool(false);
        force.setBool(true);
        force.setBool(false);
        force.setBool(false);
        const int forced = count(replies, 200);
        CMessageSend::sharedMessageSend()->sendMsg(force);
        ASSERT_TRUE(waitFor([&] { return count(replies, 200) > forced; }));
        const int before = count(requests, cmd::out::ClassicSpin);
        const int over = count(requests, cmd::out::FeatureOver);
        const int answers = count(replies, cmd::in::ClassicSpin);
        ASSERT_TRUE(tapSpin(classic));
        ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::ClassicSpin) > answers; }));
        const int length = s->getMachine()->getFreeSpinNum();
        EXPECT_NE(std::find(series[classic].begin(), series[classic].end(), length), series[classic].end()) << length;
        EXPECT_TRUE(s->isFreeSpinStart());
        ASSERT_TRUE(waitFor([&] {
            closeShownPanels();
            return count(requests, cmd::out::FeatureOver) > over && s->getSpinStatus() == SPIN_IDLE;
        }, 120)) << "state " << s->getSpinStatus() << ", spins " << count(requests, cmd::out::ClassicSpin) - before;
        EXPECT_EQ(count(requests, cmd::out::ClassicSpin) - before, 1 + length);
        EXPECT_FALSE(s->getMachine()->getIsFreeSpin() && s->getMachine()->getFreeSpinNum() > 0);
        EXPECT_FALSE(CWinDesktop::sharedWinDesktop()->isScreenLocked());
    }
}

}  // namespace
