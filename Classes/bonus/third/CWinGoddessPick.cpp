/*
 * Runs a pick-an-item round shared by two boards, which supply only a layout, item names, a
 * command and their own playCoins(). enter() builds the board from values set beforehand. Each
 * accepted reply then goes through parseMsg(), which stores the total, counts the pick down and
 * schedules one outcome: another pick, the hand-over to the ordeal, or the balance. Both boards
 * are shared objects that outlive a round, so exit() has to clear timers, pointers and flags for
 * the next one.
 */
#include "Classes/bonus/third/CWinGoddessPick.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/bonus/third/CWinGoddessOrdeal.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/Log.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
// Each reply schedules exactly one of the outcomes, so they can share this key.
const char* const kOutcomeKey = "goddess_pick_outcome";
}

// The base is built before m_look, so name and cmd are read from look before it is moved from.
CWinGoddessPick::CWinGoddessPick(Look look) : CThirdBonusBoard(look.name, look.cmd), m_look(std::move(look)) {}

// Only stores the values. Call it before enter(), which copies them to the score panel and the
// meter.
void CWinGoddessPick::setData(int total, int selectNum) {
    m_continueValue = total;
    m_picksLeft = selectNum;
}

// Gives null for a tag out of range and also for an item the layout lacks.
Widget* CWinGoddessPick::getItem(int tag) const {
    return tag >= 0 && static_cast<size_t>(tag) < m_items.size() ? m_items[static_cast<size_t>(tag)] : nullptr;
}

void CWinGoddessPick::enter() {
    openBoard(m_look.layoutSuffix);
    auto hook = [this](const std::string& name, int tag) -> Widget* {
        Widget* w = Helper::seekWidgetByName(m_root, name);
        if (!w) {
            engine::log("%s: no %s", m_look.name, name.c_str());
            return nullptr;
        }
        addBoardItem(w, tag);
        return w;
    };
    // A missing widget is still pushed, as null, so that index and tag stay equal: without item 2,
    // item 3 is still found at 3.
    for (size_t i = 0; i < m_look.items.size(); ++i) m_items.push_back(hook(m_look.items[i], static_cast<int>(i)));
    for (size_t i = 0; i < m_look.extras.size(); ++i) m_extras.push_back(hook(m_look.extras[i], static_cast<int>(i)));

    m_scorePanel = addScorePanelIn(m_root, m_continueValue);
    m_meter = CWinMeter::create();
    m_meter->setMaxNumber(static_cast<char>(m_picksLeft));
    Widget* countAt = Helper::seekWidgetByName(m_root, "Panel_count");
    (countAt ? countAt : m_root)->addChild(m_meter);

    executeEnterFinishCallFunc();
}

void CWinGoddessPick::exit() {
    // Timers go before the children, because their callbacks use this object and raw item
    // pointers.
    stopBoard();
    unscheduleAllCallbacks();
    // Copied now because reset() clears the flag that the audio choice at the end depends on.
    const bool handedOver = m_handedOver;
    reset();
    removeAllChildren();
    closeBoard();
    m_items.clear();
    m_extras.clear();
    m_scorePanel = nullptr;
    m_meter = nullptr;
    // The ordeal has the screen (and its silence) when this game handed over.
    if (!handedOver) CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_MACHINE_THIRD);
}

void CWinGoddessPick::reset() {
    CFreeGame::reset();
    resetBoard();
    m_picksLeft = kStartPicks;
    m_over = false;
    m_handedOver = false;
}

// The coins are added to the item's parent, since the item's position is in that parent's
// coordinates.
void CWinGoddessPick::coinsAt(Widget* item, int pickWin) {
    if (!item || !item->getParent()) return;
    floatCoins(item->getParent(), pickWin, item->getPosition());
    CAudioManager::sharedPtr()->playMachineThirdShowMoney();
}

// The reply's kind decides whether the game goes on. m_picksLeft only follows along for the meter
// and stops at 0, so KIND_COINS reopens the board even then.
void CWinGoddessPick::parseMsg(char kind, char item, int pickWin, int total) {
    if (!acceptReply("its reply")) return;
    const int tag = repliedTag(item, m_look.name, "item");
    Widget* picked = getItem(tag);
    // Stored before the switch, as the delayed callbacks read the member when they fire.
    m_continueValue = total;
    if (m_picksLeft > 0) --m_picksLeft;
    if (m_meter) m_meter->setNumber(static_cast<char>(m_picksLeft));
    // If the reply names no usable item, the outcome picture still appears, on the root at a fixed
    // spot.
    engine::Node* board = picked && picked->getParent() ? picked->getParent() : m_root;
    const engine::Vec2 at = picked ? picked->getPosition() : engine::Vec2(700.f, 390.f);
    switch (kind) {
    case KIND_COINS:
        playCoins(picked, pickWin);
        if (m_scorePanel) m_scorePanel->setNumber(total);
        // The board stays shut for 1.2 s, so that the next pick can't overlap this one's coins.
        scheduleOnce(
            [this](float) {
                unblock();
                setBoardTouchable(true);
            },
            kPickAgainDelay, kOutcomeKey);
        break;
    case KIND_ORDEAL:
        m_over = true;
        minigame::putPicture(board, minigame::thirdPath("/res/ui/machineThirdGameSelect/freeGame_6.png"), at, 6);
        scheduleOnce([this](float) { goOrdeal(); }, kOrdealDelay, kOutcomeKey);
        break;
    case KIND_COINS_END:
        m_over = true;
        playCoins(picked, pickWin);
        if (m_scorePanel) m_scorePanel->setNumber(total);
        scheduleOnce(
            [this](float) { showBalance(BALANCE_MACHINE_THIRD, m_continueValue); },
            kEndDelay, kOutcomeKey);
        break;
    // An unknown kind is logged and then handled like KIND_END, so the round still reaches its
    // balance instead of waiting with a shut board.
    default:
        if (kind != KIND_END) engine::log("%s: unknown kind %d ends the game", m_look.name, kind);
        m_over = true;
        minigame::putPicture(board, minigame::thirdPath("/res/ui/machineThirdGameSelect/freeGame_over.png"), at, 6);
        scheduleOnce(
            [this](float) { showBalance(BALANCE_MACHINE_THIRD, m_continueValue); },
            kEndDelay, kOutcomeKey);
        break;
    }
}

