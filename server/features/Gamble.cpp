// The double-up gamble on the win of the player's last paid spin. The win is
// credited when the spin is answered, so the first guess takes it back out of
// the balance as the stake ("gamble stake"); what stands at the end is paid
// back in ("gamble win") when the player takes it, or on the next request when
// the player left without taking it. A lost guess may be retried once for
// gems; the retry puts the lost stake back at risk.
#include <algorithm>
#include <limits>

#include "server/Log.h"
#include "server/features/Features.h"

namespace gameserver {
namespace gamble {

namespace {

enum State : int { Playing = 1, LostWithOffer = 2, Over = 3 };

// The client shows the stake times two and four beside the buttons.
constexpr int64_t kStakeCap = std::numeric_limits<int32_t>::max() / 4;
constexpr size_t kHistory = 5;
constexpr size_t kMaxForced = 32;

bool gambleMachine(int machine) { return (machine >= 0 && machine <= 3) || machine == 5 || machine == 6; }

struct Gamble {
  int64_t roundId = 0;
  int machine = 0;
  int state = Playing;
  int64_t stake = 0;   // at risk now, out of the balance
  int64_t atRisk = 0;  // the stake the last guess lost; a retry restores it
  bool retryUsed = false;
};

std::optional<Gamble> load(Connection& c, int64_t playerId) {
  Rows r = c.query("SELECT round_id, machine, state, stake, at_risk, retry_used FROM gambles WHERE player_id = ?",
                   {playerId});
  if (r.empty()) return std::nullopt;
  Gamble g;
  g.roundId = r[0].getInt(0);
  g.machine = static_cast<int>(r[0].getInt(1));
  g.state = static_cast<int>(r[0].getInt(2));
  g.stake = r[0].getInt(3);
  g.atRisk = r[0].getInt(4);
  g.retryUsed = r[0].getInt(5) != 0;
  return g;
}

void save(Connection& c, int64_t playerId, const Gamble& g, int64_t now) {
  c.exec(
      "INSERT INTO gambles (player_id, round_id, machine, state, stake, at_risk, retry_used, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (player_id) DO UPDATE SET round_id = excluded.round_id, "
      "machine = excluded.machine, state = excluded.state, stake = excluded.stake, at_risk = excluded.at_risk, "
      "retry_used = excluded.retry_used, updated_at = excluded.updated_at",
      {playerId, g.roundId, g.machine, g.state, g.stake, g.atRisk, g.retryUsed ? 1 : 0, now});
}

std::string where(const Gamble& g) { return " on machine " + std::to_string(g.machine); }

// Pays a standing stake into the balance, cut at the client's balance limit.
int64_t payOut(Store& store, int64_t playerId, Gamble& g, int64_t now) {
  auto p = store.loadPlayer(playerId);
  int64_t coins = p->coins;
  if (g.stake > 0) {
    const int64_t room = std::numeric_limits<int32_t>::max() - coins;
    int64_t pay = std::min(g.stake, std::max<int64_t>(room, 0));
    if (pay < g.stake)
      GS_LOG_WARN("player %lld: gamble win %lld cut to %lld at the balance limit", static_cast<long long>(playerId),
                  static_cast<long long>(g.stake), static_cast<long long>(pay));
    if (pay > 0) coins = store.changeBalance(playerId, Currency::Coins, pay, "gamble win" + where(g), now);
  }
  g.stake = 0;
  g.state = Over;
  return coins;
}

// The round whose win may be gambled now: the player's latest, when it was a
// paid spin that won on a machine with a gamble and no feature waits there.
struct Eligible {
  int64_t roundId;
  int machine;
  int64_t win;
};

std::optional<Eligible> lastRound(Store& store, int64_t playerId) {
  Connection& c = store.connection();
  Rows r = c.query("SELECT id, machine, free_spin, win FROM spin_rounds WHERE player_id = ? ORDER BY id DESC LIMIT 1",
                   {playerId});
  if (r.empty()) return std::nullopt;
  Eligible e{r[0].getInt(0), static_cast<int>(r[0].getInt(1)), r[0].getInt(3)};
  if (r[0].getInt(2) != 0 || e.win <= 0 || !gambleMachine(e.machine)) return std::nullopt;
  Rows series = c.query("SELECT spins_left FROM spin_series WHERE player_id = ? AND machine = ?", {playerId, e.machine});
  if (!series.empty() && series[0].getInt(0) > 0) return std::nullopt;
  Rows feature = c.query("SELECT stage FROM video_features WHERE player_id = ? AND machine = ?", {playerId, e.machine});
  if (!feature.empty()) return std::nullopt;
  return e;
}

uint8_t drawCard(Turn& t) {
  Connection& c = t.store.connection();
  if (t.game.config().dev) {
    Rows r = c.query("SELECT cards FROM gamble_forced WHERE player_id = ?", {t.playerId});
    if (!r.empty()) {
      std::string cards = r[0].getText(0);
      if (!cards.empty()) {
        uint8_t card = static_cast<uint8_t>(cards[0] - '0');
        cards.erase(0, 1);
        if (cards.empty()) c.exec("DELETE FROM gamble_forced WHERE player_id = ?", {t.playerId});
        else c.exec("UPDATE gamble_forced SET cards = ? WHERE player_id = ?", {cards, t.playerId});
        return card;
      }
    }
  }
  return static_cast<uint8_t>(t.game.withRandom([](slot::Random& random) { return random.below(4); }));
}

// Cards 1 and 3 are red, 0 and 2 black; a colour guess names 0 red, 1 black.
bool guessed(uint8_t mode, uint8_t choice, uint8_t card) {
  if (mode == 1) return card == choice;
  const bool red = card == 1 || card == 3;
  return choice == 0 ? red : !red;
}

Bytes buildResult(int64_t stake, uint8_t card, bool lost, bool offered, int32_t price) {
  ReplyWriter w(cmd::GambleGuess);
  w.putInt(static_cast<int32_t>(stake)).putChar(card).putBool(lost).putBool(offered).putInt(price);
  return w.finish();
}

}  // namespace

int32_t retryPrice(int64_t stake) {
  return static_cast<int32_t>(std::min<int64_t>(kMaxRetryPrice, 2 + stake / 20000));
}

void settle(Store& store, int64_t playerId, int64_t now) {
  Connection& c = store.connection();
  std::optional<Gamble> g = load(c, playerId);
  if (!g || g->state == Over) return;
  if (g->state == Playing && g->stake > 0)
    GS_LOG_INFO("player %lld: gamble left standing, its %lld coins paid", static_cast<long long>(playerId),
                static_cast<long long>(g->stake));
  payOut(store, playerId, *g, now);
  save(c, playerId, *g, now);
}

bool standing(int state) { return state != Over; }

std::vector<uint8_t> history(Connection& c, int64_t playerId, int machine) {
  Rows r = c.query("SELECT card FROM gamble_cards WHERE player_id = ? AND machine = ? ORDER BY id DESC LIMIT 5",
                   {playerId, machine});
  std::vector<uint8_t> cards;
  for (auto it = r.rbegin(); it != r.rend(); ++it) cards.push_back(static_cast<uint8_t>(it->getInt(0)));
  return cards;
}

std::vector<Bytes> open(Turn& t) {
  // A retry that was offered and not bought lapses; a stake left standing is paid.
  settle(t.store, t.playerId, t.now);
  return {};
}

std::vector<Bytes> guess(Turn& t) {
  uint8_t mode = t.in.getChar(), choice = t.in.getChar();
  if (!t.in.ok() || mode > 1 || choice > (mode == 0 ? 1 : 3)) throw Refuse{cmd::Refusal, "bad request: gamble guess"};
  Connection& c = t.store.connection();
  std::optional<Eligible> round = lastRound(t.store, t.playerId);
  std::optional<Gamble> g = load(c, t.playerId);
  std::vector<Bytes> out;
  const bool fresh = round && (!g || g->roundId != round->roundId);
  if (fresh) {
    if (g && g->state != Over) settle(t.store, t.playerId, t.now);
    auto p = t.store.loadPlayer(t.playerId);
    if (p->coins < round->win) throw Refuse{cmd::Tip, "The win is no longer in the balance"};
    g = Gamble{round->roundId, round->machine, Playing, round->win, 0, false};
    int64_t coins = t.store.changeBalance(t.playerId, Currency::Coins, -g->stake, "gamble stake" + where(*g), t.now);
    out.push_back(buildCoins(static_cast<int32_t>(coins)));
  }
  if (!g || !round || g->roundId != round->roundId) throw Refuse{cmd::Tip, "There is no win to gamble"};
  if (g->state == LostWithOffer) throw Refuse{cmd::Tip, "This card is already played: buy the retry or spin"};
  if (g->state != Playing || g->stake <= 0) throw Refuse{cmd::Tip, "This win is already gambled"};
  const int64_t mult = mode == 0 ? 2 : 4;
  if (g->stake * mult > kStakeCap) throw Refuse{cmd::Tip, "The stake is at its limit: take the win"};

  const uint8_t card = drawCard(t);
  const bool won = guessed(mode, choice, card);
  const int64_t before = g->stake;
  bool offered = false;
  int32_t price = 0;
  if (won) {
    g->stake = before * mult;
  } else {
    g->stake = 0;
    g->atRisk = before;
    offered = !g->retryUsed;
    if (offered) price = retryPrice(before);
    g->state = offered ? LostWithOffer : Over;
  }
  c.exec(
      "INSERT INTO gamble_cards (player_id, round_id, machine, mode, choice, card, stake_before, stake_after, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {t.playerId, g->roundId, g->machine, mode, choice, card, before, g->stake, t.now});
  save(c, t.playerId, *g, t.now);
  GS_LOG_INFO("player %lld: gamble %s %d on %lld drew %d: %s", static_cast<long long>(t.playerId),
              mode ? "suit" : "colour", choice, static_cast<long long>(before), card, won ? "won" : "lost");
  // The result leads; the balance after the stake was taken follows it.
  out.insert(out.begin(), buildResult(g->stake, card, !won, offered, price));
  return out;
}

std::vector<Bytes> retry(Turn& t) {
  Connection& c = t.store.connection();
  std::optional<Gamble> g = load(c, t.playerId);
  if (!g || g->state != LostWithOffer) throw Refuse{cmd::Tip, "No retry is offered"};
  const int32_t price = retryPrice(g->atRisk);
  auto p = t.store.loadPlayer(t.playerId);
  if (p->gems < price) throw Refuse{cmd::Tip, "Not enough gems"};
  int64_t gems = t.store.changeBalance(t.playerId, Currency::Gems, -price, "gamble retry" + where(*g), t.now);
  g->state = Playing;
  g->stake = g->atRisk;
  g->atRisk = 0;
  g->retryUsed = true;
  save(c, t.playerId, *g, t.now);
  ReplyWriter w(cmd::GambleRetry);
  w.putChar(1);
  return {w.finish(), buildGems(static_cast<int32_t>(gems))};
}

std::vector<Bytes> take(Turn& t) {
  Connection& c = t.store.connection();
  std::optional<Gamble> g = load(c, t.playerId);
  int64_t coins;
  if (g && g->state != Over) {
    coins = payOut(t.store, t.playerId, *g, t.now);
    save(c, t.playerId, *g, t.now);
  } else {
    coins = t.store.loadPlayer(t.playerId)->coins;  // a spin's win is already in the balance
  }
  return {buildCoins(static_cast<int32_t>(coins))};
}

std::vector<Bytes> forceCards(Turn& t) {
  uint8_t n = t.in.getChar();
  std::string cards;
  for (uint8_t i = 0; i < n && t.in.ok(); ++i) {
    uint8_t card = t.in.getChar();
    if (card > 3) throw Refuse{cmd::Refusal, "bad request: gamble card outside 0-3"};
    cards.push_back(static_cast<char>('0' + card));
  }
  if (!t.in.ok() || n > kMaxForced) throw Refuse{cmd::Refusal, "bad request: forced gamble cards"};
  Connection& c = t.store.connection();
  c.exec("DELETE FROM gamble_forced WHERE player_id = ?", {t.playerId});
  if (!cards.empty()) c.exec("INSERT INTO gamble_forced (player_id, cards) VALUES (?, ?)", {t.playerId, cards});
  GS_LOG_INFO("dev: next gamble cards of player %lld: %s", static_cast<long long>(t.playerId),
              cards.empty() ? "drawn" : cards.c_str());
  return {};
}

}  // namespace gamble
}  // namespace gameserver
