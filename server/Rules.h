// Progression rules the client depends on: levels, experience, bet ladders,
// auto-spin unlock levels.
//
// Threads: pure functions and constant tables; safe from any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace gameserver {

// The level is capped so a level-up never makes the client look up a video
// machine past the four it knows (multiples of ten up to 30 only).
constexpr int kMaxLevel = 39;
constexpr int kClassicDivisor = 2;
constexpr int kFourRowDivisor = 25;

// The full video ladder; a player sees its first ladderLength(level) entries.
const std::vector<int32_t>& fullVideoLadder();
int ladderLength(int level);
std::vector<int32_t> videoLadder(int length);

const std::vector<uint8_t>& autoSpinUnlockLevels();

int32_t expNeeded(int level);
// Coins credited for reaching `newLevel` (the tip shows level × 2500 for the next one).
int64_t levelUpReward(int newLevel);

struct Progress {
  int level = 1;
  int64_t exp = 0;
  int ladder = 0;  // ladder length shown to the client; never shrinks
};

struct ProgressChange {
  Progress after;
  bool levelRose = false;
  bool ladderGrew = false;
  int64_t reward = 0;  // sum of the rewards of every level gained
};

// Level at which each classic-list entry opens: 10, 15, 20 as the client
// shows them; entry 3 by the unlock flag the login sends from level 25.
int classicUnlockLevel(int classicIndex);
// Gems the unlock offer asks for a locked machine (list 0 video, 1 classic).
int16_t unlockGemPrice(int list, int index);

// Boost levels the bottom menu offers: 0 for none, else 2-5. A boosted spin
// costs `level` gems (the first one is free) and multiplies its win by `level`.
bool validBoost(int level);
int boostGemPrice(int level);
int boostMultiplier(int level);

// Experience a paid spin earns: one point per 50 coins staked, at least one.
int64_t spinExperience(int64_t staked);

// Adds experience: levels only go up, stop at kMaxLevel, the ladder only grows.
ProgressChange addExperience(const Progress& before, int64_t exp);

}  // namespace gameserver
