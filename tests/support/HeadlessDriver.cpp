/*
 * Runs the engine's director without a real display loop, so that a test decides when each frame
 * happens. Construction and destruction both go through the same engine reset, which keeps one
 * driver's scenes, touches and queued work from reaching the next. Touch methods only queue; a
 * later step delivers them. Node lookups start at the running scene, and their results feed the
 * tap helpers. The engine state is shared by the whole process, so two drivers must not overlap.
 */
#include "tests/support/HeadlessDriver.h"

#include "engine/base/MainThread.h"
#include "engine/base/Ref.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/scene/GLView.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace engine {
namespace test {

// The fraction is cut, not rounded: 1920 / (1080 / 780) is about 1386.67 and gives 1386. A height
// of zero or less gives 0 instead of a division by zero.
uint16_t HeadlessDriver::designWidthFor(const Size& frame) {
    if (frame.height <= 0.f) return 0;
    return static_cast<uint16_t>(std::trunc(frame.width / (frame.height / 780.f)));
}

namespace {
std::vector<std::function<void()>>& resetHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
} // namespace

void HeadlessDriver::addResetHook(std::function<void()> hook) {
    // An empty function is dropped here, because calling it during a reset would throw.
    if (hook) resetHooks().push_back(std::move(hook));
}

void HeadlessDriver::resetEngine() {
    Director::getInstance()->reset();
    // Hooks stay registered and run at every reset. One must not add another from inside this
    // loop, since growing the vector can invalidate the iteration.
    for (auto& hook : resetHooks()) hook();
    TouchDispatcher::getInstance().removeAllDelegates();
    TouchDispatcher::getInstance().processQueued();   // stale touches reach no one
    MainThreadQueue::getInstance().drain();
    // Last, so that objects autoreleased by the steps above are let go too.
    AutoreleasePool::getInstance().drain();
}

HeadlessDriver::HeadlessDriver(const Size& frame, bool runScene) : _log(new LogCapture()) {
    resetEngine();
    Director* d = Director::getInstance();
    d->setOpenGLView(GLView::createWithFrameSize(frame));
    _design = Size(static_cast<float>(designWidthFor(frame)), 780.f);
    d->setDesignResolutionSize(_design.width, _design.height, ResolutionPolicy::NO_BORDER);
    d->setDisplayStats(false);
    d->setAnimationInterval(1.0 / 30.0);
    d->startAnimation();
    if (runScene) d->runWithScene(Scene::create());
}

HeadlessDriver::~HeadlessDriver() { resetEngine(); }

uint64_t HeadlessDriver::stepFrames(unsigned frames) {
    Director* d = Director::getInstance();
    for (unsigned i = 0; i < frames; ++i) d->step(kFrameDelta);
    return d->getTotalFrames();
}

uint64_t HeadlessDriver::stepSeconds(float seconds) {
    float sum = 0.f;
    while (sum < seconds) {
        // The sum grows by whole frames, so time is rounded up: 0.05 s takes two frames. Zero or
        // negative seconds step nothing.
        stepFrames(1);
        sum += kFrameDelta;
    }
    return Director::getInstance()->getTotalFrames();
}

bool HeadlessDriver::waitUntil(const std::function<bool()>& pred, double seconds,
                               std::chrono::milliseconds pause) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    while (!pred()) {
        // One last check at the deadline catches an answer that came since the loop's test.
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        stepFrames(1);
        std::this_thread::sleep_for(pause);
    }
    return true;
}

void HeadlessDriver::press(const Vec2& p) { TouchDispatcher::getInstance().queueTouch(TouchPhase::Began, p); }
void HeadlessDriver::move(const Vec2& p) { TouchDispatcher::getInstance().queueTouch(TouchPhase::Moved, p); }
void HeadlessDriver::release(const Vec2& p) { TouchDispatcher::getInstance().queueTouch(TouchPhase::Ended, p); }
void HeadlessDriver::cancel(const Vec2& p) {
    TouchDispatcher::getInstance().queueTouch(TouchPhase::Cancelled, p);
}

void HeadlessDriver::tap(const Vec2& p) {
    press(p);
    release(p);
}

void HeadlessDriver::tapAndStep(const Vec2& p) {
    tap(p);
    stepFrames(1);
}

namespace {
Node* findBelow(Node* root, const std::string& name) {
    for (Node* c : root->getChildren()) {
        // A child is tested before its own subtree, and that subtree before the next sibling. The
        // root itself is never a match.
        if (c->getName() == name) return c;
        if (Node* hit = findBelow(c, name)) return hit;
    }
    return nullptr;
}
} // namespace

Node* HeadlessDriver::findByPath(Node* root, const std::string& path) {
    if (!root || path.empty()) return nullptr;
    Node* at = root;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string name = path.substr(start, slash - start);
        if (!name.empty()) {
            // Each step commits to the first match and never backtracks: if the button sits only
            // under a second "Panel_20", the result is null. Empty steps, as in "a//b" or "a/",
            // are skipped.
            at = findBelow(at, name);
            if (!at) return nullptr;
        }
        start = slash + 1;
    }
    // Still at the root means that the path held nothing but slashes.
    return at == root ? nullptr : at;
}

Node* HeadlessDriver::find(const std::string& path) const { return findByPath(scene(), path); }

Vec2 HeadlessDriver::worldCenterOf(const Node* node) {
    if (!node) return Vec2();
    const Size& s = node->getContentSize();
    return node->convertToWorldSpace(Vec2(s.width * 0.5f, s.height * 0.5f));
}

bool HeadlessDriver::tapNode(const Node* node) {
    if (!node) return false;
    // Visibility is not checked, so a hidden node's centre is touched as well; isShown tells the
    // difference.
    tapAndStep(worldCenterOf(node));
    return true;
}

bool HeadlessDriver::isShown(const Node* node) {
    if (!node || !node->isRunning()) return false;
    const Node* top = node;
    for (const Node* n = node; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
        top = n;
    }
    // The topmost ancestor must be the running scene, which rules out nodes in a detached tree or
    // another scene.
    return top == Director::getInstance()->getRunningScene();
}

} // namespace test
} // namespace engine
