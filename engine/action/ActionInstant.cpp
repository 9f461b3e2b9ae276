/*
 * Implements one-shot actions as factories plus an execute() that the base class calls on the
 * first step after a start. Each create() stores its arguments and returns an autoreleased object,
 * and clone() goes back through create() with the same values, so a copy starts fresh.
 */
#include "engine/action/ActionInstant.h"

#include "engine/scene/Node.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc();
    a->_fn = std::move(fn);
    return autoreleased(a);
}
void CallFunc::execute() {
    // Calling an empty std::function would throw, so an empty one is skipped.
    if (_fn) _fn();
}
// The callable is copied, but pointers it captured still refer to the same objects.
CallFunc* CallFunc::clone() const { return create(_fn); }

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    auto* a = new CallFuncN();
    a->_fn = std::move(fn);
    return autoreleased(a);
}
void CallFuncN::execute() {
    if (_fn) _fn(_target);
}
CallFuncN* CallFuncN::clone() const { return create(_fn); }

CallFuncO* CallFuncO::create(std::function<void(Ref*)> fn, Ref* object) {
    auto* a = new CallFuncO();
    a->_fn = std::move(fn);
    a->_object = object;
    return autoreleased(a);
}
void CallFuncO::execute() {
    if (_fn) _fn(_object.get());
}
// The copy shares the same object and holds its own reference to it.
CallFuncO* CallFuncO::clone() const { return create(_fn, _object.get()); }

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->_cleanup = cleanup;
    return autoreleased(a);
}
void RemoveSelf::execute() {
    // stop() clears _target, hence the check here and in Show and Hide.
    if (_target) _target->removeFromParentAndCleanup(_cleanup);
}
RemoveSelf* RemoveSelf::clone() const { return create(_cleanup); }

Show* Show::create() { return autoreleased(new Show()); }
void Show::execute() {
    if (_target) _target->setVisible(true);
}
Show* Show::clone() const { return create(); }

Hide* Hide::create() { return autoreleased(new Hide()); }
void Hide::execute() {
    if (_target) _target->setVisible(false);
}
Hide* Hide::clone() const { return create(); }

} // namespace engine
