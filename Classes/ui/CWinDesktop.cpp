/*
 * Holds the layers of the play state below one shared node and routes windows into them. Other
 * modules register providers, which are looked up by type when a game, menu or activity is asked
 * for. enter() builds the layers, observes two bus events and ends by showing the lobby; exit()
 * takes all of that down again. Queued panels travel from m_delayTips to the tips layer through
 * update(), at most one a frame. The layers exist only between enter() and exit(), so the methods
 * that add to one check it for null first.
 */
#include "Classes/ui/CWinDesktop.h"

#include "Classes/common/CGameCamera.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinTouchLayer.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UILayer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Kept apart from the desktop object, so registrations outlive destroyInstance() and are still
// there for the next desktop; clearProviders() empties them.
struct Providers {
    std::map<int, CWinDesktop::WindowProvider> games, menus, activities;
    std::function<engine::Node*(int)> vipUpgrade;
    std::function<void()> leaveLive;
    std::function<void()> goldFinished;
};

// Created on the first call, so a module can register its window before any desktop exists.
Providers& providers() {
    static Providers p;
    return p;
}

// An empty provider counts as a missing one, since calling an empty std::function would throw.
engine::Node* provide(const std::map<int, CWinDesktop::WindowProvider>& table, int key) {
    auto it = table.find(key);
    return (it != table.end() && it->second) ? it->second() : nullptr;
}

// Adds a singleton window, taking it from a previous parent first.
void show(engine::Node* layer, engine::Node* window) {
    if (!layer || !window) return;
    // The old parent may hold the last reference, so this one keeps the window alive between the
    // removal and the new addChild().
    engine::RefPtr<engine::Node> keep(window);
    if (window->getParent()) window->removeFromParent();
    layer->addChild(window);
}

const char* const kClickEffect = "anim/effect/dianjixingxing0629001/skeleton.json";
const char* const kGoldEffect = "anim/effect/shoujiqianbi0708001/skeleton.json";
const char* const kGoldRainEffect = "anim/effect/qianbiluo0928001/skeleton.json";
const char* const kWaitEffect = "anim/effect/loading0623001/skeleton.json";

// Cuts the five characters of ".json", so "a/skeleton.json" becomes "a/skeleton.atlas". Callers
// must pass a path with that ending.
std::string atlasFor(const std::string& json) {
    return json.substr(0, json.size() - 5) + ".atlas";
}

} // namespace

namespace {
CWinDesktop* s_sharedCWinDesktop = nullptr;
}  // namespace

CWinDesktop* CWinDesktop::sharedWinDesktop() {
    if (!s_sharedCWinDesktop) s_sharedCWinDesktop = new CWinDesktop();
    return s_sharedCWinDesktop;
}

// Detaching first lets exit() stop the observers and the update while this reference still holds
// the desktop. The shared touch layer is only detached, not destroyed.
void CWinDesktop::destroyInstance() {
    if (!s_sharedCWinDesktop) return;
    s_sharedCWinDesktop->removeFromParent();
    s_sharedCWinDesktop->release();
    s_sharedCWinDesktop = nullptr;
}

void CWinDesktop::attachToScene(engine::Node* scene) {
    if (!scene) return;
    CWinDesktop* desk = sharedWinDesktop();
    // Attaching again to the same scene must do nothing: a detour through removeFromParent() would
    // run exit() and enter() and throw away every open window.
    if (desk->getParent() == scene) return;
    if (desk->getParent()) desk->removeFromParent();
    scene->addChild(desk);
}

