// The bonus mini-games' picks (14-43) on the request side: the shared steps of
// every pick (load the bonus, refuse what the state does not allow, answer a
// repeat from what was stored, draw, pay through the ledger, store, keep the
// login's view in step). The games themselves are in server/slot/MiniGames.h.
#include <limits>

#include "server/Log.h"
#include "server/features/Features.h"
#include "server/features/FreeGame.h"
#include "server/slot/FeatureStore.h"
#include "server/slot/MiniGames.h"

namespace gameserver {
namespace minigames {

std::vector<Bytes> pick(Turn& t) {
  const int16_t command = t.req.command;
  const int machine = slot::miniGameMachine(command);
  if (machine < 0) throw std::logic_error("not a mini-game command");
  int item = -1;
  if (slot::pickHasItem(command)) {
    item = t.in.getChar();
    if (!t.in.ok()) throw Refuse{cmd::Refusal, "bad request: no item picked"};
  }
  const long long player = static_cast<long long>(t.playerId);

  slot::FeatureStore features(t.store.connection());
  std::optional<slot::VideoFeature> f = features.find(t.playerId, machine);
  const bool mini = f && (f->stage == slot::FeatureStage::MiniGame ||
                          (f->stage == slot::FeatureStage::Done && f->mini.game != slot::MiniGame::None));
  if (!mini) {
    GS_LOG_INFO("player %lld: command %d with no bonus game open on machine %d", player, command, machine);
    throw Refuse{cmd::Tip, "There is no bonus game open on this machine"};
  }
  slot::MiniState& s = f->mini;
  if (auto no = slot::checkPick(s, command, item)) {
    // The same pick again (its answer was lost, or it raced itself): what was answered then.
    if (command == s.lastCommand && item == s.lastItem && !s.lastReply.empty()) {
      GS_LOG_INFO("player %lld repeated command %d item %d on machine %d: answered as before", player, command, item,
                  machine);
      return {s.lastReply};
    }
    GS_LOG_INFO("player %lld: command %d item %d refused on machine %d (%s): %s", player, command, item, machine,
                slot::miniGameName(s.game), no->why.c_str());
    throw Refuse{no->malformed ? cmd::Refusal : cmd::Tip, no->why};
  }
  if (command == cmd::GoddessOrdealBet) return {slot::buildOrdealBet(s)};

  std::optional<uint8_t> forced;
  if (t.game.config().dev) {
    slot::ForcedSpins fs = features.forced(t.playerId);
    if (!fs.picks.empty()) {
      forced = fs.picks.front();
      fs.picks.erase(fs.picks.begin());
      features.saveForced(t.playerId, fs);
    }
  }
  const slot::MiniGame before = s.game;
  slot::PickOutcome o = t.game.withRandom([&](slot::Random& random) { return slot::playPick(s, command, item, random, forced); });

  if (o.paid > 0) {
    // The balance stops at 2^31 - 1; what does not fit is not paid (and said so).
    auto p = t.store.loadPlayer(t.playerId);
    const int64_t room = std::numeric_limits<int32_t>::max() - p->coins;
    int64_t paid = o.paid;
    if (paid > room) {
      GS_LOG_WARN("player %lld: bonus game win %lld cut to %lld at the balance limit", player, static_cast<long long>(paid),
                  static_cast<long long>(room));
      paid = room;
    }
    if (paid > 0)
      t.store.changeBalance(t.playerId, Currency::Coins, paid, "bonus game win on machine " + std::to_string(machine), t.now);
  }
  if (o.ended) {
    // Nothing is left to resume; the summary's 201 closes it (205 false).
    f->stage = slot::FeatureStage::Done;
    showNothing(t.store, t.playerId, machine);
    GS_LOG_INFO("player %lld: %s on machine %d is over, %d won", player, slot::miniGameName(before), machine, s.total);
  } else {
    showMiniGame(t.store, t.playerId, machine, s);
    if (s.game != before)
      GS_LOG_INFO("player %lld: %s hands over to %s on machine %d with %d", player, slot::miniGameName(before),
                  slot::miniGameName(s.game), machine, s.total);
  }
  features.save(t.playerId, *f, t.now);
  GS_LOG_DEBUG("player %lld: %s pick %d%s pays %lld", player, slot::miniGameName(before), item, forced ? " (forced)" : "",
               static_cast<long long>(o.paid));
  return {o.reply};
}

}  // namespace minigames
}  // namespace gameserver
