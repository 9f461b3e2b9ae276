/*
 * Shared base of the bonus windows: builds the layout, collects the tappable items and runs one
 * pick at a time. A tap goes through onClick(), which locks the board, to sendPick(); then
 * acceptReply() clears m_waiting, or kPickFailedEvent leads to pickFailed(), which unlocks the
 * items. startBoard() and stopBoard() bracket the time on show, and resetBoard() clears the pick
 * state that stopBoard() leaves. Boards side by side share the bottom bar and the music, so a
 * board restores them only when no other is running.
 */
#include "Classes/bonus/CBonusBoard.h"

#include "Classes/bonus/BonusGames.h"
#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"

#include <cmath>

#include <algorithm>

using engine::ui::Widget;

namespace {
// A node's own flag says nothing about a hidden parent, so the whole chain up to the root must be
// visible.
bool visibleThrough(const engine::Node* n) {
    for (; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}
// While a board is on show the machine's bottom bar (drawn above the game
// layer) is hidden, so that the board's lower rows show.
void showBottomBar(bool on) {
    engine::Node* menus = CWinDesktop::sharedWinDesktop()->getMenuLayer();
    if (!menus) return;
    for (engine::Node* n : menus->getChildren())
        if (dynamic_cast<CWinMenuBottom*>(n)) n->setVisible(on);
}
// Another board in the running scene beside `self` (they are added next to
// each other, where the machine screen is).
bool otherBoardOnShow(const CBonusBoard* self) {
    const engine::Node* parent = self->getParent();
    if (!parent) return false;
    for (const engine::Node* n : parent->getChildren())
        if (n != self && n->isRunning() && dynamic_cast<const CBonusBoard*>(n)) return true;
    return false;
}
}  // namespace

CBonusBoard::CBonusBoard(const char* name, short pickCmd) : m_name(name), m_pickCmd(pickCmd) {
    // Registered so that an unanswered request with this id can be told from other commands; a
    // board given 0 sends none through sendPick().
    if (pickCmd) bonusgames::registerPickCommand(pickCmd);
}

void CBonusBoard::addBoardItem(Widget* item, int tag) {
    if (!item) return;
    item->setTag(tag);
    item->setTouchEnabled(true);
    item->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
    m_items.push_back(item);
}

Widget* CBonusBoard::getBoardItem(int tag) const {
    for (Widget* w : m_items)
        if (w->getTag() == tag) return w;
    return nullptr;
}

void CBonusBoard::setBoardTouchable(bool on) {
    // A taken item is invisible and so stays off even when the board is unlocked again.
    for (Widget* w : m_items) w->setTouchEnabled(on && w->isVisible());
}

void CBonusBoard::takeBoardItem(int tag) {
    if (Widget* w = getBoardItem(tag)) {
        w->setVisible(false);
        w->setTouchEnabled(false);
    }
}

void CBonusBoard::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED || m_waiting || m_balance) return;
    auto* item = dynamic_cast<Widget*>(sender);
    if (!item || !item->isVisible() || std::find(m_items.begin(), m_items.end(), item) == m_items.end()) return;
    // Lock and flag come before sending, so a second tap cannot send another pick and a reply
    // finds m_waiting already set.
    setBoardTouchable(false);
    m_waiting = true;
    m_pickedTag = item->getTag();
    engine::log("Bonus %s: pick %d", m_name.c_str(), m_pickedTag);
    sendPick(m_pickedTag);
}

void CBonusBoard::sendPick(int tag) {
    if (!m_pickCmd) return;
    CMessage request;
    request.setCmdId(m_pickCmd);
    // The tag travels as one byte, so it must fit 0 to 255. Where char is signed, 200 is held as
    // -56, and repliedTag() reads it back as 200 through unsigned char.
    request.setChar(static_cast<char>(tag));
    CMessageSend::sharedMessageSend()->sendMsg(request);
}

void CBonusBoard::pickFailed() {
    engine::log("Bonus %s: pick %d not answered, pick again", m_name.c_str(), m_pickedTag);
    m_waiting = false;
    m_pickedTag = -1;
    setBoardTouchable(true);
}

bool CBonusBoard::acceptReply(const char* what) {
    if (!isRunning()) {
        engine::log("Bonus %s: %s while the window is not on show, ignored", m_name.c_str(), what);
        return false;
    }
    if (!m_waiting) {
        engine::log("Bonus %s: %s not asked for, ignored", m_name.c_str(), what);
        return false;
    }
    // Only the flag is cleared; the items stay locked until setBoardTouchable(true).
    m_waiting = false;
    return true;
}

int CBonusBoard::repliedTag(char named, const char* who, const char* item) const {
    const int tag = static_cast<unsigned char>(named);
    // The tag that was tapped wins over the one in the reply; a difference is only logged.
    if (tag != m_pickedTag) engine::log("%s: reply names %s %d, %d was picked", who, item, tag, m_pickedTag);
    return m_pickedTag;
}

std::vector<CBonusPickable::Item> CBonusBoard::getPickableItems() const {
    std::vector<Item> items;
    // Covers the states in which onClick() ignores a tap, so no item is offered that could not be
    // picked.
    if (!isRunning() || m_waiting || m_balance || !visibleThrough(this)) return items;
    for (Widget* w : m_items)
        if (w->isTouchEnabled() && w->isEnabled() && visibleThrough(w))
            items.push_back({w, w->getTag(), engine::ui::Helper::worldCenter(w)});
    return items;
}

