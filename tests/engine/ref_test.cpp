/*
 * Checks when reference-counted objects die, in which order posted tasks run, and what log capture
 * sees. Test objects add one to an int owned by the test as they are destroyed, so lifetime is
 * checked by counting deaths after a drain or a dropped reference. The autorelease pool and the
 * task queue are shared instances that act only when drained.
 */
#include "engine/base/Ref.h"
#include "engine/base/MainThread.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

struct Probe : engine::Ref {
    explicit Probe(int* deaths) : deaths(deaths) {}
    ~Probe() override { ++*deaths; }
    int* deaths;
};

TEST(Ref, AutoreleasedObjectDiesAtDrainUnlessRetained) {
    int deaths = 0;
    auto* kept = new Probe(&deaths);
    auto* dropped = new Probe(&deaths);
    kept->autorelease();
    dropped->autorelease();
    // This second reference outlasts the one the drain gives up: kept goes 2 to 1, dropped goes 1
    // to 0.
    engine::RefPtr<Probe> owner(kept);
    engine::AutoreleasePool::getInstance().drain();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    owner.reset();
    EXPECT_EQ(deaths, 2);
}

TEST(Ref, AutoreleaseDuringDrainWaitsForNextDrain) {
    int deaths = 0;
    struct Chain : engine::Ref {
        explicit Chain(int* d) : d(d) {}
        ~Chain() override {
            ++*d;
            // Runs in the middle of a drain, so next joins the pool while it is being emptied.
            if (next) next->autorelease();
        }
        int* d;
        Probe* next = nullptr;
    };
    auto* c = new Chain(&deaths);
    c->next = new Probe(&deaths);
    c->autorelease();
    engine::AutoreleasePool::getInstance().drain();
    EXPECT_EQ(deaths, 1);
    engine::AutoreleasePool::getInstance().drain();
    EXPECT_EQ(deaths, 2);
}

TEST(Ref, AdoptTakesTheCreatorsReference) {
    int deaths = 0;
    {
        auto p = engine::adoptRef(new Probe(&deaths));
        EXPECT_EQ(p->getReferenceCount(), 1u);
        engine::RefPtr<Probe> copy = p;
        EXPECT_EQ(p->getReferenceCount(), 2u);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(MainThreadQueue, TasksFromWorkersRunOnDrainInOrder) {
    auto& q = engine::MainThreadQueue::getInstance();
    // Clears earlier tasks so the count of 3 below is the worker's alone.
    q.drain();
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) q.post([&seen, i] { seen.push_back(i); });
    });
    worker.join();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(q.drain(), 3u);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(Log, CaptureSeesFormattedLines) {
    engine::LogCapture cap;
    engine::log("Receive msg : %d", 201);
    std::string longText(700, 'x');
    engine::log("%s", longText.c_str());
    EXPECT_EQ(cap.count("Receive msg : 201"), 1u);
    EXPECT_EQ(cap.lines().back().size(), 700u);
}

} // namespace
