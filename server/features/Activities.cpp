// The activities the operator configured (--activities): the list of those
// running (113, also after login and on the return to the foreground), the
// clock (110), the detail a tap on a page asks for (115), and the changes a
// session hears of as they happen (118 started, 114 ended).
#include <algorithm>
#include <limits>

#include "server/Log.h"
#include "server/Replies.h"
#include "server/features/Features.h"

namespace gameserver {
namespace activities {

namespace {

std::vector<const ActivityDef*> running(const Config& config, int64_t now) {
  std::vector<const ActivityDef*> out;
  for (const ActivityDef& a : config.activities)
    if (a.runningAt(now)) out.push_back(&a);
  return out;
}

int64_t millisLeft(const ActivityDef& a, int64_t now) { return std::max<int64_t>(0, a.end - now) * 1000; }

}  // namespace

std::vector<Bytes> listReplies(const Config& config, int64_t now) {
  std::vector<Activity> list;
  const ActivityDef* soonest = nullptr;
  for (const ActivityDef* a : running(config, now)) {
    list.push_back({a->id, a->resourceId});
    if (!soonest || a->end < soonest->end) soonest = a;
  }
  // The clock counts down to the first running activity's end.
  ReplyWriter clock(cmd::ActivityData);
  clock.putChar(soonest ? 1 : 0);
  if (soonest) clock.putLong(millisLeft(*soonest, now));
  return {buildActivityList(list), clock.finish()};
}

std::vector<Bytes> list(Turn& t) { return listReplies(t.game.config(), t.now); }

void changesBetween(const Config& config, int64_t since, int64_t now, std::vector<Bytes>& out) {
  if (now <= since) return;
  bool changed = false;
  for (const ActivityDef& a : config.activities) {
    if (a.runningAt(since) && !a.runningAt(now)) {
      ReplyWriter over(cmd::ActivityOver);
      over.putInt(a.id);
      out.push_back(over.finish());
      changed = true;
    } else if (!a.runningAt(since) && a.runningAt(now)) {
      ReplyWriter added(cmd::ActivityAdded);
      added.putInt(a.id).putInt(a.resourceId);
      out.push_back(added.finish());
      changed = true;
    }
  }
  // One that started and ended in between was never shown: nothing to say.
  if (changed) out.push_back(listReplies(config, now).back());
}

std::vector<Bytes> detail(Turn& t) {
  const int32_t id = t.in.getInt();
  if (!t.in.ok()) throw Refuse{cmd::Refusal, "bad request: activity id"};
  const std::vector<ActivityDef>& all = t.game.config().activities;
  auto it = std::find_if(all.begin(), all.end(), [&](const ActivityDef& a) { return a.id == id; });
  if (it == all.end() || !it->runningAt(t.now)) {
    // An activity that is over (or never was) leaves the lobby: 114 removes its page.
    GS_LOG_INFO("player %lld asked for activity %d, which is not running", static_cast<long long>(t.playerId), id);
    ReplyWriter over(cmd::ActivityOver);
    over.putInt(id);
    return {over.finish()};
  }
  const ActivityDef& a = *it;
  ReplyWriter w(cmd::ActivityDetail);
  w.putInt(a.id).putChar(a.kind);
  if (a.kind == 0) {
    w.putInt(a.windowType);
  } else if (a.kind == 1) {
    w.putChar(1).putLong(millisLeft(a, t.now)).putInt(a.windowType).putString(a.text).putChar(a.flag).putInt(a.amount);
  } else {
    w.putChar(1).putLong(millisLeft(a, t.now)).putInt(a.windowType).putInt(a.amount).putChar(a.machineKind);
    w.putShort(a.machineIndex);
  }
  return {w.finish()};
}

}  // namespace activities
}  // namespace gameserver
