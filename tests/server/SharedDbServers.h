// Server instances over one database, like processes behind a balancer: the
// settings they share and a raw POST of one game request.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "server/Config.h"
#include "server/Wire.h"
#include "tests/server/ServerTestSupport.h"

namespace gstest {

// Any free loopback port, --dev, no welcome grant, and enough workers and
// connections that requests of different instances overlap.
inline gameserver::Config sharedDbConfig(const TempDb& db) {
  gameserver::Config c;
  c.listenPort = 0;
  c.dbUrl = db.url();
  c.dev = true;
  c.threads = 8;
  c.dbPool = 4;
  c.startCoins = 0;
  c.startGems = 0;
  return c;
}

// POST /game with the session cookie (when given); the answer's replies, none
// when the request failed. setCookie, when given, receives Set-Cookie.
inline std::vector<Bytes> postGame(int port, const Bytes& req, const std::string& cookie, std::string* setCookie) {
  httplib::Client cl("127.0.0.1", port);
  cl.set_read_timeout(60, 0);
  httplib::Headers h;
  if (!cookie.empty()) h.emplace("Cookie", cookie);
  auto r = cl.Post("/game", h, asString(req), "application/octet-stream");
  std::vector<Bytes> out;
  if (r) {
    if (setCookie) *setCookie = r->get_header_value("Set-Cookie");
    gameserver::splitBatch(r->body, out);
  }
  return out;
}

}  // namespace gstest
