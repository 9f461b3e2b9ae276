/*
 * Checks how posted events reach their handlers. An observation is a pair of target address and
 * event name; a post on the main thread calls the matching handlers at once, in the order they
 * registered, while a post from another thread waits in the main-thread queue until it is drained.
 * The bus, the queue and the autorelease pool are singletons shared by all tests, so observers
 * have to be removed before the locals they capture go away. Object lifetimes are followed through
 * a payload that counts its own destruction.
 */
#include "engine/base/EventBus.h"
#include "engine/base/MainThread.h"
#include "engine/base/Value.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::EventBus;
using engine::Ref;
using Journal = std::vector<std::string>;

// Marks the test thread as the main thread, so that posts from it are delivered directly. TearDown
// removes the observers before it drains the queue, so a leftover post finds no handler that
// captures a dead local; the pool comes last and frees what is still autoreleased.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override { engine::MainThreadQueue::getInstance().markMainThread(); }
    void TearDown() override {
        for (int& t : targets) bus().unobserveAll(&t);
        engine::MainThreadQueue::getInstance().drain();
        engine::AutoreleasePool::getInstance().drain();
    }
    static EventBus& bus() { return EventBus::getInstance(); }
    // Targets are compared by address only, so the array elements serve as eight distinct
    // identities.
    void* target(int i) { return &targets[i]; }
    // Observes name on target i, writing "<i>:<name>" when called.
    void record(int i, const std::string& name) {
        // The handler captures the fixture, so it must not stay registered after the test;
        // TearDown sees to that for all eight targets.
        bus().observe(target(i), name, [this, i, name](Ref*) {
            journal.push_back(std::to_string(i) + ":" + name);
        });
    }
    int targets[8] = {};
    Journal journal;
};

TEST_F(EventsTest, HandlersRunInRegistrationOrderForTheirNameOnly) {
    record(2, "spin");
    record(0, "spin");
    record(1, "other");
    record(1, "spin");
    bus().post("spin");
    // Registration order decides, not the target index: 2 came first, then 0, then 1.
    EXPECT_EQ(journal, (Journal{"2:spin", "0:spin", "1:spin"}));
    journal.clear();
    bus().post("nobody-listens");
    EXPECT_TRUE(journal.empty());
}

TEST_F(EventsTest, SameTargetAndNameTwiceIsIgnored) {
    int first = 0, second = 0;
    EXPECT_TRUE(bus().observe(target(0), "single_reel_stop", [&](Ref*) { ++first; }));
    EXPECT_FALSE(bus().observe(target(0), "single_reel_stop", [&](Ref*) { ++second; }));
    // Another target, or another name, is a separate observation.
    EXPECT_TRUE(bus().observe(target(1), "single_reel_stop", [&](Ref*) { ++second; }));
    EXPECT_TRUE(bus().observe(target(0), "other", [&](Ref*) { ++second; }));
    // Targets 0 and 1 count; the refused duplicate and the observation of "other" do not.
    EXPECT_EQ(bus().observerCount("single_reel_stop"), 2u);
    bus().post("single_reel_stop");
    EXPECT_EQ(first, 1);
    // Only the handler of target 1 adds to second: the duplicate was never stored, and "other" is
    // not posted.
    EXPECT_EQ(second, 1);
}

TEST_F(EventsTest, HandlerUnobservingItselfIsNotCalledAgain) {
    int calls = 0;
    bus().observe(target(0), "stop", [&](Ref*) {
        ++calls;
        // Unobserving from inside the running handler must not disturb the post in progress: the
        // fifth post still reaches target 1, and posts six and seven skip target 0.
        if (calls == 5) bus().unobserve(target(0), "stop");
    });
    record(1, "stop");
    for (int i = 0; i < 7; ++i) bus().post("stop");
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(journal.size(), 7u);   // the one after it kept running
    EXPECT_FALSE(bus().isObserving(target(0), "stop"));
}

TEST_F(EventsTest, HandlerRemovedByAnEarlierHandlerInTheSamePostIsSkipped) {
    struct Case {
        const char* what;
        // Run inside the first handler, in the middle of the post, so it changes the list of
        // observers while that list is being walked.
        std::function<void()> removal;
        Journal expected;
    };
    const std::vector<Case> cases = {
        {"unobserve the next one", [this] { bus().unobserve(target(1), "e"); }, {"0:e", "2:e"}},
        {"unobserveAll of the next one", [this] { bus().unobserveAll(target(2)); }, {"0:e", "1:e"}},
        {"unobserve one already called", [this] { bus().unobserve(target(0), "e"); }, {"0:e", "1:e", "2:e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        bus().observe(target(0), "e", [this, &c](Ref*) {
            journal.push_back("0:e");
            c.removal();
        });
        record(1, "e");
        record(2, "e");
        bus().post("e");
        EXPECT_EQ(journal, c.expected);
        // Without this the next round's registrations would be refused as duplicates and the old
        // handlers would stay in place.
        for (int i = 0; i < 3; ++i) bus().unobserveAll(target(i));
    }
}

TEST_F(EventsTest, NestedPostsRunInsideTheHandlerAndNewObserversWaitForTheNextPost) {
    bus().observe(target(0), "outer", [this](Ref*) {
        journal.push_back("0:outer-start");
        bus().post("inner");
        record(3, "outer");   // joins from the next post
        journal.push_back("0:outer-end");
    });
    record(1, "inner");
    record(2, "outer");
    bus().post("outer");
    EXPECT_EQ(journal, (Journal{"0:outer-start", "1:inner", "0:outer-end", "2:outer"}));
    journal.clear();
    bus().post("outer");
    // The outer handler calls record(3, "outer") again in this round, but the pair already exists,
    // so target 3 is called just once.
    EXPECT_EQ(journal, (Journal{"0:outer-start", "1:inner", "0:outer-end", "2:outer", "3:outer"}));
}

