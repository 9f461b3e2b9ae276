// Mail requests: reading a mail and collecting its gift. The mail store and
// the operations themselves are in server/Mail.cpp.
#include "server/Log.h"
#include "server/Mail.h"
#include "server/features/Features.h"

namespace gameserver {
namespace mailbox {

namespace {

template <class Op>
std::vector<Bytes> withMailId(Turn& t, Op op) {
  int32_t mailId = t.in.getInt();
  if (!t.in.ok()) throw Refuse{cmd::Refusal, "bad request: mail id"};
  try {
    return op(mailId);
  } catch (const MailRefusal& e) {
    GS_LOG_WARN("player %lld asked for mail %d: %s", static_cast<long long>(t.playerId), mailId, e.what());
    throw Refuse{cmd::Tip, e.what()};
  }
}

}  // namespace

std::vector<Bytes> read(Turn& t) {
  return withMailId(t, [&](int32_t mailId) { return readMail(t.store, t.playerId, mailId); });
}

std::vector<Bytes> collect(Turn& t) {
  return withMailId(t, [&](int32_t mailId) { return collectMail(t.store, t.playerId, mailId, t.now); });
}

}  // namespace mailbox
}  // namespace gameserver
