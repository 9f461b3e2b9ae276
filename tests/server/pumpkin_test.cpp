// 117: pumpkins exchanged for the seasonal panel's rewards, paid through the
// ledger; a reward the count cannot pay, or a bad index, changes nothing.
#include <gtest/gtest.h>

#include "server/slot/SpinStore.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;

class PumpkinTest : public gstest::ServiceTest {};
INSTANTIATE_TEST_SUITE_P(Backends, PumpkinTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(PumpkinTest, ExchangesPayTheirRewardOnlyWhileThePumpkinsLast) {
  gstest::Session p = guest("pumpkins");
  {
    auto c = db_->acquire();
    slot::SpinStore(*c).setPumpkins(p.id, 130);
  }
  const struct {
    Bytes payload;
    std::vector<int> replies;
    int32_t pumpkinsAfter;
  } steps[] = {
      {{1}, {117, 201}, 30},  // 100 pumpkins for coins
      {{1}, {307}, 30},       // 30 cannot pay 100
      {{0}, {117, 201}, 10},  // 20 for coins
      {{2}, {307}, 10},       // 10 cannot pay 20
      {{4}, {308}, 10},       // no such reward
      {{}, {308}, 10},        // no index
  };
  int64_t coins = 50000;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.payload.empty() ? -1 : s.payload[0]);
    auto rs = call(p, cmd::SeasonalExchange, s.payload);
    ASSERT_EQ(commands(rs), s.replies);
    auto c = db_->acquire();
    EXPECT_EQ(slot::SpinStore(*c).state(p.id).pumpkins, s.pumpkinsAfter);
    if (s.replies[0] == 117) {
      EXPECT_EQ(payloadOf(rs[0]).getInt(), s.pumpkinsAfter);
      int32_t balance = payloadOf(rs[1]).getInt();
      EXPECT_GT(balance, coins);
      coins = balance;
    }
    EXPECT_EQ(Store(*c).ledgerSum(p.id, Currency::Coins), coins);
  }
  // 100 pumpkins for gems: the reply says so with 202.
  {
    auto c = db_->acquire();
    slot::SpinStore(*c).setPumpkins(p.id, 100);
  }
  EXPECT_EQ(commands(call(p, cmd::SeasonalExchange, Bytes{3})), (std::vector<int>{117, 202}));
}
