// Scene-graph rules: child order, lifecycle order, re-entrant mutation,
// removal and cleanup, transforms and child origins.
#include "engine/action/Actions.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Director;
using engine::Node;
using engine::RefPtr;
using engine::Vec2;
using engine::test::HeadlessDriver;

// Records its lifecycle into a shared journal; optional hooks run after the
// base behaviour, as a window's enter()/exit() would.
struct Probe : Node {
    // The journal and the death counter are borrowed pointers, so both must outlive the probe. The
    // tests declare them ahead of the driver because locals are destroyed in reverse order, and a
    // probe still in the scene at the end may write to them while the driver is torn down.
    Probe(std::string n, std::vector<std::string>* j, int* deaths = nullptr) : journal(j), deaths(deaths) {
        setName(std::move(n));
    }
    ~Probe() override {
        if (deaths) ++*deaths;
    }
    // Autorelease hands the creation reference to the pool, so a fresh probe stays alive without
    // an owner until a frame is stepped. After that, only a parent or an explicit reference keeps
    // it. Tests that count deaths depend on this timing.
    static Probe* make(const std::string& n, std::vector<std::string>* j, int* deaths = nullptr) {
        auto* p = new Probe(n, j, deaths);
        p->autorelease();
        return p;
    }
    // The base call enters the children, which is why a child's line precedes its parent's. The
    // line ends with one "+" or "-" per child, so a childless probe leaves a trailing space, as in
    // "enter button running ". The hook comes last because it may remove this node or its parent,
    // and nothing here touches the node after it.
    void onEnter() override {
        Node::onEnter();
        std::string kids = "";
        for (Node* c : getChildren()) kids += c->isRunning() ? "+" : "-";
        journal->push_back("enter " + getName() + (isRunning() ? " running" : " stopped") + " " + kids);
        if (onEnterHook) onEnterHook(this);
    }
    // The base call takes the children out first, so a subtree journals its exits from the leaves
    // up. The line is written ahead of the hook, so whatever the hook removes is journalled after
    // this node.
    void onExit() override {
        Node::onExit();
        journal->push_back("exit " + getName());
        if (onExitHook) onExitHook(this);
    }
    std::vector<std::string>* journal;
    int* deaths;
    std::function<void(Probe*)> onEnterHook;
    std::function<void(Probe*)> onExitHook;
};

// Reads the child list as it is stored, without sorting, so a comparison with it checks the order
// the parent itself keeps.
std::vector<std::string> names(const Node* parent) {
    std::vector<std::string> out;
    for (Node* c : parent->getChildren()) out.push_back(c->getName());
    return out;
}

TEST(NodeChildren, SortedByZThenInsertionAndReorderMovesToTheBack) {
    HeadlessDriver driver;
    auto* root = Node::create();
    // The z values repeat on purpose: a and d share 0, b and e share 10. Sorting by z and then by
    // insertion gives c(-1), a(0), d(0), f(3), b(10), e(10).
    const struct {
        const char* name;
        int z;
    } adds[] = {{"a", 0}, {"b", 10}, {"c", -1}, {"d", 0}, {"e", 10}, {"f", 3}};
    for (const auto& a : adds) {
        auto* n = Node::create();
        root->addChild(n, a.z, a.name);
    }
    EXPECT_EQ(names(root), (std::vector<std::string>{"c", "a", "d", "f", "b", "e"}));
    // The z value does not change here, yet the call still has an effect: a goes behind d, its
    // equal in z.
    root->reorderChild(root->getChildByName("a"), 0);   // newest among z 0
    // Moving e from 10 to 3 puts it behind f, which already had z 3, and in front of b. The list
    // becomes c, d, a, f, e, b.
    root->reorderChild(root->getChildByName("e"), 3);
    EXPECT_EQ(names(root), (std::vector<std::string>{"c", "d", "a", "f", "e", "b"}));
    EXPECT_EQ(root->getChildByName("e")->getLocalZOrder(), 3);
}

