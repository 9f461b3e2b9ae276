#include "server/slot/Random.h"

#include <sodium.h>

#include <stdexcept>

namespace gameserver::slot {

SodiumRandom::SodiumRandom() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

uint32_t SodiumRandom::word() {
  if (used_ == sizeof block_ / sizeof block_[0]) {
    randombytes_buf(block_, sizeof block_);
    used_ = 0;
  }
  return block_[used_++];
}

uint32_t SodiumRandom::below(uint32_t bound) {
  if (bound == 0) throw std::invalid_argument("empty random range");
  if (bound == 1) return 0;
  // Words below 2^32 mod bound are drawn again, so every value is as likely.
  const uint32_t skip = static_cast<uint32_t>(-bound) % bound;
  uint32_t r;
  do {
    r = word();
  } while (r < skip);
  return r % bound;
}

namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
}  // namespace

SeededRandom::SeededRandom(uint64_t seed) {
  for (auto& s : s_) s = splitmix(seed);
}

void SeededRandom::jump() {
  static const uint64_t kJump[] = {0x180ec6d33cfd0abaULL, 0xd5a61266f0c9392cULL, 0xa9582618e03fc9aaULL,
                                   0x39abdc4529b1661cULL};
  uint64_t t[4] = {0, 0, 0, 0};
  for (uint64_t j : kJump) {
    for (int b = 0; b < 64; ++b) {
      if (j & (uint64_t{1} << b))
        for (int i = 0; i < 4; ++i) t[i] ^= s_[i];
      next();
    }
  }
  for (int i = 0; i < 4; ++i) s_[i] = t[i];
}

inline uint32_t SeededRandom::draw(uint32_t bound) {
  // Rejection keeps every value equally likely, as the live source does:
  // draws below 2^32 mod bound are drawn again. That limit is below the
  // bound, so it is only worked out for the rare draw below the bound.
  for (;;) {
    uint32_t v = static_cast<uint32_t>(next() >> 32);
    if (v >= bound || v >= static_cast<uint32_t>(-bound) % bound) return v % bound;
  }
}

inline uint32_t SeededRandom::draw(const Bound& bound) {
  for (;;) {
    uint32_t v = static_cast<uint32_t>(next() >> 32);
    if (v >= bound.value || v >= bound.remainder(static_cast<uint32_t>(-bound.value))) return bound.remainder(v);
  }
}

uint32_t SeededRandom::below(uint32_t bound) {
  if (bound == 0) throw std::invalid_argument("empty random range");
  return draw(bound);
}

void SeededRandom::belowEach(const uint32_t* bounds, uint32_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bounds[i] == 0) throw std::invalid_argument("empty random range");
  for (size_t i = 0; i < n; ++i) out[i] = draw(bounds[i]);
}

}  // namespace gameserver::slot

namespace gameserver::slot {

void SeededRandom::belowEach(const Bound* bounds, uint32_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bounds[i].value == 0) throw std::invalid_argument("empty random range");
  for (size_t i = 0; i < n; ++i) out[i] = draw(bounds[i]);
}

}  // namespace gameserver::slot
