/*
 * Plays the win presentation of the slot machines with five columns and four rows, on one layer
 * for line drawings and one for cell animations. startDisplay() resets the state and enters
 * startShow(), where isLineWin() lights the winning cells together; a timer then starts
 * showPayline(), and update() steps on once the icon animations have played a cycle. Derived
 * classes add the ninja's shadow clones and the egypt machine's bird and mirrored lines around
 * these steps. Cells are numbered 0 to 19 row by row from the top, while drawing counts rows from
 * the bottom, so 3 - row converts between the two.
 */
#include "Classes/machine/show/CMachineShowBase.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/show/CMachineShow.h"
#include "Classes/machine/show/CPayline.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/EventBus.h"
#include "engine/media/Skeleton.h"
#include "engine/ui/Widget.h"

#include <algorithm>
#include <set>

namespace {
const char* const kShowLineKey = "show4x5_payline";

// A null animation, or one that is not running, counts as done; otherwise an icon that has left
// the screen would hold up update() for good.
bool firstCycleDone(const engine::RefPtr<CSpineAnimation>& a) {
    if (!a || !a->isRunning()) return true;
    return a->getSkeleton()->getCompletedLoops() >= 1;
}
}  // namespace

bool CMachineShowBase::init(IWinSlot* screen, engine::ui::Widget* lineLayer, engine::ui::Widget* animLayer, short w,
                            short h, short xo, short yo, const char* frameAnimPath) {
    m_screen = screen;
    m_lineLayer = lineLayer;
    m_animLayer = animLayer;
    m_w = w;
    m_h = h;
    m_xo = xo;
    m_yo = yo;
    // A std::string must not be built from a null pointer, so a null path becomes an empty one.
    const std::string frame = frameAnimPath ? frameAnimPath : "";
    m_frameJson = frame + ".json";
    m_frameAtlas = frame + ".atlas";
    return true;
}

// The five-of-a-kind celebration locks the desktop. A show destroyed in the middle of it has to
// give the lock back, or the desktop would stay locked.
CMachineShowBase::~CMachineShowBase() {
    if (m_lockedScreen) CWinDesktop::sharedWinDesktop()->setLockScreen(false);
}

void CMachineShowBase::startDisplay(CMachine* machine, bool freeSpinStart, short autoSpin, bool isBigWin) {
    clean();
    m_machine = machine;
    m_freeSpinStart = freeSpinStart;
    m_autoSpin = autoSpin;
    m_bigWin = isBigWin;
    // Completion is armed again here and not in clean(), so stopDisplay(), which also calls
    // clean(), leaves it as it was.
    m_completed = false;
    scheduleUpdate();
    // Must come last: with no winning line this can report completion before startDisplay()
    // returns, and it reads the machine and flags stored above.
    startShow();
}

void CMachineShowBase::startShow() {
    m_linesFound = isLineWin();
    if (m_linesFound)
        scheduleOnce([this](float dt) { showPayline(dt); }, kFirstLineDelay, kShowLineKey);
    else
        displayComplete();
}

// Reached from startShow() when nothing won and from showPayline() after the last line. A spin
// that started free spins goes to the bonus icons instead, and completion follows from there.
void CMachineShowBase::displayComplete() {
    if (m_freeSpinStart) {
        showFreeGame();
        return;
    }
    machineShowComplete();
    if (m_linesFound) {
        // Completion is told once; the lines go round again until the next spin.
        m_current = 0;
        // m_current is 0 and m_lines is not empty, so this call cannot come straight back to
        // displayComplete(), and the two do not recurse without end.
        showPayline(0.f);
    }
}

// Shows the line at m_current, or ends the round when there is none left. Called by the first-line
// timer, by update() after a finished cycle and by displayComplete() to start another round.
void CMachineShowBase::showPayline(float) {
    if (m_lines.empty()) return;
    // Auto spin and free spins already under way skip the line-by-line stage: the show completes
    // as soon as the first delay is over. The spin that starts the free spins is excepted and
    // still shows its lines.
    const bool freeSpins = m_machine && m_machine->getIsFreeSpin() && m_machine->getFreeSpinNum() > 0;
    if ((freeSpins && !m_freeSpinStart) || m_autoSpin > 0) {
        machineShowComplete();
        return;
    }
    if (m_current >= m_lines.size()) {
        displayComplete();
        return;
    }
    m_cycling = true;
    // The reel icons of the previous line come back before their animations are removed;
    // displayLine() then hides the cells of the new line and fills m_waiting again.
    m_waiting.clear();
    showIcon();
    if (m_animLayer) m_animLayer->removeAllChildren();
    if (m_lineLayer) m_lineLayer->removeAllChildren();
    if (m_screen) m_screen->setCoverPanel(true);
    // m_lines holds its own reference to the drawing, so it survives removeAllChildren() and can
    // be added again in the next round.
    if (m_lineLayer) m_lineLayer->addChild(m_lines[m_current].get());
    displayLine();
    // Advanced only after displayLine(), which reads the line at m_current. With three lines,
    // indexes 0, 1 and 2 are drawn and the call that finds 3 ends the round.
    ++m_current;
}

