/*
 * Presents the wins of a three-row, five-column machine in stages. startDisplay stores the result
 * and, for a wild reward on machine 0, first runs startWildReward, showWildAnim, wildBurstDone and
 * finishWildReward. startDisplay2 then lights all winning cells at once, and after a delay
 * showPayline and update walk through the lines one by one, followed by the bonus icons when a
 * free game was won. litCell swaps static icons for animations and notes them in m_hidden, which
 * showIcon uses to bring them back. The cellfx helpers at the top hold the effects and the desktop
 * lock.
 */
#include "Classes/machine/show/CMachineShow.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/machine/show/CPayline.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Skeleton.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

#include <algorithm>
#include <set>

namespace {
const char* const kShowLineKey = "show_payline";
const char* const kWildPanelKey = "show_wild_panel";
const char* const kWildFinishKey = "show_wild_finish";

// Completed loops are counted because the icon animations may go on repeating; one full loop is
// enough to release the line.
bool firstCycleDone(const engine::RefPtr<CSpineAnimation>& a) {
    // One taken off the stage never completes: it no longer holds the line.
    if (!a || !a->isRunning()) return true;
    return a->getSkeleton()->getCompletedLoops() >= 1;
}
}  // namespace

namespace cellfx {

// Stacks the glow at depth 1, the icon animation at 3 and the ring at 4. A null result means there
// is no layer or the icon has no animation; in the second case the glow and ring are still in
// place around the static icon.
CSpineAnimation* addCellEffect(engine::ui::Widget* layer, int machineIndex, int icon, float x, float y) {
    if (!layer) return nullptr;
    engine::Armature* glow = engine::Armature::create(kGlowArmature);
    glow->getAnimation()->playWithIndex(0, -1, 1);
    glow->setPosition(x, y);
    layer->addChild(glow, 1);
    CSpineAnimation* ring = CSpineAnimation::create(std::string(kRingAnim) + ".json", std::string(kRingAnim) + ".atlas", 1.f);
    ring->setAnimation("animation", true);
    ring->setPosition(x + 5.f, y - 30.f);
    layer->addChild(ring, 4);
    CSpineAnimation* anim =
        CGameCommon::sharedGameCommon()->createIconAnimationByTypeAndIndex(machineIndex, static_cast<char>(icon));
    if (!anim) return nullptr;
    anim->setPosition(x, y);
    layer->addChild(anim, 3);
    return anim;
}

engine::Node* startFiveKind(engine::Node* parent, bool& locked, std::function<void(engine::Node*)> done) {
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    // The lock is taken only when nobody holds it, and the flag records that this caller owns it.
    // If the desktop was locked already, the flag stays as it was and endFiveKind leaves that lock
    // alone.
    if (!desk->isScreenLocked()) {
        desk->setLockScreen(true);
        locked = true;
    }
    const std::string path = kFiveKindAnim;
    CSpineAnimation* anim = CSpineAnimation::create(path + ".json", path + ".atlas", 1.f);
    anim->setAnimation("animation", false);
    anim->setPosition(CGameCamera::sharedGameCamera()->getDesignWidth() / 2.f, 360.f);
    anim->addCompleteCallFuncN(std::move(done));
    if (parent) parent->addChild(anim, 10);
    // The pointer is not an owning one: the parent keeps the node alive, so the caller has to
    // forget it once the node is removed, as endFiveKind does.
    return anim;
}

// Can be called repeatedly, from the animation's end as well as from a stop, because it resets the
// flag and the pointer it acts on.
void endFiveKind(bool& locked, engine::Node*& anim) {
    if (locked) {
        CWinDesktop::sharedWinDesktop()->setLockScreen(false);
        locked = false;
    }
    if (anim) {
        engine::Node* node = anim;
        // Cleared before the removal, so a nested call made while the node is leaving finds
        // nothing to remove.
        anim = nullptr;
        node->removeFromParent();
    }
}

}  // namespace cellfx

// One opener shared by every show, empty until somebody sets it. Once set, startWildReward starts
// no timer, so the reward goes on only when showWildAnim() is called.
std::function<void(CMachineShow*)>& CMachineShow::wildPanelOpener() {
    static std::function<void(CMachineShow*)> opener;
    return opener;
}