TEST(NodeChildren, LookupsAreDirectChildrenOnly) {
    HeadlessDriver driver;
    auto* root = Node::create();
    auto* child = Node::create();
    auto* grandchild = Node::create();
    root->addChild(child, 0, 7);
    child->addChild(grandchild, 0, "deep");
    // The tag and the names are set after the nodes were attached, so lookups have to read the
    // current values rather than those passed to addChild.
    grandchild->setTag(9);
    child->setName("mid");
    EXPECT_EQ(root->getChildByTag(7), child);
    EXPECT_EQ(root->getChildByName("mid"), child);
    EXPECT_EQ(root->getChildByName("deep"), nullptr);
    EXPECT_EQ(root->getChildByTag(9), nullptr);
    EXPECT_EQ(child->getChildByName("deep"), grandchild);
    EXPECT_EQ(grandchild->getParent(), child);
    root->removeChildByTag(7);
    EXPECT_EQ(root->getChildrenCount(), 0u);
    EXPECT_EQ(child->getParent(), nullptr);
}

// A refused addChild leaves both nodes as they were and reports through the log, so the test can
// carry on and inspect the links.
TEST(NodeChildren, RefusesASecondParentAndCycles) {
    HeadlessDriver driver;
    auto* a = Node::create();
    auto* b = Node::create();
    auto* c = Node::create();
    a->addChild(b);
    b->addChild(c);
    // Here a has no parent, so the rule about second parents cannot catch this call. The ancestors
    // of c have to be considered: c is under b, and b is under a.
    c->addChild(a);   // would be a cycle
    a->addChild(a);
    Node* other = Node::create();
    other->addChild(c);   // c already has a parent
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    EXPECT_TRUE(driver.logContains("already has a parent"));
}

TEST(NodeLifecycle, AddToRunningParentEntersSynchronouslyBaseFirst) {
    std::vector<std::string> j;
    HeadlessDriver driver;
    auto* window = Probe::make("window", &j);
    window->addChild(Probe::make("button", &j));
    window->addChild(Probe::make("label", &j));
    EXPECT_TRUE(j.empty());   // not attached to anything running yet
    driver.scene()->addChild(window);
    // Children entered before the window's own code, which sees itself and
    // every child running.
    EXPECT_EQ(j, (std::vector<std::string>{"enter button running ", "enter label running ",
                                           "enter window running ++"}));
    j.clear();
    // Cleanup is off, but the exit callbacks still run: the flag concerns actions and timers, not
    // the lifecycle.
    window->removeFromParentAndCleanup(false);
    EXPECT_EQ(j, (std::vector<std::string>{"exit button", "exit label", "exit window"}));
    EXPECT_FALSE(window->getChildByName("button")->isRunning());
}

// A window shown inside addChild hands over by removing the previous one
// from the same parent.
TEST(NodeLifecycle, EnterMayRemoveASiblingDuringAddChild) {
    std::vector<std::string> j;
    int deaths = 0;
    HeadlessDriver driver;
    auto* a = Probe::make("A", &j, &deaths);
    auto* after = Probe::make("after", &j, &deaths);
    driver.scene()->addChild(a, 1);
    driver.scene()->addChild(after, 5);
    auto* b = Probe::make("B", &j, &deaths);
    // This runs while addChild(b, 1) is still in progress, so the scene's child list shrinks by
    // one in the middle of the call. A and B share z 1, and "after" has z 5, so the list goes from
    // A, B, after to B, after.
    b->onEnterHook = [&](Probe* self) { self->getParent()->removeChild(a); };
    driver.scene()->addChild(b, 1);
    EXPECT_EQ(names(driver.scene()), (std::vector<std::string>{"B", "after"}));
    // B journals its own entry before its hook runs, so the removal of A has to be the last line.
    EXPECT_EQ(j.back(), "exit A");
    driver.stepFrames(1);   // the autorelease references go
    EXPECT_EQ(deaths, 1);   // only A
    EXPECT_TRUE(b->isRunning());
}

