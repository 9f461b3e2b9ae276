/*
 * Animates a node's position, scale, rotation and opacity, and runs groups of actions in order,
 * side by side or repeatedly. A simple action keeps the settings given to create, reads the node's
 * current state in startWithTarget and computes an absolute value from both in update, so
 * startWithTarget has to come first. The containers work through advance instead: a negative
 * result means still running, while zero or more is the part of the time step left unused on
 * finishing. That leftover lets a Sequence or Repeat carry on within the same frame. clone builds
 * a fresh action from the settings and copies no progress.
 */
#include "engine/action/ActionInterval.h"

#include "engine/base/Log.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {

// ---- MoveTo / MoveBy --------------------------------------------------------

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->_end = position;
    return autoreleased(a);
}
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}
void MoveTo::update(float t) {
    // Interpolates from the captured start: going from x 100 to x 300, t = 0.25 gives 150. A t
    // outside 0 to 1, as an easing may pass, extrapolates past the ends instead of being clamped.
    if (_target) _target->setPosition(_start + (_end - _start) * t);
}
MoveTo* MoveTo::clone() const { return create(_duration, _end); }

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(duration);
    a->_delta = delta;
    return autoreleased(a);
}
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}
void MoveBy::update(float t) {
    // The position is rebuilt from _start on each call, so rounding does not build up over frames.
    // It also means that two MoveBy actions running on one node do not add up: the one updated
    // last decides the position.
    if (_target) _target->setPosition(_start + _delta * t);
}
MoveBy* MoveBy::clone() const { return create(_duration, _delta); }

// ---- JumpBy / JumpTo --------------------------------------------------------

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps) {
    auto* a = new JumpBy();
    a->initWithDuration(duration);
    a->_delta = delta;
    a->_height = height;
    // At least one jump, so that update has an arc to draw even when zero or a negative count is
    // passed.
    a->_jumps = jumps > 0 ? jumps : 1;
    return autoreleased(a);
}
void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}
void JumpBy::update(float t) {
    if (!_target) return;
    // One parabola per jump, peaking at the height half way through it.
    float frac = std::fmod(t * static_cast<float>(_jumps), 1.f);
    // With t past 1 the remainder would begin another arc; holding it at zero leaves just the
    // straight-line part, _delta * t.
    if (t >= 1.f) frac = 0.f;
    // 4 * frac * (1 - frac) is 0 at both ends of a jump and 1 in the middle. With height 80 and
    // two jumps, t = 0.25 gives frac 0.5 and the full 80, and t = 0.5 gives frac 0 and touches the
    // line again.
    const float y = _height * 4.f * frac * (1.f - frac) + _delta.y * t;
    _target->setPosition(_start + Vec2(_delta.x * t, y));
}
JumpBy* JumpBy::clone() const { return create(_duration, _delta, _height, _jumps); }

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps) {
    auto* a = new JumpTo();
    a->initWithDuration(duration);
    a->_endPosition = position;
    a->_height = height;
    a->_jumps = jumps > 0 ? jumps : 1;
    return autoreleased(a);
}
void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    // JumpBy::update works with an offset, which can only be known once the base call has stored
    // _start. It is recomputed on each start, so a rerun from another place still ends at
    // _endPosition.
    _delta = _endPosition - _start;
}
// Passes the destination, not _delta, because _delta depends on where this particular run started.
JumpTo* JumpTo::clone() const { return create(_duration, _endPosition, _height, _jumps); }

// ---- ScaleTo / ScaleBy ------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }
ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleTo();
    a->initWithDuration(duration);
    a->_endX = scaleX;
    a->_endY = scaleY;
    return autoreleased(a);
}
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}
void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(_startX + (_endX - _startX) * t);
    _target->setScaleY(_startY + (_endY - _startY) * t);
}
ScaleTo* ScaleTo::clone() const { return create(_duration, _endX, _endY); }

ScaleBy* ScaleBy::create(float duration, float scale) { return create(duration, scale, scale); }
ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleBy();
    a->initWithDuration(duration);
    a->_byX = scaleX;
    a->_byY = scaleY;
    return autoreleased(a);
}
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // Turns the factors into end values for ScaleTo::update, which needs _startX and _startY from
    // the base call above. A node at scale 2 with factor 1.5 ends at 3, and running the action
    // again takes it to 4.5.
    _endX = _startX * _byX;
    _endY = _startY * _byY;
}
// Copies the factors; handing over _endX and _endY would make the copy multiply by an already
// multiplied scale.
ScaleBy* ScaleBy::clone() const { return create(_duration, _byX, _byY); }

// ---- RotateTo / RotateBy ----------------------------------------------------

