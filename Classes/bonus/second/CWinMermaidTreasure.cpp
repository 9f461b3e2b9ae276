/*
 * Plays out each picked shell according to the kind in the reply. receiveMsg lets takeReply store
 * the outcome, then either shows the gift icon and moves on to the mermaid's gift after a delay,
 * or plays a shell animation whose end calls shellOpened. From there an empty shell leads to the
 * balance window, and coins lead back to the board or, with no picks left, to the balance as well.
 * m_playing is set for the whole of this and cleared just before the next pick or the balance.
 */
#include "Classes/bonus/second/CWinMermaidTreasure.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/slots/CSpineAnimation.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"

#include <string>

using engine::ui::Widget;

namespace {
CWinMermaidTreasure* s_CWinMermaidTreasure = nullptr;
const char* const kGiftKey = "treasure_to_gift";
const char* const kAgainKey = "treasure_again";
}  // namespace

CWinMermaidTreasure* CWinMermaidTreasure::sharedWinMermaidTreasure() {
    if (!s_CWinMermaidTreasure) s_CWinMermaidTreasure = new CWinMermaidTreasure();
    return s_CWinMermaidTreasure;
}

void CWinMermaidTreasure::destroyInstance() {
    if (!s_CWinMermaidTreasure) return;
    CWinMermaidTreasure* instance = s_CWinMermaidTreasure;
    s_CWinMermaidTreasure = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinMermaidTreasure::CWinMermaidTreasure() : CSecondPickWindow("mermaid treasure", kPickCmd, kStartPicks) {}

void CWinMermaidTreasure::enter() {
    CAudioManager::sharedPtr()->playMachineSecondMiniGameAppear();
    buildLayout(kLayout, "Panel_20");
    addItems("Button_", kShells, "Mermaid treasure");
    addCounters();
    engine::log("Mermaid treasure: total %d, %d picks", m_total, m_picksLeft);
    // Re-entered with no pick left: the bonus is over.
    if (m_picksLeft <= 0) showBalance(m_total);
}

void CWinMermaidTreasure::exit() {
    leave();
}

void CWinMermaidTreasure::receiveMsg(char shell, char kind, int pickWin, char picksLeft, int total) {
    int tag = -1;
    if (!takeReply("reply 22", shell, kShells, kind, pickWin, picksLeft, total, tag)) return;
    engine::log("Mermaid treasure: shell %d kind %d win %d picks left %d total %d", tag, kind, pickWin,
                m_picksLeft, total);
    Widget* s = getShell(tag);
    const engine::Vec2 at = s ? s->getPosition() : engine::Vec2(700.f, 390.f);
    // Without the shell's widget the outcome still plays, at a fixed place on the layout's root,
    // so the game does not stop here.
    engine::Node* board = s && s->getParent() ? s->getParent() : m_root;
    m_playing = true;
    if (kind == KIND_GIFT) {
        if (s) s->setVisible(false);
        engine::Sprite* icon = engine::Sprite::create(kGiftIcon);
        icon->setName("gift_icon");
        icon->setPosition(at);
        board->addChild(icon, 10);
        CAudioManager::sharedPtr()->playMachineSecondShowIcon();
        // m_playing stays set during the delay, so no other shell can be picked before the gift
        // takes over.
        scheduleOnce([this](float) { goMermaidGift(); }, kGiftDelay, kGiftKey);
        return;
    }
    // The shell is only hidden, not taken from the board, because after coins it comes back for
    // another pick.
    if (s) s->setVisible(false);
    CAudioManager::sharedPtr()->playMachineSecondMermaidTreasureOpen();
    // A kind that is neither empty nor gift plays the full shell and is paid as coins.
    const std::string file = kind == KIND_EMPTY ? kEmptyShell : kFullShell;
    CSpineAnimation* open = CSpineAnimation::create(file + ".json", file + ".atlas", 1.f);
    open->setName("shell_open");
    open->setPosition(at);
    open->setAnimation("animation", false);
    open->addCompleteCallFuncN([this, tag](engine::Node*) { shellOpened(tag); });
    open->setAnimationCompleteRemove(0.f);
    board->addChild(open, 10);
}

void CWinMermaidTreasure::shellOpened(int tag) {
    // Nothing is left to settle once reset() has cleared m_playing, so an animation that ends
    // after that changes nothing.
    if (!m_playing) return;
    if (m_lastKind == KIND_EMPTY) {
        m_playing = false;
        showBalance(m_total);
        return;
    }
    Widget* s = getShell(tag);
    if (s && s->getParent()) floatCoins(s->getParent(), m_lastPickWin, s->getPosition());
    // m_total already contains this win, since takeReply took the server's total; adding
    // m_lastPickWin would count it twice.
    setScore(m_total);
    CAudioManager::sharedPtr()->playMachineSecondShowMoney();
    // Once the coins are gone: the shell again, or the end.
    scheduleOnce(
        [this, tag](float) {
            m_playing = false;
            // The last pick can win coins too: with 0 left they are shown first and the balance
            // follows.
            if (m_picksLeft > 0) {
                if (Widget* again = getShell(tag)) again->setVisible(true);
                setBoardTouchable(true);
            } else {
                showBalance(m_total);
            }
        },
        kCoinRiseTime, kAgainKey);
}
