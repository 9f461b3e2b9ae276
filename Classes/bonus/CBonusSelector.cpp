/*
 * Runs one box pick from tap to hand-over. A tap sends the request and, without waiting for the
 * answer, takes the kind from the machine's list, stores it and calls the derived class's reveal,
 * which must end by scheduling gameHandler. From there the bonus goes on to free spins, to another
 * window put in this one's place, or to the balance window. m_picked blocks a second tap and
 * m_handedOver a second hand-over; between the two, a failed-pick event puts the board back so the
 * player can pick again.
 */
#include "Classes/bonus/CBonusSelector.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/BonusGames.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/UILayer.h"

#include <cmath>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
// Names the pending hand-over so that pickFailed can cancel it without touching other timers.
const char* const kHandOverKey = "selector_hand_over";
}

CBonusSelector::CBonusSelector(Config config) : m_config(std::move(config)) {}

// Looked up on each call instead of being kept; the callers here test the result for null before
// using it.
CMachine* CBonusSelector::machine() const {
    return CMachineManager::sharedMachineManager()->getMachineByIndex(m_config.machineIndex);
}

// Turns a tag back into an index: with a first tag of 1, tag 3 is the third name. Null before the
// layout is built, for a tag outside the list, and for a box the layout lacks.
Widget* CBonusSelector::getBox(int tag) const {
    const int i = tag - m_config.firstTag;
    if (!m_root || i < 0 || i >= static_cast<int>(m_config.boxNames.size())) return nullptr;
    return Helper::seekWidgetByName(m_root, m_config.boxNames[static_cast<size_t>(i)]);
}

void CBonusSelector::enter() {
    preloadEffects(true);
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    m_touchGroup = engine::ui::UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    addChild(m_touchGroup.get());
    Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(m_config.layout);
    if (!layout) {
        engine::log("Bonus selector %d: layout %s could not be loaded", m_config.machineIndex, m_config.layout);
        // An empty widget lets the rest of enter() run: no box is found in it, each miss is
        // logged, and nothing can be picked.
        layout = Widget::create();
    }
    m_touchGroup->addWidget(layout);
    m_root = Helper::seekWidgetByName(layout, m_config.rootName);
    if (!m_root) {
        engine::log("Bonus selector %d: no %s in %s", m_config.machineIndex, m_config.rootName, m_config.layout);
        m_root = layout;
    }
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // Truncated to a whole position: a design width 85 wider than the root gives 42.5, which
    // becomes 42.
    m_root->setPositionX(std::trunc((width - m_root->getContentSize().width) / 2.f));
    for (size_t i = 0; i < m_config.boxNames.size(); ++i) {
        Widget* box = Helper::seekWidgetByName(m_root, m_config.boxNames[i]);
        if (!box) {
            engine::log("Bonus selector %d: no box %s", m_config.machineIndex, m_config.boxNames[i].c_str());
            continue;
        }
        // Tags follow the order of boxNames. onClick sends the tag to the server and subtracts
        // firstTag from it to index the machine's kinds, so reordering the names changes which box
        // means what.
        box->setTag(m_config.firstTag + static_cast<int>(i));
        box->setTouchEnabled(true);
        box->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
    }
    enterExtra();
    engine::EventBus::getInstance().observe(this, kPickFailedEvent, [this](engine::Ref* o) {
        auto* cmd = dynamic_cast<engine::Integer*>(o);
        // An event that carries no integer counts for this selector too; one that names another
        // command is ignored.
        if (!cmd || cmd->getValue() == m_config.requestCmd) pickFailed();
    });
}

void CBonusSelector::exit() {
    // Observers and timers go first, so neither can call into a window whose state and widgets are
    // being taken apart.
    engine::EventBus::getInstance().unobserveAll(this);
    unscheduleAllCallbacks();
    unscheduleUpdate();
    exitExtra();
    preloadEffects(false);
    reset();
    removeAllChildren();
    m_touchGroup = nullptr;
    // A bare pointer into the tree just removed, so it must not outlive it.
    m_root = nullptr;
}

