#pragma once
// Targeted touch dispatch, one touch at a time, in design coordinates.
//
// Order: lower priority numbers first; among equal priorities the delegate
// registered most recently goes first. On began each delegate is asked in
// that order; a claim (true) records it, and a claim by a swallowing
// delegate hides the touch from every delegate after it. Moved, ended and
// cancelled reach only the claimants, in the order they claimed.
//
// Registration changes made while a touch is being dispatched are safe: a
// removed delegate gets nothing more, a new one joins from the next touch.
#include "engine/base/Types.h"

#include <memory>
#include <mutex>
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
    Vec2 getDelta() const { return location - previousLocation; }
    int getId() const { return id; }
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

    // Registering a delegate that is already registered changes nothing.
    void addTargetedDelegate(TouchDelegate* delegate, int priority, bool swallowsTouches);
    void removeDelegate(TouchDelegate* delegate);
    void removeAllDelegates();
    bool hasDelegate(const TouchDelegate* delegate) const;
    // Moves a registered delegate to another priority; it keeps its place
    // among equals (its registration age). Returns false when not registered.
    bool setPriority(TouchDelegate* delegate, int priority);
    size_t delegateCount() const;

    // Queued input, handled in the director's input phase. queueTouch may be
    // called from any thread; processQueued runs on the main thread.
    void queueTouch(TouchPhase phase, const Vec2& designPoint);
    void processQueued();
    size_t queuedCount() const;

    // Immediate dispatch (the input phase calls this for each queued touch).
    // A dispatch started from inside a handler runs after the current one.
    void dispatch(TouchPhase phase, const Vec2& designPoint);

    // The touch in progress, if any (between began and ended/cancelled).
    bool hasActiveTouch() const { return _active; }
    const Touch& currentTouch() const { return _touch; }
    // Sends cancelled to the claimants of the touch in progress and ends it.
    void cancelActiveTouch();

private:
    struct Queued {
        TouchPhase phase;
        Vec2 point;
    };
    struct Entry {
        TouchDelegate* delegate = nullptr;
        int priority = 0;
        bool swallows = false;
        unsigned long long order = 0;   // registration age, larger = newer
        bool alive = true;
    };
    using EntryPtr = std::shared_ptr<Entry>;

    void sortEntries();
    void dispatchNow(TouchPhase phase, const Vec2& point);
    void deliverToClaimants(TouchPhase phase);

    mutable std::mutex _queueMutex;
    std::vector<Queued> _queue;

    std::vector<EntryPtr> _entries;     // kept sorted in dispatch order
    std::vector<EntryPtr> _claimants;   // of the touch in progress
    unsigned long long _nextOrder = 0;

    Touch _touch;
    bool _active = false;
    int _nextTouchId = 0;
    bool _dispatching = false;
    std::vector<Queued> _nested;        // dispatches requested by handlers
};

} // namespace engine
