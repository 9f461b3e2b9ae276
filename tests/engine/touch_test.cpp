/*
 * Drives the process-wide touch dispatcher with hand-made touches and checks which delegates hear
 * of them and in what order. Probes append their name and the phase to one journal shared by the
 * test, so a single comparison covers both who was called and the order between them. Tests
 * register probes, feed phases in directly or through the queue, and use hooks on a probe to
 * change the dispatcher from inside a callback. The dispatcher outlives each test, so the fixture
 * empties it afterwards.
 */
#include "engine/input/TouchDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Touch;
using engine::TouchDispatcher;
using engine::TouchPhase;
using engine::Vec2;

using Journal = std::vector<std::string>;

// Writes "<name>:<phase>" for every call it gets.
class Probe : public engine::TouchDelegate {
public:
    // With claims true the probe takes the touch and hears its later phases; with false it hears
    // began only.
    Probe(std::string name, Journal* journal, bool claims = true)
        : name(std::move(name)), journal(journal), claims(claims) {}

    // The entry and the copy are made before the hook runs, so whatever the hook sets off is
    // journalled after this call. claims is read after the hook, so a hook may deregister its own
    // probe but must not destroy it.
    bool onTouchBegan(Touch* t) override {
        journal->push_back(name + ":began");
        seen.push_back(*t);
        if (onBegan) onBegan();
        return claims;
    }
    void onTouchMoved(Touch* t) override {
        journal->push_back(name + ":moved");
        seen.push_back(*t);
        if (onMoved) onMoved();
    }
    void onTouchEnded(Touch* t) override {
        journal->push_back(name + ":ended");
        seen.push_back(*t);
        if (onEnded) onEnded();
    }
    void onTouchCancelled(Touch* t) override {
        journal->push_back(name + ":cancelled");
        seen.push_back(*t);
    }

    std::string name;
    // Borrowed from the test, so the journal has to outlive the probe.
    Journal* journal;
    bool claims;
    // Optional; an empty hook is skipped, since calling an empty std::function throws.
    std::function<void()> onBegan, onMoved, onEnded;
    // Copies of the touch, one per call, so a test can compare phases after the dispatch is over.
    std::vector<Touch> seen;
};

class TouchTest : public ::testing::Test {
protected:
    // Runs while the probes still exist. Delegates go first, so that cancelling a touch a test
    // left open finds no probe to call.
    void TearDown() override {
        d().removeAllDelegates();
        d().cancelActiveTouch();
    }
    static TouchDispatcher& d() { return TouchDispatcher::getInstance(); }
    // The fixture owns the probe and the caller borrows it. The pointer stays good when the vector
    // grows, because only the unique_ptr moves, and ends with probes.clear().
    Probe* make(const std::string& name, int priority, bool swallows, bool claims) {
        probes.push_back(std::make_unique<Probe>(name, &journal, claims));
        d().addTargetedDelegate(probes.back().get(), priority, swallows);
        return probes.back().get();
    }
    void tap(Vec2 p = {10, 10}) {
        d().dispatch(TouchPhase::Began, p);
        d().dispatch(TouchPhase::Ended, p);
    }
    Journal journal;
    // Declared after journal, so the probes are destroyed before the journal they point to.
    std::vector<std::unique_ptr<Probe>> probes;
};

struct Reg {
    const char* name;
    int priority;
    bool swallows;
    bool claims;
};

struct OrderCase {
    const char* what;
    std::vector<Reg> regs;   // in registration order
    Journal expected;        // for one tap
};

