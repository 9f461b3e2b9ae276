// Touch rules through real touch groups and the headless driver.
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UILayer.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using namespace engine::ui;
using engine::test::HeadlessDriver;
using T = Widget::TouchEventType;

namespace {

// Maps a phase to the word used in the expected lists. Anything other than began, moved or ended
// falls to the default and reads as "cancelled".
const char* name(T t) {
    switch (t) {
    case T::BEGAN: return "began";
    case T::MOVED: return "moved";
    case T::ENDED: return "ended";
    default: return "cancelled";
    }
}

// Every widget event as "<widget> <phase>".
struct Recorder {
    std::vector<std::string> events;
    // The listener stores a pointer to this recorder, so the recorder must stay at the same
    // address and outlive any event it may get. Watching several widgets puts their events in one
    // list, which is what lets a test check order across widgets and show that a watched widget
    // stayed silent.
    void watch(Widget* w) {
        w->addTouchEventListener([this](Ref* sender, T t) {
            events.push_back(static_cast<Widget*>(sender)->getName() + " " + name(t));
        });
    }
};

// Works from the current world transform, so the result moves with a scrolled container. Call it
// again after a scroll instead of keeping the old point.
Vec2 centerOf(const Widget* w) {
    const Size& s = w->getContentSize();
    return w->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
}

// The rectangle is in the parent's space, and its origin becomes the position. These panels have
// their anchor at the bottom-left corner, so the origin is also the lower left of the touchable
// area. A Button is anchored in its middle and needs its position worked out differently.
Layout* panel(const std::string& n, const Rect& r, bool touch) {
    auto* p = Layout::create();
    p->setName(n);
    p->setPosition(r.origin);
    p->setContentSize(r.size);
    p->setTouchEnabled(touch);
    return p;
}

// The priority and the root widget are both set before the group joins its parent. The returned
// pointer is for later calls on the group; the parent is what holds it in the scene.
UILayer* group(Node* parent, int priority, Widget* root) {
    auto* g = UILayer::create();
    g->setTouchPriority(priority);
    g->addWidget(root);
    parent->addChild(g);
    return g;
}

class UiTouch : public ::testing::Test {
protected:
    // One frame runs before each test body, so groups are added to a scene that has already been
    // stepped.
    void SetUp() override { driver.stepFrames(1); }
    Node* scene() { return driver.scene(); }
    HeadlessDriver driver;
    Recorder rec;
};

} // namespace

TEST_F(UiTouch, HitWidgetGetsEventsAndParentTouchFlagDoesNotGate) {
    auto* root = panel("root", Rect(0, 0, 400, 400), false);
    auto* child = panel("child", Rect(100, 100, 100, 100), true);
    root->addChild(child);
    auto* touchRoot = panel("touchRoot", Rect(500, 0, 400, 400), true);
    auto* inner = panel("inner", Rect(100, 100, 100, 100), true);
    touchRoot->addChild(inner);
    // The untouchable root is watched too, so an event wrongly sent to it would show up in the
    // list.
    for (Widget* w : std::vector<Widget*>{root, child, touchRoot, inner}) rec.watch(w);
    auto* g = UILayer::create();
    g->addWidget(root);
    g->addWidget(touchRoot);
    scene()->addChild(g);

    driver.tapAndStep(Vec2(150, 150));    // inside child of an untouchable parent
    // The y value works out to 150. inner sits at 500 + 100 = 600 across and 100 up, so (650, 150)
    // is its centre.
    driver.tapAndStep(Vec2(650, 650 - 500));
    driver.tapAndStep(Vec2(520, 20));     // touchable parent, outside its child
    driver.tapAndStep(Vec2(20, 20));      // untouchable panel only: nothing
    // The exact list also shows that a hit child does not pass its events up: the tap on inner
    // leaves no touchRoot entry.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"child began", "child ended", "inner began", "inner ended",
                                                    "touchRoot began", "touchRoot ended"}));
}

