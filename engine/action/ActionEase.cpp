/*
 * Bends the progress of a wrapped action through a curve. The wrapper keeps the time itself: its
 * inherited advance() calls update(), which maps the linear fraction through ease() and hands the
 * result to the inner action's update(). The inner action is started and stopped along with the
 * wrapper, but its own clock is not advanced here. The curves are plain functions without state.
 */
#include "engine/action/ActionEase.h"

#include <cmath>

namespace engine {

namespace easing {

namespace {
constexpr float kPi = 3.14159265358979323846f;
}

float backOut(float t) {
    // Sets how far the curve passes its goal: the peak is about 1.1, near t = 0.58, before it
    // settles at 1.
    const float overshoot = 1.70158f;
    t -= 1.f;
    return t * t * ((overshoot + 1.f) * t + overshoot) + 1.f;
}

float bounceOut(float t) {
    // Four parabolas that meet at height 1. Since 7.5625 is 2.75 squared, this one reaches 1 at t
    // = 1/2.75; each later one is centred on its subtracted offset and dips to its added constant,
    // first 0.75, then 0.9375, then 0.984375.
    if (t < 1.f / 2.75f) return 7.5625f * t * t;
    if (t < 2.f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

float bounceIn(float t) { return 1.f - bounceOut(1.f - t); }

float bounceInOut(float t) {
    if (t < 0.5f) return bounceIn(t * 2.f) * 0.5f;
    return bounceOut(t * 2.f - 1.f) * 0.5f + 0.5f;
}

float sineIn(float t) { return 1.f - std::cos(t * kPi * 0.5f); }
float sineOut(float t) { return std::sin(t * kPi * 0.5f); }
float sineInOut(float t) { return -0.5f * (std::cos(kPi * t) - 1.f); }

float elasticOut(float t, float period) {
    // The ends are returned exactly: with period 0.3 the formula would still be about 0.0005 above
    // 1 at t = 1.
    if (t <= 0.f || t >= 1.f) return t <= 0.f ? 0.f : 1.f;
    // Also keeps the divisions by period below away from zero.
    if (period <= 0.f) period = 0.3f;
    // A quarter-period shift makes the sine -1 at t = 0, so the curve starts at 0.
    const float s = period / 4.f;
    return std::pow(2.f, -10.f * t) * std::sin((t - s) * kPi * 2.f / period) + 1.f;
}

} // namespace easing

bool ActionEase::initWithAction(ActionInterval* action) {
    // With null, _inner stays empty and the duration 0, and update() does nothing.
    if (!action) return false;
    _inner = action;
    initWithDuration(action->getDuration());
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The inner action needs the target before update() reaches it.
    if (_inner) _inner->startWithTarget(target);
}

void ActionEase::stop() {
    if (_inner) _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    if (!_inner) return;
    // The end is exact whatever the curve does in between.
    _inner->update(t >= 1.f ? 1.f : ease(t));
}

// clone() copies the inner action too, so the two eases do not share progress. The cast is needed
// because clone() is declared to return Action*.
#define TM_DEFINE_EASE(Name, fn)                          \
    Name* Name::create(ActionInterval* action) {          \
        auto* e = new Name();                             \
        e->initWithAction(action);                        \
        e->autorelease();                                 \
        return e;                                         \
    }                                                     \
    float Name::ease(float t) const { return fn(t); }     \
    Name* Name::clone() const {                           \
        return create(_inner ? static_cast<ActionInterval*>(_inner->clone()) : nullptr); \
    }

TM_DEFINE_EASE(EaseBackOut, easing::backOut)
TM_DEFINE_EASE(EaseBounceIn, easing::bounceIn)
TM_DEFINE_EASE(EaseBounceOut, easing::bounceOut)
TM_DEFINE_EASE(EaseBounceInOut, easing::bounceInOut)
TM_DEFINE_EASE(EaseSineIn, easing::sineIn)
TM_DEFINE_EASE(EaseSineOut, easing::sineOut)
TM_DEFINE_EASE(EaseSineInOut, easing::sineInOut)

#undef TM_DEFINE_EASE

EaseElasticOut* EaseElasticOut::create(ActionInterval* action, float period) {
    auto* e = new EaseElasticOut();
    e->initWithAction(action);
    // Not part of initWithAction(), so clone() has to pass the period on itself.
    e->_period = period;
    e->autorelease();
    return e;
}
float EaseElasticOut::ease(float t) const { return easing::elasticOut(t, _period); }
EaseElasticOut* EaseElasticOut::clone() const {
    return create(_inner ? static_cast<ActionInterval*>(_inner->clone()) : nullptr, _period);
}

} // namespace engine
