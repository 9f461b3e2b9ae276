// The video machines' bonus mini-games behind the selector boxes (kinds 1-3):
// one state machine per game, the outcome of each pick drawn before the answer,
// the replies exactly as the windows read them. Pure computation: the state is
// stored with the free game (FeatureStore.h), the requests are answered in
// server/features/MiniGames.cpp.
//
// Every game keeps the same state record; the shared machinery (legality,
// repeats, hand-over between chained games, the end) is here once, and each
// game only adds its outcome table and rules (MiniGames.cpp).
//
// Threads: pure functions of their arguments and the Random they are given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "server/Wire.h"
#include "server/slot/Random.h"

namespace gameserver {
struct MachineEntry;
}

namespace gameserver::slot {

enum class MiniGame : uint8_t {
  None = 0,
  CaptainDrink,     // 14, video 0 kind 1
  RotateBottle,     // 15, side game of the captain's drink
  OctopusAttack,    // 17, video 0 kind 2
  NavyAttack,       // 18, after the octopus or the banshee
  Banshee,          // 19, video 0 kind 3
  SeaWitchRoom,     // 21, video 1 kind 1
  WitchMagic,       // 23, side game of the sea-witch room
  MermaidTreasure,  // 22, video 1 kind 2
  MermaidGift,      // 24, after the treasure or the prince's wife
  PrinceWife,       // 25, video 1 kind 3
  PoseidonArtifact, // 30, video 2 kind 1
  GoldChariot,      // 31, side game of the artifact
  GiantCrown,       // 34, video 2 kind 2
  GoddessOlive,     // 33, video 2 kind 3
  GoddessOrdeal,    // 35 (and 36), after the crown or the olive
  SweetWine,        // 41, video 3 kind 1
  ScoullarBattle,   // 43, video 3 kind 2
  GiantSheep,       // 42, video 3 kind 3
};
constexpr int kMiniGameCount = 19;  // including None

const char* miniGameName(MiniGame g);
int16_t miniGameCommand(MiniGame g);
// The video machine (0-3) whose games a pick command belongs to, -1 for none.
int miniGameMachine(int16_t command);
// The game a selector kind (1-3) opens on a machine; None for other kinds.
MiniGame gameOfKind(int machine, uint8_t kind);
// What the selector's reply carries as its count for a kind: the client's own
// starting count (picks left, door times, the battle's hpCode), 0 for none.
uint8_t selectorCount(int machine, uint8_t kind);

// The state of one bonus: the game whose picks are legal now and what it keeps.
struct MiniState {
  MiniGame game = MiniGame::None;
  MiniGame board = MiniGame::None;  // a side game returns to this board
  int64_t bet = 0;                  // the triggering bet: every amount is a share of it
  int32_t total = 0;                // the whole bonus total, as the client shows it
  int32_t sideWin = 0;              // the gold chariot's own cells, for its multiplier
  uint8_t left = 0;                 // picks left, door times, navy select number, battle hpCode
  uint8_t level = 0;                // gift and ordeal level; chariot cell picks
  uint8_t phase = 0;                // navy: 1 female wave; chariot: 1 unicorns
  bool sideUsed = false;            // the board's side game was played
  bool over = false;
  std::array<uint8_t, 20> taken{};  // per item: 0 free, else taken (20: the side game's pick)
  int16_t lastCommand = 0;
  int16_t lastItem = -1;
  Bytes lastReply;
};

// Stored form (versioned bytes); decode is false for anything that is not one.
Bytes encodeMiniState(const MiniState& s);
bool decodeMiniState(const Bytes& data, MiniState& s);

MiniState startMiniGame(int machine, uint8_t kind, int64_t bet);

// Why a pick is not legal now, or nullopt when it is. `malformed` tells a
// value outside the command's numbering (308) from a pick the state refuses (307).
struct PickRefusal {
  bool malformed;
  std::string why;
};
std::optional<PickRefusal> checkPick(const MiniState& s, int16_t command, int item);
// Whether a command carries an item byte (15 and 36 carry none).
bool pickHasItem(int16_t command);

struct PickOutcome {
  Bytes reply;
  int64_t paid = 0;  // coins this pick adds to the total (to be credited)
  bool ended = false;
};
// Plays a legal pick: draws its outcome (or takes `forced`, when it fits) and
// moves the state on. Throws std::logic_error for a pick checkPick refuses.
PickOutcome playPick(MiniState& s, int16_t command, int item, Random& rng, std::optional<uint8_t> forced = std::nullopt);

// 36 {int bet}: the goddess's ordeal's stake label.
Bytes buildOrdealBet(const MiniState& s);

// The login's machine entry (feature number and resume block) of a bonus in progress.
void resumeEntry(int machine, const MiniState& s, MachineEntry& e);

// A whole game played by random legal picks, for the simulator: the coins it pays.
int64_t playMiniGameToEnd(int machine, uint8_t kind, int64_t bet, Random& rng);

}  // namespace gameserver::slot
