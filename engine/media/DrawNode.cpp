#include "engine/media/DrawNode.h"

namespace engine {

DrawNode* DrawNode::create() {
    auto* n = new DrawNode();
    n->autorelease();
    return n;
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float width, const Color4F& color) {
    _strokes.push_back({{from, to}, width, color, false});
}

void DrawNode::drawPolyline(const std::vector<Vec2>& points, float width, const Color4F& color, bool closed) {
    if (points.size() < 2) return;   // nothing visible to draw
    _strokes.push_back({points, width, color, closed});
}

std::vector<Vec2> DrawNode::getPoints() const {
    std::vector<Vec2> all;
    for (auto& s : _strokes) all.insert(all.end(), s.points.begin(), s.points.end());
    return all;
}

} // namespace engine
