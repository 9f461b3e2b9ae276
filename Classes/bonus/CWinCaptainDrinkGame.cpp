/*
 * Rebuilds the cannon board from the machine's stored state and plays out each shot the server
 * answers. receiveMessage marks the cannon, updates the total and starts a captain animation; when
 * that ends, captainAnimFinish opens the balance or the bottle wheel. Coins need no such wait, and
 * the next shot is allowed at once. The wheel reports back through addGameScore, which replaces
 * the total. setData has to come before enter, and again before each later entry, because exit
 * forgets the machine.
 */
#include "Classes/bonus/CWinCaptainDrinkGame.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CWinRotateBottle.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/machine/CMachine.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/Log.h"
#include "engine/media/AudioEngine.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"

#include <cmath>

using engine::ui::Widget;

namespace {
// Keeps the reference from new until destroyInstance releases it.
CWinCaptainDrinkGame* s_instance = nullptr;
}

CWinCaptainDrinkGame* CWinCaptainDrinkGame::sharedWinCaptainDrink() {
    if (!s_instance) s_instance = new CWinCaptainDrinkGame();
    return s_instance;
}

// Detaches the board while its reference is still held, then releases it; the next
// sharedWinCaptainDrink call makes a fresh board.
void CWinCaptainDrinkGame::destroyInstance() {
    if (!s_instance) return;
    CWinCaptainDrinkGame* instance = s_instance;
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinCaptainDrinkGame::CWinCaptainDrinkGame() : CBonusBoard("captain drink", kPickCmd) {}

// Keeps a plain pointer, so the machine must outlive the board's use of it. With no machine the
// board starts with all cannons free and a total of 0.
void CWinCaptainDrinkGame::setData(CMachine* machine) { m_machine = machine; }

void CWinCaptainDrinkGame::audioResource(bool load) {
    auto& audio = engine::AudioEngine::getInstance();
    if (load)
        audio.preloadEffect(kEffect);
    else
        audio.unloadEffect(kEffect);
}

void CWinCaptainDrinkGame::enter() {
    // Paired with the unload in exit.
    audioResource(true);
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    startBoard();
    initUI();
    // A wheel left unfinished opens over the rebuilt board. After the board,
    // so that the wheel's touch group is the newer one and takes the taps.
    if (m_machine && m_machine->getIsRotateBottle()) goBottleGame(m_machine->getFreeGameTotalScore());
}

// Lays out the cannons in screen coordinates: two at the left and two at the right of the upper
// row, then two rows of eight. The step is a whole number, as the division is between integers: a
// width of 1400 gives 155. Cannon 11 then stands at 155 + 7 * 155 = 1240 and cannon 19 at 110 + 7
// * 155 = 1195. Cannons 2 and 3 count inwards from the right edge.
engine::Vec2 CWinCaptainDrinkGame::cannonPosition(int n) const {
    const int width = CGameCamera::sharedGameCamera()->getDesignWidth();
    const float step = static_cast<float>(width / 9);
    if (n < 2) return {m_offset + 280.f + n * step, 350.f};
    if (n < 4) return {width - m_offset - 280.f - (n - 2) * step, 350.f};
    if (n < 12) return {155.f + (n - 4) * step, 220.f};
    return {110.f + (n - 12) * step, 83.f};
}

void CWinCaptainDrinkGame::initUI() {
    Widget* root = buildLayout(kLayout, kRoot);
    // Has to be set before the loop below, since cannonPosition reads it.
    m_offset = root->getPositionX();
    if (Widget* captain = seek("Penel_captain")) {
        const std::string a = kAngry, h = kHappy;
        m_angryCaptain = CSpineAnimation::create(a + ".json", a + ".atlas", 1.f);
        m_angryCaptain->setName("angry_captain");
        m_angryCaptain->setVisible(false);
        captain->addChild(m_angryCaptain);
        m_happyCaptain = CSpineAnimation::create(h + ".json", h + ".atlas", 1.f);
        m_happyCaptain->setName("happy_captain");
        // This opening play isn't armed, so its end leads nowhere.
        m_happyCaptain->setAnimation("animation", false);
        captain->addChild(m_happyCaptain);
        for (CSpineAnimation* c : {m_angryCaptain, m_happyCaptain})
            c->addCompleteCallFuncN([this](engine::Node* n) { captainAnimFinish(n); });
    }
    Widget* cann = seek("Panel_cann");
    Widget* selected = seek("Panel_selected");
    const std::vector<uint8_t> taken = m_machine ? m_machine->getCaptainDrinkSelected() : std::vector<uint8_t>();
    for (int n = 0; n < kCannons; ++n) {
        auto* cannon = engine::ui::Button::create(kCannonTexture);
        cannon->setName("cannon_" + std::to_string(n));
        cannon->setScale(1.3f);
        cannon->setPosition(cannonPosition(n));
        if (cann) cann->addChild(cannon);
        addBoardItem(cannon, n);
        m_cannons.push_back(cannon);
        // A stored list shorter than twenty leaves the remaining cannons free. An entry of 0 is a
        // free cannon, 5 a taken one, and 20 a taken one that also shows the bottle picture.
        if (static_cast<size_t>(n) < taken.size() && taken[static_cast<size_t>(n)] != 0) {
            takeBoardItem(n);
            if (taken[static_cast<size_t>(n)] == kBottleMark && cann) {
                engine::Sprite* bottle = engine::Sprite::create(kBottlePicture);
                bottle->setPosition(cannonPosition(n));
                cann->addChild(bottle);
            }
        }
    }
    // Positions above are screen positions.
    if (cann) cann->setPositionX(cann->getPositionX() - m_offset);
    // Marks and coins from later shots are placed here with cannonPosition, so this panel needs
    // the same shift as the cannons' panel.
    if (selected) selected->setPositionX(selected->getPositionX() - m_offset);
    // The panel moves right with the layout's offset, by 52 for every 180: offset 0 gives x 252,
    // offset 90 gives 278.
    m_scorePanel = addScorePanel(cann ? static_cast<engine::Node*>(cann) : this,
                                 engine::Vec2(252.f + m_offset * 52.f / 180.f, 634.f),
                                 m_machine ? m_machine->getFreeGameTotalScore() : 0);
    if (Widget* black = seek("Panel_black")) {
        // The reference is taken before the panel is detached, since its parent may hold the only
        // other one.
        m_coverPanel = black;
        black->removeFromParent();
    }
    executeEnterFinishCallFunc();
}

void CWinCaptainDrinkGame::exit() {
    reset();
    audioResource(false);
    restoreMachineAudio(AUDIO_SCREEN_MACHINE_FIRST);
    // These are plain pointers to widgets of the board being left; getCannon gives null once the
    // list is empty.
    m_cannons.clear();
    m_coverPanel = nullptr;
    m_angryCaptain = nullptr;
    m_happyCaptain = nullptr;
    m_scorePanel = nullptr;
    stopBoard();
}

// Clears the game state only; the widget pointers are left to exit.
void CWinCaptainDrinkGame::reset() {
    m_machine = nullptr;
    m_total = 0;
    m_lastKind = 0;
    m_lastPickWin = 0;
    m_captainArmed = false;
    resetBoard();
    CFreeGame::reset();
}

void CWinCaptainDrinkGame::update(float) {}

// Null for a negative or too large number, which receiveMessage relies on to spot a bad cannon in
// a reply.
Widget* CWinCaptainDrinkGame::getCannon(int n) const {
    return n >= 0 && n < static_cast<int>(m_cannons.size()) ? m_cannons[static_cast<size_t>(n)] : nullptr;
}

void CWinCaptainDrinkGame::setCannTouchEnable(bool on) { setBoardTouchable(on); }

// Shows the answer to one shot. The end and the bottle leave a picture on the cannon and keep the
// board waiting for the captain; any other kind counts as coins.
void CWinCaptainDrinkGame::receiveMessage(char cannon, char kind, int pickWin, int total) {
    if (!acceptReply("reply 14")) return;
    Widget* picked = getCannon(cannon);
    if (!picked) {
        engine::log("Bonus captain drink: reply names cannon %d, the shot was %d", cannon, getPickedTag());
        picked = getCannon(getPickedTag());
        // The tapped cannon stands in from here on, so the mark, the burst and the taken cannon
        // all agree.
        cannon = static_cast<char>(getPickedTag());
    }
    m_lastKind = kind;
    m_lastPickWin = pickWin;
    m_total = total;
    const engine::Vec2 at = picked ? cannonPosition(cannon) : engine::Vec2(700.f, 390.f);
    Widget* selected = seek("Panel_selected");
    if (kind == kEndKind || kind == kBottleKind) {
        engine::Sprite* mark = engine::Sprite::create(kind == kEndKind ? kOverPicture : kBottlePicture);
        mark->setPosition(at);
        if (selected) selected->addChild(mark);
        if (kind == kBottleKind) CAudioManager::sharedPtr()->playMachineFirstShowIcon();
    } else {
        floatCoins(selected, pickWin, engine::Vec2(at.x - 12.f, at.y));
        if (m_scorePanel) m_scorePanel->setNumber(total);
        // Opens the board right away, without waiting for the captain's animation.
        setCannTouchEnable(true);
    }
    takeBoardItem(cannon);
    if (Widget* cann = seek("Panel_cann")) {
        const std::string b = kBurst;
        CSpineAnimation* burst = CSpineAnimation::create(b + ".json", b + ".atlas", 1.f);
        burst->setPosition(at);
        burst->setAnimation("animation", false);
        burst->setAnimationCompleteRemove(0.f);
        cann->addChild(burst, 5);
    }
    // The captain is happy when the game ends and angry at any other result.
    playCaptain(kind == kEndKind, true);
    if (kind == kEndKind)
        CAudioManager::sharedPtr()->playMachineFirstCaptainLaugh();
    else
        CAudioManager::sharedPtr()->playMachineFirstCaptainAngry();
}

void CWinCaptainDrinkGame::playCaptain(bool happy, bool armed) {
    // Set before anything can finish, because captainAnimFinish ignores a play that isn't armed.
    m_captainArmed = armed;
    if (!m_angryCaptain || !m_happyCaptain) {
        // With no captain to wait for, the result is carried on at once; otherwise the balance or
        // the wheel would never open.
        captainAnimFinish(nullptr);
        return;
    }
    CSpineAnimation* show = happy ? m_happyCaptain : m_angryCaptain;
    CSpineAnimation* hide = happy ? m_angryCaptain : m_happyCaptain;
    hide->setVisible(false);
    show->setVisible(true);
    show->setAnimation("animation", false);
    show->addCompleteCallFuncN([this](engine::Node* n) { captainAnimFinish(n); });
}

void CWinCaptainDrinkGame::captainAnimFinish(engine::Node*) {
    // Only plays started by a reply lead anywhere.
    if (!m_captainArmed) return;
    // Cleared first, so a further completion call for the same shot can't open the balance or the
    // wheel twice.
    m_captainArmed = false;
    if (m_lastKind == kEndKind) {
        showCaptainDrinkResult();
    } else if (m_lastKind == kBottleKind) {
        goBottleGame(m_total);
        // Done here because addGameScore doesn't turn the cannons on when the wheel hands back.
        setCannTouchEnable(true);
    }
}

void CWinCaptainDrinkGame::showCaptainDrinkResult() { showBalance(BALANCE_MACHINE_FIRST, m_total); }

// Reached from enter for an unfinished wheel and from captainAnimFinish for a new one. Both pass
// the current total and name addGameScore as the handler for the wheel's result.
void CWinCaptainDrinkGame::goBottleGame(int total) {
    CWinRotateBottle* wheel = CWinRotateBottle::sharedPtr();
    if (!openSideBonus(this, wheel, total, &CWinCaptainDrinkGame::addGameScore))
        engine::log("Bonus captain drink: no place for the bottle wheel");
}

// The wheel's value replaces the total and isn't added to it: 300 before and 450 handed back shows
// 450. If continueValue refuses the value, nothing changes.
void CWinCaptainDrinkGame::addGameScore(engine::Ref* value) {
    int total = 0;
    if (!continueValue(this, value, &total, "captain drink")) return;
    m_continueValue = total;
    m_total = total;
    if (m_scorePanel) m_scorePanel->setNumber(total);
}