// Puts the looping icon animation and its frame over a cell and hides the reel icon below. `row`
// counts from the bottom. If there is no animation for the icon, the frame still appears but the
// cell adds nothing to m_waiting.
void CMachineShowBase::playIconAnim(short column, short row, float x, float y, char icon) {
    if (!m_animLayer) return;
    const int machine = m_screen ? m_screen->MACHINE_INDEX : 0;
    CSpineAnimation* anim = CGameCommon::sharedGameCommon()->createIconAnimationByTypeAndIndex(machine, shownIcon(icon));
    if (anim) {
        // The family's own offset comes on top of the cell.
        anim->setPosition(x + anim->getPositionX() + m_iconShift.x, y + anim->getPositionY() + m_iconShift.y);
        m_animLayer->addChild(anim, m_iconZ);
        // Only the icon animation is waited for; the frame loops along without affecting when the
        // show moves on.
        m_waiting.emplace_back(anim);
    }
    CSpineAnimation* frame = CSpineAnimation::create(m_frameJson, m_frameAtlas, 1.f);
    frame->setAnimation("animation", true);
    frame->setPosition(x + 2.f, y + 5.f);
    m_animLayer->addChild(frame, m_frameZ);
    // setIconVisible() takes the row from the top first, then the column. The same pair is kept in
    // m_hidden so that showIcon() can undo exactly this call.
    const short fromTop = rowFromTop(row);
    if (m_screen) m_screen->setIconVisible(fromTop, column, false);
    m_hidden.emplace_back(fromTop, column);
}

// Turns a cell number into a column, a row from the bottom and a position. Cell 7 gives column 2
// and row 3 - 1 = 2, so the position is m_xo + 2 * m_w, m_yo + 2 * m_h. Cells from 20 on return
// false and leave the outputs untouched.
bool CMachineShowBase::cellAt(size_t cell, short& column, short& row, engine::Vec2& at) const {
    if (cell >= 20) return false;
    column = static_cast<short>(cell % 5);
    row = static_cast<short>(3 - static_cast<int>(cell / 5));
    at = engine::Vec2(static_cast<float>(m_xo + m_w * column), static_cast<float>(m_yo + m_h * row));
    return true;
}

void CMachineShowBase::update(float) {
    // The empty test is needed because all_of() is true for an empty range, which would push the
    // show forward on each frame with nothing playing.
    if (m_waiting.empty() || !std::all_of(m_waiting.begin(), m_waiting.end(), firstCycleDone)) return;
    // Cleared before the next step, since showPayline() fills the list again for the next line.
    // After the bonus highlight it stays empty, so this branch is not entered again.
    m_waiting.clear();
    if (!m_cycling && !m_bonus) return;
    showIcon();
    if (m_bonus) {
        machineShowComplete();
        return;
    }
    showPayline(0.f);
}

// Lights the bonus icons of the spin that started the free spins. m_bonus tells update() to
// complete after the first cycle instead of going on with the lines.
void CMachineShowBase::showFreeGame() {
    m_bonus = true;
    if (m_animLayer) m_animLayer->removeAllChildren();
    if (m_lineLayer) m_lineLayer->removeAllChildren();
    showIcon();
    const std::vector<uint8_t> icons = m_machine ? m_machine->getStopsVec() : std::vector<uint8_t>();
    for (size_t cell = 0; cell < icons.size(); ++cell) {
        short column = 0, row = 0;
        engine::Vec2 at;
        if (icons[cell] != cellfx::kBonusIcon || !cellAt(cell, column, row, at)) continue;
        playIconAnim(column, row, at.x, at.y, static_cast<char>(icons[cell]));
    }
    // Without an animation to wait for, update() would not act, so completion has to be reported
    // here.
    if (m_waiting.empty()) machineShowComplete();
}