// In world space back covers 0 to 200, front 50 to 250 and low 100 to 150 on both axes. So (120,
// 120) lies in all three, (180, 180) in front and back, and (20, 20) in back alone.
TEST_F(UiTouch, FrontMostWidgetWinsAndHiddenOrDisabledOnesAreSkipped) {
    auto* root = panel("root", Rect(0, 0, 400, 400), false);
    auto* back = panel("back", Rect(0, 0, 200, 200), true);
    auto* front = panel("front", Rect(50, 50, 200, 200), true);
    auto* low = panel("low", Rect(50, 50, 50, 50), true);
    // front is added before back, so its win at (180, 180) has to come from its z order of 5 and
    // not from the order of adding.
    root->addChild(front, 5);
    root->addChild(back, 0);
    front->addChild(low);
    for (Widget* w : std::vector<Widget*>{back, front, low}) rec.watch(w);
    auto* g = group(scene(), 0, root);

    EXPECT_EQ(g->hitWidget(Vec2(120, 120)), low);    // a child is over its parent
    EXPECT_EQ(g->hitWidget(Vec2(180, 180)), front);  // higher z over lower
    EXPECT_EQ(g->hitWidget(Vec2(20, 20)), back);
    low->setVisible(false);
    EXPECT_EQ(g->hitWidget(Vec2(120, 120)), front);
    front->setEnabled(false);                        // also turns off its children
    // low is made visible again so that the next check depends on its disabled parent alone.
    low->setVisible(true);
    EXPECT_EQ(g->hitWidget(Vec2(120, 120)), back);
    front->setEnabled(true);
    front->setVisible(false);                        // a hidden parent hides its children
    EXPECT_EQ(g->hitWidget(Vec2(120, 120)), back);
    // This point is inside root, but root has touch off and does not count as a hit.
    EXPECT_EQ(g->hitWidget(Vec2(300, 300)), nullptr);
}

TEST_F(UiTouch, PrioritiesAndSwallowingOnlyOnAHit) {
    // Two full-window groups: the lower number goes first, and a group
    // swallows only when it hit one of its widgets.
    auto* popup = panel("popup", Rect(100, 100, 200, 200), true);
    auto* screen = panel("screen", Rect(0, 0, 1000, 700), true);
    rec.watch(popup);
    rec.watch(screen);
    group(scene(), 0, screen);
    UILayer* top = group(scene(), -126, popup);

    driver.tapAndStep(Vec2(150, 150));
    driver.tapAndStep(Vec2(500, 500));   // misses the pop-up, reaches the screen
    EXPECT_EQ(rec.events, (std::vector<std::string>{"popup began", "popup ended", "screen began", "screen ended"}));

    // Re-prioritised below the screen, the pop-up no longer sees the tap.
    rec.events.clear();
    // The priority changes while the group is in the scene, with no need to add it again. At 1 it
    // comes after the screen group's 0, and that group hits its full-size panel and swallows the
    // tap.
    top->setTouchPriority(1);
    driver.tapAndStep(Vec2(150, 150));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"screen began", "screen ended"}));

    // A group with touch off, or hidden, claims nothing.
    rec.events.clear();
    top->setTouchPriority(-126);
    top->setTouchEnabled(false);
    driver.tapAndStep(Vec2(150, 150));
    top->setTouchEnabled(true);
    top->setVisible(false);
    driver.tapAndStep(Vec2(150, 150));
    // Shown again, so that the third tap can be blocked by the hidden window alone.
    top->setVisible(true);
    // ... and so does one inside a hidden window.
    auto* window = Node::create();
    scene()->addChild(window);
    // Leaving the scene drops the parent's reference. The extra retain keeps the group alive until
    // the window holds it, and the release after addChild gives that reference back.
    top->retain();
    top->removeFromParentAndCleanup(false);
    window->addChild(top);
    top->release();
    window->setVisible(false);
    driver.tapAndStep(Vec2(150, 150));
    // Three pairs for three taps: group touch off, group hidden, window hidden. Each one went past
    // the pop-up to the screen.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"screen began", "screen ended", "screen began", "screen ended",
                                                    "screen began", "screen ended"}));
    // Showing the window is enough to bring the group back. Its priority of -126 outlived the move
    // to another parent, since the pop-up again goes ahead of the screen.
    window->setVisible(true);
    rec.events.clear();
    driver.tapAndStep(Vec2(150, 150));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"popup began", "popup ended"}));
}

