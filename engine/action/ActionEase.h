/*
 * Declares wrappers that run an interval action along a curve instead of at constant speed.
 * ActionEase does the shared work and each subclass supplies ease(), which forwards to a free
 * function in the easing namespace.
 */
#pragma once
// Easings: reshape the progress of an inner action.
#include "engine/action/ActionInterval.h"

namespace engine {

class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return _inner.get(); }
    // Called by update() for t below 1 only; the result may leave the range 0 to 1.
    virtual float ease(float t) const = 0;
protected:
    bool initWithAction(ActionInterval* action);
    // Holds a reference, so the inner action lives as long as the ease.
    RefPtr<ActionInterval> _inner;
};

// Declarations only: a name listed here also needs its TM_DEFINE_EASE line, which supplies the
// bodies.
#define TM_DECLARE_EASE(Name)                                   \
    class Name : public ActionEase {                            \
    public:                                                     \
        static Name* create(ActionInterval* action);            \
        float ease(float t) const override;                     \
        Name* clone() const override;                           \
    };

TM_DECLARE_EASE(EaseBackOut)
TM_DECLARE_EASE(EaseBounceIn)
TM_DECLARE_EASE(EaseBounceOut)
TM_DECLARE_EASE(EaseBounceInOut)
TM_DECLARE_EASE(EaseSineIn)
TM_DECLARE_EASE(EaseSineOut)
TM_DECLARE_EASE(EaseSineInOut)

#undef TM_DECLARE_EASE

class EaseElasticOut : public ActionEase {
public:
    static EaseElasticOut* create(ActionInterval* action, float period = 0.3f);
    float ease(float t) const override;
    EaseElasticOut* clone() const override;
protected:
    // Stored as given; elasticOut() uses 0.3 in place of a zero or negative value.
    float _period = 0.3f;
};

// The easing curves on their own, for code that animates by hand.
namespace easing {
float backOut(float t);
float bounceOut(float t);
float bounceIn(float t);
float bounceInOut(float t);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
float elasticOut(float t, float period = 0.3f);
}

} // namespace engine
