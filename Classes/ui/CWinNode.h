#pragma once
// Window base: a window builds its whole UI in enter() each time it is
// attached to the running scene and tears it down in exit() when detached.
#include "engine/scene/Node.h"

class CWinNode : public engine::Node {
public:
    virtual void enter() {}
    virtual void exit() {}

    void update(float dt) override {}
    void onEnter() override {
        engine::Node::onEnter();
        enter();
    }
    void onExit() override {
        engine::Node::onExit();
        exit();
    }
};
