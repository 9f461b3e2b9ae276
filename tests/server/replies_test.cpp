// Reply layouts as the client reads them, and the limits the client cannot take.
#include <gtest/gtest.h>

#include "server/Replies.h"
#include "server/Rules.h"
#include "tests/server/ServerTestSupport.h"

using namespace gameserver;
using gstest::payloadOf;

namespace {

// A record the builder accepts, used both for the exact bytes and as the base that the refusal
// test spoils one field at a time. Changing a value here changes the expected bytes below.
PlayerRecord sampleRecord() {
  PlayerRecord p;
  p.id = 7;
  p.coins = 1000;
  p.gems = 3;
  p.level = 2;
  p.exp = 10;
  p.expNeeded = 2000;
  p.classicDivisor = 4;
  p.fourRowDivisor = 3;
  p.ladder = {1000, 5000};
  p.autoSpinLevels = {5, 10, 20};
  p.vip = 1;
  p.collectCount = 2;
  p.collectSeconds = -1;
  p.dailyCount = 3;
  p.dailyState = 1;
  p.freeWheel = true;
  p.boost = false;
  p.pumpkins = 9;
  return p;
}

// Reads a 101 the way the client does and checks the values it cannot take.
void expectClientCanTakeRecord(const Bytes& reply) {
  // The reads below follow the wire order and each one moves the reader on, so fields without a
  // check are still read; skipping one would shift all that follow.
  ASSERT_EQ(replyCommand(reply), 101);
  ASSERT_LE(reply.size(), 1022u);
  Reader r = payloadOf(reply);
  EXPECT_GT(r.getInt(), 0);        // player id
  EXPECT_GE(r.getInt(), 0);        // coins
  EXPECT_GE(r.getInt(), 0);        // gems
  int16_t level = r.getShort();
  EXPECT_GE(level, 1);
  EXPECT_LE(level, 39);
  // The two declarators are evaluated left to right, so the current experience is read before the
  // needed amount. They may be equal, which is what a player at the top level has.
  int32_t cur = r.getInt(), need = r.getInt();
  EXPECT_GT(need, 0);
  EXPECT_LE(cur, need);
  // The client divides bets by this and the next value, so zero cannot be allowed in either.
  EXPECT_NE(r.getChar(), 0);       // classic divisor
  EXPECT_NE(r.getShort(), 0);      // four-row divisor
  uint8_t n = r.getChar();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 11);
  // Starting from 0 with a strict comparison also demands that the first bet is positive and that
  // no bet appears twice.
  int32_t prev = 0;
  for (int i = 0; i < n; ++i) {
    int32_t b = r.getInt();
    EXPECT_GT(b, prev) << "ladder lowest first";
    prev = b;
  }
  uint8_t m = r.getChar();
  EXPECT_LE(m, 5);
  // These levels take one byte each, unlike the four-byte ladder entries.
  for (int i = 0; i < m; ++i) r.getChar();
  int32_t vip = r.getInt();
  EXPECT_GE(vip, 0);
  EXPECT_LE(vip, 5);
  EXPECT_TRUE(r.getBool()) << "no legacy block";
  EXPECT_LE(r.getChar(), 9);       // collect count
  r.getInt();
  uint8_t day = r.getChar();
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 7);
  EXPECT_LE(r.getChar(), 2);       // daily state
  r.getBool();
  r.getBool();
  r.getInt();
  EXPECT_GT(r.getShort(), 0);      // time-out
  EXPECT_TRUE(r.ok());
  // Together with ok() this pins the length: nothing was read past the end and nothing is left
  // over.
  EXPECT_EQ(r.remaining(), 0u);
}

}  // namespace

