/*
 * Turns a finished spin's stops, win flags and line masks, read from the machine, into drawn lines
 * and lit cells on a five-column grid. Cells are numbered 5 x row + column with row 0 at the top,
 * and bit i of a line's mask marks column i as part of the win. isLineWin draws the winning lines,
 * lights their cells together and fills m_winLines; displayLine then lights the cells of the one
 * line at m_current. Rows come from rowsOfLine and positions from anchor, with m_shaped choosing
 * between the two grid layouts.
 */
#include "Classes/machine/show/CClassicShow.h"

#include "Classes/common/CGameCommon.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/show/CMachineShow.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/slots/CSpineAnimation.h"
#include "engine/base/EventBus.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

#include <set>

// The caller gets a node even for null data or a mask that does not give five rows; it then holds
// an empty DrawNode and no points. Otherwise seven points are stored: a lead-in half a cell left
// of the first centre, the five cell centres, and a lead-out half a cell right of the last.
CClassicLine* CClassicLine::create(const PaylineData* data, short w, short h, short xo, short yo, short s) {
    auto* node = new CClassicLine();
    node->autorelease();
    node->m_draw = engine::DrawNode::create();
    node->addChild(node->m_draw);
    const std::vector<int> m = data ? payline::maskRows(*data) : std::vector<int>();
    if (m.size() != 5) return node;
    const uint32_t c = data->color;
    // The colour is packed as 0xRRGGBB and the alpha is fixed at 1: 0xC0C0C0 gives 192 / 255,
    // about 0.75, in each channel.
    node->m_color = engine::Color4F(((c >> 16) & 0xFF) / 255.f, ((c >> 8) & 0xFF) / 255.f, (c & 0xFF) / 255.f, 1.f);
    auto y = [&](size_t column) {
        const int row = m[column];
        return static_cast<float>(column == 1 || column == 3 ? yo + h * (3 - row) + s : yo + h * (2 - row));
    };
    const float W = w, X = xo;
    auto& p = node->m_points;
    p.emplace_back(X - W / 2.f, y(0));
    for (size_t k = 0; k < 5; ++k) p.emplace_back(X + W * static_cast<float>(k), y(k));
    p.emplace_back(X + 4 * W + W / 2.f, y(4));
    for (size_t k = 0; k + 1 < 6; ++k) node->m_draw->drawSegment(p[k], p[k + 1], kLineWidth, node->m_color);
    // The lead-out starts 2 units before the last centre, so it overlaps the end of the previous
    // segment at that joint.
    node->m_draw->drawSegment(engine::Vec2(p[5].x - 2.f, p[5].y), p[6], kLineWidth, node->m_color);
    return node;
}

CClassicShow* CClassicShow::create(IWinSlot* screen, engine::ui::Widget* lineLayer, engine::ui::Widget* animLayer,
                                   short w, short h, short xo, short yo, short shift) {
    auto* show = new CClassicShow();
    show->init(screen, lineLayer, animLayer, w, h, xo, yo, kFrameAnim);
    // The icon sits under its frame here, nudged back by the frame's own shift.
    show->m_iconShift = engine::Vec2(-2.f, -5.f);
    show->m_iconZ = 2;
    show->m_frameZ = 3;
    // Must agree with the line tables: m_shaped selects the row count per column, the line data
    // and the icon changes together.
    show->m_shaped = true;
    show->m_shift = shift;
    show->autorelease();
    return show;
}

// Row 0 is the highest cell. With h = 100, yo = 0 and a shift of -50, row 0 of column 1 lies at
// 250 and its row 3 at -50, while column 0 runs from 200 down to 0.
engine::Vec2 CClassicShow::anchor(short row, short column) const {
    const float x = static_cast<float>(m_xo + m_w * column);
    if (rowsOf(column) == 4) return engine::Vec2(x, static_cast<float>(m_yo + m_h * (3 - row) + m_shift));
    return engine::Vec2(x, static_cast<float>(m_yo + m_h * (2 - row)));
}

