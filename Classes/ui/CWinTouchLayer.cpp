/*
 * Watches touches without swallowing them: it keeps the point where the last one began, posts an
 * event at each end and counts taps in a corner. The touch callbacks only raise the count;
 * update() lets it expire or opens the panel from the provider.
 */
#include "Classes/ui/CWinTouchLayer.h"

#include "engine/base/EventBus.h"

namespace {
std::function<engine::Node*()>& testPanelProvider() {
    static std::function<engine::Node*()> provider;
    return provider;
}
} // namespace

namespace {
CWinTouchLayer* s_sharedCWinTouchLayer = nullptr;
}  // namespace

CWinTouchLayer* CWinTouchLayer::sharedPtr() {
    if (!s_sharedCWinTouchLayer) s_sharedCWinTouchLayer = new CWinTouchLayer();
    return s_sharedCWinTouchLayer;
}

void CWinTouchLayer::destroyInstance() {
    if (!s_sharedCWinTouchLayer) return;
    s_sharedCWinTouchLayer->removeFromParent();
    s_sharedCWinTouchLayer->release();
    s_sharedCWinTouchLayer = nullptr;
}

void CWinTouchLayer::setTestPanelProvider(std::function<engine::Node*()> provider) {
    testPanelProvider() = std::move(provider);
}

CWinTouchLayer::CWinTouchLayer() {
    // Registered from construction on, so enter() registers only if the delegate is missing, and
    // exit() leaves it in place.
    engine::TouchDispatcher::getInstance().addTargetedDelegate(this, kTouchPriority, false);
}

void CWinTouchLayer::registerTouch() {
    auto& d = engine::TouchDispatcher::getInstance();
    d.removeDelegate(this);
    d.addTargetedDelegate(this, kTouchPriority, false);
}

void CWinTouchLayer::enter() {
    if (!engine::TouchDispatcher::getInstance().hasDelegate(this)) registerTouch();
    scheduleUpdate();
}

void CWinTouchLayer::exit() {
    unscheduleUpdate();
}

// A square of 150 points, edges included, at the top of the 780-point height.
bool CWinTouchLayer::inCorner(const engine::Vec2& p) {
    return p.x >= 0.f && p.x <= 150.f && p.y >= 630.f && p.y <= 780.f;
}

bool CWinTouchLayer::onTouchBegan(engine::Touch* touch) {
    m_touchBeganPos = touch->getLocation();
    return true;
}

void CWinTouchLayer::onTouchEnded(engine::Touch* touch) {
    engine::EventBus::getInstance().post(kScreenTouchEvent);
    if (inCorner(touch->getLocation())) {
        ++m_tapCount;
        // Each corner tap restarts the gap, so only the pause between taps matters: eleven taps
        // 0.9 s apart count, while a pause of 1.1 s starts over.
        m_tapTimer = 0.f;
    }
}

void CWinTouchLayer::update(float dt) {
    m_tapTimer += dt;
    if (m_tapTimer > kTapGap) {
        m_tapCount = 0;
        m_tapTimer = 0.f;
    }
    if (m_tapCount >= kTapsToOpen) {
        // Cleared before the provider is asked, so the next opening needs eleven new taps.
        m_tapCount = 0;
        engine::Node* panel = testPanelProvider() ? testPanelProvider()() : nullptr;
        if (!panel) return;
        engine::RefPtr<engine::Node> keep(panel);
        if (panel->getParent()) panel->removeFromParent();
        addChild(panel);
    }
}
