// The double-up gamble through the game service on both backends: the stake
// taken from the last paid spin's win, doubled or quadrupled, lost and
// retried, taken, paid when left standing, the card history sent with the
// next spin, and every refusal changing nothing.
#include <gtest/gtest.h>

#include "server/Store.h"
#include "server/features/Features.h"
#include "server/slot/SpinReplies.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;

using Player = gstest::Session;

namespace {

struct Result {
  int32_t stake = -1;
  int card = -1;
  bool lost = false, offered = false;
  int32_t price = -1;
};

}  // namespace

class GambleTest : public gstest::ServiceTest {
 protected:
  void makeService() override {
    gstest::ServiceTest::makeService();
    game_->setRandom(std::make_unique<slot::SeededRandom>(77));
  }

  // A player on video machine 0 whose last spin won; returns the win.
  int32_t winningSpin(const Player& p) {
    EXPECT_EQ(commands(call(p, cmd::OpenVideo, Bytes{0})), (std::vector<int>{11}));
    PayloadWriter f;
    f.putBool(false).putBool(false).putBool(false).putBool(true);  // big win
    EXPECT_EQ(commands(call(p, cmd::TestPanel, f.bytes())), (std::vector<int>{200}));
    auto rs = spinOnce(p);
    slot::ReadSpin r;
    EXPECT_TRUE(slot::readVideoSpin(0, rs.at(0), r));
    EXPECT_GT(r.win, 0);
    return r.win;
  }
  std::vector<Bytes> spinOnce(const Player& p) {
    PayloadWriter w;
    w.putInt(500).putChar(0);
    return call(p, cmd::VideoSpin, w.bytes());
  }
  void forceCards(const Player& p, const std::vector<uint8_t>& cards) {
    PayloadWriter w;
    w.putChar(static_cast<uint8_t>(cards.size()));
    for (uint8_t c : cards) w.putChar(c);
    EXPECT_TRUE(call(p, cmd::DevGambleCards, w.bytes()).empty());
  }
  std::vector<Bytes> guessRaw(const Player& p, uint8_t mode, uint8_t choice) {
    return call(p, cmd::GambleGuess, Bytes{mode, choice});
  }
  Result guess(const Player& p, uint8_t mode, uint8_t choice) {
    auto rs = guessRaw(p, mode, choice);
    Result out;
    EXPECT_FALSE(rs.empty());
    if (rs.empty()) return out;
    EXPECT_EQ(replyCommand(rs[0]), cmd::GambleGuess);
    Reader q = payloadOf(rs[0]);
    out.stake = q.getInt();
    out.card = q.getChar();
    out.lost = q.getBool();
    out.offered = q.getBool();
    out.price = q.getInt();
    EXPECT_TRUE(q.ok());
    EXPECT_EQ(q.remaining(), 0u);
    return out;
  }
  int64_t scalar(const std::string& sql, const Params& params = {}) {
    auto c = db_->acquire();
    return c->query(sql, params).at(0).getInt(0);
  }
  int64_t coins(const Player& p) { return scalar("SELECT coins FROM players WHERE id = ?", {p.id}); }
  int64_t gems(const Player& p) { return scalar("SELECT gems FROM players WHERE id = ?", {p.id}); }
  int64_t ledger(const Player& p, const std::string& reason) {
    return scalar("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE player_id = ? AND reason = ?", {p.id, reason});
  }
  void expectLedgerExplainsBalances(const Player& p) {
    const int64_t haveCoins = coins(p), haveGems = gems(p);
    auto c = db_->acquire();  // SQLite has one connection: nothing else may hold one
    Store store(*c);
    EXPECT_TRUE(store.ledgerMismatches(10).empty());
    EXPECT_EQ(haveCoins, store.ledgerSum(p.id, Currency::Coins));
    EXPECT_EQ(haveGems, store.ledgerSum(p.id, Currency::Gems));
  }
  std::vector<int64_t> snapshot(const Player& p) {
    return {coins(p), gems(p), scalar("SELECT COUNT(*) FROM ledger"), scalar("SELECT COUNT(*) FROM gamble_cards"),
            scalar("SELECT COALESCE(SUM(state * 1000 + retry_used + stake), 0) FROM gambles")};
  }
  int32_t balanceIn(const std::vector<Bytes>& rs, int16_t command) {
    for (const Bytes& b : rs)
      if (replyCommand(b) == command) return payloadOf(b).getInt();
    ADD_FAILURE() << "no reply " << command;
    return -1;
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, GambleTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(GambleTest, ColourDoublesSuitQuadruplesAndTakingPaysWhatStands) {
  Player p = guest("gamble-win");
  const int32_t win = winningSpin(p);
  const int64_t afterSpin = coins(p);
  forceCards(p, {1, 3});

  auto first = guessRaw(p, 0, 0);  // red, card 1 is red
  ASSERT_EQ(commands(first), (std::vector<int>{301, 201}));
  // The win leaves the balance as the stake while it is gambled.
  EXPECT_EQ(balanceIn(first, cmd::Coins), afterSpin - win);
  Reader q = payloadOf(first[0]);
  EXPECT_EQ(q.getInt(), 2 * win);
  EXPECT_EQ(q.getChar(), 1);
  EXPECT_FALSE(q.getBool());

  Result suit = guess(p, 1, 3);  // exactly card 3
  EXPECT_EQ(suit.stake, 8 * win);
  EXPECT_FALSE(suit.lost);
  EXPECT_EQ(coins(p), afterSpin - win);

  auto taken = call(p, cmd::TakeWin);
  ASSERT_EQ(commands(taken), (std::vector<int>{201}));
  EXPECT_EQ(balanceIn(taken, cmd::Coins), afterSpin - win + 8 * win);
  EXPECT_EQ(ledger(p, "gamble stake on machine 0"), -win);
  EXPECT_EQ(ledger(p, "gamble win on machine 0"), 8 * win);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM gamble_cards WHERE player_id = ? AND round_id = "
                   "(SELECT MAX(id) FROM spin_rounds WHERE player_id = ?)",
                   {p.id, p.id}),
            2);
  expectLedgerExplainsBalances(p);

