/*
 * Delivers named events to registered handlers on the main thread. A post made there runs the
 * handlers before it returns, while one from another thread is queued and delivered later. The
 * observer list has no lock, so observing and unobserving belong on the main thread as well. Each
 * observer carries an alive flag, which lets a delivery in progress notice removals.
 */
#include "engine/base/EventBus.h"

#include "engine/base/MainThread.h"

#include <algorithm>

namespace engine {

EventBus& EventBus::getInstance() {
    static EventBus* bus = new EventBus();
    return *bus;
}

bool EventBus::observe(void* target, const std::string& name, Handler handler) {
    if (!_mainKnown) {
        // Observing happens on the main thread. Worker threads start before
        // the first frame drains the main-thread queue; without this their
        // posts would look like main-thread posts and run on the worker.
        MainThreadQueue::getInstance().markMainThread();
        _mainKnown = true;
    }
    // One handler per target and name: a second registration is refused and the first handler
    // stays in place.
    if (!handler || isObserving(target, name)) return false;
    auto o = std::make_shared<Observer>();
    o->target = target;
    o->name = name;
    o->handler = std::move(handler);
    _observers.push_back(std::move(o));
    return true;
}

void EventBus::unobserve(void* target, const std::string& name) {
    _observers.erase(std::remove_if(_observers.begin(), _observers.end(),
                                    [&](const ObserverPtr& o) {
                                        if (o->target != target || o->name != name) return false;
                                        // Erasing is not enough, because a running deliver holds
                                        // its own copy of the list; the flag keeps it from calling
                                        // this observer later in the same pass.
                                        o->alive = false;
                                        return true;
                                    }),
                     _observers.end());
}

void EventBus::unobserveAll(void* target) {
    _observers.erase(std::remove_if(_observers.begin(), _observers.end(),
                                    [&](const ObserverPtr& o) {
                                        if (o->target != target) return false;
                                        o->alive = false;
                                        return true;
                                    }),
                     _observers.end());
}

bool EventBus::isObserving(const void* target, const std::string& name) const {
    return std::any_of(_observers.begin(), _observers.end(), [&](const ObserverPtr& o) {
        return o->target == target && o->name == name;
    });
}

size_t EventBus::observerCount(const std::string& name) const {
    return static_cast<size_t>(std::count_if(_observers.begin(), _observers.end(),
                                             [&](const ObserverPtr& o) { return o->name == name; }));
}

void EventBus::post(const std::string& name, Ref* object) {
    if (!MainThreadQueue::getInstance().isMainThread()) {
        // The lambda captures a plain pointer, so this reference keeps the object alive until the
        // queued call releases it. Observers are matched at delivery, not at the time of posting.
        if (object) object->retain();
        MainThreadQueue::getInstance().post([this, name, object]() {
            deliver(name, object);
            if (object) object->release();
        });
        return;
    }
    // Keep the object alive even if a handler drops the last other reference.
    RefPtr<Ref> keep(object);
    deliver(name, object);
}

// Takes over the caller's reference instead of adding one. An object whose only reference is
// passed in is destroyed after delivery unless a handler retained it, so the caller must not use
// it afterwards.
void EventBus::postAdopting(const std::string& name, Ref* object) {
    if (!MainThreadQueue::getInstance().isMainThread()) {
        MainThreadQueue::getInstance().post([this, name, object]() {
            deliver(name, object);
            if (object) object->release();
        });
        return;
    }
    RefPtr<Ref> keep = adoptRef(object);
    deliver(name, object);
}

void EventBus::reset() {
    for (const auto& o : _observers) o->alive = false;
    _observers.clear();
}

void EventBus::deliver(const std::string& name, Ref* object) {
    // Handlers may change _observers, so the matches are collected first. An observer added during
    // delivery gets the next event, not this one.
    std::vector<ObserverPtr> matching;
    for (const auto& o : _observers) {
        if (o->name == name) matching.push_back(o);
    }
    for (const auto& o : matching) {
        // Copies of the entries keep each handler alive while it runs, even
        // when it unobserves itself.
        if (o->alive) o->handler(object);
    }
}

} // namespace engine
