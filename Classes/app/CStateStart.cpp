/*
 * Entering this state only starts GameSetting's directory request; applyDirectoryAnswer() switches
 * to the login state once the answer is in, so nothing here waits or polls.
 */
#include "Classes/app/CStateStart.h"

#include "Classes/app/GameSetting.h"

namespace {
CStateStart* s_sharedCStateStart = nullptr;
}  // namespace

CStateStart* CStateStart::sharedStateStart() {
    if (!s_sharedCStateStart) s_sharedCStateStart = new CStateStart();
    return s_sharedCStateStart;
}

void CStateStart::destroyInstance() {
    if (!s_sharedCStateStart) return;
    s_sharedCStateStart->removeFromParent();
    s_sharedCStateStart->release();
    s_sharedCStateStart = nullptr;
}

void CStateStart::enter() {
    GameSetting::getInstance()->getServerURL();
}
