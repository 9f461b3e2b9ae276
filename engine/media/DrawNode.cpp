/*
 * Records drawing calls as a list of strokes, which keeps call order and can be read back as data.
 */
#include "engine/media/DrawNode.h"

namespace engine {
namespace {

DrawNode::Stroke stroke(std::vector<Vec2> points, float width, const Color4F& color, bool closed) {
    DrawNode::Stroke s;
    s.points = std::move(points);
    s.width = width;
    s.color = color;
    s.closed = closed;
    return s;
}

} // namespace

DrawNode* DrawNode::create() {
    auto* n = new DrawNode();
    n->autorelease();
    return n;
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float width, const Color4F& color) {
    _strokes.push_back(stroke({from, to}, width, color, false));
}

// Fewer than two points records nothing, even when closed is set.
void DrawNode::drawPolyline(const std::vector<Vec2>& points, float width, const Color4F& color, bool closed) {
    if (points.size() < 2) return;   // nothing visible to draw
    _strokes.push_back(stroke(points, width, color, closed));
}

// A dot is a stroke with one point and its diameter as width: radius 5 is stored as width 10.
void DrawNode::drawDot(const Vec2& at, float radius, const Color4F& color) {
    // Written as a negation so that a NaN radius is rejected too.
    if (!(radius > 0.f)) return;
    _strokes.push_back(stroke({at}, radius * 2.f, color, false));
}

void DrawNode::drawPolygon(const std::vector<Vec2>& points, const Color4F& fill, float borderWidth,
                           const Color4F& borderColor) {
    if (points.size() < 3) return;   // no area
    // The outline is always closed, and width and color describe the border; the fill is kept
    // separately.
    Stroke s = stroke(points, borderWidth, borderColor, true);
    s.filled = true;
    s.fillColor = fill;
    _strokes.push_back(s);
}

// Joins the points of all strokes in drawing order; the boundaries between strokes are lost.
std::vector<Vec2> DrawNode::getPoints() const {
    std::vector<Vec2> all;
    for (auto& s : _strokes) all.insert(all.end(), s.points.begin(), s.points.end());
    return all;
}

} // namespace engine
