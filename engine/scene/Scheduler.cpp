/*
 * Keeps timers and per-frame updates in ordered lists that update() walks, plus an index by target
 * for lookup, pausing and removal. Adding puts an entry in both. Removing marks it dead and takes
 * it out of the index at once, but the list holds it until compact() runs after a walk, so
 * positions stay valid while callbacks schedule or unschedule. Entries carry the epoch they were
 * made in, and a walk skips those of its own epoch. A frame is beginFrame() and then update();
 * without beginFrame(), update() advances the epoch itself.
 */
#include "engine/scene/Scheduler.h"

#include <algorithm>

namespace engine {

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::schedule(SchedulerCallback callback, void* target, float interval, unsigned repeat,
                         float delay, bool paused, const std::string& key) {
    addTimer(std::move(callback), target, interval, repeat, delay, paused, false, key);
}

void Scheduler::schedule(SchedulerCallback callback, void* target, float interval, bool paused,
                         const std::string& key) {
    addTimer(std::move(callback), target, interval, REPEAT_FOREVER, 0.f, paused, false, key);
}

// The delay serves as the whole wait: repeat 0 ends the timer after its first firing, so the
// interval of 0 is never waited for. With a delay of 0 it fires in the first update that counts
// it.
void Scheduler::scheduleOnce(SchedulerCallback callback, void* target, float delay,
                             const std::string& key) {
    addTimer(std::move(callback), target, 0.f, 0, delay, false, false, key);
}

void Scheduler::scheduleAlwaysRunning(SchedulerCallback callback, void* target, float interval,
                                      unsigned repeat, float delay, const std::string& key) {
    addTimer(std::move(callback), target, interval, repeat, delay, false, true, key);
}

void Scheduler::addTimer(SchedulerCallback callback, void* target, float interval, unsigned repeat,
                         float delay, bool paused, bool always, const std::string& key) {
    if (!callback) return;
    if (interval < 0.f) interval = 0.f;
    if (delay < 0.f) delay = 0.f;
    if (auto t = findTimer(key, target)) {
        // Same key again: new settings, accumulated time kept.
        if (t->firing) {
            // Assigning to a std::function while it runs would destroy the captures it is still
            // using, so the new callback waits here and update() moves it in after the call
            // returns.
            t->pendingCallback = std::move(callback);
        } else {
            t->callback = std::move(callback);
        }
        // Elapsed time and, for a pausable timer, the paused flag stay as they were. A timer with
        // 0.8 s gathered that is re-armed to 0.5 s without delay is due at its next counted
        // update.
        t->interval = interval;
        t->delay = delay;
        t->inDelay = delay > 0.f;
        t->repeat = repeat;
        t->timesFired = 0;
        t->alwaysRunning = always;
        if (always) t->paused = false;
        // Tells update() that the settings changed during the callback, so that firing is not
        // counted against the new repeat.
        ++t->generation;
        return;
    }
    auto t = std::make_shared<Timer>();
    t->callback = std::move(callback);
    t->target = target;
    t->key = key;
    t->interval = interval;
    t->delay = delay;
    t->inDelay = delay > 0.f;
    t->repeat = repeat;
    t->paused = always ? false : paused;
    t->alwaysRunning = always;
    t->epoch = _epoch;
    _timers.push_back(t);
    _timersByTarget[target].push_back(t);
}

std::shared_ptr<Scheduler::Timer> Scheduler::findTimer(const std::string& key, void* target) const {
    auto it = _timersByTarget.find(target);
    if (it == _timersByTarget.end()) return nullptr;
    for (const auto& t : it->second) {
        if (!t->dead && t->key == key) return t;
    }
    return nullptr;
}

void Scheduler::killTimer(const std::shared_ptr<Timer>& t) {
    if (t->dead) return;
    t->dead = true;
    // Let go of what the callback holds now, unless it is running.
    if (!t->firing) {
        t->callback = nullptr;
        t->pendingCallback = nullptr;
    }
    // The index holds live timers only, and a target without timers has no entry. Callers pass
    // their own copy of the pointer, because a reference into this vector would be shifted while
    // remove() compares against it.
    auto it = _timersByTarget.find(t->target);
    if (it != _timersByTarget.end()) {
        auto& v = it->second;
        v.erase(std::remove(v.begin(), v.end(), t), v.end());
        if (v.empty()) _timersByTarget.erase(it);
    }
    // Dropped from the lists after the next frame's walk.
    _needsCompact = true;
}

void Scheduler::scheduleUpdate(SchedulerCallback callback, void* target, int priority, bool paused) {
    if (!callback) return;
    unscheduleUpdate(target);
    auto e = std::make_shared<UpdateEntry>();
    e->callback = std::move(callback);
    e->target = target;
    e->priority = priority;
    e->order = ++_updateOrder;
    e->paused = paused;
    e->epoch = _epoch;
    // upper_bound lands behind entries of equal priority, which keeps them in scheduling order. A
    // replaced update therefore moves to the end of its priority group.
    auto pos = std::upper_bound(_updates.begin(), _updates.end(), e,
                                [](const std::shared_ptr<UpdateEntry>& a,
                                   const std::shared_ptr<UpdateEntry>& b) { return a->priority < b->priority; });
    if (_updating) {
        // Keep indexes of the walk stable: a fresh entry does not run this
        // frame anyway, so append and sort once the walk is over.
        _updates.push_back(e);
        _needsCompact = true;
    } else {
        _updates.insert(pos, e);
    }
    _updateByTarget[target] = e;
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (auto t = findTimer(key, target)) killTimer(t);
}

void Scheduler::unscheduleUpdate(void* target) {
    auto it = _updateByTarget.find(target);
    if (it == _updateByTarget.end()) return;
    it->second->dead = true;
    if (!it->second->running) it->second->callback = nullptr;
    _updateByTarget.erase(it);
    // Dropped from the lists after the next frame's walk.
    _needsCompact = true;
}

void Scheduler::unscheduleAllForTarget(void* target) {
    unscheduleUpdate(target);
    auto it = _timersByTarget.find(target);
    if (it == _timersByTarget.end()) return;
    // Works on a copy, since killTimer() erases from the indexed vector and removes the map entry
    // along with the last timer.
    auto timers = it->second;
    for (auto& t : timers) killTimer(t);
}

void Scheduler::unscheduleAllPausableForTarget(void* target) {
    unscheduleUpdate(target);
    auto it = _timersByTarget.find(target);
    if (it == _timersByTarget.end()) return;
    auto timers = it->second;
    for (auto& t : timers) {
        if (!t->alwaysRunning) killTimer(t);
    }
}

void Scheduler::unscheduleAll() {
    for (auto& t : _timers) {
        t->dead = true;
        if (!t->firing) t->callback = t->pendingCallback = nullptr;
    }
    for (auto& u : _updates) {
        u->dead = true;
        if (!u->running) u->callback = nullptr;
    }
    // Clearing both maps makes lookups miss at once, even when this is called from a callback and
    // the lists still hold the dead entries.
    _timersByTarget.clear();
    _updateByTarget.clear();
    // Dropped from the lists after the next frame's walk.
    _needsCompact = true;
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    return findTimer(key, target) != nullptr;
}

bool Scheduler::isUpdateScheduled(void* target) const {
    return _updateByTarget.count(target) != 0;
}

void Scheduler::pauseTarget(void* target) {
    auto u = _updateByTarget.find(target);
    if (u != _updateByTarget.end()) u->second->paused = true;
    auto it = _timersByTarget.find(target);
    if (it == _timersByTarget.end()) return;
    for (auto& t : it->second) {
        if (!t->alwaysRunning) t->paused = true;
    }
}

void Scheduler::resumeTarget(void* target) {
    auto u = _updateByTarget.find(target);
    if (u != _updateByTarget.end()) u->second->paused = false;
    auto it = _timersByTarget.find(target);
    if (it == _timersByTarget.end()) return;
    for (auto& t : it->second) t->paused = false;
}

// A single unpaused update or pausable timer decides for false. Always-running timers are passed
// over, so a target that has nothing else also gives false.
bool Scheduler::isTargetPaused(void* target) const {
    bool any = false;
    auto u = _updateByTarget.find(target);
    if (u != _updateByTarget.end()) {
        if (!u->second->paused) return false;
        any = true;
    }
    auto it = _timersByTarget.find(target);
    if (it != _timersByTarget.end()) {
        for (const auto& t : it->second) {
            if (t->alwaysRunning) continue;
            if (!t->paused) return false;
            any = true;
        }
    }
    return any;
}

void Scheduler::beginFrame() {
    ++_epoch;
    _frameBegun = true;
}

void Scheduler::update(float dt) {
    // The epoch advances once per frame, here or in beginFrame(). Something scheduled between
    // frames has an older epoch and counts in this update; something scheduled after beginFrame()
    // has this frame's epoch and waits for the next.
    if (!_frameBegun) ++_epoch;
    _frameBegun = false;
    const uint64_t frame = _epoch;
    _updating = true;

    // Per-frame updates. Entries appended during the walk are fresh.
    const size_t updateCount = _updates.size();
    for (size_t i = 0; i < updateCount && i < _updates.size(); ++i) {
        // The local shared_ptr keeps the entry alive and reachable while its callback appends to
        // the list and moves its storage.
        std::shared_ptr<UpdateEntry> e = _updates[i];
        if (e->dead || e->paused || e->epoch == frame) continue;
        e->running = true;
        e->callback(dt);
        e->running = false;
        // An update that unscheduled or replaced itself kept its callback during the call; what it
        // captured is released now.
        if (e->dead) e->callback = nullptr;
    }

    // Timers, in the order they were scheduled.
    const size_t timerCount = _timers.size();
    for (size_t i = 0; i < timerCount && i < _timers.size(); ++i) {
        std::shared_ptr<Timer> t = _timers[i];
        // Checked at each step, so a callback can still stop or pause a timer further down the
        // list in this frame. The epoch test is needed besides the fixed count, as timers added by
        // the updates above are already in that count.
        if (t->dead || t->paused || t->epoch == frame) continue;
        t->elapsed += dt;
        // A delay replaces the first interval. With delay 2 and interval 0.5, the first firing
        // waits for 2 s and later ones for 0.5 s each.
        const float due = t->inDelay ? t->delay : t->interval;
        if (t->elapsed < due) continue;

        // With interval 0.5 and frames of 0.2, the third frame reaches 0.6: the callback receives
        // 0.6 and counting restarts at 0, without carrying over the extra 0.1. The reset comes
        // before the call, so a timer re-armed by its own callback starts from 0.
        const float accumulated = t->elapsed;
        t->elapsed = 0.f;
        t->inDelay = false;
        const unsigned generation = t->generation;
        t->firing = true;
        t->callback(accumulated);
        t->firing = false;
        if (t->pendingCallback) {
            t->callback = std::move(t->pendingCallback);
            t->pendingCallback = nullptr;
        }
        if (t->dead) {
            t->callback = nullptr;
            t->pendingCallback = nullptr;
            continue;
        }
        if (t->generation != generation) continue;   // re-armed from its own callback
        if (t->repeat != REPEAT_FOREVER) {
            ++t->timesFired;
            // With repeat 2 the count reaches 3 on the third firing, exceeds 2 and ends the timer.
            // Endless timers skip the counting.
            if (t->timesFired > t->repeat) killTimer(t);
        }
    }

    _updating = false;
    if (_needsCompact) compact();
}

void Scheduler::compact() {
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(),
                                 [](const std::shared_ptr<Timer>& t) { return t->dead; }),
                  _timers.end());
    _updates.erase(std::remove_if(_updates.begin(), _updates.end(),
                                  [](const std::shared_ptr<UpdateEntry>& u) { return u->dead; }),
                   _updates.end());
    // Brings updates appended during the walk to their place, restoring the order that the binary
    // search in scheduleUpdate() depends on.
    std::stable_sort(_updates.begin(), _updates.end(),
                     [](const std::shared_ptr<UpdateEntry>& a, const std::shared_ptr<UpdateEntry>& b) {
                         if (a->priority != b->priority) return a->priority < b->priority;
                         return a->order < b->order;
                     });
    _needsCompact = false;
}

// Counts through the index, so dead timers still waiting for compact() are left out, and so are
// per-frame updates.
size_t Scheduler::timerCount() const {
    size_t n = 0;
    for (const auto& kv : _timersByTarget) n += kv.second.size();
    return n;
}

} // namespace engine
