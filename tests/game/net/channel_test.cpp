// The game channel against a real HTTP peer on a loopback port.
#include "Classes/app/GameSetting.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/net/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

using tmtest::bytes;
using tmtest::PeerAnswer;

constexpr short kMarker = 99;  // a reply the tests use to know an answer was handled

// One dispatched reply. The payload is kept as whole four-byte ints, so a tail shorter than that
// is left unread and does not show up here.
struct Seen {
    short cmd;
    uint64_t frame;
    std::vector<int> ints;
    std::thread::id thread;
};

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogEcho(false);
        engine::Director::getInstance()->reset();
        GameSetting::getInstance()->setServer(peer.url());
    }

    void TearDown() override {
        // Stops the channel while peer and seen still exist, since fixture members are destroyed
        // after TearDown returns.
        CHttpManager::sharedHttpManager()->stop();
        // Leaves the singleton as found when every test shares one process.
        CHttpManager::sharedHttpManager()->setTimeout(10);
    }

    // The spy consumes the payload itself. A test that needs the regular handling of an id must
    // leave it off the list, as the first test does with 201 to get its gold event and balance.
    void spyOn(std::initializer_list<short> ids) {
        for (short id : ids) {
            CMessageReceive::sharedMessageReceive()->setHandler(id, [this](CMessage* m) {
                Seen s{m->getCmdId(), engine::Director::getInstance()->getTotalFrames(), {},
                       std::this_thread::get_id()};
                while (m->getRemaining() >= 4) s.ints.push_back(m->getInt());
                seen.push_back(s);
            });
        }
    }

    // Goes through the real sender. Without a payload the request is just its header, which is
    // enough where only the answer matters.
    static void send(short cmd, std::function<void(CMessage&)> payload = nullptr) {
        CMessage m;
        m.setCmdId(cmd);
        if (payload) payload(m);
        CMessageSend::sharedMessageSend()->sendMsg(m);
    }

    // Steps frames until pred holds; false after a generous wall-clock limit
    // so a broken channel fails the test instead of hanging it.
    bool pumpUntil(const std::function<bool()>& pred, double seconds = 20.0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::Director::getInstance()->step(1.0f / 30.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool sawMarker() const {
        for (const auto& s : seen)
            if (s.cmd == kMarker) return true;
        return false;
    }

    // Replies in dispatch order up to the first marker. If no marker has arrived, this is the
    // whole list, so callers wait for sawMarker() first.
    std::vector<short> cmdsBeforeMarker() const {
        std::vector<short> out;
        for (const auto& s : seen) {
            if (s.cmd == kMarker) break;
            out.push_back(s.cmd);
        }
        return out;
    }

    // A batch starts with a two-byte message count. A reply's length counts its own two bytes and
    // the two-byte id, so 4 means a header with no payload.
    static std::string markerBatch() { return bytes({0x00, 0x01, 0x00, 0x04, 0x00, kMarker}); }

    tmtest::ScriptedPeer peer;
    std::vector<Seen> seen;
};

TEST_F(Channel, PackedRequestReachesThePeerAndRepliesComeBackOnePerTick) {
    engine::LogCapture log;
    spyOn({411});
    std::vector<uint64_t> goldFrames;
    int owner = 0;
    engine::EventBus::getInstance().observe(&owner, "update_gold_event", [&](engine::Ref*) {
        goldFrames.push_back(engine::Director::getInstance()->getTotalFrames());
    });
    CPlayer::sharedPlayer()->setId(77);
    // Two messages: 201 (0x00C9) has length 8 and carries 0x000003E8, which is 1000 gold; 411
    // (0x019B) has length 4 and no payload.
    peer.answerBody(bytes({0x00, 0x02, 0x00, 0x08, 0x00, 0xC9, 0x00, 0x00, 0x03, 0xE8, 0x00,
                           0x04, 0x01, 0x9B}));
    CHttpManager::sharedHttpManager()->start();
    EXPECT_TRUE(log.contains("Thread start success"));

    send(12, [](CMessage& m) {
        m.setInt(5000);
        m.setChar(1);
    });
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));

    ASSERT_EQ(peer.receivedCount(), 1u);
    // Unlike in replies, the length of a request leaves out its own two bytes: 11 for a record of
    // 13. After it come the player id in four bytes (77 is 0x4D), the command 12 in two, 5000 as
    // 0x00001388 and the final char.
    EXPECT_EQ(peer.received()[0].body,
              bytes({0x00, 0x0B, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x0C, 0x00, 0x00, 0x13, 0x88, 0x01}));
    ASSERT_EQ(goldFrames.size(), 1u);
    EXPECT_EQ(CPlayer::sharedPlayer()->getNowGold(), 1000);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cmd, 411);
    // Both messages came in one answer, yet the second is handled exactly one frame after the
    // first.
    EXPECT_EQ(seen[0].frame, goldFrames[0] + 1);
    // Handlers run on the thread that steps the director, not on the one doing the network work.
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(log.count("Receive msg : 201"), 1u);
    EXPECT_EQ(log.count("Receive msg : 411"), 1u);
    engine::EventBus::getInstance().unobserveAll(&owner);
}

