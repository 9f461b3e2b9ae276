/*
 * Collects tasks under a mutex and runs them on the thread that calls drain; the first drain
 * records that thread as the main one unless one was marked before.
 */
#include "engine/base/MainThread.h"

namespace engine {

MainThreadQueue& MainThreadQueue::getInstance() {
    static MainThreadQueue* q = new MainThreadQueue();
    return *q;
}

void MainThreadQueue::post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(_mutex);
    _tasks.push_back(std::move(task));
}

size_t MainThreadQueue::drain() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_haveMain) {
            _mainId = std::this_thread::get_id();
            _haveMain = true;
        }
        // Taking the whole batch out lets the tasks run without the lock, so they can post again
        // without a deadlock.
        tasks.swap(_tasks);
    }
    for (auto& t : tasks) {
        t();
    }
    return tasks.size();
}

size_t MainThreadQueue::pending() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _tasks.size();
}

void MainThreadQueue::markMainThread() {
    std::lock_guard<std::mutex> lock(_mutex);
    _mainId = std::this_thread::get_id();
    _haveMain = true;
}

bool MainThreadQueue::isMainThread() const {
    std::lock_guard<std::mutex> lock(_mutex);
    // Until a main thread is known, every thread counts as it.
    return !_haveMain || _mainId == std::this_thread::get_id();
}

} // namespace engine
