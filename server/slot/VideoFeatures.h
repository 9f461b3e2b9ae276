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
// Which selector kinds (1, 2, 3) hold a mini-game, per video machine; a kind
// switched on brings the games it hands over to. A box holds a mini-game only
// once the client can play its windows; a kind switched off holds free spins.
// Every kind returns what the free spins return, so a flip keeps the return.
using MiniGameSwitches = std::array<bool, 3>;
constexpr std::array<MiniGameSwitches, 4> kMiniGameOn{{
    {true, true, true},     // video 0: captain's drink + bottle wheel, octopus + navy attack, banshee + navy attack
    {true, true, true},     // video 1: sea-witch room + witch's wheel, mermaid treasure + gift, prince's wife + gift
    {false, false, false},  // video 2: artifact + gold chariot, giant's crown + ordeal, goddess's olive + ordeal
    {false, false, false},  // video 3: sweet wine, Scoullar battle, giant's sheep
}};
constexpr MiniGameSwitches kAllMiniGames{true, true, true};
MiniGameSwitches miniGamesOf(const MachineDef& m);

struct SelectorBoard {
  std::array<uint8_t, 4> kinds{};   // per box, in the client's box order
  std::array<uint8_t, 4> counts{};  // free spins behind a free-spin box
};

bool hasSelector(const MachineDef& m);
// A paid spin of a video machine with three or more bonus icons.
bool triggersSelector(const MachineDef& m, const Outcome& o);
// The boxes of one trigger in a drawn order: kinds 1-3 where switched on,
// else free spins (the machine's counts).
SelectorBoard drawBoard(const MachineDef& m, Random& rng, const MiniGameSwitches& on);
SelectorBoard drawBoard(const MachineDef& m, Random& rng);  // with the machine's switches
// A board with the given kinds (a test server's forced board): free-spin boxes
// get the machine's count.
SelectorBoard boardOf(const MachineDef& m, const std::array<uint8_t, 4>& kinds);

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

// One paid spin with everything it starts played out at once, the box picked
// at random and a mini-game behind it played by random picks (the
// simulator's unit of return). freeWon holds the free spins' and the
// mini-game's coins.
struct RoundResult {
  Outcome paid;
  int64_t freeWon = 0;
  int freeSpins = 0;
  bool feature = false;
  uint8_t kind = 0;  // the kind behind the picked box, 0 for no selector
};
RoundResult playRound(const MachineDef& m, int64_t bet, Random& rng);
RoundResult playRound(const MachineDef& m, int64_t bet, Random& rng, const MiniGameSwitches& on);

}  // namespace gameserver::slot
