#pragma once
// Poseidon's artifact: twenty chests shot open one at a time. The server
// answers each with coins, the end, or the gold chariot, a side game whose
// total comes back to this board.
#include "Classes/bonus/third/CThirdBonusBoard.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <array>
#include <cstdint>

class CMachine;
class CWinScorePanel;
namespace engine {
namespace ui {
class Button;
}
}

// The artifact as the message decoding sees it.
class CWinPoseidonArtifactInterface {
public:
    virtual ~CWinPoseidonArtifactInterface() = default;
    virtual void parseMsg(char chest, char kind, int pickWin, int total) = 0;
};

class CWinPoseidonArtifact : public CThirdBonusBoard, public CWinPoseidonArtifactInterface {
public:
    static constexpr short kPickCmd = cmd::out::PoseidonArtifact;
    static constexpr int kChests = 20;
    static constexpr uint8_t kChariotMark = 20;
    enum Kind { KIND_COINS = 0, KIND_END = 1, KIND_CHARIOT = 2 };
    static constexpr const char* kLayoutSuffix = "/res/ui/poseidonArtifact.csb";

    static CWinPoseidonArtifact* getSharedPtr();
    static CWinPoseidonArtifact* getInstanceIfMade();
    static void destroyInstance();

    void enter() override;
    void exit() override;
    void reset();

    // Re-entry from the machine's stored game: total, taken chests, and the
    // chariot when it was open.
    void setData(CMachine* machine);
    void parseMsg(char chest, char kind, int pickWin, int total) override;
    // The chariot's continue handler: its final total.
    void addGameScore(engine::Ref* value);
    void goGoldChariot();

    int getTotal() const { return m_total; }
    engine::ui::Button* getChest(int tag) const;
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }

private:
    CWinPoseidonArtifact();
    void initUI();
    void chestOpened();

    CMachine* m_machine = nullptr;
    engine::ui::Widget* m_chestPanel = nullptr;
    engine::ui::Widget* m_selectedPanel = nullptr;
    std::array<engine::ui::Button*, kChests> m_chests{};
    CWinScorePanel* m_scorePanel = nullptr;
    char m_lastKind = 0;
    int32_t m_total = 0;
};
