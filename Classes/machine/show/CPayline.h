#pragma once
// Line nodes of the win presentation: one payline drawn through the rows
// its mask text names, from half a cell left of the first column to half a
// cell right of the last (right to left when reversed).
#include "Classes/resource/CGameResourceManager.h"
#include "engine/base/Types.h"
#include "engine/media/DrawNode.h"
#include "engine/scene/Node.h"

#include <vector>


namespace payline {
// The five row numbers of a line's mask text; empty when it is not five
// numbers.
std::vector<int> maskRows(const PaylineData& data);
// Line k of the drawing data, or a stand-in built from the built-in table
// of `rows` (grey) when the data did not load.
PaylineData lineData(const std::vector<PaylineData>& loaded, int k, const std::vector<std::vector<int>>& rows);
// Rows of line k: from the data when they parse, else the built-in table.
std::vector<int> lineRows(const std::vector<PaylineData>& loaded, int k, const std::vector<std::vector<int>>& rows);
}  // namespace payline

// Three-row machines: y(m) = yo + h x (2 - m).
class CPayline : public engine::Node {
public:
    static constexpr float kLineWidth = 10.f;

    static CPayline* create(const PaylineData* data, short w, short h, short xo, short yo);
    const std::vector<engine::Vec2>& getPoints() const { return m_points; }
    const engine::Color4F& getColor() const { return m_color; }

protected:
    CPayline() = default;
    void build(const PaylineData* data, short w, short h, short xo, short yo, bool fourRow, bool reversed);

    std::vector<engine::Vec2> m_points;
    engine::Color4F m_color;
    engine::DrawNode* m_draw = nullptr;
};

// Four-row machines: y(m) = yo + h x m.
class CMachineLine : public CPayline {
public:
    static CMachineLine* create(const PaylineData* data, short w, short h, short xo, short yo);

protected:
    CMachineLine() = default;
};

class CMachineLineC5 : public CMachineLine {
public:
    static CMachineLineC5* create(const PaylineData* data, short w, short h, short xo, short yo, bool reversed);
    bool isReversed() const { return m_reversed; }

private:
    CMachineLineC5() = default;
    bool m_reversed = false;
};
