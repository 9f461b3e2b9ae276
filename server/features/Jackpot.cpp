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

constexpr int kNoticeRecipients = 500;  // players online who hear of a win, newest first

std::vector<int32_t> ladderOf(const PlayerData& p, const slot::MachineDef& m) {
  return slot::ladderFor(m, videoLadder(std::max(p.ladder, ladderLength(p.level))), kClassicDivisor, kFourRowDivisor);
}

int32_t shown(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max())); }

}  // namespace

Bytes buildJackpotWinner(uint8_t picture, int32_t amount, const std::string& name, const std::string& pictureUrl) {
  std::string safe;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == ' ' || c == '_' || c == '-') safe.push_back(c);
    if (safe.size() == 64) break;
  }
  if (safe.empty()) safe = "Player";
  ReplyWriter w(cmd::JackpotWinner);
  w.putChar(picture).putInt(amount).putString(safe).putString(pictureUrl.size() <= 512 ? pictureUrl : "");
  return w.finish();
}

int64_t settleJackpot(Turn& t, const slot::MachineDef& m, int level, int64_t bet, bool forced, int64_t room) {
  if (!m.classicList || level < 0 || level >= slot::kJackpotLevels) return 0;
  slot::JackpotStore pools(t.store.connection());
  pools.contribute(m.classicIndex, level, bet, t.playerId, t.now);
  bool won = forced || t.game.withRandom([](slot::Random& r) { return r.below(slot::kJackpotOdds) == 0; });
  if (!won) return 0;
  slot::JackpotWin w = pools.win(m.classicIndex, level, bet, room, t.playerId, t.now);
  GS_LOG_INFO("player %lld won the jackpot of classic %d at level %d: %lld coins", static_cast<long long>(t.playerId),
              m.classicIndex, level, static_cast<long long>(w.paid));
  if (!w.paid) return 0;
  t.store.changeBalance(t.playerId, Currency::Coins, w.paid, "jackpot win on machine " + std::to_string(m.index), t.now);
  auto p = t.store.loadPlayer(t.playerId);
  Bytes notice = buildJackpotWinner(static_cast<uint8_t>(m.classicIndex), shown(w.paid), p ? p->name : "",
                                    p ? p->picture : "");
  Rows others = t.store.connection().query(
      "SELECT player_id FROM sessions WHERE player_id <> ? AND last_seen >= ? GROUP BY player_id ORDER BY MAX(last_seen) "
      "DESC LIMIT ?",
      {t.playerId, t.now - t.game.config().sessionIdleSeconds, kNoticeRecipients});
  for (const Row& r : others) t.store.enqueueNews(r.getInt(0), notice, t.now);
  return w.paid;
}

namespace jackpot {

std::vector<Bytes> lobby(Turn& t) {
  auto p = t.store.loadPlayer(t.playerId);
  slot::JackpotStore pools(t.store.connection());
  std::vector<int32_t> out;
  for (int c = 0; c < 4; ++c) {
    const slot::MachineDef* m = slot::classicMachine(c);
    std::vector<int32_t> ladder = ladderOf(*p, *m);
    int level = std::min<int>(static_cast<int>(ladder.size()), slot::kJackpotLevels) - 1;
    out.push_back(level < 0 ? 0 : shown(pools.amount(c, level, ladder[static_cast<size_t>(level)])));
  }
  return {buildLobbyJackpots(out)};
}

std::vector<Bytes> classic(Turn& t) {
  slot::PlayerSpinState st = slot::SpinStore(t.store.connection()).state(t.playerId);
  const slot::MachineDef* m = slot::classicMachine(st.classic);
  if (!m) return {buildClassicJackpots({})};
  auto p = t.store.loadPlayer(t.playerId);
  slot::JackpotStore pools(t.store.connection());
  std::vector<int32_t> ladder = ladderOf(*p, *m), out;
  for (size_t k = 0; k < ladder.size() && k < static_cast<size_t>(slot::kJackpotLevels); ++k)
    out.push_back(shown(pools.amount(m->classicIndex, static_cast<int>(k), ladder[k])));
  return {buildClassicJackpots(out)};
}

}  // namespace jackpot
}  // namespace gameserver
