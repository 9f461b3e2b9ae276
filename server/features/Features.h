// The command handlers, one namespace and one file per feature. A new
// command gets its handler here and in its feature's file, and one row in
// Table.cpp; nothing else changes. Handlers run on the HTTP worker threads,
// many at once, and keep no state of their own (see Handler.h).
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "server/Replies.h"
#include "server/features/Handler.h"

namespace gameserver {

// Session housekeeping: features/Session.cpp
namespace session {
// Requests that owe nothing: the answer carries whatever news waits.
std::vector<Bytes> nothingOwed(Turn& t);
// What changed with time since the session's previous request (at lastSeen):
// activities that started or ended, a new day of the free rewards. Joins the
// answer after the request's own replies.
void sinceLastRequest(Turn& t, int64_t lastSeen, std::vector<Bytes>& out);
}  // namespace session

// Login and accounts: features/Accounts.cpp
namespace accounts {
GameAnswer login(GameService& game, const Request& req, const std::string& sessionToken, const std::string& peer);
GameAnswer signUp(GameService& game, const Request& req, const std::string& sessionToken, const std::string& peer);
GameAnswer accountLogin(GameService& game, const Request& req, const std::string& sessionToken, const std::string& peer);
// Sign-up and account login from the password pool, answered through `done`.
void answerLater(GameService& game, const Request& req, const std::string& sessionToken, const std::string& peer,
                 std::function<void(GameAnswer)> done);
}  // namespace accounts

// Machines, spins and jackpots: features/Spins.cpp
namespace spins {
std::vector<Bytes> openMachine(Turn& t);
std::vector<Bytes> spin(Turn& t);
// What a spin reads first (SpinStore::start), sent with the session check.
const std::string& startRead(const Request& req);
// The client has no spin time-out: a spin that failed still gets a losing result.
void afterFailure(GameService& game, const Request& req, const std::string& sessionToken, const std::string& text,
                  GameAnswer& answer);
std::vector<Bytes> featureBalance(Turn& t);
}  // namespace spins

// The egypt machine's pumpkins: features/ClassicPumpkins.cpp
namespace pumpkins {
// 117 {reward 0-3}: pays 20 (rewards 0, 2) or 100 (1, 3) pumpkins for coins or gems.
std::vector<Bytes> exchange(Turn& t);
}  // namespace pumpkins

// The classic list's jackpot pools: features/Jackpot.cpp
namespace jackpot {
// 1003: the four entries' pools at the player's highest bet level.
std::vector<Bytes> lobby(Turn& t);
// 1004: the pools of the open classic entry, one per bet level the player has.
std::vector<Bytes> classic(Turn& t);
}  // namespace jackpot

// The video machines' free game: features/FreeGame.cpp
namespace freegame {
// 13, 20, 32, 40: a box selector's pick.
std::vector<Bytes> pick(Turn& t);
// 200: forced outcomes on a server started with --dev; 307 otherwise.
std::vector<Bytes> testPanel(Turn& t);
}  // namespace freegame

// The double-up gamble: features/Gamble.cpp
namespace gamble {
constexpr int32_t kMaxRetryPrice = 20;
// Gems a retry of a lost stake costs.
int32_t retryPrice(int64_t stake);
// 300: a retry that was not bought lapses, a stake left standing is paid.
std::vector<Bytes> open(Turn& t);
// 301: one card on the last paid spin's win (the first guess takes it out as the stake).
std::vector<Bytes> guess(Turn& t);
// 303: the paid retry of a lost card.
std::vector<Bytes> retry(Turn& t);
// 302: pays what stands and answers the balance.
std::vector<Bytes> take(Turn& t);
// 9004 (--dev): the cards the caller's next guesses draw.
std::vector<Bytes> forceCards(Turn& t);
// Ends a gamble the player walked away from (before a spin): its stake is paid.
void settle(Store& store, int64_t playerId, int64_t now);
// Whether a gamble row in that state still needs settle().
bool standing(int state);
// The last five cards gambled on a machine, oldest first (sent with each spin).
std::vector<uint8_t> history(Connection& c, int64_t playerId, int machine);
}  // namespace gamble

// The VIP ladder: features/Vip.cpp
namespace vip {
constexpr int kTopLevel = 5;
constexpr int64_t kCoinsPerPoint = 100;  // a paid spin earns one point per 100 coins staked, at least one
constexpr int64_t kMaxPoints = 2000000000;
struct VipLevel {
  int64_t threshold;  // points that reach the level
  int32_t wheelPercent;
  int64_t dailyCoins;
  int64_t dailyGems;
  int64_t levelUpCoins;
  bool autoSpin200;
};
const std::array<VipLevel, 6>& ladder();
int levelForPoints(int64_t points);
int64_t pointsForStake(int64_t staked);
// 501, the table; sent after login with 506, the dot.
Bytes buildTable();
std::vector<Bytes> loginReplies(Store& store, int64_t playerId, int64_t now);
// 506 {dot}: the lobby's VIP dot.
Bytes buildDot(bool on);
// Whether the day's reward of the player's level waits to be collected.
bool dailyDue(Store& store, int64_t playerId, int64_t now);
// Points for a paid spin by a player now at VIP level `level` (as read with
// the player's row), who held `pointsBefore` (unset: no row yet); on a new
// level 502 and 506 join `out` and the level is returned for the caller to
// write with the player's row.
std::optional<int> onPaidSpin(Turn& t, int64_t staked, int level, std::optional<int64_t> pointsBefore,
                              std::vector<Bytes>& out);
// 503 {points, dailyReady, levelUpReady}.
std::vector<Bytes> status(Turn& t);
// 504: the day's reward of the player's level, once a day (UTC).
std::vector<Bytes> dailyReward(Turn& t);
// 505: the reward of every level reached and not yet collected.
std::vector<Bytes> levelUpReward(Turn& t);
}  // namespace vip

// Machines unlocked for gems: features/Unlocks.cpp
namespace unlocks {
// 104 {list, index}: charges the gems and opens the machine for good.
std::vector<Bytes> unlock(Turn& t);
// Marks the video machines the player bought.
void addVideo(Connection& c, int64_t playerId, std::vector<MachineEntry>& machines);
// The classic entries open to the player: by level or bought.
void classicOpen(Store& store, const PlayerData& p, bool out[4]);
}  // namespace unlocks

// The operator's activities: features/Activities.cpp
namespace activities {
// 113 (the running ones) and 110 (the clock).
std::vector<Bytes> listReplies(const Config& config, int64_t now);
std::vector<Bytes> list(Turn& t);
// 115 {id}: the detail, or 114 when the activity is not running.
std::vector<Bytes> detail(Turn& t);
// A session that last heard of the list at `since` and now at `now`: 114 for
// each page that ended, 118 for each that started and still runs, then the
// clock (110); nothing when no start or end lies in (since, now].
void changesBetween(const Config& config, int64_t since, int64_t now, std::vector<Bytes>& out);
}  // namespace activities

// The win boost: features/Boost.cpp
namespace boost {
// 310: prices and multipliers of the boost levels.
std::vector<Bytes> data(Turn& t);
}  // namespace boost
// The free rewards: features/Bonuses.cpp
namespace bonus {
// Coins by day of the seven-day run (the daily bonus panel shows them).
constexpr int64_t kDailyPrizes[7] = {2000, 4000, 6000, 10000, 15000, 20000, 50000};
// Coins of the timed chests 1-8 (the ninth collection is the wheel).
constexpr int64_t kChestPrizes[8] = {1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000};
// Coins by wheel sector 1-10, as the wheel's art shows them; VIP adds 10 % a level.
constexpr int64_t kFreeWheelPrizes[10] = {1000, 5000, 2000, 10000, 3000, 20000, 4000, 50000, 8000, 100000};
constexpr int64_t kGemWheelPrizes[10] = {10000, 50000, 20000, 100000, 30000, 200000, 40000, 500000, 80000, 1000000};
constexpr int kSectorWeights[10] = {20, 10, 18, 8, 16, 5, 14, 2, 6, 1};
constexpr int64_t kGemWheelPrice = 20;   // the client checks the same
constexpr int64_t kLuckyChestPrice = 3;  // the client checks the same
constexpr int64_t kLuckyCoinPrizes[10] = {2000, 3000, 4000, 5000, 6000, 8000, 10000, 15000, 20000, 30000};
constexpr int64_t kLuckyGemPrizes[5] = {2, 3, 4, 5, 8};
constexpr int kRankRows = 3;
constexpr size_t kRankTextMax = 64, kRankPictureMax = 256;
// The vault takes this share of every paid stake and may be opened from kVaultOpenAt.
constexpr int64_t kVaultSharePercent = 5;
constexpr int64_t kVaultOpenAt = 10000;
constexpr int64_t kVaultMax = 100000000;

enum class WheelKind { Free, Gem };
int64_t wheelPrize(WheelKind kind, uint8_t sector, int vip);

// The login record's timed-bonus and daily fields (a first call makes the row).
void fillRecord(GameService& game, Store& store, int64_t playerId, int64_t now, PlayerRecord& rec);
// 316 for the login answer when the vault holds coins.
std::optional<Bytes> treasureInit(Store& store, int64_t playerId, int64_t now);
// A paid spin's share into the vault, which held `before` (unset: not read);
// the 317 that reports it.
std::optional<Bytes> fillVault(Store& store, int64_t playerId, int64_t stake, int64_t now,
                               std::optional<int64_t> before = std::nullopt);

std::vector<Bytes> daily(Turn& t);       // 306
std::vector<Bytes> chest(Turn& t);       // 304
std::vector<Bytes> gemWheel(Turn& t);    // 305
std::vector<Bytes> freeWheel(Turn& t);   // 313
std::vector<Bytes> luckyChest(Turn& t);  // 314
std::vector<Bytes> luckyRank(Turn& t);   // 315
std::vector<Bytes> treasure(Turn& t);    // 317
// 9011 (--dev): int seconds the caller's bonus clock moves forward; answers 304
// (and the new day's news when the move starts one).
std::vector<Bytes> devClock(Turn& t);
// A day of the bonus clock that began since `since` (the session's previous
// request): 306 {0, day, free wheel} when the daily bonus is due, 506 {true}
// when the VIP daily reward is.
void newDaySince(Turn& t, int64_t since, std::vector<Bytes>& out);
}  // namespace bonus

// Mail: features/Mailbox.cpp
namespace mailbox {
std::vector<Bytes> read(Turn& t);
std::vector<Bytes> collect(Turn& t);
}  // namespace mailbox

// Friends: features/Friends.cpp
namespace friends {
std::vector<Bytes> list(Turn& t);
}  // namespace friends

// Test-only commands: features/Dev.cpp
namespace dev {
std::vector<Bytes> grant(Turn& t);
std::vector<Bytes> hold(Turn& t);
std::vector<Bytes> mail(Turn& t);
}  // namespace dev

// The bonus mini-games behind the selector boxes: features/MiniGames.cpp.
namespace minigames {
// 14-43: one pick of the game on screen (36: the ordeal's bet).
std::vector<Bytes> pick(Turn& t);
}  // namespace minigames

// Features not built yet: features/Later.cpp. Each gets its own file when built.
namespace later {
// Tip "This is not available yet"; nothing changes.
std::vector<Bytes> notAvailable(Turn& t);
}  // namespace later

}  // namespace gameserver
