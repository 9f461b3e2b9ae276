#pragma once
// The first video machine's bonus of kind 2: eight captives held by the
// octopus's tentacles; each pick (request 17) frees a captive for coins,
// ends the bonus, or finds the pirate that leads to the navy attack. Five
// picks from the selector.
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/CFreeGame.h"
#include "Classes/net/CommandIds.h"

#include <cstdint>

class CWinMeter;
class CWinScorePanel;

class CWinOctopusAttackGame : public CBonusBoard, public CFreeGame {
public:
    static constexpr short kPickCmd = cmd::out::OctopusAttack;
    static constexpr const char* kLayout = "ui/octopusAttack.csb";
    static constexpr const char* kRoot = "Panel_20";
    static constexpr int kCaptives = 8;
    static constexpr char kEndKind = 8;
    static constexpr char kNavyKind = 9;
    static constexpr char kStartPicks = 5;
    static constexpr float kNavyDelay = 2.0f;
    static constexpr float kWithdrawDelay = 3.0f;
    static constexpr float kBalanceDelay = 1.0f;
    static constexpr float kDropY = 150.f;

    static CWinOctopusAttackGame* sharedPtr();
    static void destroyInstance();

    void setCountTime(char picks) { m_picksLeft = picks; }
    // Re-entry: the stored total and picks left.
    void setData(int total, char selectNum);
    void enter() override;
    void exit() override;
    void reset();
    // Reply 17.
    void receiveMessage(char captive, char kind, int pickWin, char picksLeft, int total);

    char getPicksLeft() const { return m_picksLeft; }
    int getTotal() const { return m_total; }
    bool isEnding() const { return m_ending; }
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    CWinMeter* getCountDown() const { return m_countDown; }
    engine::ui::Widget* getCaptive(int n) const;

private:
    CWinOctopusAttackGame();
    void freeCaptive(int captive, int pickWin);
    void dropOthers(int except);
    void withdrawThenBalance();
    void goNavy();

    CWinScorePanel* m_scorePanel = nullptr;
    CWinMeter* m_countDown = nullptr;
    char m_picksLeft = kStartPicks;
    char m_lastKind = 0;
    int32_t m_lastPickWin = 0;
    int32_t m_total = 0;
    bool m_ending = false;
};
