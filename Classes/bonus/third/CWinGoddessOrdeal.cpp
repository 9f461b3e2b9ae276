#include "Classes/bonus/third/CWinGoddessOrdeal.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CBonusSelector.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinGoddessOrdeal* s_instance = nullptr;
const char* const kBalanceKey = "ordeal_balance";
}  // namespace

CWinGoddessOrdeal* CWinGoddessOrdeal::getSharedPtr() {
    if (!s_instance) s_instance = new CWinGoddessOrdeal();
    return s_instance;
}

CWinGoddessOrdeal* CWinGoddessOrdeal::getInstanceIfMade() { return s_instance; }

void CWinGoddessOrdeal::destroyInstance() {
    if (!s_instance) return;
    CWinGoddessOrdeal* instance = s_instance;
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

int CWinGoddessOrdeal::ladderPicture(int slot) { return slot < 5 ? 105 + slot : 100 + (slot - 5); }

void CWinGoddessOrdeal::setData(int total, const std::vector<uint8_t>& selected) {
    m_continueValue = total;
    m_selected = selected;
}

void CWinGoddessOrdeal::enter() {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    m_total = m_continueValue;
    m_root = minigame::buildLayout(this, minigame::thirdPath(kLayoutSuffix), "Panel_0", m_touchGroup);

    Widget* buttonPanel = Helper::seekWidgetByName(m_root, "Panel_btn");
    for (int tag = 0; tag < kButtons; ++tag) {
        auto* button = dynamic_cast<engine::ui::Button*>(
            Helper::seekWidgetByName(buttonPanel ? buttonPanel : m_root, "Button_" + std::to_string(tag)));
        m_buttons[static_cast<size_t>(tag)] = button;
        if (!button) {
            engine::log("Goddess ordeal: no Button_%d", tag);
            continue;
        }
        button->setTag(tag);
        button->setTouchEnabled(true);
        button->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
    }
    // Taken on an earlier visit: a spent face and no touch.
    for (size_t i = 0; i < m_selected.size() && i < kButtons; ++i)
        if (m_selected[i] != 0)
            markSpent(static_cast<int>(i), m_selected[i] > 5 ? "/res/ui/goddessOrdeal/3.png" : "/res/ui/goddessOrdeal/2.png");

    m_ladderPanel = Helper::seekWidgetByName(m_root, "Panel_ladder");
    engine::Node* ladderParent = m_ladderPanel ? static_cast<engine::Node*>(m_ladderPanel) : m_root;
    for (int slot = 0; slot < kLevels; ++slot) {
        const std::string file =
            minigame::thirdPath("/res/ui/goddessOrdeal/" + std::to_string(ladderPicture(slot)) + ".png");
        engine::Node* picture = minigame::putPicture(ladderParent, file, engine::Vec2(108.f, 46.f + 69.f * slot), 3);
        picture->setName("ladder_" + std::to_string(ladderPicture(slot)));
        picture->setVisible(false);
        m_ladder[static_cast<size_t>(slot)] = picture;
    }
    showSlot(0, false);

    m_scorePanel = CWinScorePanel::create();
    m_scorePanel->setType(SCORE_PANEL_BG_T2);
    if (Widget* at = Helper::seekWidgetByName(m_root, "Panel_score")) {
        at->addChild(m_scorePanel);
    } else {
        m_scorePanel->setPosition(700.f, 670.f);
        m_root->addChild(m_scorePanel);
    }
    m_scorePanel->setNumber(m_total);

    m_blocker = CWinUnTouchLayer::create();
    engine::EventBus::getInstance().observe(this, CBonusSelector::kPickFailedEvent, [this](engine::Ref* o) {
        if (minigame::failedCommand(o) == kPickCmd) pickFailed();
    });
    // The bet the ordeal's prizes are counted in.
    CMessage request;
    request.setCmdId(kBetCmd);
    CMessageSend::sharedMessageSend()->sendMsg(request);
    executeEnterFinishCallFunc();
}

void CWinGoddessOrdeal::exit() {
    engine::EventBus::getInstance().unobserveAll(this);
    unscheduleAllCallbacks();
    reset();
    removeAllChildren();
    m_touchGroup = nullptr;
    m_root = nullptr;
    m_ladderPanel = nullptr;
    m_blocker = nullptr;
    m_scorePanel = nullptr;
    m_buttons.fill(nullptr);
    m_ladder.fill(nullptr);
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_MACHINE_THIRD);
}

void CWinGoddessOrdeal::reset() {
    CFreeGame::reset();
    m_selected.clear();
    m_spent.fill(false);
    m_shownSlot = 0;
    m_bet = 0;
    m_total = 0;
    m_pickedTag = -1;
    m_awaitingReply = false;
    m_over = false;
    m_balance = nullptr;
}

engine::ui::Button* CWinGoddessOrdeal::getButton(int tag) const {
    return tag >= 0 && tag < kButtons ? m_buttons[static_cast<size_t>(tag)] : nullptr;
}

