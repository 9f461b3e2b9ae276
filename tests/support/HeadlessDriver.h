#pragma once
// Boots the real director headless and drives it frame by frame for tests.
#include "engine/base/Log.h"
#include "engine/base/Types.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace test {

class HeadlessDriver {
public:
    static constexpr float kFrameDelta = 1.f / 30.f;

    // The game's design width for a frame: height 780, width from the
    // frame's aspect ratio (1920 x 1080 -> 1386, 1280 x 960 -> 1040).
    static uint16_t designWidthFor(const Size& frame);

    // Resets the engine singletons, attaches a view of the frame size, sets
    // the design resolution and, unless told not to, runs an empty scene.
    explicit HeadlessDriver(const Size& frame = Size(1920.f, 1080.f), bool runScene = true);
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    Director* director() const { return Director::getInstance(); }
    Scene* scene() const { return Director::getInstance()->getRunningScene(); }
    Size designSize() const { return _design; }

    // Frames of 1/30 s; returns the director's frame count afterwards.
    uint64_t stepFrames(unsigned frames = 1);
    // As many frames as it takes for their summed float time to reach the
    // given seconds (at least one frame for a positive time).
    uint64_t stepSeconds(float seconds);
    // Steps until the predicate holds or the frame budget runs out; returns
    // whether it held.
    template <class Pred>
    bool stepUntil(Pred pred, unsigned maxFrames = 300) {
        for (unsigned i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            stepFrames(1);
        }
        return pred();
    }

    // Steps frames with a little real time between them until the predicate
    // holds or the seconds of wall-clock time are over; returns whether it
    // held. For answers that worker threads or loopback peers deliver. The
    // pause sets how many frames pass per second of real time (a test that
    // counts frames against a peer's clock keeps the pace it was made for).
    bool waitUntil(const std::function<bool()>& pred, double seconds = 10.0,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(2));

    // Touches at a design-space point; queued, handled in the input phase
    // of the next frame.
    void press(const Vec2& point);
    void move(const Vec2& point);
    void release(const Vec2& point);
    void cancel(const Vec2& point);
    void tap(const Vec2& point);   // press + release in the same frame
    // tap, then one frame so that it is handled.
    void tapAndStep(const Vec2& point);

    // Nodes by name path: "Panel_20/Button_spin" finds "Panel_20" anywhere
    // under the root (depth first, children in z order), then
    // "Button_spin" anywhere under that. Null when a step is missing.
    static Node* findByPath(Node* root, const std::string& path);
    Node* find(const std::string& path) const;   // under the running scene
    // Centre of the node's content rectangle in design coordinates.
    static Vec2 worldCenterOf(const Node* node);
    // Taps the centre of the node and runs the frame that handles it; false
    // (and nothing queued) for a null node.
    bool tapNode(const Node* node);
    bool tapPath(const std::string& path) { return tapNode(find(path)); }
    // Visible itself and through every ancestor, and on the running scene.
    static bool isShown(const Node* node);

    // Everything logged since the driver started (or since clearLog).
    std::vector<std::string> logLines() const { return _log->lines(); }
    bool logContains(const std::string& text) const { return _log->contains(text); }
    size_t logCount(const std::string& exactLine) const { return _log->count(exactLine); }
    void clearLog() { _log->clear(); }

    // Back to a clean engine: scenes, timers, actions, touch targets,
    // queued deliveries and autoreleased objects all dropped.
    static void resetEngine();
    // Extra steps for resetEngine, run in the order added after the
    // director's reset. A singleton's reset between tests belongs in the
    // registry instead (tests/support/SingletonReset.h), which calls
    // resetEngine after every test.
    static void addResetHook(std::function<void()> hook);

private:
    std::unique_ptr<LogCapture> _log;
    Size _design;
};

} // namespace test
} // namespace engine