// The length field counts itself and the command, so 0x003E covers 4 header bytes and 58 bytes of
// payload. Numbers are big-endian, and the -1 for the collect seconds goes out as four 0xFF bytes.
TEST(Replies, PlayerRecordExactBytes) {
  Bytes got = buildPlayerRecord(sampleRecord(), 30);
  const Bytes want{
      0x00, 0x3E, 0x00, 0x65,              // length 62, command 101
      0x00, 0x00, 0x00, 0x07,              // id
      0x00, 0x00, 0x03, 0xE8,              // coins 1000
      0x00, 0x00, 0x00, 0x03,              // gems
      0x00, 0x02,                          // level
      0x00, 0x00, 0x00, 0x0A,              // exp
      0x00, 0x00, 0x07, 0xD0,              // needed 2000
      0x04,                                // classic divisor
      0x00, 0x03,                          // four-row divisor
      0x02, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x13, 0x88,  // ladder 1000, 5000
      0x03, 0x05, 0x0A, 0x14,              // auto-spin levels
      0x00, 0x00, 0x00, 0x01,              // vip
      0x01,                                // flag: nothing follows
      0x02, 0xFF, 0xFF, 0xFF, 0xFF,        // collect count 2, ready
      0x03, 0x01,                          // daily count, state
      0x01, 0x00,                          // free wheel, boost
      0x00, 0x00, 0x00, 0x09,              // pumpkins
      0x00, 0x1E,                          // time-out 30
  };
  // Compared as hex text so that a failure prints readable bytes.
  EXPECT_EQ(toHex(got), toHex(want));
}

// The sample takes 62 bytes with two ladder entries and three auto-spin levels. Nine more entries
// add 36 bytes and two more levels add 2, which makes 100.
TEST(Replies, FullPlayerRecordIsOneHundredBytes) {
  PlayerRecord p = sampleRecord();
  p.ladder = fullVideoLadder();
  p.autoSpinLevels = autoSpinUnlockLevels();
  EXPECT_EQ(buildPlayerRecord(p, 30).size(), 100u);
}

TEST(Replies, PlayerRecordRefusesWhatTheClientCannotTake) {
  // Returns a fresh sample with one change, so each throw below has a single cause. The counts
  // tried are just past the limits: 12 ladder entries where 11 fit, 6 auto-spin levels where 5
  // fit.
  auto with = [](auto change) {
    PlayerRecord p = sampleRecord();
    change(p);
    return p;
  };
  EXPECT_THROW(buildPlayerRecord(with([](PlayerRecord& p) { p.ladder.clear(); }), 30), std::invalid_argument);
  EXPECT_THROW(buildPlayerRecord(with([](PlayerRecord& p) { p.ladder.assign(12, 100); }), 30), std::invalid_argument);
  EXPECT_THROW(buildPlayerRecord(with([](PlayerRecord& p) { p.classicDivisor = 0; }), 30), std::invalid_argument);
  EXPECT_THROW(buildPlayerRecord(with([](PlayerRecord& p) { p.fourRowDivisor = 0; }), 30), std::invalid_argument);
  EXPECT_THROW(buildPlayerRecord(with([](PlayerRecord& p) { p.autoSpinLevels.assign(6, 1); }), 30), std::invalid_argument);
  EXPECT_THROW(buildPlayerRecord(with([](PlayerRecord& p) { p.expNeeded = 0; }), 30), std::invalid_argument);
  EXPECT_THROW(buildPlayerRecord(sampleRecord(), 0), std::invalid_argument);
}

