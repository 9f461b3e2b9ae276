/*
 * Turns login replies into the player record and checks what arrives there. Two tests pack a 101
 * reply, unpack it and pass it to the message dispatcher, which fills the player and then sets the
 * HTTP time-out from a trailing short. The last one hands a hand-written record straight to the
 * player's parser. Player and HTTP manager are shared objects, so a test first sets the old value
 * it later compares with.
 */
#include "Classes/data/CPlayer.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "tests/game/support/ReplyBuilder.h"

#include <gtest/gtest.h>

namespace {

TEST(Player, LoginReplyFillsTheRecordAndSetsTheChannelTimeOut) {
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        // Gives the balance a known old value, which the login must move to the last-gold field.
        CPlayer::sharedPlayer()->setGold(500);
        CMessage m = tmtest::unpacked(tmtest::replyBytes(101, [&](CMessage& w) {
            tmtest::writeLoginRecord(w, flag);
            w.setShort(30);
        }));
        CMessageReceive::sharedMessageReceive()->handleRev(&m);
        EXPECT_FALSE(m.isOverrun());
        // Nothing left over and no overrun together prove that the reader takes exactly the bytes
        // written, for both values of the flag.
        EXPECT_EQ(m.getRemaining(), 0);

        CPlayer* p = CPlayer::sharedPlayer();
        EXPECT_EQ(p->getId(), 4242);
        EXPECT_EQ(p->getNowGold(), 123456);
        EXPECT_EQ(p->getLastGold(), 500);
        EXPECT_EQ(p->getGem(), 77);
        EXPECT_EQ(p->getLevel(), 12);
        EXPECT_EQ(p->getCurrentExp(), 300);
        EXPECT_EQ(p->getTotalExp(), 1000);
        EXPECT_EQ(p->getTotalBet(), (std::vector<int>{1000, 5000}));
        EXPECT_EQ(p->getClassicTotalBet(), (std::vector<int>{2500, 12500}));
        EXPECT_EQ(p->getNinjaTotalBet(), (std::vector<int>{33300, 166600}));
        EXPECT_EQ(p->getAutoSpin(), (std::vector<uint8_t>{5, 10, 20}));
        EXPECT_EQ(p->getVipLevel(), 2);
        EXPECT_EQ(p->getCollectCount(), 3);
        EXPECT_EQ(p->getDailyBonusCount(), 4);
        EXPECT_EQ(p->getDailyBonusState(), 1);
        EXPECT_TRUE(p->getIsFreeDailyTurntable());
        EXPECT_FALSE(p->getHaveBoost());
        EXPECT_EQ(p->getPumpkinNum(), 9);
        EXPECT_EQ(CHttpManager::sharedHttpManager()->getTimeout(), 30);
        CPlayer::sharedPlayer()->setGold(500);
    }
}

TEST(Player, TruncatedLoginReplyKeepsTheTimeOut) {
    // 12 differs from the 30 used above, so a kept value can be told from one that was read.
    CHttpManager::sharedHttpManager()->setTimeout(12);
    CMessage m = tmtest::unpacked(tmtest::replyBytes(101, [](CMessage& w) { tmtest::writeLoginRecord(w); }));
    CMessageReceive::sharedMessageReceive()->handleRev(&m);
    // The record is whole but the short after it is absent. That read overruns, and the time-out
    // must keep its old value instead of taking the failed read.
    EXPECT_TRUE(m.isOverrun());
    EXPECT_EQ(CHttpManager::sharedHttpManager()->getTimeout(), 12);
}

TEST(Player, ZeroDivisorsGiveEmptyRungsInsteadOfCrashing) {
    CMessage m = tmtest::unpacked(tmtest::replyBytes(101, [](CMessage& w) {
        w.setInt(1);
        w.setInt(0);
        w.setInt(0);
        w.setShort(1);
        w.setInt(0);
        w.setInt(1);
        w.setChar(0);   // classic divisor 0
        w.setShort(0);  // four-row divisor 0
        w.setChar(1);
        // The lowest int is the single rung. It is stored as sent, while both derived ladders read
        // 0 because their divisors are 0.
        w.setInt(INT32_MIN);
    }));
    CPlayer::sharedPlayer()->parse(&m);
    EXPECT_EQ(CPlayer::sharedPlayer()->getTotalBet(), (std::vector<int>{INT32_MIN}));
    EXPECT_EQ(CPlayer::sharedPlayer()->getClassicTotalBet(), (std::vector<int>{0}));
    EXPECT_EQ(CPlayer::sharedPlayer()->getNinjaTotalBet(), (std::vector<int>{0}));
}

} // namespace