CMachineShow* CMachineShow::create(CWinMachine* screen, engine::ui::Widget* lineLayer, engine::ui::Widget* animLayer,
                                   short w, short h, short xo, short yo) {
    auto* show = new CMachineShow();
    show->m_screen = screen;
    show->m_lineLayer = lineLayer;
    show->m_animLayer = animLayer;
    show->m_w = w;
    show->m_h = h;
    show->m_xo = xo;
    show->m_yo = yo;
    // Registers the glow that addCellEffect creates by name; the destructor takes the registration
    // back.
    engine::ArmatureDataManager::getInstance().addArmatureFileInfo(cellfx::kGlowFile);
    show->autorelease();
    return show;
}

CMachineShow::~CMachineShow() {
    // A celebration cut short must not leave the desktop locked.
    if (m_lockedScreen) CWinDesktop::sharedWinDesktop()->setLockScreen(false);
    engine::ArmatureDataManager::getInstance().removeArmatureFileInfo(cellfx::kGlowFile);
}

// Plain pointers to nodes owned by m_paylines; the next startDisplay clears that list, so they
// should not be kept across it.
const std::vector<CPayline*> CMachineShow::getPaylines() const {
    std::vector<CPayline*> out;
    for (const auto& p : m_paylines) out.push_back(p.get());
    return out;
}

engine::Vec2 CMachineShow::anchor(short row, short column) const {
    return engine::Vec2(static_cast<float>(m_xo + m_w * column), static_cast<float>(m_yo + m_h * (2 - row)));
}

void CMachineShow::startDisplay(std::vector<uint8_t> lineWins, std::vector<uint8_t> lineMasks,
                                std::vector<uint8_t> icons, bool isFreeGame, bool isFreeSpin,
                                std::vector<bool> bigWild, short autoSpin, bool isBigWin) {
    (void)bigWild;
    // Runs first because it needs the old m_hidden list to bring back the icons of the previous
    // display before the new result replaces it.
    stopDisplay();
    m_lineWins = std::move(lineWins);
    m_lineMasks = std::move(lineMasks);
    m_icons = std::move(icons);
    // The bonus stage is for free games won in a normal spin; a win inside free spins skips it.
    m_showBonus = isFreeGame && !isFreeSpin;
    m_freeSpin = isFreeSpin;
    m_autoSpin = autoSpin;
    m_bigWin = isBigWin;
    m_paylines.clear();
    m_winLines.clear();
    // Has to be false before either stage starts, since complete() passes it on as the record of
    // whether the screen was told.
    m_completed = false;
    m_bonusLit = false;
    CMachine* machine = m_screen ? CMachineManager::sharedMachineManager()->getMachineByIndex(m_screen->MACHINE_INDEX)
                                 : nullptr;
    // The wild reward delays the lines: they are drawn by startDisplay2 only after
    // finishWildReward has updated the icons. The checks here also cover the pointers
    // startWildReward uses untested.
    if (m_screen && m_screen->MACHINE_INDEX == 0 && machine && machine->getHaveWildReward() &&
        !machine->getChangeIconPos().empty()) {
        startWildReward();
        return;
    }
    startDisplay2();
}