void CMachineShowBase::machineShowComplete() { cellfx::completeOnce(m_screen, m_completed); }

void CMachineShowBase::showIcon() { cellfx::showHidden(m_screen, m_hidden); }

// Brings the show back to its idle state, and is run before each new result as well as on
// stopping. The hidden icons are restored through m_hidden, and ending the celebration also
// releases a desktop lock this show took.
void CMachineShowBase::clean() {
    unschedule(kShowLineKey);
    showIcon();
    if (m_animLayer) m_animLayer->removeAllChildren();
    if (m_lineLayer) m_lineLayer->removeAllChildren();
    m_winLines.clear();
    m_lines.clear();
    m_waiting.clear();
    m_current = 0;
    m_bonus = false;
    m_cycling = false;
    m_linesFound = false;
    cellfx::endFiveKind(m_lockedScreen, m_fiveKind);
}

void CMachineShowBase::stopDisplay() {
    clean();
    unscheduleUpdate();
}

// --- the 40-line four-row table ------------------------------------------------

CMachineShow4X5* CMachineShow4X5::create(IWinSlot* screen, engine::ui::Widget* lineLayer,
                                         engine::ui::Widget* animLayer, short w, short h, short xo, short yo,
                                         const char* frameAnimPath) {
    auto* show = new CMachineShow4X5();
    show->init(screen, lineLayer, animLayer, w, h, xo, yo, frameAnimPath);
    show->autorelease();
    return show;
}

// Gives the row of line `k` in each column, counted from the top. An index outside the table gives
// an empty list, which the callers' loops treat as a line without cells.
std::vector<int> CMachineShow4X5::lineRows(int k) {
    const auto& table = CGameResourceManager::fourRowRows();
    if (k < 0 || static_cast<size_t>(k) >= table.size()) return {};
    return table[static_cast<size_t>(k)];
}

// Collects the winning lines, lights their cells together and returns whether there were any. It
// appends to m_winLines and m_lines, so clean() must have emptied them first.
bool CMachineShow4X5::isLineWin() {
    if (!m_machine) return false;
    const std::vector<uint8_t> wins = m_machine->getLineWinVec();
    const std::vector<uint8_t> masks = m_machine->getLineMaskVec();
    const std::vector<uint8_t> icons = m_machine->getStopsVec();
    const auto& table = CGameResourceManager::fourRowRows();
    const std::vector<PaylineData> data = CGameResourceManager::sharedGameResourceManager()->getNinjaLineVec();
    // A set, because lines can cross: a cell shared by two winning lines is lit once, not covered
    // by two animations.
    std::set<int> cells;
    bool five = false;
    for (size_t k = 0; k < wins.size() && k < table.size(); ++k) {
        if (wins[k] == 0) continue;
        const int line = static_cast<int>(k);
        // m_winLines and m_lines grow together, so one index finds both the line number and its
        // drawing. displayLine() relies on this.
        m_winLines.push_back(line);
        const std::vector<int> rows = lineRows(line);
        // The drawing counts rows from the bottom.
        PaylineData d = k < data.size() ? data[k] : PaylineData();
        if (d.color == 0) d.color = 0xC0C0C0;
        d.mask.clear();
        for (int r : rows) d.mask.push_back(std::to_string(3 - r));
        CMachineLineC5* node = CMachineLineC5::create(&d, m_w, m_h, m_xo, m_yo, false);
        m_lines.emplace_back(node);
        if (m_lineLayer) m_lineLayer->addChild(node);
        if (!m_bigWin && CMachine::isFiveOfAKind(icons, line, table)) five = true;
        // Bit i of the mask says that column i belongs to the win. For rows 1, 1, 2, 1, 1 and mask
        // 7, columns 0 to 2 count and cells 5, 6 and 12 are added.
        const uint8_t mask = k < masks.size() ? masks[k] : 0;
        for (size_t i = 0; i < 5 && i < rows.size(); ++i)
            if ((mask & (1u << i)) && rows[i] >= 0 && rows[i] < 4) cells.insert(5 * rows[i] + static_cast<int>(i));
    }
    for (int cell : cells) {
        if (static_cast<size_t>(cell) >= icons.size()) continue;
        const short column = static_cast<short>(cell % 5);
        const short row = static_cast<short>(3 - cell / 5);
        playIconAnim(column, row, static_cast<float>(m_xo + m_w * column), static_cast<float>(m_yo + m_h * row),
                     static_cast<char>(icons[static_cast<size_t>(cell)]));
    }
    if (!cells.empty() && m_screen) m_screen->setCoverPanel(true);
    // `five` stays false for a big win, so the celebration does not run on top of it. The callback
    // releases the lock and clears m_fiveKind once the animation has played.
    if (five) {
        m_fiveKind = cellfx::startFiveKind(this, m_lockedScreen, [this](engine::Node*) { cellfx::endFiveKind(m_lockedScreen, m_fiveKind); });
    }
    // The all-cells display is not a line: the line cycle waits for its delay.
    m_waiting.clear();
    if (m_winLines.empty()) return false;
    engine::EventBus::getInstance().post(kShowLineEvent);
    return true;
}