Widget* CBonusBoard::floatCoins(engine::Node* parent, int amount, const engine::Vec2& at) {
    Widget* coins = CGameCommon::sharedGameCommon()->getGoldNumMoney(amount);
    if (!coins || !parent) return coins;
    coins->setName("pick_coins");
    coins->setPosition(at);
    parent->addChild(coins, 10);
    // The sequence ends by removing the coins, so the returned widget must not be relied on after
    // kCoinRiseTime.
    coins->runAction(engine::Sequence::create(
        engine::EaseSineIn::create(engine::MoveBy::create(kCoinRiseTime, engine::Vec2(0.f, kCoinRise))),
        engine::RemoveSelf::create()));
    return coins;
}

CWinScorePanel* CBonusBoard::addScorePanelIn(Widget* root, int value, const engine::Vec2& fallbackAt) {
    Widget* scoreAt = engine::ui::Helper::seekWidgetByName(root, "Panel_score");
    // If the layout has a Panel_score, the panel is added inside it; fallbackAt counts only when
    // there is none, and is then relative to root.
    return addScorePanel(scoreAt ? scoreAt : root, scoreAt ? engine::Vec2() : fallbackAt, value);
}

CWinScorePanel* CBonusBoard::addScorePanel(engine::Node* parent, const engine::Vec2& at, int value, int z) {
    CWinScorePanel* panel = CWinScorePanel::create();
    panel->setName("score_panel");
    panel->setType(SCORE_PANEL_BG_T2);
    panel->setPosition(at);
    if (parent) parent->addChild(panel, z);
    panel->setNumber(value);
    return panel;
}

CFreeGameBalance* CBonusBoard::showBalance(BALANCE_TYPE type, int total) {
    // A second call gives back the first window and ignores its own type and total, so a game ends
    // once.
    if (m_balance) return m_balance.get();
    engine::log("Bonus %s: ends with %d", m_name.c_str(), total);
    setBoardTouchable(false);
    m_balance = CFreeGameBalance::create(type, total);
    addChild(m_balance.get(), kBalanceZ);
    return m_balance.get();
}

void CBonusBoard::restoreMachineAudio(int audioScreenType) const {
    if (otherBoardOnShow(this)) return;
    CAudioManager::sharedPtr()->setAudioScreenType(audioScreenType);
}

void CBonusBoard::enterFinish() {
    if (getParent()) removeFromParent();
}

bool CBonusBoard::continueValue(const engine::Node* target, engine::Ref* value, int* out, const char* who) {
    auto* number = dynamic_cast<engine::Integer*>(value);
    // *out is written only on success, so after false the caller's value is unchanged.
    if (!target || !target->isRunning() || !number) {
        engine::log("Bonus %s: total handed back while the window is not on show, ignored", who);
        return false;
    }
    *out = number->getValue();
    return true;
}

Widget* CBonusBoard::buildLayout(const char* file, const char* rootName) {
    m_touchGroup = engine::ui::UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    addChild(m_touchGroup.get());
    Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(file);
    if (!layout) {
        engine::log("Bonus %s: layout %s could not be loaded", m_name.c_str(), file);
        // An empty layout stands in for a missing one, so m_root is still set and the lookups in
        // seek() just log and give null.
        layout = engine::ui::Layout::create();
    }
    m_touchGroup->addWidget(layout);
    m_root = engine::ui::Helper::seekWidgetByName(layout, rootName);
    if (!m_root) {
        engine::log("Bonus %s: no %s in %s", m_name.c_str(), rootName, file);
        m_root = layout;
    }
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // Centred, with the fraction dropped to land on a whole number: width 1137 and root 960 give
    // 88.5, so 88. A root wider than the design width gets a negative x.
    m_root->setPositionX(std::trunc((width - m_root->getContentSize().width) / 2.f));
    return m_root;
}

Widget* CBonusBoard::seek(const char* name) const {
    Widget* w = m_root ? engine::ui::Helper::seekWidgetByName(m_root, name) : nullptr;
    if (!w) engine::log("Bonus %s: no widget %s", m_name.c_str(), name);
    return w;
}

void CBonusBoard::startBoard() {
    showBottomBar(false);
    // A screen entered with its bonus pending makes its bar after the board.
    schedule([](float) { showBottomBar(false); }, 0.f, "bonus_bottom_bar");
    engine::EventBus::getInstance().observe(this, bonusgames::kPickFailedEvent, [this](engine::Ref* o) {
        // A payload that is not an Integer is ignored, as is the id of another board's command.
        auto* cmd = dynamic_cast<engine::Integer*>(o);
        // 0: a refusal (307, 308) that names no request.
        if (m_waiting && cmd && (cmd->getValue() == m_pickCmd || cmd->getValue() == 0)) pickFailed();
    });
}

void CBonusBoard::stopBoard() {
    if (!otherBoardOnShow(this)) showBottomBar(true);
    engine::EventBus::getInstance().unobserveAll(this);
    // The scheduled hiding must end too, or it would hide the bar just restored.
    unscheduleAllCallbacks();
    unscheduleUpdate();
    // Emptied before the children go, so that the list names no removed widget.
    m_items.clear();
    removeAllChildren();
    m_touchGroup = nullptr;
    m_root = nullptr;
}

void CBonusBoard::resetBoard() {
    m_items.clear();
    m_waiting = false;
    m_pickedTag = -1;
    // Left set, the old balance would make onClick() ignore taps and showBalance() return the old
    // window.
    m_balance = nullptr;
}
