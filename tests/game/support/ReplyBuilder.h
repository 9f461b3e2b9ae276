#pragma once
// Builds reply bytes (4-byte reply header, then the payload) with the
// record's own writers, for tests that need realistic payloads; and the
// login reply's player record (LoginRecord), the one place that knows its
// field order.
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tmtest {

inline std::string replyBytes(short cmd, const std::function<void(CMessage&)>& payload) {
    CMessage w;
    if (payload) payload(w);
    const unsigned char* p = w.getBuffer() + CMessage::kRequestHeaderSize;
    int n = w.getPos() - CMessage::kRequestHeaderSize;
    int total = 4 + n;
    std::string out;
    out.push_back(static_cast<char>((total >> 8) & 0xFF));
    out.push_back(static_cast<char>(total & 0xFF));
    out.push_back(static_cast<char>((cmd >> 8) & 0xFF));
    out.push_back(static_cast<char>(cmd & 0xFF));
    out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    return out;
}

inline std::string batchOf(std::initializer_list<std::string> replies) {
    std::string out;
    out.push_back(static_cast<char>((replies.size() >> 8) & 0xFF));
    out.push_back(static_cast<char>(replies.size() & 0xFF));
    for (const auto& r : replies) out += r;
    return out;
}

// A reply as the dispatcher gets it: bytes in, header read, at the payload.
inline CMessage unpacked(const std::string& raw) {
    CMessage m;
    m.setBytes(raw.data(), raw.size());
    m.unpack();
    return m;
}

// A reply with that command and payload, ready for its reader.
inline CMessage reply(short cmd, const std::function<void(CMessage&)>& payload) {
    return unpacked(replyBytes(cmd, payload));
}

// The reply handed to the client's dispatcher, as the channel does.
inline void deliver(short cmd, const std::function<void(CMessage&)>& payload) {
    CMessage m = reply(cmd, payload);
    CMessageReceive::sharedMessageReceive()->handleRev(&m);
}

// The login reply's (101) player record, field by field in wire order. The
// defaults are a plain level-1 player; set what the test is about:
//   tmtest::LoginRecord r;  r.level = 25;  r.coins = 350;  r.applyTo(CPlayer::sharedPlayer());
struct LoginRecord {
    int id = 7;
    int coins = 0;
    int gems = 0;
    short level = 1;
    int exp = 0;
    int expNeeded = 1000;
    unsigned char classicDivisor = 2;
    short fourRowDivisor = 4;
    std::vector<int> ladder{100, 200, 400, 800};
    std::vector<int> autoSpinLevels{1, 1, 1, 1};
    int vipLevel = 0;
    bool flag = true;   // false adds the four unused fields
    unsigned char collectCount = 0;
    int collectSeconds = 600;
    unsigned char dailyBonusCount = 0;
    unsigned char dailyBonusState = 0;
    bool freeDailyWheel = false;
    bool boost = false;
    int collectible = 0;
    std::optional<short> timeout = 30;   // the channel's time-out; none: the record ends before it

    // Ladder 1000, 5000, classic divisor 4, four-row divisor 3, and a value
    // in every other field; no time-out.
    static LoginRecord sample(bool flag = true) {
        LoginRecord r;
        r.id = 4242;
        r.coins = 123456;
        r.gems = 77;
        r.level = 12;
        r.exp = 300;
        r.classicDivisor = 4;
        r.fourRowDivisor = 3;
        r.ladder = {1000, 5000};
        r.autoSpinLevels = {5, 10, 20};
        r.vipLevel = 2;
        r.flag = flag;
        r.collectCount = 3;
        r.dailyBonusCount = 4;
        r.dailyBonusState = 1;
        r.freeDailyWheel = true;
        r.collectible = 9;
        r.timeout.reset();
        return r;
    }

    void write(CMessage& m) const {
        m.setInt(id);
        m.setInt(coins);
        m.setInt(gems);
        m.setShort(level);
        m.setInt(exp);
        m.setInt(expNeeded);
        m.setChar(static_cast<char>(classicDivisor));
        m.setShort(fourRowDivisor);
        m.setChar(static_cast<char>(ladder.size()));
        for (int b : ladder) m.setInt(b);
        m.setChar(static_cast<char>(autoSpinLevels.size()));
        for (int a : autoSpinLevels) m.setChar(static_cast<char>(a));
        m.setInt(vipLevel);
        m.setBool(flag);
        if (!flag) {
            m.setString("unused");
            m.setInt(1);
            m.setInt(2);
            m.setString("also unused");
        }
        m.setChar(static_cast<char>(collectCount));
        m.setInt(collectSeconds);
        m.setChar(static_cast<char>(dailyBonusCount));
        m.setChar(static_cast<char>(dailyBonusState));
        m.setBool(freeDailyWheel);
        m.setBool(boost);
        m.setInt(collectible);
        if (timeout) m.setShort(*timeout);
    }
    std::string bytes() const {
        return replyBytes(101, [this](CMessage& m) { write(m); });
    }
    CMessage message() const { return unpacked(bytes()); }
    // The record as the player parses it from a login reply.
    void applyTo(CPlayer* player) const {
        CMessage m = message();
        player->parse(&m);
    }
};

// LoginRecord::sample(flag) written into m (no time-out).
inline void writeLoginRecord(CMessage& m, bool flag = true) { LoginRecord::sample(flag).write(m); }

} // namespace tmtest
