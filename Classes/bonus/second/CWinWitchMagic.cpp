/*
 * Runs one wheel game from pick to result. A click sends the chosen creature and receiveMessage
 * takes the server's answer: a miss walks the creature off, a hit fills in the six values and
 * starts the wheel. From there update moves the light from label to label, ever slower, until it
 * rests on m_wheelIndex, and stopWheel shows the total. Both ways end in quit, which removes the
 * window, and exit then runs the callback only if m_callBack was set. The server has fixed the
 * outcome before the wheel moves, so the turning is display only.
 */
#include "Classes/bonus/second/CWinWitchMagic.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "Classes/ui/menu/CWinBet.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/media/Particle.h"
#include "engine/ui/Text.h"

#include <string>

using engine::ui::Widget;

namespace {
CWinWitchMagic* s_CWinWitchMagic = nullptr;
const char* const kQuitKey = "witch_magic_quit";
// Rows follow the prize number and columns the label number, both counted from 1 by callers. Prize
// 2 with label 3 is read at [1][2] and gives 7500.
constexpr int kWheelValues[3][6] = {
    {15000, 12000, 9750, 4500, 3750, 2250},
    {13500, 10500, 7500, 3000, 2250, 1500},
    {10000, 4500, 2250, 2000, 1000, 500},
};
// Same prize order as the rows above, indexed with m_prize - 1.
const char* const kPrizeImages[3] = {"Image_mermaid", "Image_prince", "Image_dolphin"};
}  // namespace

CWinWitchMagic* CWinWitchMagic::sharedWinWitchMagic() {
    if (!s_CWinWitchMagic) s_CWinWitchMagic = new CWinWitchMagic();
    return s_CWinWitchMagic;
}

void CWinWitchMagic::destroyInstance() {
    if (!s_CWinWitchMagic) return;
    CWinWitchMagic* instance = s_CWinWitchMagic;
    // The static pointer is cleared first, so code run by the removal cannot reach this instance
    // through it.
    s_CWinWitchMagic = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinWitchMagic::CWinWitchMagic() : CSecondBonusWindow("witch's wheel", kPickCmd) {}

int CWinWitchMagic::wheelValue(int prize, int label) {
    if (prize < 1 || prize > 3 || label < 1 || label > kLabels) return 0;
    return kWheelValues[prize - 1][label - 1];
}

// Leaves m_continueValue alone, so enter can still put it on the score panel after calling this.
void CWinWitchMagic::reset() {
    m_prize = 0;
    m_wheelIndex = 0;
    m_total = 0;
    m_shownLabel = 1;
    m_frameCounter = 0;
    m_stepInterval = 1;
    m_sinceStep = 0;
    m_turning = false;
    m_callBack = false;
}

void CWinWitchMagic::enter() {
    reset();
    buildLayout(kLayout, "Panel_20");
    addScorePanelTo("Panel_score", m_continueValue);
    m_betDisplay = CWinBet::create();
    m_betDisplay->setName("bet_display");
    m_betDisplay->setVisible(false);
    Widget* betPanel = seek("Panel_bet");
    (betPanel ? static_cast<engine::Node*>(betPanel) : m_root)->addChild(m_betDisplay, 5);
    // The position in this array becomes the board tag, so it has to match kCrab (0) and kTortoise
    // (1).
    const char* names[2] = {"Button_crab", "Button_tortoise"};
    for (int tag = 0; tag < 2; ++tag) {
        Widget* b = seek(names[tag]);
        if (!b) {
            engine::log("Witch's wheel: no %s", names[tag]);
            continue;
        }
        b->setBright(true);
        addBoardItem(b, tag);
    }
    // The values stay blank and the lights off until a hit names the prize, since each prize has
    // its own six values.
    for (int k = 1; k <= kLabels; ++k) {
        if (auto* label = dynamic_cast<engine::ui::TextAtlas*>(seek("AtlasLabel_" + std::to_string(k))))
            label->setString("");
        if (Widget* light = seek("Image_show_" + std::to_string(k))) light->setVisible(false);
    }
    executeEnterFinishCallFunc();
}

void CWinWitchMagic::exit() {
    // Hands the total back to the room unless the creature missed.
    engine::RefPtr<CWinWitchMagic> keep(this);
    // Has to come before reset, which clears m_callBack. The reference held by keep lets the rest
    // of this method run even if the callback drops the others.
    if (m_callBack) executeCallFunc();
    unscheduleUpdate();
    m_betDisplay = nullptr;
    reset();
    tearDown();
    // Named in full because this class's own reset hides the base one.
    CFreeGame::reset();
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
}

void CWinWitchMagic::setButtonsEnabled(bool on) {
    for (const char* name : {"Button_crab", "Button_tortoise"})
        if (Widget* b = seek(name)) {
            b->setTouchEnabled(on);
            b->setBright(on);
        }
}

void CWinWitchMagic::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    // One creature only: once answered, neither can be picked.
    if (m_callBack || m_turning) return;
    CBonusBoard::onClick(sender, type);
    // Only a pick still waiting for its answer disables the buttons. After a miss they stay
    // disabled, because receiveMessage does not turn them on again; pickFailed does.
    if (isWaitingForReply()) setButtonsEnabled(false);
}

void CWinWitchMagic::pickFailed() {
    CBonusBoard::pickFailed();
    setButtonsEnabled(true);
}