// Entered straight from startDisplay or at the end of the wild reward. It draws every winning line
// and lights their cells together, without making update wait for those animations.
void CMachineShow::startDisplay2() {
    m_wildStage = false;
    const std::vector<PaylineData> data = CGameResourceManager::sharedGameResourceManager()->getLineVec();
    const auto& table = CGameResourceManager::standardRows();
    // Collects cells as 5 x row + column, each once. A line along row 1 with mask 0x07 adds 5, 6
    // and 7, and a second line through cell 6 adds nothing.
    std::set<int> cells;
    bool five = false;
    for (size_t k = 0; k < m_lineWins.size() && k < table.size(); ++k) {
        if (m_lineWins[k] == 0) continue;
        const int line = static_cast<int>(k);
        m_winLines.push_back(line);
        PaylineData d = payline::lineData(data, line, table);
        CPayline* node = CPayline::create(&d, m_w, m_h, m_xo, m_yo);
        m_paylines.emplace_back(node);
        if (m_lineLayer) m_lineLayer->addChild(node);
        if (!m_bigWin && CMachine::isFiveOfAKind(m_icons, line, table)) five = true;
        const std::vector<int> rows = payline::lineRows(data, line, table);
        const uint8_t mask = k < m_lineMasks.size() ? m_lineMasks[k] : 0;
        for (size_t i = 0; i < 5 && i < rows.size(); ++i)
            if ((mask & (1u << i)) && rows[i] >= 0 && rows[i] < 3) cells.insert(5 * rows[i] + static_cast<int>(i));
    }
    for (int cell : cells) {
        if (static_cast<size_t>(cell) >= m_icons.size()) continue;
        litCell(static_cast<short>(cell / 5), static_cast<short>(cell % 5), m_icons[static_cast<size_t>(cell)], false);
    }
    if (!cells.empty() && m_screen) m_screen->setCoverPanel(true);
    if (five) playFiveKind();
    // Started before the branch below, as the bonus stage also needs update to notice that its
    // icons have finished.
    scheduleUpdate();
    if (m_winLines.empty()) {
        if (m_showBonus)
            freeGame();
        else
            complete();
        return;
    }
    m_current = 0;
    m_showing = true;
    scheduleOnce([this](float dt) { showPayline(dt); }, kFirstLineDelay, kShowLineKey);
    CAudioManager* audio = CAudioManager::sharedPtr();
    // Machine 2 has no sound here, and neither does a show without a screen.
    switch (m_screen ? m_screen->MACHINE_INDEX : -1) {
    case 0: audio->playMachineFirstShowLine(); break;
    case 1: audio->playMachineSecondShowLine(); break;
    case 3: audio->playMachineFourShowLine(); break;
    default: break;
    }
}

// Plays a cell's animation in place of its static icon. With wait set, the animation joins
// m_waiting and update holds the current line until it has run once.
void CMachineShow::litCell(short row, short column, int icon, bool wait) {
    const engine::Vec2 at = anchor(row, column);
    const int machine = m_screen ? m_screen->MACHINE_INDEX : 0;
    CSpineAnimation* anim = cellfx::addCellEffect(m_animLayer, machine, icon, at.x, at.y);
    if (!anim) return;   // no animation of its own: the static icon stays
    if (wait) m_waiting.emplace_back(anim);
    if (m_screen) m_screen->setIconVisible(row, column, false);
    // Remembered so that showIcon can make the static icon visible again.
    m_hidden.emplace_back(row, column);
}

// Called by the timer for the first line and by update for the ones after it. It replaces whatever
// is on the layers with the line at m_current and its cells.
void CMachineShow::showPayline(float) {
    if (!m_showing) return;
    // Returns before m_cycling is set, so update does not step through the lines and the display
    // of all cells remains.
    if (m_freeSpin || m_autoSpin >= 1) {
        // Free and automatic spins go on at once; the cells stay lit.
        complete();
        return;
    }
    if (static_cast<size_t>(m_current) >= m_winLines.size()) return;
    m_cycling = true;
    m_lineTime = 0.f;
    // The previous line's icons come back before litCell hides this line's; in the opposite order
    // the new cells would be uncovered again.
    showIcon();
    if (m_screen) m_screen->setCoverPanel(true);
    if (m_animLayer) m_animLayer->removeAllChildren();
    if (m_lineLayer) m_lineLayer->removeAllChildren();
    // m_paylines runs parallel to m_winLines and holds its own references, so a node survives
    // removeAllChildren and can be added again on each round.
    if (m_lineLayer) m_lineLayer->addChild(m_paylines[static_cast<size_t>(m_current)].get());
    m_waiting.clear();
    const int line = m_winLines[static_cast<size_t>(m_current)];
    const auto& table = CGameResourceManager::standardRows();
    const std::vector<int> rows =
        payline::lineRows(CGameResourceManager::sharedGameResourceManager()->getLineVec(), line, table);
    const uint8_t mask = static_cast<size_t>(line) < m_lineMasks.size() ? m_lineMasks[static_cast<size_t>(line)] : 0;
    for (size_t i = 0; i < 5 && i < rows.size(); ++i) {
        if (!(mask & (1u << i))) continue;
        const int r = rows[i];
        if (r < 0 || r >= 3) continue;
        const size_t cell = static_cast<size_t>(5 * r) + i;
        if (cell >= m_icons.size()) continue;
        litCell(static_cast<short>(r), static_cast<short>(i), m_icons[cell], true);
    }
    // False when none of the line's icons has an animation; update then goes by time instead.
    m_lineAnimated = !m_waiting.empty();
}

