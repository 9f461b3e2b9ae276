/*
 * Works out which address a request comes from when it may have passed through proxies. add()
 * parses the configured list into binary addresses; clientOf() parses the peer and the forwarded
 * entries the same way, so trusted() compares bytes and not spellings.
 */
#include "server/ClientAddress.h"

#include <arpa/inet.h>

#include <algorithm>

namespace gameserver {

namespace {

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Returns at least one item and keeps empty ones: "a,,b" gives three, so a stray comma makes add()
// refuse the whole list.
std::vector<std::string> splitCommas(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t comma = s.find(',', pos);
    out.push_back(trim(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
    if (comma == std::string::npos) return out;
    pos = comma + 1;
  }
}

}  // namespace

bool TrustedProxies::parse(const std::string& t, Addr& out) {
  if (t.empty() || t.size() > 64) return false;
  Addr a;
  if (inet_pton(AF_INET, t.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET;
  } else if (inet_pton(AF_INET6, t.c_str(), a.bytes.data()) == 1) {
    // An IPv4 address seen through a dual-stack socket is the same client.
    static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(mapped, mapped + 12, a.bytes.begin())) {
      std::copy(a.bytes.begin() + 12, a.bytes.end(), a.bytes.begin());
      std::fill(a.bytes.begin() + 4, a.bytes.end(), uint8_t{0});
      a.family = AF_INET;
    } else {
      a.family = AF_INET6;
    }
  } else {
    return false;
  }
  out = a;
  return true;
}

std::string TrustedProxies::text(const Addr& a) {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(a.family, a.bytes.data(), buf, sizeof buf);
  return buf;
}

bool TrustedProxies::add(const std::string& list) {
  std::vector<Addr> got;
  for (const std::string& item : splitCommas(list)) {
    Addr a;
    if (!parse(item, a)) return false;
    got.push_back(a);
  }
  addrs_.insert(addrs_.end(), got.begin(), got.end());
  return true;
}

bool TrustedProxies::trusted(const Addr& a) const {
  return std::find(addrs_.begin(), addrs_.end(), a) != addrs_.end();
}

std::string TrustedProxies::clientOf(const std::string& peer, const std::string& forwarded) const {
  Addr hop;
  if (addrs_.empty() || !parse(peer, hop) || !trusted(hop) || trim(forwarded).empty()) return peer;
  std::vector<std::string> chain = splitCommas(forwarded);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Addr a;
    if (!parse(*it, a)) break;
    hop = a;
    if (!trusted(a)) break;
  }
  return text(hop);
}

}  // namespace gameserver