  // The win is gambled once: another guess and another take change nothing.
  auto before = snapshot(p);
  EXPECT_EQ(commands(guessRaw(p, 0, 1)), (std::vector<int>{307}));
  EXPECT_EQ(balanceIn(call(p, cmd::TakeWin), cmd::Coins), afterSpin + 7 * win);
  EXPECT_EQ(snapshot(p), before);
}

TEST_P(GambleTest, ALossOffersOneRetryForGemsThatRestoresTheStake) {
  Player p = guest("gamble-retry");
  const int32_t win = winningSpin(p);
  const int64_t afterSpin = coins(p);
  forceCards(p, {0, 3, 0});

  Result lost = guess(p, 0, 0);  // red, card 0 is black
  EXPECT_TRUE(lost.lost);
  EXPECT_EQ(lost.stake, 0);
  EXPECT_TRUE(lost.offered);
  EXPECT_EQ(lost.price, gamble::retryPrice(win));
  ASSERT_LE(lost.price, gems(p));

  auto bought = call(p, cmd::GambleRetry);
  ASSERT_EQ(commands(bought), (std::vector<int>{303, 202}));
  EXPECT_EQ(payloadOf(bought[0]).getChar(), 1);
  EXPECT_EQ(balanceIn(bought, cmd::Gems), 10 - lost.price);
  EXPECT_EQ(commands(call(p, cmd::GambleRetry)), (std::vector<int>{307}));  // bought once

  Result again = guess(p, 0, 1);  // black, card 3 is red: lost again, no second offer
  EXPECT_TRUE(again.lost);
  EXPECT_FALSE(again.offered);
  EXPECT_EQ(again.price, 0);
  EXPECT_EQ(commands(call(p, cmd::GambleRetry)), (std::vector<int>{307}));
  EXPECT_EQ(commands(guessRaw(p, 0, 1)), (std::vector<int>{307}));

  EXPECT_EQ(balanceIn(call(p, cmd::TakeWin), cmd::Coins), afterSpin - win);
  EXPECT_EQ(ledger(p, "gamble retry on machine 0"), -lost.price);
  expectLedgerExplainsBalances(p);
}

