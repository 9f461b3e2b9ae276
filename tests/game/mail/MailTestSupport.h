/*
 * Turns a MailSpec or a bare id into the bytes of a reply and gives back a CMessage. ReplyBytes
 * appends the fields in call order behind a header of length and command, and message() fills in
 * the length last. Put calls must follow the reader's field order, since the bytes carry no field
 * names.
 */
#pragma once
// Builds mail replies byte for byte as the server sends them.
#include <cstdint>
#include <string>
#include <vector>

#include "Classes/net/CMessage.h"

namespace mailtest {

struct MailSpec {
    int id = 0;
    long long sendTime = 0;
    bool read = false;
    bool received = false;
    std::string title = "Hello";
    std::string content = "Body";
    int gold = 0;
    int gem = 0;
};

class ReplyBytes {
public:
    explicit ReplyBytes(short cmd) { putShort(0); putShort(cmd); }
    ReplyBytes& putChar(uint8_t v) { b.push_back(v); return *this; }
    ReplyBytes& putBool(bool v) { return putChar(v ? 1 : 0); }
    ReplyBytes& putShort(int v) { putBE(static_cast<uint64_t>(v), 2); return *this; }
    ReplyBytes& putInt(int v) { putBE(static_cast<uint32_t>(v), 4); return *this; }
    ReplyBytes& putLong(long long v) { putBE(static_cast<uint64_t>(v), 8); return *this; }
    // The length prefix has two bytes, so a string over 65535 bytes would get a wrapped length.
    ReplyBytes& putString(const std::string& s) {
        putShort(static_cast<int>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    ReplyBytes& putMail(const MailSpec& m) {
        putInt(m.id).putLong(m.sendTime).putBool(m.read).putBool(m.received);
        putString(m.title).putString(m.content).putInt(m.gold).putInt(m.gem);
        return *this;
    }
    // The finished message, unpacked and ready for its reader.
    CMessage message() {
        // Patching a copy leaves the builder's own length at zero, so it can still be extended and
        // finished again.
        std::vector<uint8_t> out = b;
        out[0] = static_cast<uint8_t>(out.size() >> 8);
        out[1] = static_cast<uint8_t>(out.size() & 0xff);
        CMessage m;
        m.setBytes(out.data(), out.size());
        m.unpack();
        return m;
    }

private:
    void putBE(uint64_t v, int n) {
        // High byte first: the command 620 becomes 0x02, 0x6C.
        for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> b;
};

inline CMessage mailList(short cmd, const std::vector<MailSpec>& mails) {
    ReplyBytes r(cmd);
    // One byte holds the count, so at most 255 mails fit.
    r.putChar(static_cast<uint8_t>(mails.size()));
    for (const MailSpec& m : mails) r.putMail(m);
    return r.message();
}

inline CMessage mailId(short cmd, int id) {
    ReplyBytes r(cmd);
    r.putInt(id);
    return r.message();
}

}  // namespace mailtest
