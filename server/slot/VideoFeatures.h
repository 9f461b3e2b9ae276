// The video machines' free game: three bonus icons on a paid spin fix a box
// selector (what lies behind each of the four boxes) before the answer; the
// pick reveals it and starts the free spins at the triggering bet. Pure
// computation: storage is in FeatureStore.h, requests in server/features/FreeGame.h.
//
// Threads: pure functions of their arguments and the Random they are given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "server/Wire.h"
#include "server/slot/Slot.h"

namespace gameserver::slot {

// Kinds behind a box, as the selectors number them.
constexpr uint8_t kKindFreeSpins = 4;
// One switch per mini-game kind (1, 2, 3). A box holds a mini-game only once
// the client can play it and this server can answer its picks; until then
// every box holds free spins.
constexpr std::array<bool, 4> kMiniGameOn{false, false, false, false};

struct SelectorBoard {
  std::array<uint8_t, 4> kinds{};   // per box, in the client's box order
  std::array<uint8_t, 4> counts{};  // free spins behind a free-spin box
};

bool hasSelector(const MachineDef& m);
// A paid spin of a video machine with three or more bonus icons.
bool triggersSelector(const MachineDef& m, const Outcome& o);
// The boxes of one trigger: the machine's counts in a drawn order.
SelectorBoard drawBoard(const MachineDef& m, Random& rng);

// Selector requests and replies: 13, 20, 32, 40 for video 0, 1, 2, 3.
int16_t selectorCommand(int machine);
// The machine whose selector a command belongs to, -1 for none.
int selectorMachine(int16_t command);
// The box number on the wire (1-4 on video 0 and 1, 0-3 on 2 and 3) as an
// index 0-3 into the board; nullopt when out of range.
std::optional<int> boxIndex(int machine, int box);
uint8_t boxNumber(int machine, int index);
// The answer to a pick: 13/20/40 {box, kind, count}; 32 {box, kind, 0}.
Bytes buildPickReply(int machine, uint8_t box, uint8_t kind, uint8_t count);

// One paid spin with everything it starts played out at once, the free game
// picked at random (the simulator's unit of return).
struct RoundResult {
  Outcome paid;
  int64_t freeWon = 0;
  int freeSpins = 0;
  bool feature = false;
};
RoundResult playRound(const MachineDef& m, int64_t bet, Random& rng);

}  // namespace gameserver::slot