// Replaces an earlier provider of the same type. A window already shown stays; the new provider is
// used at the next changeGame().
void CWinDesktop::setGameWindow(int gameType, WindowProvider provider) {
    providers().games[gameType] = std::move(provider);
}
void CWinDesktop::setMenuWindow(int menuType, WindowProvider provider) {
    providers().menus[menuType] = std::move(provider);
}
void CWinDesktop::setActivityWindow(int activityType, WindowProvider provider) {
    providers().activities[activityType] = std::move(provider);
}
void CWinDesktop::setVipUpgradePanel(std::function<engine::Node*(int)> provider) {
    providers().vipUpgrade = std::move(provider);
}
void CWinDesktop::setLeaveLiveHook(std::function<void()> hook) {
    providers().leaveLive = std::move(hook);
}
void CWinDesktop::setGoldEffectFinishedHook(std::function<void()> hook) {
    providers().goldFinished = std::move(hook);
}
void CWinDesktop::clearProviders() {
    providers() = Providers();
}

float CWinDesktop::visibleWidth() {
    return engine::Director::getInstance()->getVisibleSize().width;
}

// The cast drops the fraction, so 1386.7 is looked up as 1386; the width must fit in 16 bits.
float CWinDesktop::cameraOffsetX() {
    return CGameCamera::offsetXFor(static_cast<uint16_t>(visibleWidth()));
}

// Each layer is stored before anything is put into it, because changeMenu() and changeGame() add
// nothing while their layer is null.
void CWinDesktop::enter() {
    m_gameLayer = engine::Node::create();
    addChild(m_gameLayer.get(), kZGame);
    m_menuLayer = engine::Node::create();
    addChild(m_menuLayer.get(), kZMenu);
    changeMenu(MENU_TYPE_TOP);
    m_tipsLayer = engine::Node::create();
    addChild(m_tipsLayer.get(), kZTips);
    m_effectLayer = engine::Node::create();
    addChild(m_effectLayer.get(), kZEffect);

    CWinTouchLayer* touch = CWinTouchLayer::sharedPtr();
    // The touch layer is a singleton of its own and may still hang below another parent; a node
    // can have only one.
    if (touch->getParent()) touch->removeFromParent();
    addChild(touch, kZTouch);

    m_lockGroup = engine::ui::UILayer::create();
    m_lockGroup->setTouchPriority(kLockPriority);
    m_lockPanel = engine::ui::Layout::create();
    // Covers the whole visible width, also where it exceeds the layout width.
    const float offset = cameraOffsetX();
    m_lockPanel->setContentSize(
        engine::Size(std::max(static_cast<float>(CGameCamera::kLayoutWidth), visibleWidth()), 780.f));
    // A positive offset would leave a strip at the left edge uncovered, so x is held at 0 or
    // below.
    m_lockPanel->setPosition(std::min(0.f, offset), 0.f);
    // The desktop starts unlocked; setLockScreen() only switches this flag, and the panel itself
    // stays in place.
    m_lockPanel->setTouchEnabled(false);
    m_lockPanel->setName("desktop_lock");
    m_lockGroup->addWidget(m_lockPanel.get());
    addChild(m_lockGroup.get(), kZLock);
    // The touch layer must still see touches first at the shared priority.
    touch->registerTouch();

    m_tutorialLayer = engine::Node::create();
    addChild(m_tutorialLayer.get(), kZTutorial);
    m_debugLayer = engine::Layer::create();
    addChild(m_debugLayer.get(), kZDebug);

    auto& bus = engine::EventBus::getInstance();
    bus.observe(this, kSpinningEvent, [this](engine::Ref* obj) {
        // A post without an engine::Bool counts as not spinning, so it cannot hold the queue back.
        auto* flag = dynamic_cast<engine::Bool*>(obj);
        m_isSpinning = flag && flag->getValue();
    });
    bus.observe(this, kReconnectEvent, [this](engine::Ref*) { showConnectWaitAnim(); });

    scheduleUpdate();

    // Built once but not added to a layer: m_waitAnim retains it until showConnectWaitAnim() puts
    // it on the effect layer.
    m_waitAnim = CSpineAnimation::create(kWaitEffect, atlasFor(kWaitEffect), 1.f);
    m_waitAnim->setPosition(visibleWidth() * 0.5f, 360.f);
    m_waitAnim->setTag(kWaitAnimTag);
    m_waitAnim->setAnimation("animation", true, 0, true, false, 0.f);

    // Comes last because it runs the lobby's provider and posts the type change, and code reached
    // that way may ask the desktop for any of its layers.
    changeGame(GAME_TYPE_LOBBY);
}

