// Features that are not built yet answer a tip and change nothing. Each one
// gets its own file, and its rows in Table.cpp their own handlers, when built.
#include "server/Log.h"
#include "server/features/Features.h"

namespace gameserver {
namespace later {

std::vector<Bytes> notAvailable(Turn& t) {
  GS_LOG_INFO("player %lld: command %d (%s) is not built yet", static_cast<long long>(t.playerId), t.req.command,
              t.row.feature);
  throw Refuse{cmd::Tip, "This is not available yet"};
}

}  // namespace later
}  // namespace gameserver
