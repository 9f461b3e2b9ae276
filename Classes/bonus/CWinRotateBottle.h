#pragma once
// The captain's-drink bottle wheel: one spin (request 15); a frame walks
// over the four bottles until the server's bottle, then the roulette on it
// slows down to the server's label; 2 s later the wheel hands its total
// back to the board and leaves.
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/CFreeGame.h"
#include "Classes/net/CommandIds.h"

#include <array>
#include <cstdint>

class CWinBet;
class CWinScorePanel;

class CWinRotateBottle : public CBonusBoard, public CFreeGame {
public:
    static constexpr short kSpinCmd = cmd::out::RotateBottle;
    static constexpr const char* kLayout = "ui/rotate_bottle.csb";
    static constexpr const char* kRoot = "Panel_20";
    static constexpr const char* kArmatureFile = "anim/freeGameFirst/anniuzhuan/anniuzhuan.ExportJson";
    static constexpr float kQuitDelay = 2.0f;
    // The eight roulette values of each bottle (stop 1 to 4).
    static const std::array<std::array<int, 8>, 4> kValues;

    static CWinRotateBottle* sharedPtr();
    static void destroyInstance();

    void enter() override;
    void exit() override;
    void reset();
    void update(float dt) override;
    void quit(float dt);

    // Reply 15.
    void receiveMsg(char stopIndex, char rouletteIndex, short bet, int total);
    void setRotateLabel(engine::ui::Widget* rotate, char label, int value);
    void setRotateShow(char label);

    uint8_t getCursor() const { return m_cursor; }
    uint8_t getShownLabel() const { return m_shownLabel; }
    int getFrameCounter() const { return m_frameCounter; }
    uint8_t getStepInterval() const { return m_stepInterval; }
    bool isRouletteRunning() const { return m_rouletteRunning != 0; }
    engine::ui::Widget* getHighlight() const { return m_highlight.get(); }
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    CWinBet* getBetDisplay() const { return m_betDisplay; }
    bool isStopped() const { return m_stopped; }

private:
    CWinRotateBottle();
    void sendPick(int tag) override;
    void stop();

    engine::RefPtr<engine::ui::Widget> m_highlight;
    CWinScorePanel* m_scorePanel = nullptr;
    uint8_t m_cursor = 0;
    uint8_t m_shownLabel = 1;
    uint8_t m_stopIndex = 0;
    uint8_t m_rouletteIndex = 0;
    int32_t m_frameCounter = 1;
    uint8_t m_stepInterval = 1;
    int32_t m_stepCounter = 1;
    int32_t m_rouletteRunning = 0;
    CWinBet* m_betDisplay = nullptr;
    bool m_stopped = false;
};
