#include "Classes/bonus/four/CWinScoullarBattle.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CBonusSelector.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"

#include <algorithm>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinScoullarBattle* s_instance = nullptr;
const char* const kMarkerKey = "battle_marker";
const char* const kExchangeKey = "battle_exchange";
const char* const kHeroFigure = "machine_four/res/anim/FullSpart0609010/FullSpart0609010";
const char* const kEnemyFigure = "machine_four/res/anim/scoullar0610001/skeleton";
}  // namespace

CWinScoullarBattle* CWinScoullarBattle::getSharedPtr() {
    if (!s_instance) s_instance = new CWinScoullarBattle();
    return s_instance;
}
CWinScoullarBattle* CWinScoullarBattle::getInstanceIfMade() { return s_instance; }
void CWinScoullarBattle::destroyInstance() {
    if (!s_instance) return;
    CWinScoullarBattle* instance = s_instance;
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

int CWinScoullarBattle::enemyHp(int hpCode) { return std::clamp(hpCode / 10, 0, kEnemyMaxHp); }

int CWinScoullarBattle::heroHp(int hpCode) {
    // Codes the battle never sends would put the bar past its ends.
    return std::clamp(hpCode % 10 - hpCode / 10 + 2, 0, kHeroMaxHp);
}

void CWinScoullarBattle::setData(int total, int hpCode) {
    m_total = total;
    m_hpCode = hpCode;
}

void CWinScoullarBattle::enter() {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    m_root = minigame::buildLayout(this, kLayout, "Panel_20", m_touchGroup);
    for (int tag = 0; tag < kSkills; ++tag) {
        Widget* skill = Helper::seekWidgetByName(m_root, "Button_" + std::to_string(8 + tag));
        Widget* marker = Helper::seekWidgetByName(m_root, "Button_" + std::to_string(11 + tag));
        m_skills[static_cast<size_t>(tag)] = skill;
        m_markers[static_cast<size_t>(tag)] = marker;
        if (marker) marker->setTouchEnabled(false);
        if (!skill) {
            engine::log("Scoullar battle: no Button_%d", 8 + tag);
            continue;
        }
        skill->setTag(tag);
        skill->setTouchEnabled(true);
        skill->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
    }
    if (Widget* anim = Helper::seekWidgetByName(m_root, "Panel_anim")) {
        const std::string hero = kHeroFigure, enemy = kEnemyFigure;
        auto* h = CSpineAnimation::create(hero + ".json", hero + ".atlas", 1.f);
        h->setName("battle_hero");
        h->setPosition(350.f, 300.f);
        h->setAnimation("stand", true);
        anim->addChild(h);
        auto* e = CSpineAnimation::create(enemy + ".json", enemy + ".atlas", 1.f);
        e->setName("battle_enemy");
        e->setPosition(1050.f, 300.f);
        e->setAnimation("stand", true);
        anim->addChild(e);
        m_hero = h;
        m_enemy = e;
    }
    m_scorePanel = CWinScorePanel::create();
    m_scorePanel->setType(SCORE_PANEL_BG_T2);
    Widget* scoreAt = Helper::seekWidgetByName(m_root, "Panel_score");
    (scoreAt ? scoreAt : m_root)->addChild(m_scorePanel);
    m_scorePanel->setNumber(m_total);
    showHp();
    startMarkerCycle();
    engine::EventBus::getInstance().observe(this, CBonusSelector::kPickFailedEvent, [this](engine::Ref* o) {
        if (minigame::failedCommand(o) == kPickCmd) pickFailed();
    });
}

void CWinScoullarBattle::exit() {
    engine::EventBus::getInstance().unobserveAll(this);
    unscheduleAllCallbacks();
    reset();
    removeAllChildren();
    m_touchGroup = nullptr;
    m_root = nullptr;
    m_skills.fill(nullptr);
    m_markers.fill(nullptr);
    m_hero = nullptr;
    m_enemy = nullptr;
    m_scorePanel = nullptr;
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_MACHINE_FOUR);
}

void CWinScoullarBattle::reset() {
    m_hpCode = kStartHpCode;
    m_total = 0;
    m_marker = 0;
    m_pickedTag = -1;
    m_awaitingReply = false;
    m_over = false;
    m_balance = nullptr;
}