// Animates the cells of the current line that its mask marks; showPayline() has already cleared
// the layers and added the drawing.
void CMachineShow4X5::displayLine() {
    if (m_current >= m_winLines.size() || !m_machine) return;
    const int line = m_winLines[m_current];
    const std::vector<int> rows = lineRows(line);
    const std::vector<uint8_t> masks = m_machine->getLineMaskVec();
    const std::vector<uint8_t> icons = m_machine->getStopsVec();
    const uint8_t mask = static_cast<size_t>(line) < masks.size() ? masks[static_cast<size_t>(line)] : 0;
    for (size_t i = 0; i < 5 && i < rows.size(); ++i) {
        if (!(mask & (1u << i))) continue;
        const int v = 3 - rows[i];   // from the bottom
        const size_t cell = static_cast<size_t>(5 * (3 - v)) + i;
        // Testing v also rejects a negative table row, whose cell number would have wrapped round
        // in the conversion to size_t.
        if (v < 0 || v > 3 || cell >= icons.size()) continue;
        playIconAnim(static_cast<short>(i), static_cast<short>(v), static_cast<float>(m_xo + m_w * static_cast<int>(i)),
                     static_cast<float>(m_yo + m_h * v), static_cast<char>(icons[cell]));
    }
}

// --- the ninja's shadow clones --------------------------------------------------

namespace {
const char* const kShadowIconKey = "show4x5_shadow_icon";
const char* const kShadowCompleteKey = "show4x5_shadow_complete";

bool flagAt(const std::vector<uint8_t>& list, size_t cell) { return cell < list.size() && list[cell] == 1; }
}  // namespace

engine::Vec2 CMachineShow4X5::cellAnchor(int cell) const {
    const int column = cell % 5, fromBottom = 3 - cell / 5;
    return engine::Vec2(static_cast<float>(m_xo + m_w * column), static_cast<float>(m_yo + m_h * fromBottom));
}

// True when a free spin has at least one ninja on the grid. It also vouches for m_machine, which
// showPayline() and launchShadows() then use without a null check.
bool CMachineShow4X5::hasNinjaClones() const {
    if (!m_machine || !m_machine->getIsFreeSpin()) return false;
    const std::vector<uint8_t> ninjas = m_machine->getNinjaPosVec();
    // The lists name cells of the 5 x 4 grid; anything past it is ignored.
    for (size_t n = 0; n < ninjas.size() && n < 20; ++n)
        if (ninjas[n] == 1) return true;
    return false;
}

// Clears the clone state of the previous result, then either runs the plain show or sets up the
// clone sequence.
void CMachineShow4X5::startShow() {
    unschedule(kShadowIconKey);
    unschedule(kShadowCompleteKey);
    m_cloneDone = false;
    m_cloneStarted = false;
    m_shadowTargets.clear();
    if (!hasNinjaClones()) {
        CMachineShowBase::startShow();
        return;
    }
    // The clones come after the winning cells, or at once when nothing won.
    m_linesFound = isLineWin();
    // The key is the one the base class uses for its first-line timer, so clean() cancels this
    // timer too.
    scheduleOnce([this](float dt) { showPayline(dt); }, m_linesFound ? kFirstLineDelay : 0.f, "show4x5_payline");
}

