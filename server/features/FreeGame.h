// The video machines' free game on the request side: box selector picks (13,
// 20, 32, 40), the end of a feature (201), the test panel's forced outcomes
// (200, test servers only), and what a spin does with them. The handlers of
// the command table are declared in Features.h (namespace freegame).
//
// Threads: like every handler, these run inside one request's transaction
// on the thread holding its connection, and keep no state of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Store.h"
#include "server/Wire.h"
#include "server/features/Handler.h"
#include "server/slot/FeatureStore.h"
#include "server/slot/Slot.h"
#include "server/slot/SpinReplies.h"
#include "server/slot/SpinStore.h"

namespace gameserver {

// 13 / 20 / 32 / 40: the pick reveals what the trigger fixed. The first pick
// starts the free spins; a repeated or late pick answers what was stored.
// Refusals throw Refuse (nothing changed).
std::vector<Bytes> pickSelectorBox(Store& store, int16_t command, const Bytes& payload, int64_t playerId, int64_t now);

// 201: a free game whose free spins are all played ends here; each one ended
// is answered with 205 {machine, false} after the balance.
std::vector<Bytes> endFeatureSeries(Store& store, int64_t playerId);

// 200 (test servers): bool stops, [20 icons], bool free game, bool extras,
// bool big win, then optionally char n (0 or 4), n kinds (the next selector's
// boxes), char m (0-32), m outcome codes (the next mini-game picks). Replaces
// what the player's next spins and picks are forced to.
std::vector<Bytes> forceOutcomes(Store& store, const Bytes& payload, int64_t playerId);

// Most mini-game outcomes a test server keeps forced.
constexpr uint8_t kMaxForcedPicks = 32;

// The login's view of a machine (machine_state): a mini-game in progress, or no feature.
void showMiniGame(Store& store, int64_t playerId, int machine, const slot::MiniState& s);
void showNothing(Store& store, int64_t playerId, int machine);

// 205 {machine, pending}.
Bytes buildMachineState(uint8_t machine, bool pending);

// What one spin does with the free game and the forced outcomes.
class SpinFeatures {
 public:
  // featureStored / forcedStored false: the spin's first read found no feature,
  // or no forced outcome for a spin, so neither is read again.
  SpinFeatures(Store& store, int64_t playerId, const slot::MachineDef& m, bool dev, bool featureStored = true,
               bool forcedStored = true);

  // A selector still waits for its pick, or a mini-game is open: the spin is
  // not played and the selector (or the game's feature) goes out again
  // (nothing is charged).
  std::optional<Bytes> waitingSelector() const;
  // The forced outcome this spin takes (test servers), used up as it applies.
  std::optional<slot::Forced> takeForced(bool freeSpin);
  // After the spin: a trigger fixes its selector (board drawn by the caller);
  // a free spin counts the machine's series down in the login view.
  void settle(const slot::Outcome& o, bool freeSpin, int64_t bet, const slot::FreeSeries& seriesAfter,
              const std::optional<slot::SelectorBoard>& board, slot::SpinView& view, int64_t now);

 private:
  Store& store_;
  int64_t playerId_;
  const slot::MachineDef& m_;
  bool dev_;
  bool forcedStored_;
  std::optional<slot::VideoFeature> feature_;
};

// The cells a forced big win lands on: wilds on the middle row of `base`.
slot::Cells bigWinCells(const slot::Cells& base);

}  // namespace gameserver