void CWinScoullarBattle::showHp() {
    if (auto* bar = dynamic_cast<engine::ui::LoadingBar*>(Helper::seekWidgetByName(m_root, "ProgressBar_5")))
        bar->setPercent(100.f * enemyHp(m_hpCode) / kEnemyMaxHp);
    if (auto* bar = dynamic_cast<engine::ui::LoadingBar*>(Helper::seekWidgetByName(m_root, "ProgressBar_4")))
        bar->setPercent(100.f * heroHp(m_hpCode) / kHeroMaxHp);
    if (auto* label = dynamic_cast<engine::ui::TextAtlas*>(Helper::seekWidgetByName(m_root, "AtlasLabel_7")))
        label->setString(std::to_string(m_hpCode % 10));
}

void CWinScoullarBattle::showMarker(int index) {
    m_marker = index;
    for (int k = 0; k < kSkills; ++k)
        if (Widget* marker = m_markers[static_cast<size_t>(k)]) marker->setVisible(k == index);
}

void CWinScoullarBattle::startMarkerCycle() {
    showMarker(m_marker);
    schedule([this](float) { showMarker((m_marker + 1) % kSkills); }, kMarkerStep, kMarkerKey);
}

void CWinScoullarBattle::setSkillsTouchable(bool on) {
    for (Widget* skill : m_skills)
        if (skill) skill->setTouchEnabled(on);
}

void CWinScoullarBattle::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED || m_awaitingReply || m_over) return;
    auto* skill = dynamic_cast<Widget*>(sender);
    if (!skill || skill->getTag() < 0 || skill->getTag() >= kSkills) return;
    m_pickedTag = skill->getTag();
    m_awaitingReply = true;
    setSkillsTouchable(false);
    minigame::sendPick(kPickCmd, m_pickedTag);
}

void CWinScoullarBattle::playFigure(engine::Node* figure, const char* animation) {
    if (auto* spine = dynamic_cast<CSpineAnimation*>(figure)) spine->setAnimation(animation, false);
}

void CWinScoullarBattle::receiveMsg(char skill, char result, char hpCode, bool end, int pickWin, int total) {
    if (!isRunning() || !m_awaitingReply) {
        engine::log("Scoullar battle: reply 43 with no pick waiting, ignored");
        return;
    }
    m_awaitingReply = false;
    unschedule(kMarkerKey);
    int tag = static_cast<unsigned char>(skill);
    if (tag >= kSkills) {
        engine::log("Scoullar battle: reply names skill %d, %d was picked", tag, m_pickedTag);
        tag = m_pickedTag;
    }
    m_hpCode = static_cast<unsigned char>(hpCode);
    m_total = total;
    showHp();
    const bool heroHits = static_cast<unsigned char>(result) < kEnemyHitsFrom;
    if (heroHits) {
        // The enemy answered with the skill the hero's beats.
        showMarker((tag + 1) % kSkills);
        playFigure(m_hero, "attack");
        playFigure(m_enemy, enemyHp(m_hpCode) == 0 ? "death" : "hit");
        minigame::floatCoins(m_root, engine::Vec2(1050.f, 420.f), pickWin);
        if (m_scorePanel) m_scorePanel->setNumber(total);
        CAudioManager::sharedPtr()->playMachineFourFGAttack();
    } else {
        showMarker(tag);
        playFigure(m_enemy, "attack");
        playFigure(m_hero, heroHp(m_hpCode) == 0 ? "death" : "hit");
        CAudioManager::sharedPtr()->playMachineFourFGBeatback();
    }
    if (end) {
        m_over = true;
        scheduleOnce([this](float) { minigame::showBalanceOnce(this, m_balance, BALANCE_MACHINE_FOUR, m_total); },
                     kEndDelay, kExchangeKey);
        return;
    }
    scheduleOnce(
        [this](float) {
            setSkillsTouchable(true);
            startMarkerCycle();
        },
        kExchangeTime, kExchangeKey);
}

void CWinScoullarBattle::pickFailed() {
    if (!m_awaitingReply) return;
    engine::log("Scoullar battle: skill %d not answered, pick again", m_pickedTag);
    m_awaitingReply = false;
    m_pickedTag = -1;
    setSkillsTouchable(true);
}