// Moves the display on once the awaited animations have run. An empty waiting list counts as done,
// so the state flags below decide whether there is anything to advance.
void CMachineShow::update(float dt) {
    if (m_wildStage) return;
    if (!std::all_of(m_waiting.begin(), m_waiting.end(), firstCycleDone)) return;
    m_waiting.clear();
    // The bonus stage: the lines are over, and the lit bonus icons have finished their first loop.
    // With no bonus icon on the grid nothing is awaited, and the next frame completes.
    if (m_showBonus && !m_showing) {
        if (m_bonusLit) {
            reset();
            complete();
        }
        return;
    }
    if (!m_showing || !m_cycling) return;
    // A line whose icons have no animation of their own still stays a while.
    m_lineTime += dt;
    if (!m_lineAnimated && m_lineTime < kStillLineTime) return;
    // With three winning lines the index runs 0, 1, 2 and at 3 wraps to 0. The end of the first
    // round leads to the bonus stage if there is one; otherwise the screen is told and the lines
    // keep repeating.
    ++m_current;
    if (static_cast<size_t>(m_current) >= m_winLines.size()) {
        m_current = 0;
        if (m_showBonus) {
            m_showing = false;
            freeGame();
            return;
        }
        complete();
    }
    // Tested again because the screen may have stopped the display from within complete().
    if (m_showing) {
        showIcon();
        showPayline(0.f);
    }
}

// Lights the bonus icons of the fifteen cells after the lines. reset() turns m_showing off, which
// sends update into its bonus branch, and completion waits there for these animations.
void CMachineShow::freeGame() {
    reset();
    for (size_t cell = 0; cell < m_icons.size() && cell < 15; ++cell) {
        if (m_icons[cell] != cellfx::kBonusIcon) continue;
        litCell(static_cast<short>(cell / 5), static_cast<short>(cell % 5), m_icons[cell], true);
    }
    m_bonusLit = true;
}

// Leaves m_showing and m_cycling alone, so it does not by itself end the line cycle.
void CMachineShow::complete() { cellfx::completeOnce(m_screen, m_completed); }

void CMachineShow::showIcon() { cellfx::showHidden(m_screen, m_hidden); }

// Clears the stage but keeps the lines, masks and icons of the result, which freeGame still reads
// after calling it.
void CMachineShow::reset() {
    m_waiting.clear();
    m_showing = false;
    m_cycling = false;
    if (m_animLayer) m_animLayer->removeAllChildren();
    if (m_lineLayer) m_lineLayer->removeAllChildren();
    showIcon();
}

// Goes further than reset(): update, the pending timers, the wild stage and the celebration end
// too, so none of these timers can fire into the next display. It does not report completion.
void CMachineShow::stopDisplay() {
    reset();
    unscheduleUpdate();
    unschedule(kShowLineKey);
    unschedule(kWildPanelKey);
    unschedule(kWildFinishKey);
    m_wildStage = false;
    m_wildCells.clear();
    endFiveKind();
}

void CMachineShow::playFiveKind() {
    m_fiveKind = cellfx::startFiveKind(this, m_lockedScreen, [this](engine::Node*) { endFiveKind(); });
}

void CMachineShow::endFiveKind() {
    cellfx::endFiveKind(m_lockedScreen, m_fiveKind);
}

