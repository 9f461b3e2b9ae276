/*
 * Works out levels, experience, bet ladders and prices from constants and arguments alone.
 * addExperience ties the rest together: it spends experience on levels, sums their rewards and
 * widens the ladder to suit the new level.
 */
#include "server/Rules.h"

#include <algorithm>

namespace gameserver {

const std::vector<int32_t>& fullVideoLadder() {
  // With divisors 2 and 25 this reproduces the client's pre-login classic and
  // four-row ladders exactly.
  static const std::vector<int32_t> ladder{500, 1000, 2500, 5000, 10000, 20000, 25000, 50000, 100000, 200000, 250000};
  return ladder;
}

// Five entries at level 1 and one more every three levels: six at level 4, all eleven from level
// 19.
int ladderLength(int level) {
  if (level < 1) level = 1;
  return std::min(11, 5 + (level - 1) / 3);
}

std::vector<int32_t> videoLadder(int length) {
  length = std::clamp(length, 1, 11);
  const auto& full = fullVideoLadder();
  return std::vector<int32_t>(full.begin(), full.begin() + length);
}

const std::vector<uint8_t>& autoSpinUnlockLevels() {
  static const std::vector<uint8_t> levels{4, 6, 9, 12, 16};
  return levels;
}

int classicUnlockLevel(int classicIndex) {
  // The client opens 0-2 by level itself and 3 only by the flag the server sends.
  static const int levels[4] = {10, 15, 20, 25};
  // An index outside 0-3 gets a level above the cap, so it never opens.
  return classicIndex >= 0 && classicIndex < 4 ? levels[classicIndex] : kMaxLevel + 1;
}

int16_t unlockGemPrice(int list, int index) { return static_cast<int16_t>(list == 0 ? 40 * index : 20 * (index + 1)); }

bool validBoost(int level) { return level == 0 || (level >= 2 && level <= 5); }
int boostGemPrice(int level) { return level; }
int boostMultiplier(int level) { return level >= 2 ? level : 1; }

// Integer division: 120 coins earn 2 points, 49 earn the minimum of 1.
int64_t spinExperience(int64_t staked) { return std::max<int64_t>(1, staked / 50); }

int32_t expNeeded(int level) { return 1000 * std::max(1, level); }

int64_t levelUpReward(int newLevel) { return static_cast<int64_t>(newLevel - 1) * 2500; }

ProgressChange addExperience(const Progress& before, int64_t exp) {
  ProgressChange ch;
  ch.after = before;
  Progress& p = ch.after;
  p.level = std::clamp(p.level, 1, kMaxLevel);
  p.exp = std::max<int64_t>(0, p.exp) + std::max<int64_t>(0, exp);
  // One call can gain several levels. Level 1 with 900 points plus 2500 pays 1000, then 2000, and
  // ends at level 3 with 400 points and a reward of 2500 + 5000.
  while (p.level < kMaxLevel && p.exp >= expNeeded(p.level)) {
    p.exp -= expNeeded(p.level);
    ++p.level;
    ch.levelRose = true;
    ch.reward += levelUpReward(p.level);
  }
  // At the cap the points stop at one full level's worth.
  if (p.level == kMaxLevel) p.exp = std::min<int64_t>(p.exp, expNeeded(p.level));
  int len = std::max(before.ladder, ladderLength(p.level));
  ch.ladderGrew = len > before.ladder;
  p.ladder = len;
  return ch;
}

}  // namespace gameserver
