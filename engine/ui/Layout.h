#pragma once
// Containers: panels (layouts), scroll views and list views. Their children
// are placed from the container's bottom-left corner.
#include "engine/media/Clipping.h"
#include "engine/ui/Widget.h"

#include <vector>

namespace engine {
namespace ui {

class Layout : public Widget, public ClipRegion {
public:
    enum class BackGroundColorType { NONE, SOLID };
    static Layout* create();
    Layout();

    void setBackGroundColorType(BackGroundColorType t) { _bgType = t; }
    BackGroundColorType getBackGroundColorType() const { return _bgType; }
    void setBackGroundColor(const Color3B& c) { _bgColor = c; }
    const Color3B& getBackGroundColor() const { return _bgColor; }
    void setBackGroundColorOpacity(uint8_t o) { _bgOpacity = o; }
    uint8_t getBackGroundColorOpacity() const { return _bgOpacity; }
    void setBackGroundImage(const std::string& file) { _bgImage = file; }
    const std::string& getBackGroundImage() const { return _bgImage; }

    virtual void setClippingEnabled(bool on) { _clipping = on; }
    bool isClippingEnabled() const { return _clipping; }

    bool isClippingActive() const override { return _clipping; }
    bool clipContainsWorldPoint(const Vec2& world) const override { return hitTest(world); }

    std::string getDescription() const override { return "Layout"; }

protected:
    Widget* createCloneInstance() const override { return Layout::create(); }
    void copySpecialProperties(const Widget* model) override;

    BackGroundColorType _bgType = BackGroundColorType::NONE;
    Color3B _bgColor;
    uint8_t _bgOpacity = 255;
    std::string _bgImage;
    bool _clipping = false;
};

// A clipped window onto an inner container that a drag moves. Children
// added to the scroll view go into the container. A touch that starts on
// an item and drags past kDragThreshold is taken over by the scroll view:
// the item gets CANCELED.
class ScrollView : public Layout {
public:
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
    static constexpr float kDragThreshold = 10.f;

    static ScrollView* create();
    ScrollView();

    Layout* getInnerContainer() const { return _inner.get(); }
    // Never smaller than the view.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const { return _inner->getContentSize(); }
    void setContentSize(const Size& size) override;
    void setDirection(Direction d) { _direction = d; }
    Direction getDirection() const { return _direction; }
    void setBounceEnabled(bool on) { _bounce = on; }
    bool isBounceEnabled() const { return _bounce; }
    void setInertiaScrollEnabled(bool on) { _inertia = on; }
    bool isInertiaScrollEnabled() const { return _inertia; }

    void addChild(Node* child, int localZOrder = 0, int tag = -1) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    // Items, not the container.
    const std::vector<Node*>& getChildren() const { return _inner->getChildren(); }
    size_t getChildrenCount() const { return _inner->getChildrenCount(); }
    Node* getChildByName(const std::string& name) const { return _inner->getChildByName(name); }
    Node* getChildByTag(int tag) const { return _inner->getChildByTag(tag); }

    void scrollToTop();
    void scrollToBottom();
    void scrollToLeft();
    void scrollToRight();
    // Moves the container by a drag delta, kept inside its bounds.
    void scrollBy(const Vec2& delta);
    bool isScrolling() const { return _dragging; }

    // The touch group hands drags over through these.
    bool canScroll() const { return _direction != Direction::NONE; }
    void beginDrag(const Vec2& at);
    void dragTo(const Vec2& at);
    void endDrag();

    void onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;

    std::string getDescription() const override { return "ScrollView"; }

protected:
    Widget* createCloneInstance() const override { return ScrollView::create(); }
    void copySpecialProperties(const Widget* model) override;
    Node* childContainer() const override { return _inner.get(); }
    void clampInner();

    RefPtr<Layout> _inner;
    Direction _direction = Direction::VERTICAL;
    bool _bounce = false;
    bool _inertia = true;
    bool _dragging = false;
    Vec2 _lastDrag;
};

// A scroll view whose items are stacked along its direction (top to bottom,
// or left to right) with a margin between them.
class ListView : public ScrollView {
public:
    static ListView* create();
    ListView();

    void pushBackCustomItem(Widget* item);
    void insertCustomItem(Widget* item, size_t index);
    void removeItem(size_t index);
    void removeLastItem();
    void removeAllItems();
    Widget* getItem(size_t index) const;
    std::vector<Widget*> getItems() const;
    size_t getItemCount() const { pruneItems(); return _items.size(); }
    long getIndex(Widget* item) const;   // -1 when not an item
    void setItemModel(Widget* model) { _model = model; }
    void pushBackDefaultItem();
    void setItemsMargin(float m) { _margin = m; _dirty = true; }
    float getItemsMargin() const { return _margin; }
    // Lays the items out again (after items were resized); also done on
    // every change of the item list.
    void refreshView();
    void requestRefreshView() { refreshView(); }

    std::string getDescription() const override { return "ListView"; }

protected:
    Widget* createCloneInstance() const override { return ListView::create(); }
    void copySpecialProperties(const Widget* model) override;
    void addClonedChild(Widget* child) override { pushBackCustomItem(child); }
    void pruneItems() const;

    mutable std::vector<RefPtr<Widget>> _items;
    RefPtr<Widget> _model;
    float _margin = 0.f;
    bool _dirty = false;
};

} // namespace ui
} // namespace engine