TEST(Replies, MachineEntryResumeDataPerFeature) {
  // One entry shows up in two places of the 102 reply: its own bytes in the list, and its running
  // total and taken items in a second list after the classic flags.
  struct Case {
    const char* name;
    MachineEntry entry;
    Bytes bytes;     // the entry's bytes inside 102
    Bytes progress;  // its total and taken items after the classic flags
  };
  MachineEntry f0;
  f0.feature = 0;
  f0.choices = {1, 2, 3, 4};
  MachineEntry f1;
  f1.unlocked = true;
  f1.pending = true;
  f1.feature = 1;
  f1.total = 300;
  // Variable lists are written as a count and then the items, so this becomes 2, 0, 20 and the
  // chips become 1, 5. The total of 300 before them is 0x012C.
  f1.selected = {0, 20};
  f1.chips = {5};
  f1.stageReached = true;
  MachineEntry f2;
  f2.feature = 2;
  f2.total = 1;
  f2.choice = 3;
  MachineEntry f3 = f2;
  f3.feature = 3;
  // The taken items do not change the entry's own bytes, which stay like those of feature 2; they
  // appear only in the second list, as 3, 1, 0, 1.
  f3.taken = {1, 0, 1};
  MachineEntry f4;
  f4.feature = 4;
  f4.freeSpinsRunning = true;
  f4.freeSpinsLeft = 5;
  MachineEntry f5;
  f5.feature = 5;
  f5.boatmanChoice = 2;
  // Written as a signed 16-bit number, so -2 becomes 0xFF, 0xFE.
  f5.boatmanScore = -2;
  MachineEntry f6;
  f6.feature = 6;
  f6.gifts = {9, 8};
  // Larger than 16 bits on purpose: 70000 is 0x00011170, so a total cut to two bytes would show.
  // This feature's total appears only in the second list.
  f6.total = 70000;
  MachineEntry none;
  // Also what a default entry carries, which is why the three plain entries are expected as 0, 0,
  // 7.
  none.feature = 7;
  const Case cases[] = {
      {"feature 0 carries four choices even when not pending", f0, {0, 0, 0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}},
      {"feature 1", f1, {1, 1, 1, 0, 0, 1, 0x2C, 2, 0, 20, 1, 5, 1}, {0, 0, 1, 0x2C, 0}},
      {"feature 2", f2, {0, 0, 2, 0, 0, 0, 1, 3}, {0, 0, 0, 1, 0}},
      {"feature 3 with its taken items after the list", f3, {0, 0, 3, 0, 0, 0, 1, 3}, {0, 0, 0, 1, 3, 1, 0, 1}},
      {"feature 4", f4, {0, 0, 4, 1, 5}, {0, 0, 0, 0, 0}},
      {"feature 5", f5, {0, 0, 5, 2, 0xFF, 0xFE}, {0, 0, 0, 0, 0}},
      {"feature 6 with its total after the list", f6, {0, 0, 6, 2, 9, 8}, {0, 1, 0x11, 0x70, 0}},
      {"no feature", none, {0, 0, 7}, {0, 0, 0, 0, 0}},
  };
  const bool classic[4] = {true, false, true, false};
  for (const Case& c : cases) {
    std::vector<MachineEntry> list(4);  // three plain entries after the one under test
    // The entry under test goes first, so one byte too many or too few shifts everything behind it
    // and cannot go unnoticed.
    list[0] = c.entry;
    Bytes got = buildMachineList(list, classic);
    // The first two bytes are placeholders for the length; then come command 102 and the count of
    // four entries.
    Bytes want{0, 0, 0x00, 0x66, 0x04};
    want.insert(want.end(), c.bytes.begin(), c.bytes.end());
    for (int i = 0; i < 3; ++i) want.insert(want.end(), {0, 0, 7});
    want.insert(want.end(), {0x00, 0x00, 1, 0, 1, 0});
    want.insert(want.end(), c.progress.begin(), c.progress.end());
    for (int i = 0; i < 3; ++i) want.insert(want.end(), {0, 0, 0, 0, 0});
    // The length can be filled in only when all parts are in place. For the "no feature" case they
    // add up to 5 + 3 + 9 + 6 + 5 + 15 = 43 bytes.
    want[0] = static_cast<uint8_t>(want.size() >> 8);
    want[1] = static_cast<uint8_t>(want.size());
    EXPECT_EQ(toHex(got), toHex(want)) << c.name;
  }
}

TEST(Replies, MachineListNeedsFourVideoEntries) {
  const bool classic[4] = {};
  EXPECT_THROW(buildMachineList(std::vector<MachineEntry>(3), classic), std::invalid_argument);
  EXPECT_NO_THROW(buildMachineList(std::vector<MachineEntry>(4), classic));
}