// Each case sends two requests: 12 gets the answer under test and kMarker gets a marker batch.
// Once the marker is seen, whatever the first answer was going to dispatch has been dispatched, so
// an empty expectation is a real result and not just an early look.
TEST_F(Channel, MalformedAnswersNeverDispatchGarbage) {
    spyOn({kMarker, 12, 201, 400, 411});
    struct Case {
        const char* name;
        PeerAnswer answer;
        std::vector<short> expected;
    };
    auto body = [](std::string b, int status = 200) {
        PeerAnswer a;
        a.body = std::move(b);
        a.status = status;
        return a;
    };
    // The length 0x0406 is 1030 with the four header bytes included, hence 1026 zeros of payload.
    // The 411 behind it shows that an oversized message is stepped over by its length and the rest
    // of the batch is still read.
    std::string oversized = bytes({0x00, 0x02, 0x04, 0x06, 0x00, 0xC9});
    oversized += std::string(1030 - 4, '\0');
    oversized += bytes({0x00, 0x04, 0x01, 0x9B});
    // A message whose length cannot be used ends the batch: after a zero length the intact 411
    // behind it is not reached. A count that is too large still delivers what is there. The HTML
    // page sent with status 200 reads as a count of 0x3C68 and a length of 0x746D, far beyond its
    // bytes, so nothing comes out; with 502 it is reported as a 400 instead.
    const std::vector<Case> cases = {
        {"empty body", body(""), {}},
        {"empty batch", body(bytes({0x00, 0x00})), {}},
        {"one byte", body(bytes({0x01})), {}},
        {"count larger than the bytes", body(bytes({0x00, 0x03, 0x00, 0x04, 0x01, 0x9B})), {411}},
        {"truncated message", body(bytes({0x00, 0x01, 0x00, 0x08, 0x00, 0xC9, 0x00, 0x00})), {}},
        {"zero length", body(bytes({0x00, 0x02, 0x00, 0x00, 0x00, 0xC9, 0x00, 0x04, 0x01, 0x9B})),
         {}},
        {"length shorter than a header", body(bytes({0x00, 0x01, 0x00, 0x03, 0x01, 0x9B})), {}},
        {"length beyond the bytes", body(bytes({0x00, 0x01, 0xFF, 0xFF, 0x00, 0xC9})), {}},
        {"negative count", body(bytes({0xFF, 0xFF, 0x00, 0x04, 0x01, 0x9B})), {}},
        {"message over 1024 bytes dropped", body(oversized), {411}},
        {"bytes after the counted messages", body(bytes({0x00, 0x01, 0x00, 0x04, 0x01, 0x9B, 0xFF})),
         {411}},
        {"html page answered 200", body("<html><body>Bad Gateway</body></html>"), {}},
        {"html page answered 502", body("<html><body>Bad Gateway</body></html>", 502), {400}},
        {"answer far over the limit", body(std::string(100 * 1024, '\x01')), {400}},
    };
    CHttpManager::sharedHttpManager()->start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The channel keeps running across cases, so the previous marker must go or the wait below
        // would end at once.
        seen.clear();
        peer.answer(c.answer);
        peer.answerBody(markerBatch());
        send(12);
        send(kMarker);
        ASSERT_TRUE(pumpUntil([&] { return sawMarker(); }));
        EXPECT_EQ(cmdsBeforeMarker(), c.expected);
        for (const auto& s : seen) {
            if (s.cmd == 400) {
                ASSERT_EQ(s.ints.size(), 2u);
                EXPECT_EQ(s.ints[1], 12);
            }
        }
    }
}