// With ninjas on the grid this replaces the line cycle by two steps: the first call animates the
// ninjas, the second launches their shadows. Later calls do nothing, and completion comes from the
// timer set in launchShadows().
void CMachineShow4X5::showPayline(float dt) {
    if (!hasNinjaClones() || m_cloneStarted) {
        if (!m_cloneStarted) CMachineShowBase::showPayline(dt);
        return;
    }
    if (!m_cloneDone) {
        // The ninjas show themselves first; the base update calls again once
        // their animations have played a cycle.
        m_cloneDone = true;
        // update() ignores finished animations unless m_cycling or m_bonus is set, so without this
        // the second step would not be reached.
        m_cycling = true;
        m_waiting.clear();
        showIcon();
        if (m_animLayer) m_animLayer->removeAllChildren();
        if (m_lineLayer) m_lineLayer->removeAllChildren();
        const std::vector<uint8_t> ninjas = m_machine->getNinjaPosVec();
        for (size_t n = 0; n < ninjas.size() && n < 20; ++n) {
            if (ninjas[n] != 1) continue;
            const engine::Vec2 at = cellAnchor(static_cast<int>(n));
            playIconAnim(static_cast<short>(n % 5), static_cast<short>(3 - n / 5), at.x, at.y, kNinjaIcon);
        }
        // With nothing to wait for, the second step follows at once. m_cloneDone is already set,
        // so this call goes on to the shadows and does not repeat the first step.
        if (m_waiting.empty()) showPayline(0.f);
        return;
    }
    m_cloneStarted = true;
    m_cycling = false;
    launchShadows();
}

// Sends two shadows from each ninja to the free cells, taken in cell order. With a ninja in cell 7
// and cells 2 and 11 free, the first shadow flies to 2 and the second to 11; a further ninja would
// find none left.
void CMachineShow4X5::launchShadows() {
    showIcon();
    if (m_animLayer) m_animLayer->removeAllChildren();
    std::vector<uint8_t> free = m_machine->getShadowPosVec();
    free.resize(std::min<size_t>(free.size(), 20));
    const std::vector<uint8_t> ninjas = m_machine->getNinjaPosVec();
    for (size_t n = 0; n < ninjas.size() && n < 20; ++n) {
        if (ninjas[n] != 1) continue;
        const engine::Vec2 from = cellAnchor(static_cast<int>(n));
        for (int k = 0; k < 2; ++k) {
            int target = -1;
            for (size_t c = 0; c < free.size(); ++c)
                if (free[c] == 1) {
                    target = static_cast<int>(c);
                    // Taken off the local copy, so that no two shadows get the same cell.
                    free[c] = 0;
                    break;
                }
            // Recorded before the layer is checked, so the list has two entries per ninja even
            // without a layer; -1 stands for no free cell.
            m_shadowTargets.push_back(target);
            if (!m_animLayer) continue;
            CSpineAnimation* shadow = CSpineAnimation::create(std::string(kShadowAnim) + ".json",
                                                              std::string(kShadowAnim) + ".atlas", 1.f);
            shadow->setAnimation("animation", true);
            shadow->setPosition(from);
            shadow->setName("shadow");
            m_animLayer->addChild(shadow, 5);
            // A shadow with no free cell stays where its ninja is.
            if (target < 0) continue;
            const engine::Vec2 to = cellAnchor(target);
            // A shadow flying to the left is mirrored.
            if (to.x < from.x) shadow->setScaleX(-1.f);
            shadow->runAction(engine::Sequence::create(engine::MoveTo::create(kShadowFlight, to),
                                                       engine::RemoveSelf::create(), nullptr));
        }
        CAudioManager::sharedPtr()->playSlotNinjaShowSplit();
    }
    // Both timers start now and do not depend on the flights ending, so the icons change and the
    // show completes even if no shadow had a target.
    scheduleOnce([this](float) { setShadowIcon(); }, kShadowIconDelay, kShadowIconKey);
    scheduleOnce([this](float) { showComplete(); }, kShadowCompleteDelay, kShadowCompleteKey);
}

// Resets the special icons, then puts the ninja icon on the cells flagged in the machine's special
// stops. Unlike setIconVisible(), setReelIcon() is given the column first and the row from the
// bottom.
void CMachineShow4X5::setShadowIcon() {
    if (!m_screen || !m_machine) return;
    m_screen->resetSpecial();
    const std::vector<uint8_t> special = m_machine->getSpecialStopsVec();
    for (size_t n = 0; n < special.size() && n < 20; ++n)
        if (flagAt(special, n))
            m_screen->setReelIcon(static_cast<short>(n % 5), static_cast<short>(3 - n / 5), kNinjaIcon);
}

void CMachineShow4X5::showComplete() { machineShowComplete(); }