RotateTo* RotateTo::create(float duration, float angle) {
    auto* a = new RotateTo();
    a->initWithDuration(duration);
    a->_end = angle;
    return autoreleased(a);
}
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
    // fmod keeps the sign of the difference and brings it inside -360 to 360, so one correction
    // below is enough to reach -180 to 180. From 350 to 10 the difference is -340, which becomes
    // +20; from 0 to 270 it becomes -90. A difference of exactly 180 either way is left as it is.
    _distance = std::fmod(_end - _start, 360.f);
    if (_distance > 180.f) _distance -= 360.f;
    if (_distance < -180.f) _distance += 360.f;
}
void RotateTo::update(float t) {
    if (!_target) return;
    // Land exactly on the requested angle rather than an equivalent one.
    _target->setRotation(t >= 1.f ? _end : _start + _distance * t);
}
RotateTo* RotateTo::clone() const { return create(_duration, _end); }

RotateBy* RotateBy::create(float duration, float deltaAngle) {
    auto* a = new RotateBy();
    a->initWithDuration(duration);
    a->_delta = deltaAngle;
    return autoreleased(a);
}
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}
void RotateBy::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}
RotateBy* RotateBy::clone() const { return create(_duration, _delta); }

// ---- fades ------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(duration);
    a->_to = opacity;
    return autoreleased(a);
}
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}
void FadeTo::update(float t) {
    if (!_target) return;
    float v = static_cast<float>(_from) + (static_cast<float>(_to) - static_cast<float>(_from)) * t;
    // The clamp must come before the cast, since converting an out-of-range float to uint8_t is
    // undefined. Fading from 200 to 255 with an eased t of 1.2 gives 266, which is held at 255.
    v = std::min(255.f, std::max(0.f, std::round(v)));
    _target->setOpacity(static_cast<uint8_t>(v));
}
FadeTo* FadeTo::clone() const { return create(_duration, _to); }

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->initWithDuration(duration);
    a->_to = 255;
    return autoreleased(a);
}
FadeIn* FadeIn::clone() const { return create(_duration); }

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithDuration(duration);
    a->_to = 0;
    return autoreleased(a);
}
FadeOut* FadeOut::clone() const { return create(_duration); }

// ---- DelayTime --------------------------------------------------------------

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}
DelayTime* DelayTime::clone() const { return create(_duration); }

// ---- Sequence ---------------------------------------------------------------

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* a = new Sequence();
    float total = 0.f;
    for (FiniteTimeAction* f : actions) {
        if (!f) continue;   // a null entry would otherwise crash mid-animation
        // The RefPtr takes its own reference, which keeps the child alive after its autorelease.
        a->_actions.emplace_back(f);
        total += f->getDuration();
    }
    a->initWithDuration(total);
    return autoreleased(a);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _index = 0;
    _currentStarted = false;
}

// Stops the child in progress, if there is one. Children before _index were already stopped by
// advance, and later ones were never started, so neither kind may be touched here.
void Sequence::stop() {
    if (_currentStarted && _index < _actions.size() && !_actions[_index]->isDone()) {
        _actions[_index]->stop();
    }
    _currentStarted = false;
    ActionInterval::stop();
}

// Runs children until one needs more time than is left. With children of 0.3 s and 0.5 s, a step
// of 0.4 finishes the first and gives the remaining 0.1 to the second. An empty sequence falls
// straight through, marks itself done and returns the whole step.
float Sequence::advance(float dt) {
    if (_done) return dt;
    _elapsed += dt;
    float remaining = dt;
    while (_index < _actions.size()) {
        FiniteTimeAction* cur = _actions[_index].get();
        if (!_currentStarted) {
            // A child starts only when its turn comes, so it reads the node as the previous child
            // left it.
            cur->startWithTarget(_target);
            _currentStarted = true;
        }
        const float left = cur->advance(remaining);
        // This check has to precede any use of _index, because stop has already dealt with the
        // current child.
        if (!_target) return -1.f;   // stopped from inside a callback
        if (left < 0.f) return -1.f;
        cur->stop();
        ++_index;
        _currentStarted = false;
        remaining = left;
    }
    _done = true;
    return remaining;
}

void Sequence::update(float t) {
    // Used by easings: move forward to the requested share of the time.
    const float want = t * _duration;
    if (want > _elapsed) advance(want - _elapsed);
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    // The children are cloned too, since each holds its own target and progress and could not
    // serve two sequences at once.
    for (const auto& a : _actions) copies.push_back(static_cast<FiniteTimeAction*>(a->clone()));
    return create(copies);
}

// ---- Spawn ------------------------------------------------------------------

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* a = new Spawn();
    float longest = 0.f;
    for (FiniteTimeAction* f : actions) {
        if (!f) continue;
        a->_actions.emplace_back(f);
        // The group lasts as long as its longest child, so children of 1 s and 2 s give 2 s rather
        // than 3.
        longest = std::max(longest, f->getDuration());
    }
    a->initWithDuration(longest);
    return autoreleased(a);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    for (auto& a : _actions) a->startWithTarget(target);
}

