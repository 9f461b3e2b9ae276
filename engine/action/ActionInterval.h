/*
 * Declares the timed actions as small classes that differ mainly in what they capture at the start
 * and what update writes. JumpTo, ScaleBy, FadeIn and FadeOut reuse their parent's update and only
 * change how its inputs are prepared. The four containers override advance and stop as well,
 * because they must start, step and stop their children in matching pairs. An action object holds
 * the state of one run on one node, so running the same animation on a second node takes a clone.
 */
#pragma once
// Actions spread over time, and the containers that combine actions.
#include "engine/action/Action.h"
#include "engine/base/Types.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace engine {

// Ends at a fixed position wherever the node starts; _start is filled in anew at each start.
class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* clone() const override;
protected:
    Vec2 _end, _start;
};

// Moves by an offset from wherever the node is at the start, so running it twice moves the node
// twice as far.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;
protected:
    Vec2 _delta, _start;
};

// Moves by _delta along a straight line with _jumps equal arcs added to y. A positive _height adds
// to y and a negative one subtracts from it.
class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    JumpBy* clone() const override;
protected:
    Vec2 _delta, _start;
    float _height = 0.f;
    int _jumps = 1;
};

// Jumps to a fixed position. The inherited _delta has no meaning until startWithTarget has derived
// it from _endPosition.
class JumpTo : public JumpBy {
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    void startWithTarget(Node* target) override;
    JumpTo* clone() const override;
protected:
    Vec2 _endPosition;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;
protected:
    float _endX = 1.f, _endY = 1.f, _startX = 1.f, _startY = 1.f;
};

// Multiplies the scale found at the start. The inherited _endX and _endY are results of
// startWithTarget here, not settings.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override;
protected:
    float _byX = 1.f, _byY = 1.f;
};

// Turns the short way round to the angle (degrees, clockwise).
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float angle);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override;
protected:
    // _distance is the signed turn, between -180 and 180, that update spreads over the duration.
    float _end = 0.f, _start = 0.f, _distance = 0.f;
};

// Turns by the full signed amount with no shortening: a delta of 720 makes two whole turns, where
// RotateTo would pick the shortest way.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override;
protected:
    float _delta = 0.f, _start = 0.f;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;
protected:
    uint8_t _to = 255, _from = 255;
};

// Fades up from the node's current opacity, not from zero, so a node that is already opaque shows
// no change. Set the opacity to 0 beforehand for a full fade.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
};

// Has no start or update code of its own and changes nothing on the node; it just takes up time,
// for example between two steps of a Sequence.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
};

// One action after the other; the time left when one completes goes to the
// next within the same frame.
class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    // create(a, b, c); a trailing nullptr is accepted and ignored.
    template <class... A>
    static Sequence* create(FiniteTimeAction* first, A... rest) {
        // A null in any place, not only the last, is skipped by the vector overload.
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(rest)...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    float advance(float dt) override;
    void update(float t) override;   // forward only
    Sequence* clone() const override;
    size_t size() const { return _actions.size(); }
protected:
    std::vector<RefPtr<FiniteTimeAction>> _actions;
    // Index of the current child; equal to the number of children once all have finished.
    size_t _index = 0;
    // True between the current child's start and its stop, which keeps a child that spans several
    // frames from being started again.
    bool _currentStarted = false;
};

// All actions at once; done when the longest is.
class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    // create(a, b, c); a trailing nullptr is accepted and ignored.
    template <class... A>
    static Spawn* create(FiniteTimeAction* first, A... rest) {
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(rest)...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    float advance(float dt) override;
    void update(float t) override;   // forward only
    Spawn* clone() const override;
protected:
    std::vector<RefPtr<FiniteTimeAction>> _actions;
    // One flag per child, in the same order as _actions, and sized only in startWithTarget;
    // advance indexes it without a check, so a start must come first.
    std::vector<bool> _finished;
};

// Plays one inner action a fixed number of times, reusing the same object and restarting it for
// each cycle.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    float advance(float dt) override;
    Repeat* clone() const override;
    unsigned completedCycles() const { return _count; }
protected:
    RefPtr<FiniteTimeAction> _inner;
    unsigned _times = 1;
    // Cycles finished in the current run; it goes back to zero on each start.
    unsigned _count = 0;
};

// Never done; a zero-length inner action runs once per frame.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(FiniteTimeAction* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    float advance(float dt) override;
    // ActionManager drops actions that report done, so this one stays until it is removed
    // explicitly.
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;
    unsigned completedCycles() const { return _count; }
protected:
    RefPtr<FiniteTimeAction> _inner;
    unsigned _count = 0;
};

} // namespace engine
