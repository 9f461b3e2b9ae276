// The player record's derived values: ladders from the login's divisors,
// the auto-spin allowance, the highest affordable bet, the timed-bonus
// countdown, and what a login reply starts (friends request, one timer).
#include "Classes/data/CPlayer.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "tests/game/support/ReplyBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A login record with the given level, coins, divisors, ladder and unlock levels.
CMessage loginRecord(short level, int coins, unsigned char classicDiv, short ninjaDiv,
                     const std::vector<int>& ladder, const std::vector<int>& autoSpin,
                     int collectSeconds = 600) {
    // Parameters not taken here keep the defaults of LoginRecord. The last one, collectSeconds, is
    // 600 unless a test needs its own countdown.
    tmtest::LoginRecord r;
    r.level = level;
    r.coins = coins;
    r.classicDivisor = classicDiv;
    r.fourRowDivisor = ninjaDiv;
    r.ladder = ladder;
    r.autoSpinLevels = autoSpin;
    r.collectSeconds = collectSeconds;
    return r.message();
}

// A parsed login leaves a repeating timer with the engine, so the Director is reset on both sides
// of each test. The player itself is shared and is not reset here, so each test sets or parses the
// values it compares.
class PlayerDerived : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        engine::Director::getInstance()->reset();
    }
    void TearDown() override { engine::Director::getInstance()->reset(); }
};

// Expects a player that has parsed no login in this process, since an earlier login would have
// replaced these ladders. The two default ladders stand 5 to 4, rung by rung: 2500 against 2000,
// 1250000 against 1000000.
TEST_F(PlayerDerived, DefaultsBeforeTheFirstLogin) {
    CPlayer* p = CPlayer::sharedPlayer();
    EXPECT_EQ(p->getClassicTotalBet(), (std::vector<int>{2500, 5000, 12500, 25000, 50000, 100000,
                                                          125000, 250000, 500000, 1000000, 1250000}));
    EXPECT_EQ(p->getNinjaTotalBet(), (std::vector<int>{2000, 4000, 10000, 20000, 40000, 80000,
                                                        100000, 200000, 400000, 800000, 1000000}));
    EXPECT_TRUE(p->getTotalBet().empty());
    EXPECT_TRUE(p->getAutoSpin().empty());
    EXPECT_EQ(p->getCollectTimeVec(),
              (std::vector<short>{600, 1200, 1800, 1800, 3600, 3600, 5400, 5400, 7200}));
    EXPECT_EQ(p->getId(), 0);
    // -1 is the reading for no countdown running, which differs from 0 seconds left.
    EXPECT_EQ(p->getCollectBonusTime(), -1);
    EXPECT_EQ(p->getMaxAutoSpin(), 5);
}

// A classic rung is rung / divisor * 10 and a four-row rung is rung / divisor * 100, both in
// integers. 1000 / 3 gives 333 and then 33300, where multiplying first would give 33333. 999 / 2
// gives 499 and 4990, 999 / 25 gives 39 and 3900, and 7 / -2 truncates towards zero to -3 and
// -300.
TEST_F(PlayerDerived, LaddersFollowTheDivisorsWithTruncatingDivisionFirst) {
    struct Case {
        unsigned char classicDiv;
        short ninjaDiv;
        std::vector<int> ladder, classic, ninja;
    } cases[] = {
        {4, 3, {1000, 5000}, {2500, 12500}, {33300, 166600}},
        {2, 25, {500, 999}, {2500, 4990}, {2000, 3900}},
        {3, -2, {7}, {20}, {-300}},
        // A zero divisor would divide by zero: the rung reads 0 instead.
        {0, 0, {1000}, {0}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classicDiv);
        CMessage m = loginRecord(1, 0, c.classicDiv, c.ninjaDiv, c.ladder, {});
        CPlayer::sharedPlayer()->parse(&m);
        EXPECT_EQ(CPlayer::sharedPlayer()->getTotalBet(), c.ladder);
        EXPECT_EQ(CPlayer::sharedPlayer()->getClassicTotalBet(), c.classic);
        EXPECT_EQ(CPlayer::sharedPlayer()->getNinjaTotalBet(), c.ninja);
        // Parsing must not read past the end of the record it was given.
        EXPECT_FALSE(m.isOverrun());
    }
}

TEST_F(PlayerDerived, SetGoldKeepsThePreviousBalance) {
    CPlayer* p = CPlayer::sharedPlayer();
    p->setGold(800);
    p->setGold(500);
    EXPECT_EQ(p->getNowGold(), 500);
    EXPECT_EQ(p->getLastGold(), 800);
    EXPECT_EQ(p->getGold(), 500);
}

