/*
 * Shows four chests, sends the player's pick and passes control to the bonus that the reply names.
 * A pick runs from onClick() through parseMsg() and chestBoxAnimFinish() to turnToAnotherGame(),
 * which posts the free spin event, puts another game in this window's place, or shows the balance.
 * m_awaitingReply, m_answered and m_handedOver mark how far it has come and keep a step from
 * running twice, while a touch blocker covers the board during the wait and the opening. exit()
 * clears all of this, so the single instance can be entered again.
 */
#include "Classes/bonus/CWinPoseidonGameSelect.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/BonusGames.h"
#include "Classes/bonus/CBonusSelector.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinUnTouchLayer.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/UILayer.h"

#include <cmath>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
const char* const kHandOverKey = "poseidon_hand_over";
CWinPoseidonGameSelect* s_instance = nullptr;
// Counts machines from 0, so the third is 2; both the game table and the machine manager are asked
// with it.
constexpr int kMachineIndex = 2;
}  // namespace

CWinPoseidonGameSelect* CWinPoseidonGameSelect::getSharedPtr() {
    if (!s_instance) s_instance = new CWinPoseidonGameSelect();
    return s_instance;
}

// Lets a caller look without creating the window: null before the first getSharedPtr() and after
// destroyInstance().
CWinPoseidonGameSelect* CWinPoseidonGameSelect::getInstanceIfMade() { return s_instance; }

void CWinPoseidonGameSelect::destroyInstance() {
    if (!s_instance) return;
    CWinPoseidonGameSelect* instance = s_instance;
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

// Joins the suffix as it stands, so it must begin with a slash; null gives the folder itself.
std::string CWinPoseidonGameSelect::thirdMachinePath(const char* suffix) {
    return engine::FileUtils::getInstance().getWritablePath() + "machine_third" + (suffix ? suffix : "");
}

void CWinPoseidonGameSelect::enter() {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    m_touchGroup = engine::ui::UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    addChild(m_touchGroup.get());
    const std::string path = thirdMachinePath(kLayoutSuffix);
    Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(path);
    if (!layout) {
        engine::log("Poseidon selector: layout %s could not be loaded", path.c_str());
        // An empty widget stands in for a layout that fails to load, so the boxes still have a
        // parent and the selector can be played.
        layout = Widget::create();
    }
    m_touchGroup->addWidget(layout);
    m_root = Helper::seekWidgetByName(layout, "Panel_0");
    if (!m_root) m_root = layout;
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // Centres the panel on a whole pixel: a design width of 1401 and a panel of 1000 give 200, not
    // 200.5.
    m_root->setPositionX(std::trunc((width - m_root->getContentSize().width) / 2.f));
    initUI();
    // Keeps the board inert while a reply is awaited.
    m_blocker = CWinUnTouchLayer::create();
    // The blocker has to exist before this call, which does nothing without one. It starts
    // detached, so the board is open.
    setCannTouchEnable(false);
    engine::EventBus::getInstance().observe(this, CBonusSelector::kPickFailedEvent, [this](engine::Ref* o) {
        auto* cmd = dynamic_cast<engine::Integer*>(o);
        // The event may carry the command that failed. Another command's failure is ignored, while
        // an event without a number counts as ours.
        if (!cmd || cmd->getValue() == kPickCmd) pickFailed();
    });
}

void CWinPoseidonGameSelect::initUI() {
    m_boxPanel = Helper::seekWidgetByName(m_root, "Panel_1");
    if (!m_boxPanel) {
        engine::log("Poseidon selector: no Panel_1, boxes on the root");
        m_boxPanel = m_root;
    }
    // Places the boxes in two columns 596 apart and two rows. With a root 1136 wide, x0 is 136 +
    // 134 = 270, so tag 3 lands at (866, 130).
    const float x0 = std::trunc((m_root->getContentSize().width - 864.f) * 0.5f) + 134.f;
    const std::string closed = thirdMachinePath("/res/ui/machineThirdGameSelect/0.png");
    for (int tag = 0; tag < 4; ++tag) {
        auto* box = engine::ui::Button::create(closed);
        box->setName("box_" + std::to_string(tag));
        box->setTag(tag);
        box->setPosition(engine::Vec2(x0 + 596.f * (tag % 2), tag < 2 ? 420.f : 130.f));
        box->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
        m_boxPanel->addChild(box);
        m_boxes[tag] = box;
    }
}

engine::ui::Button* CWinPoseidonGameSelect::getBox(int tag) const {
    return tag >= 0 && tag < 4 ? m_boxes[tag] : nullptr;
}

// True blocks touches, whatever the name suggests. Whether the blocker has a parent is the state
// itself, so repeated calls with the same value change nothing; m_blocker keeps it alive while
// detached.
void CWinPoseidonGameSelect::setCannTouchEnable(bool blocked) {
    if (!m_blocker) return;
    if (blocked && !m_blocker->getParent()) addChild(m_blocker.get(), 100);
    if (!blocked && m_blocker->getParent()) m_blocker->removeFromParent();
}

bool CWinPoseidonGameSelect::isBlocked() const { return m_blocker && m_blocker->getParent(); }

void CWinPoseidonGameSelect::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED || m_awaitingReply || m_answered) return;
    auto* box = dynamic_cast<Widget*>(sender);
    if (!box || box->getTag() < 0 || box->getTag() > 3) return;
    m_pickedBox = static_cast<uint8_t>(box->getTag());
    // Set before sending, since parseMsg() and pickFailed() ignore whatever arrives while no pick
    // is waiting.
    m_awaitingReply = true;
    setCannTouchEnable(true);
    CMessage request;
    request.setCmdId(kPickCmd);
    request.setChar(static_cast<char>(m_pickedBox));
    CMessageSend::sharedMessageSend()->sendMsg(request);
    CAudioManager::sharedPtr()->playMachineThirdButton();
}

