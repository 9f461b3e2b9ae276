/*
 * Checks CMessage, a 1024-byte record with one cursor, from the writing and the reading side.
 * Request fields go in big-endian after an 8-byte header area, and pack() then fills that area;
 * reply bytes come in through setBytes() and are read from offset 0. Order matters: pack() counts
 * what has been written, so it follows the last field, and unpack() must run before the body
 * fields of a reply are read. An access that does not fit sets the overrun mark, so the tests
 * check that mark next to the values.
 */
#include "Classes/net/CMessage.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Cuts from the end of the header area up to the cursor, so it gives the written fields only while
// the cursor still stands after the last one. After setPos(8) the result would be empty.
Bytes payloadOf(const CMessage& m) {
    return Bytes(m.getBuffer() + CMessage::kRequestHeaderSize, m.getBuffer() + m.getPos());
}

Bytes bytesOf(const CMessage& m, int from, int to) {
    return Bytes(m.getBuffer() + from, m.getBuffer() + to);
}

// A load that fails is reported here, but the record is still returned and the caller's checks run
// on it too. The cursor of the result is at 0, not 8, because a reply has no request header area.
CMessage replyOf(const Bytes& bytes) {
    CMessage m;
    EXPECT_TRUE(m.setBytes(bytes.data(), bytes.size()));
    return m;
}

TEST(MessageRecord, FreshRecordStartsAfterTheRequestHeader) {
    CMessage m;
    EXPECT_EQ(m.getSize(), 0);
    EXPECT_EQ(m.getPos(), 8);
    EXPECT_EQ(m.getPlayId(), 0);
    EXPECT_FALSE(m.isOverrun());
}

// The expected bytes leave out the header area, as payloadOf() does.
struct WriteCase {
    const char* name;
    std::function<void(CMessage&)> write;
    Bytes expected;
};