// During a subtree's entry a child removes its own parent: the rest of the
// subtree must not be entered and nothing is touched after it dies.
TEST(NodeLifecycle, EnterMayRemoveItsOwnParent) {
    std::vector<std::string> j;
    int deaths = 0;
    HeadlessDriver driver;
    auto* parent = Probe::make("parent", &j, &deaths);
    auto* first = Probe::make("first", &j, &deaths);
    auto* second = Probe::make("second", &j, &deaths);
    parent->addChild(first);
    parent->addChild(second);
    // Without this extra reference the next frame would drain the pool and destroy the parent, and
    // both children with it, before the scene ever saw them.
    parent->retain();
    driver.stepFrames(1);   // the creator's reference is the only one left
    // The hook captures nothing and works from a local pointer, since the probe that stores it
    // dies as a result of the removal. The release must come before removeFromParent: while the
    // scene still holds the parent, giving up the creator's reference cannot destroy it.
    first->onEnterHook = [](Probe* self) {
        Node* p = self->getParent();
        p->release();   // from here the scene alone holds it
        p->removeFromParent();
    };
    driver.scene()->addChild(parent);
    // No frame is stepped after addChild, so parent, first and second must all be gone by the time
    // that call has returned, not at some later pool drain.
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(driver.scene()->getChildrenCount(), 0u);
    // Other journal lines are allowed; the test only insists that second was not entered after its
    // parent had been removed.
    for (const auto& line : j) EXPECT_EQ(line.find("enter second"), std::string::npos) << line;
}

TEST(NodeLifecycle, ExitMayRemoveSiblingsAndAddedChildrenAreNotEntered) {
    std::vector<std::string> j;
    HeadlessDriver driver;
    auto* parent = Probe::make("parent", &j);
    auto* a = Probe::make("a", &j);
    auto* b = Probe::make("b", &j);
    // The hook drops the parent's reference to b, and b is read at the end of the test, so it
    // needs an owner of its own.
    RefPtr<Probe> keepB(b);
    parent->addChild(a);
    parent->addChild(b);
    driver.scene()->addChild(parent);
    // Both changes hit the child list while the parent's exit is walking it. Removing b makes it
    // exit at once, and the walk must not make it exit a second time. The late child joins a
    // parent that is leaving, so it gets neither an enter nor an exit line.
    a->onExitHook = [&](Probe* self) {
        self->getParent()->removeChild(b);
        self->getParent()->addChild(Probe::make("late", &j));
    };
    // Drops the lines written on entry, so the comparison below covers the removal alone.
    j.clear();
    parent->removeFromParent();
    EXPECT_EQ(j, (std::vector<std::string>{"exit a", "exit b", "exit parent"}));
    EXPECT_FALSE(parent->getChildByName("late")->isRunning());
    EXPECT_EQ(b->getParent(), nullptr);
}

TEST(NodeLifecycle, RetainedNodeReattachedWorksAgain) {
    std::vector<std::string> j;
    HeadlessDriver driver;
    // The reference held here carries the panel through the detached part of each round, when no
    // parent owns it.
    RefPtr<Probe> panel(Probe::make("panel", &j));
    int ticks = 0;
    for (int round = 0; round < 3; ++round) {
        driver.scene()->addChild(panel.get());
        // An interval of 0 fires once per frame. The same key is used again in each round, which
        // works because the removal has cleared the previous timer.
        panel->schedule([&](float) { ++ticks; }, 0.f, "tick");
        // A frame advances time by 1/30 second, so three frames complete the 0.1 second move and
        // add 30 to x in each round.
        panel->runAction(engine::MoveBy::create(0.1f, Vec2(30, 0)));
        driver.stepFrames(3);
        panel->removeFromParent();   // cleanup: timers and actions stop
        driver.stepFrames(3);
    }
    // Three rounds of three attached frames give 9 ticks; the three detached frames in each round
    // add none. The position ends at 3 * 30 = 90.
    EXPECT_EQ(ticks, 9);
    EXPECT_FLOAT_EQ(panel->getPositionX(), 90.f);
    EXPECT_EQ(std::count(j.begin(), j.end(), "enter panel running "), 3);
}

TEST(NodeLifecycle, PerUseChildrenDieWithTheirParent) {
    std::vector<std::string> j;
    int deaths = 0;
    HeadlessDriver driver;
    auto* parent = Probe::make("p", &j, &deaths);
    parent->addChild(Probe::make("c1", &j, &deaths));
    parent->addChild(Probe::make("c2", &j, &deaths));
    // Placing g under c1 makes the tree three levels deep, so the removal has to release more than
    // the direct children.
    parent->getChildren()[0]->addChild(Probe::make("g", &j, &deaths));
    driver.scene()->addChild(parent);
    // This action does not end by itself, so a count of zero at the end shows that cleanup reached
    // c2. It also shows that a running action does not keep its node alive.
    parent->getChildren()[1]->runAction(engine::RepeatForever::create(engine::RotateBy::create(1.f, 90)));
    // Drains the pool, which leaves the tree as the only owner of the four probes. They can then
    // die inside removeFromParent itself, without a further frame.
    driver.stepFrames(1);
    EXPECT_EQ(deaths, 0);
    parent->removeFromParent();
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(Director::getInstance()->getActionManager()->getNumberOfRunningActions(), 0u);
}

