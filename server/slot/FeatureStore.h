// Storage of the video machines' free games and of forced outcomes (test
// servers only). Callers own the transaction.
//
// Threads: like Store, it borrows one leased connection and is never shared.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "server/Db.h"
#include "server/slot/MiniGames.h"
#include "server/slot/VideoFeatures.h"

namespace gameserver::slot {

// Done: nothing left to play, the summary's 201 ends it.
enum class FeatureStage { Selector = 1, FreeSpins = 2, Done = 3, MiniGame = 4 };

struct VideoFeature {
  int machine = 0;
  FeatureStage stage = FeatureStage::Selector;
  int64_t bet = 0;  // the triggering bet; the free spins play it
  SelectorBoard board;
  int picked = -1;  // box index 0-3 once picked
  MiniState mini;   // the mini-game behind the picked box (game None for free spins)
};

// What a test server plays on a player's next spins instead of drawing
// (empty: draw). Each part is used by the first spin it applies to.
struct ForcedSpins {
  bool hasCells = false;
  Cells cells{};
  bool freeGame = false;  // next paid spin: bonus icons on the middle row of reels 0-2
  bool extras = false;    // video 0 paid spin: wild reward; video 1 free spin: big wilds on reels 1 and 3
  bool bigWin = false;    // next spin: wilds on the whole middle row
  std::vector<uint8_t> board;  // the next selector's kinds per box (4), or none
  std::vector<uint8_t> picks;  // the next mini-game picks' outcome codes, in order
  bool empty() const { return !hasCells && !freeGame && !extras && !bigWin && board.empty() && picks.empty(); }
};

class FeatureStore {
 public:
  explicit FeatureStore(Connection& c) : c_(c) {}

  std::optional<VideoFeature> find(int64_t playerId, int machine);
  std::vector<VideoFeature> all(int64_t playerId);
  void save(int64_t playerId, const VideoFeature& f, int64_t now);
  void erase(int64_t playerId, int machine);

  ForcedSpins forced(int64_t playerId);
  void saveForced(int64_t playerId, const ForcedSpins& f);

 private:
  Connection& c_;
};

}  // namespace gameserver::slot
