#pragma once
// The witch's wheel, opened over the sea-witch room: the player sends the
// crab or the tortoise; a miss walks the creature off, a hit turns the
// wheel of the prize the server named, slowing until it rests on the
// server's value, and hands the total back to the room.
#include "Classes/bonus/second/CSecondBonusWindow.h"
#include "Classes/net/CommandIds.h"

#include <cstdint>

class CWinBet;

class CWinWitchMagic : public CSecondBonusWindow, public CFreeGame {
public:
    static constexpr short kPickCmd = cmd::out::WitchMagic;
    static constexpr const char* kLayout = "machine_second/res/ui/witch_magic.csb";
    static constexpr const char* kParticle = "machine_second/res/particle/witch_magic.plist";
    static constexpr int kCrab = 0;
    static constexpr int kTortoise = 1;
    static constexpr int kLabels = 6;
    // The wheel rests once a step takes longer than this many frames.
    static constexpr int kStopInterval = 20;
    static constexpr int kFramesPerSlowdown = 10;
    static constexpr float kFlyTime = 2.f;
    static constexpr float kWalkTime = 3.f;
    static constexpr float kQuitDelay = 2.f;

    static CWinWitchMagic* sharedWinWitchMagic();
    static void destroyInstance();
    // The six wheel values of a prize (1 mermaid, 2 prince, 3 dolphin);
    // label is 1-6. 0 outside the table.
    static int wheelValue(int prize, int label);

    void enter() override;
    void exit() override;
    void reset();
    void update(float dt) override;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type) override;
    void receiveMessage(char choice, bool hit, char prize, char wheelIndex, int total, short bet);
    void quit(float dt);

    int getShownLabel() const { return m_shownLabel; }
    int getStepInterval() const { return m_stepInterval; }
    bool isTurning() const { return m_turning; }
    int getPrize() const { return m_prize; }
    int getWheelIndex() const { return m_wheelIndex; }
    CWinBet* getBetDisplay() const { return m_betDisplay; }

private:
    CWinWitchMagic();
    void setButtonsEnabled(bool on);
    void showLabel(int label);
    void startTurning();
    void stopWheel();
    void pickFailed() override;

    int m_prize = 0;
    int m_wheelIndex = 0;
    int m_total = 0;
    int m_shownLabel = 1;
    int m_frameCounter = 0;
    int m_stepInterval = 1;
    int m_sinceStep = 0;
    bool m_turning = false;
    bool m_callBack = false;
    CWinBet* m_betDisplay = nullptr;
};