// The reply carries no flag for the reward; its presence shows only in the length, 14 bytes
// without it and 18 with it. The 7500 is the trailing 0x1D4C.
TEST(Replies, LevelExpRewardOnlyWhenGiven) {
  EXPECT_EQ(buildLevelExp(3, 5, 3000, std::nullopt), (Bytes{0x00, 0x0E, 0x00, 0xCB, 0x00, 0x03, 0, 0, 0, 5, 0, 0, 0x0B, 0xB8}));
  EXPECT_EQ(buildLevelExp(4, 0, 4000, 7500),
            (Bytes{0x00, 0x12, 0x00, 0xCB, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0x0F, 0xA0, 0, 0, 0x1D, 0x4C}));
  EXPECT_THROW(buildLevelExp(4, 0, 0, std::nullopt), std::invalid_argument);
}

TEST(Replies, SmallRepliesExactBytes) {
  EXPECT_EQ(buildCoins(1000), (Bytes{0x00, 0x08, 0x00, 0xC9, 0x00, 0x00, 0x03, 0xE8}));
  EXPECT_EQ(buildGems(2), (Bytes{0x00, 0x08, 0x00, 0xCA, 0x00, 0x00, 0x00, 0x02}));
  EXPECT_EQ(buildBetLadder({500, 1000}), (Bytes{0x00, 0x0D, 0x00, 0xCC, 0x02, 0, 0, 0x01, 0xF4, 0, 0, 0x03, 0xE8}));
  EXPECT_EQ(buildEmpty(105), (Bytes{0x00, 0x04, 0x00, 0x69}));
  EXPECT_EQ(buildText(308, "no"), (Bytes{0x00, 0x08, 0x01, 0x34, 0x00, 0x02, 'n', 'o'}));
  // For 607 the text is dropped and the reply ends after the number, while 606 below carries its
  // text behind a two-byte length.
  EXPECT_EQ(buildAccountResult(607, 1001, "ignored"), (Bytes{0x00, 0x08, 0x02, 0x5F, 0x00, 0x00, 0x03, 0xE9}));
  EXPECT_EQ(buildAccountResult(606, 0, "ab"), (Bytes{0x00, 0x0C, 0x02, 0x5E, 0, 0, 0, 0, 0x00, 0x02, 'a', 'b'}));
  // The count takes two bytes here, against one in the bet ladder, and an empty list is allowed
  // where an empty ladder is refused.
  EXPECT_EQ(buildActivityList({}), (Bytes{0x00, 0x06, 0x00, 0x71, 0x00, 0x00}));
  EXPECT_EQ(buildActivityList({{3, 3}}), (Bytes{0x00, 0x0E, 0x00, 0x71, 0x00, 0x01, 0, 0, 0, 3, 0, 0, 0, 3}));
  EXPECT_THROW(buildBetLadder({}), std::invalid_argument);
  EXPECT_THROW(buildBetLadder(std::vector<int32_t>(12, 1)), std::invalid_argument);
  EXPECT_THROW(buildLobbyJackpots({1, 2, 3, 4, 5}), std::invalid_argument);
  EXPECT_THROW(buildClassicJackpots(std::vector<int32_t>(12, 1)), std::invalid_argument);
}

// Forty friends with long names are more than one reply may hold. The builder keeps as many as fit
// from the front and reports that number through taken.
TEST(Replies, FriendListIsCutToOneAnswer) {
  std::vector<GameFriend> many;
  for (int i = 0; i < 40; ++i) many.push_back({static_cast<int16_t>(i), std::string(40, 'p'), "friend", std::to_string(i)});
  size_t taken = 0;
  Bytes reply = buildFriends(many, &taken);
  EXPECT_LT(taken, many.size());
  EXPECT_GT(taken, 0u);
  Bytes body;
  EXPECT_EQ(packBatch({reply}, body), 1u);  // fits a batch on its own
  Reader r = payloadOf(reply);
  // The count inside the reply has to be the number kept, not the number offered, or the client
  // would read past the last friend.
  ASSERT_EQ(r.getInt(), static_cast<int32_t>(taken));
  for (size_t i = 0; i < taken; ++i) {
    EXPECT_EQ(r.getShort(), static_cast<int16_t>(i));
    EXPECT_EQ(r.getString(), std::string(40, 'p'));
    EXPECT_EQ(r.getString(), "friend");
    EXPECT_EQ(r.getString(), std::to_string(i));
  }
  // The cut falls between two friends, so no partial entry is left at the end.
  EXPECT_EQ(r.remaining(), 0u);
}

