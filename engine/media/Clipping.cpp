/*
 * Decides whether a world point is visible through the clipping nodes above a given node, using a
 * rectangle or a stencil's bounding box.
 */
#include "engine/media/Clipping.h"

namespace engine {

// Clips combine by intersection: one active ancestor that excludes the point is enough. A null or
// parentless node is never cut off.
bool clippingAncestorsContain(const Node* node, const Vec2& world) {
    for (const Node* p = node ? node->getParent() : nullptr; p; p = p->getParent()) {
        // ClipRegion is not a Node, so the cast looks across to the other base and gives null for
        // ordinary nodes.
        auto* clip = dynamic_cast<const ClipRegion*>(p);
        if (clip && clip->isClippingActive() && !clip->clipContainsWorldPoint(world)) return false;
    }
    return true;
}

ClippingRectangleNode* ClippingRectangleNode::create() { return create(Rect()); }

ClippingRectangleNode* ClippingRectangleNode::create(const Rect& region) {
    auto* n = new ClippingRectangleNode();
    n->_region = region;
    n->autorelease();
    return n;
}

bool ClippingRectangleNode::clipContainsWorldPoint(const Vec2& world) const {
    return _region.containsPoint(convertToNodeSpace(world));
}

ClippingNode* ClippingNode::create() { return create(nullptr); }

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* n = new ClippingNode();
    n->_stencil = stencil;
    n->autorelease();
    return n;
}

// Needs a stencil; check isClippingActive() first.
bool ClippingNode::clipContainsWorldPoint(const Vec2& world) const {
    // The stencil lives in this node's space.
    bool inside = _stencil->getBoundingBox().containsPoint(convertToNodeSpace(world));
    return _inverted ? !inside : inside;
}

void ClippingNode::onEnter() {
    Node::onEnter();
    // The stencil is not a child, so Node::onEnter() does not reach it; the isRunning() test
    // prevents entering it twice.
    if (_stencil && !_stencil->isRunning()) _stencil->onEnter();
}

void ClippingNode::onExit() {
    Node::onExit();
    if (_stencil && _stencil->isRunning()) _stencil->onExit();
}

} // namespace engine