// Signed values go out as two's complement, high byte first: 1000 is 3 * 256 + 232, hence 00 00 03
// E8. A string is a two-byte length and then its bytes, and it ends at the first NUL, so a, b,
// NUL, c, d is sent with length 2. Null and empty strings give the same two bytes.
TEST(MessageRecord, WritersEncodeBigEndian) {
    const std::vector<WriteCase> cases = {
        {"bool true", [](CMessage& m) { m.setBool(true); }, {0x01}},
        {"bool false", [](CMessage& m) { m.setBool(false); }, {0x00}},
        {"char FF", [](CMessage& m) { m.setChar(static_cast<char>(0xFF)); }, {0xFF}},
        {"short -2", [](CMessage& m) { m.setShort(-2); }, {0xFF, 0xFE}},
        {"short 0x1234", [](CMessage& m) { m.setShort(0x1234); }, {0x12, 0x34}},
        {"int 1000", [](CMessage& m) { m.setInt(1000); }, {0x00, 0x00, 0x03, 0xE8}},
        {"int -1", [](CMessage& m) { m.setInt(-1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"long -1", [](CMessage& m) { m.setLong(-1); }, Bytes(8, 0xFF)},
        {"long 1", [](CMessage& m) { m.setLong(1); }, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"long high byte", [](CMessage& m) { m.setLong(0x0102030405060708LL); },
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"empty string", [](CMessage& m) { m.setString(""); }, {0x00, 0x00}},
        {"null string", [](CMessage& m) { m.setString(static_cast<const char*>(nullptr)); },
         {0x00, 0x00}},
        {"string abc", [](CMessage& m) { m.setString("abc"); }, {0x00, 0x03, 'a', 'b', 'c'}},
        {"string stops at NUL", [](CMessage& m) { m.setString(std::string("ab\0cd", 5)); },
         {0x00, 0x02, 'a', 'b'}},
        {"utf-8 bytes pass", [](CMessage& m) { m.setString("\xC3\xA9"); },
         {0x00, 0x02, 0xC3, 0xA9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMessage m;
        c.write(m);
        EXPECT_EQ(payloadOf(m), c.expected);
        EXPECT_FALSE(m.isOverrun());
    }
}

TEST(MessageRecord, WrittenValuesReadBack) {
    CMessage m;
    m.setBool(true);
    m.setChar(static_cast<char>(200));
    m.setShort(-2);
    m.setInt(-123456789);
    m.setLong(-1);
    m.setLong(1);
    m.setString("");
    m.setString("hello");
    // Reading starts at 8, where the first field was put. The fields take 1 + 1 + 2 + 4 + 8 + 8 +
    // 2 + 7 = 33 bytes, so the reads end at 41 with nothing remaining, and no pack() is needed in
    // between.
    m.setPos(8);
    EXPECT_TRUE(m.getBool());
    // getChar() gives the unsigned value; as a signed char the same byte would read as -56.
    EXPECT_EQ(m.getChar(), 200);
    EXPECT_EQ(m.getShort(), -2);
    EXPECT_EQ(m.getInt(), -123456789);
    EXPECT_EQ(m.getLong(), -1);
    EXPECT_EQ(m.getLong(), 1);
    EXPECT_EQ(m.getString(), "");
    EXPECT_EQ(m.getString(), "hello");
    EXPECT_FALSE(m.isOverrun());
    EXPECT_EQ(m.getRemaining(), 0);
}

struct ReadCase {
    const char* name;
    Bytes bytes;
    std::function<void(CMessage&)> check;
};

// A bool is true for the byte 01 but not for 02 or FF, so a reader that tested for non-zero would
// fail here. A NUL inside a string is kept on reading, unlike on writing, because the length
// decides where the string ends.
TEST(MessageRecord, ReadersDecodeBytes) {
    const std::vector<ReadCase> cases = {
        {"bool 1 is true", {0x01}, [](CMessage& m) { EXPECT_TRUE(m.getBool()); }},
        {"bool 2 is false", {0x02}, [](CMessage& m) { EXPECT_FALSE(m.getBool()); }},
        {"bool FF is false", {0xFF}, [](CMessage& m) { EXPECT_FALSE(m.getBool()); }},
        {"char FF is 255", {0xFF}, [](CMessage& m) { EXPECT_EQ(int(m.getChar()), 255); }},
        {"short FF FE is -2", {0xFF, 0xFE}, [](CMessage& m) { EXPECT_EQ(m.getShort(), -2); }},
        {"short 80 00", {0x80, 0x00}, [](CMessage& m) { EXPECT_EQ(m.getShort(), -32768); }},
        {"int 80 00 00 00", {0x80, 0, 0, 0},
         [](CMessage& m) { EXPECT_EQ(m.getInt(), INT32_MIN); }},
        {"long eight FF", Bytes(8, 0xFF), [](CMessage& m) { EXPECT_EQ(m.getLong(), -1); }},
        {"string 00 00", {0x00, 0x00}, [](CMessage& m) { EXPECT_EQ(m.getString(), ""); }},
        {"string with NUL inside", {0x00, 0x03, 'a', 0x00, 'b'},
         [](CMessage& m) { EXPECT_EQ(m.getString(), std::string("a\0b", 3)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMessage m = replyOf(c.bytes);
        c.check(m);
        EXPECT_FALSE(m.isOverrun());
        // Nothing may remain, which shows that the reader consumed the full width of its field.
        EXPECT_EQ(m.getRemaining(), 0);
    }
}

// A field is read whole or not at all: three bytes give an int of 0, not a part of one. The string
// of length 5 has only two bytes behind it, and FF FF is a length of -1; both come back empty.
TEST(MessageRecord, ReadsPastTheHeldBytesGiveZeroAndMarkOverrun) {
    const std::vector<ReadCase> cases = {
        {"bool on nothing", {}, [](CMessage& m) { EXPECT_FALSE(m.getBool()); }},
        {"char on nothing", {}, [](CMessage& m) { EXPECT_EQ(m.getChar(), 0); }},
        {"short on one byte", {0x12}, [](CMessage& m) { EXPECT_EQ(m.getShort(), 0); }},
        {"int on three bytes", {1, 2, 3}, [](CMessage& m) { EXPECT_EQ(m.getInt(), 0); }},
        {"long on seven bytes", Bytes(7, 0xFF), [](CMessage& m) { EXPECT_EQ(m.getLong(), 0); }},
        {"string length beyond the bytes", {0x00, 0x05, 'a', 'b'},
         [](CMessage& m) { EXPECT_EQ(m.getString(), ""); }},
        {"string with negative length", {0xFF, 0xFF, 'a'},
         [](CMessage& m) { EXPECT_EQ(m.getString(), ""); }},
        {"string with one length byte", {0x00},
         [](CMessage& m) { EXPECT_EQ(m.getString(), ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMessage m = replyOf(c.bytes);
        c.check(m);
        EXPECT_TRUE(m.isOverrun());
        // Once overrun, later fields read as nothing rather than as stray bytes.
        EXPECT_EQ(m.getRemaining(), 0);
        EXPECT_EQ(m.getInt(), 0);
    }
}

TEST(MessageRecord, UnpackedReplyReadsOnlyItsOwnLength) {
    // The record holds 9 bytes but the reply says it is 6 long.
    CMessage m = replyOf({0x00, 0x06, 0x00, 0xC9, 0x12, 0x34, 0xAA, 0xBB, 0xCC});
    // The length in a reply counts the four header bytes, so 6 leaves two for the body.
    m.unpack();
    EXPECT_EQ(m.getShort(), 0x1234);
    EXPECT_FALSE(m.isOverrun());
    // 0xAA was loaded with the rest, but it lies past the stated length and must not be returned.
    EXPECT_EQ(m.getChar(), 0);
    EXPECT_TRUE(m.isOverrun());
}

TEST(MessageRecord, WritesThatDoNotFitAreRefused) {
    CMessage m;
    // The 8 header bytes and the 2 length bytes of the string leave 1014 characters.
    std::string big(1024 - 8 - 2, 'x');
    m.setString(big);  // exactly fills the buffer
    ASSERT_FALSE(m.isOverrun());
    EXPECT_EQ(m.getPos(), 1024);
    m.setChar(1);
    EXPECT_TRUE(m.isOverrun());
    EXPECT_EQ(m.getPos(), 1024);

    CMessage s;
    s.setString(std::string(1020, 'y'));  // 2 + 1020 > 1016 left: refused whole
    EXPECT_TRUE(s.isOverrun());
    // The cursor stays at the start, so a refused string does not even count its length prefix.
    EXPECT_EQ(s.getPos(), 8);

    CMessage l;
    // 127 longs of 8 bytes are 1016, which takes the cursor from 8 to exactly 1024.
    for (int i = 0; i < 127; ++i) l.setLong(i);
    ASSERT_FALSE(l.isOverrun());
    l.setInt(7);  // 4 bytes into the last 0 free ones
    EXPECT_TRUE(l.isOverrun());
    EXPECT_EQ(l.getPos(), 1024);
}

// The header holds the length in bytes 0-1, the play id in 2-5 and the command id in 6-7. The
// length leaves out its own two bytes: a record of 8 says 6, and one of 13 says 11 (0x0B). A reply
// differs, since its length counts the whole record.
TEST(MessageRecord, PackWritesTheRequestHeader) {
    engine::LogCapture log;
    CMessage empty;
    empty.setCmdId(100);
    empty.pack();
    EXPECT_EQ(empty.getSize(), 8);
    EXPECT_EQ(empty.getPos(), 8);
    EXPECT_EQ(bytesOf(empty, 0, 8), (Bytes{0x00, 0x06, 0, 0, 0, 0, 0x00, 0x64}));
    EXPECT_EQ(log.count("m_size=8"), 1u);

    CMessage spin;
    spin.setCmdId(12);
    spin.setPlayId(0x01020304);
    spin.setInt(5000);
    spin.setChar(1);
    spin.pack();
    EXPECT_EQ(spin.getSize(), 13);
    EXPECT_EQ(spin.getPos(), 13);
    EXPECT_EQ(bytesOf(spin, 0, 13),
              (Bytes{0x00, 0x0B, 1, 2, 3, 4, 0x00, 0x0C, 0x00, 0x00, 0x13, 0x88, 0x01}));
    EXPECT_EQ(log.count("m_size=13"), 1u);
}

TEST(MessageRecord, UnpackReadsTheReplyHeader) {
    CMessage m = replyOf({0x00, 0x04, 0x00, 0xC9});
    m.unpack();
    EXPECT_EQ(m.getSize(), 4);
    EXPECT_EQ(m.getCmdId(), 201);
    EXPECT_EQ(m.getPos(), 4);
    EXPECT_EQ(m.getRemaining(), 0);
    EXPECT_FALSE(m.isOverrun());

    CMessage neg = replyOf({0x00, 0x04, 0xFF, 0xFF});
    neg.unpack();
    EXPECT_EQ(neg.getCmdId(), -1);

    // A length of 2 cannot cover the four header bytes, so unpack() marks the record as overrun.
    CMessage tooShort = replyOf({0x00, 0x02, 0x00, 0x01});
    tooShort.unpack();
    EXPECT_TRUE(tooShort.isOverrun());
}

TEST(MessageRecord, BatchSplitsByGetMessageSizeAndGetMessage) {
    // A count of 2, then 8 bytes with command 0x00C9 (201) and the int 0x03E8 (1000), then 4 bytes
    // with command 0x019B (411) and no body.
    const Bytes batch = {0x00, 0x02, 0x00, 0x08, 0x00, 0xC9, 0x00, 0x00,
                         0x03, 0xE8, 0x00, 0x04, 0x01, 0x9B};
    CMessage b = replyOf(batch);
    EXPECT_EQ(b.getShort(), 2);
    // Asked twice because the size is only peeked at. The cursor has to stay at 2, since
    // getMessage() takes the size field along with the rest of the record.
    EXPECT_EQ(b.getMessageSize(), 8);
    EXPECT_EQ(b.getMessageSize(), 8);
    EXPECT_EQ(b.getPos(), 2);

    CMessage first;
    ASSERT_TRUE(b.getMessage(&first, b.getMessageSize()));
    first.unpack();
    EXPECT_EQ(first.getCmdId(), 201);
    EXPECT_EQ(first.getInt(), 1000);
    EXPECT_EQ(first.getRemaining(), 0);

    CMessage second;
    // The first getMessage() moved the batch cursor from 2 to 10, where the second size stands.
    ASSERT_TRUE(b.getMessage(&second, b.getMessageSize()));
    second.unpack();
    EXPECT_EQ(second.getCmdId(), 411);
    EXPECT_EQ(second.getRemaining(), 0);
    EXPECT_EQ(b.getRemaining(), 0);
    EXPECT_FALSE(b.isOverrun());
}

TEST(MessageRecord, GetMessageRefusesImpossibleLengths) {
    // The record holds six bytes, so 7 is the smallest length that is too long. A refused length
    // leaves the cursor where it was.
    const std::vector<short> bad = {0, -1, -32768, 7};
    for (short n : bad) {
        SCOPED_TRACE(n);
        CMessage b = replyOf({0x00, 0x06, 0x00, 0x01, 0xAA, 0xBB});
        CMessage target;
        EXPECT_FALSE(b.getMessage(&target, n));
        EXPECT_TRUE(b.isOverrun());
        EXPECT_EQ(b.getPos(), 0);
    }
    CMessage b = replyOf({0x00});
    EXPECT_EQ(b.getMessageSize(), 0);
    EXPECT_TRUE(b.isOverrun());
}

TEST(MessageRecord, CopiesOwnTheirBytes) {
    CMessage original;
    original.setCmdId(12);
    original.setInt(42);
    CMessage copy = original;
    copy.setPos(8);
    copy.setInt(7);
    // Both records use the same offset, so shared storage would make the original read 7 here.
    original.setPos(8);
    EXPECT_EQ(original.getInt(), 42);
    copy.setPos(8);
    EXPECT_EQ(copy.getInt(), 7);

    std::vector<CMessage> queue;
    {
        CMessage onStack;
        onStack.setString("queued");
        onStack.pack();
        queue.push_back(onStack);
    }
    // onStack is gone by now, so the string has to come from bytes that the queued copy holds
    // itself.
    CMessage& queued = queue.front();
    queued.setPos(8);
    EXPECT_EQ(queued.getString(), "queued");
}

TEST(MessageRecord, SetBytesRefusesMoreThanTheCapacity) {
    // One byte over the capacity. The refusal keeps nothing, not the first 1024 bytes.
    Bytes big(1025, 0);
    CMessage m;
    EXPECT_FALSE(m.setBytes(big.data(), big.size()));
    EXPECT_TRUE(m.isOverrun());
    EXPECT_EQ(m.getLength(), 0);
    EXPECT_EQ(m.getShort(), 0);
}

} // namespace
