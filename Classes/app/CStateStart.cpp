#include "Classes/app/CStateStart.h"

#include "Classes/app/GameSetting.h"

CStateStart* CStateStart::sharedStateStart() {
    static CStateStart* instance = new CStateStart();
    return instance;
}

void CStateStart::enter() {
    GameSetting::getInstance()->getServerURL();
}
