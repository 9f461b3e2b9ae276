// Spin results pinned bit for bit: line evaluation against a plain reference
// evaluator on many boards of every machine, and checksums over everything
// play, playRound, simulate and the seeded generator give for fixed seeds.
// The checksums were taken before the evaluation was made table-driven; a
// change to any pay, mask, feature or draw shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "server/slot/Simulation.h"
#include "server/slot/Slot.h"
#include "server/slot/VideoFeatures.h"

using namespace gameserver::slot;

namespace {

// Running FNV-1a checksum. Each value is widened to 64 bits and fed as eight bytes, lowest first,
// so the result does not depend on the host's byte order. It does depend on the order of the add
// calls: swapping two of them changes the checksums below.
struct Hash {
  uint64_t h = 1469598103934665603ULL;  // FNV-1a
  void add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ULL;
    }
  }
  // Hashes the bit pattern rather than the number, so a difference in the last bit of a sum shows,
  // and 0.0 and -0.0 count as different.
  void addDouble(double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    add(bits);
  }
};

// The rules of a line, written out plainly: blood moon, vampire reels, wilds,
// blockers, the all-wild run paying as icon 0, the column multiplier.
struct RefLines {
  std::vector<uint8_t> wins, masks;
  int64_t pay = 0;
  int multiplied = 0;  // lines whose pay a column multiplier raised
};

// Works on a copy of the board in a fixed order: moon substitution first, then vampire reels on
// the substituted icons, then each line from its first cell. A reel of 3s under the moon therefore
// counts as a vampire reel. wins and masks get one entry per line, left at 0 for a line that does
// not pay.
RefLines refEvaluate(const MachineDef& m, const Cells& raw, const std::vector<LineCells>& lines, bool freeSpin) {
  Cells cells = raw;
  if (m.bloodMoon) {
    bool moon = false;
    for (int r = 0; r < m.rowsOf(4); ++r) moon = moon || raw[static_cast<size_t>(5 * r + 4)] == 13;
    for (size_t i = 0; moon && i < cells.size(); ++i)
      if (m.cellUsed(i) && cells[i] == 3) cells[i] = 1;
      else if (m.cellUsed(i) && cells[i] == 4) cells[i] = 2;
  }
  bool vampire[5] = {};
  for (int c = 0; c < 5 && m.vampireReels; ++c) {
    // Starting from the row count keeps a column with no rows from passing as a vampire reel,
    // since the loop below would then have nothing to disprove.
    vampire[c] = m.rowsOf(c) > 0;
    for (int r = 0; r < m.rowsOf(c); ++r) vampire[c] = vampire[c] && cells[static_cast<size_t>(5 * r + c)] == 1;
  }
  // The free-spin list replaces the base list rather than adding to it; a machine that leaves it
  // empty keeps its base wilds in free spins.
  const std::vector<uint8_t>& wilds = freeSpin && !m.freeSpinWilds.empty() ? m.freeSpinWilds : m.wilds;
  auto isWild = [&](uint8_t ic) { return std::find(wilds.begin(), wilds.end(), ic) != wilds.end(); };
  // Tested before the wild check, so a blocker or the bonus icon stops the line even if it is also
  // listed as wild. The range test also keeps the pay table from being indexed by an unknown icon.
  auto ends = [&](uint8_t ic) {
    return ic >= kIconCount || ic == kBonusIcon || std::find(m.blockers.begin(), m.blockers.end(), ic) != m.blockers.end();
  };
  RefLines out;
  out.wins.assign(lines.size(), 0);
  out.masks.assign(lines.size(), 0);
  for (size_t k = 0; k < lines.size(); ++k) {
    // symbol stays -1 until the first icon that is not wild; wildRun counts just the wilds before
    // it, while run counts every matched cell. With 0 as the wild, icons 0, 4, 0, 4, 9 give
    // wildRun 1, symbol 4 and run 4.
    int symbol = -1, run = 0, wildRun = 0;
    for (size_t i = 0; i < 5; ++i) {
      const uint8_t cell = lines[k].cells[i], ic = cells[cell];
      if (ends(ic)) break;
      if (isWild(ic) || vampire[cell % 5]) {
        if (symbol < 0) ++wildRun;
        ++run;
      } else if (symbol < 0 || ic == symbol) {
        symbol = ic;
        ++run;
      } else {
        break;
      }
    }
    // Leading wilds can pay on their own as icon 0 or as part of the symbol's run, and the better
    // one counts. For 0, 0, 0, 11, 2 with 0 wild, three 0s compete with four 11s; if the 0s pay
    // more, length is 3 and the mask 0x07. A tie goes to the symbol's run, which marks more cells.
    const int64_t wildPay = m.pays[0][static_cast<size_t>(wildRun)];
    const int64_t symbolPay = symbol >= 0 ? m.pays[static_cast<size_t>(symbol)][static_cast<size_t>(run)] : 0;
    const int length = symbolPay >= wildPay ? run : wildRun;
    int64_t pay = std::max(symbolPay, wildPay);
    if (pay <= 0) continue;
    if (m.columnMultiplier) {
      // The largest column number plus one among the icon 0 cells of the paid run, not their sum
      // or product: 0s in columns 1 and 3 give 4. A 0 in column 0 gives 1 and so is not counted in
      // multiplied. The column comes from the cell, not from the position in the line, so lines
      // read from the right use the same factors.
      int mult = 1;
      for (int i = 0; i < length; ++i) {
        const uint8_t cell = lines[k].cells[static_cast<size_t>(i)];
        if (cells[cell] == 0) mult = std::max(mult, cell % 5 + 1);
      }
      if (mult > 1) ++out.multiplied;
      pay *= mult;
    }
    out.wins[k] = 1;
    // Bit i stands for the line's i-th cell in reading order: length 3 gives 0x07. On a reverse
    // line bit 0 is therefore the cell the line starts from at the right.
    out.masks[k] = static_cast<uint8_t>((1u << length) - 1);
    out.pay += pay;
  }
  return out;
}

