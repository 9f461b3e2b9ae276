#pragma once
// Win presentation of the two classic machines, on the four-row base's
// cycle (all cells, 1.5 s, line by line, one completion): the first
// machine's shaped grid (reels 1 and 3 show four rows, drawn `shift` lower)
// with its 50 lines and icon changes, the third machine's 30 lines and its
// column multipliers on winning wilds.
#include "Classes/machine/show/CMachineShowBase.h"
#include "Classes/machine/show/CPayline.h"

// A line of the shaped grid: y(m) = yo + h x (2 - m) on the three-row
// reels, yo + h x (3 - m) + s on the four-row reels 1 and 3.
class CClassicLine : public CPayline {
public:
    static CClassicLine* create(const PaylineData* data, short w, short h, short xo, short yo, short s);

private:
    CClassicLine() = default;
};

class CClassicShow : public CMachineShowBase {
public:
    static constexpr const char* kFrameAnim = "classic_first/res/anim/kuang0812001/skeleton";

    // The first machine: 50 shaped lines.
    static CClassicShow* create(IWinSlot* screen, engine::ui::Widget* lineLayer, engine::ui::Widget* animLayer,
                                short w, short h, short xo, short yo, short shift);

    // Set before startDisplay: icons 3 and 4 then show as 1 and 2.
    void setBloodMoon(bool up) { m_bloodMoon = up; }
    bool isBloodMoon() const { return m_bloodMoon; }

    bool isLineWin() override;
    void displayLine() override;

    // Rows of column c (4 on the shaped reels 1 and 3).
    short rowsOf(short column) const { return m_shaped && (column == 1 || column == 3) ? 4 : 3; }
    // Centre of the cell at row r (from the top) of column c.
    engine::Vec2 anchor(short row, short column) const;
    // The icon whose animation a winning cell plays.
    char shownIcon(char icon) const override;
    // Lines and their rows (from the top) as this machine draws them.
    std::vector<int> rowsOfLine(int k) const;

protected:
    CClassicShow() = default;
    // playIconAnim takes rows from the top here.
    short rowFromTop(short row) const override { return row; }
    bool cellAt(size_t cell, short& column, short& row, engine::Vec2& at) const override;
    size_t lineCount() const;
    PaylineData lineData(int k) const;
    virtual CPayline* makeLine(const PaylineData& d) const;

    bool m_shaped = true;
    short m_shift = 0;
    bool m_bloodMoon = false;
};

class CClassicMachineThirdShow : public CClassicShow {
public:
    static constexpr const char* kRingAnim = "classic_third/res/anim/effect/niao1008001/skeleton";
    static constexpr const char* kMultiplePicture = "classic_third/res/ui/multiple/";

    static CClassicMachineThirdShow* create(IWinSlot* screen, engine::ui::Widget* lineLayer,
                                            engine::ui::Widget* animLayer, short w, short h, short xo, short yo);

    // The multiplier of every winning wild cell (rows 0 to 2), once per
    // cell; only while free spins run or auto-spin is on.
    void showMultiple();
    // (cell, picture) of the multipliers shown by the last showMultiple.
    const std::vector<std::pair<int, std::string>>& getMultiples() const { return m_multiples; }

protected:
    CPayline* makeLine(const PaylineData& d) const override;

private:
    CClassicMachineThirdShow() = default;
    std::vector<std::pair<int, std::string>> m_multiples;
};
