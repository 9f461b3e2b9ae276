/*
 * Plays a list of result steps as a chain driven by timers and callbacks. initLines loads a step,
 * setLines draws its lines and starts a delay, showPayline explodes the winning cells, and the
 * last explosionDone returns to initLines. From the second step on, initLines hands the exploded
 * cells to the screen and waits for dropFinished before the lines are drawn. m_showing lets the
 * chain go on, m_pending counts running explosions, and m_completed limits the report to the
 * screen to one per display.
 */
#include "Classes/machine/show/CM3MachineShow.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/machine/show/CMachineShow.h"
#include "Classes/machine/show/CPayline.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/Log.h"
#include "engine/ui/Widget.h"

#include <algorithm>

namespace {
const char* const kShowLineKey = "m3_show_payline";

// Plain function handed to DropReelIcons with the show as its target. The cast makes a null target
// or one of another type do nothing.
void dropFinished(engine::Ref* target, int32_t) {
    if (auto* show = dynamic_cast<CM3MachineShow*>(target)) show->setLines();
}
}  // namespace

CM3MachineShow* CM3MachineShow::create(CWinMachine* screen, engine::ui::Widget* lineLayer,
                                       engine::ui::Widget* animLayer, short w, short h, short xo, short yo) {
    auto* show = new CM3MachineShow();
    show->m_screen = screen;
    show->m_lineLayer = lineLayer;
    show->m_animLayer = animLayer;
    show->m_w = w;
    show->m_h = h;
    show->m_xo = xo;
    show->m_yo = yo;
    show->autorelease();
    return show;
}

// Unlocks the desktop only if this show's own celebration locked it.
CM3MachineShow::~CM3MachineShow() {
    if (m_lockedScreen) CWinDesktop::sharedWinDesktop()->setLockScreen(false);
}

engine::Vec2 CM3MachineShow::anchor(int row, int column) const {
    return engine::Vec2(static_cast<float>(m_xo + m_w * column), static_cast<float>(m_yo + m_h * (2 - row)));
}

// An empty list returns before stopDisplay, so a display under way carries on. m_completed must be
// false before initLines runs, since setLines and complete do nothing while it is true.
void CM3MachineShow::startDisplay(std::vector<ResultStops> steps, bool isFreeGame, bool isBigWin) {
    if (steps.empty()) return;
    stopDisplay();
    m_steps = std::move(steps);
    m_freeGame = isFreeGame;
    m_bigWin = isBigWin;
    m_step = 0;
    m_completed = false;
    initLines();
}

// Clearing m_showing keeps a late explosion callback from starting the next step. Cells hidden for
// their explosion get their icons back, and the screen is not told of completion.
void CM3MachineShow::stopDisplay() {
    unschedule(kShowLineKey);
    m_showing = false;
    m_pending = 0;
    if (m_animLayer) m_animLayer->removeAllChildren();
    if (m_lineLayer) m_lineLayer->removeAllChildren();
    if (m_screen)
        for (const auto& rc : m_hidden) m_screen->setIconVisible(rc.first, rc.second, true);
    m_hidden.clear();
    endFiveKind();
}

void CM3MachineShow::initLines() {
    if (m_animLayer) m_animLayer->removeAllChildren();
    if (m_lineLayer) m_lineLayer->removeAllChildren();
    if (m_step >= m_steps.size()) {
        complete();
        return;
    }
    const ResultStops& step = m_steps[m_step];
    m_masks = step.lineMask;
    m_icons = step.stops;
    // setLines has already advanced m_step, so the step that just exploded is m_step - 1 and its
    // score goes with the drop. The test for m_step > 0 also keeps cells left from an earlier
    // display out of the first step.
    if (m_step > 0 && !m_exploded.empty() && m_screen) {
        // The hidden cells are gone: the drop brings new icons into them.
        m_hidden.clear();
        m_screen->DropReelIcons(m_exploded, m_icons, this, &dropFinished, m_steps[m_step - 1].score);
        return;
    }
    setLines();
}

