// Login limits shared by every server on one database: account login tries
// on one server count on the others, waits and the forget time run out,
// quiet counts are removed and the table stays bounded; and the bound on a
// player's sessions holds whichever server the logins reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "server/Attempts.h"
#include "server/Game.h"
#include "server/Http.h"
#include "tests/server/SharedDbServers.h"

using namespace gameserver;
using namespace std::chrono_literals;

namespace {

// Two server instances on one database, each with its own connections and
// its own memory, like two processes behind a balancer that forwards the
// client's address.
class TwoServers : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    GS_SKIP_WITHOUT_BACKEND(GetParam());
    db_ = std::make_unique<gstest::TempDb>(GetParam());
    Config c = gstest::sharedDbConfig(*db_);
    c.dev = false;
    c.sessionsPerPlayer = 2;
    c.passwordQueueMs = 60000;  // a loaded test machine must not turn hashes into "busy"
    ASSERT_TRUE(c.trustedProxies.add("127.0.0.1"));
    for (auto& s : servers_) {
      s = std::make_unique<ServerApp>(c);
      s->start();
    }
    for (int i = 0; i < 2; ++i) threads_[i] = std::thread([this, i] { servers_[i]->run(); });
    advance(0ms);
  }
  void TearDown() override {
    for (auto& s : servers_)
      if (s) s->stop();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

  // The result code of a 606 / 607 sent to server `which` from `address`.
  int code(int which, const Bytes& req, const std::string& address) {
    httplib::Client cl("127.0.0.1", servers_[which]->port());
    cl.set_read_timeout(60, 0);
    auto r = cl.Post("/game", {{"X-Forwarded-For", address}}, gstest::asString(req), "application/octet-stream");
    if (!r) return -1;
    std::vector<Bytes> rs;
    splitBatch(r->body, rs);
    if (rs.size() != 1) return -2;
    return gstest::payloadOf(rs[0]).getInt();
  }
  int logIn(int which, const std::string& email, const std::string& password, const std::string& address) {
    return code(which, gstest::accountSignIn(email, password), address);
  }
  // The servers' clock stands still unless moved, so a wait cannot run out
  // on a slow machine; both move alike, as they share one wall clock.
  void advance(std::chrono::milliseconds by) {
    nowMs_ += by.count();
    for (auto& s : servers_) s->game().accounts().limits().setClock(nowMs_);
  }
  int64_t rows() {
    auto c = servers_[0]->database().acquire();
    return c->query("SELECT COUNT(*) FROM login_attempts")[0].getInt(0);
  }
  int64_t countOf(const std::string& key) {
    auto c = servers_[0]->database().acquire();
    auto counts = LoginAttempts(*c).read({key});
    return counts.empty() ? 0 : counts[0].failures;
  }

  int64_t nowMs_ = 1800000000000;
  gstest::CheapPasswords cheap_;
  std::unique_ptr<gstest::TempDb> db_;
  std::unique_ptr<ServerApp> servers_[2];
  std::thread threads_[2];
};