void CWinDesktop::exit() {
    // Windows are taken out first, so a shared window that lives on is no longer the child of a
    // layer about to be let go.
    for (auto* layer : {m_gameLayer.get(), m_menuLayer.get(), m_effectLayer.get(), m_tipsLayer.get()})
        if (layer) layer->removeAllChildren();
    removeAllChildren();
    auto& bus = engine::EventBus::getInstance();
    // The observers captured this, so they must not outlive the time the desktop is attached.
    bus.unobserve(this, kSpinningEvent);
    bus.unobserve(this, kReconnectEvent);
    unscheduleUpdate();
    m_waitAnim = nullptr;
    m_nodeType = NODE_NONE;
    // A restart mid-spin must not leave the queue stuck or carry panels of
    // the old session into the next one.
    m_delayTips.clear();
    m_isSpinning = false;
    m_gameLayer = m_menuLayer = m_effectLayer = m_tipsLayer = m_tutorialLayer = m_debugLayer = nullptr;
    m_lockGroup = nullptr;
    m_lockPanel = nullptr;
}

// A panel waits until nothing is spinning and the tips layer is empty. With A, B and C queued, A
// shows first and B follows only once A is gone; a panel added directly through addTipsChild()
// holds the queue back as well.
void CWinDesktop::update(float) {
    if (m_delayTips.empty() || m_isSpinning || !m_tipsLayer || m_tipsLayer->getChildrenCount() > 0) return;
    // This copy takes its own reference before pop_front(), as the queue may hold the last one.
    engine::RefPtr<engine::Node> next = m_delayTips.front();
    m_delayTips.pop_front();
    show(m_tipsLayer.get(), next.get());
}

// The type is the provider's key and also picks the node type: 0 is the lobby, 1 to 8 are
// machines. The node type is set even when no provider gives a window.
void CWinDesktop::changeGame(int type) {
    if (m_gameLayer) m_gameLayer->removeAllChildren();
    if (type == GAME_TYPE_LOBBY) {
        if (providers().leaveLive) providers().leaveLive();
        show(m_gameLayer.get(), provide(providers().games, type));
        m_nodeType = NODE_LOBBY;
    } else if (type >= GAME_TYPE_MACHINE_FIRST && type <= GAME_TYPE_SLOT_EGYPT) {
        show(m_gameLayer.get(), provide(providers().games, type));
        m_nodeType = NODE_MACHINE;
    } else {
        engine::log("changeGame: no window for game type %d", type);
    }
    // Posted after m_nodeType is set, so an observer that asks for the current node type gets the
    // new one.
    engine::EventBus::getInstance().post(kTypeChangeEvent);
}

// Any type other than MENU_TYPE_TOP just empties the layer, which is how the menu is hidden.
void CWinDesktop::changeMenu(int type) {
    if (!m_menuLayer) return;
    m_menuLayer->removeAllChildren();
    if (type == MENU_TYPE_TOP) show(m_menuLayer.get(), provide(providers().menus, type));
}

// Unlike show(), this does not take the node from a former parent, so callers pass one that has
// none.
void CWinDesktop::addTipsChild(engine::Node* node) {
    if (!m_tipsLayer || !node) return;
    m_tipsLayer->addChild(node);
}

// The queue retains the node and accepts it even before the layers exist. Duplicates are not
// filtered, and exit() drops whatever still waits.
void CWinDesktop::addDelayTipChild(engine::Node* node) {
    if (node) m_delayTips.emplace_back(node);
}

void CWinDesktop::addMenuChild(engine::Node* node) {
    if (m_menuLayer && node) m_menuLayer->addChild(node);
}

