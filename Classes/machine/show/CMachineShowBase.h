#pragma once
// Win presentation of the four-row machines: the winning cells lit at once,
// then the lines one by one (each for one cycle of its icon animations),
// the bonus icons when free spins start, and one completion per result
// (machineShowComplete on the screen). CMachineShow4X5 finds and draws the
// lines of the 40-line four-row table; machines add their extras on top.
#include "Classes/machine/show/CPayline.h"
#include "Classes/slots/screen/IWinSlot.h"
#include "engine/scene/Node.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace ui {
class Widget;
}
}  // namespace engine
class CMachine;
class CSpineAnimation;

class CMachineShowBase : public engine::Node {
public:
    static constexpr float kFirstLineDelay = 1.5f;
    static constexpr const char* kShowLineEvent = "show_line_event";

    bool init(IWinSlot* screen, engine::ui::Widget* lineLayer, engine::ui::Widget* animLayer, short w, short h,
              short xo, short yo, const char* frameAnimPath);
    void startDisplay(CMachine* machine, bool freeSpinStart, short autoSpin, bool isBigWin);

    virtual void stopDisplay();
    virtual void startShow();
    virtual bool isLineWin() { return false; }
    virtual void showFreeGame();
    virtual void showPayline(float dt);
    virtual void displayLine() {}
    // row: counted from the bottom, as the line's mask text counts.
    virtual void playIconAnim(short column, short row, float x, float y, char icon);
    virtual void machineShowComplete();
    // The icon whose animation a winning cell of `icon` plays.
    virtual char shownIcon(char icon) const { return icon; }

    void update(float dt) override;

    const std::vector<int>& getWinLines() const { return m_winLines; }
    const std::vector<std::pair<short, short>>& getHiddenCells() const { return m_hidden; }
    size_t getLineIndex() const { return m_current; }
    bool isBonus() const { return m_bonus; }

protected:
    ~CMachineShowBase() override;
    // Row from the top of the row playIconAnim is given (from the bottom here).
    virtual short rowFromTop(short row) const { return static_cast<short>(3 - row); }
    // Cell 5 x row + column of the matrix: its column, the row playIconAnim
    // takes and its anchor; false when the grid has no such cell.
    virtual bool cellAt(size_t cell, short& column, short& row, engine::Vec2& at) const;
    void displayComplete();
    void clean();
    void showIcon();

    IWinSlot* m_screen = nullptr;
    engine::ui::Widget* m_lineLayer = nullptr;
    engine::ui::Widget* m_animLayer = nullptr;
    short m_w = 0, m_h = 0, m_xo = 0, m_yo = 0;
    std::string m_frameJson, m_frameAtlas;
    CMachine* m_machine = nullptr;
    short m_autoSpin = 0;
    bool m_freeSpinStart = false;
    bool m_bigWin = false;
    bool m_linesFound = false;
    std::vector<int> m_winLines;
    std::vector<engine::RefPtr<CPayline>> m_lines;
    std::vector<engine::RefPtr<CSpineAnimation>> m_waiting;
    std::vector<std::pair<short, short>> m_hidden;   // (row from the top, column)
    size_t m_current = 0;
    bool m_bonus = false;
    bool m_cycling = false;
    bool m_completed = false;
    bool m_lockedScreen = false;
    engine::Node* m_fiveKind = nullptr;
    // Cell effect: the icon animation's shift and the draw orders.
    engine::Vec2 m_iconShift;
    int m_iconZ = 3, m_frameZ = 4;
};

class CMachineShow4X5 : public CMachineShowBase {
public:
    static constexpr const char* kShadowAnim = "slot_ninja/res/anim/renzhe123/skeleton";
    static constexpr float kShadowFlight = 0.5f;
    static constexpr float kShadowIconDelay = 0.5f;
    static constexpr float kShadowCompleteDelay = 1.5f;
    static constexpr char kNinjaIcon = 13;

    static CMachineShow4X5* create(IWinSlot* screen, engine::ui::Widget* lineLayer, engine::ui::Widget* animLayer,
                                   short w, short h, short xo, short yo, const char* frameAnimPath);
    bool isLineWin() override;
    void displayLine() override;
    void startShow() override;
    void showPayline(float dt) override;
    void stopDisplay() override;

    // The five rows (from the top) of four-row line k; empty past the table.
    static std::vector<int> lineRows(int k);
    // Ninja free spins: the clones of this result have something to show.
    bool hasNinjaClones() const;
    // Where each shadow of the last clone step was sent (-1: no free cell).
    const std::vector<int>& getShadowTargets() const { return m_shadowTargets; }
    bool isCloneDone() const { return m_cloneDone; }
    void setShadowIcon();
    void showComplete();

protected:
    CMachineShow4X5() = default;
    engine::Vec2 cellAnchor(int cell) const;
    void launchShadows();

    bool m_cloneDone = false;
    bool m_cloneStarted = false;
    std::vector<int> m_shadowTargets;
};

// The egypt machine: the bird over the first pumpkin before the lines and
// "pumpkin_reward_event" after it, and in free spins the lines that pay
// right to left once the normal lines have been shown.
class CMachineShowEgypt : public CMachineShow4X5 {
public:
    static constexpr const char* kPumpkinRewardEvent = "pumpkin_reward_event";
    static constexpr const char* kBirdAnim = "slot_egypt/res/anim/niao1008001/skeleton";
    static constexpr const char* kBannerAnim = "slot_egypt/res/anim/wangsheng1026/skeleton";
    static constexpr float kBirdDelay = 0.5f;
    static constexpr float kReversedTime = 1.5f;
    static constexpr char kPumpkinIcon = 13;

    static CMachineShowEgypt* create(IWinSlot* screen, engine::ui::Widget* lineLayer, engine::ui::Widget* animLayer,
                                     short w, short h, short xo, short yo, const char* frameAnimPath);
    void startShow() override;
    bool isLineWin() override;
    void machineShowComplete() override;
    void stopDisplay() override;

    // The first cell holding the pumpkin, -1 when none.
    int firstPumpkinCell() const;
    bool isBirdShown() const { return m_birdShown; }
    // The mirrored cells lit by the reversed lines of the last display.
    const std::vector<int>& getReversedCells() const { return m_reversedCells; }
    size_t getReversedLineCount() const { return m_reversedLines; }
    // Cell of four-row line k at column i, mirrored left to right.
    static int mirroredCell(int line, int column);

private:
    CMachineShowEgypt() = default;
    bool freeSpinsPastStart() const;
    void addBanner(bool mirrored);
    bool showReversed();

    bool m_birdShown = false;
    bool m_reversedDone = false;
    bool m_reversedShowing = false;
    size_t m_reversedLines = 0;
    std::vector<int> m_reversedCells;
};