TEST_F(UiTouch, EqualPrioritiesNewestGroupFirst) {
    auto* a = panel("settings", Rect(0, 0, 400, 400), true);
    auto* b = panel("contact", Rect(0, 0, 400, 400), true);
    rec.watch(a);
    rec.watch(b);
    group(scene(), -126, a);
    UILayer* newer = group(scene(), -126, b);
    driver.tapAndStep(Vec2(10, 10));
    // Both panels cover the same area, so removing the newer group is what lets the second tap
    // reach the older one.
    newer->removeFromParent();
    driver.tapAndStep(Vec2(10, 10));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"contact began", "contact ended", "settings began",
                                                    "settings ended"}));
}

TEST_F(UiTouch, EndedOnlyWhenReleasedInside) {
    auto* root = panel("root", Rect(0, 0, 400, 400), false);
    auto* b = Button::create();
    b->setName("button");
    b->setContentSize(Size(100, 50));
    // With the anchor in the middle, the button covers 50 to 150 across and 75 to 125 up. (130,
    // 110) is therefore still inside and (300, 300) is outside.
    b->setPosition(Vec2(100, 100));   // anchor in the middle
    root->addChild(b);
    rec.watch(b);
    group(scene(), 0, root);

    driver.press(Vec2(100, 100));
    driver.move(Vec2(130, 110));
    driver.stepFrames(1);
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_EQ(b->getState(), Button::State::PRESSED);
    // The button keeps the touch after the finger leaves it: this move is still reported as
    // "moved", the highlight goes off, and the release outside turns into "cancelled".
    driver.move(Vec2(300, 300));
    driver.stepFrames(1);
    EXPECT_FALSE(b->isHighlighted());   // dragged out
    driver.release(Vec2(300, 300));
    driver.stepFrames(1);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"button began", "button moved", "button moved",
                                                    "button cancelled"}));
    EXPECT_EQ(b->getState(), Button::State::NORMAL);
}

TEST_F(UiTouch, HitTestFollowsWorldTransformsAndClipping) {
    auto* root = panel("root", Rect(0, 0, 200, 200), false);
    auto* w = panel("w", Rect(0, 0, 100, 100), true);
    root->addChild(w);
    UILayer* g = group(scene(), 0, root);
    // A pop-in scale about the group's centre.
    g->setScale(0.5f);
    const Size win = g->getContentSize();
    // Scaling by 0.5 about the centre puts local (0, 0) at half the window minus a quarter of it,
    // which is a quarter. The 100-wide widget is then 50 wide on screen, so an offset of 40 hits
    // (local 80) and 60 misses (local 120).
    Vec2 origin(win.width * 0.25f, win.height * 0.25f);   // where local (0,0) lands
    EXPECT_EQ(g->hitWidget(origin + Vec2(40, 40)), w);
    EXPECT_EQ(g->hitWidget(origin + Vec2(60, 60)), nullptr);
    // At scale zero the whole group collapses to a point and no world point can be mapped back
    // into a widget, so the hit test has to give null here.
    g->setScale(0.f);   // the first frame of a pop-in hits nothing
    EXPECT_EQ(g->hitWidget(origin), nullptr);
    g->setScale(1.f);

    // A clipping ancestor cuts off the part of a child outside it.
    auto* clip = panel("clip", Rect(300, 0, 100, 100), false);
    // The clip panel covers 300 to 400 across while big reaches 600, so x = 450 is inside big but
    // outside the clip. Both lie beyond root's 200 width, which does not matter because root does
    // not clip.
    clip->setClippingEnabled(true);
    auto* big = panel("big", Rect(0, 0, 300, 100), true);
    clip->addChild(big);
    root->addChild(clip);
    EXPECT_EQ(g->hitWidget(Vec2(350, 50)), big);
    EXPECT_EQ(g->hitWidget(Vec2(450, 50)), nullptr);
    clip->setClippingEnabled(false);
    EXPECT_EQ(g->hitWidget(Vec2(450, 50)), big);
}

