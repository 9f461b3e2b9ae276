// The game service on a throwaway database, once per backend:
//   class MyTest : public gstest::ServiceTest {};
//   INSTANTIATE_TEST_SUITE_P(Backends, MyTest, ::testing::ValuesIn(gstest::backends()),
//                            gstest::backendName);
//   TEST_P(MyTest, X) { gstest::Session p = guest("device"); auto rs = call(p, cmd::..., payload); }
// A derived SetUp calls ServiceTest::SetUp() first and returns when IsSkipped();
// configure() sets what the service starts with, makeService() (also a restart)
// what it gets once made (a seeded random source, say).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/Config.h"
#include "server/Crypto.h"
#include "server/Db.h"
#include "server/Game.h"
#include "server/Metrics.h"
#include "tests/server/ServerTestSupport.h"

namespace gstest {

// A logged-in player: id and session token.
struct Session {
  int32_t id = 0;
  std::string token;
};

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    GS_SKIP_WITHOUT_BACKEND(GetParam());
    tmp_ = std::make_unique<TempDb>(GetParam());
    db_ = gameserver::Database::open(tmp_->url(), 4);
    // The password thread runs at the lowest priority: on a loaded machine a
    // job may wait past the usual deadline, which would turn it into "busy".
    config_.passwordQueueMs = 60000;
    configure(config_);
    // Sign-ups and logins by the dozen: the hash cost is not what these test.
    gameserver::setMinimalPasswordCost(true);
    makeService();
  }
  void TearDown() override { gameserver::setMinimalPasswordCost(false); }
  // Development commands on, 50000 coins and 10 gems to start with.
  virtual void configure(gameserver::Config& c) {
    c.dev = true;
    c.startCoins = 50000;
    c.startGems = 10;
  }
  // A fresh service on the same database and config (a restart).
  virtual void makeService() { game_ = std::make_unique<gameserver::GameService>(config_, *db_, metrics_); }

  // One request as the HTTP layer hands it over, from the peer.
  gameserver::GameAnswer handle(const Bytes& req, const std::string& token = "",
                                const std::string& peer = "127.0.0.1") {
    return game_->handle(req.data(), req.size(), token, peer);
  }
  // The player's request with the given command and payload; its replies.
  std::vector<Bytes> call(const Session& p, int16_t command, const Bytes& payload = {}) {
    return replies(handle(gameserver::encodeRequest(p.id, command, payload), p.token).body);
  }
  // A guest login from the device; its replies go to *answer when asked for.
  Session guest(const std::string& device, std::vector<Bytes>* answer = nullptr) {
    gameserver::GameAnswer a = handle(guestLogin(device));
    std::vector<Bytes> rs = replies(a.body);
    EXPECT_FALSE(rs.empty()) << "no answer to the login of " << device;
    Session s;
    s.token = a.newSessionToken;
    if (!rs.empty()) s.id = payloadOf(rs.at(0)).getInt();
    if (answer) *answer = rs;
    return s;
  }

  gameserver::Config config_;
  gameserver::Metrics metrics_;
  std::unique_ptr<TempDb> tmp_;
  std::unique_ptr<gameserver::Database> db_;
  std::unique_ptr<gameserver::GameService> game_;
};

}  // namespace gstest
