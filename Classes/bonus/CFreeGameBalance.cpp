/*
 * Shows the total of a bonus on a dimmed panel, counts it up and then closes itself. enter()
 * builds the panel and starts the result animation; its completion starts both the count and the
 * close timer, and update() moves the count on each frame. exitGame posts the close event and
 * takes away the window along with the node that holds it. The type picks the art and sounds, and
 * m_resourcesLoaded makes sure that the effect preloaded by the constructor is unloaded once, by
 * exit() or by the destructor.
 */
#include "Classes/bonus/CFreeGameBalance.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/slots/CSpineAnimation.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/media/AudioEngine.h"
#include "engine/media/Skeleton.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <algorithm>

namespace {
const char* const kExitKey = "balance_exit";

// Joins the parts as they are: the writable path has to end with a slash, and the suffix brings
// its own leading one.
std::string downloaded(const char* machine, const char* suffix) {
    return engine::FileUtils::getInstance().getWritablePath() + machine + suffix;
}
}  // namespace

// Each row gives the skeleton path without its extension, the animation, the position on the
// panel, the slot that carries the number, and the number's offset within that slot. An x of 700
// is the middle of the 1400-wide panel.
CFreeGameBalance::Look CFreeGameBalance::lookFor(int type) {
    switch (type) {
    case BALANCE_MACHINE_SECOND:
        return {"machine_second/res/anim/freeGameSecond/3bonuschu0504001/skeleton", "animation", 700, 270,
                "paizi0525001", -36, 25};
    case BALANCE_MACHINE_THIRD:
        return {downloaded("machine_third", "/res/anim/bosaidongchu0609001/skeleton"), "animation", 700, 0,
                "paizi0609", -45, -30};
    case BALANCE_MACHINE_FOUR:
        return {downloaded("machine_four", "/res/anim/aodexiusi0610001/skeleton"), "jiesuan", 700, -40,
                "paizi0610001", -45, -14};
    case BALANCE_CLASSIC_FIRST:
        return {"classic_first/res/anim/jingdianyouxichu0805/skeleton", "animation", 700, 260, "kuang0812001", -25, 4};
    case BALANCE_CLASSIC_THIRD:
        return {"classic_third/res/anim/jingdianyouxichu0805/skeleton", "animation", 700, 260, "kuang0812001", -25, 4};
    case BALANCE_SLOT_NINJA:
        return {"slot_ninja/res/anim/jingdianyouxichu0805/skeleton", "animation", 700, 260, "kuang0812001", -25, 4};
    case BALANCE_SLOT_EGYPT:
        return {"slot_egypt/res/anim/jingdianyouxichu0805/skeleton", "animation", 700, 260, "kuang0812001", -25, 4};
    case BALANCE_MACHINE_FIRST:
    default:
        return {"anim/freeGameFirst/pirateCaptainExit/skeleton", "animation", 700, -96, "pai", -25, -30};
    }
}

std::string CFreeGameBalance::soundFor(int type) {
    switch (type) {
    case BALANCE_MACHINE_FIRST: return "sounds/effect/machine_first/haidao_minigame_reward_1.mp3";
    case BALANCE_MACHINE_SECOND: return "sounds/effect/machine_second/mermaid_minigame_reward_appear_01.mp3";
    case BALANCE_MACHINE_THIRD: return "sounds/effect/machine_third/poseidon_minigame_reward_appear_01.mp3";
    default: return "";
    }
}

// The result is autoreleased, so the caller has to add it to a parent or hold a reference to keep
// it.
CFreeGameBalance* CFreeGameBalance::create(BALANCE_TYPE type, int total) {
    auto* balance = new CFreeGameBalance(type, total);
    balance->autorelease();
    return balance;
}

CFreeGameBalance::CFreeGameBalance(BALANCE_TYPE type, int total) : m_balanceType(type), m_total(total) {
    // Only logs, as the default cases below supply the look and sound. The test takes these two as
    // the lowest and highest types, so a type added outside them would be logged as unknown.
    if (type < BALANCE_MACHINE_FIRST || type > BALANCE_SLOT_EGYPT)
        engine::log("Free game balance: unknown type %d, first machine's look", static_cast<int>(type));
    resourceManager(type, true);
    m_resourcesLoaded = true;
}