// Stops only the children still running; advance has stopped the finished ones. Before the first
// start _finished is empty, and the size check then skips every child.
void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (i < _finished.size() && !_finished[i]) _actions[i]->stop();
    }
    ActionInterval::stop();
}

// Gives every unfinished child the same full step, since they all run over the same stretch of
// time. A child that finishes is flagged before it is stopped, so a stop of the whole group from
// within that call does not stop it twice.
float Spawn::advance(float dt) {
    if (_done) return dt;
    _elapsed += dt;
    bool all = true;
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i]) continue;
        const float left = _actions[i]->advance(dt);
        // The group was stopped during the child's step, and Spawn::stop has already taken care of
        // the children.
        if (!_target) return -1.f;
        if (left >= 0.f) {
            _finished[i] = true;
            _actions[i]->stop();
        } else {
            all = false;
        }
    }
    if (!all) return -1.f;
    _done = true;
    // With a longest child of 2 s and 2.2 s elapsed, 0.2 is handed on. The floor of zero matters
    // because a negative result would tell the caller that the group is still running.
    return std::max(0.f, _elapsed - _duration);
}

void Spawn::update(float t) {
    const float want = t * _duration;
    if (want > _elapsed) advance(want - _elapsed);
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const auto& a : _actions) copies.push_back(static_cast<FiniteTimeAction*>(a->clone()));
    return create(copies);
}

// ---- Repeat / RepeatForever -------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    auto* a = new Repeat();
    a->_inner = action;
    a->_times = times;
    a->initWithDuration(action ? action->getDuration() * static_cast<float>(times) : 0.f);
    return autoreleased(a);
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _count = 0;
    // With zero repeats the inner action is never started, and advance finishes at once with the
    // whole step unused.
    if (_inner && _times > 0) _inner->startWithTarget(target);
}

void Repeat::stop() {
    // After the last cycle _count equals _times and the inner action is already stopped, so it is
    // left alone.
    if (_inner && _count < _times && !_inner->isDone()) _inner->stop();
    ActionInterval::stop();
}

// Plays as many cycles as fit in the step. With an inner action of 0.5 s, a step of 0.7 completes
// one cycle and puts 0.2 into the next.
float Repeat::advance(float dt) {
    if (_done) return dt;
    _elapsed += dt;
    float remaining = dt;
    while (_inner && _count < _times) {
        const float left = _inner->advance(remaining);
        if (!_target) return -1.f;
        if (left < 0.f) return -1.f;
        _inner->stop();
        ++_count;
        // Restarting makes the inner action read the node's state again, so a repeated MoveBy
        // continues from where the last cycle ended. No restart follows the final cycle.
        if (_count < _times) _inner->startWithTarget(_target);
        remaining = left;
        // A zero-length inner action repeats once per frame, not all at once.
        if (_inner->getDuration() <= 0.f && _count < _times) return -1.f;
    }
    _done = true;
    return remaining;
}

Repeat* Repeat::clone() const {
    return create(_inner ? static_cast<FiniteTimeAction*>(_inner->clone()) : nullptr, _times);
}

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    auto* a = new RepeatForever();
    a->_inner = action;
    // The stored duration is zero because there is no real length to report; a Sequence or Spawn
    // that contains this action therefore counts nothing for it.
    a->initWithDuration(0.f);
    return autoreleased(a);
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _count = 0;
    if (_inner) _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    // Unlike Repeat, no count is checked: advance restarts the inner action after each cycle, so
    // there is always one under way.
    if (_inner) _inner->stop();
    ActionInterval::stop();
}

// The result is negative on every path, so a Sequence never gets past this action. With no inner
// action it simply idles until it is removed.
float RepeatForever::advance(float dt) {
    if (!_inner) return -1.f;
    _elapsed += dt;
    float remaining = dt;
    // Bounded so that a tiny inner duration cannot stall the frame.
    for (int guard = 0; guard < 1000; ++guard) {
        const float left = _inner->advance(remaining);
        if (!_target) return -1.f;
        if (left < 0.f) return -1.f;
        _inner->stop();
        ++_count;
        _inner->startWithTarget(_target);
        if (_inner->getDuration() <= 0.f) return -1.f;
        remaining = left;
    }
    // Reached only when 1000 cycles fit in a single step; the time still left over is dropped.
    return -1.f;
}

RepeatForever* RepeatForever::clone() const {
    return create(_inner ? static_cast<FiniteTimeAction*>(_inner->clone()) : nullptr);
}

} // namespace engine
