// Password work and who may sign up for which player: the password pool and
// its queue, attempt limits, sign-up binding, and the per-player session bound.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "server/Game.h"
#include "server/Log.h"
#include "server/Passwords.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;
using gstest::replies;
using namespace std::chrono_literals;

namespace {

// Holds a pool thread until released.
struct Blocker {
  std::mutex m;
  std::condition_variable cv;
  bool started = false, released = false;
  void run() {
    std::unique_lock<std::mutex> g(m);
    started = true;
    cv.notify_all();
    cv.wait(g, [this] { return released; });
  }
  void waitStarted() {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [this] { return started; });
  }
  void release() {
    std::lock_guard<std::mutex> g(m);
    released = true;
    cv.notify_all();
  }
};

}  // namespace

TEST(PasswordPool, FullQueueRefusesAndStaleJobsRunWithoutTheWork) {
  PasswordPool pool(PasswordPool::Options{1, 1, 5ms});
  Blocker b;
  ASSERT_TRUE(pool.submit([&](bool) { b.run(); }));
  b.waitStarted();
  std::promise<bool> ran;
  ASSERT_TRUE(pool.submit([&](bool inTime) { ran.set_value(inTime); }));
  EXPECT_FALSE(pool.submit([](bool) {})) << "the queue holds one job";
  std::this_thread::sleep_for(20ms);  // past the queue deadline
  b.release();
  EXPECT_FALSE(ran.get_future().get()) << "a job that waited too long is told so";
  EXPECT_TRUE(verifyPassword(pool.decoyHash(), "x") == false);
  EXPECT_EQ(pool.decoyHash().rfind("$argon2id$", 0), 0u);
}

TEST(AttemptLimiter, FreeFailuresThenDoublingWaitsUpToTheCap) {
  AttemptLimiter::Options o;
  o.freeFailures = 3;
  o.baseWait = 1000ms;
  o.maxWait = 5000ms;
  o.forgetAfter = 60000ms;
  o.maxKeys = 2;
  AttemptLimiter lim(o);
  auto t0 = AttemptLimiter::Clock::now();
  struct Step {
    int failures;           // total after this step
    long long waitMs;       // wait right after it
  };
  const Step steps[] = {{1, 0}, {2, 0}, {3, 0}, {4, 1000}, {5, 2000}, {6, 4000}, {7, 5000}, {8, 5000}};
  for (const Step& s : steps) {
    lim.failed("e:a", t0);
    auto w = lim.waitFor("e:a", t0).count();
    if (s.waitMs == 0) EXPECT_EQ(w, 0) << "after " << s.failures;
    else EXPECT_NEAR(static_cast<double>(w), static_cast<double>(s.waitMs), 2.0) << "after " << s.failures;
  }
  EXPECT_EQ(lim.waitFor("e:a", t0 + 5001ms).count(), 0) << "the wait runs out";
  EXPECT_EQ(lim.waitFor("e:other", t0).count(), 0) << "keys are separate";
  lim.succeeded("e:a");
  lim.failed("e:a", t0);
  EXPECT_EQ(lim.waitFor("e:a", t0).count(), 0) << "a success starts over";
  // A key quiet for longer than the forget time starts over too.
  for (int i = 0; i < 5; ++i) lim.failed("e:b", t0);
  lim.failed("e:b", t0 + 120000ms);
  EXPECT_EQ(lim.waitFor("e:b", t0 + 120000ms).count(), 0);
  // Bounded: a third key pushes the oldest out.
  lim.failed("e:c", t0 + 130000ms);
  EXPECT_LE(lim.keys(), 2u);
}

