#pragma once
// Window base for widgets that live in list and scroll views (rows, labels):
// the same enter()/exit() pair as CWinNode.
#include "engine/ui/Widget.h"

class CWinWidget : public engine::ui::Widget {
public:
    virtual void enter() {}
    virtual void exit() {}

    void update(float dt) override {}
    void onEnter() override {
        engine::ui::Widget::onEnter();
        enter();
    }
    void onExit() override {
        engine::ui::Widget::onExit();
        exit();
    }
};
