#pragma once
// Actions change a node over time. The action manager steps them once per
// frame in the action phase; an action created with create() is owned by
// the manager once run.
#include "engine/base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    // Binds the action to its target and resets its progress.
    virtual void startWithTarget(Node* target);
    // Called when the action completes or is stopped while running.
    virtual void stop();
    virtual bool isDone() const { return _done; }
    // One frame of dt seconds.
    virtual void step(float dt);
    // Progress in [0, 1] (easings may overshoot).
    virtual void update(float t) {}
    virtual Action* clone() const = 0;   // autoreleased copy, not started

    Node* getTarget() const { return _target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Action() = default;
    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;
    bool _done = false;
};

// An action with a known length.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    void setDuration(float d) { _duration = d; }

    void step(float dt) override { advance(dt); }
    // Moves the action forward by dt. Returns the part of dt left over when
    // the action completed during this call, or a negative value while it
    // is still running. Containers use it to start the next action with
    // the rest of the frame's time.
    virtual float advance(float dt) = 0;

protected:
    float _duration = 0.f;
};

// Spread over a duration; a zero duration completes on the first step.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    float advance(float dt) override;
    float getElapsed() const { return _elapsed; }

protected:
    void initWithDuration(float d) { _duration = d > 0.f ? d : 0.f; }
    float _elapsed = 0.f;
};

// Happens at once, on the first step after it starts.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    float advance(float dt) override;
    // The instant's effect.
    virtual void execute() = 0;
};

} // namespace engine
