#include "Classes/bonus/second/CWinPrinceWife.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "Classes/bonus/second/CWinMermaidGift.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinMeter.h"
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

CWinPrinceWife::CWinPrinceWife() : CSecondBonusWindow("prince's wife", kPickCmd) {}

void CWinPrinceWife::setData(int total, char selectNum) {
    m_total = total;
    m_picksLeft = static_cast<unsigned char>(selectNum);
}

void CWinPrinceWife::reset() {
    m_total = 0;
    m_picksLeft = kStartPicks;
    m_lastKind = 0;
    m_lastPickWin = 0;
    m_lastCloth = -1;
    m_playing = false;
}

void CWinPrinceWife::enter() {
    CAudioManager::sharedPtr()->playMachineSecondMiniGameAppear();
    buildLayout(kLayout, "Panel_20");
    for (int tag = 0; tag < kCloths; ++tag) {
        Widget* cloth = seek("Panel_btn_" + std::to_string(tag));
        if (!cloth) {
            engine::log("Prince's wife: no Panel_btn_%d", tag);
            continue;
        }
        addBoardItem(cloth, tag);
    }
    const std::string p = kPrince;
    m_prince = CSpineAnimation::create(p + ".json", p + ".atlas", 1.f);
    m_prince->setName("prince");
    m_prince->setAnimation("stand", true);
    Widget* princePanel = seek("Panel_prince");
    if (princePanel) m_prince->setPosition(princePanel->getContentSize().width / 2.f, 0.f);
    (princePanel ? static_cast<engine::Node*>(princePanel) : m_root)->addChild(m_prince);
    addScorePanelTo("Panel_score", m_total);
    m_meter = CWinMeter::create();
    m_meter->setName("picks_left");
    m_meter->setMaxNumber(static_cast<char>(m_picksLeft));
    Widget* count = seek("Panel_count");
    (count ? static_cast<engine::Node*>(count) : m_root)->addChild(m_meter);
    m_meter->setPositionX(120.f);
    engine::log("Prince's wife: total %d, %d picks", m_total, m_picksLeft);
    if (m_picksLeft <= 0) showBalance(m_total);
}

void CWinPrinceWife::exit() {
    leaveAudio();
    m_meter = nullptr;
    m_prince = nullptr;
    reset();
    tearDown();
}

void CWinPrinceWife::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (m_playing || m_picksLeft <= 0) return;
    CBonusBoard::onClick(sender, type);
    if (isWaitingForReply()) m_lastCloth = getPickedTag();
}

void CWinPrinceWife::receiveMessage(char cloth, char kind, int pickWin, char picksLeft, int total) {
    if (!acceptReply("reply 25")) return;
    int tag = static_cast<unsigned char>(cloth);
    if (tag >= kCloths) tag = m_lastCloth;
    m_lastKind = kind;
    m_lastPickWin = pickWin;
    m_total = total;
    m_picksLeft = static_cast<unsigned char>(picksLeft);
    if (m_meter) m_meter->setNumber(static_cast<char>(m_picksLeft));
    engine::log("Prince's wife: cloth %d kind %d win %d picks left %d total %d", tag, kind, pickWin, m_picksLeft,
                total);
    Widget* c = getCloth(tag);
    engine::Vec2 at(700.f, 300.f);
    engine::Node* board = m_root;
    if (c) {
        // The middle of the cloth, in the panel that holds the cloths.
        at = engine::Vec2(c->getPositionX() + c->getContentSize().width / 2.f,
                          c->getPositionY() + c->getContentSize().height / 2.f);
        if (c->getParent()) board = c->getParent();
    }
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
                if (m_lastKind == KIND_GIFT)
                    goMermaidGift();
                else
                    showBalance(m_total);
            },
            kOutcomeDelay, kOutcomeKey);
        return;
    }
    const std::string file = kChest;
    CSpineAnimation* chest = CSpineAnimation::create(file + ".json", file + ".atlas", 1.f);
    chest->setName("chest_open");
    chest->setPosition(at);
    chest->setAnimation("animation", false);
    chest->addCompleteCallFuncN([this](engine::Node*) { chestOpened(); });
    board->addChild(chest, 5);
    floatCoins(board, pickWin, at);
    setScore(total);
    CAudioManager::sharedPtr()->playMachineSecondShowMoney();
}

void CWinPrinceWife::chestOpened() {
    if (!m_playing) return;
    m_playing = false;
    if (m_picksLeft > 0)
        setBoardTouchable(true);
    else
        showBalance(m_total);
}

void CWinPrinceWife::goMermaidGift() {
    engine::Node* parent = getParent();
    if (!parent) return;
    CWinMermaidGift* gift = CWinMermaidGift::sharedWinMermaidGift();
    gift->setData(m_total, {});
    // The prince's wife leaves once the gift is on screen.
    handOverBonus(this, gift, m_total);
}
