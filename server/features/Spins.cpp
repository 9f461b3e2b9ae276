// Machines, spins and jackpots: opening a machine of either list, the spin
// itself (bet, outcome, balances, experience, free-spin series), collecting a
// win and the balance after a feature (the jackpot pools: Jackpot.cpp).
#include <algorithm>
#include <limits>

#include "server/Crypto.h"
#include "server/Log.h"
#include "server/Rules.h"
#include "server/features/Features.h"
#include "server/features/FreeGame.h"
#include "server/features/Jackpot.h"
#include "server/slot/Slot.h"
#include "server/slot/SpinReplies.h"
#include "server/slot/SpinStore.h"
#include "server/slot/VideoFeatures.h"

namespace gameserver {
namespace spins {

void afterFailure(GameService& game, const Request& req, const std::string& token, const std::string& text,
                  GameAnswer& answer) {
  // The client has no spin time-out: a failed spin still gets a losing result
  // of the open machine (nothing was charged: the transaction rolled back).
  try {
    auto c = game.database().acquire();
    Store store(*c);
    auto session = store.findSession(hashToken(token));
    if (token.empty() || !session || session->playerId != req.playerId) return;
    slot::PlayerSpinState st = slot::SpinStore(*c).state(req.playerId);
    const slot::MachineDef* m =
        req.command == cmd::ClassicSpin ? slot::classicMachine(st.classic) : slot::machineByIndex(st.video);
    if (!m) return;
    std::vector<Bytes> both{slot::buildSpin(*m, slot::losingOutcome(*m), slot::SpinView{}), buildText(cmd::Tip, text)};
    Bytes body;
    packBatch(both, body);
    answer.body = std::move(body);
  } catch (const std::exception& e) {
    GS_LOG_ERROR("player %d: no spin result could be sent after a failure: %s", req.playerId, e.what());
  }
}

std::vector<Bytes> openMachine(Turn& t) {
  Store& store = t.store;
  const Request& req = t.req;
  const int64_t playerId = t.playerId;
  Reader& r = t.in;
  uint8_t index = r.getChar();
  if (!r.ok() || index > 3) throw Refuse{cmd::Refusal, "bad request: machine index"};
  auto p = store.loadPlayer(playerId);
  slot::SpinStore spins(store.connection());
  bool classicList = req.command == cmd::OpenClassic;
  bool open = false;
  if (classicList) {
    bool classic[4];
    unlocks::classicOpen(store, *p, classic);
    open = classic[index];
  } else {
    open = t.game.machinesFor(store, *p)[index].unlocked;
  }
  if (!open) {
    GS_LOG_INFO("player %lld: %s machine %d is locked", static_cast<long long>(playerId), classicList ? "classic" : "video",
                index);
    return {buildUnlockOffer(classicList ? 1 : 0, index, unlockGemPrice(classicList ? 1 : 0, index))};
  }
  if (classicList) spins.setOpenClassic(playerId, index);
  else spins.setOpenVideo(playerId, index);
  return {buildOpenMachine(req.command, index)};
}

const std::string& startRead(const Request& req) {
  return slot::SpinStore::startStatement(req.command == cmd::ClassicSpin);
}

std::vector<Bytes> spin(Turn& t) {
  GameService& game = t.game;
  Store& store = t.store;
  const Request& req = t.req;
  const int64_t playerId = t.playerId;
  const int64_t now = t.now;
  std::vector<Bytes>& first = t.first;
  Reader& r = t.in;
  int32_t bet = r.getInt();
  uint8_t boost = r.getChar();
  const bool classicList = req.command == cmd::ClassicSpin;
  slot::SpinStore spins(store.connection());
  slot::SpinStart start = t.started ? slot::SpinStore::startFrom(*t.started, classicList) : spins.start(playerId, classicList);
  // A gamble left standing is paid before the next spin.
  if (!start.found || (start.gambleState && gamble::standing(*start.gambleState))) gamble::settle(store, playerId, now);
  auto p = store.loadPlayer(playerId);
  if (!p) throw std::runtime_error("player vanished during a spin");
  slot::PlayerSpinState st = start.state;
  const slot::MachineDef* m = classicList ? slot::classicMachine(st.classic) : slot::machineByIndex(st.video);

  // A spin that is not played still gets a spin result, or the client's reels
  // never stop: a losing one, with nothing charged, and the reason.
  auto notPlayed = [&](int16_t command, const std::string& text, const std::string& why) {
    GS_LOG_WARN("spin of player %lld not played: %s", static_cast<long long>(playerId), why.c_str());
    game.metrics().recordError("spin_refused");
    if (m) first.push_back(slot::buildSpin(*m, slot::losingOutcome(*m), slot::SpinView{}));
    return std::vector<Bytes>{buildText(command, text)};
  };
  if (!m) return notPlayed(cmd::Tip, "Please open a machine first", "no machine of that list is open");
  if (!r.ok()) return notPlayed(cmd::Refusal, "bad request: spin fields", "payload too short");

  SpinFeatures features(store, playerId, *m, game.config().dev, !start.found || start.featureStored,
                        !start.found || start.forcedStored);
  if (auto again = features.waitingSelector()) {
    first.push_back(std::move(*again));
    return {buildCoins(static_cast<int32_t>(p->coins))};
  }
  slot::FreeSeries series = start.seriesMachine == m->index ? start.series : spins.series(playerId, m->index);
  const bool freeSpin = series.left > 0;
  int64_t stake = 0, gemCost = 0;
  int boostLevel = 0, betLevel = -1;
  if (freeSpin) {
    bet = static_cast<int32_t>(series.bet);  // free spins play the bet that started them
  } else {
    std::vector<int32_t> ladder = slot::ladderFor(*m, videoLadder(std::max(p->ladder, ladderLength(p->level))),
                                                  kClassicDivisor, kFourRowDivisor);
    auto at = std::find(ladder.begin(), ladder.end(), bet);
    if (at == ladder.end())
      return notPlayed(cmd::Tip, "This bet is not available", "bet " + std::to_string(bet) + " is not on the ladder");
    betLevel = static_cast<int>(at - ladder.begin());
    if (!validBoost(boost)) return notPlayed(cmd::Refusal, "bad request: boost level", "boost " + std::to_string(boost));
    boostLevel = boost;
    if (boostLevel && st.boostUsed) gemCost = boostGemPrice(boostLevel);
    if (p->coins < bet) return notPlayed(cmd::Tip, "Not enough coins", "bet above the balance");
    if (p->gems < gemCost) return notPlayed(cmd::Tip, "Not enough gems", "boost above the gem balance");
    stake = bet;
  }

  std::optional<slot::Forced> forced = features.takeForced(freeSpin);
  std::optional<slot::SelectorBoard> board;
  slot::Outcome o = game.withRandom([&](slot::Random& random) {
    slot::Outcome drawn = slot::play(*m, bet, freeSpin, random, forced ? &*forced : nullptr);
    if (slot::triggersSelector(*m, drawn)) board = slot::drawBoard(*m, random);
    return drawn;
  });
  if (boostLevel) {
    int mult = boostMultiplier(boostLevel);
    o.win *= mult;
    for (slot::CascadeStep& s : o.steps) s.amount *= mult;
  }
  // Balances stop at 2^31 - 1 on the client; a win past that is cut, and said so.
  const int64_t room = std::numeric_limits<int32_t>::max() - (p->coins - stake);
  if (o.win > room) {
    GS_LOG_WARN("player %lld: win %lld cut to %lld at the balance limit", static_cast<long long>(playerId),
                static_cast<long long>(o.win), static_cast<long long>(room));
    o.win = room;
    for (slot::CascadeStep& s : o.steps) s.amount = std::min(s.amount, room);
  }

  // The player's row is written once, at the end, with every ledger row of
  // the spin in the order they happen; the balances here are those it leaves.
  const std::string where = " on machine " + std::to_string(m->index);
  PlayerChanges change;
  int64_t coins = p->coins - stake + o.win, gems = p->gems - gemCost;
  change.add(Currency::Coins, -stake, "spin bet" + where);
  change.add(Currency::Gems, -gemCost, "spin boost" + where);
  change.add(Currency::Coins, o.win, (freeSpin ? "free spin win" : "spin win") + where);
  if (boostLevel && !st.boostUsed) spins.setBoostUsed(playerId);

  slot::SpinView view;
  if (stake && m->classicList) {
    const int64_t jackpotRoom = std::numeric_limits<int32_t>::max() - coins;
    view.jackpot = settleJackpot(t, *m, betLevel, bet, forced && forced->jackpot, jackpotRoom);
    change.add(Currency::Coins, view.jackpot, "jackpot win" + where);
    coins += view.jackpot;
  }
  // The client knows a free-spin start only by the counts the award table
  // names (3, 4 or 5 with 5, 7 or 9 left): more icons on the reels are
  // announced as the highest, the count their award was read for.
  view.bonusCount = std::min(o.bonusCount, static_cast<int>(m->freeSpinsFor.size()) - 1);
  if (freeSpin) {
    series.left -= 1;
    series.total = std::min<int64_t>(series.total + o.win, std::numeric_limits<int32_t>::max());
    // The last free spin still says pending and running, with none left.
    view.pending = view.running = true;
    view.feature = 4;
    view.left = series.left;
    view.featureTotal = series.total;
    view.bonusCount = 0;  // a start-spin count mid-series would replay the transition
    spins.saveSeries(playerId, m->index, series);
  } else if (o.freeSpinsAwarded > 0 && m->classicList) {
    series = slot::FreeSeries{o.freeSpinsAwarded, bet, 0};
    view.pending = view.running = true;
    view.feature = 4;
    view.left = series.left;
    spins.saveSeries(playerId, m->index, series);
  }
  features.settle(o, freeSpin, bet, series, board, view, now);
  if (m->pumpkins) {
    st.pumpkins = std::min<int64_t>(st.pumpkins + o.pumpkins, std::numeric_limits<int32_t>::max());
    if (o.pumpkins) spins.setPumpkins(playerId, st.pumpkins);
    view.pumpkinTotal = st.pumpkins;
  }

  if (!m->classicList)
    view.gambleHistory = start.found ? start.gambleCards : gamble::history(store.connection(), playerId, m->index);
  Bytes reply = slot::buildSpin(*m, o, view);
  slot::Round round;
  round.playerId = playerId;
  round.machine = m->index;
  round.bet = bet;
  round.staked = stake;
  round.gemsSpent = gemCost;
  round.boost = boostLevel;
  round.freeSpin = freeSpin;
  round.win = o.win;
  round.reply = reply;
  round.now = now;
  spins.recordRound(round);
  first.push_back(std::move(reply));

  std::vector<Bytes> out;
  out.push_back(buildCoins(static_cast<int32_t>(coins)));
  if (gemCost) out.push_back(buildGems(static_cast<int32_t>(gems)));
  if (stake) {
    Progress before{p->level, p->exp, p->ladder};
    ProgressChange ch = addExperience(before, spinExperience(stake));
    change.level = ch.after.level;
    change.exp = ch.after.exp;
    change.ladder = ch.after.ladder;
    // A reward past the balance limit is cut like a win: refusing it would
    // refuse every spin of that player from then on.
    int64_t reward = ch.reward;
    if (reward > std::numeric_limits<int32_t>::max() - coins) {
      reward = std::numeric_limits<int32_t>::max() - coins;
      GS_LOG_WARN("player %lld: level-up reward %lld cut to %lld at the balance limit", static_cast<long long>(playerId),
                  static_cast<long long>(ch.reward), static_cast<long long>(reward));
    }
    std::optional<int32_t> shownReward;
    if (ch.levelRose) shownReward = static_cast<int32_t>(reward);
    out.push_back(buildLevelExp(static_cast<int16_t>(ch.after.level), static_cast<int32_t>(ch.after.exp),
                                expNeeded(ch.after.level), shownReward));
    if (ch.levelRose && ch.reward) {
      change.add(Currency::Coins, reward, "level-up reward");
      coins += reward;
      out.push_back(buildCoins(static_cast<int32_t>(coins)));
    }
    if (ch.ladderGrew) out.push_back(buildBetLadder(videoLadder(ch.after.ladder)));
    change.vip = vip::onPaidSpin(t, stake, p->vip, start.found ? start.vipPoints : std::nullopt, out);
    if (auto vault = bonus::fillVault(store, playerId, stake, now, start.found ? start.vault : std::nullopt))
      out.push_back(std::move(*vault));
  }
  if (!change.empty()) {
    // Nothing in the spin but `change` touches the balances read under the lock.
    auto [coinsAfter, gemsAfter] = store.changePlayer(playerId, change, now, &*p);
    if (coinsAfter != coins || gemsAfter != gems) throw DbError("the player's balance changed during the spin");
  }
  return out;
}

// Also ends a video free game whose free spins are all played (205 after the balance).
std::vector<Bytes> featureBalance(Turn& t) {
  auto p = t.store.loadPlayer(t.playerId);
  std::vector<Bytes> out{buildCoins(static_cast<int32_t>(p->coins))};
  for (Bytes& b : endFeatureSeries(t.store, t.playerId)) out.push_back(std::move(b));
  return out;
}

}  // namespace spins
}  // namespace gameserver
