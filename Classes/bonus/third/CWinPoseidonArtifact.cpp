/*
 * Runs a board of chests whose replies are settled in two steps. parseMsg() stores kind and total
 * and starts the opening animation, and chestOpened() acts on them when that animation ends. A
 * chariot reply goes another way: a timer opens the side game, and its total returns through
 * addGameScore(), which reopens the board. For a stored game, setData() must come before each
 * enter(), since exit() drops the machine pointer through reset().
 */
#include "Classes/bonus/third/CWinPoseidonArtifact.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/bonus/third/CWinGoldChariot.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/machine/CMachine.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/ui/Controls.h"

#include <cmath>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinPoseidonArtifact* s_instance = nullptr;
const char* const kOutcomeKey = "artifact_outcome";
// Used for both ways into the chariot, re-entry and a fresh reply.
const char* const kChariotKey = "artifact_chariot";
}  // namespace

CWinPoseidonArtifact* CWinPoseidonArtifact::getSharedPtr() {
    if (!s_instance) s_instance = new CWinPoseidonArtifact();
    return s_instance;
}
CWinPoseidonArtifact* CWinPoseidonArtifact::getInstanceIfMade() { return s_instance; }
void CWinPoseidonArtifact::destroyInstance() { destroyBonusInstance(s_instance); }

CWinPoseidonArtifact::CWinPoseidonArtifact() : CThirdBonusBoard("Poseidon artifact", kPickCmd) {}

void CWinPoseidonArtifact::setData(CMachine* machine) { m_machine = machine; }

engine::ui::Button* CWinPoseidonArtifact::getChest(int tag) const {
    return tag >= 0 && tag < kChests ? m_chests[static_cast<size_t>(tag)] : nullptr;
}

void CWinPoseidonArtifact::enter() {
    // A stored game brings its own total; without a machine the value carried into the bonus is
    // used.
    m_total = m_machine ? m_machine->getFreeGameTotalScore() : m_continueValue;
    initUI();
    // Left in the chariot: it opens again over the board once the board is up.
    if (m_machine && m_machine->getIsRotateBottle()) {
        // No chest may be picked while the chariot is pending. addGameScore() turns the touches on
        // again.
        setBoardTouchable(false);
        scheduleOnce([this](float) { goGoldChariot(); }, 0.f, kChariotKey);
    }
    executeEnterFinishCallFunc();
}

// Builds the chests in code, then marks those already opened. The order matters, as the marking
// loop uses the buttons made just before.
void CWinPoseidonArtifact::initUI() {
    openBoard(kLayoutSuffix);
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // The root may be shifted sideways. Chest positions are worked out for the screen, and the
    // panels are moved back by this amount further down.
    const float offset = m_root->getPositionX();
    m_chestPanel = Helper::seekWidgetByName(m_root, "Panel_chest");
    m_selectedPanel = Helper::seekWidgetByName(m_root, "Panel_selected");
    if (!m_chestPanel) m_chestPanel = m_root;
    // Marks then share the chests' panel, and so the same coordinates.
    if (!m_selectedPanel) m_selectedPanel = m_chestPanel;
    if (Widget* god = Helper::seekWidgetByName(m_root, "Panel_god")) {
        const std::string idle = minigame::thirdPath("/res/anim/bosaidong0609002/skeleton");
        CSpineAnimation* anim = CSpineAnimation::create(idle + ".json", idle + ".atlas", 1.f);
        anim->setName("artifact_god");
        anim->setAnimation("animation", true);
        god->addChild(anim);
    }
    // The chests stand as the captain's cannons: two short rows left and
    // right, then two full rows, in screen positions.
    const float step = std::floor(width / 9.f);
    const std::string closed = minigame::thirdPath("/res/ui/poseidonArtifact/chest.png");
    // With a width of 1280 and no offset the step is 142: tags 0-1 stand at x 280 and 422, tags
    // 4-11 run from 155 to 1149, and tags 12-19 from 110 to 1104.
    for (int tag = 0; tag < kChests; ++tag) {
        float x = 0.f, y = 0.f;
        if (tag < 2) {
            x = offset + 280.f + tag * step;
            y = 350.f;
        } else if (tag < 4) {
            // Mirrors the left pair and counts inward from the right edge: at width 1280 tag 2
            // stands at 1000 and tag 3 at 858.
            x = width - offset - 280.f - (tag - 2) * step;
            y = 350.f;
        } else if (tag < 12) {
            x = 155.f + (tag - 4) * step;
            y = 220.f;
        } else {
            x = 110.f + (tag - 12) * step;
            y = 83.f;
        }
        auto* chest = engine::ui::Button::create(closed);
        chest->setName("chest_" + std::to_string(tag));
        chest->setScale(1.3f);
        chest->setPosition(engine::Vec2(x, y));
        m_chestPanel->addChild(chest);
        addBoardItem(chest, tag);
        m_chests[static_cast<size_t>(tag)] = chest;
    }
    if (m_machine) {
        const std::vector<uint8_t> taken = m_machine->getCaptainDrinkSelected();
        // Bounded by both sizes, so a shorter list leaves the remaining chests closed and a longer
        // one can't run past the array.
        for (size_t i = 0; i < taken.size() && i < kChests; ++i) {
            if (taken[i] == 0) continue;
            engine::ui::Button* chest = m_chests[i];
            takeBoardItem(static_cast<int>(i));
            // A nonzero mark means the chest is taken; this value also puts back the chariot
            // picture where it was found.
            if (taken[i] == kChariotMark)
                minigame::putPicture(m_selectedPanel,
                                     minigame::thirdPath("/res/ui/machineThirdGameSelect/freeGame_5.png"),
                                     chest->getPosition());
        }
    }
    // Cancels the root's shift. The root itself must not be moved, hence the test for the
    // fallback.
    if (m_chestPanel != m_root) m_chestPanel->setPositionX(-offset);
    if (m_selectedPanel != m_root && m_selectedPanel != m_chestPanel) m_selectedPanel->setPositionX(-offset);
    m_scorePanel = addScorePanelIn(m_root, m_total);
}