// Boards of every kind: icons drawn from all fourteen, or from a few per
// board so that long runs, wild runs, blockers, moons and vampire reels come often.
Cells randomBoard(const MachineDef& m, SeededRandom& rng, bool few) {
  // Drawn even when few is false. Skipping these four draws would shift the generator for
  // everything after it, and with it the pinned spin and round checksums. The pool may hold
  // duplicates.
  uint8_t pool[4];
  for (uint8_t& p : pool) p = static_cast<uint8_t>(rng.below(kIconCount));
  Cells c{};
  for (size_t i = 0; i < c.size(); ++i)
    if (m.cellUsed(i)) c[i] = few ? pool[rng.below(4)] : static_cast<uint8_t>(rng.below(kIconCount));
  return c;
}

// Takes anything with wins, masks and pay. Sizes go in ahead of the contents, so a value moving
// from one list to the other cannot leave the same byte sequence.
template <class L>
void addLines(Hash& h, const L& l) {
  h.add(l.wins.size());
  for (size_t k = 0; k < l.wins.size(); ++k) h.add(l.wins[k]);
  h.add(l.masks.size());
  for (size_t k = 0; k < l.masks.size(); ++k) h.add(l.masks[k]);
  h.add(static_cast<uint64_t>(l.pay));
}

// The fields and their order are part of the pinned values: adding, dropping or moving one changes
// the spins and rounds checksums of every machine even when play itself is unchanged.
void addOutcome(Hash& h, const Outcome& o) {
  h.add(static_cast<uint64_t>(o.machine));
  h.add(o.freeSpin);
  for (uint8_t c : o.cells) h.add(c);
  addLines(h, o.lines);
  h.add(o.steps.size());
  for (const CascadeStep& s : o.steps) {
    for (uint8_t c : s.cells) h.add(c);
    h.add(s.masks.size());
    for (size_t k = 0; k < s.masks.size(); ++k) h.add(s.masks[k]);
    h.add(static_cast<uint64_t>(s.amount));
  }
  addLines(h, o.reverse);
  h.add(o.wildReward.size());
  // Packs the pair into one number without overlap, as icons are far below 256: cell 7 with icon 3
  // gives 1795. The two lines below pack flags the same way, the first flag worth 2 and the second
  // 1.
  for (const auto& [cell, icon] : o.wildReward) h.add(cell * 256u + icon);
  for (size_t c = 0; c < 5; ++c) h.add(o.bigWild[c] * 2u + o.vampireReel[c]);
  for (size_t i = 0; i < 20; ++i) h.add(o.ninjaCells[i] * 2u + o.cloneCells[i]);
  h.add(static_cast<uint64_t>(o.bonusCount));
  h.add(static_cast<uint64_t>(o.freeSpinsAwarded));
  h.add(static_cast<uint64_t>(o.pumpkins));
  h.add(static_cast<uint64_t>(o.linePay));
  h.add(static_cast<uint64_t>(o.scatterPay));
  h.add(static_cast<uint64_t>(o.win));
}