void CWinWitchMagic::receiveMessage(char choice, bool hit, char prize, char wheelIndex, int total, short bet) {
    // Taken before the reply is accepted; it stands in for the creature when the server's choice
    // is neither 0 nor 1.
    const int asked = getPickedTag();
    if (!acceptReply("reply 23")) return;
    const int picked = choice == kCrab || choice == kTortoise ? choice : asked;
    Widget* creature = seek(picked == kCrab ? "Button_crab" : "Button_tortoise");
    m_total = total;
    engine::log("Witch's wheel: %s %s, prize %d index %d total %d bet %d", picked == kCrab ? "crab" : "tortoise",
                hit ? "hit" : "missed", prize, wheelIndex, total, bet);
    if (!hit) {
        // The creature walks off and the room carries on as it was.
        m_callBack = false;
        const engine::Vec2 to = picked == kCrab ? engine::Vec2(1600.f, 120.f) : engine::Vec2(-200.f, 150.f);
        if (creature)
            creature->runAction(engine::Sequence::create(engine::MoveTo::create(kWalkTime, to),
                                                         engine::CallFunc::create([this] {
                                                             // Not from inside the creature's own action.
                                                             scheduleOnce([this](float dt) { quit(dt); }, 0.f, kQuitKey);
                                                         })));
        else
            scheduleOnce([this](float dt) { quit(dt); }, kWalkTime, kQuitKey);
        return;
    }
    // From here on a click is refused and exit will run the callback; a miss leaves the flag
    // false.
    m_callBack = true;
    m_continueValue = total;
    m_prize = prize;
    m_wheelIndex = wheelIndex;
    // The light only visits labels 1 to 6, so another index would never match in update. The check
    // also keeps the kPrizeImages lookup below in bounds.
    if (m_prize < 1 || m_prize > 3 || m_wheelIndex < 1 || m_wheelIndex > kLabels) {
        // Such a wheel would never come to rest: the total is shown and handed back.
        engine::log("Witch's wheel: prize %d index %d out of range, no wheel", m_prize, m_wheelIndex);
        setScore(total);
        scheduleOnce([this](float dt) { quit(dt); }, kQuitDelay, kQuitKey);
        return;
    }
    for (int k = 1; k <= kLabels; ++k)
        if (auto* label = dynamic_cast<engine::ui::TextAtlas*>(seek("AtlasLabel_" + std::to_string(k))))
            label->setString(std::to_string(wheelValue(m_prize, k)));
    if (m_betDisplay) {
        m_betDisplay->setBet(bet);
        m_betDisplay->setVisible(true);
    }
    CAudioManager::sharedPtr()->playMachineSecondWitchMagicChange();
    Widget* target = seek(kPrizeImages[m_prize - 1]);
    // The wheel starts when the particle lands, or at once if either end of the flight is absent.
    // Both branches must reach startTurning, as only a stopped wheel schedules quit.
    if (creature && target && m_root) {
        engine::ParticleSystem* magic = engine::ParticleSystem::create(kParticle);
        magic->setName("witch_magic_particle");
        magic->setPosition(creature->getPosition());
        m_root->addChild(magic, 10);
        magic->runAction(engine::Sequence::create(engine::MoveTo::create(kFlyTime, target->getPosition()),
                                                  engine::CallFunc::create([this] { startTurning(); }),
                                                  engine::RemoveSelf::create()));
    } else {
        startTurning();
    }
}

void CWinWitchMagic::startTurning() {
    m_frameCounter = 0;
    m_sinceStep = 0;
    m_stepInterval = 1;
    m_turning = true;
    showLabel(m_shownLabel);
    CAudioManager::sharedPtr()->playMachineSecondWitchMagicRound();
    scheduleUpdate();
}

void CWinWitchMagic::showLabel(int label) {
    m_shownLabel = label;
    for (int k = 1; k <= kLabels; ++k)
        if (Widget* light = seek("Image_show_" + std::to_string(k))) light->setVisible(k == label);
}

// Counts frames, not time. The interval starts at 1 and grows by one every 10 frames, so the light
// first moves on each frame, from frame 10 on every second one, and so on.
void CWinWitchMagic::update(float) {
    if (!m_turning) return;
    ++m_frameCounter;
    if (m_frameCounter % kFramesPerSlowdown == 0) ++m_stepInterval;
    if (++m_sinceStep < m_stepInterval) return;
    m_sinceStep = 0;
    // The light runs downwards and wraps: 3, 2, 1, 6, 5.
    showLabel(m_shownLabel <= 1 ? kLabels : m_shownLabel - 1);
    // The interval first exceeds 20 at frame 200 (1 + 200 / 10 = 21). After that the light needs
    // at most six more steps to meet m_wheelIndex.
    if (m_stepInterval > kStopInterval && m_shownLabel == m_wheelIndex) stopWheel();
}

void CWinWitchMagic::stopWheel() {
    m_turning = false;
    unscheduleUpdate();
    // The score is held back until now so that it does not give the result away while the wheel
    // turns.
    setScore(m_total);
    CAudioManager::sharedPtr()->playGetChips();
    scheduleOnce([this](float dt) { quit(dt); }, kQuitDelay, kQuitKey);
}

void CWinWitchMagic::quit(float) {
    if (getParent()) removeFromParent();
}