CFreeGameBalance::~CFreeGameBalance() {
    // Covers a window that was created but never shown; after exit() the flag is already false.
    if (m_resourcesLoaded) resourceManager(m_balanceType, false);
}

void CFreeGameBalance::resourceManager(BALANCE_TYPE type, bool load) {
    const std::string sound = soundFor(type);
    if (sound.empty()) return;
    if (load)
        engine::AudioEngine::getInstance().preloadEffect(sound);
    else
        engine::AudioEngine::getInstance().unloadEffect(sound);
}

void CFreeGameBalance::enter() {
    m_closed = false;
    m_touchGroup = engine::ui::UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    addChild(m_touchGroup.get());

    // Dims the screen behind and takes its touches.
    m_background = engine::ui::Layout::create();
    m_background->setName("balance_background");
    m_background->setContentSize(engine::Size(1400.f, 780.f));
    m_background->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::SOLID);
    m_background->setBackGroundColor(engine::Color3B(18, 3, 17));
    m_background->setBackGroundColorOpacity(190);
    m_background->setTouchEnabled(true);
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // Centres the panel on the design width: at 1280 it starts at -60 and hangs over both sides
    // equally.
    m_background->setPositionX((width - 1400.f) / 2.f);
    m_touchGroup->addWidget(m_background);

    m_targetAmount = m_total;
    // The number stands at 0 while the result animation plays; update() leaves it alone until
    // m_counting is set.
    m_shownAmount = 0;
    m_countStep = 0;
    m_counting = false;

    const std::string bg = kBackground;
    CSpineAnimation* back = CSpineAnimation::create(bg + ".json", bg + ".atlas", 3.f);
    back->setName("balance_back_anim");
    back->setPosition(700.f, 290.f);
    back->setAnimation("animation", true);
    m_background->addChild(back);

    const Look look = lookFor(m_balanceType);
    m_result = CSpineAnimation::create(look.skeleton + ".json", look.skeleton + ".atlas", 1.f);
    m_result->setName("balance_result_anim");
    m_result->setPosition(look.x, look.y);
    m_result->setAnimation(look.animation, false);
    // Starts the count and the close timer, so an animation that never completes would leave the
    // panel standing.
    m_result->addCompleteCallFuncN(this, &CFreeGameBalance::showResultComplete);
    m_background->addChild(m_result);

    // The sign of the animation carries the number. A stand-in skeleton has
    // no sign to follow (its slots sit at its origin, which for most looks is
    // off the screen's foot): the number then goes in the middle of the panel.
    m_numberParent = nullptr;
    engine::SkeletonAnimation* skeleton = m_result->getSkeleton();
    if (skeleton && skeleton->hasSlotContent()) {
        engine::Node* sign = engine::Node::create();
        sign->setName("balance_number_holder");
        // When the skeleton lacks this slot, m_numberParent stays null and the panel takes the
        // number instead.
        if (skeleton->addChildToSlot(look.slot, sign)) m_numberParent = sign;
    }
    // Has to be read before the fallback on the next line fills m_numberParent, or the number
    // would always seem to be on the sign.
    m_numberOnSign = m_numberParent != nullptr;
    if (!m_numberOnSign) m_numberParent = m_background;
    placeNumber();
    playResultSound();
    scheduleUpdate();
}

// An unknown type gets the first machine's sound, in step with the look it gets from lookFor.
void CFreeGameBalance::playResultSound() {
    CAudioManager* audio = CAudioManager::sharedPtr();
    switch (m_balanceType) {
    case BALANCE_MACHINE_SECOND: audio->playMachineSecondMiniGameResult(); break;
    case BALANCE_MACHINE_THIRD: audio->playMachineThirdMiniGameResult(); break;
    case BALANCE_MACHINE_FOUR: audio->playMachineFourMiniGameResult(); break;
    case BALANCE_CLASSIC_FIRST: audio->playClassicFirstFreeGameOver(); break;
    case BALANCE_CLASSIC_THIRD: audio->playClassicMachineThirdMiniGameOver(); break;
    case BALANCE_SLOT_NINJA: audio->playSlotNinjaFreeGameReward(); break;
    case BALANCE_SLOT_EGYPT: audio->playSlotEgyptFreeGameReward(); break;
    case BALANCE_MACHINE_FIRST:
    default: audio->playMachineFirstMiniGameResult(); break;
    }
}

