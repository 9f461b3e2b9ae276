// The sender and the dispatcher: what leaves through CMessageSend and what
// handleRev does with each reply.
#include "Classes/app/GameSetting.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "tests/game/net/ScriptedPeer.h"
#include "tests/game/support/ReplyBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using tmtest::bytes;

// Takes a single message that starts at its own length field, without the count that leads a
// batch.
CMessage reply(const std::string& raw) { return tmtest::unpacked(raw); }

TEST(Dispatch, UnknownIdsAreOnlyLogged) {
    engine::LogCapture log;
    int owner = 0;
    int events = 0;
    for (const char* name : {"update_gold_event", "update_gem_event"}) {
        engine::EventBus::getInstance().observe(&owner, name, [&](engine::Ref*) { ++events; });
    }
    // A known balance, so that a stray write by the dispatcher would show.
    CPlayer::sharedPlayer()->setGold(55);
    // 0x03E7 is 999. The four payload bytes are there to be ignored, which the position check
    // below relies on.
    CMessage m = reply(bytes({0x00, 0x08, 0x03, 0xE7, 0x00, 0x00, 0x00, 0x01}));
    CMessageReceive::sharedMessageReceive()->handleRev(&m);
    CMessageReceive::sharedMessageReceive()->handleRev(nullptr);
    // Compares the whole log, so it also shows that the null message adds no line.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Receive msg : 999"}));
    EXPECT_EQ(events, 0);
    EXPECT_EQ(CPlayer::sharedPlayer()->getNowGold(), 55);
    // The position stands just behind the length and the id, two bytes each.
    EXPECT_EQ(m.getPos(), 4);  // nobody read its payload
    engine::EventBus::getInstance().unobserveAll(&owner);
}