// Every login record the progression rules can produce is one the client can take.
TEST(ClientLimits, LoginRecordAtEveryLevel) {
  for (int level = 1; level <= kMaxLevel; ++level) {
    // Fields not set below keep their defaults, so this also holds the defaults of PlayerRecord to
    // the client's limits.
    PlayerRecord p;
    p.id = 1;
    p.level = static_cast<int16_t>(level);
    p.expNeeded = expNeeded(level);
    // The most experience a player can hold before the next level, the nearest a normal record
    // comes to the needed amount.
    p.exp = p.expNeeded - 1;
    p.ladder = videoLadder(ladderLength(level));
    p.autoSpinLevels = autoSpinUnlockLevels();
    SCOPED_TRACE(level);
    expectClientCanTakeRecord(buildPlayerRecord(p, 30));
  }
}

TEST(ClientLimits, DerivedLaddersMatchTheClientDefaults) {
  // With the chosen divisors the client derives its pre-login classic and four-row ladders.
  const int32_t classic[] = {2500, 5000, 12500, 25000, 50000, 100000, 125000, 250000, 500000, 1000000, 1250000};
  const int32_t fourRow[] = {2000, 4000, 10000, 20000, 40000, 80000, 100000, 200000, 400000, 800000, 1000000};
  const auto& v = fullVideoLadder();
  ASSERT_EQ(v.size(), 11u);
  for (size_t i = 0; i < v.size(); ++i) {
    // The integer division comes first, as in the four-row line below, and the order matters
    // because it drops any remainder. The first bet has to give 250 here and 20 there: 250 * 10 =
    // 2500 and 20 * 100 = 2000.
    EXPECT_EQ(v[i] / kClassicDivisor * 10, classic[i]);
    EXPECT_EQ(v[i] / kFourRowDivisor * 100, fourRow[i]);
  }
}

// Each starting state is level, experience and ladder length. Experience is what has been gathered
// within the level, not a lifetime sum.
TEST(Rules, ExperienceRaisesLevelsAndNeverLowersThem) {
  struct Case {
    Progress before;
    int64_t exp;
    int level;
    int64_t expAfter;
    bool rose;
    int64_t reward;
  };
  // In the third case 500 + 2600 = 3100; level 1 takes 1000 and level 2 takes 2000, which leaves
  // 100 at level 3 and pays both rewards. At the top level experience stops at the needed amount,
  // the surplus is dropped and nothing more is paid.
  const Case cases[] = {
      {{1, 0, 5}, 999, 1, 999, false, 0},
      {{1, 0, 5}, 1000, 2, 0, true, 2500},
      {{1, 500, 5}, 2600, 3, 100, true, 2500 + 5000},  // two levels at once
      {{kMaxLevel, 0, 11}, 1000000, kMaxLevel, expNeeded(kMaxLevel), false, 0},
      {{38, 0, 11}, 10000000, kMaxLevel, expNeeded(kMaxLevel), true, levelUpReward(kMaxLevel)},
      {{5, 10, 6}, -50, 5, 10, false, 0},  // negative experience is ignored
  };
  for (const Case& c : cases) {
    ProgressChange ch = addExperience(c.before, c.exp);
    EXPECT_EQ(ch.after.level, c.level);
    EXPECT_EQ(ch.after.exp, c.expAfter);
    EXPECT_EQ(ch.levelRose, c.rose);
    EXPECT_EQ(ch.reward, c.reward);
    EXPECT_GE(ch.after.level, c.before.level);
    EXPECT_GE(ch.after.ladder, c.before.ladder);
  }
}

