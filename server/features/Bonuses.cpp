// The free rewards: the daily bonus (306) and the daily free wheel (313), the
// timed chest and its wheel (304), the gem wheel (305), the lucky chest for
// gems (314, ranking 315) and the treasure vault that fills from paid spins
// (316 at login, 317). Every reward is drawn or computed here, paid through
// the ledger in the request's transaction, and refused with a tip (nothing
// changes) when it is not due.
//
// Days are whole UTC days of the bonus clock: the server's clock plus the
// player's offset, which only a --dev server moves (9011).
#include <algorithm>
#include <limits>

#include "server/Log.h"
#include "server/Replies.h"
#include "server/features/Features.h"

namespace gameserver {
namespace bonus {

namespace {

constexpr int64_t kDay = 86400;
// The client's wait table by collect count (its progress bar divides by it).
constexpr int32_t kChestWait[9] = {600, 1200, 1800, 1800, 3600, 3600, 5400, 5400, 7200};

struct State {
  int64_t dailyLastDay = -1;  // bonus-clock day of the last daily collection
  int dailyRun = 0;           // the run's day collected then, 1-7
  int64_t wheelLastDay = -1;  // day of the last daily free wheel
  int chestCount = 0;         // chests collected in this cycle, 0-8
  int64_t chestReadyAt = 0;   // bonus-clock second the next chest (or wheel) is due
  int64_t vault = 0;
  int64_t clockOffset = 0;
};

State load(Store& store, int64_t playerId, int64_t now) {
  Connection& c = store.connection();
  Rows r = c.query(
      "SELECT daily_last_day, daily_run, wheel_last_day, chest_count, chest_ready_at, vault, clock_offset "
      "FROM player_bonuses WHERE player_id = ?",
      {playerId});
  State s;
  if (r.empty()) {
    s.chestReadyAt = now + kChestWait[0];
    c.exec(
        "INSERT INTO player_bonuses (player_id, daily_last_day, daily_run, wheel_last_day, chest_count, "
        "chest_ready_at, vault, clock_offset) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {playerId, s.dailyLastDay, s.dailyRun, s.wheelLastDay, s.chestCount, s.chestReadyAt, s.vault, s.clockOffset});
    return s;
  }
  s.dailyLastDay = r[0].getInt(0);
  s.dailyRun = static_cast<int>(r[0].getInt(1));
  s.wheelLastDay = r[0].getInt(2);
  s.chestCount = static_cast<int>(std::clamp<int64_t>(r[0].getInt(3), 0, 8));
  s.chestReadyAt = r[0].getInt(4);
  s.vault = r[0].getInt(5);
  s.clockOffset = r[0].getInt(6);
  return s;
}

void save(Store& store, int64_t playerId, const State& s) {
  store.connection().exec(
      "UPDATE player_bonuses SET daily_last_day = ?, daily_run = ?, wheel_last_day = ?, chest_count = ?, "
      "chest_ready_at = ?, vault = ? , clock_offset = ? WHERE player_id = ?",
      {s.dailyLastDay, s.dailyRun, s.wheelLastDay, s.chestCount, s.chestReadyAt, s.vault, s.clockOffset, playerId});
}

// The bonus clock: the offset counts only on a --dev server.
int64_t clockOf(const GameService& game, const State& s, int64_t now) {
  return game.config().dev ? now + s.clockOffset : now;
}

int64_t dayOf(int64_t clock) { return clock >= 0 ? clock / kDay : (clock - kDay + 1) / kDay; }

bool dailyDue(const GameService& game, const State& s, int64_t clock) {
  return game.config().dailyBonus && s.dailyLastDay < dayOf(clock);
}

bool wheelDue(const GameService& game, const State& s, int64_t clock) {
  return game.config().dailyBonus && s.wheelLastDay < dayOf(clock);
}

// The day of the run collected today: the next one after yesterday's, or a
// new run from day 1 when a day was missed (or after day 7).
int dayToCollect(const State& s, int64_t clock) {
  if (s.dailyRun >= 1 && s.dailyRun < 7 && s.dailyLastDay == dayOf(clock) - 1) return s.dailyRun + 1;
  return 1;
}

// Seconds until the chest is due, -1 when it is due now.
int32_t chestSeconds(const State& s, int64_t clock) {
  if (clock >= s.chestReadyAt) return -1;
  return static_cast<int32_t>(std::min<int64_t>(s.chestReadyAt - clock, kChestWait[s.chestCount]));
}

Bytes buildChest(uint8_t count, int32_t seconds, std::optional<uint8_t> sector) {
  ReplyWriter w(cmd::CollectChest);
  w.putChar(count).putInt(seconds);
  if (sector) w.putChar(*sector);
  return w.finish();
}

Bytes buildTreasure(int16_t command, const State& s) {
  ReplyWriter w(command);
  w.putBool(true).putInt(static_cast<int32_t>(std::min<int64_t>(s.vault, std::numeric_limits<int32_t>::max())));
  w.putBool(s.vault >= kVaultOpenAt);
  if (command == cmd::TreasureInit) {
    w.putString("Every spin fills the vault");
    w.putString("Open it from " + std::to_string(kVaultOpenAt) + " coins");
  }
  return w.finish();
}

// A weighted draw over the ten sectors; returns 1-10.
uint8_t drawSector(Turn& t) {
  int total = 0;
  for (int w : kSectorWeights) total += w;
  uint32_t roll = t.game.withRandom([total](slot::Random& r) { return r.below(static_cast<uint32_t>(total)); });
  for (uint8_t i = 0; i < 10; ++i) {
    if (roll < static_cast<uint32_t>(kSectorWeights[i])) return static_cast<uint8_t>(i + 1);
    roll -= static_cast<uint32_t>(kSectorWeights[i]);
  }
  return 10;
}

int64_t pay(Turn& t, Currency cur, int64_t amount, const std::string& why) {
  return t.store.changeBalance(t.playerId, cur, amount, why, t.now);
}

std::string who(const Turn& t) { return "player " + std::to_string(t.playerId); }

// A new day of the bonus clock while the player plays: the daily bonus (and
// its free wheel) shows at the next return to the lobby (state 0); the day
// and the wheel follow the state, as the login record gives them. One that
// was due already was told then (its panel is up or waiting).
void tellDailyDue(Turn& t, const State& s, int64_t before, int64_t clock, std::vector<Bytes>& out) {
  if (!dailyDue(t.game, s, clock) || dailyDue(t.game, s, before)) return;
  ReplyWriter w(cmd::DailyBonus);
  w.putChar(0).putChar(static_cast<uint8_t>(dayToCollect(s, clock))).putBool(wheelDue(t.game, s, clock));
  out.push_back(w.finish());
  GS_LOG_INFO("%s: a new day began in the session; daily bonus day %d is due", who(t).c_str(), dayToCollect(s, clock));
}

}  // namespace

int64_t wheelPrize(WheelKind kind, uint8_t sector, int vip) {
  if (sector < 1 || sector > 10) return 0;
  const int64_t base = kind == WheelKind::Gem ? kGemWheelPrizes[sector - 1] : kFreeWheelPrizes[sector - 1];
  return base * (100 + 10 * std::clamp(vip, 0, 5)) / 100;
}

void fillRecord(GameService& game, Store& store, int64_t playerId, int64_t now, PlayerRecord& rec) {
  State s = load(store, playerId, now);
  const int64_t clock = clockOf(game, s, now);
  rec.collectCount = static_cast<uint8_t>(s.chestCount);
  rec.collectSeconds = chestSeconds(s, clock);
  const bool due = dailyDue(game, s, clock);
  rec.dailyCount = static_cast<uint8_t>(due ? dayToCollect(s, clock) : std::clamp(s.dailyRun, 1, 7));
  rec.dailyState = due ? 1 : 2;
  // The free wheel follows the daily bonus panel, so it is offered with it.
  rec.freeWheel = due && wheelDue(game, s, clock);
}

std::optional<Bytes> treasureInit(Store& store, int64_t playerId, int64_t now) {
  State s = load(store, playerId, now);
  if (s.vault <= 0) return std::nullopt;
  return buildTreasure(cmd::TreasureInit, s);
}

std::optional<Bytes> fillVault(Store& store, int64_t playerId, int64_t stake, int64_t now, std::optional<int64_t> before) {
  const int64_t add = stake * kVaultSharePercent / 100;
  if (add <= 0) return std::nullopt;
  State s;
  if (before) {
    // Read with the spin under the player's lock: a write nobody waits for, none when full.
    s.vault = *before + add > kVaultMax ? kVaultMax : *before + add;
    if (s.vault != *before)
      store.connection().exec("UPDATE player_bonuses SET vault = ? WHERE player_id = ?", {s.vault, playerId});
    return buildTreasure(cmd::TreasureLibrary, s);
  }
  // One statement per spin; the row is made at login.
  Rows r = store.connection().query(
      "UPDATE player_bonuses SET vault = CASE WHEN vault + ? > ? THEN ? ELSE vault + ? END "
      "WHERE player_id = ? RETURNING vault",
      {add, kVaultMax, kVaultMax, add, playerId});
  if (r.empty()) {
    s = load(store, playerId, now);
    s.vault = std::min<int64_t>(s.vault + add, kVaultMax);
    save(store, playerId, s);
  } else {
    s.vault = r[0].getInt(0);
  }
  return buildTreasure(cmd::TreasureLibrary, s);
}

std::vector<Bytes> daily(Turn& t) {
  State s = load(t.store, t.playerId, t.now);
  const int64_t clock = clockOf(t.game, s, t.now);
  if (!dailyDue(t.game, s, clock)) throw Refuse{cmd::Tip, "Today's bonus is already collected"};
  const int day = dayToCollect(s, clock);
  s.dailyRun = day;
  s.dailyLastDay = dayOf(clock);
  save(t.store, t.playerId, s);
  ReplyWriter w(cmd::DailyBonus);
  w.putChar(2);
  const int64_t coins = pay(t, Currency::Coins, kDailyPrizes[day - 1], "daily bonus day " + std::to_string(day));
  GS_LOG_INFO("%s collected daily bonus day %d", who(t).c_str(), day);
  return {w.finish(), buildCoins(static_cast<int32_t>(coins))};
}

std::vector<Bytes> chest(Turn& t) {
  State s = load(t.store, t.playerId, t.now);
  const int64_t clock = clockOf(t.game, s, t.now);
  if (clock < s.chestReadyAt) throw Refuse{cmd::Tip, "The chest is not ready yet"};
  if (s.chestCount < 8) {
    const int n = s.chestCount;
    s.chestCount = n + 1;
    s.chestReadyAt = clock + kChestWait[s.chestCount];
    save(t.store, t.playerId, s);
    const int64_t coins = pay(t, Currency::Coins, kChestPrizes[n], "timed chest " + std::to_string(n + 1));
    GS_LOG_INFO("%s collected timed chest %d", who(t).c_str(), n + 1);
    return {buildChest(static_cast<uint8_t>(s.chestCount), kChestWait[s.chestCount], std::nullopt),
            buildCoins(static_cast<int32_t>(coins))};
  }
  // The ninth collection is the wheel; the cycle starts again after it. Its
  // coins are in the balance the wheel's 201 answers once it has stopped.
  const uint8_t sector = drawSector(t);
  auto p = t.store.loadPlayer(t.playerId);
  pay(t, Currency::Coins, wheelPrize(WheelKind::Free, sector, p->vip), "chest wheel sector " + std::to_string(sector));
  s.chestCount = 0;
  s.chestReadyAt = clock + kChestWait[0];
  save(t.store, t.playerId, s);
  GS_LOG_INFO("%s spun the chest wheel: sector %d", who(t).c_str(), sector);
  return {buildChest(9, -1, sector), buildChest(0, kChestWait[0], std::nullopt)};
}

std::vector<Bytes> gemWheel(Turn& t) {
  auto p = t.store.loadPlayer(t.playerId);
  if (p->gems < kGemWheelPrice) throw Refuse{cmd::Tip, "Not enough gems"};
  State s = load(t.store, t.playerId, t.now);
  const int64_t clock = clockOf(t.game, s, t.now);
  const uint8_t sector = drawSector(t);
  const int64_t gems = pay(t, Currency::Gems, -kGemWheelPrice, "gem wheel");
  pay(t, Currency::Coins, wheelPrize(WheelKind::Gem, sector, p->vip), "gem wheel sector " + std::to_string(sector));
  GS_LOG_INFO("%s spun the gem wheel: sector %d", who(t).c_str(), sector);
  ReplyWriter w(cmd::GemWheel);
  w.putChar(static_cast<uint8_t>(s.chestCount)).putInt(chestSeconds(s, clock)).putChar(sector);
  return {w.finish(), buildGems(static_cast<int32_t>(gems))};
}

std::vector<Bytes> freeWheel(Turn& t) {
  State s = load(t.store, t.playerId, t.now);
  const int64_t clock = clockOf(t.game, s, t.now);
  if (!wheelDue(t.game, s, clock)) throw Refuse{cmd::Tip, "Today's free wheel is already spun"};
  const uint8_t sector = drawSector(t);
  auto p = t.store.loadPlayer(t.playerId);
  pay(t, Currency::Coins, wheelPrize(WheelKind::Free, sector, p->vip), "daily wheel sector " + std::to_string(sector));
  s.wheelLastDay = dayOf(clock);
  save(t.store, t.playerId, s);
  GS_LOG_INFO("%s spun the daily free wheel: sector %d", who(t).c_str(), sector);
  ReplyWriter w(cmd::FreeWheel);
  w.putChar(sector);
  return {w.finish()};
}

std::vector<Bytes> luckyChest(Turn& t) {
  auto p = t.store.loadPlayer(t.playerId);
  if (p->gems < kLuckyChestPrice) throw Refuse{cmd::Tip, "Not enough gems"};
  // A quarter of the chests hold gems, the rest coins.
  const auto draw = t.game.withRandom([](slot::Random& r) {
    const bool gems = r.below(4) == 0;
    const uint32_t pick = r.below(gems ? 5 : 10);
    return std::make_pair(gems, pick);
  });
  const bool gems = draw.first;
  const int64_t amount = gems ? kLuckyGemPrizes[draw.second] : kLuckyCoinPrizes[draw.second];
  int64_t gemBalance = pay(t, Currency::Gems, -kLuckyChestPrice, "lucky chest");
  std::vector<Bytes> out;
  ReplyWriter w(cmd::LuckyChestOpen);
  w.putChar(gems ? 1 : 0).putInt(static_cast<int32_t>(amount));
  out.push_back(w.finish());
  if (gems) {
    gemBalance = pay(t, Currency::Gems, amount, "lucky chest gems");
  } else {
    const int64_t coins = pay(t, Currency::Coins, amount, "lucky chest coins");
    out.push_back(buildCoins(static_cast<int32_t>(coins)));
  }
  out.push_back(buildGems(static_cast<int32_t>(gemBalance)));
  t.store.connection().exec(
      "INSERT INTO lucky_chest_wins (player_id, kind, amount, created_at) VALUES (?, ?, ?, ?)",
      {t.playerId, int64_t{gems ? 1 : 0}, amount, t.now});
  GS_LOG_INFO("%s opened a lucky chest: %lld %s", who(t).c_str(), static_cast<long long>(amount),
              gems ? "gems" : "coins");
  return out;
}

std::vector<Bytes> luckyRank(Turn& t) {
  Rows r = t.store.connection().query(
      "SELECT w.player_id, p.name, p.picture, w.amount FROM lucky_chest_wins w JOIN players p ON p.id = w.player_id "
      "WHERE w.kind = 0 ORDER BY w.amount DESC, w.id ASC LIMIT ?",
      {int64_t{kRankRows}});
  ReplyWriter w(cmd::LuckyChestRank);
  w.putChar(static_cast<uint8_t>(r.size()));
  for (const Row& row : r) {
    std::string name = row.getText(1);
    if (name.empty()) name = "Captain " + std::to_string(row.getInt(0));
    std::string picture = row.getText(2);
    // Names and addresses are the player's own; keep each row small.
    if (name.size() > kRankTextMax) name.resize(kRankTextMax);
    if (picture.size() > kRankPictureMax) picture.clear();
    w.putString(name).putString(picture).putLong(row.getInt(3));
  }
  return {w.finish()};
}

std::vector<Bytes> treasure(Turn& t) {
  State s = load(t.store, t.playerId, t.now);
  if (s.vault < kVaultOpenAt) throw Refuse{cmd::Tip, "The vault cannot be opened yet"};
  const int64_t amount = s.vault;
  s.vault = 0;
  save(t.store, t.playerId, s);
  const int64_t coins = pay(t, Currency::Coins, amount, "treasure vault");
  GS_LOG_INFO("%s opened the treasure vault: %lld coins", who(t).c_str(), static_cast<long long>(amount));
  return {buildTreasure(cmd::TreasureLibrary, s), buildCoins(static_cast<int32_t>(coins))};
}

std::vector<Bytes> devClock(Turn& t) {
  const int32_t seconds = t.in.getInt();
  if (!t.in.ok() || seconds < 0) throw Refuse{cmd::Refusal, "bad request: clock seconds"};
  State s = load(t.store, t.playerId, t.now);
  s.clockOffset += seconds;
  save(t.store, t.playerId, s);
  const int64_t clock = clockOf(t.game, s, t.now);
  GS_LOG_INFO("dev: bonus clock of %s moved %d s forward (offset %lld s)", who(t).c_str(), seconds,
              static_cast<long long>(s.clockOffset));
  std::vector<Bytes> out{buildChest(static_cast<uint8_t>(s.chestCount), chestSeconds(s, clock), std::nullopt)};
  tellDailyDue(t, s, clock - seconds, clock, out);
  return out;
}

void newDaySince(Turn& t, int64_t since, std::vector<Bytes>& out) {
  // The server's own day first: the many requests of one day read nothing.
  if (since >= t.now || dayOf(since) == dayOf(t.now)) return;
  State s = load(t.store, t.playerId, t.now);
  const int64_t clock = clockOf(t.game, s, t.now);
  tellDailyDue(t, s, clockOf(t.game, s, since), clock, out);
  // The VIP reward's days are the server's own.
  if (vip::dailyDue(t.store, t.playerId, t.now)) out.push_back(vip::buildDot(true));
}

}  // namespace bonus
}  // namespace gameserver