// Accepts one reply for a waiting pick and starts the opening. The blocker stays up until
// chestBoxAnimFinish() runs.
void CWinPoseidonGameSelect::parseMsg(char box, char kind, char extra) {
    if (!isRunning() || !m_awaitingReply) {
        engine::log("Poseidon selector: reply 32 with no pick waiting, ignored");
        return;
    }
    const int tag = static_cast<unsigned char>(box);
    // A different box number is only logged; the chest the player touched is the one that opens.
    if (tag != m_pickedBox) engine::log("Poseidon selector: reply names box %d, %d was picked", tag, m_pickedBox);
    m_awaitingReply = false;
    m_answered = true;
    // The bytes are kept unsigned, so a value above 127 does not turn negative in the game lookup
    // or the file name.
    m_bonusKind = static_cast<uint8_t>(kind);
    m_nextGameCount = static_cast<uint8_t>(extra);
    engine::ui::Button* picked = getBox(m_pickedBox);
    if (!picked) {
        // With no box to animate, the finish step is called directly, since it is what schedules
        // the hand-over.
        chestBoxAnimFinish(nullptr);
        return;
    }
    picked->loadTextureNormal(thirdMachinePath("/res/ui/machineThirdGameSelect/1.png"));
    picked->setTouchEnabled(false);
    picked->setVisible(false);
    const std::string chest = thirdMachinePath("/res/anim/poseidonArtifact/baoxiangkai150609/baoxiang0609");
    CSpineAnimation* anim = CSpineAnimation::create(chest + ".json", chest + ".atlas", 1.f);
    anim->setName("chest_opening");
    anim->setPosition(picked->getPosition());
    anim->setAnimation("animation", false);
    anim->addCompleteCallFuncN(this, &CWinPoseidonGameSelect::chestBoxAnimFinish);
    m_boxPanel->addChild(anim, 3);
}

// Shows the glow and the bonus picture 30 above the chest's position, then schedules the hand-over
// even if there was nothing to draw on.
void CWinPoseidonGameSelect::chestBoxAnimFinish(engine::Node*) {
    engine::ui::Button* picked = getBox(m_pickedBox);
    if (picked && m_boxPanel) {
        const engine::Vec2 at(picked->getPositionX(), picked->getPositionY() + 30.f);
        CSpineAnimation* glow = CSpineAnimation::create("anim/freeGameFirst/xiaobeijing/skeleton.json",
                                                        "anim/freeGameFirst/xiaobeijing/skeleton.atlas", 1.f);
        glow->setPosition(at);
        glow->setAnimation("animation", true);
        m_boxPanel->addChild(glow, 4);
        engine::Sprite* picture = engine::Sprite::create(
            thirdMachinePath(("/res/ui/machineThirdGameSelect/freeGame_" + std::to_string(m_bonusKind) + ".png").c_str()));
        picture->setName("reveal_picture");
        picture->setPosition(at);
        // A jump with no travel: the picture hops 80 up and lands where it started.
        picture->runAction(engine::JumpBy::create(0.4f, engine::Vec2(0.f, 0.f), 80.f, 1));
        m_boxPanel->addChild(picture, 5);
    }
    // Taking the blocker away does not reopen the board, because m_answered still turns clicks
    // away until reset().
    setCannTouchEnable(false);
    scheduleOnce([this](float) { turnToAnotherGame(); }, kHandOverDelay, kHandOverKey);
}

