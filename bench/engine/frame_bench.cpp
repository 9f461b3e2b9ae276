// One director frame with many nodes running actions.
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

// Measures what one Director step costs for a scene of many nodes, with actions running and
// without. Each benchmark resets the shared Director through bootDirector, runs a new scene, fills
// it with nodes and takes one untimed step, so only later steps of 1/30 second are timed. Both
// reset the Director at the end, because the next benchmark uses the same instance.
void bootDirector() {
    setLogEcho(false);
    Director* d = Director::getInstance();
    d->reset();
    d->setOpenGLView(GLView::createWithFrameSize(Size(1920, 1080)));
    d->setDesignResolutionSize(1386, 780, ResolutionPolicy::NO_BORDER);
}

// Each node bobs forever (a sequence of two moves) and pulses its scale.
void BM_FrameWithNodesRunningActions(benchmark::State& state) {
    bootDirector();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    const int nodes = static_cast<int>(state.range(0));
    for (int i = 0; i < nodes; ++i) {
        Node* n = Node::create();
        n->setPosition(static_cast<float>(i % 1386), static_cast<float>(i % 780));
        scene->addChild(n, i % 4);
        // Up 10 and back down 10 takes one second and ends where it began, so nodes do not drift
        // however long the loop runs.
        n->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, Vec2(0, 10)), MoveBy::create(0.5f, Vec2(0, -10)))));
        // Only even nodes get this second action, so 10000 nodes run 15000 repeating actions.
        if (i % 2 == 0) n->runAction(RepeatForever::create(EaseSineOut::create(ScaleTo::create(0.3f, 1.1f))));
    }
    d->step(1.f / 30);   // the first frame drains the autoreleased nodes
    for (auto _ : state) {
        d->step(1.f / 30);
    }
    state.counters["nodes"] = nodes;
    // The inverted rate is time per node and frame: 100 steps over 10000 nodes in one second come
    // to one microsecond each.
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    d->reset();
}
BENCHMARK(BM_FrameWithNodesRunningActions)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Same scene, no actions: what the frame itself costs.
void BM_EmptyFrameWithNodes(benchmark::State& state) {
    bootDirector();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    const int nodes = static_cast<int>(state.range(0));
    for (int i = 0; i < nodes; ++i) scene->addChild(Node::create());
    // Keeps the draining of the new nodes out of the timed loop.
    d->step(1.f / 30);
    for (auto _ : state) {
        d->step(1.f / 30);
    }
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    d->reset();
}
BENCHMARK(BM_EmptyFrameWithNodes)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