void CBonusSelector::reset() {
    m_pickedBox = 0;
    m_bonusKind = 0;
    m_nextGameCount = 0;
    m_picked = false;
    m_handedOver = false;
    m_waitingForReply = false;
    m_revealNodes.clear();
    m_balance = nullptr;
}

void CBonusSelector::setBoxesTouchable(bool on) {
    for (size_t i = 0; i < m_config.boxNames.size(); ++i)
        if (Widget* box = getBox(m_config.firstTag + static_cast<int>(i))) box->setTouchEnabled(on);
}

void CBonusSelector::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED || m_picked) return;
    auto* box = dynamic_cast<Widget*>(sender);
    if (!box) return;
    const int tag = box->getTag();
    const int slot = tag - m_config.firstTag;
    if (slot < 0 || slot >= static_cast<int>(m_config.boxNames.size())) return;
    // Set before the request goes out, so one visit sends one pick unless pickFailed clears it
    // again.
    m_picked = true;
    setBoxesTouchable(false);

    CMessage request;
    request.setCmdId(m_config.requestCmd);
    request.setChar(static_cast<char>(tag));
    CMessageSend::sharedMessageSend()->sendMsg(request);

    // The kind is already known from the spin that opened the selector.
    int kind = 0;
    CMachine* m = machine();
    const std::vector<uint8_t> kinds = m ? m->getBonusSelect() : std::vector<uint8_t>();
    // The list is indexed by slot, not by tag: with a first tag of 1, box 3 reads kinds[2]. A
    // missing machine or a short list leaves the kind at 0 and the pick still goes on to its
    // reveal.
    if (static_cast<size_t>(slot) < kinds.size()) {
        kind = kinds[static_cast<size_t>(slot)];
    } else {
        engine::log("Bonus selector %d: no kind for box %d (%d known)", m_config.machineIndex, tag,
                    static_cast<int>(kinds.size()));
    }
    receiveMsg(static_cast<char>(tag), static_cast<char>(kind), countFor(kind));
}

void CBonusSelector::receiveMsg(char box, char kind, char count) {
    // The casts undo a signed char: a count of 200 can arrive as -56 and is 200 again here.
    m_pickedBox = static_cast<uint8_t>(box);
    m_bonusKind = static_cast<uint8_t>(kind);
    m_nextGameCount = static_cast<uint8_t>(count);
    engine::log("Bonus selector %d: box %d holds kind %d (count %d)", m_config.machineIndex, m_pickedBox,
                m_bonusKind, m_nextGameCount);
    reveal();
}

void CBonusSelector::scheduleHandOver() {
    scheduleOnce([this](float dt) { gameHandler(dt); }, m_config.handOverDelay, kHandOverKey);
}

void CBonusSelector::keepRevealNode(engine::Node* node) {
    if (node) m_revealNodes.emplace_back(node);
}

void CBonusSelector::gameHandler(float) {
    // A timer that fires after a hand-over, or after the pick was taken back, does nothing.
    if (m_handedOver || !m_picked) return;
    CMachine* m = machine();
    // The server's reply has the last word: it put the machine in free spins.
    if (m && m->getIsFreeSpin() && m->getFreeSpinNum() != 0) {
        startFreeSpins();
        return;
    }
    if (m_bonusKind == kFreeSpinKind) {
        // The count comes with the reply; spinning before it would take coins.
        engine::log("Bonus selector %d: waiting for the free-spin count", m_config.machineIndex);
        m_waitingForReply = true;
        scheduleUpdate();
        // Checked at once, after scheduleUpdate so that update() can cancel it: a reply that is
        // already in with a count of 0 ends the bonus now and not a frame later.
        update(0.f);
        return;
    }
    if (openGame()) return;
    engine::log("Bonus selector %d: kind %d has no game here, bonus ends", m_config.machineIndex, m_bonusKind);
    endWithBalance();
}