// ---- removal and cleanup ----------------------------------------------------

struct RemovalCase {
    const char* name;
    // Must leave the child without a parent, because the test asserts that right after the call.
    std::function<void(Node* parent, Node* child)> remove;
    bool keepsActionsAndTimers;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class NodeRemoval : public ::testing::TestWithParam<RemovalCase> {};

// One frame is 1/30 second. The first 15 frames give 15 timer calls and half of the one-second
// move, so x is 15. The 30 detached frames change nothing. After reattaching, 15 more frames bring
// a kept timer to 30 calls and a kept move to x 30, while cleaned ones stay at 15.
TEST_P(NodeRemoval, CleanupFlagDecidesWhetherActionsAndTimersSurvive) {
    HeadlessDriver driver;
    // Both nodes are held here because the cases take them away from their owners and the test
    // goes on using them.
    RefPtr<Node> child(Node::create());
    RefPtr<Node> parent(Node::create());
    driver.scene()->addChild(parent.get());
    parent->addChild(child.get());
    int fired = 0;
    child->schedule([&](float) { ++fired; }, 0.f, "t");
    child->runAction(engine::MoveBy::create(1.f, Vec2(30, 0)));
    driver.stepFrames(15);
    GetParam().remove(parent.get(), child.get());
    ASSERT_EQ(child->getParent(), nullptr);
    driver.stepFrames(30);
    EXPECT_FLOAT_EQ(child->getPositionX(), 15.f);   // nothing moves while detached
    // The child goes straight under the scene and not back under its parent, because in one of the
    // cases the parent has been detached as well.
    driver.scene()->addChild(child.get());
    driver.stepFrames(15);
    if (GetParam().keepsActionsAndTimers) {
        EXPECT_EQ(fired, 30);
        EXPECT_FLOAT_EQ(child->getPositionX(), 30.f);
    } else {
        EXPECT_EQ(fired, 15);
        EXPECT_FLOAT_EQ(child->getPositionX(), 15.f);
        EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    }
}

// The case name becomes part of the test name, so it must be unique within the list and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, NodeRemoval,
    ::testing::Values(
        RemovalCase{"RemoveFromParent", [](Node*, Node* c) { c->removeFromParent(); }, false},
        RemovalCase{"RemoveFromParentNoCleanup", [](Node*, Node* c) { c->removeFromParentAndCleanup(false); },
                    true},
        RemovalCase{"RemoveChild", [](Node* p, Node* c) { p->removeChild(c); }, false},
        RemovalCase{"RemoveChildNoCleanup", [](Node* p, Node* c) { p->removeChild(c, false); }, true},
        RemovalCase{"RemoveAllChildren", [](Node* p, Node*) { p->removeAllChildren(); }, false},
        RemovalCase{"ParentRemovedWithCleanup",
                    [](Node* p, Node* c) {
                        // Cleanup has to travel from the parent down to the child. The second call
                        // merely detaches the child, with cleanup off, so the loss of its action
                        // and timer can only come from this first call.
                        p->removeFromParent();
                        p->removeChild(c, false);
                    },
                    false}),
    [](const ::testing::TestParamInfo<RemovalCase>& i) { return std::string(i.param.name); });

// ---- transforms -------------------------------------------------------------

struct TransformCase {
    const char* name;
    // The anchor is a fraction of the content size, with (0, 0) at the bottom-left corner and (1,
    // 1) at the top-right.
    Vec2 position, anchor, scale;
    float rotation;
    // When set, the position places the bottom-left corner instead of the anchor point; scaling
    // still happens about the anchor.
    bool ignoreAnchor;
    Vec2 local;      // point in the node
    Vec2 inParent;   // where it lands in the parent
};

