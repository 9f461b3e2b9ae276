#pragma once
// The four video machines: pirates, mermaids, the cascading gods of the sea
// and the heroes and giants. Game types 1 to 4 of the desktop.
#include "Classes/slots/video/CWinVideoSlot.h"

class CWinMachineFirst : public CWinVideoSlot {
public:
    static CWinMachineFirst* sharedWinMachineFirst();
    static void destroyInstance();
    static VideoMachineSpec makeSpec();

private:
    CWinMachineFirst();
};

class CWinMachineSecond : public CWinVideoSlot {
public:
    static CWinMachineSecond* sharedWinMachineSecond();
    static void destroyInstance();
    static VideoMachineSpec makeSpec();

private:
    CWinMachineSecond();
};

// Reels start only on the answer, spin acts in states 0 and 2 only, and the
// win comes in cascade steps: exploded cells refill by dropping icons.
class CWinMachineThird : public CWinVideoSlot {
public:
    static constexpr float kDropTop = 943.f;

    static CWinMachineThird* sharedWinMachineThird();
    static void destroyInstance();
    static VideoMachineSpec makeSpec();

    void clickSpin() override;
    void startReel() override;
    void reelSpinStart() override;
    void machineShowComplete(bool mayStop) override;
    void DropReelIcons(std::vector<std::pair<int32_t, int32_t>> cells, std::vector<uint8_t> icons,
                       engine::Ref* target, DropCallback callback, int32_t value) override;
    void exit() override;

    bool isDropping() const { return m_dropping; }
    int getDropMoves() const { return m_dropMoves; }

private:
    CWinMachineThird();
    void dropDone();

    bool m_dropping = false;
    int m_dropMoves = 0;
    std::vector<uint8_t> m_dropIcons;
    std::vector<engine::RefPtr<engine::Node>> m_dropSprites;
    engine::RefPtr<engine::Ref> m_dropTarget;
    DropCallback m_dropCallback = nullptr;
};

class CWinMachineFour : public CWinVideoSlot {
public:
    static CWinMachineFour* sharedWinMachineFour();
    static void destroyInstance();
    static VideoMachineSpec makeSpec();

private:
    CWinMachineFour();
};

// Game types 1 to 4 on the desktop.
void registerVideoMachines();