// The two clone timers are not known to the base clean(); left running, they would change icons or
// report completion after the stop.
void CMachineShow4X5::stopDisplay() {
    unschedule(kShadowIconKey);
    unschedule(kShadowCompleteKey);
    m_cloneDone = m_cloneStarted = false;
    CMachineShowBase::stopDisplay();
}

// --- the egypt machine ------------------------------------------------------------

namespace {
const char* const kBirdKey = "egypt_bird";
const char* const kReversedKey = "egypt_reversed";
}  // namespace

CMachineShowEgypt* CMachineShowEgypt::create(IWinSlot* screen, engine::ui::Widget* lineLayer,
                                             engine::ui::Widget* animLayer, short w, short h, short xo, short yo,
                                             const char* frameAnimPath) {
    auto* show = new CMachineShowEgypt();
    show->init(screen, lineLayer, animLayer, w, h, xo, yo, frameAnimPath);
    show->autorelease();
    return show;
}

// Searches from the top row down and from left to right, so the topmost, leftmost pumpkin is
// found; -1 if there is none.
int CMachineShowEgypt::firstPumpkinCell() const {
    if (!m_machine) return -1;
    const std::vector<uint8_t> icons = m_machine->getStopsVec();
    for (size_t n = 0; n < icons.size() && n < 20; ++n)
        if (icons[n] == kPumpkinIcon) return static_cast<int>(n);
    return -1;
}

// Cell of a line read from right to left: the row stays that of `column`, but the cell lies in
// column 4 - column. Column 0 in row 1 gives 5 * 1 + 4 = 9. Returns -1 for a bad column or a line
// without five rows.
int CMachineShowEgypt::mirroredCell(int line, int column) {
    const std::vector<int> rows = lineRows(line);
    if (column < 0 || column > 4 || rows.size() != 5) return -1;
    return 5 * rows[static_cast<size_t>(column)] + (4 - column);
}

bool CMachineShowEgypt::freeSpinsPastStart() const {
    return m_machine && m_machine->getIsFreeSpin() && !m_freeSpinStart;
}

// Plays the bird over the first pumpkin before the normal show, if there is a pumpkin reward, free
// spins are not just starting and no big win is open. On both paths the reward event is posted
// after the normal show has started.
void CMachineShowEgypt::startShow() {
    unschedule(kBirdKey);
    unschedule(kReversedKey);
    m_birdShown = false;
    m_reversedDone = m_reversedShowing = false;
    m_reversedLines = 0;
    m_reversedCells.clear();
    const bool bigWinOpen = m_screen && m_screen->getIsBigWin();
    const int cell = m_machine && m_machine->getPumpkinNum() > 0 && !m_freeSpinStart && !bigWinOpen ? firstPumpkinCell()
                                                                                                   : -1;
    if (cell < 0) {
        CMachineShow4X5::startShow();
        engine::EventBus::getInstance().post(kPumpkinRewardEvent);
        return;
    }
    m_birdShown = true;
    const engine::Vec2 at = cellAnchor(cell);
    const int machine = m_screen ? m_screen->MACHINE_INDEX : 8;
    if (m_animLayer) {
        // Added directly and not through playIconAnim(), so the reel icon stays visible and
        // update() does not wait for this animation.
        if (CSpineAnimation* icon = CGameCommon::sharedGameCommon()->createIconAnimationByTypeAndIndex(machine, kPumpkinIcon)) {
            icon->setPosition(at.x + icon->getPositionX(), at.y + icon->getPositionY());
            m_animLayer->addChild(icon, 3);
        }
        CSpineAnimation* bird =
            CSpineAnimation::create(std::string(kBirdAnim) + ".json", std::string(kBirdAnim) + ".atlas", 1.f);
        bird->setAnimation("animation", true);
        bird->setScaleX(1.1f);
        bird->setScaleY(0.8f);
        bird->setPosition(at);
        bird->setName("bird");
        m_animLayer->addChild(bird, 4);
    }
    scheduleOnce(
        [this](float) {
            CMachineShow4X5::startShow();
            engine::EventBus::getInstance().post(kPumpkinRewardEvent);
        },
        kBirdDelay, kBirdKey);
}

