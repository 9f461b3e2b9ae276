/*
 * Declares actions without duration, each defined by what execute() does to the target or calls.
 * Timing and completion come from ActionInstant, so these classes hold only their parameters, and
 * a restarted action takes effect again.
 */
#pragma once
// Actions that happen at once: callbacks, removal, visibility.
#include "engine/action/Action.h"

#include <functional>

namespace engine {

class CallFunc : public ActionInstant {
public:
    // An empty function is accepted; the action then completes without effect.
    static CallFunc* create(std::function<void()> fn);
    void execute() override;
    CallFunc* clone() const override;
protected:
    std::function<void()> _fn;
};

// Receives the node the action runs on.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> fn);
    void execute() override;
    CallFuncN* clone() const override;
protected:
    std::function<void(Node*)> _fn;
};

// Receives an object kept alive (retained) by the action.
class CallFuncO : public ActionInstant {
public:
    static CallFuncO* create(std::function<void(Ref*)> fn, Ref* object);
    void execute() override;
    CallFuncO* clone() const override;
    Ref* getObject() const { return _object.get(); }
protected:
    std::function<void(Ref*)> _fn;
    // The reference is held until the action is destroyed, not merely until the callback has run.
    RefPtr<Ref> _object;
};

class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    void execute() override;
    RemoveSelf* clone() const override;
protected:
    // Handed unchanged to the node's removal call when the action executes.
    bool _cleanup = true;
};

// Has no parameters, so a clone is simply a new instance; the same goes for Hide.
class Show : public ActionInstant {
public:
    static Show* create();
    void execute() override;
    Show* clone() const override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void execute() override;
    Hide* clone() const override;
};

} // namespace engine
