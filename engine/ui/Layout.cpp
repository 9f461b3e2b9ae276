/*
 * Builds three containers on top of each other: a panel, a scroll view that moves an inner panel
 * behind a clipped window, and a list that stacks items in that inner panel. The scroll position
 * is simply the inner container's position, with no separate offset. Drags run from the touch
 * handlers through dragTo and scrollBy to clampInner, which keeps the container covering the view.
 * List changes first drop stale entries with pruneItems and end in refreshView, which sizes the
 * container and places the items.
 */
#include "engine/ui/Layout.h"

#include <algorithm>

namespace engine {
namespace ui {

Layout* Layout::create() {
    auto* l = new Layout();
    l->autorelease();
    return l;
}

// Puts a panel's position at its bottom-left corner. The scroll arithmetic below relies on this
// for the inner container.
Layout::Layout() { setAnchorPoint(Vec2(0.f, 0.f)); }

void Layout::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const Layout*>(model);
    if (!m) return;
    _bgType = m->_bgType;
    _bgColor = m->_bgColor;
    _bgOpacity = m->_bgOpacity;
    _bgImage = m->_bgImage;
    _clipping = m->_clipping;
}

// ---- ScrollView -------------------------------------------------------------

ScrollView* ScrollView::create() {
    auto* s = new ScrollView();
    s->autorelease();
    return s;
}

ScrollView::ScrollView() {
    _clipping = true;
    _touchEnabled = true;
    _inner = Layout::create();
    _inner->setName("__inner");
    // Must be Node's addChild: the override in this class forwards to _inner and would add the
    // container to itself.
    Node::addChild(_inner.get(), 0, -1);
}

void ScrollView::setContentSize(const Size& size) {
    Layout::setContentSize(size);
    if (!_inner) return;
    Size s = _inner->getContentSize();
    // Passing the current size back lets the container grow with the view: a 200 high container in
    // a view enlarged to 300 becomes 300. It does not shrink when the view does.
    setInnerContainerSize(s);
    scrollToTop();
}

void ScrollView::setInnerContainerSize(const Size& size) {
    const Size& view = getContentSize();
    Size s(std::max(size.width, view.width), std::max(size.height, view.height));
    // Keep the top edge where it was, as content reads from the top.
    float top = _inner->getPositionY() + _inner->getContentSize().height;
    _inner->setContentSize(s);
    // With y at -100 and height 300 the top edge is at 200; growing to 500 gives y = -300, so the
    // top stays at 200. The old top has to be read before the size changes.
    _inner->setPositionY(top - s.height);
    clampInner();
}

// Allows positions from view minus container up to 0 on each axis. With a view 200 high and a
// container of 500, y stays within -300 (top showing) and 0 (bottom showing), so 20 becomes 0 and
// -350 becomes -300.
void ScrollView::clampInner() {
    const Size& view = getContentSize();
    const Size& in = _inner->getContentSize();
    Vec2 p = _inner->getPosition();
    p.x = std::min(0.f, std::max(view.width - in.width, p.x));
    p.y = std::min(0.f, std::max(view.height - in.height, p.y));
    _inner->setPosition(p);
}

void ScrollView::addChild(Node* child, int z, int tag) { _inner->addChild(child, z, tag); }
void ScrollView::addChild(Node* child, int z, const std::string& name) { _inner->addChild(child, z, name); }

void ScrollView::removeChild(Node* child, bool cleanup) {
    // The container itself cannot be removed this way, as nearly every method here uses _inner
    // without a null check.
    if (child == _inner.get()) return;
    if (child && child->getParent() == _inner.get())
        _inner->removeChild(child, cleanup);
    else
        Layout::removeChild(child, cleanup);
}

void ScrollView::removeAllChildren() { _inner->removeAllChildren(); }

void ScrollView::scrollToTop() {
    _inner->setPositionY(getContentSize().height - _inner->getContentSize().height);
}
void ScrollView::scrollToBottom() { _inner->setPositionY(0.f); }
void ScrollView::scrollToLeft() { _inner->setPositionX(0.f); }
void ScrollView::scrollToRight() {
    _inner->setPositionX(getContentSize().width - _inner->getContentSize().width);
}

void ScrollView::scrollBy(const Vec2& delta) {
    Vec2 d = delta;
    if (_direction == Direction::VERTICAL) d.x = 0;
    if (_direction == Direction::HORIZONTAL) d.y = 0;
    if (_direction == Direction::NONE) return;
    _inner->setPosition(_inner->getPosition() + d);
    clampInner();
}

void ScrollView::beginDrag(const Vec2& at) {
    _dragging = true;
    _lastDrag = at;
}

void ScrollView::dragTo(const Vec2& at) {
    // A drag that arrives without a begin starts at this point, so its first step is zero and the
    // content does not jump.
    if (!_dragging) beginDrag(at);
    // Drags arrive in world space; the container moves in ours.
    Vec2 a = convertToNodeSpace(_lastDrag), b = convertToNodeSpace(at);
    // Subtracting two converted points cancels the view's own position but keeps its scale: in a
    // view drawn at double size, a 20 unit world drag scrolls by 10.
    scrollBy(b - a);
    // Updated even when clamping swallowed the move, so reversing at an edge moves the content at
    // once.
    _lastDrag = at;
}

void ScrollView::endDrag() { _dragging = false; }

void ScrollView::onTouchBegan(const Touch& t) {
    Widget::onTouchBegan(t);
    beginDrag(t.location);
}

void ScrollView::onTouchMoved(const Touch& t) {
    Widget::onTouchMoved(t);
    dragTo(t.location);
}

void ScrollView::onTouchEnded(const Touch& t) {
    // Ended before the base handler runs, so whatever that triggers already sees isScrolling() as
    // false.
    endDrag();
    Widget::onTouchEnded(t);
}

void ScrollView::onTouchCancelled(const Touch& t) {
    endDrag();
    Widget::onTouchCancelled(t);
}

void ScrollView::copySpecialProperties(const Widget* model) {
    Layout::copySpecialProperties(model);
    auto* m = dynamic_cast<const ScrollView*>(model);
    if (!m) return;
    _direction = m->_direction;
    _bounce = m->_bounce;
    _inertia = m->_inertia;
    // Calls Layout's version because the override here would scroll to the top. Size and position
    // are then taken from the model as they stand, so the copy shows the same spot.
    Layout::setContentSize(m->getContentSize());
    _inner->setContentSize(m->_inner->getContentSize());
    _inner->setPosition(m->_inner->getPosition());
}

// ---- ListView ---------------------------------------------------------------

ListView* ListView::create() {
    auto* l = new ListView();
    l->autorelease();
    return l;
}

ListView::ListView() = default;

// Items can leave the container without the list knowing, for example through removeChild or
// removeAllChildren. Entries whose parent is no longer the container are dropped here. _items is
// mutable so that const getters can do this too.
void ListView::pruneItems() const {
    _items.erase(std::remove_if(_items.begin(), _items.end(),
                                [&](const RefPtr<Widget>& w) { return w->getParent() != _inner.get(); }),
                 _items.end());
}

void ListView::pushBackCustomItem(Widget* item) { insertCustomItem(item, _items.size()); }

void ListView::insertCustomItem(Widget* item, size_t index) {
    if (!item) return;
    pruneItems();
    if (item->getParent()) item->removeFromParentAndCleanup(false);
    // An index past the end appends. The clamp comes after pruning, which may have shortened the
    // list.
    index = std::min(index, _items.size());
    _items.insert(_items.begin() + long(index), RefPtr<Widget>(item));
    _inner->addChild(item);
    // Has to follow addChild, because refreshView prunes and would discard an item not yet in the
    // container.
    refreshView();
}

void ListView::removeItem(size_t index) {
    pruneItems();
    if (index >= _items.size()) return;
    // Holds the item once the list entry is erased, so the pointer passed to removeChild stays
    // valid.
    RefPtr<Widget> w = _items[index];
    _items.erase(_items.begin() + long(index));
    _inner->removeChild(w.get(), true);
    refreshView();
}

void ListView::removeLastItem() {
    // Pruning first makes the empty test reliable; without that test, size() - 1 would wrap around
    // on an empty list.
    pruneItems();
    if (!_items.empty()) removeItem(_items.size() - 1);
}

void ListView::removeAllItems() {
    pruneItems();
    auto items = std::move(_items);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. The local list
    // keeps the items alive while they are removed.
    _items.clear();
    for (auto& w : items) _inner->removeChild(w.get(), true);
    refreshView();
}

Widget* ListView::getItem(size_t index) const {
    pruneItems();
    return index < _items.size() ? _items[index].get() : nullptr;
}

std::vector<Widget*> ListView::getItems() const {
    pruneItems();
    std::vector<Widget*> v;
    for (auto& w : _items) v.push_back(w.get());
    return v;
}

long ListView::getIndex(Widget* item) const {
    pruneItems();
    for (size_t i = 0; i < _items.size(); ++i)
        if (_items[i].get() == item) return long(i);
    return -1;
}

void ListView::pushBackDefaultItem() {
    // Adds a copy, so the model itself never becomes an item and can be used again. Without a
    // model nothing happens.
    if (_model) pushBackCustomItem(_model->clone());
}

void ListView::refreshView() {
    pruneItems();
    _dirty = false;
    const Size view = getContentSize();
    // Every other direction, BOTH and NONE included, stacks top to bottom.
    bool horizontal = _direction == Direction::HORIZONTAL;
    float total = 0.f;
    for (size_t i = 0; i < _items.size(); ++i) {
        const Size& s = _items[i]->getContentSize();
        total += horizontal ? s.width : s.height;
        // Margins go between items only: three items 50 high with a margin of 10 need 170, not
        // 180.
        if (i + 1 < _items.size()) total += _margin;
    }
    Size inner = horizontal ? Size(std::max(total, view.width), view.height)
                            : Size(view.width, std::max(total, view.height));
    _inner->setContentSize(inner);
    // The container may have become shorter than the old scroll position allows.
    clampInner();
    // Items are placed by their own anchor: left to right, or top down.
    float cursor = horizontal ? 0.f : inner.height;
    for (auto& w : _items) {
        const Size& s = w->getContentSize();
        const Vec2& a = w->getAnchorPoint();
        if (horizontal) {
            w->setPosition(cursor + a.x * s.width, a.y * s.height);
            cursor += s.width + _margin;
        } else {
            // With a container 170 high and items of 50 anchored at 0.5, the first y is 170 - 50 +
            // 25 = 145. A margin of 10 then moves the cursor to 110 and the next item to 85.
            w->setPosition(a.x * s.width, cursor - s.height + a.y * s.height);
            cursor -= s.height + _margin;
        }
    }
}

void ListView::copySpecialProperties(const Widget* model) {
    ScrollView::copySpecialProperties(model);
    auto* m = dynamic_cast<const ListView*>(model);
    if (!m) return;
    _margin = m->_margin;
    // Each list gets its own model, so replacing or altering one does not touch the other.
    if (m->_model) _model = m->_model->clone();
}

} // namespace ui
} // namespace engine
