// Jackpot pools: the spin's share and win, the winner notice, 1003 and 1004.
#include "server/features/Jackpot.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "server/Log.h"
#include "server/Replies.h"
#include "server/Rules.h"
#include "server/features/Features.h"
#include "server/slot/Jackpot.h"
#include "server/slot/SpinStore.h"

namespace gameserver {

namespace {

// Bounds the news rows one win can add to the winner's transaction.
constexpr int kNoticeRecipients = 500;  // players online who hear of a win, newest first

// Takes the longer of the stored ladder and the one the level gives, as the spin does, so a
// position here means the same pool as the position a bet was found at.
std::vector<int32_t> ladderOf(const PlayerData& p, const slot::MachineDef& m) {
  return slot::ladderFor(m, videoLadder(std::max(p.ladder, ladderLength(p.level))), kClassicDivisor, kFourRowDivisor);
}

// Pool amounts are 64-bit but the replies carry 32-bit ints: a negative amount becomes 0 and one
// above 2147483647 stays at that limit instead of wrapping.
int32_t shown(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max())); }

}  // namespace

Bytes buildJackpotWinner(uint8_t picture, int32_t amount, const std::string& name, const std::string& pictureUrl) {
  std::string safe;
  for (char c : name) {
    // isalnum is undefined for negative values, which a plain char may hold for non-ASCII bytes.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == ' ' || c == '_' || c == '-') safe.push_back(c);
    // Counts kept characters only, so dropped ones do not use up the 64.
    if (safe.size() == 64) break;
  }
  // A name such as "***" loses every character, and the client needs something to name its file
  // after.
  if (safe.empty()) safe = "Player";
  ReplyWriter w(cmd::JackpotWinner);
  // A picture address over 512 bytes is left out whole, since a shortened one would point
  // elsewhere.
  w.putChar(picture).putInt(amount).putString(safe).putString(pictureUrl.size() <= 512 ? pictureUrl : "");
  return w.finish();
}

int64_t settleJackpot(Turn& t, const slot::MachineDef& m, int level, int64_t bet, bool forced, int64_t room) {
  // A level of -1 or one past the last pool level has no pool, so nothing is added or drawn.
  if (!m.classicList || level < 0 || level >= slot::kJackpotLevels) return 0;
  slot::JackpotStore pools(t.store.connection());
  // The draw comes first: a spin that does not win only adds its share,
  // which waits for nobody; a winner takes its share along into the pool.
  bool won = forced || t.game.withRandom([](slot::Random& r) { return r.below(slot::kJackpotOdds) == 0; });
  if (!won) {
    pools.contribute(m.classicIndex, level, bet);
    return 0;
  }
  slot::JackpotWin w = pools.win(m.classicIndex, level, bet, room, t.playerId, t.now);
  GS_LOG_INFO("player %lld won the jackpot of classic %d at level %d: %lld coins", static_cast<long long>(t.playerId),
              m.classicIndex, level, static_cast<long long>(w.paid));
  // With no room left in the balance the win pays 0, and nobody is told of it.
  if (!w.paid) return 0;
  auto p = t.store.loadPlayer(t.playerId);
  Bytes notice = buildJackpotWinner(static_cast<uint8_t>(m.classicIndex), shown(w.paid), p ? p->name : "",
                                    p ? p->picture : "");
  // Grouping gives a player with several sessions one notice, ranked by the latest of them. The
  // winner is left out, as the spin result already carries the amount.
  Rows others = t.store.connection().query(
      "SELECT player_id FROM sessions WHERE player_id <> ? AND last_seen >= ? GROUP BY player_id ORDER BY MAX(last_seen) "
      "DESC LIMIT ?",
      {t.playerId, t.now - t.game.config().sessionIdleSeconds, kNoticeRecipients});
  // Queued through the spin's own store, so a spin that rolls back announces nothing.
  for (const Row& r : others) t.store.enqueueNews(r.getInt(0), notice, t.now);
  return w.paid;
}

