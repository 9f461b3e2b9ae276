// Test-only commands, in the table only for a server started with --dev:
// grant balances, hold a request in flight, put a mail into one's own box.
#include <chrono>
#include <thread>

#include "server/Log.h"
#include "server/Mail.h"
#include "server/Rules.h"
#include "server/features/Features.h"

namespace gameserver {
namespace dev {

// Each handler reads its fields from the request first, refuses when the read failed, and only
// then acts and builds its replies. Balances change through the store, experience through the
// level rules, and mail through a box opened on the turn's own connection. The handlers share no
// state and can be called in any order.
std::vector<Bytes> grant(Turn& t) {
  Store& store = t.store;
  Reader& r = t.in;
  const int64_t playerId = t.playerId;
  const int64_t now = t.now;
  int32_t coins = r.getInt(), gems = r.getInt(), exp = r.getInt();
  if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: grant fields"};
  std::vector<Bytes> out;
  auto p = store.loadPlayer(playerId);
  // Zero is skipped, while a negative amount is passed on as a deduction; experience further down
  // counts only when positive.
  if (coins) out.push_back(buildCoins(static_cast<int32_t>(store.changeBalance(playerId, Currency::Coins, coins, "dev grant", now))));
  if (gems) out.push_back(buildGems(static_cast<int32_t>(store.changeBalance(playerId, Currency::Gems, gems, "dev grant", now))));
  if (exp > 0) {
    Progress before{p->level, p->exp, p->ladder};
    ProgressChange ch = addExperience(before, exp);
    store.setProgress(playerId, ch.after.level, ch.after.exp, ch.after.ladder);
    std::optional<int32_t> reward;
    if (ch.levelRose) {
      reward = static_cast<int32_t>(ch.reward);
      // If coins were granted as well, the answer holds two coin balances, and this later one
      // includes the reward.
      int64_t bal = store.changeBalance(playerId, Currency::Coins, ch.reward, "level-up reward", now);
      out.push_back(buildLevelExp(static_cast<int16_t>(ch.after.level), static_cast<int32_t>(ch.after.exp),
                                  expNeeded(ch.after.level), reward));
      out.push_back(buildCoins(static_cast<int32_t>(bal)));
    } else {
      out.push_back(buildLevelExp(static_cast<int16_t>(ch.after.level), static_cast<int32_t>(ch.after.exp),
                                  expNeeded(ch.after.level), std::nullopt));
    }
    if (ch.ladderGrew) out.push_back(buildBetLadder(videoLadder(ch.after.ladder)));
  }
  return out;
}

std::vector<Bytes> hold(Turn& t) {
  int32_t ms = t.in.getInt();
  // Zero is allowed; the upper bound limits the sleep, which blocks the thread running this
  // handler, to ten seconds.
  if (!t.in.ok() || ms < 0 || ms > 10000) throw Refuse{cmd::Refusal, "bad request: hold time"};
  GS_LOG_INFO("dev: holding a request of player %lld for %d ms", static_cast<long long>(t.playerId), ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return {buildCoins(static_cast<int32_t>(t.store.loadPlayer(t.playerId)->coins))};
}

std::vector<Bytes> mail(Turn& t) {
  Reader& r = t.in;
  std::string title = r.getString(kMaxMailTitle), content = r.getString(kMaxMailContent);
  int32_t gold = r.getInt(), gems = r.getInt();
  if (!r.ok() || gold < 0 || gems < 0) throw Refuse{cmd::Refusal, "bad request: mail fields"};
  MailStore box(t.store.connection());
  // The turn's clock counts seconds and the box is given milliseconds: 1700000000 becomes
  // 1700000000000.
  int64_t id = box.add(t.playerId, title, content, gold, gems, t.now * 1000);
  GS_LOG_INFO("dev: mail %lld put into the box of player %lld", static_cast<long long>(id),
              static_cast<long long>(t.playerId));
  // The mail is looked up again by its new id, so the reply is built from what the box returns.
  return {buildNewMail(*box.find(t.playerId, id))};
}

}  // namespace dev
}  // namespace gameserver
