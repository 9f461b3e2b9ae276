// Storage of spins: the machine a player has open, running free-spin series,
// collectibles and every round as it was answered. Callers own the transaction.
//
// Threads: like Store, it borrows one leased connection and is never shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Db.h"
#include "server/Wire.h"

namespace gameserver::slot {

struct PlayerSpinState {
  int video = -1;    // MACHINE_INDEX of the video machine last opened, -1 none
  int classic = -1;  // classic-list entry last opened, -1 none
  int64_t pumpkins = 0;
  bool boostUsed = false;  // the first boosted spin is free
};

struct FreeSeries {
  int left = 0;
  int64_t bet = 0;
  int64_t total = 0;
};

// What a spin reads before it is drawn, in one statement: the player's spin
// state, whether a gamble still stands, the running series of the machine
// open in that list, the vault and VIP points, and on a video machine the
// last gamble cards of that machine.
struct SpinStart {
  bool found = false;  // no spin_players row: nothing else was read
  PlayerSpinState state;
  std::optional<int> gambleState;  // the gamble row's state, if there is one
  int seriesMachine = -1;          // the machine the series was read for
  FreeSeries series;
  std::optional<int64_t> vault, vipPoints;  // unset: no row yet
  std::vector<uint8_t> gambleCards;         // oldest first, at most 5
  // Whether a video feature of the open video machine is stored, and forced
  // outcomes a spin takes (stops, free game, extras, big win; a forced board
  // alone is read when a selector opens).
  bool featureStored = true, forcedStored = true;
};

struct Round {
  int64_t playerId = 0;
  int machine = 0;
  int64_t bet = 0, staked = 0, gemsSpent = 0, win = 0;
  int boost = 0;
  bool freeSpin = false;
  Bytes reply;  // the spin reply exactly as sent
  int64_t now = 0;
};

class SpinStore {
 public:
  explicit SpinStore(Connection& c) : c_(c) {}

  PlayerSpinState state(int64_t playerId);
  SpinStart start(int64_t playerId, bool classicList);
  // The statement start() runs (its one value: the player id), and what its
  // rows say, for a caller that sent it along with another read.
  static const std::string& startStatement(bool classicList);
  static SpinStart startFrom(const Rows& rows, bool classicList);
  void setOpenVideo(int64_t playerId, int machine);
  void setOpenClassic(int64_t playerId, int classicIndex);
  void setPumpkins(int64_t playerId, int64_t total);
  void setBoostUsed(int64_t playerId);

  FreeSeries series(int64_t playerId, int machine);
  void saveSeries(int64_t playerId, int machine, const FreeSeries& s);

  int64_t addRound(const Round& r);
  // The same without reading the id back: on PostgreSQL it goes with the next statement.
  void recordRound(const Round& r);
  int64_t roundCount(int64_t playerId);
  // The reply of the player's latest round, if any.
  std::optional<Bytes> lastReply(int64_t playerId);

 private:
  void ensureRow(int64_t playerId);
  Connection& c_;
};

// The stored reply as two columns, `reply` and whether it is the hex text
// rows before migration 14 held: replySelect() starts a SELECT with them,
// readReply() reads them from row columns col and col + 1.
std::string replySelect(Dialect d);
bool readReply(const Row& row, size_t col, Bytes& out);

}  // namespace gameserver::slot
