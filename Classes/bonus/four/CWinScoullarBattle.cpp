/*
 * Plays a battle as a series of exchanges decided by the server. One number, m_hpCode, carries the
 * hit points of both sides: enemyHp and heroHp decode it and showHp draws it. While the board
 * waits for a pick, a marker runs over the three skills. sendPick stops it, receiveMsg shows the
 * exchange, and a timer then starts the board and the marker again unless the end flag came.
 * setData comes before enter(), which draws the bars from the code.
 */
#include "Classes/bonus/four/CWinScoullarBattle.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"

#include <algorithm>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinScoullarBattle* s_instance = nullptr;
const char* const kMarkerKey = "battle_marker";
// Used for the pause between exchanges and for the final balance, since a reply schedules only one
// of them.
const char* const kExchangeKey = "battle_exchange";
const char* const kHeroFigure = "machine_four/res/anim/FullSpart0609010/FullSpart0609010";
const char* const kEnemyFigure = "machine_four/res/anim/scoullar0610001/skeleton";
}  // namespace

CWinScoullarBattle::CWinScoullarBattle() : CFourBonusBoard("Scoullar battle", kPickCmd) {}

CWinScoullarBattle* CWinScoullarBattle::getSharedPtr() {
    if (!s_instance) s_instance = new CWinScoullarBattle();
    return s_instance;
}
CWinScoullarBattle* CWinScoullarBattle::getInstanceIfMade() { return s_instance; }
void CWinScoullarBattle::destroyInstance() { destroyBonusInstance(s_instance); }

// The tens digit holds the enemy's points: 66 gives 6 and 56 gives 5.
int CWinScoullarBattle::enemyHp(int hpCode) { return std::clamp(hpCode / 10, 0, kEnemyMaxHp); }

// The hero's points come from both digits, units less tens plus 2: 66 gives 2, 65 gives 1 and 64
// gives 0. 55 gives 2 again, because both digits are one lower.
int CWinScoullarBattle::heroHp(int hpCode) {
    // Codes the battle never sends would put the bar past its ends.
    return std::clamp(hpCode % 10 - hpCode / 10 + 2, 0, kHeroMaxHp);
}

void CWinScoullarBattle::setData(int total, int hpCode) {
    m_total = total;
    m_hpCode = hpCode;
}

