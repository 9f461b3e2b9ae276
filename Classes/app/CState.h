#pragma once
// The game's three states, one scene each, kept for the life of the program.
// Switching replaces the running scene; the scene-left and scene-entered
// notifications then call exit() and enter().
#include "engine/scene/Scene.h"

enum STATE_ID {
    STATE_START = 1,
    STATE_LOGIN = 2,
    STATE_PLAY = 3,
};

class CState : public engine::Scene {
public:
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    virtual void enter() {}
    virtual void exit() {}

    // Sets currentState_ and returns the state's singleton (0 and null for
    // an id that is not a state).
    static CState* getStateById(STATE_ID id);
    // First scene, then the game channel.
    static void startState();
    static void switchState(STATE_ID id);
    static int getCurrentStateId();

    static int currentState_;

protected:
    CState() = default;
};
