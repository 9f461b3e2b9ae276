// 117: the egypt machine's pumpkins exchanged for a reward of the seasonal panel.
#include <algorithm>
#include <limits>

#include "server/Log.h"
#include "server/Replies.h"
#include "server/features/Features.h"
#include "server/slot/SpinStore.h"

namespace gameserver {
namespace pumpkins {

namespace {

// Trades pumpkins for one row of a fixed reward table, picked by the byte the request carries. The
// index and the count held are both checked before the first write, so a refusal changes nothing.
// After that the lower count is stored, the reward is paid, and the answer lists the new count,
// then the new balance.
struct Reward {
  int64_t cost;  // pumpkins; the panel enables 0 and 2 from 20, 1 and 3 from 100
  int64_t coins, gems;
};
constexpr Reward kRewards[4] = {{20, 20000, 0}, {100, 150000, 0}, {20, 0, 2}, {100, 0, 12}};

}  // namespace

std::vector<Bytes> exchange(Turn& t) {
  uint8_t index = t.in.getChar();
  if (!t.in.ok() || index > 3) throw Refuse{cmd::Refusal, "bad request: reward index"};
  const Reward& r = kRewards[index];
  slot::SpinStore spins(t.store.connection());
  slot::PlayerSpinState st = spins.state(t.playerId);
  if (st.pumpkins < r.cost) throw Refuse{cmd::Tip, "Not enough pumpkins"};
  const int64_t left = st.pumpkins - r.cost;
  spins.setPumpkins(t.playerId, left);
  std::vector<Bytes> out;
  ReplyWriter w(cmd::SeasonalCount);
  // Only the reply is capped at the 32-bit maximum; the stored count keeps its full value.
  w.putInt(static_cast<int32_t>(std::min<int64_t>(left, std::numeric_limits<int32_t>::max())));
  out.push_back(w.finish());
  const std::string why = "pumpkin reward " + std::to_string(index);
  // Each row has either coins or gems, so one balance follows the count.
  if (r.coins) out.push_back(buildCoins(static_cast<int32_t>(t.store.changeBalance(t.playerId, Currency::Coins, r.coins, why, t.now))));
  if (r.gems) out.push_back(buildGems(static_cast<int32_t>(t.store.changeBalance(t.playerId, Currency::Gems, r.gems, why, t.now))));
  GS_LOG_INFO("player %lld exchanged %lld pumpkins for reward %d", static_cast<long long>(t.playerId),
              static_cast<long long>(r.cost), index);
  return out;
}

}  // namespace pumpkins
}  // namespace gameserver