// The count is the number of unlock levels at or below the player's level, so level 10 against 5,
// 10, 20 counts two. That count picks the allowance: 0 gives 5, 2 gives 25, 5 and above give 200.
TEST_F(PlayerDerived, AutoSpinAllowanceByLevel) {
    struct Case {
        short level;
        std::vector<int> levels;
        int count, max;
    } cases[] = {
        {10, {5, 10, 20}, 2, 25},
        {4, {5, 10, 20}, 0, 5},
        {1, {}, 0, 5},
        {30, {4, 6, 9, 12, 16}, 5, 200},
        // More levels than the table has rows still answers the last row.
        {50, {1, 2, 3, 4, 5, 6, 7}, 7, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        CMessage m = loginRecord(c.level, 0, 2, 25, {500}, c.levels);
        CPlayer::sharedPlayer()->parse(&m);
        EXPECT_EQ(CPlayer::sharedPlayer()->getAutoSpinActivedNum(), c.count);
        EXPECT_EQ(CPlayer::sharedPlayer()->getMaxAutoSpin(), c.max);
    }
}

// The index is that of the last rung not above the coins, and equality counts: 400 coins reach
// rung 400. Index 0 is also the answer when even the first rung is too dear, as with 50 coins, and
// for the unknown types 3 and -1.
TEST_F(PlayerDerived, HighestAffordableBet) {
    struct Case {
        int coins;
        int type;
        int index;
    } cases[] = {
        {350, BET_VIDEO, 1}, {50, BET_VIDEO, 0}, {400, BET_VIDEO, 2}, {1000000, BET_VIDEO, 2},
        // Classic ladder 100/2*10 = 500, 1000, 2000.
        {999, BET_CLASSIC, 0}, {1000, BET_CLASSIC, 1},
        // Four-row ladder 100/4*100 = 2500, 5000, 10000.
        {7000, BET_NINJA, 1},
        {350, 3, 0}, {350, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.coins << " type " << c.type);
        CMessage m = loginRecord(1, c.coins, 2, 4, {100, 200, 400}, {});
        CPlayer::sharedPlayer()->parse(&m);
        EXPECT_EQ(CPlayer::sharedPlayer()->getTotalBetMaxIndexByGold(c.type), c.index);
    }
    // With no ladder the answer is still 0, so a caller must check that the ladder has rungs
    // before using the index.
    CMessage empty = loginRecord(1, 1000, 2, 4, {}, {});
    CPlayer::sharedPlayer()->parse(&empty);
    EXPECT_EQ(CPlayer::sharedPlayer()->getTotalBetMaxIndexByGold(BET_VIDEO), 0);
}

TEST_F(PlayerDerived, TimedBonusCountdownEndsAndStaysEndedUntilTheNextReply) {
    CPlayer* p = CPlayer::sharedPlayer();
    CMessage login = loginRecord(1, 0, 2, 25, {500}, {}, 60);
    p->parse(&login);
    EXPECT_EQ(p->getCollectBonusTime(), 60);
    p->update(20.5f);
    // 60 - 20.5 leaves 39.5, which is read as whole seconds, cut down to 39. The next step takes
    // the rest past zero and the reading turns to -1.
    EXPECT_EQ(p->getCollectBonusTime(), 39);
    p->update(40.5f);
    EXPECT_EQ(p->getCollectBonusTime(), -1);
    p->update(-100.f);  // no way back once ended
    EXPECT_EQ(p->getCollectBonusTime(), -1);

    CMessage bonus = tmtest::unpacked(tmtest::replyBytes(304, [](CMessage& m) {
        m.setChar(2);
        m.setInt(30);
    }));
    p->parseCollectBonus(&bonus);
    EXPECT_EQ(p->getCollectCount(), 2);
    EXPECT_EQ(p->getCollectBonusTime(), 30);
}

TEST_F(PlayerDerived, LoginSendsTheFriendsRequestAndRunsOneSecondTimerOnce) {
    CMessage first = loginRecord(1, 0, 2, 25, {500}, {}, 100);
    CPlayer::sharedPlayer()->parse(&first);
    EXPECT_EQ(CHttpManager::sharedHttpManager()->getPendingCmdIds(), (std::vector<short>{601}));
    // A second login re-schedules the same timer instead of adding one.
    CMessage second = loginRecord(1, 0, 2, 25, {500}, {}, 100);
    CPlayer::sharedPlayer()->parse(&second);
    // Ninety steps of a thirtieth make three seconds. The tolerance of 1 allows for rounding in
    // the summed steps, yet a doubled timer would leave 94 and still fail.
    for (int i = 0; i < 90; ++i) engine::Director::getInstance()->step(1.f / 30.f);
    // Three one-second ticks, not six.
    EXPECT_NEAR(CPlayer::sharedPlayer()->getCollectBonusTime(), 97, 1);
}

}  // namespace
