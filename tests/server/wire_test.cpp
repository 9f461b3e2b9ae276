// Framing checked against byte vectors written out by hand from the protocol text.
#include <gtest/gtest.h>

#include "server/Wire.h"
#include "tests/server/ServerTestSupport.h"

using namespace gameserver;

// A request's length counts only what follows it, four bytes of player id and two of command, so a
// bare request states 6 and occupies 8. Numbers go high byte first: command 100 ends the frame as
// 0x00, 0x64.
TEST(Wire, EmptyRequestIsEightBytesWithLengthSix) {
  Bytes req = encodeRequest(0x01020304, 100, {});
  EXPECT_EQ(req, (Bytes{0x00, 0x06, 0x01, 0x02, 0x03, 0x04, 0x00, 0x64}));
  Request r;
  ASSERT_EQ(decodeRequest(req.data(), req.size(), r), DecodeError::None);
  EXPECT_EQ(r.playerId, 0x01020304);
  EXPECT_EQ(r.command, 100);
  EXPECT_TRUE(r.payload.empty());
}

TEST(Wire, ReaderValueEncodings) {
  // Read in order as two bools, a char, a short, two longs, an empty string and an int: 1 + 1 + 1
  // + 2 + 8 + 8 + 2 + 4 = 27 bytes. A getter of the wrong width would shift every read after it.
  const Bytes b{0x02, 0x01, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01};
  Reader r(b);
  EXPECT_FALSE(r.getBool());  // only byte 1 reads as true
  EXPECT_TRUE(r.getBool());
  // Chars are unsigned, so 0xFF gives 255, while the short 0xFFFE is signed and gives -2.
  EXPECT_EQ(r.getChar(), 255);
  EXPECT_EQ(r.getShort(), -2);
  EXPECT_EQ(r.getLong(), -1);
  EXPECT_EQ(r.getLong(), 1);
  EXPECT_EQ(r.getString(), "");
  EXPECT_EQ(r.getInt(), static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(Wire, ReplyWriterEncodingsAndLength) {
  // Unlike a request's, a reply's length includes its own two bytes: 2 + 2 for the command + 4 for
  // the int = 8.
  Bytes reply = ReplyWriter(201).putInt(1000).finish();
  EXPECT_EQ(reply, (Bytes{0x00, 0x08, 0x00, 0xC9, 0x00, 0x00, 0x03, 0xE8}));
  Bytes empty = ReplyWriter(411).finish();
  EXPECT_EQ(empty, (Bytes{0x00, 0x04, 0x01, 0x9B}));
  // 0x16 is 22: 4 of header, 1 + 1 + 2 + 8 for the numbers, 2 for the empty string's bare length
  // and 4 for "ab".
  Bytes mixed = ReplyWriter(7).putBool(true).putChar(255).putShort(-2).putLong(-1).putString("").putString("ab").finish();
  EXPECT_EQ(mixed, (Bytes{0x00, 0x16, 0x00, 0x07, 0x01, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0x00, 0x00, 0x00, 0x02, 'a', 'b'}));
}

TEST(Wire, ReaderOverrunIsStickyAndReturnsZero) {
  const Bytes b{0x00, 0x05, 'a', 'b'};  // string claims 5 bytes, only 2 follow
  Reader r(b);
  EXPECT_EQ(r.getString(), "");
  EXPECT_FALSE(r.ok());
  // The failed string read leaves the reader failed for good, so later getters return 0 rather
  // than whatever bytes are left.
  EXPECT_EQ(r.getChar(), 0);
  EXPECT_EQ(r.getInt(), 0);
  EXPECT_FALSE(r.ok());

  // 0xFFFF is -1 as a signed short.
  const Bytes negative{0xFF, 0xFF};  // a negative string length
  Reader n(negative);
  n.getString();
  EXPECT_FALSE(n.ok());

  const Bytes longText{0x00, 0x03, 'a', 'b', 'c'};
  Reader limited(longText);
  // All three bytes are present, so only the limit of 2 can make this read fail.
  limited.getString(2);  // longer than the field allows
  EXPECT_FALSE(limited.ok());
}

TEST(Wire, BatchWorkedExample) {
  // A two-byte count, then the replies back to back, each found by its own length: 2 + 8 + 4 = 14
  // bytes.
  const Bytes body{0x00, 0x02, 0x00, 0x08, 0x00, 0xC9, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x04, 0x01, 0x9B};
  std::vector<Bytes> rs;
  ASSERT_TRUE(splitBatch(body.data(), body.size(), rs));
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(replyCommand(rs[0]), 201);
  EXPECT_EQ(gstest::payloadOf(rs[0]).getInt(), 1000);
  EXPECT_EQ(replyCommand(rs[1]), 411);
  EXPECT_EQ(rs[1].size(), 4u);

  Bytes packed;
  EXPECT_EQ(packBatch(rs, packed), 2u);
  EXPECT_EQ(packed, body);

  // Packing nothing still writes the count, so an empty batch is two zero bytes and not an empty
  // body.
  Bytes none;
  EXPECT_EQ(packBatch({}, none), 0u);
  EXPECT_EQ(none, (Bytes{0x00, 0x00}));
}

TEST(Wire, PackBatchStopsBeforeTheLimitAndKeepsOrder) {
  std::vector<Bytes> rs;
  for (int i = 0; i < 20; ++i) rs.push_back(ReplyWriter(static_cast<int16_t>(i)).putString(std::string(96, 'x')).finish());
  Bytes body;
  // Ten replies take 2 + 10 * 102 = 1022 bytes; an eleventh would make 1124, past 1024. The return
  // value tells the caller how many replies went in.
  size_t taken = packBatch(rs, body);  // each reply is 102 bytes: ten fit after the count
  EXPECT_EQ(taken, 10u);
  EXPECT_LE(body.size(), 1024u);
  std::vector<Bytes> back;
  ASSERT_TRUE(splitBatch(body.data(), body.size(), back));
  for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(replyCommand(back[i]), static_cast<int>(i));
}

TEST(Wire, OversizedReplyIsRefusedByTheBuilder) {
  // 4 + 2 + 1020 = 1026 bytes, over the limit. The 1022 bytes accepted below fill a batch of one
  // exactly to 1024 once its count is added.
  EXPECT_THROW(ReplyWriter(1).putString(std::string(1020, 'x')).finish(), std::length_error);
  EXPECT_NO_THROW(ReplyWriter(1).putString(std::string(1016, 'x')).finish());  // 4 + 2 + 1016 = 1022
}

TEST(Wire, DecodeRejectsBadFrames) {
  struct Case {
    const char* name;
    Bytes body;
    DecodeError expected;
  };
  // 0x03FF is 1023, which is 1025 - 2, so the length field agrees with the body and only the total
  // size can be at fault. The seven-byte case likewise states a matching 5, leaving the eight-byte
  // minimum as its only error.
  Bytes big(1025, 0);
  big[0] = 0x03;
  big[1] = 0xFF;
  const Case cases[] = {
      {"empty", {}, DecodeError::TooShort},
      {"seven bytes", {0x00, 0x05, 0, 0, 0, 0, 0}, DecodeError::TooShort},
      {"length too big", {0x00, 0x07, 0, 0, 0, 0, 0, 0x64}, DecodeError::LengthMismatch},
      {"length too small", {0x00, 0x06, 0, 0, 0, 0, 0, 0x64, 0x01}, DecodeError::LengthMismatch},
      {"length counts itself", {0x00, 0x08, 0, 0, 0, 0, 0, 0x64}, DecodeError::LengthMismatch},
      {"over 1024", big, DecodeError::TooLong},
  };
  for (const Case& c : cases) {
    Request r;
    EXPECT_EQ(decodeRequest(c.body.data(), c.body.size(), r), c.expected) << c.name;
  }
}

TEST(Wire, GuestLoginRequestLayout) {
  // header (player 0, command 101), char 0, string account, char 2, "1.6.0", device, personal
  const Bytes body{0x00, 0x1A, 0, 0, 0, 0, 0x00, 0x65, 0x00, 0x00, 0x03, 'a', 'b', 'c', 0x02,
                   0x00, 0x05, '1', '.', '6', '.', '0', 0x00, 0x02, 'P', '7', 0x00, 0x00};
  // 8 of header, 1, 2 + 3, 1, 2 + 5, 2 + 2 and 2 make 28; the length field says 26 (0x1A) because
  // it leaves itself out.
  ASSERT_EQ(body.size(), 28u);
  Request r;
  ASSERT_EQ(decodeRequest(body.data(), body.size(), r), DecodeError::None);
  EXPECT_EQ(r.command, 101);
  Reader p(r.payload);
  EXPECT_EQ(p.getChar(), 0);
  EXPECT_EQ(p.getString(), "abc");
  EXPECT_EQ(p.getChar(), 2);
  EXPECT_EQ(p.getString(), "1.6.0");
  EXPECT_EQ(p.getString(), "P7");
  EXPECT_EQ(p.getString(), "");
  EXPECT_TRUE(p.ok());
  EXPECT_EQ(p.remaining(), 0u);
}

TEST(Wire, SplitBatchRejectsMalformedBodies) {
  const std::vector<Bytes> bad = {
      {},                                    // no count
      {0x00, 0x01},                          // count promises a message that is not there
      {0x00, 0x01, 0x00, 0x03, 0x00, 0x01},  // length shorter than a header
      {0x00, 0x01, 0x00, 0x09, 0x00, 0xC9, 0x00, 0x00, 0x03, 0xE8},  // length past the end
      {0x00, 0x01, 0x00, 0x04, 0x01, 0x9B, 0xAA},                    // trailing bytes
      {0xFF, 0xFF},                                                  // negative count
  };
  // The hex dump names the failing body, as these cases carry no names.
  for (const Bytes& b : bad) {
    std::vector<Bytes> rs;
    EXPECT_FALSE(splitBatch(b.data(), b.size(), rs)) << toHex(b);
  }
}