// Uses a ladder of kJackpotLevels positions instead of a player's, so the bet of a pool is the
// same whoever folds it. A position off the ladder gives 0.
int64_t jackpotLevelBet(const slot::MachineDef& m, int level) {
  std::vector<int32_t> full = slot::ladderFor(m, videoLadder(slot::kJackpotLevels), kClassicDivisor, kFourRowDivisor);
  return level >= 0 && level < static_cast<int>(full.size()) ? full[static_cast<size_t>(level)] : 0;
}

int foldJackpots(Connection& c, int64_t now) {
  // Which pools have shares waiting; each is then folded in a transaction of its own.
  std::vector<std::pair<int, int>> waiting;
  for (const Row& r : c.query("SELECT classic, level FROM jackpot_shards GROUP BY classic, level ORDER BY classic, level"))
    waiting.emplace_back(static_cast<int>(r.getInt(0)), static_cast<int>(r.getInt(1)));
  int folded = 0;
  for (auto [classic, level] : waiting) {
    const slot::MachineDef* m = slot::classicMachine(classic);
    // Shares of an unknown machine or level stay where they are and are not counted.
    if (!m || level < 0 || level >= slot::kJackpotLevels) continue;
    slot::JackpotFold f = inTransaction(c, [&] { return slot::JackpotStore(c).fold(classic, level, jackpotLevelBet(*m, level), now); });
    // The list was read before this transaction, so a pool may have no shares left by now; it then
    // does not count as folded.
    if (f.spins) ++folded;
  }
  return folded;
}

namespace jackpot {

// Shows one amount per classic entry, all read in one call. Entries without a ladder ask for no
// pool, so `entry` links the two lists: if the second of three has none, it holds 0, -1, 1 and the
// second amount is sent as 0.
std::vector<Bytes> lobby(Turn& t) {
  auto p = t.store.loadPlayer(t.playerId);
  std::vector<slot::PoolKey> keys;
  std::vector<int> entry;  // the key of each entry, -1 for none
  for (int c = 0; c < slot::kJackpotEntries; ++c) {
    const slot::MachineDef* m = slot::classicMachine(c);
    std::vector<int32_t> ladder = ladderOf(*p, *m);
    // The highest position the player can bet that still has a pool; an empty ladder gives -1.
    int level = std::min<int>(static_cast<int>(ladder.size()), slot::kJackpotLevels) - 1;
    entry.push_back(level < 0 ? -1 : static_cast<int>(keys.size()));
    if (level >= 0) keys.push_back({c, level, ladder[static_cast<size_t>(level)]});
  }
  std::vector<int64_t> amounts = slot::JackpotStore(t.store.connection()).amounts(keys);
  std::vector<int32_t> out;
  for (int k : entry) out.push_back(k < 0 ? 0 : shown(amounts[static_cast<size_t>(k)]));
  return {buildLobbyJackpots(out)};
}

std::vector<Bytes> classic(Turn& t) {
  slot::PlayerSpinState st = slot::SpinStore(t.store.connection()).state(t.playerId);
  const slot::MachineDef* m = slot::classicMachine(st.classic);
  // With no classic machine open the answer is an empty list, not a refusal.
  if (!m) return {buildClassicJackpots({})};
  auto p = t.store.loadPlayer(t.playerId);
  std::vector<int32_t> ladder = ladderOf(*p, *m), out;
  std::vector<slot::PoolKey> keys;
  // Stops at the shorter of the player's ladder and the pool levels, so the reply lists amounts in
  // ladder order for the positions within reach.
  for (size_t k = 0; k < ladder.size() && k < static_cast<size_t>(slot::kJackpotLevels); ++k)
    keys.push_back({m->classicIndex, static_cast<int>(k), ladder[k]});
  for (int64_t v : slot::JackpotStore(t.store.connection()).amounts(keys)) out.push_back(shown(v));
  return {buildClassicJackpots(out)};
}

}  // namespace jackpot
}  // namespace gameserver
