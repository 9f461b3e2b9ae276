#pragma once
// The goddess's ordeal, last of the third machine's chain: the bet is asked
// for on entry (36), then twelve buttons are picked one at a time (35) while
// a ladder of ten level pictures shows the level the server names, until the
// winning pick ends the bonus on its balance.
#include "Classes/bonus/third/CThirdBonusBoard.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <array>
#include <cstdint>
#include <vector>

class CWinScorePanel;
namespace engine {
namespace ui {
class Button;
}
}

class CWinGoddessOrdeal : public CThirdBonusBoard {
public:
    static constexpr short kPickCmd = cmd::out::GoddessOrdeal;
    static constexpr short kBetCmd = cmd::out::GoddessOrdealBet;
    static constexpr int kButtons = 12;
    static constexpr int kLevels = 10;
    static constexpr int kWinKind = 2;
    static constexpr const char* kLayoutSuffix = "/res/ui/goddessOrdeal.csb";

    static CWinGoddessOrdeal* getSharedPtr();
    static CWinGoddessOrdeal* getInstanceIfMade();
    static void destroyInstance();
    // The picture number shown at ladder slot k (0-9): 105...109, then 100...104.
    static int ladderPicture(int slot);

    void enter() override;
    void exit() override;
    void reset();

    // Re-entry: the taken buttons by button number (0 = not taken).
    void setData(int total, const std::vector<uint8_t>& selected);
    void parseMsg(char kind, char button, char level, int total);
    void parseBetMsg(int bet);

    int getShownSlot() const { return m_shownSlot; }
    int getBet() const { return m_bet; }
    int getTotal() const { return m_total; }
    engine::ui::Button* getButton(int tag) const;
    engine::Node* getLadderPicture(int slot) const;
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    // The picture a spent button shows (null while it is live).
    engine::Node* getSpentPicture(int tag) const;

private:
    CWinGoddessOrdeal();
    void showSlot(int slot, bool pop);
    void markSpent(int tag, const char* picture);

    engine::ui::Widget* m_ladderPanel = nullptr;
    std::array<engine::ui::Button*, kButtons> m_buttons{};
    std::array<engine::Node*, kLevels> m_ladder{};
    std::array<engine::Node*, kButtons> m_spent{};
    CWinScorePanel* m_scorePanel = nullptr;
    std::vector<uint8_t> m_selected;
    int m_shownSlot = 0;
    int m_bet = 0;
    int32_t m_total = 0;
    bool m_over = false;
};
