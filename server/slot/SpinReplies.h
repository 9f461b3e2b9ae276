// Spin results as the client reads them: reply 12 for the video machines,
// reply 1002 for the classic list.
//
// Threads: pure functions of their arguments; safe from any thread.
#pragma once

#include <cstdint>

#include "server/Commands.h"
#include "server/Wire.h"
#include "server/slot/Slot.h"

namespace gameserver::slot {

constexpr uint8_t kNoFeature = 7;  // the feature number meaning "none", as in the machine list

// The feature state that travels with a spin.
struct SpinView {
  bool pending = false;
  uint8_t feature = kNoFeature;
  std::array<uint8_t, 4> choices{};  // sent when pending with feature 0
  bool running = false;              // free spins running
  int64_t featureTotal = 0;
  int left = 0;
  int bonusCount = 0;                // reply 1002 only
  int64_t pumpkinTotal = 0;          // egypt only
  std::vector<uint8_t> gambleHistory;  // reply 12: the last cards gambled on the machine, oldest first
  int64_t jackpot = 0;               // reply 1002: jackpot won (already in the balance)
};

// Throws std::invalid_argument for a value the client cannot take (a count or
// amount out of range, the wrong machine family).
Bytes buildVideoSpin(const MachineDef& m, const Outcome& o, const SpinView& v);
Bytes buildClassicSpin(const MachineDef& m, const Outcome& o, const SpinView& v);
Bytes buildSpin(const MachineDef& m, const Outcome& o, const SpinView& v);

// A spin reply read back field by field in the client's order (tools and
// tests check answers with it).
struct ReadStep {
  std::vector<uint8_t> matrix, second, masks;
  int32_t amount = 0;
};
struct ReadSpin {
  std::vector<uint8_t> matrix, lineWins, lineMasks;
  std::vector<ReadStep> steps;
  int32_t win = 0;
  bool pending = false;
  uint8_t feature = 0;
  std::vector<uint8_t> choices;
  bool running = false;
  int32_t featureTotal = 0;
  uint8_t left = 0;
  std::vector<uint8_t> history;
  std::vector<uint8_t> bigWild;
  bool wildReward = false;
  std::vector<uint8_t> changedCells, changedIcons, recorded;  // after the client's matrix rewrite
  uint8_t bonusCount = 0;
  bool reelFeature = false;
  int32_t jackpot = 0;
  std::vector<uint8_t> special, ninja, shadow;
  int16_t pumpkins = 0;
  int32_t pumpkinTotal = 0;
  std::vector<uint8_t> freeWins, freeMasks;
};
// False unless the reply is a 12 (1002) that reads to its last byte.
bool readVideoSpin(int machineIndex, const Bytes& reply, ReadSpin& out);
bool readClassicSpin(int classicIndex, const Bytes& reply, ReadSpin& out);

// The answer to a spin that is not played: nothing wins, nothing changes.
Outcome losingOutcome(const MachineDef& m);

}  // namespace gameserver::slot