char CClassicShow::shownIcon(char icon) const {
    // In free spins (past their start) the first two icons stand as wilds
    // with art of their own.
    if (m_shaped && m_machine && m_machine->getIsFreeSpin() && !m_freeSpinStart && (icon == 1 || icon == 2))
        return static_cast<char>(icon + 100);
    // The free spin test above sees the icon as it came in, so a 3 turned into 1 here is returned
    // as 1 and not as 101.
    if (m_shaped && m_bloodMoon && (icon == 3 || icon == 4)) return static_cast<char>(icon - 2);
    return icon;
}

size_t CClassicShow::lineCount() const {
    return m_shaped ? CGameResourceManager::classicRows().size() : CGameResourceManager::standardRows().size();
}

PaylineData CClassicShow::lineData(int k) const {
    auto* res = CGameResourceManager::sharedGameResourceManager();
    return m_shaped ? payline::lineData(res->getClassicLineVec(), k, CGameResourceManager::classicRows())
                    : payline::lineData(res->getLineVec(), k, CGameResourceManager::standardRows());
}

// Gives an empty list when one row does not fit its column, so callers must check the size or loop
// by it. Row 3 passes only on columns 1 and 3 of the shaped grid.
std::vector<int> CClassicShow::rowsOfLine(int k) const {
    std::vector<int> rows = payline::maskRows(lineData(k));
    // A row the column does not have would light a cell off the grid.
    for (size_t c = 0; c < rows.size(); ++c)
        if (rows[c] < 0 || rows[c] >= rowsOf(static_cast<short>(c))) return {};
    return rows;
}

CPayline* CClassicShow::makeLine(const PaylineData& d) const {
    return CClassicLine::create(&d, m_w, m_h, m_xo, m_yo, m_shift);
}

// Appends to m_winLines and m_lines without clearing them, so they have to be empty on entry. The
// result tells whether there is at least one line for displayLine to show.
bool CClassicShow::isLineWin() {
    if (!m_machine) return false;
    const std::vector<uint8_t> wins = m_machine->getLineWinVec();
    const std::vector<uint8_t> masks = m_machine->getLineMaskVec();
    const std::vector<uint8_t> icons = m_machine->getStopsVec();
    // Winning lines often cross. The set keeps a shared cell from being animated twice: row 1 of
    // column 2 is cell 7 whichever line brings it in.
    std::set<int> cells;
    for (size_t k = 0; k < wins.size() && k < lineCount(); ++k) {
        if (wins[k] == 0) continue;
        const int line = static_cast<int>(k);
        const std::vector<int> rows = rowsOfLine(line);
        if (rows.size() != 5) continue;
        m_winLines.push_back(line);
        PaylineData d = lineData(line);
        // Colour 0 would draw a black line, so light grey takes its place.
        if (d.color == 0) d.color = 0xC0C0C0;
        CPayline* node = makeLine(d);
        m_lines.emplace_back(node);
        if (m_lineLayer) m_lineLayer->addChild(node);
        // A line without a mask entry is still drawn and counted, but lights no cell.
        const uint8_t mask = k < masks.size() ? masks[k] : 0;
        for (size_t i = 0; i < 5; ++i)
            if (mask & (1u << i)) cells.insert(5 * rows[i] + static_cast<int>(i));
    }
    for (int cell : cells) {
        short column = 0, row = 0;
        engine::Vec2 at;
        if (static_cast<size_t>(cell) >= icons.size() || !cellAt(static_cast<size_t>(cell), column, row, at)) continue;
        playIconAnim(column, row, at.x, at.y, static_cast<char>(icons[static_cast<size_t>(cell)]));
    }
    if (!cells.empty() && m_screen) m_screen->setCoverPanel(true);
    // The all-cells display is not a line: the line cycle waits for its delay.
    m_waiting.clear();
    if (m_winLines.empty()) return false;
    engine::EventBus::getInstance().post(kShowLineEvent);
    return true;
}

