#pragma once
// Line drawing. Headless, the node keeps what it was asked to draw so tests
// can read the points, colour and width.
#include "engine/scene/Node.h"

#include <vector>

namespace engine {

struct Color4F {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

class DrawNode : public Node {
public:
    struct Stroke {
        std::vector<Vec2> points;   // in this node's space
        float width = 1.f;
        Color4F color;
        bool closed = false;
        bool filled = false;   // a polygon: the points enclose an area of fillColor
        Color4F fillColor;
    };

    static DrawNode* create();

    void drawSegment(const Vec2& from, const Vec2& to, float width, const Color4F& color);
    void drawPolyline(const std::vector<Vec2>& points, float width, const Color4F& color, bool closed = false);
    // A round dot: one point, width = the diameter.
    void drawDot(const Vec2& at, float radius, const Color4F& color);
    // A filled polygon with an optional border (width 0: none).
    void drawPolygon(const std::vector<Vec2>& points, const Color4F& fill, float borderWidth,
                     const Color4F& borderColor);
    void clear() { _strokes.clear(); }

    const std::vector<Stroke>& getStrokes() const { return _strokes; }
    // All points of all strokes in order.
    std::vector<Vec2> getPoints() const;

private:
    std::vector<Stroke> _strokes;
};

} // namespace engine
