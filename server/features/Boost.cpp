// 310: the win boost's prices for the bottom menu: per level 2-5 the gems a
// boosted spin costs and the multiplier, and whether the first one is free.
#include "server/Rules.h"
#include "server/features/Features.h"
#include "server/slot/SpinStore.h"

namespace gameserver {
namespace boost {

std::vector<Bytes> data(Turn& t) {
  const bool firstFree = !slot::SpinStore(t.store.connection()).state(t.playerId).boostUsed;
  ReplyWriter w(cmd::BoostChoice);
  w.putBool(firstFree).putChar(4);
  for (int level = 2; level <= 5; ++level)
    w.putChar(static_cast<uint8_t>(level))
        .putChar(static_cast<uint8_t>(boostGemPrice(level)))
        .putChar(static_cast<uint8_t>(boostMultiplier(level)));
  return {w.finish()};
}

}  // namespace boost
}  // namespace gameserver
