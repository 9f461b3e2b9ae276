/*
 * Routes each touch to one of the widgets hosted by a layer. The layer is registered with the
 * touch dispatcher between onEnter and onExit. When a touch begins, it searches its tree for the
 * front-most widget and remembers that widget, plus a scroll view above it that may take the drag
 * over. Later events go to one or the other. The touched widget, the scroller and the taken flag
 * describe a single touch and are reset together.
 */
#include "engine/ui/UILayer.h"

#include "engine/media/Clipping.h"
#include "engine/ui/Layout.h"

namespace engine {
namespace ui {

UILayer* UILayer::create() {
    auto* l = new UILayer();
    l->autorelease();
    return l;
}

UILayer::UILayer() = default;

UILayer::~UILayer() {
    // Covers a layer destroyed while still registered, so that the registration does not outlive
    // it.
    if (_registered) TouchDispatcher::getInstance().removeDelegate(this);
}

void UILayer::addWidget(Widget* widget) {
    if (widget) addChild(widget, widget->getLocalZOrder(), widget->getTag());
}

void UILayer::removeWidget(Widget* widget) {
    // Only a direct child is removed; a widget deeper in the tree is left alone.
    if (widget && widget->getParent() == this) removeChild(widget, true);
}

void UILayer::clear() {
    // Forgets the touch first, so that later events do not go to a removed widget.
    resetTouch();
    removeAllChildren();
}

Widget* UILayer::getRootWidget() const {
    for (Node* c : getChildren())
        if (auto* w = dynamic_cast<Widget*>(c)) return w;
    return nullptr;
}

Widget* UILayer::getWidgetByName(const std::string& name) const {
    for (Node* c : getChildren())
        if (Widget* w = Helper::seekWidgetByName(c, name)) return w;
    return nullptr;
}

Widget* UILayer::getWidgetByTag(int tag) const {
    for (Node* c : getChildren())
        if (Widget* w = Helper::seekWidgetByTag(c, tag)) return w;
    return nullptr;
}

// Before registration the value is only stored, and onEnter passes it on; afterwards the
// dispatcher is told at once.
void UILayer::setTouchPriority(int priority) {
    _priority = priority;
    if (_registered) TouchDispatcher::getInstance().setPriority(this, priority);
}

void UILayer::onEnter() {
    Layer::onEnter();
    if (!_registered) {
        TouchDispatcher::getInstance().addTargetedDelegate(this, _priority, true);
        _registered = true;
    }
}

void UILayer::onExit() {
    Layer::onExit();
    if (_registered) {
        TouchDispatcher::getInstance().removeDelegate(this);
        _registered = false;
    }
    resetTouch();
}

void UILayer::resetTouch() {
    _touched = nullptr;
    _scroller = nullptr;
    _scrollTaken = false;
}

// Searches depth first, from the last child to the first, and tries a node only after its
// children. A hidden or disabled widget closes off its whole subtree. A parent's bounds are not
// checked on the way down, so a child that sticks out of its parent can still be hit where no
// clipping ancestor cuts it off.
Widget* UILayer::hitIn(Node* node, const Vec2& world) const {
    if (!node->isVisible()) return nullptr;
    if (node != this && dynamic_cast<UILayer*>(node)) return nullptr;   // another group's widgets
    auto* w = dynamic_cast<Widget*>(node);
    if (w && !w->isEnabled()) return nullptr;
    // Children are drawn over their parent, later ones over earlier ones.
    const auto& kids = Helper::childrenOf(node);
    for (size_t i = kids.size(); i-- > 0;) {
        if (Widget* hit = hitIn(kids[i], world)) return hit;
    }
    if (w && w->isTouchEnabled() && !w->handlesOwnTouches() && w->hitTest(world) &&
        w->isClippingParentContainsPoint(world))
        return w;
    return nullptr;
}

Widget* UILayer::hitWidget(const Vec2& world) const {
    const auto& kids = getChildren();
    for (size_t i = kids.size(); i-- > 0;) {
        if (Widget* hit = hitIn(kids[i], world)) return hit;
    }
    return nullptr;
}

// Tells whether a node is still under this layer. A reference keeps a removed widget alive but not
// in the tree, so the touch handlers ask this before using one.
bool UILayer::owns(const Node* node) const {
    for (const Node* p = node; p; p = p->getParent())
        if (p == this) return true;
    return false;
}

ScrollView* UILayer::scrollerFor(Widget* w) const {
    for (Node* p = w->getParent(); p && p != this; p = p->getParent()) {
        if (dynamic_cast<UILayer*>(p)) return nullptr;
        auto* s = dynamic_cast<ScrollView*>(p);
        // Scroll views that cannot scroll are passed over, which lets an outer one take the drag.
        if (s && s->isTouchEnabled() && s->isEnabled() && s->canScroll()) return s;
    }
    return nullptr;
}

bool UILayer::onTouchBegan(Touch* touch) {
    if (!touch || !_touchEnabled) return false;
    // A group inside a hidden window is hidden too.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    resetTouch();
    Widget* hit = hitWidget(touch->location);
    if (!hit) return false;
    _touched = hit;
    // A scroll view that was hit itself receives the moves directly and needs no takeover.
    _scroller = dynamic_cast<ScrollView*>(hit) ? nullptr : scrollerFor(hit);
    _start = touch->location;
    RefPtr<UILayer> keep(this);
    hit->onTouchBegan(*touch);
    return true;
}

void UILayer::onTouchMoved(Touch* touch) {
    if (!touch || !_touched) return;
    RefPtr<UILayer> keep(this);
    // After a takeover the moves go to the scroll view alone.
    if (_scrollTaken) {
        if (_scroller && owns(_scroller.get())) _scroller->dragTo(touch->location);
        return;
    }
    if (!owns(_touched.get())) {
        resetTouch();
        return;
    }
    // The distance is measured from where the touch began, not from the last move, so a slow drag
    // also reaches the threshold.
    if (_scroller && owns(_scroller.get()) && touch->location.distance(_start) > ScrollView::kDragThreshold) {
        // The drag becomes a scroll; the item's tap is off.
        _scrollTaken = true;
        RefPtr<Widget> item = _touched;
        item->onTouchCancelled(*touch);
        // Starting from the first touch point counts the distance already covered as part of the
        // scroll.
        _scroller->beginDrag(_start);
        _scroller->dragTo(touch->location);
        return;
    }
    RefPtr<Widget> w = _touched;
    w->onTouchMoved(*touch);
}

void UILayer::onTouchEnded(Touch* touch) {
    finishTouch(touch, false);
}

void UILayer::onTouchCancelled(Touch* touch) {
    finishTouch(touch, true);
}

// A drag the scroll view took over ends there; otherwise the widget that
// was hit hears the end (or cancel) of its own touch.
void UILayer::finishTouch(Touch* touch, bool cancelled) {
    if (!touch) return;
    RefPtr<UILayer> keep(this);
    // The state moves into locals and is reset before anything is called, so a listener sees no
    // current touch. The local references keep the widget and scroll view alive meanwhile.
    RefPtr<Widget> w = _touched;
    RefPtr<ScrollView> s = _scroller;
    bool taken = _scrollTaken;
    resetTouch();
    if (taken) {
        if (s) s->endDrag();
        return;
    }
    // A widget taken out of this layer during the touch hears nothing more.
    if (!w || !owns(w.get())) return;
    if (cancelled) {
        w->onTouchCancelled(*touch);
    } else {
        w->onTouchEnded(*touch);
    }
}

} // namespace ui
} // namespace engine
