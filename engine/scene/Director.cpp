/*
 * Runs the frame loop and owns the state a frame works on: the view, the running and pending
 * scenes, the scheduler and the action manager. mainLoop paces frames against a steady clock and
 * runFrames does not wait, but both go through step, which fixes the order of the phases. A scene
 * change asked for while a scene runs is only noted in _nextScene; step carries it out through
 * switchScene once the updates and deliveries are over. The action manager has no phase of its
 * own, being driven as a system-priority update of the scheduler.
 */
#include "engine/scene/Director.h"

#include "engine/action/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"

#include <thread>

namespace engine {

Director* Director::getInstance() {
    // Never destroyed: nodes may still release into it during process exit.
    static Director* director = new Director();
    return director;
}

Director::Director() : _scheduler(new Scheduler()), _actionManager(new ActionManager()) {
    ActionManager* am = _actionManager;
    _scheduler->scheduleUpdate([am](float dt) { am->update(dt); }, am, Scheduler::PRIORITY_SYSTEM, false);
}

// ---- view and resolution ----------------------------------------------------

void Director::setOpenGLView(GLView* view) { _view = view; }

void Director::setFrameSize(const Size& size) {
    if (!_view) _view = GLView::create();
    _view->setFrameSize(size);
}

Size Director::getFrameSize() const { return _view ? _view->getFrameSize() : Size(); }

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (!_view) {
        log("Director: design resolution set before a view exists; using a %gx%g view", width, height);
        // Frame and design size are equal here, so the scale comes out as 1 under each policy.
        _view = GLView::createWithFrameSize(Size(width, height));
    }
    _view->setDesignResolutionSize(width, height, policy);
}

Size Director::getWinSize() const { return _view ? _view->getDesignResolutionSize() : Size(); }
Size Director::getVisibleSize() const { return _view ? _view->getVisibleSize() : Size(); }
Vec2 Director::getVisibleOrigin() const { return _view ? _view->getVisibleOrigin() : Vec2(); }

// ---- frame rate -------------------------------------------------------------

void Director::setAnimationInterval(double seconds) {
    if (seconds <= 0.0) {
        log("Director: animation interval %g ignored", seconds);
        return;
    }
    _animationInterval = seconds;
}

void Director::startAnimation() {
    _animating = true;
    _haveFrameTime = false;   // no burst of catch-up frames after a pause
}

void Director::stopAnimation() { _animating = false; }

// ---- scenes -----------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (_runningScene) {
        replaceScene(scene);
        return;
    }
    // Set before onEnter, so handlers that ask for the running scene already get this one.
    _runningScene = scene;
    scene->onEnter();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    _nextScene = scene;
}

void Director::switchScene() {
    RefPtr<Scene> next = _nextScene;
    // Cleared before any handler runs, so a replaceScene made during the exit or enter below stays
    // pending for the next frame instead of being wiped.
    _nextScene = nullptr;
    if (!next || next == _runningScene) return;
    RefPtr<Scene> old = _runningScene;
    if (old) {
        old->onExit();
        old->cleanup();
    }
    _runningScene = next;
    next->onEnter();
}

// ---- frames -----------------------------------------------------------------

void Director::step(float dt) {
    // Tested only here: stopping the animation from inside a frame lets that frame finish and
    // blocks the next one.
    if (!_animating) return;
    if (_inStep) {
        log("Director::step called from inside a frame; ignored");
        return;
    }
    _inStep = true;
    if (!(dt >= 0.f)) dt = 0.f;   // a clock that went backwards (or NaN) adds no time
    _scheduler->beginFrame();
    _actionManager->beginFrame();
    TouchDispatcher::getInstance().processQueued();
    _scheduler->update(dt);   // actions run first, as the system update
    MainThreadQueue::getInstance().drain();
    // Switching after the updates means a scene is not torn down from within its own timer or
    // action.
    if (_nextScene) switchScene();
    if (_drawEnabled && _runningScene) {
        if (_drawHook) {
            _drawHook(_runningScene.get());
        } else {
            _runningScene->visit();
        }
    }
    ++_totalFrames;
    // Autoreleased objects made during the frame therefore last through its draw phase; keep one
    // longer by retaining it.
    AutoreleasePool::getInstance().drain();
    _inStep = false;
}

void Director::mainLoop() {
    if (!_animating) {
        // Nothing runs; do not spin the host's loop.
        std::this_thread::sleep_for(std::chrono::duration<double>(_animationInterval));
        return;
    }
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(_animationInterval));
    const auto now = std::chrono::steady_clock::now();
    // More than four intervals late, about 133 ms at 1/30 s, the schedule restarts from now. A
    // smaller delay is made up by running the following frames without a wait.
    if (!_haveFrameTime || now - _nextFrameTime > interval * 4) {
        _nextFrameTime = now;
        _haveFrameTime = true;
    }
    if (_nextFrameTime > now) std::this_thread::sleep_until(_nextFrameTime);
    // Advances from the planned time, not from now, so small oversleeps do not add up to a slower
    // rate.
    _nextFrameTime += interval;
    // The step is the nominal interval, not measured time, so a slow host slows the scene down
    // rather than making larger steps.
    step(getFrameDelta());
}

void Director::runFrames(unsigned n) {
    for (unsigned i = 0; i < n; ++i) step(getFrameDelta());
}

void Director::performInMainThread(std::function<void()> fn) {
    if (fn) MainThreadQueue::getInstance().post(std::move(fn));
}

void Director::end() {
    // Dropped first, so a pending scene is not entered after the end.
    _nextScene = nullptr;
    if (_runningScene) {
        RefPtr<Scene> old = _runningScene;
        _runningScene = nullptr;
        old->onExit();
        old->cleanup();
    }
    _animating = false;
}

void Director::reset() {
    end();
    _scheduler->unscheduleAll();
    _actionManager->removeAllActions();
    ActionManager* am = _actionManager;
    // unscheduleAll also removed the update registered by the constructor; without this one,
    // actions would no longer advance.
    _scheduler->scheduleUpdate([am](float dt) { am->update(dt); }, am, Scheduler::PRIORITY_SYSTEM, false);
    _view = nullptr;
    _animationInterval = 1.0 / 30.0;
    _animating = true;
    _displayStats = false;
    _drawEnabled = false;
    _drawHook = nullptr;
    _totalFrames = 0;
    _haveFrameTime = false;
    AutoreleasePool::getInstance().drain();
}

} // namespace engine