TEST(Rules, LadderOnlyGrows) {
  int prev = 0;
  for (int level = 1; level <= kMaxLevel; ++level) {
    int len = ladderLength(level);
    EXPECT_GE(len, prev);
    EXPECT_GE(len, 1);
    EXPECT_LE(len, 11);
    prev = len;
  }
  // A ladder already longer than the level's (granted earlier) is kept.
  ProgressChange ch = addExperience({2, 0, 9}, 10);
  // Ten experience does not raise level 2, and the nine entries must not shrink to that level's
  // own length.
  EXPECT_EQ(ch.after.ladder, 9);
  EXPECT_FALSE(ch.ladderGrew);
  ch = addExperience({3, 0, 5}, 3000);  // to level 4: 6 entries
  EXPECT_TRUE(ch.ladderGrew);
  EXPECT_EQ(ch.after.ladder, 6);
}

// The fields are filled for all features at once, and each feature stores only its own. The
// comparison is therefore made on the block encoded again, not on the entries, which may differ in
// fields that were not stored.
TEST(Replies, StoredResumeBlocksReadBackOnlyWhenExact) {
  MachineEntry f1;
  f1.feature = 1;
  f1.total = 77;
  f1.selected.assign(20, 0);
  f1.selected[3] = 20;
  f1.chips = {1, 2};
  f1.stageReached = true;
  // 7 has no resume data and 200 is an unknown number; both must still survive the round trip.
  for (uint8_t feature : {0, 1, 2, 3, 4, 5, 6, 7, 200}) {
    MachineEntry src = f1;
    src.feature = feature;
    src.choices = {4, 3, 2, 1};
    src.choice = 9;
    src.freeSpinsRunning = true;
    src.freeSpinsLeft = 5;
    src.boatmanScore = -7;
    src.gifts = {6};
    Bytes block = encodeResume(src);
    MachineEntry back;
    ASSERT_TRUE(decodeResume(feature, block, back)) << int(feature);
    EXPECT_EQ(encodeResume(back), block) << int(feature);
    // An empty block has no last byte to take off, and end() - 1 would be invalid on it.
    if (!block.empty()) {
      Bytes shorter(block.begin(), block.end() - 1);
      EXPECT_FALSE(decodeResume(feature, shorter, back)) << int(feature);
    }
    // The added byte is refused even after an empty block, so stray data is never silently
    // skipped.
    Bytes longer = block;
    longer.push_back(0);
    EXPECT_FALSE(decodeResume(feature, longer, back)) << int(feature);
  }
}

// A stored state carries the running total and the taken items after its
// block; one stored before them (the block alone) still reads.
TEST(Replies, StoredResumeKeepsTheTotalAndTakenItemsAndReadsOldStates) {
  for (uint8_t feature : {1, 2, 3, 5, 6}) {
    MachineEntry src;
    src.feature = feature;
    src.total = 123456;
    src.taken = {0, 1, 1, 0, 0};
    src.selected.assign(20, 0);
    src.gifts = {1, 2};
    const Bytes stored = encodeStoredResume(src);
    MachineEntry back;
    // The same decoder takes both forms, a block with the total and taken items behind it or the
    // block alone, and must tell them apart by what follows the block.
    ASSERT_TRUE(decodeResume(feature, stored, back)) << int(feature);
    EXPECT_EQ(back.total, 123456) << int(feature);
    EXPECT_EQ(back.taken, src.taken) << int(feature);
    EXPECT_EQ(encodeStoredResume(back), stored) << int(feature);
    // One byte short is neither a bare block nor a complete state, so it must not be taken for an
    // old one with the rest ignored.
    Bytes cut(stored.begin(), stored.end() - 1);
    EXPECT_FALSE(decodeResume(feature, cut, back)) << "a cut state is refused, feature " << int(feature);

    // A fresh entry, because back already holds taken items and would hide whether the old form
    // really leaves them empty.
    MachineEntry old;
    ASSERT_TRUE(decodeResume(feature, encodeResume(src), old)) << int(feature);
    EXPECT_TRUE(old.taken.empty()) << int(feature);
  }
}