// Targets are asked in ascending priority, the newest first among equals, and ended goes to the
// claimants in that same order. In the last row b and a share priority 0 and b is newer, so began
// runs b, a, c; b declines, which leaves ended for a and then c.
TEST_F(TouchTest, OrderOfBeganAndEndedForOneTap) {
    const std::vector<OrderCase> cases = {
        {"equal priorities: newest first",
         {{"a", 0, false, false}, {"b", 0, false, false}, {"c", 0, false, false}},
         {"c:began", "b:began", "a:began"}},
        {"lower priority number first, whatever the registration order",
         {{"p1", 1, false, false}, {"m1", -1, false, false}, {"z", 0, false, false}},
         {"m1:began", "z:began", "p1:began"}},
        {"swallowing claim hides the touch from every later target",
         {{"later", 1, false, true}, {"same", 0, false, true}, {"swallower", 0, true, true}},
         {"swallower:began", "swallower:ended"}},
        {"a swallowing target that declines hides nothing",
         {{"declines", 0, true, false}, {"after", 1, true, true}},
         {"declines:began", "after:began", "after:ended"}},
        {"non-swallowing claimant is ended before later-priority claimants",
         {{"bar", 1, true, true}, {"layer", -127, false, true}},
         {"layer:began", "bar:began", "layer:ended", "bar:ended"}},
        {"group registered after the layer at the same priority swallows first",
         {{"layer", -127, false, true}, {"lock", -127, true, true}, {"screen", 0, true, true}},
         {"lock:began", "lock:ended"}},
        {"decliners get began only",
         {{"a", 0, false, true}, {"b", 0, false, false}, {"c", 2, false, true}},
         {"b:began", "a:began", "c:began", "a:ended", "c:ended"}},
    };
    for (const auto& c : cases) {
        // All rows fail on the same source line, so the trace tells which one it was.
        SCOPED_TRACE(c.what);
        for (const auto& r : c.regs) make(r.name, r.priority, r.swallows, r.claims);
        tap();
        EXPECT_EQ(journal, c.expected);
        // TearDown runs only after the last row, so each row has to leave no delegates, probes or
        // entries for the next.
        d().removeAllDelegates();
        probes.clear();
        journal.clear();
    }
}

TEST_F(TouchTest, MovedEndedAndCancelledReachOnlyClaimantsWithLocations) {
    Probe* claimant = make("claimant", 0, false, true);
    Probe* decliner = make("decliner", -1, false, false);

    d().dispatch(TouchPhase::Began, {100, 200});
    d().dispatch(TouchPhase::Moved, {110, 205});
    d().dispatch(TouchPhase::Moved, {130, 215});
    d().dispatch(TouchPhase::Ended, {140, 220});
    EXPECT_EQ(journal, (Journal{"decliner:began", "claimant:began", "claimant:moved", "claimant:moved",
                                "claimant:ended"}));
    ASSERT_EQ(decliner->seen.size(), 1u);

    ASSERT_EQ(claimant->seen.size(), 4u);
    // A copy, unlike the references below: its id is needed again after the second touch has grown
    // seen, which may move the elements.
    const Touch began = claimant->seen[0];
    EXPECT_EQ(began.location, Vec2(100, 200));
    EXPECT_EQ(began.previousLocation, Vec2(100, 200));
    EXPECT_EQ(began.startLocation, Vec2(100, 200));
    const Touch& moved2 = claimant->seen[2];
    EXPECT_EQ(moved2.location, Vec2(130, 215));
    // The previous location is that of the phase just before, not of the start, so the delta is
    // (130 - 110, 215 - 205) = (20, 10).
    EXPECT_EQ(moved2.previousLocation, Vec2(110, 205));
    EXPECT_EQ(moved2.startLocation, Vec2(100, 200));
    EXPECT_EQ(moved2.getDelta(), Vec2(20, 10));
    const Touch& ended = claimant->seen[3];
    EXPECT_EQ(ended.location, Vec2(140, 220));
    EXPECT_EQ(ended.previousLocation, Vec2(130, 215));
    for (const auto& t : claimant->seen) EXPECT_EQ(t.id, began.id);

    // The next touch gets a new id; a cancelled touch goes to claimants only.
    journal.clear();
    d().dispatch(TouchPhase::Began, {1, 1});
    d().dispatch(TouchPhase::Cancelled, {2, 2});
    EXPECT_EQ(journal, (Journal{"decliner:began", "claimant:began", "claimant:cancelled"}));
    // The last copy comes from the cancelled phase of the second touch.
    EXPECT_NE(claimant->seen.back().id, began.id);
    EXPECT_FALSE(d().hasActiveTouch());
}

TEST_F(TouchTest, UnclaimedTouchSendsNothingAfterBegan) {
    make("a", 0, false, false);
    d().dispatch(TouchPhase::Began, {1, 1});
    // With no claimant the touch is over as soon as began has gone round, so the phases that
    // follow find nothing to act on.
    EXPECT_FALSE(d().hasActiveTouch());
    d().dispatch(TouchPhase::Moved, {2, 2});
    d().dispatch(TouchPhase::Ended, {3, 3});
    // Phases without a began are ignored too.
    d().dispatch(TouchPhase::Ended, {3, 3});
    EXPECT_EQ(journal, (Journal{"a:began"}));
}

