#pragma once
// Per-frame updates and interval / one-shot timers.
//
// Time rules: timers add up the frame's float dt; an interval timer fires at
// most once per frame, when its accumulated time reaches the interval, then
// restarts from 0 and hands the accumulated time to its callback. The first
// firing comes one interval (or the delay, when given) after scheduling.
// Whatever is scheduled during a frame first counts time in the next frame.
//
// Targets are plain pointers. Nodes pause their own target while they are
// not running; any other target (a manager, a data singleton) is never
// paused, so its timers always run.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

using SchedulerCallback = std::function<void(float)>;

class Scheduler {
public:
    static constexpr unsigned REPEAT_FOREVER = UINT_MAX - 1;
    // The action manager's per-frame update runs before every other update.
    static constexpr int PRIORITY_SYSTEM = INT_MIN;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // repeat: extra firings after the first (0 = fire once). Re-scheduling
    // an existing key of the same target changes its callback, interval,
    // repeat and delay and keeps the time accumulated so far.
    void schedule(SchedulerCallback callback, void* target, float interval, unsigned repeat,
                  float delay, bool paused, const std::string& key);
    void schedule(SchedulerCallback callback, void* target, float interval, bool paused,
                  const std::string& key);
    void scheduleOnce(SchedulerCallback callback, void* target, float delay, const std::string& key);
    // A timer that ignores pauseTarget and node cleanup: for objects that
    // must keep ticking while detached (it still ends with unschedule).
    void scheduleAlwaysRunning(SchedulerCallback callback, void* target, float interval,
                               unsigned repeat, float delay, const std::string& key);

    // One update per target; lower priorities first, equal priorities in
    // the order they were scheduled. Scheduling again replaces it.
    void scheduleUpdate(SchedulerCallback callback, void* target, int priority, bool paused);

    void unschedule(const std::string& key, void* target);
    void unscheduleUpdate(void* target);
    void unscheduleAllForTarget(void* target);
    // Everything of the target except always-running timers (node cleanup).
    void unscheduleAllPausableForTarget(void* target);
    void unscheduleAll();

    bool isScheduled(const std::string& key, void* target) const;
    bool isUpdateScheduled(void* target) const;

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    // True when the target has at least one timer or update and all of its
    // pausable ones are paused.
    bool isTargetPaused(void* target) const;

    // Marks the start of a frame: what is scheduled from here on (input
    // handlers, actions, updates, timers) first counts time next frame.
    void beginFrame();
    // One frame: per-frame updates in priority order, then timers in the
    // order they were scheduled.
    void update(float dt);

    size_t timerCount() const;

private:
    struct Timer {
        SchedulerCallback callback;
        SchedulerCallback pendingCallback;   // set while the callback runs
        void* target = nullptr;
        std::string key;
        float interval = 0.f;
        float delay = 0.f;
        bool inDelay = false;
        unsigned repeat = 0;
        unsigned timesFired = 0;
        float elapsed = 0.f;
        bool paused = false;
        bool alwaysRunning = false;
        bool dead = false;
        bool firing = false;
        uint64_t epoch = 0;
        unsigned generation = 0;
    };
    struct UpdateEntry {
        SchedulerCallback callback;
        void* target = nullptr;
        int priority = 0;
        uint64_t order = 0;
        bool paused = false;
        bool dead = false;
        bool running = false;
        uint64_t epoch = 0;
    };

    void addTimer(SchedulerCallback callback, void* target, float interval, unsigned repeat,
                  float delay, bool paused, bool always, const std::string& key);
    std::shared_ptr<Timer> findTimer(const std::string& key, void* target) const;
    void killTimer(const std::shared_ptr<Timer>& t);
    void compact();

    std::vector<std::shared_ptr<Timer>> _timers;          // scheduling order
    std::unordered_map<void*, std::vector<std::shared_ptr<Timer>>> _timersByTarget;
    std::vector<std::shared_ptr<UpdateEntry>> _updates;   // sorted by priority, order
    std::unordered_map<void*, std::shared_ptr<UpdateEntry>> _updateByTarget;
    uint64_t _epoch = 1;
    uint64_t _updateOrder = 0;
    bool _frameBegun = false;
    bool _updating = false;
    bool _needsCompact = false;
};

} // namespace engine
