// The VIP ladder: points from paid spins, six levels with their thresholds,
// the daily VIP reward and the reward of each level reached, each paid once
// through the ledger (vip_rewards holds one row per payment; its key refuses
// a second).
#include <algorithm>
#include <limits>

#include "server/Log.h"
#include "server/Replies.h"
#include "server/features/Features.h"

namespace gameserver {
namespace vip {

namespace {

// The kind decides what period means in vip_rewards: a day number for the daily reward, the level
// itself for a level reward. Day 3 and level 3 therefore never clash.
constexpr int kDailyKind = 0;
constexpr int kLevelUpKind = 1;

// Fits a 64-bit count into the reply's 32-bit field: -5 becomes 0, and 3000000000 becomes
// 2147483647 instead of wrapping negative.
int32_t clampInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max())); }

// A player without a row has 0 points; onPaidSpin inserts the row with the first points earned.
int64_t pointsOf(Connection& c, int64_t playerId) {
  Rows r = c.query("SELECT points FROM vip_points WHERE player_id = ?", {playerId});
  return r.empty() ? 0 : r[0].getInt(0);
}

// Reads the stored level rather than working it out from the points. The clamp lets callers index
// ladder() with the result directly.
int levelOf(Connection& c, int64_t playerId) {
  Rows r = c.query("SELECT vip FROM players WHERE id = ?", {playerId});
  return r.empty() ? 0 : std::clamp(static_cast<int>(r[0].getInt(0)), 0, kTopLevel);
}

bool paid(Connection& c, int64_t playerId, int kind, int64_t period) {
  return !c.query("SELECT 1 FROM vip_rewards WHERE player_id = ? AND kind = ? AND period = ?", {playerId, kind, period})
              .empty();
}

// Numbers whole days, so 86399 gives 0 and 86400 gives 1. The daily reward opens again at the day
// boundary, not 24 hours after the last collection.
int64_t today(int64_t now) { return now / 86400; }

// A level that grants neither coins nor gems is never ready, and vip_rewards is not queried for
// it.
bool dailyReady(Connection& c, int64_t playerId, int level, int64_t now) {
  const VipLevel& l = ladder()[static_cast<size_t>(level)];
  return (l.dailyCoins > 0 || l.dailyGems > 0) && !paid(c, playerId, kDailyKind, today(now));
}

// Runs one query per level, in rising order. At level 3 with only level 2 paid the result is 1 and
// 3; at level 0 it is empty.
std::vector<int> unpaidLevels(Connection& c, int64_t playerId, int level) {
  std::vector<int> out;
  for (int l = 1; l <= level; ++l)
    if (!paid(c, playerId, kLevelUpKind, l)) out.push_back(l);
  return out;
}

Bytes buildCollected(int16_t command, bool collected) {
  ReplyWriter w(command);
  w.putBool(collected);
  return w.finish();
}

// Pays one reward row; the key makes a second payment of the same reward fail
// (and roll the whole request back) even if two requests got past the check.
void pay(Turn& t, int kind, int64_t period, int64_t coins, int64_t gems, const std::string& why,
         std::vector<Bytes>& out) {
  // Written before either balance moves, so a refused duplicate changes no coins or gems.
  t.store.connection().exec(
      "INSERT INTO vip_rewards (player_id, kind, period, coins, gems, created_at) VALUES (?, ?, ?, ?, ?, ?)",
      {t.playerId, kind, period, coins, gems, t.now});
  // A zero amount makes no ledger entry and sends no balance message.
  if (coins) out.push_back(buildCoins(static_cast<int32_t>(t.store.changeBalance(t.playerId, Currency::Coins, coins, why, t.now))));
  if (gems) out.push_back(buildGems(static_cast<int32_t>(t.store.changeBalance(t.playerId, Currency::Gems, gems, why, t.now))));
}

}  // namespace

// The index is the level. Thresholds must rise from 0, because levelForPoints keeps the last one
// met, and kTopLevel must stay a valid index here.
const std::array<VipLevel, 6>& ladder() {
  // text: the daily gems; v1: the bonus wheel's extra percent; v2: the daily
  // coins; v3: the coins of reaching the level; flag: 200 auto-spins.
  static const std::array<VipLevel, 6> levels{{
      {0, 0, 0, 0, 0, false},
      {1000, 10, 5000, 0, 20000, false},
      {5000, 20, 10000, 1, 50000, true},
      {20000, 30, 25000, 2, 100000, true},
      {100000, 40, 50000, 3, 250000, true},
      {500000, 50, 100000, 5, 500000, true},
  }};
  return levels;
}

// Meeting a threshold exactly is enough: 4999 points give level 1, 5000 give level 2.
int levelForPoints(int64_t points) {
  int level = 0;
  for (int l = 0; l <= kTopLevel; ++l)
    if (points >= ladder()[static_cast<size_t>(l)].threshold) level = l;
  return level;
}

// The division drops the remainder, but a positive stake too small for a whole point still earns
// 1.
int64_t pointsForStake(int64_t staked) { return staked <= 0 ? 0 : std::max<int64_t>(1, staked / kCoinsPerPoint); }

// The row count goes first, then each level's fields in a fixed order. Daily gems travel as text,
// unlike the other amounts.
Bytes buildTable() {
  ReplyWriter w(cmd::VipBase);
  w.putChar(static_cast<uint8_t>(ladder().size()));
  for (size_t i = 0; i < ladder().size(); ++i) {
    const VipLevel& l = ladder()[i];
    w.putInt(static_cast<int32_t>(i));
    w.putString(std::to_string(l.dailyGems));
    w.putInt(l.wheelPercent).putInt(static_cast<int32_t>(l.dailyCoins)).putInt(static_cast<int32_t>(l.levelUpCoins));
    w.putInt(static_cast<int32_t>(l.threshold));
    w.putBool(l.autoSpin200);
  }
  return w.finish();
}

