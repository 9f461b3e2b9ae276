// Builders for the replies this server sends, field for field as the client reads them.
//
// Threads: pure functions of their arguments; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Commands.h"
#include "server/Wire.h"

namespace gameserver {

struct PlayerRecord {
  int32_t id = 0;
  int32_t coins = 0;
  int32_t gems = 0;
  int16_t level = 1;
  int32_t exp = 0;
  int32_t expNeeded = 1000;
  uint8_t classicDivisor = 2;
  int16_t fourRowDivisor = 25;
  std::vector<int32_t> ladder;
  std::vector<uint8_t> autoSpinLevels;
  int32_t vip = 0;
  uint8_t collectCount = 0;
  int32_t collectSeconds = 600;
  uint8_t dailyCount = 1;
  uint8_t dailyState = 2;
  bool freeWheel = false;
  bool boost = false;
  int32_t pumpkins = 0;
};

// Reply 101: the record, then the client's request time-out in seconds.
Bytes buildPlayerRecord(const PlayerRecord& p, int16_t timeoutSeconds);

// One video machine inside 102; the resume block is chosen by `feature`.
struct MachineEntry {
  bool unlocked = false;
  bool pending = false;
  uint8_t feature = 7;  // 7 and above: no resume data
  std::vector<uint8_t> choices{0, 0, 0, 0};  // feature 0
  int32_t total = 0;                          // features 1, 2, 3
  std::vector<uint8_t> selected;              // feature 1
  std::vector<uint8_t> chips;                 // feature 1
  bool stageReached = false;                  // feature 1
  uint8_t choice = 0;                         // features 2, 3
  bool freeSpinsRunning = false;              // feature 4
  uint8_t freeSpinsLeft = 0;                  // feature 4
  uint8_t boatmanChoice = 0;                  // feature 5
  int16_t boatmanScore = 0;                   // feature 5
  std::vector<uint8_t> gifts;                 // feature 6
  // What a bonus game in progress adds after the machine list (every
  // feature): its running total (features 5 and 6 carry none of their own)
  // and, for a board whose block has no list (the prince's wife), the items
  // it has taken, by item, 0 free.
  std::vector<uint8_t> taken;
};

Bytes buildMachineList(const std::vector<MachineEntry>& machines, const bool classicUnlocked[4]);
// The resume block of an entry as it goes on the wire (what follows the feature number).
Bytes encodeResume(const MachineEntry& m);
// The stored form: the block, then the running total and the taken items.
Bytes encodeStoredResume(const MachineEntry& m);
// Reads a stored resume block for `feature` into m, with or without the total
// and taken items after it (states stored before them have none); false
// unless it is exactly that.
bool decodeResume(uint8_t feature, const Bytes& data, MachineEntry& m);
// 11 / 1001: the machine opens; 103: it is locked, with the unlock offer.
Bytes buildOpenMachine(int16_t command, uint8_t index);
Bytes buildUnlockOffer(uint8_t list, uint8_t index, int16_t gemPrice);
Bytes buildCoins(int32_t coins);
Bytes buildGems(int32_t gems);
// 203; the reward is written only when the level rose.
Bytes buildLevelExp(int16_t level, int32_t exp, int32_t needed, std::optional<int32_t> reward);
Bytes buildBetLadder(const std::vector<int32_t>& ladder);
Bytes buildEmpty(int16_t command);
Bytes buildText(int16_t command, const std::string& text);
Bytes buildAccountResult(int16_t command, int32_t result, const std::string& accountId);

struct GameFriend {
  int16_t value = 0;
  std::string picture, name, id;
};
// 601; takes as many friends as fit one answer and reports how many.
Bytes buildFriends(const std::vector<GameFriend>& friends, size_t* taken = nullptr);

struct Activity {
  int32_t id = 0, resourceId = 0;
};
Bytes buildActivityList(const std::vector<Activity>& activities);
Bytes buildLobbyJackpots(const std::vector<int32_t>& values);
Bytes buildClassicJackpots(const std::vector<int32_t>& values);

}  // namespace gameserver