void CWinScoullarBattle::enter() {
    openBoard(kLayout);
    for (int tag = 0; tag < kSkills; ++tag) {
        // The skills are Button_8 to Button_10 and their markers Button_11 to Button_13, in the
        // same order.
        Widget* skill = Helper::seekWidgetByName(m_root, "Button_" + std::to_string(8 + tag));
        Widget* marker = Helper::seekWidgetByName(m_root, "Button_" + std::to_string(11 + tag));
        m_skills[static_cast<size_t>(tag)] = skill;
        m_markers[static_cast<size_t>(tag)] = marker;
        // The markers are buttons in the layout but only show a state, so they must not take
        // touches.
        if (marker) marker->setTouchEnabled(false);
        if (!skill) {
            engine::log("Scoullar battle: no Button_%d", 8 + tag);
            continue;
        }
        addBoardItem(skill, tag);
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
    putScorePanel();
    showHp();
    // Comes after the loop above, since it shows and hides the markers found there.
    startMarkerCycle();
}

void CWinScoullarBattle::exit() {
    stopBoard();
    // This also ends the repeating marker timer, before the widgets it shows and hides are
    // removed.
    unscheduleAllCallbacks();
    reset();
    removeAllChildren();
    m_skills.fill(nullptr);
    m_markers.fill(nullptr);
    m_hero = nullptr;
    m_enemy = nullptr;
    closeBoard();
}

void CWinScoullarBattle::reset() {
    resetBoard();
    m_hpCode = kStartHpCode;
    m_total = 0;
    m_marker = 0;
    m_over = false;
}

void CWinScoullarBattle::showHp() {
    // A widget that is missing or of another type makes the cast null, and that part is skipped.
    // The float 100 comes first to avoid integer division: 5 points of 6 give 83.3 percent.
    if (auto* bar = dynamic_cast<engine::ui::LoadingBar*>(Helper::seekWidgetByName(m_root, "ProgressBar_5")))
        bar->setPercent(100.f * enemyHp(m_hpCode) / kEnemyMaxHp);
    if (auto* bar = dynamic_cast<engine::ui::LoadingBar*>(Helper::seekWidgetByName(m_root, "ProgressBar_4")))
        bar->setPercent(100.f * heroHp(m_hpCode) / kHeroMaxHp);
    // The label shows the units digit of the code alone, so 65 shows 5.
    if (auto* label = dynamic_cast<engine::ui::TextAtlas*>(Helper::seekWidgetByName(m_root, "AtlasLabel_7")))
        label->setString(std::to_string(m_hpCode % 10));
}

void CWinScoullarBattle::showMarker(int index) {
    // Remembered so that the cycle goes on from the marker last shown.
    m_marker = index;
    for (int k = 0; k < kSkills; ++k)
        if (Widget* marker = m_markers[static_cast<size_t>(k)]) marker->setVisible(k == index);
}

void CWinScoullarBattle::startMarkerCycle() {
    showMarker(m_marker);
    // The modulo wraps the index, so the marker goes 0, 1, 2 and back to 0, one step each 0.3
    // seconds.
    schedule([this](float) { showMarker((m_marker + 1) % kSkills); }, kMarkerStep, kMarkerKey);
}

void CWinScoullarBattle::sendPick(int tag) {
    // The enemy's marker stops where it is while the answer comes.
    unschedule(kMarkerKey);
    CBonusBoard::sendPick(tag);
}

void CWinScoullarBattle::playFigure(engine::Node* figure, const char* animation) {
    // Plays once without looping; a figure that was never built is null and is skipped.
    if (auto* spine = dynamic_cast<CSpineAnimation*>(figure)) spine->setAnimation(animation, false);
}

void CWinScoullarBattle::receiveMsg(char skill, char result, char hpCode, bool end, int pickWin, int total) {
    if (!acceptReply("reply 43")) return;
    const int tag = repliedTag(skill, "Scoullar battle", "skill");
    // Stored before showHp and the checks below, so they work with the points after this exchange.
    m_hpCode = static_cast<unsigned char>(hpCode);
    m_total = total;
    showHp();
    // Results 0 to 5 are a hit by the hero, 6 and above a hit by the enemy. The unsigned cast
    // keeps bytes above 127 on the enemy's side where char is signed.
    const bool heroHits = static_cast<unsigned char>(result) < kEnemyHitsFrom;
    if (heroHits) {
        // The enemy answered with the skill the hero's beats.
        showMarker((tag + 1) % kSkills);
        playFigure(m_hero, "attack");
        // A zero here means that this hit was the last one, so the death animation replaces the
        // hit.
        playFigure(m_enemy, enemyHp(m_hpCode) == 0 ? "death" : "hit");
        floatCoins(m_root, pickWin, engine::Vec2(1050.f, 420.f));
        if (m_scorePanel) m_scorePanel->setNumber(total);
        CAudioManager::sharedPtr()->playMachineFourFGAttack();
    } else {
        // Here the marker goes to the player's own skill: tag 2 marks 2, while a hit by the hero
        // marks (2 + 1) % 3 = 0.
        showMarker(tag);
        playFigure(m_enemy, "attack");
        playFigure(m_hero, heroHp(m_hpCode) == 0 ? "death" : "hit");
        CAudioManager::sharedPtr()->playMachineFourFGBeatback();
    }
    // Only the server's flag ends the battle; zero hit points alone do not.
    if (end) {
        m_over = true;
        showBalanceAfter(kEndDelay, kExchangeKey);
        return;
    }
    // Touches and the marker come back together after 1.5 seconds, so no pick can be made while
    // the exchange is shown.
    scheduleOnce(
        [this](float) {
            setBoardTouchable(true);
            startMarkerCycle();
        },
        kExchangeTime, kExchangeKey);
}
