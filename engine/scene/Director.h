#pragma once
// The frame loop. One frame, in this order:
//   queued input -> actions -> per-frame updates -> interval and one-shot
//   timers -> main-thread deliveries -> pending scene switch -> draw (when
//   enabled) -> autorelease pool drain.
// While the animation is stopped no frame runs at all.
#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/scene/GLView.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace engine {

class ActionManager;
class Scene;
class Scheduler;

class Director {
public:
    static Director* getInstance();

    // ---- view and resolution -----------------------------------------------
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return _view.get(); }
    // Creates a headless view when none is attached.
    void setFrameSize(const Size& size);
    Size getFrameSize() const;
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // Design size once set, the frame size before.
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    // ---- frame rate --------------------------------------------------------
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return _animationInterval; }
    float getFrameDelta() const { return static_cast<float>(_animationInterval); }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return _animating; }
    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }
    void setDrawEnabled(bool on) { _drawEnabled = on; }
    bool isDrawEnabled() const { return _drawEnabled; }
    // What the draw phase does with the running scene (a renderer); with no
    // hook the scene is visited. Only called while drawing is enabled.
    using DrawHook = std::function<void(Scene*)>;
    void setDrawHook(DrawHook hook) { _drawHook = std::move(hook); }
    bool hasDrawHook() const { return bool(_drawHook); }

    // ---- scenes ------------------------------------------------------------
    // With no running scene the scene is entered at once; otherwise this is
    // a replaceScene.
    void runWithScene(Scene* scene);
    // Deferred to the frame boundary: there the old scene exits and is
    // cleaned up, then the new one enters. A later call in the same frame
    // wins.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene.get(); }
    Scene* getNextScene() const { return _nextScene.get(); }

    // ---- running frames ----------------------------------------------------
    void step(float dt);
    // One frame of the host's run loop: waits for the next frame time, then
    // steps by the animation interval.
    void mainLoop();
    // n frames of the animation interval back to back (no waiting).
    void runFrames(unsigned n);
    uint64_t getTotalFrames() const { return _totalFrames; }

    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }

    // Any thread: runs fn on the main thread in a frame's delivery phase.
    void performInMainThread(std::function<void()> fn);

    // Exits and drops the scenes, stops the animation.
    void end();
    // Back to a fresh director (tests): scenes dropped, timers and actions
    // cleared, view detached, interval 1/30, animation on, frame count 0.
    void reset();

private:
    Director();
    void switchScene();

    RefPtr<GLView> _view;
    RefPtr<Scene> _runningScene;
    RefPtr<Scene> _nextScene;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    double _animationInterval = 1.0 / 30.0;
    bool _animating = true;
    bool _displayStats = false;
    bool _drawEnabled = false;
    DrawHook _drawHook;
    uint64_t _totalFrames = 0;
    bool _inStep = false;
    std::chrono::steady_clock::time_point _nextFrameTime{};
    bool _haveFrameTime = false;
};

} // namespace engine
