/*
 * Gives widgets their press state, touch events, copying and tree searches. A touch arrives as
 * began, then moves, then an end or a cancel; each step records its location, updates the
 * highlight and tells the single listener. Cloning creates an instance through a virtual factory,
 * copies common and then type-specific properties, and goes on to the children. Cloning and
 * searching both reach children through Helper::childrenOf, so they look in the container a widget
 * names for them.
 */
#include "engine/ui/Widget.h"

#include "engine/media/Clipping.h"
#include "engine/media/Sprite.h"

namespace engine {
namespace ui {

Widget* Widget::create() {
    auto* w = new Widget();
    w->autorelease();
    return w;
}

Widget::Widget() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

void Widget::setEnabled(bool enabled) {
    _enabled = enabled;
    onPressStateChanged();
}

void Widget::setBright(bool bright) {
    _bright = bright;
    onPressStateChanged();
}

void Widget::setHighlighted(bool h) {
    // Called on each touch move, so an unchanged value stops here and the hook runs only on a real
    // change.
    if (h == _highlighted) return;
    _highlighted = h;
    onPressStateChanged();
}

// The anchor point in content units: a 100 by 40 widget anchored at (0.5, 0.5) gives (50, 20).
Vec2 Widget::anchorOrigin() const {
    const Size& s = getContentSize();
    return Vec2(getAnchorPoint().x * s.width, getAnchorPoint().y * s.height);
}

bool Widget::hitTest(const Vec2& world) const {
    // Comparing in the widget's own space lets a plain rectangle serve for moved, scaled or
    // rotated widgets.
    Vec2 p = convertToNodeSpace(world);
    const Size& s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}

bool Widget::isClippingParentContainsPoint(const Vec2& world) const {
    return clippingAncestorsContain(this, world);
}

// The touch flag matters only on the widget itself, while hidden or disabled ancestors block it
// too. A parent that merely has touch turned off does not.
bool Widget::canTakeTouch() const {
    if (!_touchEnabled || !_enabled || !isVisible()) return false;
    for (const Node* p = getParent(); p; p = p->getParent()) {
        if (!p->isVisible()) return false;
        auto* w = dynamic_cast<const Widget*>(p);
        if (w && !w->isEnabled()) return false;
    }
    return true;
}

void Widget::sendTouchEvent(TouchEventType type) {
    if (!_touchListener) return;
    // The listener may drop the last outside reference to this widget.
    RefPtr<Widget> keep(this);
    // A copy, so that a listener may replace itself while it is running.
    TouchCallback cb = _touchListener;
    cb(this, type);
}

void Widget::onTouchBegan(const Touch& t) {
    _touchBegan = t.location;
    setHighlighted(true);
    sendTouchEvent(TouchEventType::BEGAN);
}

void Widget::onTouchMoved(const Touch& t) {
    _touchMoved = t.location;
    // The highlight follows the finger: it goes out when the touch leaves the widget and returns
    // when it comes back.
    setHighlighted(hitTest(t.location));
    sendTouchEvent(TouchEventType::MOVED);
}

void Widget::onTouchEnded(const Touch& t) {
    // releaseUpEvent runs after the listener has returned, when the reference held inside
    // sendTouchEvent is already gone.
    RefPtr<Widget> keep(this);
    _touchEnded = t.location;
    // A release counts as a tap only inside both the widget and its clipping ancestors; otherwise
    // the listener gets CANCELED and releaseUpEvent is skipped.
    bool inside = hitTest(t.location) && isClippingParentContainsPoint(t.location);
    setHighlighted(false);
    if (inside) {
        sendTouchEvent(TouchEventType::ENDED);
        releaseUpEvent();
    } else {
        sendTouchEvent(TouchEventType::CANCELED);
    }
}

void Widget::onTouchCancelled(const Touch& t) {
    _touchEnded = t.location;
    setHighlighted(false);
    sendTouchEvent(TouchEventType::CANCELED);
}

Widget* Widget::createCloneInstance() const { return Widget::create(); }

// The listener and the highlight are not among the copied values. The flags at the end are
// assigned directly, without the setters' hook; clone runs that hook once when it is done.
void Widget::copyProperties(const Widget* m) {
    setName(m->getName());
    setTag(m->getTag());
    setUserData(m->getUserData());
    setAnchorPoint(m->getAnchorPoint());
    setIgnoreAnchorPointForPosition(m->isIgnoreAnchorPointForPosition());
    setContentSize(m->getContentSize());
    setPosition(m->getPosition());
    setScaleX(m->getScaleX());
    setScaleY(m->getScaleY());
    setRotation(m->getRotation());
    setLocalZOrder(m->getLocalZOrder());
    setVisible(m->isVisible());
    setOpacity(m->getOpacity());
    setColor(m->getColor());
    _enabled = m->_enabled;
    _bright = m->_bright;
    _touchEnabled = m->_touchEnabled;
    _program = m->_program;
}

void Widget::copySpecialProperties(const Widget*) {}

Widget* Widget::clone() const {
    Widget* w = createCloneInstance();
    w->copyProperties(this);
    w->copySpecialProperties(this);
    // copySpecialProperties may reset the size from a picture.
    w->setContentSize(getContentSize());
    // Only widgets and sprites are copied, and clonesChild can leave out more. Children that are
    // any other kind of node are skipped.
    for (Node* child : Helper::childrenOf(this)) {
        if (!clonesChild(child)) continue;
        if (auto* cw = dynamic_cast<Widget*>(child))
            w->addClonedChild(cw->clone());
        else if (auto* s = dynamic_cast<Sprite*>(child))
            w->addChild(s->clone(), s->getLocalZOrder(), s->getTag());
    }
    // Runs last, so that the copied flags take effect with the children in place.
    w->onPressStateChanged();
    return w;
}

// Searches below this widget only, whereas Helper::seekWidgetByName also tests the root it is
// given.
Widget* Widget::seekByName(const std::string& name) const {
    for (Node* c : Helper::childrenOf(this))
        if (Widget* w = Helper::seekWidgetByName(c, name)) return w;
    return nullptr;
}

Widget* Widget::seekByTag(int tag) const {
    for (Node* c : Helper::childrenOf(this))
        if (Widget* w = Helper::seekWidgetByTag(c, tag)) return w;
    return nullptr;
}

// Returns the live list, not a copy, so the tree must not change while a caller loops over it.
const std::vector<Node*>& Helper::childrenOf(const Node* parent) {
    if (auto* w = dynamic_cast<const Widget*>(parent)) return w->childContainer()->getChildren();
    return parent->getChildren();
}

// Tests a node before its children and finishes one child's subtree before the next, so the first
// match in that order wins when names repeat. Nodes that are not widgets cannot match but are
// searched through.
Widget* Helper::seekWidgetByName(Node* root, const std::string& name) {
    if (!root) return nullptr;
    auto* w = dynamic_cast<Widget*>(root);
    if (w && w->getName() == name) return w;
    for (Node* c : childrenOf(root))
        if (Widget* found = seekWidgetByName(c, name)) return found;
    return nullptr;
}

Widget* Helper::seekWidgetByTag(Node* root, int tag) {
    if (!root) return nullptr;
    auto* w = dynamic_cast<Widget*>(root);
    if (w && w->getTag() == tag) return w;
    for (Node* c : childrenOf(root))
        if (Widget* found = seekWidgetByTag(c, tag)) return found;
    return nullptr;
}

// Looks at direct children only.
Widget* Helper::getChildByName(Node* parent, const std::string& name) {
    if (!parent) return nullptr;
    for (Node* c : childrenOf(parent)) {
        auto* w = dynamic_cast<Widget*>(c);
        if (w && w->getName() == name) return w;
    }
    return nullptr;
}

Widget* Helper::getChildByTag(Node* parent, int tag) {
    if (!parent) return nullptr;
    for (Node* c : childrenOf(parent)) {
        auto* w = dynamic_cast<Widget*>(c);
        if (w && w->getTag() == tag) return w;
    }
    return nullptr;
}

Widget* Helper::seekWidgetByPath(Node* root, const std::string& path) {
    if (!root || path.empty()) return nullptr;
    std::string rest = path;
    Node* at = root;
    bool anywhere = false;
    if (rest.compare(0, 3, "**/") == 0) {
        anywhere = true;
        rest = rest.substr(3);
    }
    Widget* found = nullptr;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string part = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        // An empty name, as in "/a" or "a//b", fails the whole path. One closing slash does no
        // harm, because the loop ends when nothing is left.
        if (part.empty()) return nullptr;
        if (anywhere) {
            found = nullptr;
            for (Node* c : childrenOf(at))
                if ((found = seekWidgetByName(c, part))) break;
            anywhere = false;
        } else {
            found = getChildByName(at, part);
        }
        if (!found) return nullptr;
        at = found;
    }
    return found;
}

Vec2 Helper::worldCenter(const Node* node) {
    if (!node) return Vec2();
    const Size& s = node->getContentSize();
    // Converting the local centre takes the node's own transform and its ancestors' into account.
    return node->convertToWorldSpace(Vec2(s.width * 0.5f, s.height * 0.5f));
}

} // namespace ui
} // namespace engine
