/*
 * Implements the scene tree: ownership of children, placement, lifecycle, timers, actions and the
 * drawing walk. A parent holds one reference to each child and keeps _children sorted by z, which
 * visit relies on to draw in order. _running ties the parts together: onEnter sets it and resumes
 * the node's timers and actions, onExit clears it and pauses them, and whatever is scheduled in
 * between starts paused or live to match. Handlers may change the tree while it is being walked,
 * so the walks go over snapshots of retained children and check the parent link before acting.
 */
#include "engine/scene/Node.h"

#include "engine/action/Action.h"
#include "engine/action/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Insertion order across the whole process keeps equal-z siblings stable.
unsigned g_nextOrderOfArrival = 1;

Scheduler* scheduler() { return Director::getInstance()->getScheduler(); }
ActionManager* actionManager() { return Director::getInstance()->getActionManager(); }
} // namespace

Node* Node::create() {
    auto* n = new Node();
    n->autorelease();
    return n;
}

Node::Node() = default;

Node::~Node() {
    // Timers and actions must not outlive the node they point at.
    scheduler()->unscheduleAllForTarget(this);
    actionManager()->removeAllActionsFromTarget(this);
    // The list is emptied before any release, so code run by a child's destruction finds no
    // half-released children here. A child that someone else still holds survives with a null
    // parent instead of a dangling one.
    std::vector<Node*> children;
    children.swap(_children);
    for (Node* c : children) {
        c->_parent = nullptr;
        c->release();
    }
}

// ---- children ---------------------------------------------------------------

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) {
        log("Node::addChild: null child ignored");
        return;
    }
    if (child == this) {
        log("Node::addChild: a node cannot be its own child");
        return;
    }
    if (child->_parent) {
        log("Node::addChild: child already has a parent; ignored");
        return;
    }
    // Walks from this node to the root. A cycle would make this loop and the world transform walk
    // endless.
    for (Node* p = this; p; p = p->_parent) {
        if (p == child) {
            log("Node::addChild: adding an ancestor would make a cycle; ignored");
            return;
        }
    }
    // A tag of -1 means none was given, so the child keeps the tag it has.
    if (tag != -1) child->_tag = tag;
    insertChild(child, localZOrder);
    if (_running && !child->_running) {
        // The child's own onEnter may remove it from the tree, which could drop the last other
        // reference while it still runs.
        RefPtr<Node> keep(child);
        child->onEnter();
    }
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    // Named before it is added, so its onEnter already sees the new name. A child that already has
    // a parent keeps its old one.
    if (child && !child->_parent && child != this) child->_name = name;
    addChild(child, localZOrder, -1);
}

void Node::insertChild(Node* child, int localZOrder) {
    // This is the parent's reference, given back by eraseChild or by the destructor.
    child->retain();
    child->_parent = this;
    child->_localZOrder = localZOrder;
    child->_orderOfArrival = g_nextOrderOfArrival++;
    // After every sibling with a z less than or equal to the new one.
    auto it = std::upper_bound(_children.begin(), _children.end(), localZOrder,
                               [](int z, const Node* n) { return z < n->_localZOrder; });
    _children.insert(it, child);
}

void Node::eraseChild(Node* child) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    _children.erase(it);
    child->_parent = nullptr;
    // May destroy the child, so a caller that still needs it must hold its own reference, as
    // detachChild does.
    child->release();
}

void Node::detachChild(Node* child, bool cleanup) {
    // Order matters: the child exits and is cleaned up while still linked to its parent, so its
    // handlers can reach the tree, and only then is it erased. The reference keeps it alive
    // throughout.
    RefPtr<Node> keep(child);
    if (child->_running) child->onExit();
    // The exit handlers may already have moved or removed the child.
    if (child->_parent != this) return;
    if (cleanup) child->cleanup();
    if (child->_parent != this) return;
    eraseChild(child);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->_parent != this) return;
    detachChild(child, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Exit handlers can change _children, which would invalidate a direct iteration. A child added
    // by such a handler is not in the snapshot and stays.
    std::vector<RefPtr<Node>> snapshot(_children.begin(), _children.end());
    for (auto& c : snapshot) {
        if (c->_parent == this) detachChild(c.get(), cleanup);
    }
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup) {
    // If the parent held the last reference, this node is destroyed in the call, so the caller
    // must not touch it afterwards.
    if (_parent) _parent->removeChild(this, cleanup);
}

