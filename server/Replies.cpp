/*
 * Turns plain values into the byte replies the client reads, and stored machine state back into
 * values. Fields carry no names on the wire, so the order of the put calls is the format, and a
 * list goes out behind its count. encodeResume serves both the machine list and the stored form:
 * the list puts totals and taken items after all machines, while the stored form puts them right
 * behind the block, where decodeResume looks for them. Nothing is kept between calls.
 */
#include "server/Replies.h"

#include <algorithm>
#include <stdexcept>

namespace gameserver {

Bytes buildPlayerRecord(const PlayerRecord& p, int16_t timeoutSeconds) {
  // All limits are checked before the writer is made, so a bad record gives an exception and no
  // partial reply.
  if (p.ladder.empty() || p.ladder.size() > 11) throw std::invalid_argument("bet ladder needs 1 to 11 entries");
  if (p.classicDivisor == 0 || p.fourRowDivisor == 0) throw std::invalid_argument("zero bet divisor");
  if (p.autoSpinLevels.size() > 5) throw std::invalid_argument("more than five auto-spin levels");
  if (p.expNeeded <= 0 || timeoutSeconds <= 0) throw std::invalid_argument("zero divisor or time-out");
  ReplyWriter w(cmd::PlayerRecord);
  w.putInt(p.id).putInt(p.coins).putInt(p.gems).putShort(p.level).putInt(p.exp).putInt(p.expNeeded);
  w.putChar(p.classicDivisor).putShort(p.fourRowDivisor);
  w.putChar(static_cast<uint8_t>(p.ladder.size()));
  for (int32_t b : p.ladder) w.putInt(b);
  w.putChar(static_cast<uint8_t>(p.autoSpinLevels.size()));
  for (uint8_t l : p.autoSpinLevels) w.putChar(l);
  w.putInt(p.vip);
  w.putBool(true);  // no legacy block follows
  w.putChar(p.collectCount).putInt(p.collectSeconds);
  w.putChar(p.dailyCount).putChar(p.dailyState);
  w.putBool(p.freeWheel).putBool(p.boost);
  w.putInt(p.pumpkins);
  w.putShort(timeoutSeconds);
  return w.finish();
}

namespace {
void putList(ReplyWriter& w, const std::vector<uint8_t>& v) {
  // The count goes out as one byte: 256 would be written as 0, and the items behind it would be
  // read as the fields that follow.
  if (v.size() > 255) throw std::invalid_argument("list longer than 255");
  w.putChar(static_cast<uint8_t>(v.size()));
  for (uint8_t x : v) w.putChar(x);
}
}  // namespace

Bytes encodeResume(const MachineEntry& m) {
  // The writer is used only for its field encoding. Its header is cut off at the end, so the
  // command given here does not reach the caller.
  ReplyWriter w(0);
  switch (m.feature) {
    case 0:
      // Four bytes go out whatever the vector holds: choices {3, 1} becomes 3, 1, 0, 0.
      for (size_t i = 0; i < 4; ++i) w.putChar(i < m.choices.size() ? m.choices[i] : 0);
      break;
    case 1:
      w.putInt(m.total);
      putList(w, m.selected);
      putList(w, m.chips);
      w.putBool(m.stageReached);
      break;
    case 2:
    case 3:
      w.putInt(m.total).putChar(m.choice);
      break;
    case 4:
      w.putBool(m.freeSpinsRunning).putChar(m.freeSpinsLeft);
      break;
    case 5:
      w.putChar(m.boatmanChoice).putShort(m.boatmanScore);
      break;
    case 6:
      putList(w, m.gifts);
      break;
    default:
      break;
  }
  Bytes b = w.finish();
  return Bytes(b.begin() + kReplyHeader, b.end());
}

namespace {
void putProgress(ReplyWriter& w, const MachineEntry& m) {
  w.putInt(m.total);
  putList(w, m.taken);
}
}  // namespace

// The feature number is not part of the result, so it must be kept beside the bytes for
// decodeResume. For feature 4 with one taken item the form is 8 bytes: 2 of block, 4 of total, the
// list count and the item.
Bytes encodeStoredResume(const MachineEntry& m) {
  Bytes b = encodeResume(m);
  ReplyWriter w(0);
  putProgress(w, m);
  Bytes p = w.finish();
  b.insert(b.end(), p.begin() + kReplyHeader, p.end());
  return b;
}

bool decodeResume(uint8_t feature, const Bytes& data, MachineEntry& m) {
  Reader r(data);
  auto list = [&r](std::vector<uint8_t>& out) {
    // The length comes from one byte, so damaged data can ask for 255 items at most.
    out.assign(r.getChar(), 0);
    for (auto& v : out) v = r.getChar();
  };
  // Work goes on in a copy, so m is unchanged when the data is refused. Fields that the feature
  // does not carry, such as unlocked and pending, keep the values m had.
  MachineEntry e = m;
  e.feature = feature;
  switch (feature) {
    case 0:
      e.choices.assign(4, 0);
      for (auto& v : e.choices) v = r.getChar();
      break;
    case 1:
      e.total = r.getInt();
      list(e.selected);
      list(e.chips);
      e.stageReached = r.getChar() == 1;
      break;
    case 2:
    case 3:
      e.total = r.getInt();
      e.choice = r.getChar();
      break;
    case 4:
      e.freeSpinsRunning = r.getChar() == 1;
      e.freeSpinsLeft = r.getChar();
      break;
    case 5:
      e.boatmanChoice = r.getChar();
      e.boatmanScore = r.getShort();
      break;
    case 6:
      list(e.gifts);
      break;
    default:
      break;
  }
  // Bytes left behind the block mean the form with total and taken items. Features 1 to 3 then
  // hold the total twice and the later one wins; encodeStoredResume writes the same value in both
  // places. Without these bytes, taken stays as it was in m.
  if (r.ok() && r.remaining() != 0) {
    e.total = r.getInt();
    list(e.taken);
  }
  // Both short data and bytes left over refuse the whole block, for example one stored under a
  // feature with another length.
  if (!r.ok() || r.remaining() != 0) return false;
  m = e;
  return true;
}

Bytes buildMachineList(const std::vector<MachineEntry>& machines, const bool classicUnlocked[4]) {
  if (machines.size() < 4 || machines.size() > 255) throw std::invalid_argument("machine list needs at least 4 entries");
  ReplyWriter w(cmd::MachineList);
  w.putChar(static_cast<uint8_t>(machines.size()));
  for (const MachineEntry& m : machines) {
    w.putBool(m.unlocked).putBool(m.pending).putChar(m.feature);
    // The block has no length of its own: the reader must derive it from the feature number just
    // written. A block that did not match would shift the fields after it.
    for (uint8_t b : encodeResume(m)) w.putChar(b);
  }
  w.putShort(0);  // read and ignored by the client
  for (int i = 0; i < 4; ++i) w.putBool(classicUnlocked[i]);
  // A bonus game's running total and taken items, per video machine: after
  // everything an older client reads, so it still reads the list.
  for (const MachineEntry& m : machines) putProgress(w, m);
  return w.finish();
}

Bytes buildOpenMachine(int16_t command, uint8_t index) {
  if (index > 3) throw std::invalid_argument("machine index outside 0..3");
  return ReplyWriter(command).putChar(index).finish();
}

Bytes buildUnlockOffer(uint8_t list, uint8_t index, int16_t gemPrice) {
  if (list > 1 || index > 3) throw std::invalid_argument("unlock offer outside the machine lists");
  return ReplyWriter(cmd::UnlockOffer).putChar(list).putChar(index).putShort(gemPrice).finish();
}

Bytes buildCoins(int32_t coins) { return ReplyWriter(cmd::Coins).putInt(coins).finish(); }
Bytes buildGems(int32_t gems) { return ReplyWriter(cmd::Gems).putInt(gems).finish(); }

Bytes buildLevelExp(int16_t level, int32_t exp, int32_t needed, std::optional<int32_t> reward) {
  if (needed <= 0) throw std::invalid_argument("experience needed must be positive");
  ReplyWriter w(cmd::LevelExp);
  w.putShort(level).putInt(exp).putInt(needed);
  // No flag announces the reward; it shows only as extra bytes at the end, so it must stay the
  // last field.
  if (reward) w.putInt(*reward);
  return w.finish();
}

Bytes buildBetLadder(const std::vector<int32_t>& ladder) {
  if (ladder.empty() || ladder.size() > 11) throw std::invalid_argument("bet ladder needs 1 to 11 entries");
  ReplyWriter w(cmd::BetLadder);
  w.putChar(static_cast<uint8_t>(ladder.size()));
  for (int32_t b : ladder) w.putInt(b);
  return w.finish();
}

Bytes buildEmpty(int16_t command) { return ReplyWriter(command).finish(); }

Bytes buildText(int16_t command, const std::string& text) {
  // The limit counts bytes: a text of 250 goes out as its first 200.
  return ReplyWriter(command).putString(text.substr(0, 200)).finish();
}

Bytes buildAccountResult(int16_t command, int32_t result, const std::string& accountId) {
  ReplyWriter w(command);
  w.putInt(result);
  // The id follows result 0 only; with another result the reply ends after the number.
  if (result == 0) w.putString(accountId);
  return w.finish();
}

Bytes buildFriends(const std::vector<GameFriend>& friends, size_t* taken) {
  // The 601 list has no continuation: cut it so it fits one answer next to
  // the batch count and the reply header.
  size_t budget = kMaxBatch - 2 - kReplyHeader - 4;
  size_t used = 0, n = 0;
  for (const GameFriend& f : friends) {
    // This must match the put calls below: a short, then three strings, each behind a 2-byte
    // length. A picture of 10, a name of 5 and an id of 8 bytes need 2 + 12 + 7 + 10 = 31.
    size_t sz = 2 + 2 + f.picture.size() + 2 + f.name.size() + 2 + f.id.size();
    // Stops at the first friend that does not fit, so the friends sent are the first n of the
    // input, and a shorter one further on is not pulled forward.
    if (used + sz > budget) break;
    used += sz;
    ++n;
  }
  ReplyWriter w(cmd::Friends);
  w.putInt(static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const GameFriend& f = friends[i];
    w.putShort(f.value).putString(f.picture).putString(f.name).putString(f.id);
  }
  if (taken) *taken = n;
  return w.finish();
}

Bytes buildActivityList(const std::vector<Activity>& activities) {
  ReplyWriter w(cmd::ActivityList);
  w.putShort(static_cast<int16_t>(activities.size()));
  for (const Activity& a : activities) w.putInt(a.id).putInt(a.resourceId);
  return w.finish();
}

Bytes buildLobbyJackpots(const std::vector<int32_t>& values) {
  // Unlike the bet ladder, an empty list is accepted here and goes out as a count of 0; the
  // classic jackpots below do the same.
  if (values.size() > 4) throw std::invalid_argument("at most 4 lobby jackpots");
  ReplyWriter w(cmd::LobbyJackpots);
  w.putChar(static_cast<uint8_t>(values.size()));
  for (int32_t v : values) w.putInt(v);
  return w.finish();
}

Bytes buildClassicJackpots(const std::vector<int32_t>& values) {
  if (values.size() > 11) throw std::invalid_argument("at most 11 classic jackpots");
  ReplyWriter w(cmd::ClassicJackpots);
  w.putChar(static_cast<uint8_t>(values.size()));
  for (int32_t v : values) w.putInt(v);
  return w.finish();
}

}  // namespace gameserver