TEST_F(UiTouch, NestedGroupsHitTestOnlyTheirOwnWidgets) {
    // A rank panel group (priority 2) inside the bottom menu's widget (1).
    auto* menuRoot = panel("menu", Rect(0, 0, 800, 200), true);
    UILayer* menu = group(scene(), 1, menuRoot);
    auto* rankRoot = panel("rank", Rect(0, 0, 300, 150), true);
    auto* rankButton = panel("rankButton", Rect(10, 10, 50, 50), true);
    rankRoot->addChild(rankButton);
    auto* rank = UILayer::create();
    rank->setTouchPriority(2);
    rank->addWidget(rankRoot);
    // The nested group is attached as a child of the menu's widget, yet it stays a touch target of
    // its own with its own priority.
    menuRoot->addChild(rank);
    rec.watch(menuRoot);
    rec.watch(rankButton);

    EXPECT_EQ(menu->hitWidget(Vec2(20, 20)), menuRoot);   // not the nested group's button
    EXPECT_EQ(rank->hitWidget(Vec2(20, 20)), rankButton);
    driver.tapAndStep(Vec2(20, 20));
    // Priority 1 goes before 2, and the menu group hits its own panel, so the tap is swallowed
    // before the rank group is asked.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"menu began", "menu ended"}));

    // With the menu's panel untouchable, the tap falls through to the rank group.
    rec.events.clear();
    // The menu group now hits nothing and so does not swallow. The flag on menuRoot does not reach
    // the widgets of the group nested in it.
    menuRoot->setTouchEnabled(false);
    driver.tapAndStep(Vec2(20, 20));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"rankButton began", "rankButton ended"}));
}

TEST_F(UiTouch, DragPastThresholdCancelsTheItemAndScrolls) {
    auto* root = panel("root", Rect(0, 0, 400, 400), false);
    auto* sv = ScrollView::create();
    sv->setName("list");
    sv->setContentSize(Size(200, 100));
    // The content starts at its top, so the inner container sits at 100 - 300 = -200. The row at
    // 260 then shows at 60 to 100, with its centre at (100, 80).
    sv->setInnerContainerSize(Size(200, 300));
    root->addChild(sv);
    auto* row = panel("row", Rect(0, 260, 200, 40), true);   // the top row, visible at first
    sv->addChild(row);
    rec.watch(row);
    group(scene(), 0, root);

    Vec2 rowCenter = centerOf(row);
    ASSERT_TRUE(Rect(0, 0, 200, 100).containsPoint(rowCenter));
    // A small wobble stays a tap.
    driver.press(rowCenter);
    driver.move(rowCenter + Vec2(0, 5));
    // Released at y = 85, which is still within the row, so the touch ends normally.
    driver.release(rowCenter + Vec2(0, 5));
    driver.stepFrames(1);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"row began", "row moved", "row ended"}));

    rec.events.clear();
    float before = sv->getInnerContainer()->getPositionY();
    driver.press(rowCenter);
    // A move of 40 is past the threshold, so the view takes the touch over: the row gets one
    // "cancelled" in place of "moved" and hears nothing more.
    driver.move(rowCenter + Vec2(0, 40));
    driver.move(rowCenter + Vec2(0, 60));
    driver.release(rowCenter + Vec2(0, 60));
    driver.stepFrames(1);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"row began", "row cancelled"}));
    // The content follows the whole 60 of the drag, including the part spent crossing the
    // threshold: from -200 to -140.
    EXPECT_FLOAT_EQ(sv->getInnerContainer()->getPositionY(), before + 60);

    // Scrolling stops at the end of the content.
    driver.press(Vec2(100, 50));
    // A drag of 450 from -140 would give 310. It stops at 0, where the bottom of the content meets
    // the bottom of the view.
    driver.move(Vec2(100, 500));
    driver.release(Vec2(100, 500));
    driver.stepFrames(1);
    EXPECT_FLOAT_EQ(sv->getInnerContainer()->getPositionY(), 0.f);

    // A scroll view with touch off does not take drags over.
    rec.events.clear();
    // The row has to be back in view before the press, and centerOf then finds it at its first
    // place.
    sv->scrollToTop();
    sv->setTouchEnabled(false);
    driver.press(centerOf(row));
    driver.move(centerOf(row) + Vec2(0, 40));
    driver.release(centerOf(row) + Vec2(0, 40));
    driver.stepFrames(1);
    // With no takeover the row gets the move itself. It ends in "cancelled" because y = 120 is
    // above the row's top edge at 100.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"row began", "row moved", "row cancelled"}));
}

