/*
 * Converts video features and forced spins between their structs and database rows, with byte
 * arrays kept as hex text. Both feature reads select the same column list and pass each row
 * through one decoder; a row it rejects becomes an exception, so a damaged feature is not mistaken
 * for a missing one. Saves are upserts, so a player has one row per machine and one row of forced
 * outcomes. Forced outcomes are read more leniently: a part that does not decode is dropped and
 * the rest is still used.
 */
#include "server/slot/FeatureStore.h"

#include <stdexcept>

#include "server/Wire.h"

namespace gameserver::slot {

namespace {

template <size_t N>
std::string hexOf(const std::array<uint8_t, N>& a) {
  return toHex(Bytes(a.begin(), a.end()));
}

template <size_t N>
bool readHex(const std::string& s, std::array<uint8_t, N>& out) {
  // Decodes into a temporary and checks the length first, so `out` keeps its old content when the
  // text is bad or has the wrong size.
  Bytes b;
  if (!fromHex(s, b) || b.size() != N) return false;
  std::copy(b.begin(), b.end(), out.begin());
  return true;
}

// Reads columns by position, so the indexes must follow the order in kColumns. Any value outside
// its range gives nullopt instead of a half-filled feature.
std::optional<VideoFeature> fromRow(const Row& r) {
  VideoFeature f;
  f.machine = static_cast<int>(r.getInt(0));
  int stage = static_cast<int>(r.getInt(1));
  if (stage < 1 || stage > 4) return std::nullopt;
  f.stage = static_cast<FeatureStage>(stage);
  f.bet = r.getInt(2);
  f.picked = static_cast<int>(r.getInt(5));
  if (!readHex(r.getText(3), f.board.kinds) || !readHex(r.getText(4), f.board.counts)) return std::nullopt;
  if (f.picked < -1 || f.picked > 3 || f.bet <= 0) return std::nullopt;
  const std::string mini = r.getText(6);
  if (!mini.empty()) {
    Bytes b;
    if (!fromHex(mini, b) || !decodeMiniState(b, f.mini)) return std::nullopt;
  }
  // A feature in the mini-game stage cannot be played on without a game, so such a row counts as
  // unreadable.
  if (f.stage == FeatureStage::MiniGame && f.mini.game == MiniGame::None) return std::nullopt;
  return f;
}

constexpr const char* kColumns = "machine, stage, bet, kinds, counts, picked, mini";

// No mini-game is stored as empty text, which fromRow takes as "leave the default state".
std::string miniHex(const MiniState& s) { return s.game == MiniGame::None ? std::string() : toHex(encodeMiniState(s)); }

}  // namespace

std::optional<VideoFeature> FeatureStore::find(int64_t playerId, int machine) {
  Rows rows = c_.query(std::string("SELECT ") + kColumns + " FROM video_features WHERE player_id = ? AND machine = ?",
                       {playerId, machine});
  if (rows.empty()) return std::nullopt;
  auto f = fromRow(rows[0]);
  if (!f) throw std::runtime_error("stored video feature of machine " + std::to_string(machine) + " is unreadable");
  return f;
}

std::vector<VideoFeature> FeatureStore::all(int64_t playerId) {
  std::vector<VideoFeature> out;
  for (const Row& r :
       c_.query(std::string("SELECT ") + kColumns + " FROM video_features WHERE player_id = ? ORDER BY machine", {playerId})) {
    auto f = fromRow(r);
    if (!f) throw std::runtime_error("a stored video feature is unreadable");
    out.push_back(*f);
  }
  return out;
}

// On conflict every column but created_at is overwritten, so the time of the first insert survives
// later saves of the same feature.
void FeatureStore::save(int64_t playerId, const VideoFeature& f, int64_t now) {
  c_.exec(
      "INSERT INTO video_features (player_id, machine, stage, bet, kinds, counts, picked, created_at, mini) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (player_id, machine) DO UPDATE SET stage = excluded.stage, "
      "bet = excluded.bet, kinds = excluded.kinds, counts = excluded.counts, picked = excluded.picked, mini = excluded.mini",
      {playerId, f.machine, static_cast<int>(f.stage), f.bet, hexOf(f.board.kinds), hexOf(f.board.counts), f.picked, now,
       miniHex(f.mini)});
}

void FeatureStore::erase(int64_t playerId, int machine) {
  c_.exec("DELETE FROM video_features WHERE player_id = ? AND machine = ?", {playerId, machine});
}

ForcedSpins FeatureStore::forced(int64_t playerId) {
  ForcedSpins f;
  Rows rows =
      c_.query("SELECT cells, free_game, extras, big_win, board, picks FROM forced_spins WHERE player_id = ?", {playerId});
  if (rows.empty()) return f;
  const std::string cells = rows[0].getText(0);
  f.hasCells = !cells.empty() && readHex(cells, f.cells);
  f.freeGame = rows[0].getInt(1) != 0;
  f.extras = rows[0].getInt(2) != 0;
  f.bigWin = rows[0].getInt(3) != 0;
  Bytes board, picks;
  // A board is taken only with no boxes or exactly four; any other length leaves it empty, which
  // means the selector is drawn.
  if (fromHex(rows[0].getText(4), board) && (board.empty() || board.size() == 4)) f.board.assign(board.begin(), board.end());
  if (fromHex(rows[0].getText(5), picks)) f.picks.assign(picks.begin(), picks.end());
  return f;
}

void FeatureStore::saveForced(int64_t playerId, const ForcedSpins& f) {
  // Nothing left to force is stored as no row at all, which forced() reads back as an empty
  // ForcedSpins.
  if (f.empty()) {
    c_.exec("DELETE FROM forced_spins WHERE player_id = ?", {playerId});
    return;
  }
  c_.exec(
      "INSERT INTO forced_spins (player_id, cells, free_game, extras, big_win, board, picks) VALUES (?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (player_id) DO UPDATE SET cells = excluded.cells, free_game = excluded.free_game, "
      "extras = excluded.extras, big_win = excluded.big_win, board = excluded.board, picks = excluded.picks",
      {playerId, f.hasCells ? hexOf(f.cells) : std::string(), f.freeGame ? 1 : 0, f.extras ? 1 : 0, f.bigWin ? 1 : 0,
       toHex(Bytes(f.board.begin(), f.board.end())), toHex(Bytes(f.picks.begin(), f.picks.end()))});
}

}  // namespace gameserver::slot