// Shows the changed icons over their cells before any line is drawn. While m_wildStage is set,
// update does nothing.
void CMachineShow::startWildReward() {
    m_wildStage = true;
    CMachine* machine = CMachineManager::sharedMachineManager()->getMachineByIndex(m_screen->MACHINE_INDEX);
    const std::vector<uint8_t> cells = machine->getChangeIconPos();
    const std::vector<uint8_t> icons = machine->getChangeIconIds();
    m_wildCells.clear();
    // Positions and ids are paired by index, and the shorter list sets the end. Cell 7 is row 1,
    // column 2; numbers from 15 up lie outside the grid and are skipped.
    for (size_t k = 0; k < cells.size() && k < icons.size(); ++k) {
        const int cell = cells[k];
        if (cell >= 15) continue;
        const engine::Vec2 at = anchor(static_cast<short>(cell / 5), static_cast<short>(cell % 5));
        const std::string back = cellfx::kWildBackAnim;
        CSpineAnimation* glow = CSpineAnimation::create(back + ".json", back + ".atlas", 1.f);
        glow->setAnimation("animation", true);
        glow->setPosition(at);
        engine::Sprite* pic = engine::Sprite::create("icon/icon_0/icon_" + std::to_string(icons[k]) + ".png");
        pic->setPosition(at);
        if (m_animLayer) {
            m_animLayer->addChild(glow, 1);
            m_animLayer->addChild(pic, 2);
        }
        m_wildCells.push_back(cell);
    }
    if (wildPanelOpener())
        wildPanelOpener()(this);
    else
        scheduleOnce([this](float) { showWildAnim(); }, kWildPanelStandIn, kWildPanelKey);
}

void CMachineShow::showWildAnim() {
    // The stage test stops a call that comes after stopDisplay, and the bursting flag stops a
    // second call from playing the bursts twice.
    if (!m_wildStage || m_wildBursting) return;
    m_wildBursting = true;
    bool first = true;
    const std::string burst = cellfx::kBoxBurstAnim;
    for (int cell : m_wildCells) {
        const engine::Vec2 at = anchor(static_cast<short>(cell / 5), static_cast<short>(cell % 5));
        CSpineAnimation* anim = CSpineAnimation::create(burst + ".json", burst + ".atlas", 1.f);
        anim->setAnimation("animation", false);
        anim->setPosition(at);
        // All bursts play the same animation from the same moment, so the first one's end stands
        // for the rest and wildBurstDone runs once.
        if (first) {
            anim->addCompleteCallFuncN([this](engine::Node*) { wildBurstDone(); });
            first = false;
        }
        anim->setAnimationCompleteRemove();
        if (m_animLayer) m_animLayer->addChild(anim, 3);
    }
    // Still true when there were no cells; without this call no burst would end and the reward
    // would never finish.
    if (first) wildBurstDone();
}

// Puts the animation of icon 0 on each reward cell, then leaves it on view for kWildFinishDelay.
// The delay runs even if no animation could be made.
void CMachineShow::wildBurstDone() {
    const int machine = m_screen ? m_screen->MACHINE_INDEX : 0;
    for (int cell : m_wildCells) {
        CSpineAnimation* wild = CGameCommon::sharedGameCommon()->createIconAnimationByTypeAndIndex(machine, 0);
        if (!wild || !m_animLayer) continue;
        wild->setPosition(anchor(static_cast<short>(cell / 5), static_cast<short>(cell % 5)));
        m_animLayer->addChild(wild, 3);
    }
    scheduleOnce([this](float dt) { finishWildReward(dt); }, kWildFinishDelay, kWildFinishKey);
}

void CMachineShow::finishWildReward(float) {
    m_wildBursting = false;
    if (m_callback) m_callback();
    // Takes away the glows, pictures and wild animations, so startDisplay2 begins with an empty
    // layer.
    if (m_animLayer) m_animLayer->removeAllChildren();
    CMachine* machine = CMachineManager::sharedMachineManager()->getMachineByIndex(m_screen->MACHINE_INDEX);
    const std::vector<uint8_t> cells = machine ? machine->getChangeIconPos() : std::vector<uint8_t>();
    const std::vector<uint8_t> recorded = machine ? machine->getRecordIconIds() : std::vector<uint8_t>();
    // Positions are read from the machine again because the recorded ids match that list by index,
    // whereas m_wildCells may have left some out. The new ids have to be in m_icons before
    // startDisplay2, which uses them for the cell animations and the five of a kind test.
    for (size_t k = 0; k < cells.size() && k < recorded.size(); ++k)
        if (cells[k] < m_icons.size()) m_icons[cells[k]] = recorded[k];
    m_wildCells.clear();
    startDisplay2();
}