// Polls the machine each frame while the free-spin reply is awaited. The wait ends when the
// machine enters free spins, or when pickFailed cancels it.
void CBonusSelector::update(float) {
    if (!m_waitingForReply) return;
    CMachine* m = machine();
    if (!m || !m->getIsFreeSpin()) return;
    m_waitingForReply = false;
    unscheduleUpdate();
    if (m->getFreeSpinNum() != 0) {
        startFreeSpins();
    } else {
        engine::log("Bonus selector %d: the reply granted no free spins, bonus ends", m_config.machineIndex);
        endWithBalance();
    }
}

void CBonusSelector::startFreeSpins() {
    m_handedOver = true;
    // Observers of the event or the removal below may drop the last other reference; this one
    // keeps the object alive until the function returns.
    engine::RefPtr<CBonusSelector> keep(this);
    engine::EventBus::getInstance().post(kFreeSpinEvent);
    CAudioManager::sharedPtr()->playPreBgMusic();
    leave();
}

void CBonusSelector::endWithBalance() {
    m_handedOver = true;
    // Shown once: the balance takes this selector away when it closes.
    if (m_balance) return;
    CMachine* m = machine();
    // Without a machine the total shown is 0. The selector becomes the balance's parent, which is
    // how the balance finds what to remove when it closes.
    m_balance = CFreeGameBalance::create(m_config.balanceType, m ? m->getFreeGameTotalScore() : 0);
    addChild(m_balance.get(), 10);
}

void CBonusSelector::pickFailed() {
    if (!m_picked || m_handedOver) return;
    engine::log("Bonus selector %d: pick of box %d not answered, pick again", m_config.machineIndex, m_pickedBox);
    // Otherwise the timer of the failed pick could fire during the next one and hand over too
    // early.
    unschedule(kHandOverKey);
    unscheduleUpdate();
    for (auto& n : m_revealNodes)
        if (n->getParent()) n->removeFromParent();
    m_revealNodes.clear();
    // Needs m_pickedBox, so it has to come before the fields are cleared below.
    if (Widget* box = getBox(m_pickedBox)) box->setVisible(true);
    m_picked = false;
    m_waitingForReply = false;
    m_pickedBox = 0;
    m_bonusKind = 0;
    m_nextGameCount = 0;
    setBoxesTouchable(true);
}

void CBonusSelector::leave() {
    if (getParent()) removeFromParent();
}

// The game behind the box, added where this selector is; the selector leaves.
bool CBonusSelector::openGame() {
    const bonusgames::Game* game = bonusgames::findGame(m_config.machineIndex, m_bonusKind);
    engine::Node* parent = getParent();
    if (!game || !game->fromSelector || !parent) return false;
    // Nothing has changed up to this call, so a false return leaves gameHandler free to end the
    // bonus through the balance window.
    engine::Node* window = game->fromSelector(m_nextGameCount);
    if (!window) return false;
    m_handedOver = true;
    engine::RefPtr<CBonusSelector> keep(this);
    // The window may still hang on an earlier parent, and a node can have only one.
    if (window->getParent()) window->removeFromParent();
    // Uses the parent fetched at the top, since getParent() gives nothing once leave() has run.
    parent->addChild(window);
    leave();
    return true;
}

std::vector<CBonusPickable::Item> CBonusSelector::getPickableItems() const {
    std::vector<Item> items;
    if (!isRunning() || m_picked) return items;
    for (size_t i = 0; i < m_config.boxNames.size(); ++i) {
        const int tag = m_config.firstTag + static_cast<int>(i);
        Widget* box = getBox(tag);
        if (!box || !box->isTouchEnabled() || !box->isEnabled()) continue;
        bool shown = true;
        // Walks up to the top of the tree, because a box that is itself visible may sit in a
        // hidden panel.
        for (const engine::Node* n = box; n; n = n->getParent()) shown = shown && n->isVisible();
        if (shown) items.push_back({box, tag, Helper::worldCenter(box)});
    }
    return items;
}
