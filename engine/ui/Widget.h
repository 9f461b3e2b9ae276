#pragma once
// Widget base: the touchable building block of windows and layouts.
#include "engine/input/TouchDispatcher.h"
#include "engine/media/Shader.h"
#include "engine/scene/Node.h"

#include <functional>
#include <string>

namespace engine {
namespace ui {

class Widget : public Node, public ProgramHolder {
public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;

    static Widget* create();
    Widget();

    // Disabled widgets take no touches; a disabled widget also disables
    // touches on the widgets inside it.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // Bright off = the dimmed look.
    virtual void setBright(bool bright);
    bool isBright() const { return _bright; }
    virtual void setTouchEnabled(bool enabled) { _touchEnabled = enabled; }
    bool isTouchEnabled() const { return _touchEnabled; }
    // Pressed look while a touch is down inside.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }

    void addTouchEventListener(TouchCallback callback) { _touchListener = std::move(callback); }
    bool hasTouchEventListener() const { return bool(_touchListener); }

    void setSize(const Size& size) { setContentSize(size); }
    const Size& getSize() const { return getContentSize(); }

    // Whether a world point is inside this widget's own rectangle.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // Whether every clipping ancestor lets the point through.
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;
    // Visible, enabled, touch-enabled, on screen through its ancestors.
    bool canTakeTouch() const;

    // Deep copy of the widget, its properties and its widget children;
    // listeners are not copied.
    Widget* clone() const;
    virtual std::string getDescription() const { return "Widget"; }
    // Widgets with a touch target of their own (edit boxes) are skipped by
    // touch groups.
    virtual bool handlesOwnTouches() const { return false; }

    // Lookups inside this widget's subtree (this widget excluded).
    Widget* seekByName(const std::string& name) const;
    Widget* seekByTag(int tag) const;

    // Touch phases, fed by the touch group that hit this widget.
    virtual void onTouchBegan(const Touch& touch);
    virtual void onTouchMoved(const Touch& touch);
    virtual void onTouchEnded(const Touch& touch);
    virtual void onTouchCancelled(const Touch& touch);
    const Vec2& getTouchBeganPosition() const { return _touchBegan; }
    const Vec2& getTouchMovePosition() const { return _touchMoved; }
    const Vec2& getTouchEndPosition() const { return _touchEnded; }

protected:
    virtual Widget* createCloneInstance() const;
    virtual void copySpecialProperties(const Widget* model);
    void copyProperties(const Widget* model);
    virtual void addClonedChild(Widget* child) { addChild(child, child->getLocalZOrder(), child->getTag()); }
    // Parts a kind builds itself (an edit box's background) are not copied as children.
    virtual bool clonesChild(const Node* child) const { return true; }
    virtual void onPressStateChanged() {}
    // After the ENDED listener (check boxes flip here).
    virtual void releaseUpEvent() {}
    void sendTouchEvent(TouchEventType type);
    // Children live in this node (scroll views redirect to their container).
    virtual Node* childContainer() const { return const_cast<Widget*>(this); }
    // Anchor-placed kinds: children measured from the anchor point.
    Vec2 anchorOrigin() const;

    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlighted = false;
    TouchCallback _touchListener;
    Vec2 _touchBegan, _touchMoved, _touchEnded;

    friend class Helper;
};

// Lookups over any node tree. Scroll containers are transparent: their
// items count as their children.
class Helper {
public:
    // The first widget named name in root's subtree, depth first in child
    // order; root itself included.
    static Widget* seekWidgetByName(Node* root, const std::string& name);
    static Widget* seekWidgetByTag(Node* root, int tag);
    // A direct child (of a scroll view: of its container).
    static Widget* getChildByName(Node* parent, const std::string& name);
    static Widget* getChildByTag(Node* parent, int tag);
    static const std::vector<Node*>& childrenOf(const Node* parent);
    // "Panel_2/Button_15": each name a direct child of the one before, the
    // first a direct child of root; a leading "**/" lets the first name sit
    // anywhere below root. Null when any step is missing.
    static Widget* seekWidgetByPath(Node* root, const std::string& path);
    // The centre of a widget's own rectangle in world (design) coordinates:
    // where a test taps it.
    static Vec2 worldCenter(const Node* node);
};

} // namespace ui
} // namespace engine
