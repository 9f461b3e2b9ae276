// Sources of outcome randomness. Live play uses the operating system's CSPRNG
// through libsodium; the seeded generator exists for tests and the simulator.
//
// Threads: a Random is used by one thread at a time; the GameService owns its
// source and draws from it under its own mutex.
#pragma once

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
