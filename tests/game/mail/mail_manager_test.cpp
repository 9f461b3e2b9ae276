/*
 * Feeds mail replies to the shared receiver and checks the resulting contents, order, counts and
 * update posts of the shared CMailManager. Reply 620 replaces the box, 623 adds to it, 622 marks
 * one mail read and 621 marks one gift taken. The fixture empties the box around each test,
 * because the manager outlives the fixture, and counts posts of the update event. The comparator
 * and attachment tests work on CMail objects directly, with no reply involved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/data/CMailManager.h"
#include "Classes/net/CMessageReceive.h"
#include "engine/base/EventBus.h"
#include "tests/game/mail/MailTestSupport.h"

using mailtest::MailSpec;
using mailtest::mailId;
using mailtest::mailList;

namespace {

class MailBox : public ::testing::Test {
protected:
    void SetUp() override {
        box()->clear();
        // Observing starts after the clear, so posts counts from an empty box.
        engine::EventBus::getInstance().observe(this, kMailUpdateEvent, [this](engine::Ref*) { ++posts; });
    }
    void TearDown() override {
        // The callback captures this fixture, so it has to go before the fixture is destroyed.
        engine::EventBus::getInstance().unobserveAll(this);
        box()->clear();
    }
    static CMailManager* box() { return CMailManager::sharedPtr(); }
    // Ids in box order, so one comparison checks both membership and sorting.
    static std::vector<int> ids() {
        std::vector<int> out;
        for (const auto& m : box()->getMailVec()) out.push_back(m->getId());
        return out;
    }
    void deliver(CMessage m) { CMessageReceive::sharedMessageReceive()->handleRev(&m); }
    int posts = 0;
};

MailSpec mail(int id, long long t, bool read = false) {
    MailSpec m;
    m.id = id;
    m.sendTime = t;
    m.read = read;
    return m;
}

}  // namespace

TEST_F(MailBox, ListReadsEveryFieldInWireOrder) {
    MailSpec m;
    // A negative id shows that the four bytes are read back as a signed number.
    m.id = -7;
    m.sendTime = 1766448000123LL;   // beyond 32 bits
    m.read = true;
    m.received = true;
    m.title = "Weekly gift";
    m.content = "Thanks for playing";
    m.gold = 250000;
    m.gem = 12;
    deliver(mailList(620, {m}));
    ASSERT_EQ(box()->getMailVec().size(), 1u);
    const CMail& got = *box()->getMailVec()[0];
    EXPECT_EQ(got.getId(), -7);
    EXPECT_EQ(got.getSendTime(), 1766448000123LL);
    EXPECT_TRUE(got.getIsRead());
    EXPECT_TRUE(got.getIsReceive());
    EXPECT_EQ(got.getTitle(), "Weekly gift");
    EXPECT_EQ(got.getContent(), "Thanks for playing");
    EXPECT_EQ(got.getGold(), 250000);
    EXPECT_EQ(got.getGem(), 12);
    EXPECT_EQ(posts, 1);
}

TEST_F(MailBox, ListReplacesTheBoxAndOrdersUnreadFirstThenNewest) {
    deliver(mailList(620, {mail(99, 5)}));
    deliver(mailList(620, {mail(1, 100, true), mail(2, 300), mail(3, 200, true), mail(4, 50), mail(5, 400, true)}));
    // Unread 2 (time 300) and 4 (50) lead, then the read ones by time: 5 (400), 3 (200), 1 (100).
    // Mail 99 from the first list is gone.
    EXPECT_EQ(ids(), (std::vector<int>{2, 4, 5, 3, 1}));
    EXPECT_EQ(box()->getMailById(99), nullptr);
    EXPECT_EQ(box()->getUnreadMailNum(), 2);
    EXPECT_EQ(posts, 2);
}

// The limit of twenty applies when new mail arrives by 623, not to a full list.
TEST_F(MailBox, ListDoesNotTrim) {
    std::vector<MailSpec> many;
    for (int i = 0; i < 25; ++i) many.push_back(mail(i + 1, i, false));
    deliver(mailList(620, many));
    EXPECT_EQ(box()->getMailVec().size(), 25u);
}

TEST_F(MailBox, NewMailPastTwentyKeepsTheTwentyNewestWhateverTheirReadState) {
    // 20 mails, the oldest ones unread; two newer read mails arrive.
    std::vector<MailSpec> twenty;
    // Ids 1 to 20 get times 1000 to 1019; ids 1 to 10 are unread and 11 to 20 read.
    for (int i = 0; i < 20; ++i) twenty.push_back(mail(i + 1, 1000 + i, i >= 10));
    deliver(mailList(620, twenty));
    // The box now holds 22, two too many. A cut at the end of the display order would lose the
    // read ids 12 and 11, so losing 1 and 2 shows that send time alone decides.
    deliver(mailList(623, {mail(21, 5000, true), mail(22, 6000, true)}));
    ASSERT_EQ(box()->getMailVec().size(), 20u);
    // Ids 1 and 2 (the oldest, unread) went; the unread ones still lead.
    EXPECT_EQ(box()->getMailById(1), nullptr);
    EXPECT_EQ(box()->getMailById(2), nullptr);
    std::vector<int> expected{10, 9, 8, 7, 6, 5, 4, 3, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11};
    EXPECT_EQ(ids(), expected);
    EXPECT_EQ(posts, 2);
}

TEST_F(MailBox, NewMailUnderTheLimitIsAppendedAndSorted) {
    deliver(mailList(620, {mail(1, 10, true)}));
    deliver(mailList(623, {mail(2, 5)}));
    // Mail 2 is older but unread, so it leads.
    EXPECT_EQ(ids(), (std::vector<int>{2, 1}));
}

TEST_F(MailBox, ReadAndReceiveConfirmations) {
    struct Case {
        short cmd;
        int id;
        bool readAfter, receivedAfter;
        std::vector<int> order;
    } cases[] = {
        {622, 1, true, false, {2, 1}},     // read mail drops behind unread
        {622, 42, false, false, {1, 2}},   // unknown id: nothing changes, still sorted and posted
        {621, 1, false, true, {1, 2}},     // gift taken, no re-sort needed
        {621, 42, false, false, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cmd) + " id " + std::to_string(c.id));
        deliver(mailList(620, {mail(1, 200), mail(2, 100)}));
        // The list reply posted too; the reset leaves the confirmation's post alone in the count.
        posts = 0;
        deliver(mailId(c.cmd, c.id));
        EXPECT_EQ(posts, 1);
        EXPECT_EQ(box()->getMailById(1)->getIsRead(), c.readAfter);
        EXPECT_EQ(box()->getMailById(1)->getIsReceive(), c.receivedAfter);
        EXPECT_EQ(ids(), c.order);
    }
}

TEST_F(MailBox, ReadOfAnUnknownIdStillResorts) {
    deliver(mailList(620, {mail(1, 100), mail(2, 200)}));
    // Change a mail behind the box's back: the next 622 must put order back.
    box()->getMailById(2)->setIsRead(true);
    deliver(mailId(622, 77));
    // Mail 2 is newer but now read, so the re-sort puts it behind mail 1.
    EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
}

TEST_F(MailBox, UnreadCount) {
    EXPECT_EQ(box()->getUnreadMailNum(), 0);
    deliver(mailList(620, {mail(1, 1), mail(2, 2, true), mail(3, 3)}));
    EXPECT_EQ(box()->getUnreadMailNum(), 2);
    deliver(mailId(622, 3));
    EXPECT_EQ(box()->getUnreadMailNum(), 1);
}

TEST_F(MailBox, EqualSendTimesKeepEitherOrder) {
    deliver(mailList(620, {mail(1, 100), mail(2, 100), mail(3, 50, true)}));
    // Equal times put neither mail ahead of the other, so both orders pass, but the read mail 3
    // must still be last.
    std::vector<int> got = ids();
    EXPECT_TRUE(got == (std::vector<int>{1, 2, 3}) || got == (std::vector<int>{2, 1, 3}));
}

TEST_F(MailBox, ComparatorsAreStrictAndSigned) {
    CMail older, newer, negative;
    older.setSendTime(100);
    // The low 32 bits of this time are zero, so a comparison cut to 32 bits would wrongly call it
    // older than 100.
    newer.setSendTime(1LL << 40);
    negative.setSendTime(-5);
    EXPECT_TRUE(CMailManager::compareSendDate(newer, older));
    EXPECT_FALSE(CMailManager::compareSendDate(older, newer));
    // A mail must not come before itself; std::sort requires such a strict order.
    EXPECT_FALSE(CMailManager::compareSendDate(older, older));
    EXPECT_TRUE(CMailManager::compareSendDate(older, negative));
    CMail readNew = newer;
    readNew.setIsRead(true);
    // The read flag decides before the time does: an older unread mail precedes a newer read one.
    EXPECT_TRUE(CMailManager::compareReadAndSendDate(older, readNew));
    EXPECT_FALSE(CMailManager::compareReadAndSendDate(readNew, older));
    EXPECT_FALSE(CMailManager::compareReadAndSendDate(readNew, readNew));
}

TEST_F(MailBox, RecordCutShortIsDroppedNotFilledWithGarbage) {
    mailtest::ReplyBytes r(620);
    // The count promises three records, but the second stops after its send time and the third is
    // absent.
    r.putChar(3).putMail(mail(1, 10)).putInt(2).putLong(20);   // second record ends early
    CMessage m = r.message();
    deliver(m);
    EXPECT_EQ(ids(), (std::vector<int>{1}));
    EXPECT_EQ(posts, 1);
}

TEST(MailAttachment, OnlyUntakenGoldOrGems) {
    struct Case {
        int gold, gem;
        bool received, expected;
    } cases[] = {{0, 0, false, false}, {100, 0, false, true}, {0, 3, false, true},
                 {100, 3, true, false}, {-5, 0, false, false}};
    // Either currency alone is enough, a taken gift no longer counts, and a negative amount such
    // as -5 is not a gift.
    for (const Case& c : cases) {
        CMail m;
        m.setGold(c.gold);
        m.setGem(c.gem);
        m.setIsReceive(c.received);
        EXPECT_EQ(m.hasAttachment(), c.expected) << c.gold << "/" << c.gem << "/" << c.received;
    }
}
