#include "engine/input/TouchDispatcher.h"

#include "engine/base/Log.h"

#include <algorithm>

namespace engine {

TouchDelegate::~TouchDelegate() {
    TouchDispatcher::getInstance().removeDelegate(this);
}

TouchDispatcher& TouchDispatcher::getInstance() {
    static TouchDispatcher* d = new TouchDispatcher();
    return *d;
}

void TouchDispatcher::sortEntries() {
    std::stable_sort(_entries.begin(), _entries.end(), [](const EntryPtr& a, const EntryPtr& b) {
        if (a->priority != b->priority) return a->priority < b->priority;
        return a->order > b->order;
    });
}

void TouchDispatcher::addTargetedDelegate(TouchDelegate* delegate, int priority, bool swallowsTouches) {
    if (!delegate || hasDelegate(delegate)) return;
    auto e = std::make_shared<Entry>();
    e->delegate = delegate;
    e->priority = priority;
    e->swallows = swallowsTouches;
    e->order = ++_nextOrder;
    _entries.push_back(std::move(e));
    sortEntries();
}

void TouchDispatcher::removeDelegate(TouchDelegate* delegate) {
    if (!delegate) return;
    auto dead = [delegate](const EntryPtr& e) {
        if (e->delegate != delegate) return false;
        e->alive = false;
        return true;
    };
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(), dead), _entries.end());
    _claimants.erase(std::remove_if(_claimants.begin(), _claimants.end(),
                                    [delegate](const EntryPtr& e) { return e->delegate == delegate; }),
                     _claimants.end());
}

void TouchDispatcher::removeAllDelegates() {
    for (auto& e : _entries) e->alive = false;
    _entries.clear();
    _claimants.clear();
}

bool TouchDispatcher::hasDelegate(const TouchDelegate* delegate) const {
    return std::any_of(_entries.begin(), _entries.end(),
                       [delegate](const EntryPtr& e) { return e->delegate == delegate; });
}

bool TouchDispatcher::setPriority(TouchDelegate* delegate, int priority) {
    for (auto& e : _entries) {
        if (e->delegate == delegate) {
            e->priority = priority;
            sortEntries();
            return true;
        }
    }
    return false;
}

size_t TouchDispatcher::delegateCount() const {
    return _entries.size();
}

void TouchDispatcher::queueTouch(TouchPhase phase, const Vec2& designPoint) {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.push_back({phase, designPoint});
}

size_t TouchDispatcher::queuedCount() const {
    std::lock_guard<std::mutex> lock(_queueMutex);
    return _queue.size();
}

void TouchDispatcher::processQueued() {
    std::vector<Queued> q;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        q.swap(_queue);
    }
    for (const auto& t : q) dispatch(t.phase, t.point);
}

void TouchDispatcher::dispatch(TouchPhase phase, const Vec2& designPoint) {
    if (_dispatching) {
        _nested.push_back({phase, designPoint});
        return;
    }
    _dispatching = true;
    dispatchNow(phase, designPoint);
    // Handlers may have asked for more; run them in order, each to the end.
    for (size_t i = 0; i < _nested.size(); ++i) {
        Queued next = _nested[i];
        dispatchNow(next.phase, next.point);
    }
    _nested.clear();
    _dispatching = false;
}

void TouchDispatcher::deliverToClaimants(TouchPhase phase) {
    const bool last = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
    // A copy: handlers may register or remove delegates while we walk. The
    // last phase closes the touch first, so a handler that cancels it (or
    // asks whether one is active) finds nothing left to cancel.
    std::vector<EntryPtr> claimants = _claimants;
    if (last) {
        _claimants.clear();
        _active = false;
    }
    for (const auto& e : claimants) {
        if (!last && !_active) return;   // cancelled from a moved handler
        if (!e->alive) continue;
        switch (phase) {
        case TouchPhase::Moved: e->delegate->onTouchMoved(&_touch); break;
        case TouchPhase::Ended: e->delegate->onTouchEnded(&_touch); break;
        case TouchPhase::Cancelled: e->delegate->onTouchCancelled(&_touch); break;
        case TouchPhase::Began: break;
        }
    }
}

void TouchDispatcher::cancelActiveTouch() {
    if (!_active) return;
    deliverToClaimants(TouchPhase::Cancelled);
}

void TouchDispatcher::dispatchNow(TouchPhase phase, const Vec2& point) {
    if (phase == TouchPhase::Began) {
        if (_active) {
            // The end of the previous touch never arrived; close it for the
            // claimants instead of leaving them waiting.
            log("TouchDispatcher: touch %d began again before it ended; cancelling it", _touch.id);
            cancelActiveTouch();
        }
        _touch = Touch();
        _touch.id = ++_nextTouchId;
        _touch.location = _touch.previousLocation = _touch.startLocation = point;
        _active = true;
        const int id = _touch.id;
        _claimants.clear();
        std::vector<EntryPtr> targets = _entries;
        for (const auto& e : targets) {
            if (!e->alive) continue;
            bool claimed = e->delegate->onTouchBegan(&_touch);
            if (!_active || _touch.id != id) return;   // cancelled from a handler
            if (!claimed) continue;
            // A delegate that removed itself while claiming (a panel closing
            // on began) gets nothing more, but its swallow still holds.
            if (e->alive) _claimants.push_back(e);
            if (e->swallows) break;
        }
        if (_claimants.empty()) _active = false;
        return;
    }

    // Moved/ended/cancelled without a touch in progress: nobody claimed it.
    if (!_active) return;
    _touch.previousLocation = _touch.location;
    _touch.location = point;
    deliverToClaimants(phase);
}

} // namespace engine