TEST_F(EventsTest, BoxedValuesReachHandlers) {
    int gotInt = -1;
    int gotBool = -1;
    bool gotNull = false;
    // The event carries a plain Ref pointer and the cast is unchecked, so poster and handler have
    // to agree on the type for each name. A post without an object delivers null, as the "none"
    // case shows.
    bus().observe(target(0), "int", [&](Ref* o) { gotInt = static_cast<engine::Integer*>(o)->getValue(); });
    bus().observe(target(0), "bool", [&](Ref* o) { gotBool = static_cast<engine::Bool*>(o)->getValue(); });
    bus().observe(target(0), "none", [&](Ref* o) { gotNull = (o == nullptr); });
    bus().post("int", engine::Integer::create(-42));
    bus().post("bool", engine::Bool::create(true));
    bus().post("none");
    EXPECT_EQ(gotInt, -42);
    EXPECT_EQ(gotBool, 1);
    EXPECT_TRUE(gotNull);
}

// Counts its destruction in an int owned by the test, which therefore has to outlive every
// reference to the payload.
struct Payload : Ref {
    Payload(int v, int* deaths) : value(v), deaths(deaths) {}
    ~Payload() override { ++*deaths; }
    int value;
    int* deaths;
};

TEST_F(EventsTest, PostFromAnotherThreadWaitsForTheMainThreadAndKeepsTheObject) {
    int deaths = 0;
    int got = 0;
    std::thread::id handlerThread;
    bus().observe(target(0), "RE_CONNECT_EVENT", [&](Ref* o) {
        handlerThread = std::this_thread::get_id();
        got = static_cast<Payload*>(o)->value;
    });
    auto payload = engine::adoptRef(new Payload(7, &deaths));
    std::thread worker([&] { bus().post("RE_CONNECT_EVENT", payload.get()); });
    worker.join();

    EXPECT_EQ(got, 0) << "delivered on the worker thread";
    EXPECT_EQ(engine::MainThreadQueue::getInstance().pending(), 1u);
    // With the test's reference gone, only the queued post can keep the payload alive; a bare
    // pointer in the queue would dangle here.
    payload.reset();   // the bus holds the only reference now
    EXPECT_EQ(deaths, 0);

    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(got, 7);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(deaths, 1) << "released after delivery";
}

TEST_F(EventsTest, AdoptedObjectIsDroppedAfterDeliveryOnEitherThread) {
    int deaths = 0;
    std::vector<int> got;
    bus().observe(target(0), "made", [&](Ref* o) { got.push_back(static_cast<Payload*>(o)->value); });
    // postAdopting takes over the creation reference, so the worker has nothing to release. The
    // payload dies right after its delivery, or at the drain if nobody observes the name.
    std::thread worker([&] { bus().postAdopting("made", new Payload(1, &deaths)); });
    worker.join();
    EXPECT_TRUE(got.empty());
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(got, (std::vector<int>{1}));
    EXPECT_EQ(deaths, 1);

    bus().postAdopting("made", new Payload(2, &deaths));   // main thread: at once
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
    EXPECT_EQ(deaths, 2);
    // Nobody listening: still released.
    bus().unobserveAll(target(0));
    std::thread idle([&] { bus().postAdopting("made", new Payload(3, &deaths)); });
    idle.join();
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(deaths, 3);
}

TEST_F(EventsTest, CrossThreadPostToAHandlerRemovedBeforeDeliveryIsDropped) {
    int calls = 0;
    bus().observe(target(0), "late", [&](Ref*) { ++calls; });
    std::thread worker([] { EventBus::getInstance().post("late"); });
    worker.join();
    // Handlers are looked up at delivery and not at posting, so removing one in between is enough
    // to silence the queued event.
    bus().unobserve(target(0), "late");
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(calls, 0);
}

TEST_F(EventsTest, ObjectSurvivesAHandlerDroppingItsLastReference) {
    int deaths = 0;
    auto* payload = new Payload(3, &deaths);
    int seenBySecond = 0;
    // This releases the creation reference while the post is still running. The bus must hold one
    // of its own until the last handler has returned; the payload then dies exactly once.
    bus().observe(target(0), "drop", [&](Ref* o) { o->release(); });   // the poster's reference
    bus().observe(target(1), "drop", [&](Ref* o) { seenBySecond = static_cast<Payload*>(o)->value; });
    bus().post("drop", payload);
    EXPECT_EQ(seenBySecond, 3);
    EXPECT_EQ(deaths, 1);
}

} // namespace

namespace {

// Workers (the game channel) start before the first frame has drained the
// main-thread queue; their posts must still wait for the main thread.
TEST(EventsBeforeFirstFrame, WorkerPostIsQueuedOnceAnythingObserves) {
    static int target;
    std::thread::id ranOn;
    // Registered without the fixture, so this test itself never calls markMainThread() before the
    // worker posts.
    EventBus::getInstance().observe(&target, "RE_CONNECT_EVENT", [&](Ref*) { ranOn = std::this_thread::get_id(); });
    std::thread worker([] { EventBus::getInstance().post("RE_CONNECT_EVENT"); });
    worker.join();
    // A default-constructed id stands for no thread, so equality means the handler has not run
    // yet.
    EXPECT_EQ(ranOn, std::thread::id());
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EventBus::getInstance().unobserveAll(&target);
}

} // namespace
