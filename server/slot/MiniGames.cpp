/*
 * Plays the pick-by-pick bonus games behind the video machines' selector boxes. startMiniGame
 * builds a MiniState; for each pick checkPick rules on legality, and playPick hands the state to
 * the handler of the current game, which updates it and returns the coins paid with the reply
 * bytes. Handlers may switch the current game: a board lends the turn to a side game that later
 * returns to it, while a counted game hands over for good. Payments go through one saturating
 * running total that survives those switches. The state is encoded to bytes and decoded again
 * between picks, and resumeEntry describes it for a returning player.
 */
#include "server/slot/MiniGames.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "server/Commands.h"
#include "server/Replies.h"

namespace gameserver::slot {

namespace {

using G = MiniGame;

// Amounts are shares of the triggering bet in percent; the tables are tuned so
// that every kind returns what the free spins behind a box return on its
// machine (server/README.md "Mini-games"), so switching a kind on keeps the
// machine's return.
// `scale` (percent) is each table's tuning of its amounts.
int64_t share(const MiniState& s, int percent, int scale) { return s.bet * percent * scale / 10000; }

// Adds to the running total but stops at the int32 maximum, and returns what was really added so
// that the sum of payments equals the total. With a total of 2147483600, an amount of 100 pays 47.
int32_t addTotal(MiniState& s, int64_t amount) {
  const int64_t t = std::min<int64_t>(int64_t{s.total} + amount, std::numeric_limits<int32_t>::max());
  const int64_t paid = t - s.total;
  s.total = static_cast<int32_t>(t);
  return static_cast<int32_t>(paid);
}

// Index drawn by weight (weights of 0 never come up; at least one is positive).
template <size_t N>
size_t byWeight(Random& rng, const std::array<int, N>& w) {
  int sum = 0;
  for (int x : w) sum += x;
  // Walks the weights with one draw below their sum. For {9, 3, 1} the draw is 0-12: 0-8 gives
  // index 0, 9-11 gives index 1 and 12 gives index 2.
  int r = static_cast<int>(rng.below(static_cast<uint32_t>(sum)));
  for (size_t i = 0; i < N; ++i) {
    if (r < w[i]) return i;
    r -= w[i];
  }
  return N - 1;
}

// The five or so amounts of a table are equally likely; only the kind of result is weighted.
template <size_t N>
int pickAmount(Random& rng, const std::array<int, N>& percents) {
  return percents[rng.below(static_cast<uint32_t>(N))];
}

// Counts untouched entries among the first `count`. Callers ask before marking the item being
// picked, so a result of 1 means this pick takes the last one.
int freeItems(const MiniState& s, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) n += s.taken[static_cast<size_t>(i)] == 0;
  return n;
}

// The wheels' stake label: the bet in units of the smallest video bet.
int16_t wheelUnits(int64_t bet) { return static_cast<int16_t>(std::clamp<int64_t>(bet / 500, 1, 32767)); }

// Labels the bottle wheel shows per stop (1-4) and roulette index (1-8).
constexpr int kBottleLabels[4][8] = {{18000, 15000, 12000, 9000, 7500, 6000, 4500, 3000},
                                     {15000, 12000, 9000, 7500, 6000, 4500, 3000, 1500},
                                     {9750, 6000, 3750, 3000, 2250, 1500, 750, 500},
                                     {13500, 10500, 7500, 6000, 4500, 3000, 1500, 750}};
// The weights add up to 24 and favour the low labels: index 1 comes up once in 24 spins, index 8
// six times in 24.
constexpr std::array<int, 8> kBottleRoulette{1, 1, 2, 2, 3, 4, 5, 6};
// Labels of the witch's wheel per prize (1-3) and wheel index (1-6).
constexpr int kWitchLabels[3][6] = {{15000, 12000, 9750, 4500, 3750, 2250},
                                    {13500, 10500, 7500, 3000, 2250, 1500},
                                    {10000, 4500, 2250, 2000, 1000, 500}};
// The weights add up to 16, so index 6, the smallest label of each prize, comes up 5 times in 16.
constexpr std::array<int, 6> kWitchIndex{1, 1, 2, 3, 4, 5};
constexpr int kWitchHitPercent = 60;
// Multipliers of the navy attack's female wave and the chariot's unicorns.
constexpr std::array<uint8_t, 3> kMultipliers{2, 3, 5};
// Multiplier 2 comes up in 6 of 10 draws, 3 in 3 and 5 in 1, an average of 2.6.
constexpr std::array<int, 3> kMultiplierWeights{6, 3, 1};

void putTotal(ReplyWriter& w, const MiniState& s) { w.putInt(s.total); }

// ---- the board games: pick coins, the side game once, or the end ----

struct BoardTable {
  int items;
  std::array<int, 3> weights;  // coins, end, side game
  std::array<int, 5> coins;
  int scale;
};
// Video 0 captain's drink, video 1 sea-witch room, video 2 artifact, video 3 sweet wine.
constexpr BoardTable kCaptain{20, {9, 3, 1}, {40, 60, 80, 100, 150}, 131};
constexpr BoardTable kWitchRoom{20, {9, 3, 1}, {90, 140, 180, 240, 350}, 158};
constexpr BoardTable kArtifact{20, {9, 3, 1}, {50, 70, 100, 130, 200}, 110};
// The side game's weight of 0 keeps it closed, which is why playPick can pass G::None as this
// board's side game.
constexpr BoardTable kSweetWine{20, {8, 3, 0}, {80, 100, 150, 200, 300}, 157};

// The values serve three uses and must stay in step: index into BoardTable::weights, forced code,
// and result byte in the reply.
enum BoardResult { kCoins = 0, kEnd = 1, kSide = 2 };

BoardResult drawBoard(const MiniState& s, const BoardTable& t, Random& rng, std::optional<uint8_t> forced) {
  const bool sideOpen = t.weights[2] > 0 && !s.sideUsed;
  // Tested before the forced code, so even a forced coin result cannot leave a board open with
  // nothing left to pick.
  if (freeItems(s, t.items) <= 1) return kEnd;  // the last item always ends the board
  // A forced side game is honoured only while the side game is still open; otherwise the code is
  // ignored and the result is drawn.
  if (forced && (*forced == kCoins || *forced == kEnd || (*forced == kSide && sideOpen)))
    return static_cast<BoardResult>(*forced);
  std::array<int, 3> w = t.weights;
  if (!sideOpen) w[2] = 0;
  return static_cast<BoardResult>(byWeight(rng, w));
}

PickOutcome playBoard(MiniState& s, int item, const BoardTable& t, G side, Random& rng, std::optional<uint8_t> forced) {
  const BoardResult r = drawBoard(s, t, rng, forced);
  // Taken before the side game replaces s.game below, because the reply must carry the command of
  // the board that was picked on.
  const int16_t c = miniGameCommand(s.game);
  PickOutcome out;
  int32_t pickWin = 0;
  // Any non-zero mark makes the item unavailable; 20 sets the side game's item apart from 1 for
  // coins or the end, and resumeEntry copies these marks out.
  s.taken[static_cast<size_t>(item)] = r == kSide ? 20 : 1;
  // With a bet of 1000, a drawn 100 and the captain's scale of 131, share gives 1000 * 100 * 131 /
  // 10000 = 1310 coins.
  if (r == kCoins) pickWin = addTotal(s, share(s, pickAmount(rng, t.coins), t.scale));
  // Parks the board in s.board and clears the side game's own counters. The marks in s.taken are
  // left alone, so the board comes back as it was, and sideUsed allows one side game per board.
  if (r == kSide) {
    s.sideUsed = true;
    s.board = s.game;
    s.game = side;
    s.sideWin = 0;
    s.level = 0;
    s.phase = 0;
  }
  if (r == kEnd) s.over = true;
  out.paid = pickWin;
  out.ended = s.over;
  ReplyWriter w(c);
  if (c == cmd::SweetWine) {
    w.putChar(static_cast<uint8_t>(item)).putChar(r == kEnd ? 1 : 0).putInt(pickWin);
  } else {
    w.putChar(static_cast<uint8_t>(item)).putChar(static_cast<uint8_t>(r)).putInt(pickWin);
  }
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

// ---- side games: they hand the whole total back to their board ----

PickOutcome playBottle(MiniState& s, Random& rng, std::optional<uint8_t> forced) {
  int stop = 0, roulette = 0;
  // A forced code holds the stop in its tens and the roulette index in its ones: 37 means stop 3,
  // index 7, label 750. Any code outside 1-4 and 1-8 falls back to a draw.
  if (forced && *forced / 10 >= 1 && *forced / 10 <= 4 && *forced % 10 >= 1 && *forced % 10 <= 8) {
    stop = *forced / 10;
    roulette = *forced % 10;
  } else {
    stop = 1 + static_cast<int>(rng.below(4));
    roulette = 1 + static_cast<int>(byWeight(rng, kBottleRoulette));
  }
  // The label is multiplied by the stake units: a bet of 5000 makes 10 units, so label 750 pays
  // 7500.
  const int16_t units = wheelUnits(s.bet);
  PickOutcome out;
  out.paid = addTotal(s, int64_t{kBottleLabels[stop - 1][roulette - 1]} * units);
  // One spin finishes the wheel and gives the turn back to the board, which goes on with its
  // remaining items; the bonus is not over.
  s.game = s.board;
  s.board = G::None;
  ReplyWriter w(cmd::RotateBottle);
  w.putChar(static_cast<uint8_t>(stop)).putChar(static_cast<uint8_t>(roulette)).putShort(units);
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

PickOutcome playWitchMagic(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  bool hit = false;
  // A miss keeps these values, so its reply still names prize 1 and index 1, with the hit flag
  // false.
  int prize = 1, index = 1;
  // Forced 0 is a miss; otherwise the tens are the prize and the ones the index, so 25 is prize 2,
  // index 5, label 2250.
  if (forced && (*forced == 0 || (*forced / 10 >= 1 && *forced / 10 <= 3 && *forced % 10 >= 1 && *forced % 10 <= 6))) {
    hit = *forced != 0;
    if (hit) {
      prize = *forced / 10;
      index = *forced % 10;
    }
  } else {
    hit = static_cast<int>(rng.below(100)) < kWitchHitPercent;
    if (hit) {
      prize = 1 + static_cast<int>(rng.below(3));
      index = 1 + static_cast<int>(byWeight(rng, kWitchIndex));
    }
  }
  const int16_t units = wheelUnits(s.bet);
  PickOutcome out;
  if (hit) out.paid = addTotal(s, int64_t{kWitchLabels[prize - 1][index - 1]} * units);
  // Hit or miss, the single turn is used up and the board takes over again.
  s.game = s.board;
  s.board = G::None;
  ReplyWriter w(cmd::WitchMagic);
  w.putChar(static_cast<uint8_t>(item)).putBool(hit).putChar(static_cast<uint8_t>(prize)).putChar(static_cast<uint8_t>(index));
  putTotal(w, s);
  w.putShort(units);
  out.reply = w.finish();
  return out;
}

constexpr std::array<int, 3> kChariotCells{60, 120, 200};  // kinds 0, 1, 2
constexpr int kChariotUnicornWeight = 1, kChariotCoinWeight = 3, kChariotMaxCells = 8, kChariotScale = 110;

// A forced value counts only when it is itself one of the multipliers 2, 3 or 5; anything else is
// drawn by weight.
uint8_t drawMultiplier(Random& rng, std::optional<uint8_t> forced) {
  if (forced && std::find(kMultipliers.begin(), kMultipliers.end(), *forced) != kMultipliers.end()) return *forced;
  return kMultipliers[byWeight(rng, kMultiplierWeights)];
}

// Runs in two phases. In phase 0 each cell pays and is also summed in s.sideWin, until the
// unicorns appear; in phase 1 the next pick multiplies that sum and returns to the board.
PickOutcome playChariot(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  PickOutcome out;
  ReplyWriter w(cmd::GoldChariot);
  if (s.phase == 0) {
    bool unicorns = false;
    // Forced 0-2 names the cell's kind and holds the unicorns back, while 3 brings them and leaves
    // the kind to the draw.
    if (forced && *forced <= 3) unicorns = *forced == 3;
    else unicorns = byWeight(rng, std::array<int, 2>{kChariotCoinWeight, kChariotUnicornWeight}) == 1;
    // The eighth cell brings the unicorns whatever was drawn or forced, which bounds the length of
    // phase 0.
    if (++s.level >= kChariotMaxCells) unicorns = true;
    const size_t tier = forced && *forced <= 2 ? *forced : rng.below(3);
    const int32_t pickWin = addTotal(s, share(s, kChariotCells[tier], kChariotScale));
    s.sideWin += pickWin;
    out.paid = pickWin;
    if (unicorns) s.phase = 1;
    // The cell that brings the unicorns still pays its drawn kind, but the reply shows kind 3 in
    // its place.
    w.putChar(static_cast<uint8_t>(item)).putChar(1).putInt(pickWin).putChar(unicorns ? 3 : static_cast<uint8_t>(tier));
    putTotal(w, s);
    out.reply = w.finish();
    return out;
  }
  const uint8_t m = drawMultiplier(rng, forced);
  // The cells are already in the total, so only the extra m - 1 shares are added: a side win of
  // 3000 with multiplier 3 adds 6000 and makes the chariot worth 9000.
  out.paid = addTotal(s, int64_t{s.sideWin} * (m - 1));
  s.sideWin = 0;
  s.phase = 0;
  s.level = 0;
  s.game = s.board;
  s.board = G::None;
  // The unicorn's score shows pickWin: it carries the whole total.
  w.putChar(static_cast<uint8_t>(item)).putChar(m).putInt(s.total).putChar(4);
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

// ---- counted games: a number of picks, coins, an early end or a hand-over ----

struct CountedTable {
  std::array<int, 3> weights;  // coins, end, hand-over
  std::array<int, 5> coins;
  int scale;
};
// With weights 10, 2 and 1, a pick gives coins 10 times in 13, the end twice and the hand-over
// once.
constexpr CountedTable kOctopus{{10, 2, 1}, {60, 90, 120, 150, 200}, 82};
constexpr CountedTable kBanshee{{10, 2, 1}, {60, 90, 120, 150, 200}, 82};
constexpr CountedTable kTreasure{{10, 2, 1}, {90, 130, 170, 220, 300}, 172};
constexpr CountedTable kPrince{{10, 2, 1}, {110, 160, 210, 270, 360}, 166};
constexpr CountedTable kCrown{{10, 2, 1}, {60, 80, 110, 140, 190}, 191};
constexpr CountedTable kOlive{{10, 2, 1}, {60, 80, 110, 140, 190}, 191};
constexpr CountedTable kSheep{{10, 2, 0}, {110, 150, 200, 260, 350}, 85};
constexpr int kSheepStrike = 500;  // the giant struck early pays this share (scaled too)

// The order matches CountedTable::weights, because the drawn index is cast straight to this type.
enum CountedResult { kCountedCoins = 0, kCountedEnd = 1, kCountedHandOver = 2 };

CountedResult drawCounted(const CountedTable& t, Random& rng, std::optional<CountedResult> forced) {
  if (forced) return *forced;
  return static_cast<CountedResult>(byWeight(rng, t.weights));
}

// Moves on for good: with no board set there is nothing to return to. Marks and counters are
// cleared because the next game numbers its items afresh, while the bet and the total carry over.
void handOver(MiniState& s, G next) {
  s.game = next;
  s.board = G::None;
  s.taken.fill(0);
  s.left = 0;
  s.level = 0;
  s.phase = 0;
}

// The forced code of a counted game's wire kind, when it is one.
std::optional<CountedResult> countedForced(std::optional<uint8_t> forced, uint8_t coins, uint8_t end, uint8_t handOverKind) {
  // A code that matches none of the three kinds gives nullopt, and drawCounted then draws as if
  // nothing were forced.
  if (!forced) return std::nullopt;
  if (*forced == coins) return kCountedCoins;
  if (*forced == end) return kCountedEnd;
  if (*forced == handOverKind) return kCountedHandOver;
  return std::nullopt;
}

// The pick the octopus, banshee, treasure and prince share: one pick fewer;
// coins pay (the last pick ends the game), the end ends it, the hand-over
// moves on to next once the picks left are read for the reply.
PickOutcome playCountedPick(MiniState& s, int item, const CountedTable& t, CountedResult r, uint8_t kind, G next,
                            Random& rng) {
  PickOutcome out;
  // Read before handOver changes s.game, so the reply answers with the command the player sent.
  const int16_t c = miniGameCommand(s.game);
  int32_t pickWin = 0;
  // Needs at least one pick left: the count is a byte and would wrap from 0 to 255. Ending the
  // game on the last coins pick keeps this true.
  s.left = static_cast<uint8_t>(s.left - 1);
  if (r == kCountedCoins) {
    pickWin = addTotal(s, share(s, pickAmount(rng, t.coins), t.scale));
    if (s.left == 0) s.over = true;
  } else if (r == kCountedEnd) {
    s.over = true;
  }
  // handOver sets the count to 0, so the value for the reply has to be saved first. A hand-over on
  // the last pick does not end the bonus; the next game goes on.
  const uint8_t leftShown = s.left;
  if (r == kCountedHandOver) handOver(s, next);
  out.paid = pickWin;
  out.ended = s.over;
  ReplyWriter w(c);
  w.putChar(static_cast<uint8_t>(item)).putChar(kind).putInt(pickWin).putChar(leftShown);
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

PickOutcome playOctopusOrBanshee(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  const bool octopus = s.game == G::OctopusAttack;
  const CountedTable& t = octopus ? kOctopus : kBanshee;
  std::optional<CountedResult> f;
  // The two games number their results differently: the octopus uses 0 for coins, 8 for the end
  // and 9 for the hand-over; the banshee uses 0-5 for coins, 6 and 7.
  if (octopus) f = countedForced(forced, 0, 8, 9);
  else if (forced && *forced <= 5) f = kCountedCoins;
  else f = countedForced(forced, 255, 6, 7);
  const CountedResult r = drawCounted(t, rng, f);
  uint8_t kind = 0;
  if (r == kCountedCoins) kind = octopus ? 0 : static_cast<uint8_t>(item);  // the banshee's girls: the door's own look
  else if (r == kCountedEnd) kind = octopus ? 8 : 6;
  else kind = octopus ? 9 : 7;
  return playCountedPick(s, item, t, r, kind, G::NavyAttack, rng);
}

constexpr std::array<int, 5> kNavyMale{80, 110, 150, 200, 260};
constexpr int kNavyScale = 82;

// Unlike the counted games, s.left counts upwards here. The first three picks pay coins, then
// phase 1 opens and one more pick multiplies the total and ends the bonus.
PickOutcome playNavy(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  PickOutcome out;
  ReplyWriter w(cmd::NavyAttack);
  if (s.phase == 0) {
    const int32_t pickWin = addTotal(s, share(s, pickAmount(rng, kNavyMale), kNavyScale));
    s.left = static_cast<uint8_t>(s.left + 1);
    if (s.left >= 3) s.phase = 1;
    out.paid = pickWin;
    w.putChar(static_cast<uint8_t>(item)).putChar(1).putInt(pickWin).putChar(s.left);
  } else {
    const uint8_t m = drawMultiplier(rng, forced);
    // Multiplies everything won so far, including the coins of the game that handed over. A total
    // of 4000 with multiplier 5 adds 16000 and ends at 20000.
    const int32_t extra = addTotal(s, int64_t{s.total} * (m - 1));
    s.left = 4;
    s.over = true;
    out.paid = extra;
    out.ended = true;
    w.putChar(static_cast<uint8_t>(item)).putChar(m).putInt(extra).putChar(s.left);
  }
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

PickOutcome playTreasureOrPrince(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  const bool treasure = s.game == G::MermaidTreasure;
  const CountedTable& t = treasure ? kTreasure : kPrince;
  // Forced codes use each game's reply numbering: 0, 1, 2 for the treasure and 1, 2, 3 for the
  // prince, hence the offset added to `kind` below.
  const CountedResult r = drawCounted(t, rng, treasure ? countedForced(forced, 0, 1, 2) : countedForced(forced, 1, 2, 3));
  // Marked before the shared pick runs, because a hand-over clears the marks and this item must
  // not stay taken among the gift boxes.
  if (!treasure) s.taken[static_cast<size_t>(item)] = 1;
  const uint8_t kind = static_cast<uint8_t>(r + (treasure ? 0 : 1));
  return playCountedPick(s, item, t, r, kind, G::MermaidGift, rng);
}

// The mermaid gift: a climb of up to seven levels; only the final box pays,
// pickWin times 1, 3, 5 or 10 by its level, as the client shows it.
constexpr std::array<int, 7> kGiftFinalPercent{45, 35, 30, 25, 20, 15, 100};  // chance the box at level L is final
constexpr std::array<int, 5> kGiftCoins{150, 200, 250, 300, 400};
constexpr int kGiftScale = 170;

int giftMultiplier(int level) {
  if (level <= 2) return 1;
  if (level <= 4) return 3;
  if (level <= 6) return 5;
  return 10;
}

PickOutcome playGift(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  // Raised first, so the level is 1-7 from here on and the chance table is read at level - 1.
  s.level = static_cast<uint8_t>(s.level + 1);
  bool final = false;
  // Level seven is final even against a forced 0, so a climb opens at most seven of the ten boxes.
  if (s.level >= 7) final = true;
  else if (forced && *forced <= 1) final = *forced == 1;
  else final = static_cast<int>(rng.below(100)) < kGiftFinalPercent[static_cast<size_t>(s.level - 1)];
  // Stores the level at which the box was opened instead of a plain mark; resumeEntry passes these
  // values on as the gifts.
  s.taken[static_cast<size_t>(item)] = s.level;
  PickOutcome out;
  int32_t pickWin = 0;
  if (final) {
    // Held to a tenth of the int32 maximum so that the top multiplier of 10 still fits. The reply
    // carries this amount before the multiplier, the payment comes after it: bet 1000 and a drawn
    // 200 give 3400, and at level 5 pay 17000.
    pickWin = static_cast<int32_t>(std::min<int64_t>(share(s, pickAmount(rng, kGiftCoins), kGiftScale), std::numeric_limits<int32_t>::max() / 10));
    out.paid = addTotal(s, int64_t{pickWin} * giftMultiplier(s.level));
    s.over = true;
    out.ended = true;
  }
  ReplyWriter w(cmd::MermaidGift);
  w.putChar(static_cast<uint8_t>(item)).putChar(s.level).putBool(final).putInt(pickWin);
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

PickOutcome playCrownOrOlive(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  const bool crown = s.game == G::GiantCrown;
  const CountedTable& t = crown ? kCrown : kOlive;
  // Wire kinds: 0 end, 1 coins, 2 to the ordeal, 3 coins then the end.
  std::optional<CountedResult> f;
  // Code 3 forces coins and also ends the game early, which the drawn result alone cannot express.
  bool forcedCoinsEnd = false;
  if (forced) {
    if (*forced == 0) f = kCountedEnd;
    else if (*forced == 1) f = kCountedCoins;
    else if (*forced == 2) f = kCountedHandOver;
    else if (*forced == 3) {
      f = kCountedCoins;
      forcedCoinsEnd = true;
    }
  }
  const CountedResult r = drawCounted(t, rng, f);
  s.left = static_cast<uint8_t>(s.left - 1);
  PickOutcome out;
  int32_t pickWin = 0;
  uint8_t kind = 0;
  if (r == kCountedCoins) {
    pickWin = addTotal(s, share(s, pickAmount(rng, t.coins), t.scale));
    kind = 1;
    // Coins that end the game are reported as kind 3 instead of 1, whether the picks ran out or
    // the end was forced.
    if (s.left == 0 || forcedCoinsEnd) {
      kind = 3;
      s.over = true;
    }
  } else if (r == kCountedEnd) {
    kind = 0;
    s.over = true;
  } else {
    kind = 2;
  }
  // Must come before handOver, which replaces s.game with the ordeal.
  const int16_t c = miniGameCommand(s.game);
  if (r == kCountedHandOver) handOver(s, G::GoddessOrdeal);
  out.paid = pickWin;
  out.ended = s.over;
  ReplyWriter w(c);
  // These two games send the kind before the item, the reverse of the other counted games'
  // replies.
  w.putChar(kind).putChar(static_cast<uint8_t>(item)).putInt(pickWin);
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

// The goddess's ordeal: each button climbs a level (paying its step), misses,
// or ends with the level's reward; the twelfth button and the top level end it.
constexpr std::array<int, 3> kOrdealWeights{2, 5, 2};  // miss, climb, end
// Indexed by the level just reached, so the first climb reads entry 1: with a bet of 1000 it pays
// 1000 * 50 * 191 / 10000 = 955.
constexpr std::array<int, 10> kOrdealStep{40, 50, 60, 70, 80, 90, 100, 120, 140, 160};
constexpr std::array<int, 10> kOrdealReward{50, 80, 120, 160, 200, 250, 300, 400, 500, 700};
constexpr int kOrdealButtons = 12, kOrdealTop = 9, kOrdealScale = 191;

PickOutcome playOrdeal(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  int r = 0;  // 0 miss, 1 climb, 2 end
  if (forced && *forced <= 2) r = *forced;
  else r = static_cast<int>(byWeight(rng, kOrdealWeights));
  // A climb from the top level turns into the end, which keeps the level within the ten entries of
  // both tables.
  if (r == 1 && s.level >= kOrdealTop) r = 2;
  // The current button is not marked yet, so one free button means this is the last; turning it
  // into the end stops the game from running out of buttons.
  if (r != 2 && freeItems(s, kOrdealButtons) <= 1) r = 2;
  PickOutcome out;
  if (r == 1) {
    s.level = static_cast<uint8_t>(s.level + 1);
    out.paid = addTotal(s, share(s, kOrdealStep[s.level], kOrdealScale));
  } else if (r == 2) {
    // The reward depends on the level reached and comes on top of the steps already paid. Ending
    // at level 0 still pays the first entry.
    out.paid = addTotal(s, share(s, kOrdealReward[s.level], kOrdealScale));
    s.over = true;
    out.ended = true;
  }
  // Both marks are non-zero and block the button: 1 records a miss, 6 a climb or the end.
  s.taken[static_cast<size_t>(item)] = r == 0 ? 1 : 6;
  ReplyWriter w(cmd::GoddessOrdeal);
  w.putChar(static_cast<uint8_t>(r)).putChar(static_cast<uint8_t>(item)).putChar(s.level);
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

PickOutcome playSheep(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  bool strike = false;
  if (forced && *forced <= 1) strike = *forced == 1;
  else strike = byWeight(rng, kSheep.weights) == 1;
  s.left = static_cast<uint8_t>(s.left - 1);
  PickOutcome out;
  // A strike pays the fixed 500 in place of a drawn amount: with a bet of 1000 and scale 85 that
  // is 4250 coins. Both outcomes pay, and a strike also ends the game.
  const int32_t pickWin = addTotal(s, share(s, strike ? kSheepStrike : pickAmount(rng, kSheep.coins), kSheep.scale));
  const bool end = strike || s.left == 0;
  s.over = end;
  out.paid = pickWin;
  out.ended = end;
  ReplyWriter w(cmd::GiantSheep);
  w.putChar(static_cast<uint8_t>(item)).putChar(s.left).putBool(end).putInt(pickWin);
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

// The Scoullar battle: the hero's hit takes two of the enemy's six hit
// points, the enemy's strike back ends the battle, so every hpCode sent is one
// the client's bars can show (66, 44, 22, 00; 64, 42, 20).
constexpr int kBattleHitPercent = 62;
constexpr std::array<int, 3> kBattleHit{150, 250, 600};  // the first, second and winning blow
constexpr int kBattleScale = 209;

// Packs both sides' hit points into one byte: enemy 6 and hero 2 give 60 + 6 = 66, and a lost hero
// at the same point gives 60 + 4 = 64.
uint8_t hpCode(int enemy, int hero) { return static_cast<uint8_t>(10 * enemy + (enemy + hero - 2)); }

PickOutcome playBattle(MiniState& s, int item, Random& rng, std::optional<uint8_t> forced) {
  // Undoes hpCode: 44 gives enemy 4 and hero 4 - 4 + 2 = 2. In this game s.left holds that code,
  // not a number of picks.
  int enemy = s.left / 10;
  int hero = s.left % 10 - enemy + 2;
  bool hit = false;
  if (forced) hit = *forced < 6;
  else hit = static_cast<int>(rng.below(100)) < kBattleHitPercent;
  PickOutcome out;
  int32_t pickWin = 0;
  if (hit) {
    // Enemy points of 6, 4 and 2 select blows 0, 1 and 2, so the third hit pays the largest share
    // and brings the enemy to 0.
    const size_t blow = static_cast<size_t>((6 - enemy) / 2);
    enemy -= 2;
    pickWin = addTotal(s, share(s, kBattleHit[std::min<size_t>(blow, 2)], kBattleScale));
  } else {
    // One miss loses the battle at once; coins from earlier hits stay in the total.
    hero = 0;
  }
  s.left = hpCode(enemy, hero);
  const bool end = enemy == 0 || hero == 0;
  s.over = end;
  out.paid = pickWin;
  out.ended = end;
  ReplyWriter w(cmd::ScoullarBattle);
  w.putChar(static_cast<uint8_t>(item)).putChar(static_cast<uint8_t>(hit ? item : 6 + item)).putChar(s.left).putBool(end);
  w.putInt(pickWin);
  putTotal(w, s);
  out.reply = w.finish();
  return out;
}

struct Rules {
  int16_t command;
  int first, last;  // item numbering
  // Without this the same item may be picked again and again, as the game's length is then limited
  // by its counter or phase.
  bool consumes;    // a picked item stays taken
};

Rules rulesOf(G g) {
  switch (g) {
    case G::CaptainDrink: return {cmd::CaptainDrink, 0, 19, true};
    // No item is chosen for the wheel; pickHasItem makes checkPick skip this range.
    case G::RotateBottle: return {cmd::RotateBottle, -1, -1, false};
    case G::OctopusAttack: return {cmd::OctopusAttack, 1, 8, false};
    case G::NavyAttack: return {cmd::NavyAttack, 0, 5, false};
    case G::Banshee: return {cmd::Banshee, 0, 5, false};
    case G::SeaWitchRoom: return {cmd::SeaWitchRoom, 0, 19, true};
    case G::WitchMagic: return {cmd::WitchMagic, 0, 1, false};
    case G::MermaidTreasure: return {cmd::MermaidTreasure, 0, 5, false};
    case G::MermaidGift: return {cmd::MermaidGift, 0, 9, true};
    case G::PrinceWife: return {cmd::PrinceWife, 0, 4, true};
    case G::PoseidonArtifact: return {cmd::PoseidonArtifact, 0, 19, true};
    case G::GoldChariot: return {cmd::GoldChariot, 0, 7, false};
    case G::GiantCrown: return {cmd::GiantCrown, 0, 5, false};
    case G::GoddessOlive: return {cmd::GoddessOlive, 0, 5, false};
    case G::GoddessOrdeal: return {cmd::GoddessOrdeal, 0, 11, true};
    case G::SweetWine: return {cmd::SweetWine, 0, 19, true};
    case G::ScoullarBattle: return {cmd::ScoullarBattle, 0, 2, false};
    case G::GiantSheep: return {cmd::GiantSheep, 0, 5, false};
    case G::None: break;
  }
  // An empty range, first above last, so that no item is legal when there is no game.
  return {0, 0, -1, false};
}

}  // namespace

const char* miniGameName(MiniGame g) {
  // Looked up by the enum's numeric value, so the names must keep the order of MiniGame.
  static const char* names[kMiniGameCount] = {"none",          "captain's drink", "bottle wheel",   "octopus attack",
                                              "navy attack",   "banshee",         "sea-witch room", "witch's wheel",
                                              "mermaid treasure", "mermaid gift", "prince's wife",  "Poseidon's artifact",
                                              "gold chariot",  "giant's crown",   "goddess's olive", "goddess's ordeal",
                                              "sweet wine",    "Scoullar battle", "giant's sheep"};
  const size_t i = static_cast<size_t>(g);
  return i < static_cast<size_t>(kMiniGameCount) ? names[i] : "unknown";
}

int16_t miniGameCommand(MiniGame g) { return rulesOf(g).command; }

int miniGameMachine(int16_t command) {
  switch (command) {
    case cmd::CaptainDrink:
    case cmd::RotateBottle:
    case cmd::OctopusAttack:
    case cmd::NavyAttack:
    case cmd::Banshee:
      return 0;
    case cmd::SeaWitchRoom:
    case cmd::MermaidTreasure:
    case cmd::WitchMagic:
    case cmd::MermaidGift:
    case cmd::PrinceWife:
      return 1;
    case cmd::PoseidonArtifact:
    case cmd::GoldChariot:
    case cmd::GoddessOlive:
    case cmd::GiantCrown:
    case cmd::GoddessOrdeal:
    case cmd::GoddessOrdealBet:
      return 2;
    case cmd::SweetWine:
    case cmd::GiantSheep:
    case cmd::ScoullarBattle:
      return 3;
    default:
      return -1;
  }
}

// Kinds run from 1 to 3; kind 0 and any unknown machine or kind give None, which startMiniGame
// refuses.
MiniGame gameOfKind(int machine, uint8_t kind) {
  static const G games[4][3] = {{G::CaptainDrink, G::OctopusAttack, G::Banshee},
                                {G::SeaWitchRoom, G::MermaidTreasure, G::PrinceWife},
                                {G::PoseidonArtifact, G::GiantCrown, G::GoddessOlive},
                                {G::SweetWine, G::ScoullarBattle, G::GiantSheep}};
  if (machine < 0 || machine > 3 || kind < 1 || kind > 3) return G::None;
  return games[machine][kind - 1];
}

uint8_t selectorCount(int machine, uint8_t kind) {
  switch (machine) {
    case 0:
      return kind == 2 || kind == 3 ? 5 : 0;
    case 1:
      return kind == 2 ? 5 : kind == 3 ? 4 : 0;
    case 2:
      return kind == 2 || kind == 3 ? 5 : 0;  // the crown's and the olive's picks (reply 32 carries no count)
    case 3:
      // 66 is the battle's opening hit-point code, enemy 6 and hero 2, and not a count of picks.
      return kind == 2 ? 66 : kind == 3 ? 4 : 0;
    default:
      return 0;
  }
}

MiniState startMiniGame(int machine, uint8_t kind, int64_t bet) {
  MiniState s;
  s.game = gameOfKind(machine, kind);
  if (s.game == G::None) throw std::invalid_argument("no mini-game of that kind");
  // The bet must be positive: decodeMiniState rejects a state with a bet of 0 or less, so such a
  // game could not be continued once stored.
  s.bet = bet;
  s.left = selectorCount(machine, kind);
  return s;
}

namespace {
// decodeMiniState refuses any other value, so a changed field layout needs a new number, and
// states already stored then stop decoding.
constexpr uint8_t kStateVersion = 1;
}

// Borrows ReplyWriter as a byte buffer and cuts its header off at the end. The fields must be
// written in exactly the order decodeMiniState reads them.
Bytes encodeMiniState(const MiniState& s) {
  ReplyWriter w(0);
  w.putChar(kStateVersion).putChar(static_cast<uint8_t>(s.game)).putChar(static_cast<uint8_t>(s.board)).putLong(s.bet);
  w.putInt(s.total).putInt(s.sideWin).putChar(s.left).putChar(s.level).putChar(s.phase).putBool(s.sideUsed).putBool(s.over);
  for (uint8_t t : s.taken) w.putChar(t);
  // The length travels as a signed 16-bit number, and the decoder refuses a negative one, so the
  // reply kept here must stay below 32768 bytes.
  w.putShort(s.lastCommand).putShort(s.lastItem).putShort(static_cast<int16_t>(s.lastReply.size()));
  for (uint8_t b : s.lastReply) w.putChar(b);
  Bytes b = w.finish();
  return Bytes(b.begin() + kReplyHeader, b.end());
}

bool decodeMiniState(const Bytes& data, MiniState& out) {
  Reader r(data);
  MiniState s;
  if (r.getChar() != kStateVersion) return false;
  const uint8_t game = r.getChar(), board = r.getChar();
  s.bet = r.getLong();
  s.total = r.getInt();
  s.sideWin = r.getInt();
  s.left = r.getChar();
  s.level = r.getChar();
  s.phase = r.getChar();
  s.sideUsed = r.getBool();
  s.over = r.getBool();
  for (uint8_t& t : s.taken) t = r.getChar();
  s.lastCommand = r.getShort();
  s.lastItem = r.getShort();
  const int16_t n = r.getShort();
  // One check covers all the reads above. The length must match the remaining bytes exactly, so
  // both truncated data and trailing bytes are refused.
  if (!r.ok() || n < 0 || static_cast<size_t>(n) != r.remaining()) return false;
  for (int16_t i = 0; i < n; ++i) s.lastReply.push_back(r.getChar());
  // The game numbers are checked before they are cast to the enum. `out` is assigned only after
  // every check has passed, so a failure leaves it unchanged.
  if (game >= kMiniGameCount || board >= kMiniGameCount || s.bet <= 0 || s.total < 0) return false;
  s.game = static_cast<G>(game);
  s.board = static_cast<G>(board);
  out = s;
  return true;
}

bool pickHasItem(int16_t command) { return command != cmd::RotateBottle && command != cmd::GoddessOrdealBet; }

// Returns nullopt for a legal pick and changes nothing. The order matters: the command must match
// before the item range applies, and the range must hold before the item indexes s.taken.
std::optional<PickRefusal> checkPick(const MiniState& s, int16_t command, int item) {
  if (s.over) return PickRefusal{false, "This bonus game is over"};
  // The bet query belongs to the ordeal but is not its pick command, so it is settled before the
  // comparison with the game's own command.
  if (command == cmd::GoddessOrdealBet) {
    if (s.game == G::GoddessOrdeal) return std::nullopt;
    return PickRefusal{false, "That is not the bonus game on screen"};
  }
  const Rules r = rulesOf(s.game);
  if (command != r.command) return PickRefusal{false, "That is not the bonus game on screen"};
  if (!pickHasItem(command)) return std::nullopt;
  if (item < r.first || item > r.last)
    return PickRefusal{true, "bad request: " + std::string(miniGameName(s.game)) + " has no item " + std::to_string(item)};
  // Once the third coin pick has opened phase 1, only items 3-5 are accepted.
  if (s.game == G::NavyAttack && s.phase == 1 && item < 3) return PickRefusal{false, "No pirate lands there"};
  if (r.consumes && s.taken[static_cast<size_t>(item)] != 0) return PickRefusal{false, "That one is already picked"};
  return std::nullopt;
}

PickOutcome playPick(MiniState& s, int16_t command, int item, Random& rng, std::optional<uint8_t> forced) {
  // Callers have to run checkPick themselves and answer a refusal; an illegal pick that gets this
  // far is treated as a programming error and throws.
  if (checkPick(s, command, item)) throw std::logic_error("an illegal mini-game pick was played");
  // Returns before the last command, item and reply are recorded, so asking for the bet leaves the
  // state untouched.
  if (command == cmd::GoddessOrdealBet) return PickOutcome{buildOrdealBet(s), 0, false};
  PickOutcome out;
  switch (s.game) {
    case G::CaptainDrink: out = playBoard(s, item, kCaptain, G::RotateBottle, rng, forced); break;
    case G::SeaWitchRoom: out = playBoard(s, item, kWitchRoom, G::WitchMagic, rng, forced); break;
    case G::PoseidonArtifact: out = playBoard(s, item, kArtifact, G::GoldChariot, rng, forced); break;
    case G::SweetWine: out = playBoard(s, item, kSweetWine, G::None, rng, forced); break;
    case G::RotateBottle: out = playBottle(s, rng, forced); break;
    case G::WitchMagic: out = playWitchMagic(s, item, rng, forced); break;
    case G::GoldChariot: out = playChariot(s, item, rng, forced); break;
    case G::OctopusAttack:
    case G::Banshee: out = playOctopusOrBanshee(s, item, rng, forced); break;
    case G::NavyAttack: out = playNavy(s, item, rng, forced); break;
    case G::MermaidTreasure:
    case G::PrinceWife: out = playTreasureOrPrince(s, item, rng, forced); break;
    case G::MermaidGift: out = playGift(s, item, rng, forced); break;
    case G::GiantCrown:
    case G::GoddessOlive: out = playCrownOrOlive(s, item, rng, forced); break;
    case G::GoddessOrdeal: out = playOrdeal(s, item, rng, forced); break;
    case G::GiantSheep: out = playSheep(s, item, rng, forced); break;
    case G::ScoullarBattle: out = playBattle(s, item, rng, forced); break;
    case G::None: throw std::logic_error("no mini-game to play");
  }
  // The command comes from the caller and not from s.game, which the handler may already have
  // switched. Together with the item and reply it becomes part of the encoded state.
  s.lastCommand = command;
  s.lastItem = static_cast<int16_t>(item);
  s.lastReply = out.reply;
  return out;
}

Bytes buildOrdealBet(const MiniState& s) {
  // The reply has only 32 bits for the bet, so a larger one is shown as the int32 maximum.
  return ReplyWriter(cmd::GoddessOrdealBet).putInt(static_cast<int32_t>(std::min<int64_t>(s.bet, std::numeric_limits<int32_t>::max()))).finish();
}

void resumeEntry(int machine, const MiniState& s, MachineEntry& e) {
  e.pending = true;
  e.total = s.total;
  auto boardList = [&] {
    // During a side game s.taken still holds the board's marks, so the board list is right for
    // both.
    e.selected.assign(s.taken.begin(), s.taken.end());
    e.chips.assign(20, 0);
  };
  switch (s.game) {
    case G::CaptainDrink:
    case G::RotateBottle:
    case G::SeaWitchRoom:
    case G::WitchMagic:
    case G::PoseidonArtifact:
    case G::GoldChariot:
    case G::SweetWine:
      e.feature = 1;
      boardList();
      // Set while a side game is running, which tells it apart from its board, as both share
      // feature 1.
      e.stageReached = s.game == G::RotateBottle || s.game == G::WitchMagic || s.game == G::GoldChariot;
      break;
    case G::OctopusAttack:
    case G::MermaidTreasure:
    case G::GiantCrown:
    case G::ScoullarBattle:
      e.feature = 2;
      // Normally the picks left; for the Scoullar battle it is the hit-point code.
      e.choice = s.left;
      break;
    case G::Banshee:
    case G::PrinceWife:
    case G::GoddessOlive:
    case G::GiantSheep:
      e.feature = 3;
      e.choice = s.left;
      // Lifted cloths stay lifted on the board that comes back.
      if (s.game == G::PrinceWife)
        e.taken.assign(s.taken.begin(), s.taken.begin() + (rulesOf(G::PrinceWife).last + 1));
      break;
    case G::NavyAttack:
      e.feature = 5;
      e.boatmanChoice = s.left;
      // The field is 16 bits wide, so a total above 32767 is shown as 32767; the full amount is in
      // e.total.
      e.boatmanScore = static_cast<int16_t>(std::min<int32_t>(s.total, std::numeric_limits<int16_t>::max()));
      break;
    case G::MermaidGift:
      e.feature = 6;
      e.gifts.assign(s.taken.begin(), s.taken.begin() + 10);
      break;
    case G::GoddessOrdeal:
      e.feature = 6;
      // The ordeal shares feature 6 and the gifts list with the mermaid gift, but fills twelve
      // entries instead of ten.
      e.gifts.assign(s.taken.begin(), s.taken.begin() + 12);
      break;
    case G::None:
      // Takes back the flag set at the top: without a mini-game nothing is waiting to be resumed.
      e.pending = false;
      e.feature = 7;
      break;
  }
  (void)machine;
}

// Plays a whole bonus with random legal picks and nothing forced, following side games and
// hand-overs, and returns the coins paid.
int64_t playMiniGameToEnd(int machine, uint8_t kind, int64_t bet, Random& rng) {
  MiniState s = startMiniGame(machine, kind, bet);
  int64_t paid = 0;
  for (int guard = 0; !s.over; ++guard) {
    // Turns a game that fails to finish into an error instead of an endless loop; 201 picks are
    // allowed before it throws.
    if (guard > 200) throw std::logic_error("a mini-game did not end");
    // Looked up again on every turn, because the previous pick may have switched to a game with
    // another command and item range.
    const Rules r = rulesOf(s.game);
    int item = -1;
    if (pickHasItem(r.command)) {
      // A random legal item.
      std::array<int, 20> legal{};
      int n = 0;
      for (int i = r.first; i <= r.last; ++i)
        if (!checkPick(s, r.command, i)) legal[static_cast<size_t>(n++)] = i;
      // Needs at least one legal item. The boards and the ordeal end on their last free item, and
      // the other consuming games end before theirs run out.
      item = legal[rng.below(static_cast<uint32_t>(n))];
    }
    paid += playPick(s, r.command, item, rng).paid;
  }
  return paid;
}

}  // namespace gameserver::slot
