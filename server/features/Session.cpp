// Session housekeeping: the heartbeat, the return to the foreground and the
// activity list. Their answers are how news reaches an idle client.
#include "server/features/Features.h"

namespace gameserver {
namespace session {

std::vector<Bytes> nothingOwed(Turn&) { return {}; }

// No activities run yet: the list is empty, so the lobby shows none.
std::vector<Bytes> activityList(Turn&) { return {buildActivityList({})}; }

}  // namespace session
}  // namespace gameserver
