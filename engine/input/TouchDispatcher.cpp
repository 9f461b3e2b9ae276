#include "engine/input/TouchDispatcher.h"

namespace engine {

TouchDelegate::~TouchDelegate() {
    TouchDispatcher::getInstance().removeDelegate(this);
}

TouchDispatcher& TouchDispatcher::getInstance() {
    static TouchDispatcher* d = new TouchDispatcher();
    return *d;
}

// Placeholder bodies; the full dispatcher replaces them.
void TouchDispatcher::addTargetedDelegate(TouchDelegate*, int, bool) {}
void TouchDispatcher::removeDelegate(TouchDelegate*) {}
void TouchDispatcher::removeAllDelegates() {}
bool TouchDispatcher::hasDelegate(const TouchDelegate*) const { return false; }

void TouchDispatcher::queueTouch(TouchPhase phase, const Vec2& designPoint) {
    _queue.push_back({phase, designPoint});
}

void TouchDispatcher::processQueued() {
    std::vector<Queued> q;
    q.swap(_queue);
    for (const auto& t : q) dispatch(t.phase, t.point);
}

void TouchDispatcher::dispatch(TouchPhase, const Vec2&) {}

} // namespace engine
