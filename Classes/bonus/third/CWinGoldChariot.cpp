#include "Classes/bonus/third/CWinGoldChariot.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CBonusSelector.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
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
void CWinGoldChariot::destroyInstance() {
    if (!s_instance) return;
    CWinGoldChariot* instance = s_instance;
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

Widget* CWinGoldChariot::getCell(int tag) const {
    return tag >= 0 && tag < kCells ? m_cells[static_cast<size_t>(tag)] : nullptr;
}
Widget* CWinGoldChariot::getUnicorn(int tag) const {
    return tag >= 0 && tag < kUnicorns ? m_unicorns[static_cast<size_t>(tag)] : nullptr;
}

void CWinGoldChariot::enter() {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    m_root = minigame::buildLayout(this, minigame::thirdPath(kLayoutSuffix), "Panel_0", m_touchGroup);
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
        cell->setTag(tag);
        cell->setTouchEnabled(true);
        cell->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
    }
    m_scorePanel = CWinScorePanel::create();
    m_scorePanel->setType(SCORE_PANEL_BG_T2);
    Widget* scoreAt = Helper::seekWidgetByName(m_root, "Panel_score");
    (scoreAt ? scoreAt : m_root)->addChild(m_scorePanel);
    m_scorePanel->setNumber(m_continueValue);
    m_blocker = CWinUnTouchLayer::create();
    engine::EventBus::getInstance().observe(this, CBonusSelector::kPickFailedEvent, [this](engine::Ref* o) {
        if (minigame::failedCommand(o) == kPickCmd) pickFailed();
    });
    executeEnterFinishCallFunc();
}

void CWinGoldChariot::exit() {
    engine::EventBus::getInstance().unobserveAll(this);
    unscheduleAllCallbacks();
    // Back to the artifact with the chariot's total (only once it is won).
    if (m_done) executeCallFunc();
    reset();
    removeAllChildren();
    m_touchGroup = nullptr;
    m_root = nullptr;
    m_cellPanel = nullptr;
    m_unicornPanel = nullptr;
    m_blocker = nullptr;
    m_scorePanel = nullptr;
    m_cells.fill(nullptr);
    m_unicorns.fill(nullptr);
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
}

void CWinGoldChariot::reset() {
    CFreeGame::reset();
    m_pickedTag = -1;
    m_unicornPhase = false;
    m_awaitingReply = false;
    m_done = false;
}

void CWinGoldChariot::setPicksTouchable(bool on) {
    if (m_unicornPhase) {
        for (Widget* u : m_unicorns)
            if (u) u->setTouchEnabled(on && u->isVisible());
    } else {
        for (Widget* c : m_cells)
            if (c) c->setTouchEnabled(on && c->isVisible());
    }
}

void CWinGoldChariot::unblock() {
    if (m_blocker && m_blocker->getParent()) m_blocker->removeFromParent();
}

void CWinGoldChariot::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED || m_awaitingReply || m_done) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const int tag = w->getTag();
    if ((m_unicornPhase ? getUnicorn(tag) : getCell(tag)) != w) return;
    m_pickedTag = tag;
    m_awaitingReply = true;
    setPicksTouchable(false);
    if (m_blocker && !m_blocker->getParent()) addChild(m_blocker.get(), 90);
    // The picked unicorn leaves at once; a cell shows again after its coins.
    w->setVisible(false);
    minigame::sendPick(kPickCmd, tag);
    CAudioManager::sharedPtr()->playMachineThirdButton();
}

void CWinGoldChariot::parseMsg(char cell, char multiplier, int pickWin, char kind, int total) {
    if (!isRunning() || !m_awaitingReply) {
        engine::log("Gold chariot: reply 31 with no pick waiting, ignored");
        return;
    }
    m_awaitingReply = false;
    const int named = static_cast<unsigned char>(cell);
    if (named != m_pickedTag) engine::log("Gold chariot: reply names %d, %d was picked", named, m_pickedTag);
    Widget* picked = m_unicornPhase ? getUnicorn(m_pickedTag) : getCell(m_pickedTag);
    const engine::Vec2 at = picked ? picked->getPosition() : engine::Vec2(700.f, 390.f);
    engine::Node* board = picked && picked->getParent() ? picked->getParent() : m_root;
    if (kind == kUnicornKind || m_unicornPhase) {
        // The unicorn's multiplier ends the chariot.
        m_done = true;
        minigame::putPicture(board,
                             "ui/navyAttackPirate/x" + std::to_string(static_cast<unsigned char>(multiplier)) + ".png",
                             at, 6);
        if (m_scorePanel) m_scorePanel->setNumber(pickWin);
        m_continueValue = total;
        CAudioManager::sharedPtr()->playMachineThirdPoseidonWin();
        scheduleOnce(
            [this](float) {
                if (getParent()) removeFromParent();
            },
            kLeaveDelay, kOutcomeKey);
        return;
    }
    minigame::floatCoins(board, at, pickWin);
    CAudioManager::sharedPtr()->playMachineThirdShowMoney();
    m_continueValue = total;
    const bool unicorns = kind == kUnicornPhaseKind;
    scheduleOnce(
        [this, picked, total, unicorns](float) {
            if (picked) picked->setVisible(true);
            if (m_scorePanel) m_scorePanel->setNumber(total);
            if (unicorns) startUnicorns();
            unblock();
            setPicksTouchable(true);
        },
        kCellBackDelay, kOutcomeKey);
}

void CWinGoldChariot::startUnicorns() {
    m_unicornPhase = true;
    if (m_cellPanel != m_root) {
        m_cellPanel->runAction(engine::MoveTo::create(0.5f, engine::Vec2(m_cellPanel->getPositionX(), -1000.f)));
    } else {
        for (Widget* c : m_cells)
            if (c) c->setVisible(false);
    }
    const std::string unicorn = minigame::thirdPath("/res/anim/GoldChariot/Unicorn0707005");
    for (int tag = 0; tag < kUnicorns; ++tag) {
        auto* button = engine::ui::Button::create(minigame::thirdPath("/res/ui/goldChariot/unicorn.png"));
        button->setName("unicorn_" + std::to_string(tag));
        button->setTag(tag);
        button->setPosition(engine::Vec2(280.f * (tag + 1), 300.f));
        button->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
        CSpineAnimation* anim = CSpineAnimation::create(unicorn + ".json", unicorn + ".atlas", 1.f);
        anim->setAnimation("animation", true);
        button->addChild(anim);
        m_unicornPanel->addChild(button, 4);
        m_unicorns[static_cast<size_t>(tag)] = button;
    }
}

void CWinGoldChariot::pickFailed() {
    if (!m_awaitingReply) return;
    engine::log("Gold chariot: pick %d not answered, pick again", m_pickedTag);
    m_awaitingReply = false;
    if (Widget* w = m_unicornPhase ? getUnicorn(m_pickedTag) : getCell(m_pickedTag)) w->setVisible(true);
    m_pickedTag = -1;
    unblock();
    setPicksTouchable(true);
}