void addFigures(Hash& h, const SimFigures& f) {
  for (long long v : {f.rounds, f.hits, f.features, f.freeSpins, f.jackpots}) h.add(static_cast<uint64_t>(v));
  for (double d : {f.staked, f.baseWon, f.freeWon, f.maxX, f.jackpotWon, f.jackpotOwed, f.sumX, f.sumX2}) h.addDouble(d);
  for (const auto& [cents, n] : f.winCents) {
    h.add(static_cast<uint64_t>(cents));
    h.add(static_cast<uint64_t>(n));
  }
  for (const SimPoint& p : f.curve) {
    h.add(static_cast<uint64_t>(p.rounds));
    h.addDouble(p.rtp);
    h.addDouble(p.halfWidth95);
  }
}

// Fixed width, 16 digits with leading zeros, so a failed comparison prints both checksums in the
// form the pins are written in.
std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

TEST(SpinPinned, LinesMatchTheReferenceOnRandomBoardsOfEveryMachine) {
  for (const MachineDef* m : allMachines()) {
    SeededRandom rng(static_cast<uint64_t>(m->index) + 77);
    long long paying = 0, multiplied = 0, moonWins = 0, vampireWins = 0, wildOnly = 0;
    for (int n = 0; n < 8000; ++n) {
      // Odd boards draw from a pool of at most four icons, even ones from the whole range. Both
      // evaluators get the same raw board, so each has to apply the moon and the vampire reels
      // itself.
      const Cells board = randomBoard(*m, rng, n % 2 == 1);
      for (bool freeSpin : {false, true}) {
        for (const std::vector<LineCells>* lines : {&m->lines, &m->reverseLines}) {
          if (lines->empty()) continue;
          const RefLines want = refEvaluate(*m, board, *lines, freeSpin);
          const LineResult got = evaluateLines(*m, board, *lines, freeSpin);
          ASSERT_EQ(got.pay, want.pay) << m->name << " board " << n << (freeSpin ? " free" : "");
          // The sizes are asserted before the loop indexes got by the reference's line count; a
          // shorter result stops the test here instead of being read past its end.
          ASSERT_EQ(got.wins.size(), want.wins.size()) << m->name;
          ASSERT_EQ(got.masks.size(), want.masks.size()) << m->name;
          for (size_t k = 0; k < want.wins.size(); ++k) {
            ASSERT_EQ(got.wins[k], want.wins[k]) << m->name << " board " << n << " line " << k;
            ASSERT_EQ(got.masks[k], want.masks[k]) << m->name << " board " << n << " line " << k;
          }
          if (want.pay > 0) ++paying;
          multiplied += want.multiplied;
          // Looked up again on the raw board because the reference does not report it. This and
          // the counters around it only prove coverage; they take no part in the comparison.
          bool moon = false;
          for (int r = 0; r < m->rowsOf(4); ++r) moon = moon || board[static_cast<size_t>(5 * r + 4)] == 13;
          if (m->bloodMoon && moon && want.pay > 0) ++moonWins;
          if (want.pay > 0 && vampireReels(*m, board) != std::array<bool, 5>{}) ++vampireWins;
          for (size_t k = 0; k < want.masks.size(); ++k)
            if (want.wins[k] && board[(*lines)[k].cells[0]] == 0 && board[(*lines)[k].cells[1]] == 0 &&
                board[(*lines)[k].cells[2]] == 0)
              ++wildOnly;
        }
      }
    }
    // The boards reach what each machine has.
    EXPECT_GT(paying, 1000) << m->name;
    EXPECT_GT(wildOnly, 0) << m->name;
    if (m->columnMultiplier) { EXPECT_GT(multiplied, 100) << m->name; }
    if (m->bloodMoon) { EXPECT_GT(moonWins, 100) << m->name; }
    if (m->vampireReels) { EXPECT_GT(vampireWins, 10) << m->name; }
  }
}

