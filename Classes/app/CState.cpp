#include "Classes/app/CState.h"

#include "Classes/app/CStateLogin.h"
#include "Classes/app/CStatePlay.h"
#include "Classes/app/CStateStart.h"
#include "Classes/net/CHttpManager.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"

int CState::currentState_ = 0;

void CState::update(float) {}

void CState::onEnter() {
    engine::Scene::onEnter();
    enter();
}

void CState::onExit() {
    engine::Scene::onExit();
    exit();
}

CState* CState::getStateById(STATE_ID id) {
    switch (id) {
    case STATE_START:
        currentState_ = id;
        return CStateStart::sharedStateStart();
    case STATE_LOGIN:
        currentState_ = id;
        return CStateLogin::sharedStateLogin();
    case STATE_PLAY:
        currentState_ = id;
        return CStatePlay::sharedStatePlay();
    }
    currentState_ = 0;
    return nullptr;
}

void CState::startState() {
    engine::Director::getInstance()->runWithScene(getStateById(STATE_START));
    CHttpManager::sharedHttpManager()->start();
}

void CState::switchState(STATE_ID id) {
    CState* state = getStateById(id);
    if (!state) {
        engine::log("switchState: no state %d", static_cast<int>(id));
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    bool again = director->getRunningScene() == state;
    director->replaceScene(state);
    // The director ignores a scene replaced by itself, but the state must
    // start over (105 during the start state, the login state re-asking the
    // directory): leave and enter it again now.
    if (again) {
        state->onExit();
        state->onEnter();
    }
}

int CState::getCurrentStateId() {
    return currentState_;
}
