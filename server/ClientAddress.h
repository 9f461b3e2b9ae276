// The address a request comes from, for the per-address login limits, /ip
// and the logs. Behind a reverse proxy the socket's peer is the proxy; the
// client's own address is then read from X-Forwarded-For, but only when the
// peer is one of the proxies the server was told to trust (--trusted-proxy),
// since anyone else can write that header.
//
// Threads: a TrustedProxies is filled at start and only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gameserver {

class TrustedProxies {
 public:
  // "ADDR[,ADDR...]" of IPv4 or IPv6 addresses; false (and nothing added) on
  // anything else.
  bool add(const std::string& list);
  bool empty() const { return addrs_.empty(); }

  // The client's address: `peer` itself unless it is trusted; else, walking
  // X-Forwarded-For (`forwarded`, every such header joined by commas) from
  // the right, the first address that is not a trusted proxy. An entry that
  // is not an address ends the walk at the last trusted hop before it.
  std::string clientOf(const std::string& peer, const std::string& forwarded) const;

 private:
  struct Addr {
    int family = 0;
    std::array<uint8_t, 16> bytes{};
    bool operator==(const Addr& o) const { return family == o.family && bytes == o.bytes; }
  };
  static bool parse(const std::string& text, Addr& out);
  static std::string text(const Addr& a);
  bool trusted(const Addr& a) const;

  std::vector<Addr> addrs_;
};

}  // namespace gameserver
