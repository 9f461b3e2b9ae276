/*
 * Carries a bonus from its trigger to its end through a stored feature whose stage decides what
 * each request may do. A paid spin that triggers makes settle store the Selector stage,
 * pickSelectorBox moves it to FreeSpins or MiniGame, settle marks it Done after the last free
 * spin, and endFeatureSeries deletes it. Opening, picking and counting down also rewrite the
 * machine's login row through showFeature, so the two stores must change together. A spin asks
 * waitingSelector before it plays, takeForced before its outcome is fixed, and settle once the
 * outcome is known.
 */
#include "server/features/FreeGame.h"

#include "server/Log.h"
#include "server/Replies.h"
#include "server/features/Features.h"
#include "server/slot/MiniGames.h"
#include "server/slot/VideoFeatures.h"

namespace gameserver {

namespace {

constexpr uint8_t kFeatureSelector = 0;
constexpr uint8_t kFeatureFreeSpins = 4;
constexpr uint8_t kNoFeature = 7;

// The login's machine list is built from machine_state: keep it in step with
// the free game, leaving the server unlock flag as it is.
void showFeature(Store& store, int64_t playerId, int machine, bool pending, uint8_t feature, const MachineEntry& data) {
  // The save writes a whole row, so the unlock flag is first copied from the player's existing
  // row. With no row for this machine it keeps the default of MachineRow.
  Store::MachineRow row;
  row.machine = machine;
  for (const Store::MachineRow& r : store.machineStates(playerId))
    if (r.machine == machine) row.unlocked = r.unlocked;
  row.pending = pending;
  row.feature = feature;
  MachineEntry e = data;
  // The code goes into the entry as well as the row, so the encoded resume data and the feature
  // column cannot disagree.
  e.feature = feature;
  row.resume = encodeStoredResume(e);
  store.saveMachineState(playerId, row);
}

void showSelector(Store& store, int64_t playerId, int machine, const slot::SelectorBoard& b) {
  MachineEntry e;
  // Just the kinds are copied; the counts on the board stay out of the resume data.
  e.choices.assign(b.kinds.begin(), b.kinds.end());
  showFeature(store, playerId, machine, true, kFeatureSelector, e);
}

void showFreeSpins(Store& store, int64_t playerId, int machine, int left) {
  MachineEntry e;
  e.freeSpinsRunning = true;
  // The count is narrowed to one byte, so callers must keep it within 0 to 255.
  e.freeSpinsLeft = static_cast<uint8_t>(left);
  showFeature(store, playerId, machine, true, kFeatureFreeSpins, e);
}

}  // namespace

void showNothing(Store& store, int64_t playerId, int machine) {
  showFeature(store, playerId, machine, false, kNoFeature, MachineEntry{});
}

void showMiniGame(Store& store, int64_t playerId, int machine, const slot::MiniState& s) {
  MachineEntry e;
  // This call has to come first: the pending flag and feature code passed on below are read from
  // the entry it fills.
  slot::resumeEntry(machine, s, e);
  showFeature(store, playerId, machine, e.pending, e.feature, e);
}

Bytes buildMachineState(uint8_t machine, bool pending) {
  ReplyWriter w(cmd::MachineState);
  w.putChar(machine).putBool(pending);
  return w.finish();
}

std::vector<Bytes> pickSelectorBox(Store& store, int16_t command, const Bytes& payload, int64_t playerId, int64_t now) {
  const int machine = slot::selectorMachine(command);
  // A command that maps to no machine is a caller's mistake, not bad client input, hence
  // logic_error and not Refuse.
  if (machine < 0) throw std::logic_error("not a selector command");
  Reader r(payload);
  int box = r.getChar();
  if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: box"};
  // The client's box number depends on the machine; boxIndex turns it into a position on the
  // board, and boxNumber turns a position back for the replies.
  std::optional<int> index = slot::boxIndex(machine, box);
  if (!index) throw Refuse{cmd::Refusal, "bad request: box " + std::to_string(box)};

  slot::FeatureStore features(store.connection());
  slot::SpinStore spins(store.connection());
  std::optional<slot::VideoFeature> f = features.find(playerId, machine);
  if (!f) throw Refuse{cmd::Tip, "There is no bonus to open on this machine"};

  if (f->stage == slot::FeatureStage::Selector) {
    // Kinds and counts are parallel arrays, so one index reads both halves of the same box.
    const uint8_t kind = f->board.kinds[static_cast<size_t>(*index)];
    const uint8_t count = f->board.counts[static_cast<size_t>(*index)];
    // The position is kept with the feature so that a repeated pick can be answered with the first
    // choice.
    f->picked = *index;
    if (kind != slot::kKindFreeSpins) {
      // A mini-game: it starts here; its picks come next (server/features/MiniGames.cpp).
      f->mini = slot::startMiniGame(machine, kind, f->bet);
      // Leaving the Selector stage before the save is what sends a second pick to the repeat
      // branch below, so the game cannot be started twice.
      f->stage = slot::FeatureStage::MiniGame;
      features.save(playerId, *f, now);
      showMiniGame(store, playerId, machine, f->mini);
      GS_LOG_INFO("player %lld picked box %d on machine %d: %s at bet %lld", static_cast<long long>(playerId), box, machine,
                  slot::miniGameName(f->mini.game), static_cast<long long>(f->bet));
      return {slot::buildPickReply(machine, static_cast<uint8_t>(box), kind, slot::selectorCount(machine, kind))};
    }
    // Checked before either save, since a series of zero spins would have no last spin to finish
    // the feature.
    if (count == 0) throw std::logic_error("a free-spin box holds no free spins");
    f->stage = slot::FeatureStage::FreeSpins;
    features.save(playerId, *f, now);
    // The series runs at the bet stored by the trigger. A box with count 8 gives 8 spins left and
    // a total starting at 0.
    spins.saveSeries(playerId, machine, slot::FreeSeries{count, f->bet, 0});
    showFreeSpins(store, playerId, machine, count);
    GS_LOG_INFO("player %lld picked box %d on machine %d: %d free spins at bet %lld", static_cast<long long>(playerId), box,
                machine, count, static_cast<long long>(f->bet));
    return {slot::buildPickReply(machine, static_cast<uint8_t>(box), kind, count)};
  }
  // The pick was made before: answer what was fixed, with the spins still left.
  const int picked = f->picked < 0 ? 0 : f->picked;
  // From here the box just sent matters to the log alone. If position 2 was picked first and the
  // client now sends the box at position 0, the reply still names the box at position 2.
  const uint8_t pickedKind = f->board.kinds[static_cast<size_t>(picked)];
  if (pickedKind != slot::kKindFreeSpins) {
    GS_LOG_INFO("player %lld picked box %d on machine %d again: box %d was picked (%s)", static_cast<long long>(playerId),
                box, machine, slot::boxNumber(machine, picked), slot::miniGameName(slot::gameOfKind(machine, pickedKind)));
    return {slot::buildPickReply(machine, slot::boxNumber(machine, picked), pickedKind,
                                 slot::selectorCount(machine, pickedKind))};
  }
  // The reply carries the spins still to play, not the box's original count: 8 granted and 3
  // played answers 5.
  const int left = spins.series(playerId, machine).left;
  GS_LOG_INFO("player %lld picked box %d on machine %d again: box %d was picked, %d free spins left",
              static_cast<long long>(playerId), box, machine, slot::boxNumber(machine, picked), left);
  return {slot::buildPickReply(machine, slot::boxNumber(machine, picked), f->board.kinds[static_cast<size_t>(picked)],
                               static_cast<uint8_t>(left))};
}

std::vector<Bytes> endFeatureSeries(Store& store, int64_t playerId) {
  slot::FeatureStore features(store.connection());
  std::vector<Bytes> out;
  for (const slot::VideoFeature& f : features.all(playerId)) {
    // Features at other stages are still in play and must survive this request. If none is Done,
    // the result is an empty list.
    if (f.stage != slot::FeatureStage::Done) continue;
    features.erase(playerId, f.machine);
    GS_LOG_INFO("player %lld: the free game of machine %d is over", static_cast<long long>(playerId), f.machine);
    out.push_back(buildMachineState(static_cast<uint8_t>(f.machine), false));
  }
  return out;
}

// Parses and checks the whole body before the single save at the end, so a refusal leaves the
// earlier forced outcomes as they were.
std::vector<Bytes> forceOutcomes(Store& store, const Bytes& payload, int64_t playerId) {
  Reader r(payload);
  slot::ForcedSpins f;
  // The icon block is present when this flag is true; otherwise the next byte read is already the
  // free game flag.
  f.hasCells = r.getBool();
  if (f.hasCells)
    for (uint8_t& c : f.cells) c = r.getChar();
  f.freeGame = r.getBool();
  f.extras = r.getBool();
  f.bigWin = r.getBool();
  if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: forced outcome fields"};
  for (uint8_t c : f.cells)
    if (c >= slot::kIconCount) throw Refuse{cmd::Refusal, "bad request: forced icon " + std::to_string(c)};
  // Tests may add the next selector's board and the mini-game picks' outcomes
  // (the client's own panel sends neither).
  if (r.remaining() > 0) {
    // The optional tail is a box count, the kinds, a pick count and the codes, such as 4, four
    // kinds, 2, two codes. It may stop after the kinds, which means no forced picks.
    const uint8_t n = r.getChar();
    if (n != 0 && n != 4) throw Refuse{cmd::Refusal, "bad request: a forced board has 0 or 4 boxes"};
    for (uint8_t k = 0; k < n; ++k) f.board.push_back(r.getChar());
    // kKindFreeSpins is the highest kind accepted and 0 is refused, so each stored kind lies
    // within 1 to kKindFreeSpins.
    for (uint8_t k : f.board)
      if (k < 1 || k > slot::kKindFreeSpins) throw Refuse{cmd::Refusal, "bad request: forced box kind " + std::to_string(k)};
    const uint8_t picks = r.remaining() > 0 ? r.getChar() : 0;
    if (picks > kMaxForcedPicks) throw Refuse{cmd::Refusal, "bad request: more than 32 forced picks"};
    for (uint8_t k = 0; k < picks; ++k) f.picks.push_back(r.getChar());
    // The tail must fit exactly: a pick count of 2 followed by three codes leaves one byte over
    // and is refused.
    if (!r.ok() || r.remaining() != 0) throw Refuse{cmd::Refusal, "bad request: forced board and pick fields"};
  }
  // Parts absent from this request are stored at their defaults, so they clear what an earlier
  // request had forced.
  slot::FeatureStore(store.connection()).saveForced(playerId, f);
  GS_LOG_INFO("dev: player %lld forces stops %s, free game %d, extras %d, big win %d, board %s, picks %s",
              static_cast<long long>(playerId), f.hasCells ? toHex(Bytes(f.cells.begin(), f.cells.end())).c_str() : "none",
              f.freeGame, f.extras, f.bigWin, f.board.empty() ? "none" : toHex(Bytes(f.board.begin(), f.board.end())).c_str(),
              f.picks.empty() ? "none" : toHex(Bytes(f.picks.begin(), f.picks.end())).c_str());
  return {buildEmpty(cmd::TestPanel)};
}

slot::Cells bigWinCells(const slot::Cells& base) {
  slot::Cells out = base;
  // Overwrites cells 5 to 9 with icon 0; the other cells keep what the base held.
  for (size_t c = 0; c < 5; ++c) out[5 + c] = 0;
  return out;
}

SpinFeatures::SpinFeatures(Store& store, int64_t playerId, const slot::MachineDef& m, bool dev, bool featureStored,
                           bool forcedStored)
    : store_(store), playerId_(playerId), m_(m), dev_(dev), forcedStored_(forcedStored) {
  // Returning here leaves feature_ empty, which the other methods take as no bonus on this
  // machine.
  if (m.classicList || !featureStored) return;
  slot::FeatureStore features(store.connection());
  feature_ = features.find(playerId, m.index);
  if (feature_ && feature_->stage == slot::FeatureStage::Done) {
    // The summary was never closed (a restart in between): the series is paid.
    features.erase(playerId, m.index);
    feature_.reset();
  }
}

// Returns a ready reply when the spin must not be played, or nullopt when it may go on. It writes
// nothing, so asking again gives the same answer while the feature is unchanged.
std::optional<Bytes> SpinFeatures::waitingSelector() const {
  if (feature_ && feature_->stage == slot::FeatureStage::MiniGame) {
    // The bonus game is still open: its window goes on, nothing is played.
    GS_LOG_INFO("player %lld spun machine %d while its %s is open: not played", static_cast<long long>(playerId_), m_.index,
                slot::miniGameName(feature_->mini.game));
    MachineEntry e;
    // Called for the feature code alone; the rest of the entry is dropped.
    slot::resumeEntry(m_.index, feature_->mini, e);
    slot::SpinView view;
    view.pending = true;
    view.feature = e.feature;
    view.featureTotal = feature_->mini.total;
    // A spin reply needs reels, so a losing outcome fills them while the view reopens the bonus.
    return slot::buildSpin(m_, slot::losingOutcome(m_), view);
  }
  if (!feature_ || feature_->stage != slot::FeatureStage::Selector) return std::nullopt;
  GS_LOG_INFO("player %lld spun machine %d while its box selector waits: sent the selector again",
              static_cast<long long>(playerId_), m_.index);
  slot::SpinView view;
  view.pending = true;
  view.feature = kFeatureSelector;
  view.choices = feature_->board.kinds;
  return slot::buildSpin(m_, slot::losingOutcome(m_), view);
}

// Forced outcomes are kept per player, not per machine, and each part waits until a spin can use
// it. A forced free game, for example, stays stored through free spins and applies to a later paid
// spin on a machine that has one.
std::optional<slot::Forced> SpinFeatures::takeForced(bool freeSpin) {
  if (!dev_ || !forcedStored_) return std::nullopt;
  slot::FeatureStore features(store_.connection());
  slot::ForcedSpins f = features.forced(playerId_);
  if (f.empty()) return std::nullopt;
  slot::Forced out;
  bool used = false;
  if (f.hasCells || f.bigWin) {
    // A big win without given cells is laid over losing cells. Both flags are cleared together
    // because one set of cells serves both.
    slot::Cells base = f.hasCells ? f.cells : slot::losingCells(m_);
    out.useCells = true;
    out.cells = f.bigWin ? bigWinCells(base) : base;
    f.hasCells = f.bigWin = false;
    used = true;
  }
  // A free game can start either through a box selector or directly from the machine's own
  // free-spin table.
  const bool startsFreeGame = slot::hasSelector(m_) || m_.freeSpinsFor[3] > 0;
  if (f.freeGame && !freeSpin && startsFreeGame) {
    out.bonusTrigger = true;
    f.freeGame = false;
    used = true;
  }
  // Extras are used up when this machine and this kind of spin can show at least one of them; the
  // flags set below then follow the machine's definition.
  if (f.extras && ((m_.wildReward && !freeSpin) || (m_.bigWildOdds > 0 && freeSpin) || (m_.classicList && !freeSpin))) {
    out.wildReward = m_.wildReward;
    out.bigWilds = m_.bigWildOdds > 0;
    out.jackpot = m_.classicList;
    f.extras = false;
    used = true;
  }
  // A stored board or picks alone do not make a spin forced. They stay stored: the board for
  // settle, the picks for a mini-game.
  if (!used) return std::nullopt;
  features.saveForced(playerId_, f);
  GS_LOG_INFO("dev: player %lld spin on machine %d is forced", static_cast<long long>(playerId_), m_.index);
  return out;
}

void SpinFeatures::settle(const slot::Outcome& o, bool freeSpin, int64_t bet, const slot::FreeSeries& seriesAfter,
                          const std::optional<slot::SelectorBoard>& board, slot::SpinView& view, int64_t now) {
  if (m_.classicList) return;
  slot::FeatureStore features(store_.connection());
  // A free spin never opens a selector here, even if its outcome would trigger one, and a paid
  // spin needs a board from the caller.
  if (!freeSpin && board && slot::triggersSelector(m_, o)) {
    slot::VideoFeature f;
    f.machine = m_.index;
    f.stage = slot::FeatureStage::Selector;
    f.bet = bet;
    f.board = *board;
    if (dev_) {
      slot::ForcedSpins forced = features.forced(playerId_);
      // The size check protects the copy into the four-element array; an empty board means the
      // drawn one stands.
      if (forced.board.size() == 4) {
        std::array<uint8_t, 4> kinds{};
        std::copy(forced.board.begin(), forced.board.end(), kinds.begin());
        f.board = slot::boardOf(m_, kinds);
        // Clears the board alone and saves the rest, so forced picks outlast the selector they
        // were sent with.
        forced.board.clear();
        features.saveForced(playerId_, forced);
        GS_LOG_INFO("dev: player %lld selector on machine %d is forced", static_cast<long long>(playerId_), m_.index);
      }
    }
    features.save(playerId_, f, now);
    showSelector(store_, playerId_, m_.index, f.board);
    view.pending = true;
    view.feature = kFeatureSelector;
    view.choices = f.board.kinds;
    GS_LOG_INFO("player %lld opened the box selector of machine %d at bet %lld", static_cast<long long>(playerId_), m_.index,
                static_cast<long long>(bet));
    return;
  }
  // A paid spin without a trigger changes neither the feature nor the login row.
  if (!freeSpin) return;
  if (seriesAfter.left > 0) {
    showFreeSpins(store_, playerId_, m_.index, seriesAfter.left);
    return;
  }
  // The last free spin: nothing is left to resume; 201 closes the summary.
  showNothing(store_, playerId_, m_.index);
  // There may be no stored feature behind the series, and then there is no stage to mark.
  // Otherwise Done is what endFeatureSeries looks for when the summary closes.
  if (feature_) {
    feature_->stage = slot::FeatureStage::Done;
    features.save(playerId_, *feature_, now);
  }
  GS_LOG_INFO("player %lld: free spins of machine %d done, %lld won", static_cast<long long>(playerId_), m_.index,
              static_cast<long long>(seriesAfter.total));
}

namespace freegame {

std::vector<Bytes> pick(Turn& t) { return pickSelectorBox(t.store, t.req.command, t.req.payload, t.playerId, t.now); }

std::vector<Bytes> testPanel(Turn& t) {
  // A production server refuses with the tip (308 would leave the client's
  // new-version alert up) and stores nothing.
  if (!t.game.config().dev) throw Refuse{cmd::Tip, "This is not available"};
  // forceOutcomes does not look at the configuration itself, so the dev check has to stand before
  // this call.
  return forceOutcomes(t.store, t.req.payload, t.playerId);
}

}  // namespace freegame
}  // namespace gameserver