// One generator runs through the drawn spins, the forced spins and then the rounds, while simulate
// gets a seed of its own. A change in how many numbers play draws thus moves the rounds checksum
// too; if spins still match and rounds do not, look at playRound first.
TEST(SpinPinned, PlayedSpinsRoundsAndFiguresKeepTheirChecksums) {
  struct Pin {
    int machine;
    uint64_t spins, rounds, figures;
  };
  const Pin pins[] = {
      {0, 0x67bef315c088e8e8ULL, 0x3568f5ae2ef558dfULL, 0x9e001c33cc16b4cfULL},
      {1, 0x863bd5ab31db3902ULL, 0x3c3b47d468687ffaULL, 0xe27fadfabfa703b7ULL},
      {2, 0x301fe976ada22322ULL, 0x9bd3620ff3690b51ULL, 0xcbe1be0a1d976ca3ULL},
      {3, 0x22c0e4887d91737eULL, 0x383578390873c02eULL, 0x242b9c06b8732f23ULL},
      {5, 0x9fc694d61efffdbbULL, 0xf74980c13e7d75f0ULL, 0x65a86f81eb89d79fULL},
      {6, 0xc59589a29a9d73deULL, 0xee2e80cc64be82e2ULL, 0x4fbaee4de7ecb72bULL},
      {7, 0x3d52d224d34b3d9bULL, 0xd59b5d5e06bcabbcULL, 0xd350ea9ee9e7f36bULL},
      {8, 0x251e03957dec642dULL, 0xd28d594ebaee254aULL, 0x1aa5726f88ec7d47ULL},
  };
  for (const Pin& pin : pins) {
    const MachineDef& m = *machineByIndex(pin.machine);
    SeededRandom rng(static_cast<uint64_t>(pin.machine) * 7919 + 3);
    Hash spins;
    long long cascades = 0, wildRewards = 0, bigWilds = 0, vampires = 0, clones = 0, pumpkins = 0, reverse = 0,
              awarded = 0;
    // Each outcome is hashed and counted in one place. The counters are checked further down, so
    // that a matching checksum cannot come from spins that missed a feature the machine has.
    auto note = [&](const Outcome& o) {
      addOutcome(spins, o);
      cascades += o.steps.size() > 1;
      wildRewards += !o.wildReward.empty();
      bigWilds += o.bigWild != std::array<bool, 5>{};
      vampires += o.reelFeature();
      clones += o.cloneCells != std::array<uint8_t, 20>{};
      pumpkins += o.pumpkins;
      reverse += o.reverse.pay > 0;
      awarded += o.freeSpinsAwarded;
    };
    for (int n = 0; n < 6000; ++n) {
      note(play(m, 2500, false, rng));
      note(play(m, 2500, true, rng));
    }
    // Forced outcomes: the test server's bonus trigger, wild reward, big
    // wilds and whole boards, on paid and free spins.
    for (int n = 0; n < 1500; ++n) {
      for (bool freeSpin : {false, true}) {
        // The remainder of n by 4 picks the case: 0 forces the bonus trigger, 1 a wild reward on a
        // given board, 2 big wilds, 3 a given board alone. n = 5, for instance, is a wild reward
        // on a board of the full icon range. The board is drawn even when useCells is false, which
        // keeps the draws per pass the same.
        Forced f;
        f.bonusTrigger = n % 4 == 0;
        f.wildReward = n % 4 == 1;
        f.bigWilds = n % 4 == 2;
        f.useCells = n % 2 == 1;
        f.cells = randomBoard(m, rng, n % 3 == 0);
        note(play(m, 500, freeSpin, rng, &f));
      }
    }
    if (m.cascade) { EXPECT_GT(cascades, 100) << m.name; }
    if (m.wildReward) { EXPECT_GT(wildRewards, 100) << m.name; }
    if (m.bigWildOdds) { EXPECT_GT(bigWilds, 100) << m.name; }
    if (m.vampireReels) { EXPECT_GT(vampires, 10) << m.name; }
    if (m.ninjaClones) { EXPECT_GT(clones, 100) << m.name; }
    if (m.pumpkins) { EXPECT_GT(pumpkins, 100) << m.name; }
    if (!m.reverseLines.empty()) { EXPECT_GT(reverse, 100) << m.name; }
    if (m.classicList) { EXPECT_GT(awarded, 0) << m.name; }

    Hash rounds;
    std::set<int> kinds;
    for (int n = 0; n < 6000; ++n) {
      const RoundResult r = playRound(m, 1000, rng);
      addOutcome(rounds, r.paid);
      rounds.add(static_cast<uint64_t>(r.freeWon));
      rounds.add(static_cast<uint64_t>(r.freeSpins));
      rounds.add(r.feature * 256u + r.kind);
      if (r.kind) kinds.insert(r.kind);
    }
    if (hasSelector(m)) { EXPECT_EQ(kinds.size(), 4u) << m.name << ": every kind of box picked"; }

    Hash figures;
    // Runs with one and with two threads go into the same checksum, so the pin fixes the figures
    // of both but does not require them to be equal.
    for (int threads : {1, 2}) {
      SimOptions o;
      o.threads = threads;
      o.curvePoints = 8;
      addFigures(figures, simulate(m, 2500, 5000, 41 + static_cast<uint64_t>(pin.machine), o));
    }
    EXPECT_EQ(hex(spins.h), hex(pin.spins)) << m.name << " spins";
    EXPECT_EQ(hex(rounds.h), hex(pin.rounds)) << m.name << " rounds";
    EXPECT_EQ(hex(figures.h), hex(pin.figures)) << m.name << " figures";
  }
}

