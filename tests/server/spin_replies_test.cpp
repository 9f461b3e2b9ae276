// Spin replies 12 and 1002 byte for byte, and read back the way the client reads them.
#include <gtest/gtest.h>

#include "server/slot/SpinReplies.h"

using namespace gameserver;
using namespace gameserver::slot;

namespace {

// Independent byte builder for the expected messages.
struct Expect {
  // Holds the body only. message() adds the four header bytes, so a test writes fields in wire
  // order and never counts the length itself.
  Bytes b;
  Expect& c(uint8_t v) { b.push_back(v); return *this; }
  // High byte first, which is the order the whole message uses: s(1002) gives 0x03, 0xEA. The
  // casts keep only the low eight bits of each half.
  Expect& s(int16_t v) { c(static_cast<uint8_t>(v >> 8)).c(static_cast<uint8_t>(v)); return *this; }
  // Two 16-bit halves, upper half first: 1234 is 0x000004D2 and becomes 00 00 04 D2.
  Expect& i(int32_t v) { return s(static_cast<int16_t>(v >> 16)).s(static_cast<int16_t>(v & 0xffff)); }
  Expect& rep(uint8_t v, size_t n) { b.insert(b.end(), n, v); return *this; }
  Expect& seq(uint8_t from, size_t n) { for (size_t k = 0; k < n; ++k) c(static_cast<uint8_t>(from + k)); return *this; }
  // The length field counts itself and the command as well as the body, hence the + 4. A body of
  // 91 bytes gives 95, sent as 00 5F, with the command in the next two bytes. The header goes into
  // a fresh Expect, so b stays as it was.
  Bytes message(int16_t command) const {
    Expect m;
    m.s(static_cast<int16_t>(b.size() + 4)).s(command);
    m.b.insert(m.b.end(), b.begin(), b.end());
    return m.b;
  }
};

const MachineDef& machine(int index) { return *machineByIndex(index); }

Outcome sample(const MachineDef& m, int64_t win) {
  Outcome o = losingOutcome(m);
  for (size_t k = 0; k < o.cells.size(); ++k) o.cells[k] = m.cellUsed(k) ? static_cast<uint8_t>(k % 12) : 0;
  o.win = win;
  o.lines.wins[0] = 1;
  o.lines.masks[0] = 0x1F;
  return o;
}

}  // namespace

TEST(SpinReplyWire, VideoResultWithoutFeature) {
  const MachineDef& m = machine(3);
  Bytes got = buildVideoSpin(m, sample(m, 1234), SpinView{});
  Expect e;
  e.c(15);
  // Expects all 15 cells of this machine to be in use. Cells 12, 13 and 14 wrap round to 0, 1 and
  // 2, as in sample().
  for (uint8_t k = 0; k < 15; ++k) e.c(k % 12);
  // Each list has its own count byte in front: 30 win flags with only the first set, then 30 masks
  // with only the first filled.
  e.c(30).c(1).rep(0, 29).c(30).c(0x1F).rep(0, 29);
  e.i(1234).c(0).c(7).c(0).i(0).c(0).c(0);  // win, not pending, feature 7, not running, total, left, no history
  EXPECT_EQ(got, e.message(12));
  EXPECT_EQ(got.size(), 95u);
}

TEST(SpinReplyWire, ChoicesFollowOnlyAPendingFeatureZero) {
  const MachineDef& m = machine(3);
  Outcome o = losingOutcome(m);
  SpinView v;
  // Feature 0 alone must not add the choices. This first message has the same feature with pending
  // still false, so the only difference between the two is the flag and what it brings.
  v.feature = 0;
  Bytes notPending = buildVideoSpin(m, o, v);
  v.pending = true;
  v.choices = {1, 2, 3, 0};
  Bytes pending = buildVideoSpin(m, o, v);
  // Four bytes are the four choices themselves; no count goes before them.
  ASSERT_EQ(pending.size(), notPending.size() + 4);
  // After the matrix, the two line lists, the win and the pending flag come the feature and the choices.
  size_t at = 4 + 16 + 31 + 31 + 4 + 1;
  // The offset comes to 87: header 4, matrix 16, two lists of 31, win 4, flag 1. The feature is at
  // 87 and the choices at 88 to 91.
  EXPECT_EQ(pending[at], 0);
  EXPECT_EQ(Bytes(pending.begin() + static_cast<long>(at) + 1, pending.begin() + static_cast<long>(at) + 5),
            (Bytes{1, 2, 3, 0}));
  ReadSpin a, b;
  // Both lengths must parse, so the reader has to decide from the flag and the feature whether the
  // four choices follow.
  ASSERT_TRUE(readVideoSpin(3, notPending, a));
  ASSERT_TRUE(readVideoSpin(3, pending, b));
  EXPECT_TRUE(b.pending);
}

