// Sources of outcome randomness. Live play uses the operating system's CSPRNG
// through libsodium; the seeded generator exists for tests and the simulator.
//
// Threads: a Random is used by one thread at a time; the GameService owns its
// source and draws from it under its own mutex.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gameserver::slot {

class Random {
 public:
  virtual ~Random() = default;
  // Uniform in [0, bound) without modulo bias; bound must be at least 1.
  virtual uint32_t below(uint32_t bound) = 0;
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
  uint64_t next();
  uint32_t below(uint32_t bound) override;
  // Skips 2^128 draws: each jump starts a stream that never meets the
  // others (the simulator's threads take one each).
  void jump();

 private:
  uint64_t s_[4];
};

}  // namespace gameserver::slot
