#pragma once
// Builds reply bytes (4-byte reply header, then the payload) with the
// record's own writers, for tests that need realistic payloads.
#include "Classes/net/CMessage.h"

#include <functional>
#include <string>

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

// The login reply's player record: ladder 1000, 5000, classic divisor 4,
// four-row divisor 3; `flag` false adds the four unused fields.
inline void writeLoginRecord(CMessage& m, bool flag = true) {
    m.setInt(4242);         // player id
    m.setInt(123456);       // coins
    m.setInt(77);           // gems
    m.setShort(12);         // level
    m.setInt(300);          // current experience
    m.setInt(1000);         // experience needed
    m.setChar(4);           // classic divisor
    m.setShort(3);          // four-row divisor
    m.setChar(2);
    m.setInt(1000);
    m.setInt(5000);
    m.setChar(3);           // auto-spin unlock levels
    m.setChar(5);
    m.setChar(10);
    m.setChar(20);
    m.setInt(2);            // VIP level
    m.setBool(flag);
    if (!flag) {
        m.setString("unused");
        m.setInt(1);
        m.setInt(2);
        m.setString("also unused");
    }
    m.setChar(3);           // timed bonus: collect count
    m.setInt(600);          //   seconds to wait
    m.setChar(4);           // daily-bonus count
    m.setChar(1);           // daily-bonus state
    m.setBool(true);        // free daily wheel
    m.setBool(false);       // boost
    m.setInt(9);            // seasonal collectible
}

} // namespace tmtest
