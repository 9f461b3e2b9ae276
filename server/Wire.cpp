/*
 * Turns bytes into the values of the game's messages and back, high byte first. A request body
 * passes decodeRequest, which checks the frame and copies the payload out; a Reader then takes the
 * fields in the order they were packed. Answers go the other way: a ReplyWriter appends fields
 * behind a length placeholder, finish fills that in, and packBatch joins finished replies behind a
 * two-byte count. encodeRequest, PayloadWriter and splitBatch are the client's half of the same
 * layouts.
 */
#include "server/Wire.h"

#include <stdexcept>

namespace gameserver {

// Only checks; the caller moves pos_ after reading. Comparing n with what is left, instead of
// adding it to pos_, keeps a huge n from wrapping. After one failure each later take fails too,
// even for bytes that would fit, so callers can read all fields and ask ok() once.
bool Reader::take(size_t n) {
  if (overrun_ || size_ - pos_ < n) {
    overrun_ = true;
    return false;
  }
  return true;
}

// Only the byte 1 is true; 2 or 255 reads as false, and so does an overrun.
bool Reader::getBool() { return getChar() == 1; }

uint8_t Reader::getChar() {
  if (!take(1)) return 0;
  return data_[pos_++];
}

int16_t Reader::getShort() {
  if (!take(2)) return 0;
  uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
  pos_ += 2;
  return static_cast<int16_t>(v);
}

int32_t Reader::getInt() {
  if (!take(4)) return 0;
  uint32_t v = 0;
  // Collected unsigned so that no shift touches a sign bit; FF FF FF FE becomes 4294967294 and the
  // final cast makes it -2.
  for (int i = 0; i < 4; ++i) v = (v << 8) | data_[pos_ + i];
  pos_ += 4;
  return static_cast<int32_t>(v);
}

int64_t Reader::getLong() {
  if (!take(8)) return 0;
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | data_[pos_ + i];
  pos_ += 8;
  return static_cast<int64_t>(v);
}

// A zero length is valid and gives an empty string, so only ok() tells it from a failed read.
std::string Reader::getString(size_t maxLen) {
  int16_t n = getShort();
  if (overrun_) return {};
  if (n < 0 || static_cast<size_t>(n) > maxLen || !take(static_cast<size_t>(n))) {
    // Set here as well because the first two tests fail without take having marked the overrun.
    overrun_ = true;
    return {};
  }
  std::string s(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(n));
  pos_ += static_cast<size_t>(n);
  return s;
}

namespace {
void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
}  // namespace

ReplyWriter::ReplyWriter(int16_t command) {
  buf_.reserve(64);
  // Holds the place of the length, which finish writes into bytes 0 and 1.
  put16(buf_, 0);
  put16(buf_, static_cast<uint16_t>(command));
}

ReplyWriter& ReplyWriter::putBool(bool v) { buf_.push_back(v ? 1 : 0); return *this; }
ReplyWriter& ReplyWriter::putChar(uint8_t v) { buf_.push_back(v); return *this; }
ReplyWriter& ReplyWriter::putShort(int16_t v) { put16(buf_, static_cast<uint16_t>(v)); return *this; }
ReplyWriter& ReplyWriter::putInt(int32_t v) { put32(buf_, static_cast<uint32_t>(v)); return *this; }
ReplyWriter& ReplyWriter::putLong(int64_t v) {
  put32(buf_, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
  put32(buf_, static_cast<uint32_t>(static_cast<uint64_t>(v)));
  return *this;
}
ReplyWriter& ReplyWriter::putString(const std::string& s) {
  // Keeps the size within the 16-bit length field; whether the whole reply fits is checked only in
  // finish.
  if (s.size() > kMaxMessage) throw std::length_error("reply string too long");
  put16(buf_, static_cast<uint16_t>(s.size()));
  buf_.insert(buf_.end(), s.begin(), s.end());
  return *this;
}

Bytes ReplyWriter::finish() {
  // A reply must also fit a batch next to the 2-byte count.
  if (buf_.size() > kMaxBatch - 2) throw std::length_error("reply larger than one answer");
  // The length counts the whole message with its four header bytes: a reply holding one int is 8
  // bytes long and starts 00 08.
  buf_[0] = static_cast<uint8_t>(buf_.size() >> 8);
  buf_[1] = static_cast<uint8_t>(buf_.size());
  return buf_;
}

const char* decodeErrorText(DecodeError e) {
  switch (e) {
    case DecodeError::None: return "ok";
    case DecodeError::TooShort: return "request shorter than its header";
    case DecodeError::TooLong: return "request longer than 1024 bytes";
    case DecodeError::LengthMismatch: return "length field does not match the body";
  }
  return "?";
}

// Leaves out untouched unless it returns None. The size test comes first because the reads below
// need eight header bytes.
DecodeError decodeRequest(const uint8_t* body, size_t size, Request& out) {
  if (size < kRequestHeader) return DecodeError::TooShort;
  if (size > kMaxMessage) return DecodeError::TooLong;
  size_t declared = get16(body);
  // Unlike a reply's, a request's length leaves out its own two bytes: with a 4-byte payload the
  // body is 12 bytes and declares 10.
  if (declared + 2 != size) return DecodeError::LengthMismatch;
  out.playerId = static_cast<int32_t>((uint32_t(body[2]) << 24) | (uint32_t(body[3]) << 16) |
                                      (uint32_t(body[4]) << 8) | uint32_t(body[5]));
  out.command = static_cast<int16_t>(get16(body + 6));
  out.payload.assign(body + kRequestHeader, body + size);
  return DecodeError::None;
}

Bytes encodeRequest(int32_t playerId, int16_t command, const Bytes& payload) {
  Bytes b;
  put16(b, static_cast<uint16_t>(payload.size() + kRequestHeader - 2));
  put32(b, static_cast<uint32_t>(playerId));
  put16(b, static_cast<uint16_t>(command));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

PayloadWriter& PayloadWriter::putShort(int16_t v) { put16(buf_, static_cast<uint16_t>(v)); return *this; }
PayloadWriter& PayloadWriter::putInt(int32_t v) { put32(buf_, static_cast<uint32_t>(v)); return *this; }
PayloadWriter& PayloadWriter::putString(const std::string& s) {
  put16(buf_, static_cast<uint16_t>(s.size()));
  buf_.insert(buf_.end(), s.begin(), s.end());
  return *this;
}

int16_t replyCommand(const Bytes& reply) {
  if (reply.size() < kReplyHeader) return 0;
  return static_cast<int16_t>(get16(reply.data() + 2));
}

size_t packBatch(const std::vector<Bytes>& replies, Bytes& body) {
  body.assign(2, 0);
  size_t taken = 0;
  for (const Bytes& r : replies) {
    // Stops at the first reply that does not fit, even if a later one would, so order holds and
    // the caller can go on from index taken. Replies of 500, 600 and 100 bytes: 2 + 500 = 502
    // fits, 502 + 600 = 1102 does not, and 1 is returned.
    if (body.size() + r.size() > kMaxBatch) break;
    body.insert(body.end(), r.begin(), r.end());
    ++taken;
  }
  body[0] = static_cast<uint8_t>(taken >> 8);
  body[1] = static_cast<uint8_t>(taken);
  return taken;
}

// On false, replies may still hold the messages split off before the fault.
bool splitBatch(const uint8_t* body, size_t size, std::vector<Bytes>& replies) {
  replies.clear();
  if (size < 2 || size > kMaxBatch) return false;
  int16_t count = static_cast<int16_t>(get16(body));
  if (count < 0) return false;
  size_t pos = 2;
  for (int i = 0; i < count; ++i) {
    if (size - pos < kReplyHeader) return false;
    size_t len = get16(body + pos);
    // Keeps pos from passing size, so the subtractions cannot wrap, and makes each round advance
    // by at least four bytes.
    if (len < kReplyHeader || len > size - pos) return false;
    replies.emplace_back(body + pos, body + pos + len);
    pos += len;
  }
  return pos == size;
}

std::string toHex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(b.size() * 2);
  for (uint8_t c : b) {
    s.push_back(digits[c >> 4]);
    s.push_back(digits[c & 15]);
  }
  return s;
}

// Takes digits of either case. An odd length returns before out is cleared; a bad digit leaves the
// bytes decoded so far in it.
bool fromHex(const std::string& hex, Bytes& out) {
  if (hex.size() % 2) return false;
  out.clear();
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

}  // namespace gameserver