// Shows the line at m_current and leaves the index alone. An index past the list or a missing
// machine shows nothing. A mask of 0x07 lights columns 0 to 2 of the line.
void CClassicShow::displayLine() {
    if (m_current >= m_winLines.size() || !m_machine) return;
    const int line = m_winLines[m_current];
    const std::vector<int> rows = rowsOfLine(line);
    const std::vector<uint8_t> masks = m_machine->getLineMaskVec();
    const std::vector<uint8_t> icons = m_machine->getStopsVec();
    const uint8_t mask = static_cast<size_t>(line) < masks.size() ? masks[static_cast<size_t>(line)] : 0;
    for (size_t i = 0; i < 5 && i < rows.size(); ++i) {
        if (!(mask & (1u << i))) continue;
        const size_t cell = static_cast<size_t>(5 * rows[i]) + i;
        if (cell >= icons.size()) continue;
        const engine::Vec2 at = anchor(static_cast<short>(rows[i]), static_cast<short>(i));
        playIconAnim(static_cast<short>(i), static_cast<short>(rows[i]), at.x, at.y, static_cast<char>(icons[cell]));
    }
}

// Cell 16 is row 3 of column 1 and exists on the shaped grid; cell 15 is row 3 of column 0 and is
// refused. On refusal column and row are already written, but the position is not.
bool CClassicShow::cellAt(size_t cell, short& column, short& row, engine::Vec2& at) const {
    column = static_cast<short>(cell % 5);
    row = static_cast<short>(cell / 5);
    if (row >= rowsOf(column)) return false;
    at = anchor(row, column);
    return true;
}

// --- the third classic machine ---------------------------------------------------

CClassicMachineThirdShow* CClassicMachineThirdShow::create(IWinSlot* screen, engine::ui::Widget* lineLayer,
                                                           engine::ui::Widget* animLayer, short w, short h, short xo,
                                                           short yo) {
    auto* show = new CClassicMachineThirdShow();
    show->init(screen, lineLayer, animLayer, w, h, xo, yo, kRingAnim);
    // With this off, each column has three rows, the standard line tables apply and shownIcon
    // returns icons unchanged.
    show->m_shaped = false;
    show->m_shift = 0;
    show->autorelease();
    return show;
}

CPayline* CClassicMachineThirdShow::makeLine(const PaylineData& d) const {
    return CPayline::create(&d, m_w, m_h, m_xo, m_yo);
}

void CClassicMachineThirdShow::showMultiple() {
    // Cleared before the early returns, so a call that shows nothing also leaves an empty record.
    // Pictures already on the layer are not removed by this.
    m_multiples.clear();
    if (!m_machine) return;
    const bool freeSpins = m_machine->getIsFreeSpin();
    if (!freeSpins && m_autoSpin <= 0) return;
    const std::vector<uint8_t> wins = m_machine->getLineWinVec();
    const std::vector<uint8_t> masks = m_machine->getLineMaskVec();
    const std::vector<uint8_t> icons = m_machine->getStopsVec();
    std::set<int> done;
    for (size_t k = 0; k < wins.size() && k < lineCount(); ++k) {
        if (wins[k] == 0) continue;
        const std::vector<int> rows = rowsOfLine(static_cast<int>(k));
        const uint8_t mask = k < masks.size() ? masks[k] : 0;
        for (size_t c = 0; c < rows.size(); ++c) {
            // A wild past the paying run multiplies nothing: it gets no picture.
            if (!(mask & (1u << c))) continue;
            const int cell = 5 * rows[c] + static_cast<int>(c);
            if (rows[c] > 2 || static_cast<size_t>(cell) >= icons.size() || icons[static_cast<size_t>(cell)] != 0)
                continue;
            // The first winning line to reach a cell places its picture; later lines through the
            // same cell are skipped.
            if (!done.insert(cell).second) continue;
            // The picture depends on the column alone: column 2 uses 3.png. It is recorded even
            // when there is no layer to draw it on.
            const std::string picture = std::string(kMultiplePicture) + std::to_string(c + 1) + ".png";
            m_multiples.emplace_back(cell, picture);
            if (!m_animLayer) continue;
            engine::Sprite* pic = engine::Sprite::create(picture);
            const engine::Vec2 at = anchor(static_cast<short>(rows[c]), static_cast<short>(c));
            pic->setPosition(at.x + 45.f, at.y + 60.f);
            pic->setName("multiple");
            m_animLayer->addChild(pic, 10);
        }
    }
}
