#pragma once
// Scene-graph node: placement, children, lifecycle, timers and actions.
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Action;

class Node : public Ref {
public:
    static Node* create();   // autoreleased

    Node();
    ~Node() override;

    // ---- children -------------------------------------------------------
    // addChild retains the child; when this node is running the child's
    // onEnter runs before addChild returns.
    virtual void addChild(Node* child, int localZOrder = 0, int tag = -1);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent();                 // with cleanup
    void removeFromParentAndCleanup(bool cleanup);
    Node* getChildByTag(int tag) const;      // direct children only
    Node* getChildByName(const std::string& name) const;
    // Sorted by z, then by order of insertion.
    const std::vector<Node*>& getChildren() const { return _children; }
    size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    virtual void reorderChild(Node* child, int localZOrder);
    int getLocalZOrder() const { return _localZOrder; }
    void setLocalZOrder(int z);

    // ---- identity -------------------------------------------------------
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

    // ---- placement ------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    const Vec2& getPosition() const { return _position; }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    // Layers and scenes: the position places the node's corner, while
    // scale and rotation still happen about the anchor.
    void setIgnoreAnchorPointForPosition(bool ignore) { _ignoreAnchorForPosition = ignore; }
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorForPosition; }
    virtual void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    float getScale() const { return _scaleX; }   // meaningful when uniform
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    virtual void setRotation(float degreesClockwise);
    float getRotation() const { return _rotation; }
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    // ---- appearance -----------------------------------------------------
    virtual void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }
    virtual void setOpacity(uint8_t opacity) { _opacity = opacity; }
    uint8_t getOpacity() const { return _opacity; }
    virtual void setColor(const Color3B& color) { _color = color; }
    const Color3B& getColor() const { return _color; }
    // A parent with cascading on passes its opacity / colour down: what a
    // child shows is its own value times the parent's displayed one.
    void setCascadeOpacityEnabled(bool on) { _cascadeOpacity = on; }
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    void setCascadeColorEnabled(bool on) { _cascadeColor = on; }
    bool isCascadeColorEnabled() const { return _cascadeColor; }
    uint8_t getDisplayedOpacity() const;
    Color3B getDisplayedColor() const;

    // ---- transforms -----------------------------------------------------
    Rect getBoundingBox() const;                     // in the parent's space
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;

    // ---- lifecycle ------------------------------------------------------
    bool isRunning() const { return _running; }
    // Base onEnter: running flag set, children entered, timers and actions
    // resumed. Subclasses call it first, then run their own code.
    virtual void onEnter();
    // Base onExit: timers and actions paused, children exited, running
    // flag cleared. Subclasses call it first, then run their own code.
    virtual void onExit();
    // Stops this node's actions and timers, and those of its subtree.
    virtual void cleanup();

    // ---- timers ---------------------------------------------------------
    // Node timers run only while the node is running.
    virtual void update(float dt);
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    void schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();

    // ---- actions --------------------------------------------------------
    // Actions run only while the node is running; one run on a detached
    // node starts when the node is attached.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // ---- drawing --------------------------------------------------------
    // Called in the draw phase when drawing is enabled on the director.
    virtual void draw() {}
    // Draws this node and its visible subtree in z order.
    virtual void visit();

protected:
    // Where, in this node's own space, a child's position is measured from.
    virtual Vec2 childOriginOffset() const { return Vec2(0.f, 0.f); }

    void insertChild(Node* child, int localZOrder);

private:
    void detachChild(Node* child, bool cleanup);
    void eraseChild(Node* child);

    Node* _parent = nullptr;
    std::vector<Node*> _children;   // each retained
    int _localZOrder = 0;
    unsigned _orderOfArrival = 0;
    int _tag = -1;
    std::string _name;
    void* _userData = nullptr;

    Vec2 _position;
    Vec2 _anchorPoint;
    bool _ignoreAnchorForPosition = false;
    float _scaleX = 1.f;
    float _scaleY = 1.f;
    float _rotation = 0.f;
    Size _contentSize;
    bool _visible = true;
    uint8_t _opacity = 255;
    Color3B _color;
    bool _cascadeOpacity = false;
    bool _cascadeColor = false;

    bool _running = false;
};

} // namespace engine