void CWinPoseidonGameSelect::turnToAnotherGame() {
    if (m_handedOver) return;
    if (m_bonusKind == kFreeSpinKind) {
        m_handedOver = true;
        // Holds a reference until the method returns, so the event's observers or the removal
        // cannot destroy this window halfway through.
        engine::RefPtr<CWinPoseidonGameSelect> keep(this);
        engine::EventBus::getInstance().post(CBonusSelector::kFreeSpinEvent);
        CAudioManager::sharedPtr()->playPreBgMusic();
        if (getParent()) removeFromParent();
        return;
    }
    // The game behind the chest takes this window's place.
    const bonusgames::Game* game = bonusgames::findGame(kMachineIndex, m_bonusKind);
    engine::Node* parent = getParent();
    if (game && game->fromSelector && parent) {
        if (engine::Node* window = game->fromSelector(m_nextGameCount)) {
            m_handedOver = true;
            // exit() reads this to leave the audio alone, so it must be set before
            // removeFromParent(). The new game is added first and may already have chosen its own
            // audio screen.
            m_toGame = true;
            engine::RefPtr<CWinPoseidonGameSelect> keep(this);
            // The game's window may still hang under an old parent, and a node can have just one.
            if (window->getParent()) window->removeFromParent();
            parent->addChild(window);
            removeFromParent();
            return;
        }
    }
    // No game of that kind in this client: the bonus ends on its balance,
    // which takes this window away when it closes.
    engine::log("Poseidon selector: kind %d has no game here, bonus ends", m_bonusKind);
    m_handedOver = true;
    if (m_balance) return;
    CMachine* machine = CMachineManager::sharedMachineManager()->getMachineByIndex(kMachineIndex);
    // Shows the machine's free game total, or 0 when the machine is not there.
    m_balance = CFreeGameBalance::create(BALANCE_MACHINE_THIRD, machine ? machine->getFreeGameTotalScore() : 0);
    addChild(m_balance.get(), 10);
}

// Lists the boxes a pick would be accepted for, so its first check mirrors the guards in
// onClick(); the list is empty while a reply is awaited or after one has come.
std::vector<CBonusPickable::Item> CWinPoseidonGameSelect::getPickableItems() const {
    std::vector<Item> items;
    if (!isRunning() || m_awaitingReply || m_answered || isBlocked()) return items;
    for (int tag = 0; tag < 4; ++tag) {
        engine::ui::Button* box = m_boxes[tag];
        if (!box || !box->isTouchEnabled() || !box->isEnabled()) continue;
        bool shown = true;
        // A box counts as shown only if all its ancestors are visible too.
        for (const engine::Node* n = box; n; n = n->getParent()) shown = shown && n->isVisible();
        if (shown) items.push_back({box, tag, engine::ui::Helper::worldCenter(box)});
    }
    return items;
}

void CWinPoseidonGameSelect::pickFailed() {
    if (!m_awaitingReply) return;
    engine::log("Poseidon selector: pick of box %d not answered, pick again", m_pickedBox);
    m_awaitingReply = false;
    // 0 is also the first box's tag, so m_awaitingReply, not this field, tells whether a pick is
    // under way.
    m_pickedBox = 0;
    setCannTouchEnable(false);
}

// Observers and timers go first, so no callback can reach the nodes dropped below.
void CWinPoseidonGameSelect::exit() {
    engine::EventBus::getInstance().unobserveAll(this);
    unscheduleAllCallbacks();
    reset();
    removeAllChildren();
    m_touchGroup = nullptr;
    m_root = nullptr;
    m_boxPanel = nullptr;
    m_blocker = nullptr;
    for (auto& b : m_boxes) b = nullptr;
    // reset() leaves m_toGame alone, so it is read and cleared here. The third machine's audio
    // returns unless another game has taken over.
    const bool toGame = m_toGame;
    m_toGame = false;
    if (!toGame) CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_MACHINE_THIRD);
}

void CWinPoseidonGameSelect::reset() {
    m_pickedBox = 0;
    m_bonusKind = 0;
    m_nextGameCount = 0;
    m_awaitingReply = false;
    m_answered = false;
    m_handedOver = false;
    m_balance = nullptr;
}
