// One request of a player at a time: within a process (player lock) and
// across processes sharing a database (row lock, or SQLite's single writer).
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "server/Http.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SharedDbServers.h"

using namespace gameserver;

class SerialTest : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Backends, SerialTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(SerialTest, ConcurrentGrantsOfOnePlayerOnTwoServersLoseNothing) {
  GS_SKIP_WITHOUT_BACKEND(GetParam());
  gstest::TempDb db(GetParam());
  Config c = gstest::sharedDbConfig(db);
  // Two server instances, each with its own connections, like two processes behind a balancer.
  ServerApp a(c), b(c);
  int portA = a.start(), portB = b.start();
  std::thread ta([&] { a.run(); }), tb([&] { b.run(); });

  const auto post = gstest::postGame;
  std::string cookie;
  auto rs = post(portA, gstest::guestLogin("shared-player"), "", &cookie);
  ASSERT_FALSE(rs.empty());
  int32_t player = gstest::payloadOf(rs[0]).getInt();
  cookie = cookie.substr(0, cookie.find(';'));

  constexpr int kThreads = 8, kEach = 25;
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        PayloadWriter w;
        w.putInt(3).putInt(1).putInt(0);
        auto got = post(t % 2 ? portB : portA, encodeRequest(player, 9001, w.bytes()), cookie, nullptr);
        if (!got.empty() && replyCommand(got[0]) == 201) ++ok;
      }
    });
  }
  for (auto& t : ts) t.join();
  a.stop();
  b.stop();
  ta.join();
  tb.join();

  EXPECT_EQ(ok.load(), kThreads * kEach);
  auto database = Database::open(db.url(), 1);
  auto conn = database->acquire();
  Store s(*conn);
  auto p = s.loadPlayer(player);
  EXPECT_EQ(p->coins, 3 * kThreads * kEach);
  EXPECT_EQ(p->gems, kThreads * kEach);
  EXPECT_EQ(s.ledgerSum(player, Currency::Coins), p->coins);
  // Each row's running balance is one step above the previous: no two changes read the same balance.
  Rows rows = conn->query("SELECT balance FROM ledger WHERE player_id = ? AND currency = 'coins' ORDER BY id", {player});
  ASSERT_EQ(rows.size(), static_cast<size_t>(kThreads * kEach));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].getInt(0), static_cast<int64_t>(3 * (i + 1)));
}