TEST(SpinReplyWire, WildRewardPairsCarryTheIconsShownFirst) {
  const MachineDef& m = machine(0);
  Outcome o = losingOutcome(m);
  o.cells[7] = 3;
  o.cells[12] = 5;
  // Each pair is a cell and the icon it turns into. The cells keep 3 and 5 in the outcome, so the
  // matrix on the wire still shows the icons from before the change.
  o.wildReward = {{7, 13}, {12, 14}};
  Bytes got = buildVideoSpin(m, o, SpinView{});
  Bytes tail(got.end() - 6, got.end());
  EXPECT_EQ(tail, (Bytes{1, 2, 7, 13, 12, 14}));
  ReadSpin r;
  ASSERT_TRUE(readVideoSpin(0, got, r));
  // The client writes the pair icons into the matrix and keeps the sent ones as the recorded icons.
  EXPECT_EQ(r.matrix[7], 13);
  EXPECT_EQ(r.matrix[12], 14);
  EXPECT_EQ(r.recorded, (std::vector<uint8_t>{3, 5}));
}

TEST(SpinReplyWire, CascadeStepsAndBigWildFlags) {
  const MachineDef& m2 = machine(2);
  Outcome o = losingOutcome(m2);
  // Copied before the first step gets its winning line, so the second step has no line at all. It
  // still carries 150, the same as the round's win.
  CascadeStep second = o.steps[0];
  o.steps[0].masks[4] = 0x07;
  o.steps[0].amount = 150;
  second.amount = 150;
  o.steps.push_back(second);
  o.win = 150;
  Bytes got = buildVideoSpin(m2, o, SpinView{});
  Expect e;
  e.c(2);
  for (int step = 0; step < 2; ++step) {
    e.c(15);
    for (int c = 0; c < 15; ++c) e.c(o.steps[static_cast<size_t>(step)].cells[static_cast<size_t>(c)]);
    e.c(0).c(30);
    for (int l = 0; l < 30; ++l) e.c(step == 0 && l == 4 ? 0x07 : 0);
    e.i(150);
  }
  e.i(150).c(0).c(7).c(0).i(0).c(0).c(0);
  EXPECT_EQ(got, e.message(12));

  o.steps.clear();
  EXPECT_THROW(buildVideoSpin(m2, o, SpinView{}), std::invalid_argument) << "zero steps leave the reels without stops";

  const MachineDef& m1 = machine(1);
  SpinView running;
  running.pending = running.running = true;
  running.feature = 4;
  running.left = 3;
  Bytes withFlags = buildVideoSpin(m1, losingOutcome(m1), running);
  // A running feature on this machine adds six bytes at the very end: a 5 and five zero flags. The
  // plain message below lacks all six, the 5 included.
  EXPECT_EQ(Bytes(withFlags.end() - 6, withFlags.end()), (Bytes{5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(buildVideoSpin(m1, losingOutcome(m1), SpinView{}).size() + 6, withFlags.size());
}

TEST(SpinReplyWire, ClassicResults) {
  SpinView start;
  start.pending = start.running = true;
  start.left = 7;
  start.bonusCount = 4;
  {
    const MachineDef& m = machine(5);
    Bytes got = buildClassicSpin(m, sample(m, 5000), start);
    Expect e;
    e.c(20);
    // All 20 positions are sent even where the machine has no cell; those hold 0, so the client's
    // indexes stay fixed.
    for (size_t k = 0; k < 20; ++k) e.c(m.cellUsed(k) ? static_cast<uint8_t>(k % 12) : 0);
    e.c(50).c(1).rep(0, 49).c(50).c(0x1F).rep(0, 49);
    e.i(5000).c(1).c(1).i(0).c(7);  // win, pending, running, feature total, left
    e.c(4).c(0).i(0);               // bonus count, no vampire reel, no jackpot
    EXPECT_EQ(got, e.message(1002));
  }
  {
    const MachineDef& m = machine(7);
    Bytes plain = buildClassicSpin(m, losingOutcome(m), SpinView{});
    Bytes running = buildClassicSpin(m, losingOutcome(m), start);
    // The lists come after everything else, so 1 + 3 * 20 = 61 more bytes and their count is at
    // index plain.size().
    ASSERT_EQ(running.size(), plain.size() + 61) << "ninja lists: one count, three lists of 20";
    EXPECT_EQ(running[plain.size()], 20);
    EXPECT_EQ(plain.size(), 4u + 21 + 41 + 41 + 4 + 1 + 1 + 4 + 1 + 1 + 1 + 4);
    // The clones: special stops and shadow targets are the cells they took.
    Outcome o = losingOutcome(m);
    o.ninjaCells[2] = 1;
    // One cell inside the grid and the last one, 19, so that a list cut short or shifted by one
    // shows. The same clone cells must come back twice, as special and as shadow.
    o.cloneCells[3] = o.cloneCells[19] = 1;
    ReadSpin r;
    ASSERT_TRUE(readClassicSpin(2, buildClassicSpin(m, o, start), r));
    std::vector<uint8_t> targets(20, 0), ninjas(20, 0);
    targets[3] = targets[19] = 1;
    ninjas[2] = 1;
    EXPECT_EQ(r.special, targets);
    EXPECT_EQ(r.ninja, ninjas);
    EXPECT_EQ(r.shadow, targets);
    EXPECT_FALSE(r.reelFeature);
  }
  {
    // Classic 0: the reel feature flag is set by a vampire reel.
    const MachineDef& m = machine(5);
    Outcome o = losingOutcome(m);
    ReadSpin r;
    ASSERT_TRUE(readClassicSpin(0, buildClassicSpin(m, o, SpinView{}), r));
    EXPECT_FALSE(r.reelFeature);
    o.vampireReel[3] = true;
    ASSERT_TRUE(readClassicSpin(0, buildClassicSpin(m, o, SpinView{}), r));
    EXPECT_TRUE(r.reelFeature);
  }
  {
    const MachineDef& m = machine(8);
    Outcome o = losingOutcome(m);
    o.pumpkins = 2;
    SpinView v;
    v.pumpkinTotal = 19;
    Bytes plain = buildClassicSpin(m, o, v);
    // The tail holds this spin's 2 pumpkins in one byte, then the total of 19 as four bytes.
    EXPECT_EQ(Bytes(plain.end() - 6, plain.end()), (Bytes{0, 2, 0, 0, 0, 19}));
    v.running = v.pending = true;
    v.left = 4;
    o.reverse.wins.assign(40, 0);
    o.reverse.masks.assign(40, 0);
    o.reverse.wins[39] = 1;
    o.reverse.masks[39] = 0x07;
    Bytes running = buildClassicSpin(m, o, v);
    ASSERT_EQ(running.size(), plain.size() + 81) << "free-spin lists on every egypt free spin";
    EXPECT_EQ(running[plain.size()], 40);
    EXPECT_EQ(running[plain.size() + 40], 1);
    EXPECT_EQ(running.back(), 0x07);
    ReadSpin r;
    ASSERT_TRUE(readClassicSpin(3, running, r));
    EXPECT_EQ(r.pumpkinTotal, 19);
  }
}

TEST(SpinReplyWire, ValuesTheClientCannotTakeAreRefused) {
  const MachineDef& v = machine(0);
  Outcome neg = losingOutcome(v);
  neg.win = -1;
  EXPECT_THROW(buildVideoSpin(v, neg, SpinView{}), std::invalid_argument);
  Outcome huge = losingOutcome(v);
  // 2^31 is one more than a signed 32-bit field can hold; a plain cast would have sent a negative
  // win.
  huge.win = int64_t{1} << 31;
  EXPECT_THROW(buildVideoSpin(v, huge, SpinView{}), std::invalid_argument);
  Outcome badCell = losingOutcome(v);
  // Cells run from 0 to 14, so 15 is the first one past the grid.
  badCell.wildReward = {{15, 13}};
  EXPECT_THROW(buildVideoSpin(v, badCell, SpinView{}), std::invalid_argument);
  // The builders are not interchangeable: a video machine is refused by the classic one, and on
  // the next line a classic machine by the video one.
  EXPECT_THROW(buildClassicSpin(v, losingOutcome(v), SpinView{}), std::invalid_argument);
  EXPECT_THROW(buildVideoSpin(machine(6), losingOutcome(machine(6)), SpinView{}), std::invalid_argument);
  // Every machine's not-played answer reads back with the machine's shape.
  for (const MachineDef* m : allMachines()) {
    Bytes b = buildSpin(*m, losingOutcome(*m), SpinView{});
    if (m->classicList) {
      ReadSpin r;
      // The two readers are keyed differently: the classic one takes the position among the
      // classic machines (machine 5 is classic 0), the video one the machine's own index.
      EXPECT_TRUE(readClassicSpin(m->classicIndex, b, r)) << m->name;
      EXPECT_EQ(r.win, 0);
    } else {
      ReadSpin r;
      EXPECT_TRUE(readVideoSpin(m->index, b, r)) << m->name;
      EXPECT_EQ(r.win, 0);
    }
  }
}