// Looks at direct children only. When several share the tag, the one with the lowest place in z
// order is returned.
Node* Node::getChildByTag(int tag) const {
    for (Node* c : _children) {
        if (c->_tag == tag) return c;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    // Unnamed nodes have an empty name, so an empty search would otherwise match the first of
    // them.
    if (name.empty()) return nullptr;
    for (Node* c : _children) {
        if (c->_name == name) return c;
    }
    return nullptr;
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->_parent != this) return;
    auto it = std::find(_children.begin(), _children.end(), child);
    // The parent's reference stays with the child while it is out of the list, so there is no
    // retain or release here. Even an unchanged z moves it behind its equals: A, B at z 0 become
    // B, A after reordering A to 0.
    _children.erase(it);
    child->_localZOrder = localZOrder;
    child->_orderOfArrival = g_nextOrderOfArrival++;
    auto pos = std::upper_bound(_children.begin(), _children.end(), localZOrder,
                                [](int z, const Node* n) { return z < n->_localZOrder; });
    _children.insert(pos, child);
}

void Node::setLocalZOrder(int z) {
    if (_parent) {
        // The parent must move the node in its list too; changing the number alone would break the
        // sorting that insertion and drawing depend on.
        _parent->reorderChild(this, z);
    } else {
        _localZOrder = z;
    }
}

// ---- placement --------------------------------------------------------------

void Node::setPosition(const Vec2& position) { _position = position; }
void Node::setAnchorPoint(const Vec2& anchor) { _anchorPoint = anchor; }
Vec2 Node::getAnchorPointInPoints() const {
    return Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height);
}
void Node::setScale(float scale) { _scaleX = _scaleY = scale; }
void Node::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}
void Node::setScaleX(float scaleX) { _scaleX = scaleX; }
void Node::setScaleY(float scaleY) { _scaleY = scaleY; }
void Node::setRotation(float degrees) { _rotation = degrees; }
void Node::setContentSize(const Size& size) { _contentSize = size; }

uint8_t Node::getDisplayedOpacity() const {
    // The climb ends at the first parent that does not cascade, whose own opacity is then left out
    // along with its ancestors'. With cascading, 128 under 128 gives 16384 / 255, cut to 64.
    if (!_parent || !_parent->_cascadeOpacity) return _opacity;
    return static_cast<uint8_t>(static_cast<unsigned>(_opacity) * _parent->getDisplayedOpacity() / 255u);
}

Color3B Node::getDisplayedColor() const {
    if (!_parent || !_parent->_cascadeColor) return _color;
    const Color3B p = _parent->getDisplayedColor();
    return Color3B(static_cast<uint8_t>(_color.r * p.r / 255), static_cast<uint8_t>(_color.g * p.g / 255),
                   static_cast<uint8_t>(_color.b * p.b / 255));
}

// ---- transforms -------------------------------------------------------------