TEST(Dispatch, BalanceRepliesStoreTheValueAndPostTheirEvent) {
    struct Case {
        short cmd;
        const char* event;
        int (*read)();
    };
    const Case cases[] = {
        {201, "update_gold_event", [] { return CPlayer::sharedPlayer()->getNowGold(); }},
        {202, "update_gem_event", [] { return CPlayer::sharedPlayer()->getGem(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        int owner = 0;
        // Reads the value inside the callback. It must already be the new one there, which fixes
        // the order: store first, then post.
        std::vector<int> valueAtEvent;
        engine::EventBus::getInstance().observe(&owner, c.event,
                                                [&](engine::Ref*) { valueAtEvent.push_back(c.read()); });
        // The id is split into two bytes, 201 giving 0x00 and 0xC9, and 0x000186A0 is 100000.
        CMessage m = reply(bytes({0x00, 0x08, c.cmd >> 8, c.cmd & 0xFF, 0x00, 0x01, 0x86, 0xA0}));
        CMessageReceive::sharedMessageReceive()->handleRev(&m);
        EXPECT_EQ(c.read(), 100000);
        EXPECT_EQ(valueAtEvent, (std::vector<int>{100000}));
        engine::EventBus::getInstance().unobserveAll(&owner);
    }
}

TEST(Dispatch, CoinReplyKeepsThePreviousBalance) {
    CPlayer::sharedPlayer()->setGold(800);
    // Carries 0x01F4, or 500, so the 800 set above moves to the last balance.
    CMessage m = reply(bytes({0x00, 0x08, 0x00, 0xC9, 0x00, 0x00, 0x01, 0xF4}));
    CMessageReceive::sharedMessageReceive()->handleRev(&m);
    EXPECT_EQ(CPlayer::sharedPlayer()->getNowGold(), 500);
    EXPECT_EQ(CPlayer::sharedPlayer()->getLastGold(), 800);
}

TEST(Dispatch, ShortPayloadReadsZeroAndIsLogged) {
    engine::LogCapture log;
    CPlayer::sharedPlayer()->setGem(9);
    // Length 6 leaves two payload bytes where the gem count needs four. The read gives 0, not the
    // 1 those bytes hold, and that 0 replaces the stored 9.
    CMessage m = reply(bytes({0x00, 0x06, 0x00, 0xCA, 0x00, 0x01}));
    CMessageReceive::sharedMessageReceive()->handleRev(&m);
    EXPECT_EQ(CPlayer::sharedPlayer()->getGem(), 0);
    EXPECT_TRUE(log.contains("payload shorter than its reader"));
}

TEST(Dispatch, RowsCanBeAddedByLaterWork) {
    auto* receive = CMessageReceive::sharedMessageReceive();
    EXPECT_FALSE(receive->hasHandler(1234));
    EXPECT_TRUE(receive->hasHandler(105));
    EXPECT_TRUE(receive->hasHandler(201));
    EXPECT_TRUE(receive->hasHandler(202));
    std::vector<int> got;
    receive->setHandler(1234, [&](CMessage* m) { got.push_back(m->getInt()); });
    // 0x04D2 is 1234 and 0x2A is 42.
    CMessage m = reply(bytes({0x00, 0x08, 0x04, 0xD2, 0x00, 0x00, 0x00, 0x2A}));
    receive->handleRev(&m);
    EXPECT_EQ(got, (std::vector<int>{42}));
}

TEST(Send, StampsThePlayerIdAndQueuesThePackedRecord) {
    CPlayer::sharedPlayer()->setId(0x01020304);
    CMessage m;
    m.setCmdId(115);
    m.setInt(9);
    EXPECT_TRUE(CMessageSend::sharedMessageSend()->sendMsg(m));
    // This test does not start the channel, so the record stays in the queue where it can be
    // looked at.
    EXPECT_EQ(CHttpManager::sharedHttpManager()->getPendingCmdIds(), (std::vector<short>{115}));
    // The caller's record is a copy: it was neither stamped nor packed.
    EXPECT_EQ(m.getPlayId(), 0);
    EXPECT_EQ(m.getSize(), 0);
}

TEST(Send, RefusesARecordThatOverran) {
    engine::LogCapture log;
    // The login below is short when the caller hands it over. It overruns inside the sender, which
    // appends this text to login requests.
    GameSetting::getInstance()->setPersonalInfo(std::string(1100, 'p'));
    CMessage login;
    login.setCmdId(101);
    login.setChar(0);
    login.setString("abc");
    EXPECT_FALSE(CMessageSend::sharedMessageSend()->sendMsg(login));

    CMessage big;
    big.setCmdId(601);
    // 300 ints need 1200 bytes, so this record has overrun before the sender sees it.
    for (int i = 0; i < 300; ++i) big.setInt(i);
    EXPECT_FALSE(CMessageSend::sharedMessageSend()->sendMsg(big));

    EXPECT_TRUE(CHttpManager::sharedHttpManager()->getPendingCmdIds().empty());
    EXPECT_TRUE(log.contains("Send msg 101 refused"));
    EXPECT_TRUE(log.contains("Send msg 601 refused"));
    EXPECT_FALSE(log.contains("m_size="));
}

TEST(Send, LoginRequestCarriesTheClientDescription) {
    engine::setLogEcho(false);
    engine::Director::getInstance()->reset();
    tmtest::ScriptedPeer peer;
    GameSetting::getInstance()->setServer(peer.url());
    GameSetting::getInstance()->setDeviceInfo("Pixel|14");
    GameSetting::getInstance()->setPersonalInfo("{\"ip\":\"1.2.3.4\"}");
    // Gives the four zero id bytes expected in the header below.
    CPlayer::sharedPlayer()->setId(0);
    CHttpManager::sharedHttpManager()->start();

    CMessage login;
    login.setCmdId(101);
    login.setChar(0);
    login.setString("abc");
    ASSERT_TRUE(CMessageSend::sharedMessageSend()->sendMsg(login));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // No frames are stepped here: the request leaves on the channel's own thread, and only replies
    // need the director.
    while (peer.receivedCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    CHttpManager::sharedHttpManager()->stop();
    ASSERT_EQ(peer.receivedCount(), 1u);

    // The caller wrote the zero char and "abc"; everything after that was added by the sender.
    // Strings carry a two-byte length, as in 0x0010 for the 16 characters of the last one.
    std::string payload = bytes({0x00}) + bytes({0x00, 0x03}) + "abc" + bytes({0x02}) +
                          bytes({0x00, 0x05}) + "1.6.0" + bytes({0x00, 0x08}) + "Pixel|14" +
                          bytes({0x00, 0x10}) + "{\"ip\":\"1.2.3.4\"}";
    // The header takes 8 bytes: length, player id and command. With 42 bytes of payload the record
    // is 50 long, and its length field says 48 because it leaves itself out.
    int size = 8 + static_cast<int>(payload.size());
    std::string expected = bytes({(size - 2) >> 8, (size - 2) & 0xFF, 0, 0, 0, 0, 0x00, 0x65}) + payload;
    EXPECT_EQ(peer.received()[0].body, expected);
}

} // namespace