INSTANTIATE_TEST_SUITE_P(Backends, TwoServers, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(TwoServers, FailuresOnOneServerCountOnTheOtherUntilTheWaitOrTheForgetTimeRunsOut) {
  const std::string sam = "sam@example.com", right = "right-password", wrong = "wrong-password";
  ASSERT_EQ(code(0, gstest::signUp(sam, right, "dev-1"), "198.51.100.1"), account::Ok);
  // Five free failures in all, spread over both servers; the sixth starts a
  // wait that both hold, the right password included and from any address.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(logIn(i % 2, sam, wrong, "198.51.100.1"), account::WrongCredentials) << i;
  EXPECT_EQ(logIn(0, sam, right, "198.51.100.2"), account::TooManyAttempts);
  EXPECT_EQ(logIn(1, sam, right, "198.51.100.3"), account::TooManyAttempts);

  // The first wait is a second; then one success clears the count on both.
  advance(1100ms);
  EXPECT_EQ(logIn(1, sam, right, "198.51.100.2"), account::Ok);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(logIn(i % 2, sam, wrong, "198.51.100.4"), account::WrongCredentials) << i;
  EXPECT_EQ(logIn(0, sam, right, "198.51.100.4"), account::Ok) << "a success on one server clears the count on both";

  // Five more failures, then an hour without any: the count starts over.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(logIn(i % 2, sam, wrong, "198.51.100.5"), account::WrongCredentials) << i;
  advance(3600s + 1s);
  EXPECT_EQ(logIn(1, sam, wrong, "198.51.100.5"), account::WrongCredentials);
  EXPECT_EQ(logIn(0, sam, right, "198.51.100.5"), account::Ok) << "a sixth failure an hour later is the first";

  // Per address: twenty free failures over both servers, then a wait for
  // every e-mail from there (these never reach the password pool).
  for (int i = 0; i < 21; ++i)
    ASSERT_EQ(logIn(i % 2, "nobody-" + std::to_string(i), wrong, "203.0.113.9"), account::WrongCredentials) << i;
  EXPECT_EQ(logIn(0, sam, right, "203.0.113.9"), account::TooManyAttempts);
  EXPECT_EQ(logIn(1, sam, right, "203.0.113.9"), account::TooManyAttempts);
  EXPECT_EQ(countOf("a:203.0.113.9"), 21) << "a refused try is not a failure";

  // Counts quiet for an hour are removed; fresh ones stay.
  EXPECT_GT(rows(), 1);
  advance(3600s + 1s);
  ASSERT_EQ(logIn(0, "nobody-fresh", wrong, "192.0.2.1"), account::WrongCredentials);
  EXPECT_GT(servers_[1]->game().accounts().purgeAttempts(), 0);
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(countOf("a:192.0.2.1"), 1);
}

TEST_P(TwoServers, FailuresAtOnceOnBothServersAllCount) {
  // Unknown e-mails from one address at once, half on each server: each
  // failure counts once, none lost to one counted at the same time.
  constexpr int kTries = 12;
  std::atomic<int> wrong{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < kTries; ++i)
    ts.emplace_back([&, i] {
      if (logIn(i % 2, "someone" + std::to_string(i) + "@example.com", "pw-123456", "203.0.113.20") ==
          account::WrongCredentials)
        ++wrong;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(wrong.load(), kTries);
  EXPECT_EQ(countOf("a:203.0.113.20"), kTries);
}

TEST_P(TwoServers, LoginsAtOnceOnBothServersKeepThePlayersSessionsWithinTheBound) {
  std::string cookie;
  auto first = gstest::postGame(servers_[0]->port(), gstest::guestLogin("one-device"), "", &cookie);
  ASSERT_FALSE(first.empty());
  const int32_t player = gstest::payloadOf(first[0]).getInt();
  constexpr int kLogins = 8;
  std::vector<std::string> cookies(kLogins + 1);
  cookies[kLogins] = cookie.substr(0, cookie.find(';'));
  std::vector<std::thread> ts;
  for (int i = 0; i < kLogins; ++i)
    ts.emplace_back([&, i] {
      std::string set;
      gstest::postGame(servers_[i % 2]->port(), gstest::guestLogin("one-device"), "", &set);
      cookies[i] = set.substr(0, set.find(';'));
    });
  for (auto& t : ts) t.join();
  {
    auto c = servers_[0]->database().acquire();
    EXPECT_EQ(Store(*c).sessionCount(player), 2);
  }
  // The two that remain (of the nine) are served on either server; the
  // others are sent back to the start (105) on both.
  int ended = 0;
  for (size_t i = 0; i < cookies.size(); ++i) {
    ASSERT_FALSE(cookies[i].empty()) << "login " << i;
    for (auto& s : servers_)
      if (gstest::commands(gstest::postGame(s->port(), gstest::bare(player, 100), cookies[i], nullptr)) ==
          std::vector<int>{105})
        ++ended;
  }
  EXPECT_EQ(ended, 2 * (kLogins + 1 - 2));
}

class AttemptRows : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Backends, AttemptRows, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(AttemptRows, FailuresCountPerKeyAndThePurgeKeepsTheNewestWithinTheBound) {
  GS_SKIP_WITHOUT_BACKEND(GetParam());
  gstest::TempDb tmp(GetParam());
  auto db = Database::open(tmp.url(), 2);
  auto c = db->acquire();
  LoginAttempts rows(*c);
  auto counts = rows.failed({"e:x", "a:1"}, 1000, 500);
  ASSERT_EQ(counts.size(), 2u);
  for (const auto& n : counts) EXPECT_EQ(n.failures, 1) << n.key;
  // A clock behind the last failure's counts, and keeps the later time.
  counts = rows.failed({"a:1"}, 900, 500);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].failures, 2);
  EXPECT_EQ(counts[0].lastMs, 1000);
  // Quiet for longer than the forget time: one again.
  counts = rows.failed({"e:x"}, 1501, 500);
  EXPECT_EQ(counts[0].failures, 1);
  rows.clear("e:x");
  EXPECT_TRUE(rows.read({"e:x"}).empty());

  for (int i = 0; i < 5; ++i) rows.failed({"a:k" + std::to_string(i)}, 2000 + i, 500);
  // Quiet since before 1200: "a:1"; then past a bound of 3 rows the oldest.
  EXPECT_EQ(rows.purge(1200, 3), 3);
  std::vector<std::string> left;
  for (const auto& n : rows.read({"a:1", "a:k0", "a:k1", "a:k2", "a:k3", "a:k4"})) left.push_back(n.key);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a:k2", "a:k3", "a:k4"}));
}

}  // namespace
