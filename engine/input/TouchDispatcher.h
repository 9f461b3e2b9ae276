#pragma once
// Targeted touch dispatch, one touch at a time, in design coordinates.
#include "engine/base/Types.h"

#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct Touch {
    int id = 0;
    Vec2 location;          // design coordinates
    Vec2 previousLocation;
    Vec2 startLocation;
    Vec2 getLocation() const { return location; }
    Vec2 getPreviousLocation() const { return previousLocation; }
    Vec2 getStartLocation() const { return startLocation; }
};

class TouchDelegate {
public:
    virtual ~TouchDelegate();
    // Return true to claim the touch: later phases then reach this delegate.
    virtual bool onTouchBegan(Touch* touch) = 0;
    virtual void onTouchMoved(Touch* touch) {}
    virtual void onTouchEnded(Touch* touch) {}
    virtual void onTouchCancelled(Touch* touch) {}
};

class TouchDispatcher {
public:
    static TouchDispatcher& getInstance();

    void addTargetedDelegate(TouchDelegate* delegate, int priority, bool swallowsTouches);
    void removeDelegate(TouchDelegate* delegate);
    void removeAllDelegates();
    bool hasDelegate(const TouchDelegate* delegate) const;

    // Queued input, handled in the director's input phase.
    void queueTouch(TouchPhase phase, const Vec2& designPoint);
    void processQueued();

    // Immediate dispatch (the input phase calls this for each queued touch).
    void dispatch(TouchPhase phase, const Vec2& designPoint);

private:
    struct Queued {
        TouchPhase phase;
        Vec2 point;
    };
    std::vector<Queued> _queue;
};

} // namespace engine
