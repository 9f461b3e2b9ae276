#pragma once
// The first video machine's bonus of kind 3: six doors; each pick (request
// 19) opens a door on a girl with coins, on the banshee (the end) or on a
// pirate (the navy attack). Five door times from the selector.
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/CFreeGame.h"
#include "Classes/net/CommandIds.h"

#include <cstdint>
#include <functional>

class CWinMeter;
class CWinScorePanel;

class CWinBanShee : public CBonusBoard, public CFreeGame {
public:
    static constexpr short kPickCmd = cmd::out::Banshee;
    static constexpr const char* kLayout = "ui/banshee.csb";
    static constexpr const char* kRoot = "Panel_1";
    static constexpr int kDoors = 6;
    static constexpr char kEndKind = 6;
    static constexpr char kNavyKind = 7;
    static constexpr char kStartTimes = 5;
    static constexpr float kDoorOpenTime = 1.2f;   // open, outcome on show, then the door shuts
    static constexpr float kDoorShutTime = 0.8f;
    static constexpr float kNavyDelay = 2.0f;

    static CWinBanShee* sharedPtr();
    static void destroyInstance();
    // The girl's look: 0 or 1 (even odds unless a test says otherwise).
    static std::function<int()>& lookPicker();

    void setCurSelectDoorTimes(char times) { m_doorTimes = times; }
    // Re-entry: the stored total and door times left.
    void setData(int total, char selectNum);
    void enter() override;
    void exit() override;
    void reset();
    // Reply 19.
    void receiveMessage(char door, char kind, int pickWin, char picksLeft, int total);

    char getDoorTimes() const { return m_doorTimes; }
    int getTotal() const { return m_total; }
    int getLastLook() const { return m_lastLook; }
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    engine::ui::Widget* getDoor(int n) const { return getBoardItem(n); }

private:
    CWinBanShee();
    void doorShut(int door);
    void goNavy();

    CWinScorePanel* m_scorePanel = nullptr;
    CWinMeter* m_countDown = nullptr;
    char m_doorTimes = kStartTimes;
    char m_lastKind = 0;
    int32_t m_total = 0;
    int m_lastLook = -1;
};
