/*
 * Plays out the cloth the player lifted and decides how the bonus goes on. receiveMessage takes
 * the reply in through takeReply and spends the cloth. The witch and the gift show a picture and
 * act after a fixed delay, while coins open a chest whose animation calls chestOpened at its end.
 * m_playing holds back further clicks in between. The prince is an extra animation beside the
 * board, startled when the witch appears.
 */
#include "Classes/bonus/second/CWinPrinceWife.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/slots/CSpineAnimation.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"

#include <string>

using engine::ui::Widget;

namespace {
CWinPrinceWife* s_CWinPrinceWife = nullptr;
const char* const kOutcomeKey = "prince_outcome";
}  // namespace

CWinPrinceWife* CWinPrinceWife::sharedWinPrinceWife() {
    if (!s_CWinPrinceWife) s_CWinPrinceWife = new CWinPrinceWife();
    return s_CWinPrinceWife;
}

void CWinPrinceWife::destroyInstance() {
    if (!s_CWinPrinceWife) return;
    CWinPrinceWife* instance = s_CWinPrinceWife;
    s_CWinPrinceWife = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinPrinceWife::CWinPrinceWife() : CSecondPickWindow("prince's wife", kPickCmd, kStartPicks) {}

void CWinPrinceWife::enter() {
    CAudioManager::sharedPtr()->playMachineSecondMiniGameAppear();
    buildLayout(kLayout, "Panel_20");
    addItems("Panel_btn_", kCloths, "Prince's wife");
    const std::string p = kPrince;
    m_prince = CSpineAnimation::create(p + ".json", p + ".atlas", 1.f);
    m_prince->setName("prince");
    m_prince->setAnimation("stand", true);
    Widget* princePanel = seek("Panel_prince");
    // Half the panel's width puts him in the middle, so a panel 300 wide places him at x 150.
    if (princePanel) m_prince->setPosition(princePanel->getContentSize().width / 2.f, 0.f);
    (princePanel ? static_cast<engine::Node*>(princePanel) : m_root)->addChild(m_prince);
    addCounters();
    engine::log("Prince's wife: total %d, %d picks", m_total, m_picksLeft);
    // A board entered again with no picks left has nothing to wait for, so it goes straight to the
    // balance.
    if (m_picksLeft <= 0) showBalance(m_total);
}

void CWinPrinceWife::exit() {
    // Cleared before the board is torn down, so the member does not keep pointing at a node of the
    // old layout.
    m_prince = nullptr;
    leave();
}

void CWinPrinceWife::receiveMessage(char cloth, char kind, int pickWin, char picksLeft, int total) {
    int tag = -1;
    if (!takeReply("reply 25", cloth, kCloths, kind, pickWin, picksLeft, total, tag)) return;
    engine::log("Prince's wife: cloth %d kind %d win %d picks left %d total %d", tag, kind, pickWin, m_picksLeft,
                total);
    Widget* c = getCloth(tag);
    engine::Vec2 at(700.f, 300.f);
    engine::Node* board = m_root;
    // Without the cloth's widget the outcome plays at the fixed point on the root. Adding half the
    // size to the position gives the middle only while the cloths are anchored at their lower left
    // corner: x 100 and width 80 give 140.
    if (c) {
        // The middle of the cloth, in the panel that holds the cloths.
        at = engine::Vec2(c->getPositionX() + c->getContentSize().width / 2.f,
                          c->getPositionY() + c->getContentSize().height / 2.f);
        if (c->getParent()) board = c->getParent();
    }
    // The cloth is spent whatever lies under it; unlike a shell of the mermaid's treasure it does
    // not come back.
    takeBoardItem(tag);
    m_playing = true;
    if (kind == KIND_WITCH || kind == KIND_GIFT) {
        engine::Sprite* picture = engine::Sprite::create(kind == KIND_WITCH ? kWitch : kGiftIcon);
        picture->setName(kind == KIND_WITCH ? "witch_picture" : "gift_icon");
        picture->setPosition(at);
        board->addChild(picture, 10);
        if (kind == KIND_WITCH) {
            if (m_prince) m_prince->setAnimation("shock", false);
            CAudioManager::sharedPtr()->playMachineSecondWitchLaugh();
        } else {
            CAudioManager::sharedPtr()->playMachineSecondShowIcon();
        }
        scheduleOnce(
            [this](float) {
                // The timer reads kind and total from the members takeReply filled; with m_playing
                // still set no new pick can replace them meanwhile.
                if (m_lastKind == KIND_GIFT)
                    goMermaidGift();
                else
                    showBalance(m_total);
            },
            kOutcomeDelay, kOutcomeKey);
        return;
    }
    // Each kind other than witch and gift ends up here and is treated as coins.
    const std::string file = kChest;
    CSpineAnimation* chest = CSpineAnimation::create(file + ".json", file + ".atlas", 1.f);
    chest->setName("chest_open");
    chest->setPosition(at);
    chest->setAnimation("animation", false);
    chest->addCompleteCallFuncN([this](engine::Node*) { chestOpened(); });
    board->addChild(chest, 5);
    // Coins and score start together with the chest, so only the end of the chest's animation is
    // waited for before the next pick.
    floatCoins(board, pickWin, at);
    setScore(total);
    CAudioManager::sharedPtr()->playMachineSecondShowMoney();
}

void CWinPrinceWife::chestOpened() {
    // Stops a chest that finishes after reset(), when there is no outcome left to settle.
    if (!m_playing) return;
    m_playing = false;
    if (m_picksLeft > 0)
        setBoardTouchable(true);
    else
        showBalance(m_total);
}
