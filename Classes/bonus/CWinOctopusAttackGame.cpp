/*
 * Runs a pick board of eight captives, where the reply to a pick decides what follows: coins, the
 * end of the bonus, or the move to the navy attack. setData() or setCountTime() has to come before
 * enter(), which builds the board from the stored total and picks. receiveMessage() then stores
 * each accepted reply and branches on its kind. The paths that finish here meet in
 * withdrawThenBalance(), which clears the screen and shows the balance. m_ending tells animation
 * callbacks that run later to leave the board locked.
 */
#include "Classes/bonus/CWinOctopusAttackGame.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CWinNavyAttackPirate.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Sprite.h"

using engine::ui::Widget;

namespace {
CWinOctopusAttackGame* s_instance = nullptr;
// Shared by the navy hand-over and the withdrawal; one reply starts at most one of the two.
const char* const kNextKey = "octopus_next";
const char* const kBalanceKey = "octopus_balance";
}  // namespace

CWinOctopusAttackGame* CWinOctopusAttackGame::sharedPtr() {
    if (!s_instance) s_instance = new CWinOctopusAttackGame();
    return s_instance;
}

void CWinOctopusAttackGame::destroyInstance() {
    if (!s_instance) return;
    CWinOctopusAttackGame* instance = s_instance;
    // Cleared before the teardown, so sharedPtr() cannot hand out an instance that is on its way
    // out.
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinOctopusAttackGame::CWinOctopusAttackGame() : CBonusBoard("octopus attack", kPickCmd) {}

// Stores the total twice because enter() overwrites m_total with m_continueValue; setting m_total
// alone would be lost on entry.
void CWinOctopusAttackGame::setData(int total, char selectNum) {
    m_continueValue = total;
    m_total = total;
    m_picksLeft = selectNum;
}

void CWinOctopusAttackGame::enter() {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    startBoard();
    buildLayout(kLayout, kRoot);
    m_total = m_continueValue;
    // Tags run from 1 to 8, the same numbers receiveMessage() looks captives up by. The layout
    // must be built first, since seek() searches it.
    for (int n = 1; n <= kCaptives; ++n) addBoardItem(seek(("rover_" + std::to_string(n)).c_str()), n);
    m_scorePanel = addScorePanel(seek("Panel_score"), engine::Vec2(252.f, 634.f), m_total);
    m_countDown = CWinMeter::create();
    m_countDown->setMaxNumber(m_picksLeft);
    if (Widget* panel = seek("Panel_count"))
        panel->addChild(m_countDown);
    else
        addChild(m_countDown);
    // Re-entry can arrive with no picks left. No reply would ever come to end the bonus then, so
    // the ending starts from here.
    if (m_picksLeft <= 0) {
        // Nothing left to pick: the bonus is over.
        setBoardTouchable(false);
        withdrawThenBalance();
    }
    executeEnterFinishCallFunc();
}

// Puts the state back to a fresh start, with kStartPicks picks, so a later entry without setData()
// does not inherit this run. The panel and counter pointers are dropped because their nodes belong
// to the board being taken down.
void CWinOctopusAttackGame::exit() {
    reset();
    restoreMachineAudio(AUDIO_SCREEN_MACHINE_FIRST);
    m_scorePanel = nullptr;
    m_countDown = nullptr;
    stopBoard();
}

void CWinOctopusAttackGame::reset() {
    m_picksLeft = kStartPicks;
    m_lastKind = 0;
    m_lastPickWin = 0;
    m_total = 0;
    m_ending = false;
    resetBoard();
    CFreeGame::reset();
}

Widget* CWinOctopusAttackGame::getCaptive(int n) const { return getBoardItem(n); }

// Takes a reply only if acceptReply() agrees, then stores the new totals before any animation
// starts, because the callbacks below read m_total and m_ending when they run and not when they
// are made.
void CWinOctopusAttackGame::receiveMessage(char captive, char kind, int pickWin, char picksLeft, int total) {
    if (!acceptReply("reply 17")) return;
    // A captive number with no board item falls back to the one the player picked, so the
    // animation still has a place to play.
    if (!getCaptive(captive)) captive = static_cast<char>(getPickedTag());
    m_lastKind = kind;
    m_lastPickWin = pickWin;
    m_total = total;
    m_continueValue = total;
    m_picksLeft = picksLeft;
    takeBoardItem(captive);
    if (m_countDown) m_countDown->setNumber(picksLeft > 0 ? picksLeft : 0);
    Widget* held = getCaptive(captive);
    Widget* root = getRoot();
    // The captive's centre in root coordinates, where the sprites below are added; a fixed point
    // stands in when either node is missing.
    const engine::Vec2 at = held && root ? root->convertToNodeSpace(engine::ui::Helper::worldCenter(held))
                                         : engine::Vec2(700.f, 390.f);
    if (kind == kNavyKind) {
        engine::Sprite* pirate = engine::Sprite::create("ui/octopusAttack/pirate.png");
        pirate->setScale(0.5f);
        pirate->setPosition(at);
        if (root) root->addChild(pirate, 20);
        // Set before the wait, so a tentacle still returning from an earlier pick cannot unlock
        // the board during the 2 s before the hand-over.
        m_ending = true;
        scheduleOnce([this](float) { goNavy(); }, kNavyDelay, kNextKey);
        return;
    }
    if (kind == kEndKind) {
        m_ending = true;
        engine::Sprite* over = engine::Sprite::create("ui/octopusAttack/over.png");
        over->setScale(1.2f);
        over->setPosition(at.x - 110.f, at.y + 70.f);
        if (root) root->addChild(over, 20);
        engine::ArmatureDataManager::getInstance().addArmatureFileInfo("anim/freeGameFirst/ForkEffect/ForkEffect.ExportJson");
        engine::Armature* fork = engine::Armature::create("ForkEffect");
        fork->setPosition(at);
        fork->getAnimation()->playWithIndex(0);
        fork->runAction(engine::MoveTo::create(2.f, engine::Vec2(700.f, 600.f)));
        engine::Sprite* forkPicture = engine::Sprite::create("ui/octopusAttack/fork.png");
        forkPicture->setPosition(at);
        forkPicture->runAction(engine::Spawn::create(engine::MoveTo::create(2.f, engine::Vec2(700.f, 600.f)),
                                                     engine::ScaleTo::create(2.f, 1.2f)));
        if (root) {
            root->addChild(fork, 21);
            root->addChild(forkPicture, 22);
        }
        dropOthers(captive);
        withdrawThenBalance();
        return;
    }
    freeCaptive(captive, pickWin);
    // The last pick still pays and plays its rescue. m_ending is set after freeCaptive() returns
    // but well before its tentacle callback runs, about 2.1 s later, so the board stays locked.
    if (m_picksLeft <= 0) {
        m_ending = true;
        dropOthers(captive);
        withdrawThenBalance();
    }
}

// Plays two independent chains: the freed captive falls, runs off and pays, while the tentacle
// fetches a replacement. Without a captive widget or a root nothing plays, and the tentacle
// callback that unlocks the board is not set up either.
void CWinOctopusAttackGame::freeCaptive(int captive, int pickWin) {
    Widget* held = getCaptive(captive);
    Widget* root = getRoot();
    if (!held || !root) return;
    const engine::Vec2 at = root->convertToNodeSpace(engine::ui::Helper::worldCenter(held));
    // The freed captive falls; the tentacle dives, takes a new one and comes back.
    engine::Sprite* freed = engine::Sprite::create("ui/octopusAttack/rover.png");
    freed->setPosition(at);
    root->addChild(freed, 15);
    engine::Sprite* thanks = engine::Sprite::create("ui/octopusAttack/thanks.png");
    thanks->setScale(0.6f);
    thanks->setPosition(at.x - 30.f, at.y + 30.f);
    root->addChild(thanks, 16);
    thanks->runAction(engine::Sequence::create(engine::ScaleTo::create(0.4f, 1.2f), engine::RemoveSelf::create()));
    const int win = pickWin;
    freed->runAction(engine::Sequence::create(
        engine::MoveTo::create(0.5f, engine::Vec2(at.x, kDropY)),
        engine::CallFunc::create([this, root, at, win] {
            engine::ArmatureDataManager::getInstance().addArmatureFileInfo(
                "anim/freeGameFirst/PirateRun/PirateRun.ExportJson");
            engine::Armature* run = engine::Armature::create("PirateRun");
            run->setPosition(at.x, kDropY);
            // Runs to the nearer side: a captive at x 500 is mirrored and leaves towards -100, one
            // at x 900 leaves towards 1500.
            const bool left = at.x < 700.f;
            if (left) run->setScaleX(-1.f);
            run->getAnimation()->playWithIndex(0);
            run->runAction(engine::Sequence::create(
                engine::MoveTo::create(1.f, engine::Vec2(left ? -100.f : 1500.f, kDropY)), engine::RemoveSelf::create()));
            root->addChild(run, 15);
            CAudioManager::sharedPtr()->playMachineFirstOctopusDown();
            if (win >= 1) floatCoins(root, win, engine::Vec2(at.x, kDropY));
            // Shows the running total from the reply, not the old number plus this win, so the
            // panel cannot drift from m_total.
            if (m_scorePanel) m_scorePanel->setNumber(m_total);
        }),
        engine::RemoveSelf::create()));
    const int tag = captive;
    if (engine::Node* tentacle = held->getParent()) {
        // The resting place is read before the dive, because the last move has to bring the
        // tentacle back to it.
        const engine::Vec2 home = tentacle->getPosition();
        tentacle->runAction(engine::Sequence::create(
            engine::MoveTo::create(0.3f, engine::Vec2(home.x, -800.f)),
            engine::CallFunc::create([this, tag] {
                // Shown again while the tentacle is at y -800, so the player does not see the
                // captive appear.
                if (Widget* back = getCaptive(tag)) back->setVisible(true);
            }),
            engine::DelayTime::create(1.5f), engine::MoveTo::create(0.3f, home), engine::CallFunc::create([this] {
                // The trip takes 0.3 + 1.5 + 0.3 = 2.1 s. By then the bonus may be ending, showing
                // its balance or waiting for another reply, and the board must stay locked in
                // those cases.
                if (!m_ending && !getBalance() && !isWaitingForReply()) setBoardTouchable(true);
            })));
    }
}

// Replaces the captives still on show with falling pictures when the bonus ends. The picked one is
// left out because its own animation handles it, and hidden ones are skipped so nothing falls from
// an empty tentacle.
void CWinOctopusAttackGame::dropOthers(int except) {
    Widget* root = getRoot();
    if (!root) return;
    for (int n = 1; n <= kCaptives; ++n) {
        Widget* held = getCaptive(n);
        if (!held || n == except || !held->isVisible()) continue;
        const engine::Vec2 at = root->convertToNodeSpace(engine::ui::Helper::worldCenter(held));
        held->setVisible(false);
        held->setTouchEnabled(false);
        engine::Sprite* dropped = engine::Sprite::create("ui/octopusAttack/100.png");
        dropped->setPosition(at);
        root->addChild(dropped, 14);
        dropped->runAction(engine::MoveTo::create(0.5f, engine::Vec2(at.x, kDropY)));
    }
}

// Ends the bonus in two timed steps: after 3 s the tentacles and body leave in 0.5 s, and 1 s
// after that the balance shows, 4.5 s in all. The first wait outlasts the 2.1 s tentacle trip in
// freeCaptive(), so the two moves do not overlap.
void CWinOctopusAttackGame::withdrawThenBalance() {
    setBoardTouchable(false);
    scheduleOnce(
        [this](float) {
            for (int n = 1; n <= kCaptives; ++n)
                if (Widget* t = seek(("Panel_tentacle_" + std::to_string(n)).c_str()))
                    t->runAction(engine::MoveBy::create(0.5f, engine::Vec2(0.f, -800.f)));
            if (Widget* body = seek("Panel_9")) body->runAction(engine::MoveTo::create(0.5f, engine::Vec2(700.f, -200.f)));
            // Has its own key, as it is scheduled from inside the callback that runs under
            // kNextKey.
            scheduleOnce([this](float) { showBalance(BALANCE_MACHINE_FIRST, m_total); }, 0.5f + kBalanceDelay,
                        kBalanceKey);
        },
        kWithdrawDelay, kNextKey);
}

// Starts the navy attack with no male pirates shot and passes on the coins won so far, so its
// total continues from m_total.
void CWinOctopusAttackGame::goNavy() {
    CWinNavyAttackPirate* navy = CWinNavyAttackPirate::sharedPtr();
    navy->setData(0);
    if (!handOverBonus(this, navy, m_total)) engine::log("Bonus octopus attack: no place for the navy attack");
}
