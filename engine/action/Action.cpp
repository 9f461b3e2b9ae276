/*
 * Tracks target, elapsed time and completion for actions, where starting resets progress and
 * advance() returns unused time so that a following action can take it.
 */
#include "engine/action/Action.h"

#include "engine/scene/Node.h"

namespace engine {

void Action::startWithTarget(Node* target) {
    _target = target;
    _originalTarget = target;
    _done = false;
}

void Action::stop() { _target = nullptr; }

void Action::step(float) {}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0.f;
}

float ActionInterval::advance(float dt) {
    if (_done) return dt;
    _elapsed += dt;
    // Tested before the division below, so a zero duration never divides.
    if (_elapsed >= _duration) {
        update(1.f);
        _done = true;
        // With duration 1, 0.9 elapsed and dt 0.3, this returns 0.2.
        return _elapsed - _duration;
    }
    update(_elapsed / _duration);
    return -1.f;
}

void ActionInstant::startWithTarget(Node* target) { Action::startWithTarget(target); }

float ActionInstant::advance(float dt) {
    if (_done) return dt;
    // Set before execute(), so a nested advance() cannot repeat the effect.
    _done = true;
    execute();
    return dt;
}

} // namespace engine
