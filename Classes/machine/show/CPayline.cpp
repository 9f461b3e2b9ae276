/*
 * Turns the mask text of a payline into five row numbers and draws a line through them across five
 * columns. lineRows passes the result of lineData through maskRows, so loaded data and the table
 * fallback are parsed the same way. The three create functions differ only in the flags they hand
 * to build, which fills m_points with seven points and draws six segments.
 */
#include "Classes/machine/show/CPayline.h"

#include "engine/media/DrawNode.h"

#include <sstream>

namespace payline {

// One unreadable entry empties the whole result, so callers need only test for a size of five.
// Text after a leading number is ignored, and the row's range is not checked here.
std::vector<int> maskRows(const PaylineData& data) {
    std::vector<int> rows;
    for (const std::string& text : data.mask) {
        std::istringstream in(text);
        int r = -1;
        if (!(in >> r)) return {};
        rows.push_back(r);
    }
    if (rows.size() != 5) return {};
    return rows;
}

PaylineData lineData(const std::vector<PaylineData>& loaded, int k, const std::vector<std::vector<int>>& rows) {
    if (k >= 0 && static_cast<size_t>(k) < loaded.size() && maskRows(loaded[static_cast<size_t>(k)]).size() == 5)
        return loaded[static_cast<size_t>(k)];
    // k counts from 0 but the name from 1, so k = 0 gives "line1". When k is also outside the
    // table the mask stays empty, and build then draws nothing.
    PaylineData d;
    d.name = "line" + std::to_string(k + 1);
    d.color = 0xC0C0C0;
    if (k >= 0 && static_cast<size_t>(k) < rows.size())
        for (int r : rows[static_cast<size_t>(k)]) d.mask.push_back(std::to_string(r));
    return d;
}

std::vector<int> lineRows(const std::vector<PaylineData>& loaded, int k, const std::vector<std::vector<int>>& rows) {
    return maskRows(lineData(loaded, k, rows));
}

}  // namespace payline

CPayline* CPayline::create(const PaylineData* data, short w, short h, short xo, short yo) {
    auto* node = new CPayline();
    node->build(data, w, h, xo, yo, false, false);
    node->autorelease();
    return node;
}

CMachineLine* CMachineLine::create(const PaylineData* data, short w, short h, short xo, short yo) {
    auto* node = new CMachineLine();
    node->build(data, w, h, xo, yo, true, false);
    node->autorelease();
    return node;
}

CMachineLineC5* CMachineLineC5::create(const PaylineData* data, short w, short h, short xo, short yo,
                                       bool reversed) {
    auto* node = new CMachineLineC5();
    node->m_reversed = reversed;
    node->build(data, w, h, xo, yo, true, reversed);
    node->autorelease();
    return node;
}

void CPayline::build(const PaylineData* data, short w, short h, short xo, short yo, bool fourRow, bool reversed) {
    m_draw = engine::DrawNode::create();
    addChild(m_draw);
    // A line without drawing data draws nothing rather than reading past it.
    std::vector<int> m = data ? payline::maskRows(*data) : std::vector<int>();
    if (m.size() != 5) return;
    const uint32_t c = data->color;
    // The colour is packed as 0xRRGGBB: 0xC0C0C0 gives 192 / 255, about 0.75, in each channel.
    m_color = engine::Color4F(((c >> 16) & 0xFF) / 255.f, ((c >> 8) & 0xFF) / 255.f, (c & 0xFF) / 255.f, 1.f);
    // With yo = 50 and h = 100, row 0 lies at 50 on a four-row machine but at 250 on a three-row
    // one.
    auto y = [&](int row) { return static_cast<float>(fourRow ? yo + h * row : yo + h * (2 - row)); };
    const float W = w, X = xo;
    if (!reversed) {
        // With X = 50 and W = 100 the points run 0, 50, 150, 250, 350, 450, 500.
        m_points.emplace_back(X - W / 2.f, y(m[0]));
        for (int k = 1; k <= 5; ++k) m_points.emplace_back(X + W * (k - 1), y(m[static_cast<size_t>(k - 1)]));
        m_points.emplace_back(X + 4 * W + W / 2.f, y(m[4]));
    } else {
        // Reversed, the first mask row belongs to the rightmost column, so k = 1 lands at X + 4W.
        m_points.emplace_back(X + 4 * W + W / 2.f, y(m[0]));
        for (int k = 1; k <= 5; ++k) m_points.emplace_back(X + W * (5 - k), y(m[static_cast<size_t>(k - 1)]));
        m_points.emplace_back(X - W / 2.f, y(m[4]));
    }
    for (size_t k = 0; k + 1 < 6; ++k) m_draw->drawSegment(m_points[k], m_points[k + 1], kLineWidth, m_color);
    // Only the drawn start is moved 2 units left; m_points keeps the exact column position.
    m_draw->drawSegment(engine::Vec2(m_points[5].x - 2.f, m_points[5].y), m_points[6], kLineWidth, m_color);
}