void CMachineShowEgypt::addBanner(bool mirrored) {
    if (!m_animLayer) return;
    CSpineAnimation* banner =
        CSpineAnimation::create(std::string(kBannerAnim) + ".json", std::string(kBannerAnim) + ".atlas", 1.f);
    banner->setAnimation("animation", true);
    banner->setPosition(510.f, 263.f);
    if (mirrored) banner->setScaleX(-1.f);
    banner->setName("banner");
    m_animLayer->addChild(banner, 6);
}

// The banner is added after the winning cells and goes when the animation layer is next emptied.
// The normal lines get the mirrored banner, the reversed ones the plain one.
bool CMachineShowEgypt::isLineWin() {
    const bool won = CMachineShow4X5::isLineWin();
    if (won && freeSpinsPastStart()) addBanner(true);
    return won;
}

// Draws the free-spin lines read from right to left and lights their mirrored cells, returning
// false when none won. The caller must have checked m_machine and cleared the layers.
bool CMachineShowEgypt::showReversed() {
    const std::vector<uint8_t> wins = m_machine->getFreeSpinLineWinVec();
    const std::vector<uint8_t> masks = m_machine->getFreeSpinLineMaskVec();
    const auto& table = CGameResourceManager::fourRowRows();
    const std::vector<PaylineData> data = CGameResourceManager::sharedGameResourceManager()->getNinjaLineVec();
    std::set<int> cells;
    for (size_t k = 0; k < wins.size() && k < table.size(); ++k) {
        if (wins[k] == 0) continue;
        const std::vector<int> rows = lineRows(static_cast<int>(k));
        PaylineData d = k < data.size() ? data[k] : PaylineData();
        if (d.color == 0) d.color = 0xC0C0C0;
        d.mask.clear();
        for (int r : rows) d.mask.push_back(std::to_string(3 - r));
        // Owned by the line layer and kept out of m_lines, so the line cycle does not pick it up.
        CMachineLineC5* node = CMachineLineC5::create(&d, m_w, m_h, m_xo, m_yo, true);
        if (m_lineLayer) m_lineLayer->addChild(node);
        ++m_reversedLines;
        const uint8_t mask = k < masks.size() ? masks[k] : 0;
        for (int i = 0; i < 5; ++i)
            if (mask & (1u << i)) {
                const int cell = mirroredCell(static_cast<int>(k), i);
                if (cell >= 0 && cell < 20) cells.insert(cell);
            }
    }
    if (m_reversedLines == 0) return false;
    const std::vector<uint8_t> icons = m_machine->getStopsVec();
    for (int cell : cells) {
        m_reversedCells.push_back(cell);
        if (static_cast<size_t>(cell) >= icons.size()) continue;
        const engine::Vec2 at = cellAnchor(cell);
        playIconAnim(static_cast<short>(cell % 5), static_cast<short>(3 - cell / 5), at.x, at.y,
                     static_cast<char>(icons[static_cast<size_t>(cell)]));
    }
    // Nothing waits on these animations: completion comes on its own timer.
    m_waiting.clear();
    if (m_screen) m_screen->setCoverPanel(true);
    addBanner(false);
    return true;
}

// Holds completion back in free spins past their start until the reversed lines have been shown.
// Calls that arrive while they are on screen are dropped; the timer below reports completion
// instead.
void CMachineShowEgypt::machineShowComplete() {
    // The normal lines end more than once; the reversed ones are shown once.
    if (m_completed || m_reversedShowing) return;
    if (m_reversedDone || !freeSpinsPastStart() || !m_machine) {
        CMachineShow4X5::machineShowComplete();
        return;
    }
    // Set before anything is drawn, so the reversed lines run once per result and later calls pass
    // straight to the parent class.
    m_reversedDone = true;
    unschedule("show4x5_payline");
    // The normal cells are restored first, because showReversed() hides its own set and adds it to
    // m_hidden.
    showIcon();
    if (m_animLayer) m_animLayer->removeAllChildren();
    if (m_lineLayer) m_lineLayer->removeAllChildren();
    if (!showReversed()) {
        CMachineShow4X5::machineShowComplete();
        return;
    }
    m_reversedShowing = true;
    scheduleOnce(
        [this](float) {
            m_reversedShowing = false;
            CMachineShow4X5::machineShowComplete();
        },
        kReversedTime, kReversedKey);
}

// Cancels the bird and reversed-line timers, so that neither can start a show or report completion
// after the stop.
void CMachineShowEgypt::stopDisplay() {
    m_reversedShowing = false;
    unschedule(kBirdKey);
    unschedule(kReversedKey);
    CMachineShow4X5::stopDisplay();
}
