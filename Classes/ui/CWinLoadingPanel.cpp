#include "Classes/ui/CWinLoadingPanel.h"

#include "engine/media/Skeleton.h"
#include "engine/scene/Director.h"

CWinLoadingPanel* CWinLoadingPanel::getSharedPtr() {
    static CWinLoadingPanel* instance = new CWinLoadingPanel();
    return instance;
}

void CWinLoadingPanel::enter() {
    engine::TouchDispatcher::getInstance().addTargetedDelegate(this, kTouchPriority, true);
    auto* anim = engine::SkeletonAnimation::createWithFile(kAnimation);
    if (anim) {
        anim->setName("Loading_anim");
        anim->setPosition(engine::Director::getInstance()->getVisibleSize().width * 0.5f, 390);
        anim->setAnimation(0, "animation", true);
        addChild(anim);
    }
}

void CWinLoadingPanel::exit() {
    engine::TouchDispatcher::getInstance().removeDelegate(this);
    removeAllChildren();
}