void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name; }

class NodeTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(NodeTransform, MapsLocalPointsIntoTheParentAndBack) {
    HeadlessDriver driver;
    const TransformCase& c = GetParam();
    auto* parent = Node::create();
    auto* n = Node::create();
    parent->addChild(n);
    n->setContentSize(engine::Size(100, 50));
    n->setPosition(c.position);
    n->setAnchorPoint(c.anchor);
    n->setScaleX(c.scale.x);
    n->setScaleY(c.scale.y);
    n->setRotation(c.rotation);
    n->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
    EXPECT_TRUE(n->getNodeToParentTransform().apply(c.local).fuzzyEquals(c.inParent))
        << n->getNodeToParentTransform().apply(c.local).x << "," << n->getNodeToParentTransform().apply(c.local).y;
    // The parent keeps its default transform and has no parent of its own, so world space and
    // parent space coincide and one expected point serves both checks.
    EXPECT_TRUE(n->convertToWorldSpace(c.local).fuzzyEquals(c.inParent));
    // The way back needs an invertible transform, so a new case must not use a scale of zero.
    EXPECT_TRUE(n->convertToNodeSpace(c.inParent).fuzzyEquals(c.local));
}

// ScaleAboutAnchor, step by step: the anchor of a 100 by 50 node is at (50, 25), and the point
// (100, 50) lies (50, 25) away from it. Doubled, that is (100, 50), and adding the position (100,
// 100) gives (200, 150). In IgnoreAnchorCornerStays the point is the anchor itself, so the scale
// drops out and (10, 10) + (100, 50) = (110, 60).
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeTransform,
    ::testing::Values(
        TransformCase{"CornerAnchor", {10, 20}, {0, 0}, {1, 1}, 0, false, {5, 5}, {15, 25}},
        TransformCase{"CentreAnchor", {100, 100}, {0.5f, 0.5f}, {1, 1}, 0, false, {50, 25}, {100, 100}},
        TransformCase{"ScaleAboutAnchor", {100, 100}, {0.5f, 0.5f}, {2, 2}, 0, false, {100, 50}, {200, 150}},
        TransformCase{"MirroredX", {0, 0}, {0, 0}, {-1, 1}, 0, false, {10, 0}, {-10, 0}},
        // clockwise: +x turns towards -y
        TransformCase{"Rotate90Clockwise", {0, 0}, {0, 0}, {1, 1}, 90, false, {10, 0}, {0, -10}},
        // a layer-like node: position places the corner, scale happens about
        // the anchor (top-right stays put while it grows)
        TransformCase{"IgnoreAnchorCornerStays", {10, 10}, {1, 1}, {0.5f, 0.5f}, 0, true, {100, 50}, {110, 60}},
        TransformCase{"IgnoreAnchorUnscaled", {10, 10}, {1, 1}, {1, 1}, 0, true, {0, 0}, {10, 10}}),
    [](const ::testing::TestParamInfo<TransformCase>& i) { return std::string(i.param.name); });

// Scaled by 2 the node measures 200 by 100, centred on (200, 100), so its box starts at (200 -
// 100, 100 - 50) = (100, 50). Turned by 90 degrees at scale 1, width and height swap.
TEST(NodeTransform, BoundingBoxIsInParentSpace) {
    HeadlessDriver driver;
    auto* n = Node::create();
    n->setContentSize(engine::Size(100, 50));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setPosition(200, 100);
    n->setScale(2.f);
    engine::Rect r = n->getBoundingBox();
    EXPECT_FLOAT_EQ(r.origin.x, 100.f);
    EXPECT_FLOAT_EQ(r.origin.y, 50.f);
    EXPECT_FLOAT_EQ(r.size.width, 200.f);
    EXPECT_FLOAT_EQ(r.size.height, 100.f);
    n->setScale(1.f);
    n->setRotation(90);
    r = n->getBoundingBox();
    // The sine and cosine of a right angle are not exact in floating point, hence the tolerance.
    EXPECT_NEAR(r.size.width, 50.f, 1e-3);
    EXPECT_NEAR(r.size.height, 100.f, 1e-3);
}