Bytes buildDot(bool on) {
  ReplyWriter w(cmd::VipDotChange);
  w.putBool(on);
  return w.finish();
}

bool dailyDue(Store& store, int64_t playerId, int64_t now) {
  Connection& c = store.connection();
  return dailyReady(c, playerId, levelOf(c, playerId), now);
}

std::vector<Bytes> loginReplies(Store& store, int64_t playerId, int64_t now) {
  Connection& c = store.connection();
  const int level = levelOf(c, playerId);
  // One dot stands for both kinds of reward. When the daily one is ready, the per-level queries
  // are skipped.
  const bool dot = dailyReady(c, playerId, level, now) || !unpaidLevels(c, playerId, level).empty();
  return {buildTable(), buildDot(dot)};
}

// An empty pointsBefore means the player has no row yet and leads to an insert; a present 0 leads
// to an update. The new level is returned only when it rose. It is not written to players here,
// yet levelOf reads it there, so the level rewards open only once it is stored.
std::optional<int> onPaidSpin(Turn& t, int64_t staked, int level, std::optional<int64_t> pointsBefore,
                              std::vector<Bytes>& out) {
  const int64_t add = pointsForStake(staked);
  if (!add) return std::nullopt;
  Connection& c = t.store.connection();
  // The points were read with the spin: a write nobody waits for, none at the cap.
  int64_t after = 0;
  if (!pointsBefore) {
    after = std::min<int64_t>(add, kMaxPoints);
    c.exec("INSERT INTO vip_points (player_id, points) VALUES (?, ?)", {t.playerId, after});
  } else {
    after = *pointsBefore + add > kMaxPoints ? kMaxPoints : *pointsBefore + add;
    if (after != *pointsBefore) c.exec("UPDATE vip_points SET points = ? WHERE player_id = ?", {after, t.playerId});
  }
  const int was = std::clamp(level, 0, kTopLevel);
  // A level never falls: a player stored at level 3 whose points only reach level 1 stays at 3. A
  // spin that crosses two thresholds announces just the higher level, and unpaidLevels later finds
  // both rewards.
  const int now = std::max(was, levelForPoints(after));
  if (now == was) return std::nullopt;
  GS_LOG_INFO("player %lld reached VIP level %d (%lld points)", static_cast<long long>(t.playerId), now,
              static_cast<long long>(after));
  ReplyWriter w(cmd::VipLevelUp);
  w.putInt(now);
  out.push_back(w.finish());
  out.push_back(buildDot(true));  // the new level's reward waits
  return now;
}

// Also serves as the answer of dailyReward and levelUpReward when there is nothing to pay.
std::vector<Bytes> status(Turn& t) {
  Connection& c = t.store.connection();
  const int level = levelOf(c, t.playerId);
  ReplyWriter w(cmd::VipList);
  w.putInt(clampInt(pointsOf(c, t.playerId)));
  w.putBool(dailyReady(c, t.playerId, level, t.now));
  w.putBool(!unpaidLevels(c, t.playerId, level).empty());
  return {w.finish()};
}

std::vector<Bytes> dailyReward(Turn& t) {
  Connection& c = t.store.connection();
  const int level = levelOf(c, t.playerId);
  if (!dailyReady(c, t.playerId, level, t.now)) {
    // Nothing to pay: the panel is told the true state again.
    std::vector<Bytes> out = status(t);
    out.push_back(buildText(cmd::Tip, level == 0 ? "Reach VIP level 1 for a daily reward"
                                                 : "The daily VIP reward was collected today"));
    return out;
  }
  const VipLevel& l = ladder()[static_cast<size_t>(level)];
  std::vector<Bytes> out{buildCollected(cmd::VipDailyReward, true)};
  pay(t, kDailyKind, today(t.now), l.dailyCoins, l.dailyGems, "VIP daily reward level " + std::to_string(level), out);
  // The daily reward has just been paid, so only unpaid level rewards can keep the dot lit.
  out.push_back(buildDot(!unpaidLevels(c, t.playerId, level).empty()));
  GS_LOG_INFO("player %lld collected the VIP daily reward of level %d", static_cast<long long>(t.playerId), level);
  return out;
}

std::vector<Bytes> levelUpReward(Turn& t) {
  Connection& c = t.store.connection();
  const int level = levelOf(c, t.playerId);
  // Every waiting level is paid in this one request: at level 3 with only level 1 paid, both 2 and
  // 3 follow.
  const std::vector<int> levels = unpaidLevels(c, t.playerId, level);
  if (levels.empty()) {
    std::vector<Bytes> out = status(t);
    out.push_back(buildText(cmd::Tip, "No VIP level reward is waiting"));
    return out;
  }
  std::vector<Bytes> collected;
  for (int l : levels)
    pay(t, kLevelUpKind, l, ladder()[static_cast<size_t>(l)].levelUpCoins, 0, "VIP level " + std::to_string(l) + " reward",
        collected);
  // Only the last balance matters to the client.
  std::vector<Bytes> out{buildCollected(cmd::VipLevelUpReward, true)};
  if (!collected.empty()) out.push_back(collected.back());
  // No level reward is left at this point, so the dot depends on the daily one alone.
  out.push_back(buildDot(dailyReady(c, t.playerId, level, t.now)));
  GS_LOG_INFO("player %lld collected %zu VIP level reward(s) up to level %d", static_cast<long long>(t.playerId),
              levels.size(), level);
  return out;
}

}  // namespace vip
}  // namespace gameserver
