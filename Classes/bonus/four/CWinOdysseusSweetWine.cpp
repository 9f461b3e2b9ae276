/*
 * Runs a pick game over twenty cups that can be resumed with some of them already taken. setData
 * only stores the machine; enter() reads the total and the taken cups from it, so the machine must
 * still exist then. receiveMsg takes the answered cup off the board, then either pays coins and
 * opens the board again or schedules the balance. exit() forgets the machine, so a resumed game
 * needs setData before its enter().
 */
#include "Classes/bonus/four/CWinOdysseusSweetWine.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/machine/CMachine.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/Log.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinOdysseusSweetWine* s_instance = nullptr;
const char* const kHero = "machine_four/res/anim/FullSpart0609010/FullSpart0609010";
const char* const kBurst = "anim/freeGameFirst/xiangzibao150610/xiangzibao150610";
}  // namespace

CWinOdysseusSweetWine::CWinOdysseusSweetWine() : CFourBonusBoard("sweet wine", kPickCmd) {}

CWinOdysseusSweetWine* CWinOdysseusSweetWine::getSharedPtr() {
    if (!s_instance) s_instance = new CWinOdysseusSweetWine();
    return s_instance;
}
CWinOdysseusSweetWine* CWinOdysseusSweetWine::getInstanceIfMade() { return s_instance; }
void CWinOdysseusSweetWine::destroyInstance() { destroyBonusInstance(s_instance); }

// The pointer is kept but not owned. Null means a game with total 0 and no cup taken.
void CWinOdysseusSweetWine::setData(CMachine* machine) { m_machine = machine; }

Widget* CWinOdysseusSweetWine::getCup(int tag) const {
    // The bound is the list's size, not kCups, because the list is empty outside enter() and
    // exit().
    return tag >= 0 && static_cast<size_t>(tag) < m_cups.size() ? m_cups[static_cast<size_t>(tag)] : nullptr;
}

void CWinOdysseusSweetWine::enter() {
    // The stored game keeps its total with the resume data (the spin's
    // total is not sent again after a login).
    m_total = m_machine ? m_machine->getFreeGameTotalScore() : 0;
    openBoard(kLayout);
    Widget* cupPanel = Helper::seekWidgetByName(m_root, "Panel_cup");
    if (!cupPanel) engine::log("Sweet wine: no Panel_cup");
    const std::vector<uint8_t> taken = m_machine ? m_machine->getCaptainDrinkSelected() : std::vector<uint8_t>();
    for (int tag = 0; tag < kCups; ++tag) {
        Widget* cup = Helper::seekWidgetByName(cupPanel ? cupPanel : m_root, "Button_cup_" + std::to_string(tag));
        // Pushed even when null, so that a cup's index stays equal to its tag.
        m_cups.push_back(cup);
        if (!cup) {
            engine::log("Sweet wine: no Button_cup_%d", tag);
            continue;
        }
        addBoardItem(cup, tag);
        // The stored list may be shorter than the row of cups; those past its end count as free.
        // With {0, 1} only cup 1 is taken.
        if (static_cast<size_t>(tag) < taken.size() && taken[static_cast<size_t>(tag)] != 0) takeBoardItem(tag);
    }
    if (Widget* anim = Helper::seekWidgetByName(m_root, "Panel_anim")) {
        const std::string hero = kHero;
        CSpineAnimation* figure = CSpineAnimation::create(hero + ".json", hero + ".atlas", 1.f);
        figure->setName("sweet_wine_hero");
        figure->setPosition(1100.f, 330.f);
        figure->setAnimation("animation", true);
        anim->addChild(figure);
        m_hero = figure;
    }
    putScorePanel();
}

void CWinOdysseusSweetWine::exit() {
    stopBoard();
    unscheduleAllCallbacks();
    reset();
    removeAllChildren();
    // enter() appends to this list, so entries left here would shift the tags of the next game.
    m_cups.clear();
    m_hero = nullptr;
    closeBoard();
}

void CWinOdysseusSweetWine::reset() {
    resetBoard();
    m_machine = nullptr;
    m_total = 0;
    m_over = false;
}

void CWinOdysseusSweetWine::receiveMsg(char cup, char over, int pickWin, int total) {
    if (!acceptReply("reply 41")) return;
    const int tag = repliedTag(cup, "Sweet wine", "cup");
    m_total = total;
    Widget* picked = getCup(tag);
    const engine::Vec2 at = picked ? picked->getPosition() : engine::Vec2(700.f, 300.f);
    // The effects go into the cup's own parent because its position is relative to that parent. An
    // unknown cup falls back to the root.
    engine::Node* board = picked && picked->getParent() ? picked->getParent() : m_root;
    takeBoardItem(tag);
    const std::string burst = kBurst;
    CSpineAnimation* anim = CSpineAnimation::create(burst + ".json", burst + ".atlas", 1.f);
    anim->setPosition(at);
    anim->setAnimation("animation", false);
    // The burst plays once and removes itself, so bursts do not gather on the board.
    anim->setAnimationCompleteRemove();
    board->addChild(anim, 5);
    // m_hero is null when the layout has no Panel_anim; the cast then gives null and the shock is
    // skipped.
    if (auto* hero = dynamic_cast<CSpineAnimation*>(m_hero)) hero->setAnimation("shock", false);
    // Zero means the game goes on; any other value ends it.
    if (over == 0) {
        floatCoins(board, pickWin, engine::Vec2(at.x - 12.f, at.y));
        if (m_scorePanel) m_scorePanel->setNumber(total);
        CAudioManager::sharedPtr()->playMachineFourFGScore();
        // No timer on this path: the next cup can be picked while the burst still plays.
        setBoardTouchable(true);
        return;
    }
    m_over = true;
    minigame::putPicture(board, "machine_four/res/ui/odysseus_sweet_wine/over.png", at, 6);
    // The score panel keeps its old number on this path; the new total appears with the balance
    // two seconds later.
    showBalanceAfter(kEndDelay, "sweet_wine_balance");
}
