#pragma once
// The first video machine's navy attack, after the octopus or the banshee:
// three male pirates shot for coins (request 18), then the female wave on
// the last three points; shooting a female shows the multiplier and ends
// the bonus.
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/CFreeGame.h"
#include "Classes/net/CommandIds.h"

#include <cstdint>

class CWinScorePanel;

class CWinNavyAttackPirate : public CBonusBoard, public CFreeGame {
public:
    static constexpr short kPickCmd = cmd::out::NavyAttack;
    static constexpr const char* kLayout = "ui/navyAttackPirate.csb";
    static constexpr const char* kRoot = "UI_root";
    static constexpr int kPoints = 6;
    static constexpr int kMaleShots = 3;
    static constexpr const char* kMale = "ui/navyAttackPirate/male.png";
    static constexpr const char* kFemale = "ui/navyAttackPirate/female.png";
    static constexpr const char* kFemaleShadow = "ui/navyAttackPirate/nvshadow.png";
    static constexpr float kBalanceDelay = 1.5f;

    static CWinNavyAttackPirate* sharedPtr();
    static void destroyInstance();

    // Male pirates already shot (re-entry; 0 on a hand-over).
    void setData(char selectNum) { m_selectNum = static_cast<uint8_t>(selectNum); }
    void enter() override;
    void exit() override;
    void reset();
    // Reply 18.
    void receiveMessage(char point, char multiplier, int pickWin, char selectNum, int total);

    // Nothing once the female shot has ended the bonus (its balance follows).
    std::vector<Item> getPickableItems() const override;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type) override;

    bool isFemaleWave() const { return m_femaleWave; }
    bool isEnded() const { return m_ended; }
    uint8_t getSelectNum() const { return m_selectNum; }
    int getTotal() const { return m_total; }
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    engine::ui::Widget* getPoint(int n) const { return getBoardItem(n); }

private:
    CWinNavyAttackPirate();
    void landMale(int point);
    void startFemaleWave();

    CWinScorePanel* m_scorePanel = nullptr;
    uint8_t m_selectNum = 0;
    int32_t m_total = 0;
    bool m_femaleWave = false;
    bool m_ended = false;   // the female shot answered
};
