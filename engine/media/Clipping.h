#pragma once
// Clipping: a node that limits what its subtree shows, and so where the
// subtree can be touched. Headless, the clip is a rectangle: the region of
// a rectangle node, or a stencil's bounding box.
#include "engine/scene/Node.h"

namespace engine {

// Implemented by every node kind that can clip its children.
class ClipRegion {
public:
    virtual ~ClipRegion() = default;
    virtual bool isClippingActive() const = 0;
    // Whether a world point lies inside the clip (only asked when active).
    virtual bool clipContainsWorldPoint(const Vec2& world) const = 0;
};

// True unless some clipping ancestor of node (not node itself) cuts the point off.
bool clippingAncestorsContain(const Node* node, const Vec2& world);

class ClippingRectangleNode : public Node, public ClipRegion {
public:
    static ClippingRectangleNode* create();
    static ClippingRectangleNode* create(const Rect& region);
    void setClippingRegion(const Rect& r) { _region = r; }
    const Rect& getClippingRegion() const { return _region; }
    void setClippingEnabled(bool on) { _enabled = on; }
    bool isClippingEnabled() const { return _enabled; }

    bool isClippingActive() const override { return _enabled; }
    bool clipContainsWorldPoint(const Vec2& world) const override;

private:
    Rect _region;
    bool _enabled = true;
};

class ClippingNode : public Node, public ClipRegion {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    void setStencil(Node* stencil) { _stencil = stencil; }
    Node* getStencil() const { return _stencil.get(); }
    void setInverted(bool inverted) { _inverted = inverted; }
    bool isInverted() const { return _inverted; }
    void setAlphaThreshold(float t) { _alphaThreshold = t; }
    float getAlphaThreshold() const { return _alphaThreshold; }

    bool isClippingActive() const override { return _stencil != nullptr; }
    bool clipContainsWorldPoint(const Vec2& world) const override;

    void onEnter() override;
    void onExit() override;

private:
    RefPtr<Node> _stencil;   // not a child: placed in this node's space
    bool _inverted = false;
    float _alphaThreshold = 1.f;
};

} // namespace engine
