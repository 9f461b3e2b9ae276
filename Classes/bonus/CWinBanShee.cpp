/*
 * Runs the door board from server replies: the client picks a door, and receiveMessage shows
 * whatever the reply says is behind it. A timer then calls doorShut, which clears the outcome and
 * either turns the taps back on or brings up the balance. A pirate skips the shutting and leads to
 * the navy attack through goNavy. m_continueValue carries the running total from entry to the
 * hand-over, while m_total is what the balance shows.
 */
#include "Classes/bonus/CWinBanShee.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CWinNavyAttackPirate.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Sprite.h"

#include <random>

using engine::ui::Widget;

namespace {
// Owns the reference made by new in sharedPtr, until destroyInstance releases it.
CWinBanShee* s_instance = nullptr;
const char* const kShutKey = "banshee_shut";
const char* const kNextKey = "banshee_next";
const char* const kDoorArmatures = "anim/freeGameFirst/zhimakaimen/zhimakaimen.ExportJson";
const char* const kShutArmatures = "anim/freeGameFirst/zhimaguanmen/zhimaguanmen.ExportJson";
const char* const kBanshee = "anim/freeGameFirst/nvyaochu150608/nvyaochu0608";
}  // namespace

// Returns a reference to the one stored function, so assigning to the result replaces the picker
// for later girls. By default the lowest bit of a random number gives 0 or 1.
std::function<int()>& CWinBanShee::lookPicker() {
    static std::function<int()> pick = [] {
        static std::mt19937 rng{std::random_device{}()};
        return static_cast<int>(rng() & 1u);
    };
    return pick;
}

CWinBanShee* CWinBanShee::sharedPtr() {
    if (!s_instance) s_instance = new CWinBanShee();
    return s_instance;
}

