#pragma once
// Hands work from other threads to the main thread. The director drains the
// queue once per frame, in the delivery phase; the engine's worker threads
// (HTTP client, package updater, event posts) deliver through it.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    static MainThreadQueue& getInstance();

    // Any thread.
    void post(std::function<void()> task);
    // Main thread: runs what was queued before the call, in order. Tasks
    // posted while running wait for the next drain. Returns how many ran.
    size_t drain();
    size_t pending() const;

    // The main thread is the one that first drained (or called markMainThread).
    void markMainThread();
    bool isMainThread() const;

private:
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _tasks;
    std::thread::id _mainId;
    bool _haveMain = false;
};

} // namespace engine
