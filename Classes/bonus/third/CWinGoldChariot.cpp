/*
 * Plays a side game in two phases on one board, cells first and then unicorns, with m_unicornPhase
 * telling which array a tag belongs to. sendPick() hides the picked widget. parseMsg() then pays a
 * cell and brings it back, switches to the unicorns, or ends the game. At the end the node leaves
 * its parent, and exit() runs the continue call before it clears the state.
 */
#include "Classes/bonus/third/CWinGoldChariot.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinGoldChariot* s_instance = nullptr;
const char* const kOutcomeKey = "chariot_outcome";
}  // namespace

CWinGoldChariot* CWinGoldChariot::getSharedPtr() {
    if (!s_instance) s_instance = new CWinGoldChariot();
    return s_instance;
}
CWinGoldChariot* CWinGoldChariot::getInstanceIfMade() { return s_instance; }
void CWinGoldChariot::destroyInstance() { destroyBonusInstance(s_instance); }

CWinGoldChariot::CWinGoldChariot() : CThirdBonusBoard("gold chariot", kPickCmd) {}

// Null for a tag out of range or a button the layout lacks, so callers must check.
Widget* CWinGoldChariot::getCell(int tag) const {
    return tag >= 0 && tag < kCells ? m_cells[static_cast<size_t>(tag)] : nullptr;
}
// Also null for each tag until startUnicorns() has run.
Widget* CWinGoldChariot::getUnicorn(int tag) const {
    return tag >= 0 && tag < kUnicorns ? m_unicorns[static_cast<size_t>(tag)] : nullptr;
}

void CWinGoldChariot::enter() {
    openBoard(kLayoutSuffix);
    m_cellPanel = Helper::seekWidgetByName(m_root, "Panel_cell");
    m_unicornPanel = Helper::seekWidgetByName(m_root, "Panel_unicorn");
    if (!m_cellPanel) m_cellPanel = m_root;
    if (!m_unicornPanel) m_unicornPanel = m_root;
    for (int tag = 0; tag < kCells; ++tag) {
        Widget* cell = Helper::seekWidgetByName(m_cellPanel, "Button_" + std::to_string(tag));
        m_cells[static_cast<size_t>(tag)] = cell;
        if (!cell) {
            engine::log("Gold chariot: no Button_%d", tag);
            continue;
        }
        addBoardItem(cell, tag);
    }
    m_scorePanel = addScorePanelIn(m_root, m_continueValue);
    executeEnterFinishCallFunc();
}

void CWinGoldChariot::exit() {
    stopBoard();
    unscheduleAllCallbacks();
    // Back to the artifact with the chariot's total (only once it is won).
    if (m_done) executeCallFunc();
    // Must follow the continue call, because it clears m_done.
    reset();
    removeAllChildren();
    m_cellPanel = nullptr;
    m_unicornPanel = nullptr;
    closeBoard();
    m_scorePanel = nullptr;
    m_cells.fill(nullptr);
    m_unicorns.fill(nullptr);
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
}

void CWinGoldChariot::reset() {
    CFreeGame::reset();
    resetBoard();
    m_unicornPhase = false;
    m_done = false;
}

// Hides before sending. pickFailed() is the counterpart that shows the widget again.
void CWinGoldChariot::sendPick(int tag) {
    // The picked unicorn leaves at once; a cell shows again after its coins.
    if (Widget* picked = m_unicornPhase ? getUnicorn(tag) : getCell(tag)) picked->setVisible(false);
    CThirdBonusBoard::sendPick(tag);
}