AffineTransform Node::getNodeToParentTransform() const {
    // parent point = origin offset + position (+ anchor when the anchor is
    // ignored for position) + R * S * (local - anchor)
    const Vec2 anchor = getAnchorPointInPoints();
    const float rad = _rotation * 3.14159265358979323846f / 180.f;
    const float cs = std::cos(rad);
    const float sn = std::sin(rad);
    AffineTransform t;
    t.a = cs * _scaleX;
    // The minus sign makes positive degrees turn clockwise with y up: at 90 degrees the local
    // point (1, 0) maps to (0, -1) before the offset.
    t.b = -sn * _scaleX;
    t.c = sn * _scaleY;
    t.d = cs * _scaleY;
    Vec2 base = _position;
    if (_ignoreAnchorForPosition) base += anchor;
    if (_parent) base += _parent->childOriginOffset();
    // Chosen so that the anchor lands on base. For size 100x50, anchor (0.5, 0.5), scale 2 and
    // base (200, 100), the offset is (200 - 100, 100 - 50) = (100, 50), and the anchor point (50,
    // 25) maps back to (200, 100).
    t.tx = base.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = base.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getParentToNodeTransform() const { return getNodeToParentTransform().inverse(); }

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor's transform is applied after those below it, the root's included, so moving
    // the root moves world points.
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform().concat(t);
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Rect Node::getBoundingBox() const {
    const AffineTransform t = getNodeToParentTransform();
    // All four corners are needed because rotation can make any of them the extreme one. A 100x50
    // node turned by 90 degrees gives a box 50 wide and 100 high, in the parent's space; children
    // do not count.
    const Vec2 corners[4] = {t.apply({0.f, 0.f}), t.apply({_contentSize.width, 0.f}),
                             t.apply({0.f, _contentSize.height}),
                             t.apply({_contentSize.width, _contentSize.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// ---- lifecycle --------------------------------------------------------------

void Node::onEnter() {
    if (_running) return;
    RefPtr<Node> keep(this);
    // Set before the children enter, so a child added by one of their handlers is entered by
    // addChild. The snapshot below does not contain it.
    _running = true;
    scheduler()->resumeTarget(this);
    actionManager()->resumeTarget(this);
    std::vector<RefPtr<Node>> snapshot(_children.begin(), _children.end());
    for (auto& c : snapshot) {
        // A sibling's enter may have removed this node or the child.
        if (!_running) break;
        if (c->_parent == this && !c->_running) c->onEnter();
    }
}

void Node::onExit() {
    if (!_running) return;
    RefPtr<Node> keep(this);
    // Cleared first so that nothing added during the exit gets entered.
    _running = false;
    // Paused, not removed, so a node that enters again carries on where it stopped; cleanup is
    // what discards timers and actions.
    scheduler()->pauseTarget(this);
    actionManager()->pauseTarget(this);
    std::vector<RefPtr<Node>> snapshot(_children.begin(), _children.end());
    for (auto& c : snapshot) {
        if (c->_parent == this && c->_running) c->onExit();
    }
}

void Node::cleanup() {
    // Removing actions and timers can free callbacks that hold references to this node, so it
    // keeps itself alive until the children are done.
    RefPtr<Node> keep(this);
    stopAllActions();
    scheduler()->unscheduleAllPausableForTarget(this);
    std::vector<RefPtr<Node>> snapshot(_children.begin(), _children.end());
    for (auto& c : snapshot) c->cleanup();
}

// ---- timers -----------------------------------------------------------------

void Node::update(float) {}

void Node::scheduleUpdate(int priority) {
    scheduler()->scheduleUpdate(
        [this](float dt) {
            // update may remove this node from its parent; the reference keeps it valid until the
            // call returns. The captured raw pointer is good until then because the destructor
            // unschedules it.
            RefPtr<Node> keep(this);
            update(dt);
        },
        this, priority, !_running);
}

void Node::unscheduleUpdate() {
    scheduler()->unscheduleUpdate(this);
}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    schedule(std::move(callback), interval, Scheduler::REPEAT_FOREVER, 0.f, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    // Wrapped so that the node outlives a callback that removes it. The timer is registered paused
    // when the node is not running, and onEnter resumes it.
    auto fn = [this, cb = std::move(callback)](float dt) {
        RefPtr<Node> keep(this);
        cb(dt);
    };
    scheduler()->schedule(std::move(fn), this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    // A repeat count of 0 means no runs beyond the first, so the callback fires once after the
    // delay.
    schedule(std::move(callback), 0.f, 0, delay, key);
}

void Node::unschedule(const std::string& key) { scheduler()->unschedule(key, this); }

bool Node::isScheduled(const std::string& key) const {
    return scheduler()->isScheduled(key, const_cast<Node*>(this));
}

void Node::unscheduleAllCallbacks() {
    scheduler()->unscheduleAllForTarget(this);
}

// ---- actions ----------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // On a node that is not running the action is added paused and starts to advance after
    // onEnter.
    actionManager()->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() { actionManager()->removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { actionManager()->removeAction(action); }
void Node::stopActionByTag(int tag) { actionManager()->removeActionByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return actionManager()->getActionByTag(tag, this); }
size_t Node::getNumberOfRunningActions() const {
    return actionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---- drawing ----------------------------------------------------------------

void Node::visit() {
    // Hides the whole subtree, since children are reached only from here.
    if (!_visible) return;
    RefPtr<Node> keep(this);
    // Children below zero first, then this node, then the rest.
    std::vector<RefPtr<Node>> snapshot(_children.begin(), _children.end());
    // Shared by both loops: the list is sorted, so the first stops at the first child with z 0 or
    // more and the second carries on there. For z values -1, 0 and 3, one child is drawn before
    // this node and two after.
    size_t i = 0;
    for (; i < snapshot.size() && snapshot[i]->_localZOrder < 0; ++i) {
        if (snapshot[i]->_parent == this) snapshot[i]->visit();
    }
    draw();
    for (; i < snapshot.size(); ++i) {
        if (snapshot[i]->_parent == this) snapshot[i]->visit();
    }
}

} // namespace engine