TEST_P(GambleTest, RefusalsChangeNothing) {
  Player p = guest("gamble-refused");
  // No spin yet: nothing to gamble, no retry.
  auto before = snapshot(p);
  EXPECT_EQ(commands(guessRaw(p, 0, 0)), (std::vector<int>{307}));
  EXPECT_EQ(commands(call(p, cmd::GambleRetry)), (std::vector<int>{307}));
  EXPECT_EQ(snapshot(p), before);

  winningSpin(p);
  struct Case {
    const char* what;
    Bytes payload;
  };
  const Case bad[] = {{"mode 2", {2, 0}}, {"colour choice 2", {0, 2}}, {"suit choice 4", {1, 4}}, {"one byte", {0}}};
  before = snapshot(p);
  for (const Case& c : bad) {
    EXPECT_EQ(commands(call(p, cmd::GambleGuess, c.payload)), (std::vector<int>{308})) << c.what;
    EXPECT_EQ(snapshot(p), before) << c.what;
  }
  // A retry is offered only after a loss.
  EXPECT_EQ(commands(call(p, cmd::GambleRetry)), (std::vector<int>{307}));
  EXPECT_EQ(snapshot(p), before);

  // A lost card with a retry the player cannot afford: the retry is refused.
  forceCards(p, {2});
  Result lost = guess(p, 0, 0);
  ASSERT_TRUE(lost.offered);
  {
    const int64_t all = gems(p);
    auto c = db_->acquire();
    Store(*c).changeBalance(p.id, Currency::Gems, -all, "test spends the gems", 0);
  }
  before = snapshot(p);
  EXPECT_EQ(commands(call(p, cmd::GambleRetry)), (std::vector<int>{307}));
  EXPECT_EQ(commands(guessRaw(p, 1, 2)), (std::vector<int>{307}));  // the card is answered
  EXPECT_EQ(snapshot(p), before);

  // A spin that won nothing leaves nothing to gamble.
  PayloadWriter f;
  f.putBool(true);
  for (uint8_t c : slot::losingCells(*slot::machineByIndex(0))) f.putChar(c);
  f.putBool(false).putBool(false).putBool(false);
  call(p, cmd::TestPanel, f.bytes());
  spinOnce(p);
  before = snapshot(p);
  EXPECT_EQ(commands(guessRaw(p, 0, 0)), (std::vector<int>{307}));
  EXPECT_EQ(snapshot(p), before);
  expectLedgerExplainsBalances(p);
}

TEST_P(GambleTest, AStakeLeftStandingIsPaidByTheNextSpinWhichCarriesTheLastFiveCards) {
  Player p = guest("gamble-history");
  std::vector<uint8_t> drawn;
  // Two winning rounds: three cards on the first (the last one lost, retry
  // left unbought), three on the second (won, then left standing).
  winningSpin(p);
  forceCards(p, {1, 3, 0});
  guess(p, 0, 0);
  guess(p, 0, 0);
  EXPECT_TRUE(guess(p, 0, 0).lost);
  const int32_t win = winningSpin(p);
  EXPECT_EQ(commands(call(p, cmd::OpenGamble)), (std::vector<int>{}));
  forceCards(p, {2, 0, 2});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(guess(p, 0, 1).lost);
  const int64_t standing = coins(p);

  PayloadWriter f;
  f.putBool(true);
  for (uint8_t c : slot::losingCells(*slot::machineByIndex(0))) f.putChar(c);
  f.putBool(false).putBool(false).putBool(false);
  call(p, cmd::TestPanel, f.bytes());
  auto rs = spinOnce(p);
  slot::ReadSpin r;
  ASSERT_TRUE(slot::readVideoSpin(0, rs.at(0), r));
  EXPECT_EQ(r.history, (std::vector<uint8_t>{3, 0, 2, 0, 2}));
  EXPECT_EQ(r.win, 0);
  EXPECT_EQ(coins(p), standing + 8 * win - 500);
  EXPECT_EQ(ledger(p, "gamble win on machine 0"), 8 * win);
  expectLedgerExplainsBalances(p);
}

TEST_P(GambleTest, DrawnCardsAreEvenlySpread) {
  Player p = guest("gamble-draws");
  int seen[4] = {0, 0, 0, 0};
  for (int round = 0; round < 60; ++round) {
    winningSpin(p);
    Result r = guess(p, 1, 0);
    ASSERT_GE(r.card, 0);
    ASSERT_LE(r.card, 3);
    ++seen[r.card];
    EXPECT_EQ(r.lost, r.card != 0);
  }
  for (int s : seen) EXPECT_GT(s, 3);
  expectLedgerExplainsBalances(p);
}