void CWinGoddessPick::goOrdeal() {
    CWinGoddessOrdeal* ordeal = CWinGoddessOrdeal::getSharedPtr();
    // The ordeal is a shared object and may still hang under an earlier parent, so it is detached
    // before it is shown again.
    if (ordeal->getParent()) ordeal->removeFromParent();
    ordeal->setData(m_continueValue, {});
    // Read by exit(), which runs inside the hand-over once the ordeal is up.
    m_handedOver = true;
    // If the hand-over fails the flag is taken back, so that a later exit() sets the machine's
    // audio screen again.
    if (!handOverBonus(this, ordeal, m_continueValue)) m_handedOver = false;
}

// --- the crown --------------------------------------------------------------

namespace {
CWinGiantCrown* s_crown = nullptr;
CWinGoddessOliver* s_olive = nullptr;
}  // namespace

CWinGiantCrown* CWinGiantCrown::getSharedPtr() {
    if (!s_crown) s_crown = new CWinGiantCrown();
    return s_crown;
}
CWinGiantCrown* CWinGiantCrown::getInstanceIfMade() { return s_crown; }
void CWinGiantCrown::destroyInstance() { destroyBonusInstance(s_crown); }

// Tags come from the list order, not from the button numbers: Button_140 stands third and has tag
// 2, as does Button_141 in the second list. Reordering one list alone would break the pairs.
CWinGiantCrown::CWinGiantCrown()
    : CWinGoddessPick({"Giant crown", cmd::out::GiantCrown, "/res/ui/giantCrown.csb",
                       {"Button_101", "Button_120", "Button_140", "Button_150", "Button_130", "Button_110"},
                       {"Button_100", "Button_121", "Button_141", "Button_151", "Button_131", "Button_111"}}) {}

// Uses its own key, so the outcome timer that parseMsg() schedules right after runs beside it. The
// raw item pointer holds because exit() cancels timers before it removes the children.
void CWinGiantCrown::playCoins(Widget* item, int pickWin) {
    // The coins leave the crown a moment after the answer.
    scheduleOnce([this, item, pickWin](float) { coinsAt(item, pickWin); }, 0.1f, "crown_coins");
}

// --- the olive --------------------------------------------------------------

CWinGoddessOliver* CWinGoddessOliver::getSharedPtr() {
    if (!s_olive) s_olive = new CWinGoddessOliver();
    return s_olive;
}
CWinGoddessOliver* CWinGoddessOliver::getInstanceIfMade() { return s_olive; }
void CWinGoddessOliver::destroyInstance() { destroyBonusInstance(s_olive); }

CWinGoddessOliver::CWinGoddessOliver()
    : CWinGoddessPick({"Goddess olive", cmd::out::GoddessOlive, "/res/ui/goddessOlive.csb",
                       {"Button_olive_0", "Button_olive_1", "Button_olive_2", "Button_olive_3", "Button_olive_4",
                        "Button_olive_5"},
                       {}}) {}

void CWinGoddessOliver::playCoins(Widget* item, int pickWin) {
    // Checked here as well as in coinsAt(), because the chest needs the item's position and parent
    // first.
    if (!item || !item->getParent()) return;
    // The olive's chest plays below it, then the coins come out.
    const std::string chest = minigame::thirdPath("/res/anim/nvshenganlanshu0707001/skeleton");
    CSpineAnimation* anim = CSpineAnimation::create(chest + ".json", chest + ".atlas", 1.f);
    anim->setName("olive_chest");
    anim->setPosition(item->getPositionX(), item->getPositionY() - 100.f);
    anim->setAnimation("animation", false);
    // The coins wait for the end of the animation, not for a fixed delay.
    anim->addCompleteCallFuncN([this, item, pickWin](engine::Node*) { coinsAt(item, pickWin); });
    anim->setAnimationCompleteRemove();
    item->getParent()->addChild(anim, 6);
    CAudioManager::sharedPtr()->playMachineThirdOliveDuang();
}