// Works on the tag picked here, not on the one in the reply: if the reply names 3 while 5 was
// picked, the mismatch is logged and 5 is settled.
void CWinGoldChariot::parseMsg(char cell, char multiplier, int pickWin, char kind, int total) {
    if (!acceptReply("reply 31")) return;
    // Read as unsigned, so a byte above 127 doesn't turn negative.
    const int named = static_cast<unsigned char>(cell);
    if (named != getPickedTag()) engine::log("Gold chariot: reply names %d, %d was picked", named, getPickedTag());
    Widget* picked = m_unicornPhase ? getUnicorn(getPickedTag()) : getCell(getPickedTag());
    const engine::Vec2 at = picked ? picked->getPosition() : engine::Vec2(700.f, 390.f);
    engine::Node* board = picked && picked->getParent() ? picked->getParent() : m_root;
    // Once the unicorns are out, a reply of whatever kind ends the game.
    if (kind == kUnicornKind || m_unicornPhase) {
        // The unicorn's multiplier ends the chariot.
        m_done = true;
        // A multiplier of 5 loads ui/navyAttackPirate/x5.png.
        minigame::putPicture(board,
                             "ui/navyAttackPirate/x" + std::to_string(static_cast<unsigned char>(multiplier)) + ".png",
                             at, 6);
        if (m_scorePanel) m_scorePanel->setNumber(pickWin);
        // Stored before the leave timer starts, so the total is in place when exit() runs.
        m_continueValue = total;
        CAudioManager::sharedPtr()->playMachineThirdPoseidonWin();
        scheduleOnce(
            [this](float) {
                if (getParent()) removeFromParent();
            },
            kLeaveDelay, kOutcomeKey);
        return;
    }
    floatCoins(board, pickWin, at);
    CAudioManager::sharedPtr()->playMachineThirdShowMoney();
    m_continueValue = total;
    // The reply that brings the unicorns still pays its cell: the coins float first, and the phase
    // changes when the timer fires.
    const bool unicorns = kind == kUnicornPhaseKind;
    scheduleOnce(
        [this, picked, total, unicorns](float) {
            if (picked) picked->setVisible(true);
            if (m_scorePanel) m_scorePanel->setNumber(total);
            unblock();
            if (unicorns) {
                startUnicorns();
            } else {
                setBoardTouchable(true);
            }
        },
        kCellBackDelay, kOutcomeKey);
}

// Unicorn tags 0-3 repeat the tags of the first four cells. The phase flag therefore has to change
// and the cells stop taking touches before the unicorns are added.
void CWinGoldChariot::startUnicorns() {
    m_unicornPhase = true;
    // The cells sink away and leave the board; the unicorns take their place.
    for (Widget* c : m_cells)
        if (c) c->setTouchEnabled(false);
    auto hideCells = engine::CallFunc::create([this] {
        for (Widget* c : m_cells)
            if (c) c->setVisible(false);
    });
    // If the cells sit directly on the root, moving it would drag the score panel and the unicorns
    // off too, so the cells are just hidden.
    if (m_cellPanel != m_root) {
        m_cellPanel->runAction(engine::Sequence::create(
            engine::MoveTo::create(0.5f, engine::Vec2(m_cellPanel->getPositionX(), -1000.f)), hideCells));
    } else {
        m_cellPanel->runAction(hideCells);
    }
    const std::string unicorn = minigame::thirdPath("/res/anim/GoldChariot/Unicorn0707005");
    for (int tag = 0; tag < kUnicorns; ++tag) {
        auto* button = engine::ui::Button::create(minigame::thirdPath("/res/ui/goldChariot/unicorn.png"));
        button->setName("unicorn_" + std::to_string(tag));
        // Tags 0 to 3 stand at x 280, 560, 840 and 1120.
        button->setPosition(engine::Vec2(280.f * (tag + 1), 300.f));
        CSpineAnimation* anim = CSpineAnimation::create(unicorn + ".json", unicorn + ".atlas", 1.f);
        anim->setAnimation("animation", true);
        // As a child of the button, the animation vanishes with it when sendPick() hides the pick.
        button->addChild(anim);
        m_unicornPanel->addChild(button, 4);
        m_unicorns[static_cast<size_t>(tag)] = button;
        addBoardItem(button, tag);
    }
}

// Picks the widget by the same phase flag as sendPick(), so the one that was hidden is the one
// that returns.
void CWinGoldChariot::pickFailed() {
    if (Widget* w = m_unicornPhase ? getUnicorn(getPickedTag()) : getCell(getPickedTag())) w->setVisible(true);
    CThirdBonusBoard::pickFailed();
}