// The instance is detached before its reference is dropped, so it is still alive while it leaves
// its parent. A later sharedPtr call builds a new one.
void CWinBanShee::destroyInstance() {
    if (!s_instance) return;
    CWinBanShee* instance = s_instance;
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinBanShee::CWinBanShee() : CBonusBoard("banshee", kPickCmd) {}

// Call it before enter, which reads both values to fill the score panel and the meter.
void CWinBanShee::setData(int total, char selectNum) {
    m_continueValue = total;
    m_doorTimes = selectNum;
}

void CWinBanShee::enter() {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    startBoard();
    buildLayout(kLayout, kRoot);
    m_total = m_continueValue;
    // Layout names count from 1 but tags from 0: door1 gets tag 0 and door6 gets tag 5.
    for (int n = 0; n < kDoors; ++n) addBoardItem(seek(("door" + std::to_string(n + 1)).c_str()), n);
    m_scorePanel = addScorePanel(seek("Panel_score"), engine::Vec2(252.f, 634.f), m_continueValue);
    m_countDown = CWinMeter::create();
    m_countDown->setMaxNumber(m_doorTimes);
    if (Widget* panel = seek("Panel_count"))
        panel->addChild(m_countDown);
    else
        addChild(m_countDown);
    // Both files have to be registered before a reply creates their armatures by name.
    engine::ArmatureDataManager::getInstance().addArmatureFileInfo(kDoorArmatures);
    engine::ArmatureDataManager::getInstance().addArmatureFileInfo(kShutArmatures);
    // A re-entry with no picks left has nothing to open, so it goes straight to the balance with
    // the stored total.
    if (m_doorTimes <= 0) showBalance(BALANCE_MACHINE_FIRST, m_total);
    executeEnterFinishCallFunc();
}

void CWinBanShee::exit() {
    reset();
    restoreMachineAudio(AUDIO_SCREEN_MACHINE_FIRST);
    m_scorePanel = nullptr;
    m_countDown = nullptr;
    stopBoard();
}

// Puts the door times back to five, so an entry without setData starts a full game.
void CWinBanShee::reset() {
    m_doorTimes = kStartTimes;
    m_lastKind = 0;
    m_total = 0;
    resetBoard();
    CFreeGame::reset();
}

void CWinBanShee::receiveMessage(char door, char kind, int pickWin, char picksLeft, int total) {
    if (!acceptReply("reply 19")) return;
    // A door number the board doesn't know falls back to the door that was tapped.
    if (!getDoor(door)) door = static_cast<char>(getPickedTag());
    m_lastKind = kind;
    m_doorTimes = picksLeft;
    // The meter stops at 0 even if the reply holds a negative count; m_doorTimes keeps the raw
    // value.
    if (m_countDown) m_countDown->setNumber(picksLeft > 0 ? picksLeft : 0);
    Widget* d = getDoor(door);
    CAudioManager::sharedPtr()->playMachineFirstSirenOpenDoor();
    // What the door shows goes over every door, at the door.
    Widget* root = getRoot();
    // The outcome nodes are children of the root, so the door's world centre is turned into root
    // coordinates. Without a door or root a fixed point is used.
    const engine::Vec2 mid = d && root ? root->convertToNodeSpace(engine::ui::Helper::worldCenter(d))
                                       : engine::Vec2(700.f, 390.f);
    // Gives each node the shared name by which doorShut finds and removes it. The opening door
    // gets z 11 and the outcome z 12, so the figure stands in front of the door.
    auto add = [root](engine::Node* n, int z) {
        if (root) {
            n->setName("door_outcome");
            root->addChild(n, 10 + z);
        }
    };
    engine::Armature* open = engine::Armature::create("zhimakaimen");
    open->setPosition(mid);
    open->getAnimation()->playWithIndex(0);
    add(open, 1);
    if (kind == kEndKind) {
        m_total = total;
        const std::string b = kBanshee;
        CSpineAnimation* banshee = CSpineAnimation::create(b + ".json", b + ".atlas", 1.f);
        banshee->setPosition(mid);
        banshee->setAnimation("animation", false);
        add(banshee, 2);
        CAudioManager::sharedPtr()->playMachineFirstSirenSirenAppear();
    } else if (kind == kNavyKind) {
        m_total = total;
        engine::Sprite* pirate = engine::Sprite::create("ui/banshee/pirate_in_door.png");
        pirate->setPosition(mid);
        add(pirate, 2);
        m_continueValue = total;
        // Returns without scheduling doorShut: the door stays open with the pirate in it until the
        // navy attack takes over after 2 s.
        scheduleOnce([this](float) { goNavy(); }, kNavyDelay, kNextKey);
        return;
    } else {
        // The mask keeps a replaced picker within the two pictures: an answer of 3 gives 1. An
        // empty picker gives 0.
        m_lastLook = lookPicker() ? lookPicker()() & 1 : 0;
        engine::Sprite* girl = engine::Sprite::create("ui/banshee/girl_" + std::to_string(m_lastLook) + ".png");
        girl->setPosition(mid);
        add(girl, 2);
        floatCoins(root, pickWin, engine::Vec2(mid.x, mid.y + 60.f));
        // The server's total is the whole bonus total.
        if (total != m_continueValue + pickWin)
            engine::log("Bonus banshee: total %d, shown %d + %d", total, m_continueValue, pickWin);
        // A mismatch is only logged and the reply wins: with 500 shown, a win of 200 and a total
        // of 750, the panel goes to 750.
        m_continueValue = total;
        m_total = total;
        if (m_scorePanel) m_scorePanel->setNumber(total);
        CAudioManager::sharedPtr()->playMachineFirstSirenGirlAppear();
    }
    // Captured by value, because the callback runs 1.2 s later, when this call's parameters are
    // gone.
    const int tag = door;
    scheduleOnce([this, tag](float) { doorShut(tag); }, kDoorOpenTime, kShutKey);
}

void CWinBanShee::doorShut(int door) {
    Widget* root = getRoot();
    Widget* d = getDoor(door);
    if (root) {
        while (engine::Node* n = root->getChildByName("door_outcome")) n->removeFromParent();
        // Not named like the outcomes, so it has to take itself away, which it does after 0.8 s.
        engine::Armature* shut = engine::Armature::create("zhimaguanmen");
        if (d) shut->setPosition(root->convertToNodeSpace(engine::ui::Helper::worldCenter(d)));
        shut->getAnimation()->playWithIndex(0);
        shut->runAction(engine::Sequence::create(engine::DelayTime::create(kDoorShutTime), engine::RemoveSelf::create()));
        root->addChild(shut, 11);
    }
    if (m_lastKind == kEndKind) {
        // The end ignores any picks left.
        scheduleOnce([this](float) { showBalance(BALANCE_MACHINE_FIRST, m_total); }, 0.6f, kNextKey);
        return;
    }
    scheduleOnce(
        [this](float) {
            // Read when the timer fires, after the shutting time, so taps return only once the
            // door has closed.
            if (m_doorTimes > 0) {
                CAudioManager::sharedPtr()->playMachineFirstSirenRun();
                setBoardTouchable(true);
            } else {
                showBalance(BALANCE_MACHINE_FIRST, m_total);
            }
        },
        kDoorShutTime, kNextKey);
}

void CWinBanShee::goNavy() {
    CWinNavyAttackPirate* navy = CWinNavyAttackPirate::sharedPtr();
    // The navy game's own data starts at 0; the total won so far travels through handOverBonus
    // instead.
    navy->setData(0);
    if (!handOverBonus(this, navy, m_continueValue)) engine::log("Bonus banshee: no place for the navy attack");
}