void CWinPoseidonArtifact::exit() {
    // Timers are cancelled first, as their callbacks use the panels that are removed below.
    stopBoard();
    unscheduleAllCallbacks();
    reset();
    removeAllChildren();
    m_chestPanel = nullptr;
    m_selectedPanel = nullptr;
    closeBoard();
    m_scorePanel = nullptr;
    m_chests.fill(nullptr);
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_MACHINE_THIRD);
}

void CWinPoseidonArtifact::reset() {
    CFreeGame::reset();
    resetBoard();
    // Without a new setData(), the next enter() starts with no taken chests.
    m_machine = nullptr;
    m_lastKind = 0;
    m_total = 0;
}

void CWinPoseidonArtifact::parseMsg(char chest, char kind, int pickWin, int total) {
    if (!acceptReply("reply 30")) return;
    const int tag = repliedTag(chest, "Poseidon artifact", "chest");
    // Kept in members because chestOpened() runs later and gets no arguments.
    m_lastKind = kind;
    m_total = total;
    m_continueValue = total;
    engine::ui::Button* picked = getChest(tag);
    if (!picked) return;
    // Copied, so the delayed pictures and coins need no pointer to the chest.
    const engine::Vec2 at = picked->getPosition();
    takeBoardItem(tag);
    const std::string open = minigame::thirdPath("/res/anim/poseidonArtifact/baoxiangkai150609/baoxiang0609");
    CSpineAnimation* anim = CSpineAnimation::create(open + ".json", open + ".atlas", 0.47f);
    anim->setName("chest_opening");
    anim->setPosition(at);
    anim->setAnimation("animation", false);
    // For coins and the end, this callback carries the game on; the timers below only add pictures
    // and coins.
    anim->addCompleteCallFuncN([this](engine::Node*) { chestOpened(); });
    anim->setAnimationCompleteRemove();
    m_chestPanel->addChild(anim, 3);

    if (kind == KIND_END) {
        if (Widget* god = Helper::seekWidgetByName(m_root, "Panel_god")) {
            const std::string shock = minigame::thirdPath("/res/anim/bosaidongjingya0609003/skeleton");
            CSpineAnimation* shocked = CSpineAnimation::create(shock + ".json", shock + ".atlas", 1.f);
            shocked->setName("artifact_god_shocked");
            shocked->setAnimation("animation", false);
            god->addChild(shocked, 1);
        }
        CAudioManager::sharedPtr()->playMachineThirdPoseidonLost();
        scheduleOnce(
            [this, at](float) {
                minigame::putPicture(m_selectedPanel,
                                     minigame::thirdPath("/res/ui/machineThirdGameSelect/freeGame_over.png"), at);
            },
            1.f, "artifact_over_picture");
    } else if (kind == KIND_CHARIOT) {
        CAudioManager::sharedPtr()->playMachineThirdShowIcon();
        scheduleOnce(
            [this, at](float) {
                minigame::putPicture(m_selectedPanel,
                                     minigame::thirdPath("/res/ui/machineThirdGameSelect/freeGame_5.png"), at);
            },
            1.2f, "artifact_chariot_picture");
        // The picture appears at 1.2 s, which leaves it one second on view before the chariot
        // opens.
        scheduleOnce([this](float) { goGoldChariot(); }, 2.2f, kChariotKey);
    } else {
        // Kinds other than the end and the chariot all count as coins, here and in chestOpened().
        scheduleOnce(
            [this, at, pickWin](float) {
                floatCoins(m_chestPanel, pickWin, at);
                CAudioManager::sharedPtr()->playMachineThirdShowMoney();
            },
            1.f, "artifact_coins");
    }
}

// Updates the score panel only now, so the new total doesn't show before the chest is open.
void CWinPoseidonArtifact::chestOpened() {
    if (m_lastKind == KIND_END) {
        showBalance(BALANCE_MACHINE_THIRD, m_total);
        return;
    }
    // The chariot timer is still running. Unblocking here would let another chest be picked before
    // the side game opens.
    if (m_lastKind == KIND_CHARIOT) return;
    if (m_scorePanel) m_scorePanel->setNumber(m_total);
    unblock();
    setBoardTouchable(true);
}

// Reached from re-entry and from a chariot reply, each time with the board's touches off.
void CWinPoseidonArtifact::goGoldChariot() {
    // The outcome has played: the chariot takes the touches, the board stays off.
    unblock();
    // The chariot counts from 0 and hands the whole bonus total back.
    openSideBonus(this, CWinGoldChariot::getSharedPtr(), 0, &CWinPoseidonArtifact::addGameScore);
}

// The value replaces the total and is not added: with 500 on the board and 800 coming back, the
// panel shows 800, not 1300.
void CWinPoseidonArtifact::addGameScore(engine::Ref* value) {
    int total = 0;
    // When no value can be taken, total and board stay as they are.
    if (!continueValue(this, value, &total, "Poseidon artifact")) return;
    m_total = total;
    m_continueValue = total;
    if (m_scorePanel) m_scorePanel->setNumber(m_total);
    // Leaves KIND_CHARIOT behind, for which chestOpened() would return early.
    m_lastKind = KIND_COINS;
    unblock();
    setBoardTouchable(true);
}