TEST_F(TouchTest, TargetRemovedDuringDispatchGetsNothingMore) {
    // Removed by an earlier target during began: not asked at all.
    Probe* victim = make("victim", 1, false, true);
    Probe* remover = make("remover", 0, false, true);
    // The remover has priority 0 and the victim 1, so the victim is gone before its turn to be
    // asked.
    remover->onBegan = [&] { d().removeDelegate(victim); };
    tap();
    EXPECT_EQ(journal, (Journal{"remover:began", "remover:ended"}));
    EXPECT_FALSE(d().hasDelegate(victim));

    // A claimant removed by another claimant's moved handler: no ended.
    d().removeAllDelegates();
    journal.clear();
    Probe* first = make("first", 0, false, true);
    Probe* second = make("second", 1, false, true);
    // first is called ahead of second, so second misses even the move during which it is removed.
    first->onMoved = [&] { d().removeDelegate(second); };
    d().dispatch(TouchPhase::Began, {0, 0});
    d().dispatch(TouchPhase::Moved, {1, 0});
    d().dispatch(TouchPhase::Ended, {2, 0});
    EXPECT_EQ(journal, (Journal{"first:began", "second:began", "first:moved", "first:ended"}));
}

// The panel's claim still counts after it has deregistered itself, so beneath does not see the
// first touch. The panel gets no ended either, and only the second tap reaches beneath.
TEST_F(TouchTest, PanelClosingItselfOnBeganStillSwallows) {
    make("beneath", 0, true, true);
    Probe* panel = make("panel", -126, true, true);
    panel->onBegan = [&] { d().removeDelegate(panel); };
    tap();
    EXPECT_EQ(journal, (Journal{"panel:began"}));
    journal.clear();
    tap();
    EXPECT_EQ(journal, (Journal{"beneath:began", "beneath:ended"}));
}

TEST_F(TouchTest, TargetAddedDuringDispatchJoinsFromTheNextTouch) {
    Probe* opener = make("opener", 0, false, true);
    Probe* front = nullptr;
    Probe* back = nullptr;
    opener->onBegan = [&] {
        // The hook runs again on the second tap, where adding two more probes would spoil the
        // expected order.
        if (front) return;
        // One ahead of the opener, one behind it: neither sees this touch.
        probes.push_back(std::make_unique<Probe>("front", &journal, true));
        front = probes.back().get();
        d().addTargetedDelegate(front, -10, false);
        probes.push_back(std::make_unique<Probe>("back", &journal, true));
        back = probes.back().get();
        d().addTargetedDelegate(back, 10, false);
    };
    d().dispatch(TouchPhase::Began, {0, 0});
    d().dispatch(TouchPhase::Moved, {1, 1});
    d().dispatch(TouchPhase::Ended, {1, 1});
    EXPECT_EQ(journal, (Journal{"opener:began", "opener:moved", "opener:ended"}));

    journal.clear();
    tap();
    EXPECT_EQ(journal, (Journal{"front:began", "opener:began", "back:began", "front:ended", "opener:ended",
                                "back:ended"}));
}

TEST_F(TouchTest, DelegateDestroyedWhileRegisteredIsForgotten) {
    Probe* keeper = make("keeper", 1, false, true);
    // Held outside the fixture so that the hook can destroy it. With priority 0 it has already
    // handled the move when keeper, at 1, deletes it, so it is not destroyed inside its own
    // callback.
    auto doomed = std::make_unique<Probe>("doomed", &journal, true);
    d().addTargetedDelegate(doomed.get(), 0, false);
    keeper->onMoved = [&] { doomed.reset(); };
    d().dispatch(TouchPhase::Began, {0, 0});
    d().dispatch(TouchPhase::Moved, {1, 1});   // destroys a claimant mid-touch
    d().dispatch(TouchPhase::Ended, {1, 1});
    EXPECT_EQ(journal, (Journal{"doomed:began", "keeper:began", "doomed:moved", "keeper:moved",
                                "keeper:ended"}));
    // The test never removes doomed by hand; its destruction alone took it off the list.
    EXPECT_EQ(d().delegateCount(), 1u);
}