// Widgets that place children from their anchor override the origin hook.
struct AnchorOriginNode : Node {
    // For a 200 by 100 node anchored at its centre this is (100, 50), exactly the distance between
    // the two results expected in the next test.
    Vec2 childOriginOffset() const override { return getAnchorPointInPoints(); }
};

// The child sits at (-48, -40) in both parents. From the corner that gives (400 - 48, 350 - 40) =
// (352, 310); from the anchor at (500, 400) it gives (452, 360).
TEST(NodeTransform, ChildOriginIsTheCornerUnlessTheParentPlacesFromItsAnchor) {
    HeadlessDriver driver;
    RefPtr<Node> plain(Node::create());
    RefPtr<Node> image(engine::adoptRef<Node>(new AnchorOriginNode()));
    for (Node* p : {plain.get(), image.get()}) {
        p->setContentSize(engine::Size(200, 100));
        p->setAnchorPoint(Vec2(0.5f, 0.5f));
        p->setPosition(500, 400);
        auto* c = Node::create();
        c->setPosition(-48, -40);
        p->addChild(c);
    }
    // plain: from the bottom-left corner (400, 350); image: from its anchor
    EXPECT_TRUE(plain->getChildren()[0]->convertToWorldSpace(Vec2()).fuzzyEquals(Vec2(352, 310)));
    EXPECT_TRUE(image->getChildren()[0]->convertToWorldSpace(Vec2()).fuzzyEquals(Vec2(452, 360)));
}

TEST(NodeTransform, LayerAndSceneCoverTheVisibleAreaAndIgnoreTheAnchor) {
    HeadlessDriver driver(engine::Size(1280, 960));
    auto* layer = engine::Layer::create();
    // The visible area is not the size given to the driver: 1280 by 960 becomes 1040 by 780, with
    // both axes reduced by the same factor of 13/16.
    EXPECT_EQ(layer->getContentSize(), engine::Size(1040, 780));
    EXPECT_EQ(driver.scene()->getContentSize(), engine::Size(1040, 780));
    layer->setPosition(0, 0);
    driver.scene()->addChild(layer);
    EXPECT_TRUE(layer->convertToWorldSpace(Vec2()).fuzzyEquals(Vec2(0, 0)));
    layer->setScale(0.f);   // pop-in start: nothing maps, nothing crashes
    Vec2 p = layer->convertToNodeSpace(Vec2(10, 10));
    // A scale of zero has no inverse, so either NaN or zero is accepted here.
    EXPECT_TRUE(std::isnan(p.x) || p.x == 0.f);
}

} // namespace

namespace {

// The cascade flag belongs to the parent and reaches its direct children; for a value to travel
// further, each node on the way must cascade too. Opacity and colour have separate flags.
TEST(NodeAppearance, CascadingParentsPassOpacityAndColourDown) {
    engine::test::HeadlessDriver driver;
    auto* panel = engine::Node::create();
    auto* row = engine::Node::create();
    auto* label = engine::Node::create();
    panel->addChild(row);
    row->addChild(label);
    panel->setOpacity(128);
    label->setOpacity(255);
    EXPECT_EQ(label->getDisplayedOpacity(), 255);   // no cascading by default
    // The opacity of 128 was set before cascading was switched on, so the switch itself must
    // refresh the children already attached.
    panel->setCascadeOpacityEnabled(true);
    EXPECT_EQ(row->getDisplayedOpacity(), 128);
    EXPECT_EQ(label->getDisplayedOpacity(), 255);   // row does not cascade
    row->setCascadeOpacityEnabled(true);
    row->setOpacity(128);
    EXPECT_EQ(label->getDisplayedOpacity(), 64);    // 255 * (128 * 128 / 255) / 255
    panel->setCascadeColorEnabled(true);
    panel->setColor(engine::Color3B(255, 0, 128));
    // White is neutral when colours are multiplied, so row displays the panel's colour unchanged.
    // Row does not cascade colour, so label stays white.
    row->setColor(engine::Color3B(255, 255, 255));
    EXPECT_EQ(row->getDisplayedColor(), engine::Color3B(255, 0, 128));
    EXPECT_EQ(label->getDisplayedColor(), engine::Color3B(255, 255, 255));
}

} // namespace