TEST_F(Channel, FailuresBecomeReply400WithTheCurlCode) {
    spyOn({kMarker, 400});
    engine::LogCapture log;
    // A port where normally nothing listens, so the connection is refused quickly. It has to be
    // set before start() here; the later change goes through setServerUrl on the running channel.
    GameSetting::getInstance()->setServer("http://127.0.0.1:1/game");
    CHttpManager::sharedHttpManager()->start();
    send(12);
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cmd, 400);
    // The first int is curl's result, 7 for a failed connection, and the second is the command
    // that failed.
    EXPECT_EQ(seen[0].ints, (std::vector<int>{7, 12}));
    EXPECT_TRUE(log.contains("Http ERROR: 7 CMDID:12"));

    // The failed request is not retried; the next one goes to the new address.
    CHttpManager::sharedHttpManager()->setServerUrl(peer.url());
    peer.answerBody(markerBatch());
    send(kMarker);
    ASSERT_TRUE(pumpUntil([&] { return sawMarker(); }));
    // The marker request alone reached the peer; a resend of 12 would have made this 2 and used up
    // the marker's answer.
    EXPECT_EQ(peer.receivedCount(), 1u);
}

TEST_F(Channel, TimeOutYields400WithCode28ExceptForTheHeartbeat) {
    spyOn({kMarker, 400});
    engine::LogCapture log;
    CHttpManager::sharedHttpManager()->setTimeout(1);
    // Both slow answers outlast the one-second limit. The peer takes an answer off its script
    // before sleeping, so a request that the client gives up on still uses one up, and the third
    // request gets the marker batch.
    PeerAnswer slow;
    slow.delayMs = 2000;
    peer.answer(slow);
    peer.answer(slow);
    peer.answerBody(markerBatch());
    CHttpManager::sharedHttpManager()->start();

    send(100);
    send(12);
    send(kMarker);
    ASSERT_TRUE(pumpUntil([&] { return sawMarker(); }));
    // Three requests but two replies: the heartbeat, 100, leaves a log line and no 400, so the
    // first reply seen belongs to 12. 28 is curl's code for a time-out.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].cmd, 400);
    EXPECT_EQ(seen[0].ints, (std::vector<int>{28, 12}));
    EXPECT_EQ(log.count("Http ERROR: TIMEDOUT CMDID:100"), 1u);
    EXPECT_EQ(log.count("Http ERROR: TIMEDOUT CMDID:12"), 1u);
}

TEST_F(Channel, TimeOutSettingAppliesToLaterRequests) {
    spyOn({kMarker, 400});
    auto& http = *CHttpManager::sharedHttpManager();
    EXPECT_EQ(http.getTimeout(), 10);
    http.setTimeout(0);  // would switch curl's time-outs off
    EXPECT_EQ(http.getTimeout(), 10);
    http.setTimeout(-5);
    EXPECT_EQ(http.getTimeout(), 10);

    http.setTimeout(1);
    // The same 1.5 s answer is served twice. It fails under the limit of 1 s and gets through
    // under 5 s, so the setting must reach a channel that is already running.
    PeerAnswer slow;
    slow.delayMs = 1500;
    slow.body = markerBatch();
    peer.answer(slow);
    peer.answer(slow);
    http.start();
    send(kMarker);
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].cmd, 400);

    http.setTimeout(5);
    seen.clear();
    send(kMarker);
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].cmd, kMarker);
}

