// Sources of outcome randomness. Live play uses the operating system's CSPRNG
// through libsodium; the seeded generator exists for tests and the simulator.
//
// Threads: a Random is used by one thread at a time; the GameService owns its
// source and draws from it under its own mutex.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gameserver::slot {

// A draw's bound with its reciprocal, so that the remainder of a draw takes
// two multiplications in place of a division (the same remainder, for every
// 32-bit value and bound).
struct Bound {
  uint32_t value = 1;
  uint64_t inverse = 0;  // 2^64 / value rounded up, wrapped (0 for 1)
  Bound() = default;
  explicit Bound(uint32_t v) : value(v), inverse(v ? ~uint64_t{0} / v + 1 : 0) {}
  uint32_t remainder(uint32_t x) const {
    __extension__ using Wide = unsigned __int128;
    const uint64_t low = inverse * x;
    return static_cast<uint32_t>((static_cast<Wide>(low) * value) >> 64);
  }
};

class Random {
 public:
  virtual ~Random() = default;
  // Uniform in [0, bound) without modulo bias; bound must be at least 1.
  virtual uint32_t below(uint32_t bound) = 0;
  // out[i] = below(bounds[i]) for i = 0 .. n - 1, drawn in that order (a
  // spin's reel stops in one call).
  virtual void belowEach(const uint32_t* bounds, uint32_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = below(bounds[i]);
  }
  // The same with the bounds' reciprocals at hand.
  virtual void belowEach(const Bound* bounds, uint32_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = below(bounds[i].value);
  }
};

class SodiumRandom : public Random {
 public:
  SodiumRandom();
  uint32_t below(uint32_t bound) override;

 private:
  // Drawn from the system a block at a time: one call into the kernel
  // serves many spins instead of one per reel.
  uint32_t word();
  uint32_t block_[1024];
  size_t used_ = 1024;
};

// xoshiro256** seeded through splitmix64; reproducible for a given seed.
class SeededRandom : public Random {
 public:
  explicit SeededRandom(uint64_t seed);
  uint64_t next() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  uint32_t below(uint32_t bound) final;
  void belowEach(const uint32_t* bounds, uint32_t* out, size_t n) final;
  void belowEach(const Bound* bounds, uint32_t* out, size_t n) final;
  // Skips 2^128 draws: each jump starts a stream that never meets the
  // others (the simulator's chunks take one each).
  void jump();

 private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint32_t draw(uint32_t bound);
  uint32_t draw(const Bound& bound);
  uint64_t s_[4];
};

}  // namespace gameserver::slot