// Reached directly for the first step and through dropFinished after a drop. A step without
// winning lines ends the whole display, even if more steps follow it.
void CM3MachineShow::setLines() {
    if (m_completed) return;
    m_paylines.clear();
    m_winLines.clear();
    const std::vector<PaylineData> data = CGameResourceManager::sharedGameResourceManager()->getLineVec();
    const auto& table = CGameResourceManager::standardRows();
    bool five = false;
    for (size_t k = 0; k < m_masks.size() && k < table.size(); ++k) {
        if (m_masks[k] == 0) continue;
        m_winLines.push_back(static_cast<int>(k));
        PaylineData d = payline::lineData(data, static_cast<int>(k), table);
        CPayline* node = CPayline::create(&d, m_w, m_h, m_xo, m_yo);
        m_paylines.emplace_back(node);
        if (m_lineLayer) m_lineLayer->addChild(node);
        if (!m_bigWin && CMachine::isFiveOfAKind(m_icons, static_cast<int>(k), table)) five = true;
    }
    // A celebration still playing from an earlier step is not doubled.
    if (five && !m_fiveKind)
        m_fiveKind = cellfx::startFiveKind(this, m_lockedScreen, [this](engine::Node*) { endFiveKind(); });
    if (m_winLines.empty()) {
        complete();
        return;
    }
    CAudioManager::sharedPtr()->playMachineThirdShowLine();
    m_showing = true;
    scheduleOnce([this](float dt) { showPayline(dt); }, kFirstLineDelay, kShowLineKey);
    ++m_step;
}

void CM3MachineShow::showPayline(float) {
    if (m_lineLayer) m_lineLayer->removeAllChildren();
    m_exploded.clear();
    const std::vector<PaylineData> data = CGameResourceManager::sharedGameResourceManager()->getLineVec();
    const auto& table = CGameResourceManager::standardRows();
    const std::string path = kExplodeAnim;
    for (int line : m_winLines) {
        const std::vector<int> rows = payline::lineRows(data, line, table);
        const uint8_t mask = m_masks[static_cast<size_t>(line)];
        for (size_t i = 0; i < 5 && i < rows.size(); ++i) {
            const int r = rows[i];
            if (!(mask & (1u << i)) || r < 0 || r >= 3) continue;
            const std::pair<int32_t, int32_t> cell(static_cast<int32_t>(i), r);
            // Lines may share cells, and each cell explodes once. Two lines through row 1 of
            // column 0 add (0, 1) a single time, so m_pending matches the number of animations.
            if (std::find(m_exploded.begin(), m_exploded.end(), cell) != m_exploded.end()) continue;
            m_exploded.push_back(cell);
            CSpineAnimation* anim = CSpineAnimation::create(path + ".json", path + ".atlas", 1.f);
            anim->setAnimation("animation", false);
            anim->setPosition(anchor(r, static_cast<int>(i)));
            anim->addCompleteCallFuncN([this](engine::Node* n) { explosionDone(n); });
            if (m_animLayer) m_animLayer->addChild(anim, 3);
            ++m_pending;
            if (m_screen) m_screen->setIconVisible(static_cast<short>(r), static_cast<short>(i), false);
            // The order here is (row, column), as setIconVisible takes it, while m_exploded holds
            // (column, row).
            m_hidden.emplace_back(static_cast<short>(r), static_cast<short>(i));
        }
    }
    CAudioManager::sharedPtr()->playMachineThirdExplode();
    // With no explosion started, no callback would ever come, so the chain is moved on from here.
    if (m_pending == 0 && m_showing) initLines();
}

void CM3MachineShow::explosionDone(engine::Node* node) {
    // Going on may end in the screen's completion handler, which could drop its reference to this
    // show; the local one keeps it alive until the method returns.
    engine::RefPtr<CM3MachineShow> keep(this);
    if (node) node->removeFromParent();
    if (m_pending > 0) --m_pending;
    if (m_pending == 0 && m_showing) initLines();
}

void CM3MachineShow::complete() {
    m_showing = false;
    if (m_completed) return;
    // Set before the call, so a nested complete() is ignored and a startDisplay made from the
    // handler keeps its own false value.
    m_completed = true;
    if (m_screen) m_screen->machineShowComplete(true);
}

void CM3MachineShow::endFiveKind() {
    cellfx::endFiveKind(m_lockedScreen, m_fiveKind);
}