namespace {

// Unlike the probe above, this node needs a valid counter, since the destructor increments it
// without a check.
struct Mortal : engine::Node {
    explicit Mortal(int* d) : deaths(d) {}
    ~Mortal() override { ++*deaths; }
    void update(float) override {
        if (onUpdate) onUpdate(this);
    }
    int* deaths;
    // The function is stored inside the node. Were the node destroyed during the call, the running
    // callback would be destroyed with it, which is why the node has to last until the callback
    // returns.
    std::function<void(Mortal*)> onUpdate;
};

// The leave function is passed by value because arm returns long before the callback runs, so the
// callback has to keep a copy of its own.
struct SelfRemovalCase {
    const char* name;
    // Arranges for `self` to call `leave(self)` from one of its callbacks.
    std::function<void(Mortal* self, std::function<void(engine::Node*)> leave)> arm;
};

void PrintTo(const SelfRemovalCase& c, std::ostream* os) { *os << c.name; }

class NodeSelfRemoval : public ::testing::TestWithParam<SelfRemovalCase> {};

// The parent is the node's only owner: removing itself drops the last
// reference, yet the node must answer until its callback returns; a
// sibling's timer due later in the same frame must not fire once the
// sibling died with it.
TEST_P(NodeSelfRemoval, NodeSurvivesItsOwnCallbackAndDiesAfter) {
    int deaths = 0;
    engine::test::HeadlessDriver driver;
    auto* self = new Mortal(&deaths);
    auto* sibling = new Mortal(&deaths);
    driver.scene()->addChild(self);
    // Despite its name, sibling is a child of self, so it loses its only owner when self dies.
    // That makes two deaths in total.
    self->addChild(sibling);
    // Both nodes come from plain new, so the test owns a reference to each. These are given up
    // only after attaching; released any earlier, the nodes would be destroyed at once.
    self->release();
    sibling->release();
    int siblingFired = 0;
    bool checked = false;
    GetParam().arm(self, [&](engine::Node* n) {
        n->removeFromParent();
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(n->getParent(), nullptr);
        EXPECT_FALSE(n->isRunning());
        // Writes to the node after its removal, so the test uses its storage as well as reading
        // its state.
        n->setName("still here");
        // The expectations inside this function count for nothing if it does not run, so the test
        // checks the flag at the end.
        checked = true;
    });
    // Scheduled after arm, with the same 0.1 second interval as the timer cases, so both timers
    // come due in one frame and this one has its turn after self has left.
    sibling->schedule([&](float) { ++siblingFired; }, 0.1f, "late");
    // Five frames are about 0.167 seconds, enough for both the 0.1 second timers and the 0.05
    // second delay.
    driver.stepFrames(5);
    EXPECT_TRUE(checked);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(siblingFired, 0);
    EXPECT_EQ(driver.scene()->getChildrenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, NodeSelfRemoval,
    ::testing::Values(
        SelfRemovalCase{"Timer",
                        [](Mortal* s, std::function<void(engine::Node*)> leave) {
                            // A repeating timer would call leave again if removal did not stop it.
                            // The raw pointer is usable here because the timer goes away with the
                            // node's cleanup.
                            s->schedule([s, leave](float) { leave(s); }, 0.1f, "t");
                        }},
        SelfRemovalCase{"OneShot",
                        [](Mortal* s, std::function<void(engine::Node*)> leave) {
                            s->scheduleOnce([s, leave](float) { leave(s); }, 0.1f, "t");
                        }},
        SelfRemovalCase{"Update",
                        [](Mortal* s, std::function<void(engine::Node*)> leave) {
                            // Setting the function is not enough: update is called per frame only
                            // after scheduleUpdate.
                            s->onUpdate = [leave](Mortal* m) { leave(m); };
                            s->scheduleUpdate();
                        }},
        SelfRemovalCase{"Action",
                        [](Mortal* s, std::function<void(engine::Node*)> leave) {
                            // The node leaves from inside its own running sequence, so the cleanup
                            // removes the very action that is being stepped. CallFuncN passes the
                            // target node on to leave.
                            s->runAction(engine::Sequence::create(engine::DelayTime::create(0.05f),
                                                                  engine::CallFuncN::create(leave)));
                        }}),
    [](const ::testing::TestParamInfo<SelfRemovalCase>& i) { return std::string(i.param.name); });

} // namespace