TEST(SpinPinned, SeededStreamKeepsItsDraws) {
  SeededRandom rng(12345);
  Hash h;
  const uint32_t bounds[] = {1, 2, 3, 4, 25, 30, 47, 61, 50000, 1u << 20, 0x80000001u, 0xFFFFFFFFu};
  for (int n = 0; n < 2000; ++n)
    for (uint32_t b : bounds) {
      const uint32_t v = rng.below(b);
      ASSERT_LT(v, b);
      h.add(v);
    }
  // One raw value after the 24000 bounded draws pins the generator's position as well: a version
  // of below that returned the same values but consumed more or fewer raw numbers would differ
  // here.
  h.add(rng.next());
  SeededRandom jumped(12345);
  jumped.jump();
  h.add(jumped.next());
  EXPECT_EQ(hex(h.h), hex(0x37c6337392684818ULL));
}

TEST(SpinPinned, DrawingSeveralBoundsAtOnceGivesTheDrawsOneByOne) {
  // Bounds that change between calls, and the extremes of the range.
  const std::vector<std::array<uint32_t, 5>> rounds = {
      {53, 53, 53, 53, 53},           {53, 56, 53, 57, 54},          {1, 2, 3, 4, 5},
      {0xFFFFFFFFu, 0x80000001u, 0x80000000u, 7, 1}, {61, 61, 61, 61, 61}, {3, 1u << 31, 99991, 65536, 2}};
  // Three generators with one seed, not reset between rounds. If either form of belowEach used up
  // a different amount of the stream than five single calls, the later rounds would drift apart
  // even where the current one agrees.
  SeededRandom each(99), single(99), inverted(99);
  for (int n = 0; n < 3000; ++n) {
    const std::array<uint32_t, 5>& bounds = rounds[static_cast<size_t>(n) % rounds.size()];
    std::array<uint32_t, 5> got{}, viaInverse{};
    std::array<Bound, 5> withInverse;
    for (size_t i = 0; i < 5; ++i) withInverse[i] = Bound(bounds[i]);
    each.belowEach(bounds.data(), got.data(), 5);
    inverted.belowEach(withInverse.data(), viaInverse.data(), 5);
    for (size_t i = 0; i < 5; ++i) {
      ASSERT_EQ(got[i], single.below(bounds[i])) << "round " << n << " bound " << bounds[i];
      ASSERT_EQ(viaInverse[i], got[i]) << "round " << n << " bound " << bounds[i];
    }
  }
  // A zero bound is refused wherever it stands in the list, here after a valid one. Bound(0)
  // itself can be built; the exception comes only when it is drawn with.
  const uint32_t none[2] = {5, 0};
  uint32_t out[2];
  EXPECT_THROW(each.belowEach(none, out, 2), std::invalid_argument);
  const Bound noBounds[2] = {Bound(5), Bound(0)};
  EXPECT_THROW(each.belowEach(noBounds, out, 2), std::invalid_argument);
}

TEST(SpinPinned, ReciprocalRemaindersAreTheDivisionsOwn) {
  // Bounds and values sit on both sides of the edges where a reciprocal could be off by one:
  // against 53, the values 52, 53 and 54 must give 52, 0 and 1. The random values afterwards are
  // the upper 32 bits of each raw draw.
  const uint32_t bounds[] = {1, 2, 3, 7, 25, 53, 61, 99991, 65536, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
  const uint32_t values[] = {0, 1, 2, 52, 53, 54, 65535, 65536, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  for (uint32_t b : bounds) {
    const Bound bound(b);
    for (uint32_t v : values) ASSERT_EQ(bound.remainder(v), v % b) << v << " % " << b;
    SeededRandom rng(b);
    for (int n = 0; n < 2000; ++n) {
      const uint32_t v = static_cast<uint32_t>(rng.next() >> 32);
      ASSERT_EQ(bound.remainder(v), v % b) << v << " % " << b;
    }
  }
}
