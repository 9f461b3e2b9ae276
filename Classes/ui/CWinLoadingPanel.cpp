/*
 * While attached, swallows touches and loops an animation at the middle of the visible width;
 * enter() and exit() must stay paired, as they register and remove the touch delegate.
 */
#include "Classes/ui/CWinLoadingPanel.h"

#include "engine/media/Skeleton.h"
#include "engine/scene/Director.h"

namespace {
CWinLoadingPanel* s_sharedCWinLoadingPanel = nullptr;
}  // namespace

CWinLoadingPanel* CWinLoadingPanel::getSharedPtr() {
    if (!s_sharedCWinLoadingPanel) s_sharedCWinLoadingPanel = new CWinLoadingPanel();
    return s_sharedCWinLoadingPanel;
}

void CWinLoadingPanel::destroyInstance() {
    if (!s_sharedCWinLoadingPanel) return;
    s_sharedCWinLoadingPanel->removeFromParent();
    s_sharedCWinLoadingPanel->release();
    s_sharedCWinLoadingPanel = nullptr;
}

void CWinLoadingPanel::enter() {
    // The true asks for swallowing; with onTouchBegan() accepting every touch, nothing behind this
    // priority gets one.
    engine::TouchDispatcher::getInstance().addTargetedDelegate(this, kTouchPriority, true);
    auto* anim = engine::SkeletonAnimation::createWithFile(kAnimation);
    // Without the animation the veil still blocks touches, just with nothing drawn.
    if (anim) {
        anim->setName("Loading_anim");
        anim->setPosition(engine::Director::getInstance()->getVisibleSize().width * 0.5f, 390);
        anim->setAnimation(0, "animation", true);
        addChild(anim);
    }
}

void CWinLoadingPanel::exit() {
    // Left registered, the detached veil would go on taking touches.
    engine::TouchDispatcher::getInstance().removeDelegate(this);
    removeAllChildren();
}
