// Byte-level framing of the game protocol: big-endian values, request
// decoding with bounds checks, reply construction and answer batches.
//
// Threads: Reader and the writers are per-use values; the functions are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gameserver {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxMessage = 1024;   // the client's record size
constexpr size_t kMaxBatch = 1024;     // one answer body
constexpr size_t kRequestHeader = 8;   // short length, int player, short command
constexpr size_t kReplyHeader = 4;     // short length, short command

// Reads a payload; never reads past its bytes. A read that would goes into
// the overrun state, returns 0 / empty, and stays overrun.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit Reader(const Bytes& b) : Reader(b.data(), b.size()) {}

  bool getBool();
  uint8_t getChar();
  int16_t getShort();
  int32_t getInt();
  int64_t getLong();
  // A string longer than maxLen counts as malformed (overrun).
  std::string getString(size_t maxLen = kMaxMessage);

  bool ok() const { return !overrun_; }
  size_t remaining() const { return overrun_ ? 0 : size_ - pos_; }
  size_t position() const { return pos_; }

 private:
  bool take(size_t n);
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

// Builds one reply message: 2-byte total length, 2-byte command, payload.
class ReplyWriter {
 public:
  explicit ReplyWriter(int16_t command);
  ReplyWriter& putBool(bool v);
  ReplyWriter& putChar(uint8_t v);
  ReplyWriter& putShort(int16_t v);
  ReplyWriter& putInt(int32_t v);
  ReplyWriter& putLong(int64_t v);
  ReplyWriter& putString(const std::string& s);
  size_t size() const { return buf_.size(); }
  // Fills in the length. Throws std::length_error when over kMaxMessage.
  Bytes finish();

 private:
  Bytes buf_;
};

struct Request {
  int32_t playerId = 0;
  int16_t command = 0;
  Bytes payload;
};

enum class DecodeError { None, TooShort, TooLong, LengthMismatch };
const char* decodeErrorText(DecodeError e);

// Checks the frame (size, length field against the body) and splits it.
DecodeError decodeRequest(const uint8_t* body, size_t size, Request& out);

// Encodes a request the way the client packs it (for the load tool and tests).
Bytes encodeRequest(int32_t playerId, int16_t command, const Bytes& payload);

// Client-side style writers for building request payloads.
class PayloadWriter {
 public:
  PayloadWriter& putBool(bool v) { buf_.push_back(v ? 1 : 0); return *this; }
  PayloadWriter& putChar(uint8_t v) { buf_.push_back(v); return *this; }
  PayloadWriter& putShort(int16_t v);
  PayloadWriter& putInt(int32_t v);
  PayloadWriter& putString(const std::string& s);
  const Bytes& bytes() const { return buf_; }

 private:
  Bytes buf_;
};

// Command id of a finished reply message.
int16_t replyCommand(const Bytes& reply);

// Packs replies into one answer body of at most kMaxBatch bytes, in order.
// Returns how many of `replies` were taken; the rest must wait.
size_t packBatch(const std::vector<Bytes>& replies, Bytes& body);

// Splits an answer body the way the client does. False when the body is not
// a well-formed batch (count, lengths, total size).
bool splitBatch(const uint8_t* body, size_t size, std::vector<Bytes>& replies);
inline bool splitBatch(const std::string& body, std::vector<Bytes>& replies) {
  return splitBatch(reinterpret_cast<const uint8_t*>(body.data()), body.size(), replies);
}

std::string toHex(const Bytes& b);
bool fromHex(const std::string& hex, Bytes& out);

}  // namespace gameserver
