/*
 * Reads and writes big-endian fields in a fixed buffer through one shared cursor, m_pos. m_length
 * marks the end of the valid bytes, and m_overrun records a field that did not fit or was not
 * there. A request is filled by the setters and closed by pack; a reply goes through setBytes and
 * unpack, after which the getters must follow the order of its fields.
 */
#include "Classes/net/CMessage.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cstring>

CMessage::CMessage() = default;

// Writing is bounded by the capacity, reading by m_length. A refused write leaves the cursor and
// the bytes as they were.
bool CMessage::reserveWrite(int n) {
    if (m_pos < 0 || m_pos + n > m_capacity) {
        m_overrun = true;
        return false;
    }
    return true;
}

bool CMessage::reserveRead(int n) {
    if (m_pos < 0 || m_pos + n > m_length) {
        // Nothing after a short read can be trusted: park the cursor at the end.
        m_overrun = true;
        m_pos = m_length;
        return false;
    }
    return true;
}

// Fills from the last byte back: 0x0102 in two bytes stores 02, then 01. m_length only grows, so
// rewriting an earlier field does not cut the message. The room must have been checked beforehand.
void CMessage::putBE(uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        m_buffer[static_cast<size_t>(m_pos + i)] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
    m_pos = static_cast<short>(m_pos + n);
    m_length = std::max(m_length, m_pos);
}

// Bytes 01 02 build up as 1, then 1 x 256 + 2 = 258.
uint64_t CMessage::takeBE(int n) {
    uint64_t value = 0;
    for (int i = 0; i < n; ++i) {
        value = (value << 8) | m_buffer[static_cast<size_t>(m_pos + i)];
    }
    m_pos = static_cast<short>(m_pos + n);
    return value;
}

void CMessage::setBool(bool value) {
    if (reserveWrite(1)) putBE(value ? 1 : 0, 1);
}

bool CMessage::getBool() {
    if (!reserveRead(1)) return false;
    // Only a byte of exactly 1 is true; 2 reads as false.
    return takeBE(1) == 1;
}

void CMessage::setChar(char value) {
    if (reserveWrite(1)) putBE(static_cast<unsigned char>(value), 1);
}

unsigned char CMessage::getChar() {
    if (!reserveRead(1)) return 0;
    return static_cast<unsigned char>(takeBE(1));
}

void CMessage::setShort(short value) {
    if (reserveWrite(2)) putBE(static_cast<uint16_t>(value), 2);
}

short CMessage::getShort() {
    // A missing field reads as 0 just like a real zero; m_overrun tells them apart.
    if (!reserveRead(2)) return 0;
    return static_cast<short>(static_cast<uint16_t>(takeBE(2)));
}

void CMessage::setInt(int value) {
    if (reserveWrite(4)) putBE(static_cast<uint32_t>(value), 4);
}

int CMessage::getInt() {
    if (!reserveRead(4)) return 0;
    return static_cast<int>(static_cast<uint32_t>(takeBE(4)));
}

void CMessage::setLong(long long value) {
    if (reserveWrite(8)) putBE(static_cast<uint64_t>(value), 8);
}

long long CMessage::getLong() {
    if (!reserveRead(8)) return 0;
    return static_cast<long long>(takeBE(8));
}

// Stores a two-byte length and no terminator: "abc" becomes 00 03 61 62 63. Null is written like
// an empty text.
void CMessage::setString(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    // All or nothing: a half-written text would shift every later field.
    if (n > static_cast<size_t>(m_capacity) || !reserveWrite(2 + static_cast<int>(n))) {
        m_overrun = true;
        return;
    }
    putBE(n, 2);
    if (n > 0) {
        std::memcpy(&m_buffer[static_cast<size_t>(m_pos)], text, n);
        m_pos = static_cast<short>(m_pos + static_cast<short>(n));
        m_length = std::max(m_length, m_pos);
    }
}

std::string CMessage::getString() {
    if (!reserveRead(2)) return std::string();
    short n = static_cast<short>(static_cast<uint16_t>(takeBE(2)));
    // A length of 80 00 or more turns negative as a short and is refused.
    if (n < 0 || !reserveRead(n)) {
        m_overrun = true;
        m_pos = m_length;
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(&m_buffer[static_cast<size_t>(m_pos)]),
                     static_cast<size_t>(n));
    m_pos = static_cast<short>(m_pos + n);
    return text;
}

// Writes eight header bytes over the front, so the fields must start behind them. The stored
// length leaves out its own two bytes: a 12-byte request stores 10, whereas a reply's length
// counts everything.
void CMessage::pack() {
    if (m_pos < kRequestHeaderSize) m_pos = kRequestHeaderSize;
    m_size = m_pos;
    m_length = m_size;
    short end = m_pos;
    m_pos = 0;
    putBE(static_cast<uint16_t>(m_size - 2), 2);
    putBE(static_cast<uint32_t>(m_playId), 4);
    putBE(static_cast<uint16_t>(m_cmdId), 2);
    // putBE moved the cursor into the header; putting it back lets m_pos mark the message's end
    // again.
    m_pos = end;
    m_length = end;
    engine::log("m_size=%d", m_size);
}

// Leaves the cursor on the first field after the length and command id. If 20 bytes are held but
// the length says 12, reading ends at 12.
void CMessage::unpack() {
    m_pos = 0;
    m_size = getShort();
    m_cmdId = getShort();
    // A length shorter than held bytes ends the message there; the reply
    // layout counts its own header, so anything under 4 is not a reply.
    if (m_size >= kReplyHeaderSize && m_size < m_length) {
        m_length = m_size;
    } else if (m_size < kReplyHeaderSize) {
        m_overrun = true;
    }
}

// Peeks without moving the cursor, so getMessage can then copy the message with its length bytes
// included.
short CMessage::getMessageSize() {
    if (m_pos < 0 || m_pos + 2 > m_length) {
        m_overrun = true;
        return 0;
    }
    return static_cast<short>((m_buffer[static_cast<size_t>(m_pos)] << 8) |
                              m_buffer[static_cast<size_t>(m_pos + 1)]);
}

// On failure the target and the cursor stay unchanged. On success the target's size and command id
// are still the old ones until it is unpacked.
bool CMessage::getMessage(CMessage* target, short n) {
    if (!target || n <= 0 || m_pos < 0 || m_pos + n > m_length || n > target->m_capacity) {
        m_overrun = true;
        return false;
    }
    std::memcpy(target->m_buffer.data(), &m_buffer[static_cast<size_t>(m_pos)],
                static_cast<size_t>(n));
    target->m_length = n;
    target->m_pos = 0;
    target->m_overrun = false;
    m_pos = static_cast<short>(m_pos + n);
    return true;
}

bool CMessage::setBytes(const void* data, size_t n) {
    m_pos = 0;
    m_size = 0;
    // Zero bytes are accepted even with a null pointer.
    if (n > static_cast<size_t>(m_capacity) || (n > 0 && !data)) {
        m_length = 0;
        m_overrun = true;
        return false;
    }
    if (n > 0) std::memcpy(m_buffer.data(), data, n);
    m_length = static_cast<short>(n);
    m_overrun = false;
    return true;
}

void CMessage::setPos(short pos) {
    // With 12 valid bytes, 20 becomes 12 and -3 becomes 0.
    m_pos = std::clamp<short>(pos, 0, m_length);
}
