/*
 * Declares a two-phase pick board and the narrow interface through which its replies arrive. Picks
 * and replies are matched by tag, and the phase flag says whether a tag means a cell or a unicorn.
 * The single instance is reached through the static functions.
 */
#pragma once
// The gold chariot, the artifact's side game: eight cells until the server
// sends the unicorns, then one unicorn's multiplier ends it and its total
// goes back to the artifact.
#include "Classes/bonus/third/CThirdBonusBoard.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <array>
#include <cstdint>

class CWinScorePanel;

// The chariot as the message decoding sees it.
class CWinGoldChariotInterface {
public:
    virtual ~CWinGoldChariotInterface() = default;
    virtual void parseMsg(char cell, char multiplier, int pickWin, char kind, int total) = 0;
};

class CWinGoldChariot : public CThirdBonusBoard, public CWinGoldChariotInterface {
public:
    static constexpr short kPickCmd = cmd::out::GoldChariot;
    // Tags 0-7 match the layout names Button_0 to Button_7.
    static constexpr int kCells = 8;
    static constexpr int kUnicorns = 4;
    // Pays the current cell, then starts the unicorn phase.
    static constexpr char kUnicornPhaseKind = 3;
    static constexpr char kUnicornKind = 4;
    static constexpr float kCellBackDelay = 0.6f;
    static constexpr float kLeaveDelay = 1.2f;
    static constexpr const char* kLayoutSuffix = "/res/ui/goldChariot.csb";

    static CWinGoldChariot* getSharedPtr();
    // Never creates the object: null until getSharedPtr() has made it.
    static CWinGoldChariot* getInstanceIfMade();
    static void destroyInstance();

    void enter() override;
    void exit() override;
    void reset();

    void parseMsg(char cell, char multiplier, int pickWin, char kind, int total) override;

    bool isUnicornPhase() const { return m_unicornPhase; }
    bool isDone() const { return m_done; }
    engine::ui::Widget* getCell(int tag) const;
    engine::ui::Widget* getUnicorn(int tag) const;
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }

private:
    CWinGoldChariot();
    void sendPick(int tag) override;
    void pickFailed() override;
    void startUnicorns();

    engine::ui::Widget* m_cellPanel = nullptr;
    engine::ui::Widget* m_unicornPanel = nullptr;
    // Indexed by tag. Entries may be null, and exit() clears them once the widgets are removed.
    std::array<engine::ui::Widget*, kCells> m_cells{};
    std::array<engine::ui::Widget*, kUnicorns> m_unicorns{};
    CWinScorePanel* m_scorePanel = nullptr;
    bool m_unicornPhase = false;
    // Set by the final reply. Without it exit() skips the continue call, so a chariot closed early
    // reports no total.
    bool m_done = false;
};
