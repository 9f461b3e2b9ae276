#pragma once
// The named-event bus.
//
// post() on the main thread calls the handlers observing the name right
// away, in the order they were registered. Handlers may observe, unobserve
// and post (nested posts run to completion inside the handler). A handler
// removed during a post is not called afterwards; one added during a post
// is called from the next post on. Observing the same name twice with the
// same target is ignored (the first handler stays).
//
// post() from any other thread queues the delivery to the main thread
// (MainThreadQueue). The bus retains the object right away, on the posting
// thread, and releases it on the main thread after delivery. Reference
// counts are not atomic, so such an object must be one the main thread
// cannot reach yet, and the poster must not touch its count afterwards. An
// object made on a worker for the post goes through postAdopting.
//
// observe/unobserve are main-thread only; the first observe marks the
// calling thread as the main thread, so posts from workers started before
// the first frame are queued too.
#include "engine/base/Ref.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class EventBus {
public:
    using Handler = std::function<void(Ref* object)>;

    static EventBus& getInstance();

    // Returns false when the target already observes the name.
    bool observe(void* target, const std::string& name, Handler handler);
    void unobserve(void* target, const std::string& name);
    void unobserveAll(void* target);
    bool isObserving(const void* target, const std::string& name) const;
    size_t observerCount(const std::string& name) const;

    void post(const std::string& name, Ref* object = nullptr);
    // Takes over one reference the caller holds (e.g. `new Integer(5)` on a
    // worker) and drops it on the main thread after delivery.
    void postAdopting(const std::string& name, Ref* object);
    // Drops every observer (tests start clean); a delivery under way calls no one else.
    void reset();

private:
    struct Observer {
        void* target = nullptr;
        std::string name;
        Handler handler;
        bool alive = true;
    };
    using ObserverPtr = std::shared_ptr<Observer>;

    void deliver(const std::string& name, Ref* object);

    std::vector<ObserverPtr> _observers;   // registration order
    bool _mainKnown = false;
};

} // namespace engine
