/*
 * Decides when a paid spin opens a box selector, lays out its four boxes, translates box numbers
 * and commands, and can play a whole round at once. playRoundWith joins these steps: the paid
 * spin, then the board, the box and what lies behind it, all drawn from one Random. The order of
 * the draws is therefore part of the result, and moving one changes what a given random sequence
 * yields.
 */
#include "server/slot/VideoFeatures.h"

#include <stdexcept>

#include "server/slot/MiniGames.h"

namespace gameserver::slot {

bool hasSelector(const MachineDef& m) {
  if (m.classicList) return false;
  for (uint8_t c : m.selectorCounts)
    if (c > 0) return true;
  return false;
}

bool triggersSelector(const MachineDef& m, const Outcome& o) { return hasSelector(m) && !o.freeSpin && o.bonusCount >= 3; }

MiniGameSwitches miniGamesOf(const MachineDef& m) {
  if (m.classicList || m.index < 0 || m.index > 3) return MiniGameSwitches{};
  return kMiniGameOn[static_cast<size_t>(m.index)];
}

SelectorBoard drawBoard(const MachineDef& m, Random& rng, const MiniGameSwitches& on) {
  SelectorBoard b;
  b.counts = m.selectorCounts;
  // Shuffles from the last box down; below(i + 1) may return i itself, which leaves that box in
  // place.
  for (size_t i = 3; i > 0; --i) std::swap(b.counts[i], b.counts[rng.below(static_cast<uint32_t>(i + 1))]);
  b.kinds.fill(kKindFreeSpins);
  if (!on[0] && !on[1] && !on[2]) return b;  // the same draws as before any mini-game
  std::array<uint8_t, 4> kinds{1, 2, 3, kKindFreeSpins};
  // The kinds are shuffled apart from the counts. With kinds {2, 4, 1, 3} and just kind 1 switched
  // on, box 2 becomes the mini-game with count 0 and the others keep their free spins.
  for (size_t i = 3; i > 0; --i) std::swap(kinds[i], kinds[rng.below(static_cast<uint32_t>(i + 1))]);
  for (size_t i = 0; i < 4; ++i)
    if (kinds[i] != kKindFreeSpins && on[kinds[i] - 1u]) {
      b.kinds[i] = kinds[i];
      b.counts[i] = 0;
    }
  return b;
}

SelectorBoard drawBoard(const MachineDef& m, Random& rng) { return drawBoard(m, rng, miniGamesOf(m)); }

SelectorBoard boardOf(const MachineDef& m, const std::array<uint8_t, 4>& kinds) {
  SelectorBoard b;
  b.kinds = kinds;
  // Nothing is shuffled here: box i takes the machine's count at i.
  for (size_t i = 0; i < 4; ++i) b.counts[i] = kinds[i] == kKindFreeSpins ? m.selectorCounts[i] : 0;
  return b;
}

int16_t selectorCommand(int machine) {
  static const int16_t ids[] = {13, 20, 32, 40};
  if (machine < 0 || machine > 3) throw std::invalid_argument("no selector on that machine");
  return ids[machine];
}

int selectorMachine(int16_t command) {
  switch (command) {
    case 13:
      return 0;
    case 20:
      return 1;
    case 32:
      return 2;
    case 40:
      return 3;
    default:
      return -1;
  }
}

// On video 0, box 4 gives index 3 and box 0 is refused; on video 2, box 0 gives index 0 and box 4
// is refused.
std::optional<int> boxIndex(int machine, int box) {
  int first = machine == 0 || machine == 1 ? 1 : 0;
  if (box < first || box > first + 3) return std::nullopt;
  return box - first;
}

uint8_t boxNumber(int machine, int index) { return static_cast<uint8_t>(index + (machine == 0 || machine == 1 ? 1 : 0)); }

Bytes buildPickReply(int machine, uint8_t box, uint8_t kind, uint8_t count) {
  ReplyWriter w(selectorCommand(machine));
  w.putChar(box).putChar(kind).putChar(machine == 2 ? 0 : count);
  return w.finish();
}

namespace {

// `on` null: the machine's own switches, looked up only when a selector opens.
RoundResult playRoundWith(const MachineDef& m, int64_t bet, Random& rng, const MiniGameSwitches* on) {
  RoundResult r;
  playInto(r.paid, m, bet, false, rng);
  int spins = 0;
  // Free spins awarded by the paid spin itself come first: no board is drawn then, and kind stays
  // 0.
  if (r.paid.freeSpinsAwarded > 0) {
    spins = r.paid.freeSpinsAwarded;
  } else if (triggersSelector(m, r.paid)) {
    SelectorBoard b = drawBoard(m, rng, on ? *on : miniGamesOf(m));
    const size_t box = rng.below(4);
    r.kind = b.kinds[box];
    spins = b.counts[box];
    // A mini-game replaces the free spins, so the round ends here with freeSpins still 0.
    if (r.kind != kKindFreeSpins) {
      r.feature = true;
      r.freeWon = playMiniGameToEnd(m.index, r.kind, bet, rng);
      return r;
    }
  }
  r.feature = spins > 0;
  for (int k = 0; k < spins; ++k) {
    // Just the win is taken from a free spin; further spins it awards do not lengthen this loop.
    r.freeWon += play(m, bet, true, rng).win;
    ++r.freeSpins;
  }
  return r;
}

}  // namespace

RoundResult playRound(const MachineDef& m, int64_t bet, Random& rng) { return playRoundWith(m, bet, rng, nullptr); }

RoundResult playRound(const MachineDef& m, int64_t bet, Random& rng, const MiniGameSwitches& on) {
  return playRoundWith(m, bet, rng, &on);
}

}  // namespace gameserver::slot