void CWinDesktop::addTutorialChild(engine::Node* node) {
    show(m_tutorialLayer.get(), node);
}

// A plain switch, not a counter: one call with false unlocks, however many calls locked before.
void CWinDesktop::setLockScreen(bool on) {
    if (m_lockPanel) m_lockPanel->setTouchEnabled(on);
}

bool CWinDesktop::isScreenLocked() const {
    return m_lockPanel && m_lockPanel->isTouchEnabled();
}

// Plays once and is set to remove itself on completion, so the returned pointer should not be
// kept. Null means there is no effect layer.
CSpineAnimation* CWinDesktop::makeEffect(const char* json, float x, float y) {
    if (!m_effectLayer) return nullptr;
    CSpineAnimation* anim = CSpineAnimation::create(json, atlasFor(json), 1.f);
    anim->setPosition(x, y);
    anim->setAnimation("animation", false, 0, true, true, 0.f);
    anim->setAnimationCompleteRemove(0.f);
    m_effectLayer->addChild(anim);
    return anim;
}

void CWinDesktop::playClickEffect() {
    // The effect appears where the touch began, even if the finger has moved since.
    engine::Vec2 p = CWinTouchLayer::sharedPtr()->getTouchBeganPos();
    makeEffect(kClickEffect, p.x, p.y);
}

void CWinDesktop::playGetGoldEffect() {
    if (!makeEffect(kGoldEffect, cameraOffsetX() + 702.f, 32.f)) return;
    // The delay runs on the layer because the animation removes itself when complete and could
    // take a pending action with it. Two calls within the second run the hook twice.
    m_effectLayer->runAction(engine::Sequence::create(engine::DelayTime::create(1.0f),
                                                      engine::CallFunc::create([this] { playGoldEffectFinished(); })));
}

void CWinDesktop::playGoldEffectFinished() {
    if (providers().goldFinished) providers().goldFinished();
}

void CWinDesktop::playGoldRainEffect() {
    makeEffect(kGoldRainEffect, visibleWidth() * 0.5f, 100.f);
}

void CWinDesktop::playVipUpgradeEffect(int level) {
    // The provider runs even when its panel is already showing; only the adding is skipped then.
    engine::Node* panel = providers().vipUpgrade ? providers().vipUpgrade(level) : nullptr;
    if (panel && !panel->getParent()) addTipsChild(panel);
}

// Types other than 3 and 6 are refused before any lookup. A window that already has a parent stays
// where it is and still counts as shown.
bool CWinDesktop::openFunction(int activityType) {
    if (activityType != 3 && activityType != 6) return false;
    engine::Node* window = provide(providers().activities, activityType);
    if (!window) return false;
    if (!window->getParent()) addTipsChild(window);
    return true;
}

void CWinDesktop::showConnectWaitAnim() {
    if (!m_effectLayer || !m_waitAnim) return;
    // Repeated reconnect events find the animation by its tag, so the same node is not added
    // twice.
    if (m_effectLayer->getChildByTag(kWaitAnimTag)) return;
    m_effectLayer->addChild(m_waitAnim.get());
}

void CWinDesktop::popIn(engine::Node* panel, engine::ui::UILayer* group, engine::ui::Widget* root) {
    if (!panel || !group) return;
    if (root) {
        // Truncated to whole points towards zero: a root 1400 wide gives 100 at a visible width of
        // 1600, and -131 at 1137. A root wider than the screen overhangs on both sides.
        float x = std::trunc((visibleWidth() - root->getContentSize().width) * 0.5f);
        root->setPositionX(x);
    }
    group->setAnchorPoint(engine::Vec2(1.f, 1.f));
    // Scaled to zero before it is added, so the group is never drawn at full size first. The
    // easing swings a little past 1 before it settles.
    group->setScale(0.f);
    panel->addChild(group);
    group->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.5f, 1.f)));
}
