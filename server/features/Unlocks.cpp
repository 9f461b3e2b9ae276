// 104: a locked machine unlocked for gems, for good. The price is the rule of
// unlockGemPrice (Rules.h): video machine i costs 40 x i gems, classic entry c
// 20 x (c + 1). One row per unlocked machine (machine_unlocks); its key
// refuses a second purchase even past the checks.
#include "server/Log.h"
#include "server/Rules.h"
#include "server/features/Features.h"

namespace gameserver {
namespace unlocks {

namespace {

// Looks for the purchase row itself. unlock asks this as well as the machine's open flag, so
// either one is enough to refuse the purchase.
bool bought(Connection& c, int64_t playerId, int list, int index) {
  return !c.query("SELECT 1 FROM machine_unlocks WHERE player_id = ? AND list = ? AND idx = ?", {playerId, list, index})
              .empty();
}

}  // namespace

// Purchases of list 0 only ever switch a machine on; flags already set stay as they are. A stored
// idx beyond the given vector is skipped, so a row with idx 5 changes nothing in a list of five
// machines.
void addVideo(Connection& c, int64_t playerId, std::vector<MachineEntry>& machines) {
  for (const Row& r : c.query("SELECT idx FROM machine_unlocks WHERE player_id = ? AND list = 0", {playerId})) {
    const int64_t i = r.getInt(0);
    if (i >= 0 && i < static_cast<int64_t>(machines.size())) machines[static_cast<size_t>(i)].unlocked = true;
  }
}

// Starts from what classicUnlocked fills in for the player, then adds the purchases of list 1. The
// caller's array must hold four flags.
void classicOpen(Store& store, const PlayerData& p, bool out[4]) {
  GameService::classicUnlocked(p, out);
  for (const Row& r : store.connection().query("SELECT idx FROM machine_unlocks WHERE player_id = ? AND list = 1", {p.id})) {
    const int64_t i = r.getInt(0);
    if (i >= 0 && i < 4) out[i] = true;
  }
}

std::vector<Bytes> unlock(Turn& t) {
  const uint8_t list = t.in.getChar(), index = t.in.getChar();
  // The bound on index also keeps classic[index] below inside its four flags.
  if (!t.in.ok() || list > 1 || index > 3) throw Refuse{cmd::Refusal, "bad request: machine to unlock"};
  auto p = t.store.loadPlayer(t.playerId);
  if (!p) throw std::runtime_error("player vanished during an unlock");
  bool open = false;
  if (list == 0) {
    open = t.game.machinesFor(t.store, *p)[index].unlocked;
  } else {
    bool classic[4];
    classicOpen(t.store, *p, classic);
    open = classic[index];
  }
  if (open || bought(t.store.connection(), t.playerId, list, index))
    throw Refuse{cmd::Tip, "This machine is already open"};
  const int64_t price = unlockGemPrice(list, index);
  if (p->gems < price) throw Refuse{cmd::Tip, "Not enough gems"};
  // The row goes in before the gems are taken, so a duplicate the key refuses stops the request
  // ahead of the charge.
  t.store.connection().exec("INSERT INTO machine_unlocks (player_id, list, idx, gems, created_at) VALUES (?, ?, ?, ?, ?)",
                            {t.playerId, static_cast<int>(list), static_cast<int>(index), price, t.now});
  const int64_t gems = t.store.changeBalance(t.playerId, Currency::Gems, -price,
                                             std::string("unlock ") + (list ? "classic" : "video") + " machine " +
                                                 std::to_string(index),
                                             t.now);
  GS_LOG_INFO("player %lld unlocked %s machine %d for %lld gems", static_cast<long long>(t.playerId),
              list ? "classic" : "video", index, static_cast<long long>(price));
  ReplyWriter reply(cmd::UnlockMachine);
  // Echoes which machine was opened; the gem balance left after the charge follows as a second
  // message.
  reply.putChar(list).putChar(index);
  return {reply.finish(), buildGems(static_cast<int32_t>(gems))};
}

}  // namespace unlocks
}  // namespace gameserver