TEST_F(UiTouch, ItemsScrolledOutOfTheViewCannotBeTapped) {
    auto* root = panel("root", Rect(0, 0, 400, 400), false);
    auto* sv = ScrollView::create();
    sv->setContentSize(Size(200, 100));
    sv->setInnerContainerSize(Size(200, 300));
    root->addChild(sv);
    auto* low = panel("low", Rect(0, 0, 200, 40), true);   // bottom of the content: below the view
    sv->addChild(low);
    UILayer* g = group(scene(), 0, root);
    // At the top of the content the item's centre is at y = 20 - 200 = -180, outside the view.
    // Scrolling to the bottom brings it to 20, which is why centerOf is called again.
    EXPECT_NE(g->hitWidget(centerOf(low)), low);
    sv->scrollToBottom();
    EXPECT_EQ(g->hitWidget(centerOf(low)), low);
}

TEST_F(UiTouch, CheckBoxReportsTheTapBeforeItFlips) {
    auto* root = panel("root", Rect(0, 0, 400, 400), false);
    auto* box = CheckBox::create();
    box->setName("selectAll");
    box->setContentSize(Size(40, 40));
    box->setPosition(Vec2(100, 100));
    root->addChild(box);
    // Both listeners write to this one list, so it shows their order: the touch listener runs
    // first and still reads the old state, then the box flips and its own event follows.
    std::vector<std::string> seen;
    box->addTouchEventListener([&](Ref*, T t) {
        if (t == T::ENDED) seen.push_back(std::string("touch ended, selected=") + (box->isSelected() ? "1" : "0"));
    });
    box->addEventListener([&](Ref*, CheckBox::EventType e) {
        seen.push_back(e == CheckBox::EventType::SELECTED ? "selected" : "unselected");
    });
    group(scene(), 0, root);

    driver.tapAndStep(Vec2(100, 100));
    driver.tapAndStep(Vec2(100, 100));
    EXPECT_EQ(seen, (std::vector<std::string>{"touch ended, selected=0", "selected", "touch ended, selected=1",
                                              "unselected"}));
    // Released outside: no flip.
    driver.press(Vec2(100, 100));
    driver.release(Vec2(300, 300));
    driver.stepFrames(1);
    // Two taps took the box to selected and back, so it was unselected before this press and has
    // to stay so.
    EXPECT_FALSE(box->isSelected());
    // Disabled: no flip, no events.
    seen.clear();
    box->setEnabled(false);
    driver.tapAndStep(Vec2(100, 100));
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(box->isSelected());
}

TEST_F(UiTouch, WidgetMayRemoveItsGroupFromItsOwnHandler) {
    auto* root = panel("root", Rect(0, 0, 400, 400), true);
    auto* screen = panel("screen", Rect(0, 0, 400, 400), true);
    rec.watch(screen);
    // A second panel lies under the first at a later priority. It shows whether the touch leaks
    // through once the upper group is gone.
    group(scene(), 0, screen);
    UILayer* g = group(scene(), -126, root);
    int ended = 0;
    root->addTouchEventListener([&](Ref*, T t) {
        // The group leaves the scene in the middle of its own touch dispatch, so dispatch must
        // cope with the target going away inside the handler. The claim on the touch still holds
        // until release, and the next tap is free to reach the screen.
        if (t == T::BEGAN) g->removeFromParent();   // a panel closing on began
        if (t == T::ENDED) ++ended;
    });
    driver.tapAndStep(Vec2(10, 10));
    driver.stepFrames(1);
    EXPECT_EQ(ended, 0);                 // its widget is gone: no ended
    EXPECT_TRUE(rec.events.empty());     // and the touch was swallowed
    driver.tapAndStep(Vec2(10, 10));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"screen began", "screen ended"}));
}
