// Session housekeeping: the heartbeat and the return to the foreground.
// Their answers are how news reaches an idle client.
#include "server/features/Features.h"

namespace gameserver {
namespace session {

std::vector<Bytes> nothingOwed(Turn&) { return {}; }

}  // namespace session
}  // namespace gameserver