TEST_F(Channel, LoginReplyTimeOutGovernsLaterRequests) {
    spyOn({kMarker, 400});
    // The login is answered with the player record and a time-out of 1 s;
    // the next answer takes 1.5 s, which the default 10 s would have allowed.
    peer.answerBody(tmtest::batchOf({tmtest::replyBytes(101, [](CMessage& m) {
                                         tmtest::writeLoginRecord(m);
                                         m.setShort(1);
                                     }),
                                     tmtest::replyBytes(kMarker, nullptr)}));
    // The friends request that follows every login reply.
    peer.answerBody(tmtest::batchOf({}));
    PeerAnswer slow;
    slow.delayMs = 1500;
    slow.body = markerBatch();
    peer.answer(slow);
    CHttpManager::sharedHttpManager()->start();
    send(101, [](CMessage& m) {
        m.setChar(0);
        m.setString("abc");
    });
    ASSERT_TRUE(pumpUntil([&] { return sawMarker(); }));
    EXPECT_EQ(CHttpManager::sharedHttpManager()->getTimeout(), 1);
    EXPECT_EQ(CPlayer::sharedPlayer()->getId(), 4242);

    seen.clear();
    send(12);
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].cmd, 400);
    EXPECT_EQ(seen[0].ints, (std::vector<int>{28, 12}));
    // Stamped with the id the login reply gave.
    auto got = peer.received();
    ASSERT_EQ(got.size(), 3u);
    // Offset 6 skips the length and the player id; the command there is 0x0259, or 601. This
    // request takes the second scripted answer, which leaves the slow one for command 12.
    EXPECT_EQ(got[1].body.substr(6, 2), bytes({0x02, 0x59}));
    // Length 6 covers the id and the command, 0x1092 is 4242, and 0x000C is command 12.
    EXPECT_EQ(got[2].body.substr(0, 8), bytes({0x00, 0x06, 0x00, 0x00, 0x10, 0x92, 0x00, 0x0C}));
}

TEST_F(Channel, RequestsQueuedInOneFrameGoOneAfterTheOther) {
    spyOn({kMarker, 20, 21});
    PeerAnswer first;
    // The delay keeps the first request open long enough for a second one sent in parallel to
    // overlap it, which the peer would record as 2 in flight.
    first.delayMs = 300;
    first.body = bytes({0x00, 0x01, 0x00, 0x04, 0x00, 20});
    peer.answer(first);
    peer.answerBody(bytes({0x00, 0x02, 0x00, 0x04, 0x00, 21, 0x00, 0x04, 0x00, kMarker}));
    CHttpManager::sharedHttpManager()->start();
    send(1, [](CMessage& m) { m.setChar(1); });
    send(2, [](CMessage& m) { m.setChar(2); });
    ASSERT_TRUE(pumpUntil([&] { return sawMarker(); }));

    auto got = peer.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].body.substr(6), bytes({0x00, 0x01, 0x01}));
    EXPECT_EQ(got[1].body.substr(6), bytes({0x00, 0x02, 0x02}));
    EXPECT_EQ(got[0].maxInFlight, 1);
    EXPECT_EQ(got[1].maxInFlight, 1);
    std::vector<short> order;
    for (const auto& s : seen) order.push_back(s.cmd);
    EXPECT_EQ(order, (std::vector<short>{20, 21, kMarker}));
    // 20 and 21 come from different answers, so only their order is certain. 21 and the marker
    // share a batch and must land on neighbouring frames.
    EXPECT_LT(seen[0].frame, seen[1].frame);
    EXPECT_EQ(seen[1].frame + 1, seen[2].frame);
}

TEST_F(Channel, SessionCookieTravelsWithLaterRequests) {
    spyOn({kMarker});
    PeerAnswer login;
    login.body = markerBatch();
    login.setCookie = "tmsession=s3cr3t; Path=/; HttpOnly";
    peer.answer(login);
    peer.answerBody(markerBatch());
    CHttpManager::sharedHttpManager()->start();
    send(kMarker);
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    send(kMarker);
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    auto got = peer.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].cookie, "");
    // The name and value come back without the Path and HttpOnly attributes, which are
    // instructions to the client.
    EXPECT_EQ(got[1].cookie, "tmsession=s3cr3t");
}

TEST_F(Channel, BatchOfFiveTakesFiveConsecutiveFrames) {
    spyOn({kMarker, 411});
    std::string five = bytes({0x00, 0x05});
    // Four 411 messages and the marker make up the five counted in the header. The marker goes
    // last so that the wait ends after the whole batch.
    for (int i = 0; i < 4; ++i) five += bytes({0x00, 0x04, 0x01, 0x9B});
    five += bytes({0x00, 0x04, 0x00, kMarker});
    peer.answerBody(five);
    CHttpManager::sharedHttpManager()->start();
    send(12);
    ASSERT_TRUE(pumpUntil([&] { return sawMarker(); }));
    ASSERT_EQ(seen.size(), 5u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].frame, seen[i - 1].frame + 1);
}

} // namespace