// Builds a new number widget for the current amount and drops the old one, so name, position and
// scale must be set again each time. It runs once from enter() and then on every counting frame.
void CFreeGameBalance::placeNumber() {
    if (!m_numberParent) return;
    if (m_numberWidget) m_numberWidget->removeFromParent();
    const Look look = lookFor(m_balanceType);
    m_numberWidget = CGameCommon::sharedGameCommon()->getGoldNumMoney(m_shownAmount);
    m_numberWidget->setName("balance_number");
    // The two positions are in different spaces: dx and dy are relative to the sign's holder, the
    // centre constants to the panel.
    if (m_numberOnSign)
        m_numberWidget->setPosition(look.dx, look.dy);
    else
        m_numberWidget->setPosition(kPanelCentreX, kPanelCentreY);
    m_numberWidget->setScale(1.5f);
    m_numberParent->addChild(m_numberWidget);
}

void CFreeGameBalance::exit() {
    if (m_resourcesLoaded) {
        resourceManager(m_balanceType, false);
        m_resourcesLoaded = false;
    }
    // exitGame sets m_closed before it removes anything, so this reports a removal that came from
    // elsewhere.
    if (!m_closed) engine::log("Free game balance left before it closed: type %d", static_cast<int>(m_balanceType));
    unscheduleUpdate();
    unschedule(kExitKey);
    m_counting = false;
    // These refer to nodes in the tree that removeAllChildren drops, so they are cleared along
    // with it.
    m_numberWidget = nullptr;
    m_numberParent = nullptr;
    m_result = nullptr;
    m_background = nullptr;
    removeAllChildren();
    m_touchGroup = nullptr;
}

void CFreeGameBalance::update(float) { updateGoldNumAction(); }

void CFreeGameBalance::showResultComplete(engine::Node*) {
    playGoldNumAction(0.f);
    // Scheduled whether or not a count began: a total of 0 has nothing to count, yet the window
    // still closes after the delay.
    scheduleOnce([this](float dt) { exitGame(dt); }, kCloseDelay, kExitKey);
}

void CFreeGameBalance::playGoldNumAction(float) {
    if (m_shownAmount >= m_targetAmount) return;
    // A tenth of the way per frame, and never less than a coin: a small
    // total must still reach its value.
    m_countStep = std::max<int32_t>(1, (m_targetAmount - m_shownAmount) / 10);
    // The step is fixed once for the whole count. A total of 1234 gives 123: ten frames reach 1230
    // and the eleventh stops at 1234. A total of 7 gives a step of 1 and takes seven frames.
    m_counting = true;
}

void CFreeGameBalance::updateGoldNumAction() {
    if (!m_counting) return;
    // Added in 64 bits because the last step can pass the 32-bit limit: for a total of 2147483647
    // the step is 214748364, and the eleventh addition would overflow.
    const long long next = static_cast<long long>(m_shownAmount) + m_countStep;
    m_shownAmount = next > m_targetAmount ? m_targetAmount : static_cast<int32_t>(next);
    placeNumber();
    // The clamp above lands exactly on the target, so testing for equality is enough to stop.
    if (m_shownAmount == m_targetAmount) m_counting = false;
}

void CFreeGameBalance::exitGame(float) {
    // A second call would post the event again and might remove a holder that has since been
    // reused.
    if (m_closed) return;
    m_closed = true;
    // The observers (the slot screen empties its cover panel) and the
    // holder's exit may release this window: stay alive until done.
    engine::RefPtr<CFreeGameBalance> keep(this);
    engine::log("Free game balance closed: type %d total %d", static_cast<int>(m_balanceType), m_total);
    engine::EventBus::getInstance().post(kEvent);
    // Asked for only after the event, since an observer may already have detached this window. The
    // holder is the bonus window that showed the balance, and it leaves only if it has a parent of
    // its own.
    if (engine::Node* holder = getParent()) {
        if (holder->getParent()) holder->removeFromParent();
    }
    // The holder's exit may have dropped its children already; this covers a holder that kept them
    // or that had no parent to leave.
    if (getParent()) removeFromParent();
}
