#pragma once
// One binary message to or from the game server: a 1024-byte buffer with a
// single cursor, big-endian fields. Requests carry an 8-byte header written by
// pack(); replies a 4-byte header read by unpack().
//
// The record owns its bytes by value: copying a record copies them, so a
// request built on the stack can be queued by copy without any sharing.
// Reads past the bytes the record holds return 0 (or an empty text) and
// writes that would not fit are refused; both mark the record as overrun.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CMessage {
public:
    static constexpr short kCapacity = 1024;
    static constexpr short kRequestHeaderSize = 8;
    static constexpr short kReplyHeaderSize = 4;

    CMessage();

    void setPlayId(int id) { m_playId = id; }
    int getPlayId() const { return m_playId; }
    void setCmdId(short id) { m_cmdId = id; }
    short getCmdId() const { return m_cmdId; }

    void setBool(bool value);
    bool getBool();
    void setChar(char value);
    unsigned char getChar();
    void setShort(short value);
    short getShort();
    void setInt(int value);
    int getInt();
    void setLong(long long value);
    long long getLong();
    // Length (bytes up to the first NUL) as a short, then the bytes.
    void setString(const char* text);
    void setString(const std::string& text) { setString(text.c_str()); }
    std::string getString();

    // Finishes a request: m_size = cursor, header into bytes 0..7.
    void pack();
    // Starts reading a reply: length and command id from bytes 0..3, cursor 4.
    void unpack();

    // Big-endian short at the cursor, cursor unchanged (0 and overrun when
    // fewer than two bytes are left).
    short getMessageSize();
    // Copies n bytes at the cursor into the start of target and advances the
    // cursor by n. Refused (false, this record overrun) when n is not
    // positive, more than is left, or more than target can hold.
    bool getMessage(CMessage* target, short n);

    // Replaces the contents with raw bytes (at most kCapacity; more is refused
    // and marks the record); cursor to 0. Used for inbound bytes and tests.
    bool setBytes(const void* data, size_t n);

    short getSize() const { return m_size; }
    short getPos() const { return m_pos; }
    // Moves the cursor within the held bytes (clamped).
    void setPos(short pos);
    // Number of bytes the record holds (written or received).
    short getLength() const { return m_length; }
    short getRemaining() const { return static_cast<short>(m_length - m_pos); }
    const unsigned char* getBuffer() const { return m_buffer.data(); }
    bool isOverrun() const { return m_overrun; }

private:
    bool reserveWrite(int n);
    bool reserveRead(int n);
    void putBE(uint64_t value, int n);
    uint64_t takeBE(int n);

    short m_size = 0;
    std::array<unsigned char, kCapacity> m_buffer{};
    short m_pos = kRequestHeaderSize;
    short m_capacity = kCapacity;
    short m_cmdId = 0;
    int m_playId = 0;
    short m_length = kRequestHeaderSize;
    bool m_overrun = false;
};
