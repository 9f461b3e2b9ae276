#pragma once
// A whole decimal number within [lo, hi], as settings and data files give it.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace gameserver {

// False for an empty string, trailing text, overflow or a value out of range;
// out is left as it was then.
inline bool parseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace gameserver