engine::Node* CWinGoddessOrdeal::getLadderPicture(int slot) const {
    return slot >= 0 && slot < kLevels ? m_ladder[static_cast<size_t>(slot)] : nullptr;
}

void CWinGoddessOrdeal::showSlot(int slot, bool pop) {
    m_shownSlot = slot;
    for (int k = 0; k < kLevels; ++k) {
        engine::Node* picture = m_ladder[static_cast<size_t>(k)];
        if (!picture) continue;
        picture->stopAllActions();
        picture->setScale(1.f);
        picture->setVisible(k == slot);
    }
    engine::Node* shown = m_ladder[static_cast<size_t>(slot)];
    if (pop && shown) {
        shown->setScale(16.f);
        shown->runAction(engine::ScaleTo::create(0.1f, 1.f));
    }
}

void CWinGoddessOrdeal::setButtonsTouchable(bool on) {
    for (int tag = 0; tag < kButtons; ++tag)
        if (engine::ui::Button* b = m_buttons[static_cast<size_t>(tag)])
            b->setTouchEnabled(on && !m_spent[static_cast<size_t>(tag)]);
}

void CWinGoddessOrdeal::markSpent(int tag, const char* picture) {
    m_spent[static_cast<size_t>(tag)] = true;
    if (engine::ui::Button* b = getButton(tag)) {
        b->loadTextureNormal(minigame::thirdPath(picture));
        b->setTouchEnabled(false);
    }
}

void CWinGoddessOrdeal::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED || m_awaitingReply || m_over) return;
    auto* button = dynamic_cast<Widget*>(sender);
    if (!button || button->getTag() < 0 || button->getTag() >= kButtons || m_spent[static_cast<size_t>(button->getTag())])
        return;
    m_pickedTag = button->getTag();
    m_awaitingReply = true;
    setButtonsTouchable(false);
    if (m_blocker && !m_blocker->getParent()) addChild(m_blocker.get(), 90);
    minigame::sendPick(kPickCmd, m_pickedTag);
    CAudioManager::sharedPtr()->playMachineThirdButton();
}

void CWinGoddessOrdeal::parseMsg(char kind, char button, char level, int total) {
    if (!isRunning() || !m_awaitingReply) {
        engine::log("Goddess ordeal: reply 35 with no pick waiting, ignored");
        return;
    }
    m_awaitingReply = false;
    int tag = static_cast<unsigned char>(button);
    if (tag >= kButtons) {
        engine::log("Goddess ordeal: reply names button %d, %d was picked", tag, m_pickedTag);
        tag = m_pickedTag;
    }
    m_total = total;
    m_continueValue = total;
    if (m_scorePanel) m_scorePanel->setNumber(total);
    showSlot(static_cast<unsigned char>(level) % kLevels, true);
    engine::ui::Button* picked = getButton(tag);
    const engine::Vec2 at = picked ? picked->getPosition() : engine::Vec2(700.f, 390.f);
    engine::Node* board = picked && picked->getParent() ? picked->getParent() : m_root;
    if (kind == kWinKind) {
        m_over = true;
        if (picked) picked->setTouchEnabled(false);
        minigame::putPicture(board, minigame::thirdPath("/res/ui/goddessOrdeal/4.png"), at, 6);
        CAudioManager::sharedPtr()->playMachineThirdOrdealWin();
        scheduleOnce([this](float) { minigame::showBalanceOnce(this, m_balance, BALANCE_MACHINE_THIRD, m_total); }, 1.f,
                     kBalanceKey);
        return;
    }
    markSpent(tag, kind == 0 ? "/res/ui/goddessOrdeal/2.png" : "/res/ui/goddessOrdeal/3.png");
    const std::string star = minigame::thirdPath("/res/anim/goddessOrdeal/star/skeleton");
    CSpineAnimation* effect = CSpineAnimation::create(star + ".json", star + ".atlas", 1.f);
    effect->setName("ordeal_star");
    effect->setPosition(at);
    effect->setAnimation("animation", false);
    effect->setAnimationCompleteRemove();
    board->addChild(effect, 7);
    if (m_blocker && m_blocker->getParent()) m_blocker->removeFromParent();
    setButtonsTouchable(true);
}

void CWinGoddessOrdeal::parseBetMsg(int bet) {
    if (!isRunning()) {
        engine::log("Goddess ordeal: reply 36 while not on screen, ignored");
        return;
    }
    m_bet = bet;
    if (auto* label = dynamic_cast<engine::ui::TextBMFont*>(Helper::seekWidgetByName(m_root, "BitmapLabel_bet")))
        label->setString(std::to_string(bet));
}

void CWinGoddessOrdeal::pickFailed() {
    if (!m_awaitingReply) return;
    engine::log("Goddess ordeal: pick of button %d not answered, pick again", m_pickedTag);
    m_awaitingReply = false;
    m_pickedTag = -1;
    if (m_blocker && m_blocker->getParent()) m_blocker->removeFromParent();
    setButtonsTouchable(true);
}