class AccountTest : public gstest::ServiceTest {
 protected:
  // No development commands; two sessions per player.
  void configure(Config& c) override { c.sessionsPerPlayer = 2; }
  GameAnswer call(const Bytes& req, const std::string& token = "", const std::string& peer = "10.0.0.1") {
    return handle(req, token, peer);
  }
  struct Logged {
    int32_t playerId = 0;
    std::string token;
  };
  Logged login(const Bytes& req) {
    GameAnswer a = call(req);
    auto rs = replies(a.body);
    EXPECT_EQ(commands(rs), (std::vector<int>{101, 102}));
    return {rs.empty() ? 0 : payloadOf(rs[0]).getInt(), a.newSessionToken};
  }
  // The result code of a 606/607, and the account id on success.
  int code(const GameAnswer& a, std::string* id = nullptr) {
    auto rs = replies(a.body);
    if (rs.size() != 1) return -1;
    Reader r = payloadOf(rs[0]);
    int32_t c = r.getInt();
    if (c == 0 && id) *id = r.getString();
    return c;
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, AccountTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(AccountTest, SignUpKeepsAGuestPlayerOnlyFromThatGuestsOwnSession) {
  Logged victim = login(gstest::guestLogin("victim-device"));
  Logged other = login(gstest::guestLogin("other-device"));
  Logged social = login(gstest::socialLogin("social-device", "fb-1", "", "S", ""));
  struct Case {
    const char* name;
    std::string device;
    int32_t headerPlayer;
    std::string token;
    bool keepsPlayer;  // of headerPlayer
  };
  const Case cases[] = {
      {"naming another device without a session", "victim-device", 0, "", false},
      {"naming another device with the header's id but no session", "victim-device", victim.playerId, "", false},
      {"another guest's session naming the victim's device", "victim-device", other.playerId, other.token, false},
      {"another guest's session under the victim's id", "victim-device", victim.playerId, other.token, false},
      {"a social session", "social-device", social.playerId, social.token, false},
      {"the guest's own session and device", "victim-device", victim.playerId, victim.token, true},
      {"the same guest once more: the player already has an account", "victim-device", victim.playerId, victim.token, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string email = "user" + std::to_string(n++) + "@example.com", id;
    ASSERT_EQ(code(call(gstest::signUp(email, "long-password", c.device, c.headerPlayer), c.token), &id), account::Ok)
        << c.name;
    Logged byAccount = login(gstest::accountLogin(c.device, id));
    if (c.keepsPlayer) {
      EXPECT_EQ(byAccount.playerId, c.headerPlayer) << c.name;
    } else {
      for (int32_t taken : {victim.playerId, other.playerId, social.playerId})
        EXPECT_NE(byAccount.playerId, taken) << c.name << ": the account took an existing player";
    }
  }
}

TEST_P(AccountTest, FailedLoginsWaitLongerAndLongerWithTheDocumentedCode) {
  // The counts' clock stands still: a slow run must not see the first
  // one-second wait run out between two of its requests.
  game_->accounts().limits().setClock(game_->accounts().limits().nowMs());
  ASSERT_EQ(code(call(gstest::signUp("sam@example.com", "right-password", "dev-1"))), account::Ok);
  // Five free failures, the sixth starts a wait: even the right password waits.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(code(call(gstest::accountSignIn("sam@example.com", "wrong-password"))), account::WrongCredentials) << i;
  EXPECT_EQ(code(call(gstest::accountSignIn("sam@example.com", "right-password"))), account::TooManyAttempts);
  EXPECT_EQ(code(call(gstest::accountSignIn("SAM@example.com", "right-password"), "", "10.0.0.2")),
            account::TooManyAttempts)
      << "per account, from any address";
  // Another e-mail from the first address still gets its tries.
  ASSERT_EQ(code(call(gstest::signUp("ann@example.com", "right-password", "dev-2"))), account::Ok);
  EXPECT_EQ(code(call(gstest::accountSignIn("ann@example.com", "right-password"))), account::Ok);
  // Per address: many e-mails tried from one place.
  int limited = 0;
  for (int i = 0; i < 25 && !limited; ++i) {
    int c = code(call(gstest::accountSignIn("nobody" + std::to_string(i) + "@example.com", "pw-123456"), "", "10.9.9.9"));
    EXPECT_TRUE(c == account::WrongCredentials || c == account::TooManyAttempts) << c;
    if (c == account::TooManyAttempts) limited = i;
  }
  EXPECT_EQ(limited, 21) << "twenty free failures per address, then a wait";
  EXPECT_EQ(code(call(gstest::accountSignIn("ann@example.com", "right-password"), "", "10.9.9.9")), account::TooManyAttempts);
}

TEST_P(AccountTest, AFullPasswordQueueAnswersBusyAtOnceForKnownAndUnknownEMails) {
  config_.passwordThreads = 1;
  config_.passwordQueue = 1;
  makeService();
  ASSERT_EQ(code(call(gstest::signUp("sam@example.com", "right-password", "dev-1"))), account::Ok);
  Blocker b;
  ASSERT_TRUE(game_->accounts().pool().submit([&](bool) { b.run(); }));
  b.waitStarted();
  std::promise<GameAnswer> queued;
  game_->handleAsync(gstest::asString(gstest::accountSignIn("sam@example.com", "right-password")), "", "10.0.0.1",
                     [&](GameAnswer a) { queued.set_value(std::move(a)); });
  // The queue is full: both a known and an unknown e-mail take the same path
  // (an unknown one is hashed against a decoy), and are answered at once.
  for (const char* email : {"sam@example.com", "nobody@example.com"})
    EXPECT_EQ(code(call(gstest::accountSignIn(email, "right-password"))), account::ServerError) << email;
  EXPECT_EQ(code(call(gstest::signUp("new@example.com", "right-password", "dev-3"))), account::ServerError);
  b.release();
  EXPECT_EQ(code(queued.get_future().get()), account::Ok);
  // A guest login never waits for password work.
  EXPECT_NE(login(gstest::guestLogin("dev-guest")).playerId, 0);
}

TEST_P(AccountTest, ANewLoginPastTheBoundEndsTheOldestSession) {
  Logged first = login(gstest::guestLogin("dev-s"));
  Logged second = login(gstest::guestLogin("dev-s"));
  std::this_thread::sleep_for(1100ms);  // sessions keep the second they were last used
  EXPECT_EQ(commands(replies(call(gstest::bare(first.playerId, 100), first.token).body)), std::vector<int>{});
  Logged third = login(gstest::guestLogin("dev-s"));
  ASSERT_EQ(first.playerId, third.playerId);
  // Bound 2: the least recently used of the older ones ends; the one just used stays.
  EXPECT_EQ(commands(replies(call(gstest::bare(first.playerId, 100), first.token).body)), std::vector<int>{});
  EXPECT_EQ(commands(replies(call(gstest::bare(first.playerId, 100), second.token).body)), std::vector<int>{105});
  EXPECT_EQ(commands(replies(call(gstest::bare(first.playerId, 100), third.token).body)), std::vector<int>{});
  auto c = db_->acquire();
  EXPECT_EQ(Store(*c).sessionCount(first.playerId), 2);
}

TEST(LogRepeats, AFloodOfOneWarningIsCutAndCounted) {
  std::vector<std::string> lines;
  setLogSink([&](LogLevel, const std::string& s) { lines.push_back(s); });
  // The window's clock is the test's: a slow run must not end it early.
  auto t = std::chrono::steady_clock::now();
  setLogRepeatLimit(3, 200ms, [&] { return t; });
  for (int i = 0; i < 10; ++i) GS_LOG_WARN("refused %d", i);
  GS_LOG_WARN("another warning");
  for (int i = 0; i < 10; ++i) GS_LOG_INFO("info %d", i);
  t += 199ms;
  GS_LOG_WARN("refused %d", 99);  // still within the window: left out
  t += 1ms;                       // the window ends
  GS_LOG_WARN("refused %d", 10);
  setLogRepeatLimit(20, 10000ms);
  setLogSink({});
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[2], "refused 2");
  EXPECT_EQ(lines[3], "another warning") << "other call sites are not held back";
  EXPECT_EQ(lines[4], "info 0") << "information lines are not limited";
  EXPECT_EQ(lines[14], "refused 10 (8 more like this were left out)");
}