TEST_F(TouchTest, DuplicateRegistrationKeepsTheFirst) {
    Probe* a = make("a", 5, false, true);
    make("b", 0, false, false);
    // Had this second call counted, a would be asked before b and swallow the touch, and b:began
    // would be missing.
    d().addTargetedDelegate(a, -5, true);
    EXPECT_EQ(d().delegateCount(), 2u);
    tap();
    EXPECT_EQ(journal, (Journal{"b:began", "a:began", "a:ended"}));
}

// Changing the priority does not count as registering anew: old joins young at 0 but is still the
// older of the two, so it is asked second.
TEST_F(TouchTest, SetPriorityReordersAndKeepsAgeAmongEquals) {
    Probe* old = make("old", 3, false, false);
    make("young", 0, false, false);
    EXPECT_TRUE(d().setPriority(old, 0));
    tap();
    EXPECT_EQ(journal, (Journal{"young:began", "old:began"}));
    Probe stranger("stranger", &journal);
    EXPECT_FALSE(d().setPriority(&stranger, 0));
}

// The first touch is closed with a cancel before the second one begins, so a claimant sees each
// began paired with an end.
TEST_F(TouchTest, NewBeganCancelsAnUnfinishedTouch) {
    make("a", 0, false, true);
    d().dispatch(TouchPhase::Began, {0, 0});
    d().dispatch(TouchPhase::Began, {5, 5});
    d().dispatch(TouchPhase::Ended, {5, 5});
    EXPECT_EQ(journal, (Journal{"a:began", "a:cancelled", "a:began", "a:ended"}));
}

TEST_F(TouchTest, CancellingFromAHandlerClosesTheTouchOnce) {
    // From a moved handler: every claimant is cancelled once, no more moves.
    Probe* first = make("first", 0, false, true);
    make("second", 1, false, true);
    // The cancel cuts the move short: second gets its cancelled without having had the moved, and
    // the later ended finds no touch.
    first->onMoved = [&] { d().cancelActiveTouch(); };
    d().dispatch(TouchPhase::Began, {0, 0});
    d().dispatch(TouchPhase::Moved, {1, 1});
    d().dispatch(TouchPhase::Ended, {1, 1});
    EXPECT_EQ(journal, (Journal{"first:began", "second:began", "first:moved", "first:cancelled",
                                "second:cancelled"}));

    // From an ended handler: the touch is already over, the rest are ended.
    journal.clear();
    first->onMoved = nullptr;
    first->onEnded = [&] {
        EXPECT_FALSE(d().hasActiveTouch());
        d().cancelActiveTouch();
    };
    tap();
    EXPECT_EQ(journal, (Journal{"first:began", "second:began", "first:ended", "second:ended"}));
}

TEST_F(TouchTest, DispatchFromAHandlerRunsAfterTheCurrentOne) {
    Probe* a = make("a", 0, false, true);
    bool once = false;
    a->onEnded = [&] {
        // The nested touch ends in this same handler, which without the flag would start another
        // touch each time.
        if (once) return;
        once = true;
        d().dispatch(TouchPhase::Began, {9, 9});
        // This entry lands before b:ended, which shows that the nested dispatch returned without
        // delivering anything and waited for the current one to finish.
        journal.push_back("after-nested-call");
        d().dispatch(TouchPhase::Ended, {9, 9});
    };
    make("b", 1, false, true);
    tap();
    EXPECT_EQ(journal, (Journal{"a:began", "b:began", "a:ended", "after-nested-call", "b:ended", "a:began",
                                "b:began", "a:ended", "b:ended"}));
}

TEST_F(TouchTest, QueuedTouchesWaitForProcessQueuedAndKeepTheirOrder) {
    Probe* a = make("a", 0, false, true);
    std::thread input([] {
        TouchDispatcher::getInstance().queueTouch(TouchPhase::Began, {1, 2});
        TouchDispatcher::getInstance().queueTouch(TouchPhase::Moved, {3, 4});
    });
    // Joining before the next call fixes the order of the three phases and lets the count be
    // checked without a race.
    input.join();
    d().queueTouch(TouchPhase::Ended, {5, 6});
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(d().queuedCount(), 3u);
    d().processQueued();
    EXPECT_EQ(journal, (Journal{"a:began", "a:moved", "a:ended"}));
    EXPECT_EQ(a->seen.back().location, Vec2(5, 6));
    EXPECT_EQ(d().queuedCount(), 0u);
}

} // namespace
