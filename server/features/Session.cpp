// Session housekeeping: the heartbeat and the return to the foreground.
// Their answers are how news reaches an idle client.
#include "server/features/Features.h"

namespace gameserver {
namespace session {

std::vector<Bytes> nothingOwed(Turn&) { return {}; }

void sinceLastRequest(Turn& t, int64_t lastSeen, std::vector<Bytes>& out) {
  if (lastSeen >= t.now) return;
  // A list request answers with the whole list: changes would repeat it.
  if (t.row.command != cmd::ActivityList) activities::changesBetween(t.game.config(), lastSeen, t.now, out);
  bonus::newDaySince(t, lastSeen, out);
}

}  // namespace session
}  // namespace gameserver
