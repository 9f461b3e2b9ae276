#pragma once
// Touch group: a layer that hosts widgets and is one touch target with its
// own priority. On a touch it hit-tests its own widgets, front-most first,
// and claims (and swallows) the touch only when one of them was hit; the
// hit widget gets the touch's events. Groups nested inside its widgets
// hit-test their own widgets, not this group's.
#include "engine/input/TouchDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace ui {

class ScrollView;

class UILayer : public Layer, public TouchDelegate {
public:
    static UILayer* create();
    UILayer();
    ~UILayer() override;

    void addWidget(Widget* widget);
    void removeWidget(Widget* widget);
    void clear();
    // The first widget added (windows usually add one root).
    Widget* getRootWidget() const;
    // Searches every hosted widget's subtree.
    Widget* getWidgetByName(const std::string& name) const;
    Widget* getWidgetByTag(int tag) const;

    // Lower goes first; the group is registered while it is running.
    void setTouchPriority(int priority);
    int getTouchPriority() const { return _priority; }
    // Off: the group claims nothing.
    void setTouchEnabled(bool on) { _touchEnabled = on; }
    bool isTouchEnabled() const { return _touchEnabled; }

    // The widget a touch at a world point would go to (or null).
    Widget* hitWidget(const Vec2& world) const;
    // The widget holding the current touch (or null).
    Widget* getTouchedWidget() const { return _touched.get(); }

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

private:
    Widget* hitIn(Node* node, const Vec2& world) const;
    bool owns(const Node* node) const;
    ScrollView* scrollerFor(Widget* w) const;
    void resetTouch();
    void finishTouch(Touch* touch, bool cancelled);

    int _priority = 0;
    bool _touchEnabled = true;
    bool _registered = false;
    RefPtr<Widget> _touched;
    RefPtr<ScrollView> _scroller;    // may take the drag over
    bool _scrollTaken = false;
    Vec2 _start;
};

using TouchGroup = UILayer;

} // namespace ui
} // namespace engine
