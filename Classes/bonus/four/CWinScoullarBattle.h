#pragma once
// The fourth machine's battle with Scoullar: the player picks one of three
// skills; the server answers with who hits and both sides' hit points in
// one code, until its end flag.
#include "Classes/bonus/four/CFourBonusBoard.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <array>
#include <cstdint>

class CWinScorePanel;

class CWinScoullarBattle : public CFourBonusBoard {
public:
    static constexpr short kPickCmd = cmd::out::ScoullarBattle;
    static constexpr int kSkills = 3;
    static constexpr int kStartHpCode = 66;
    static constexpr int kEnemyMaxHp = 6;
    static constexpr int kHeroMaxHp = 2;
    static constexpr int kEnemyHitsFrom = 6;
    static constexpr float kExchangeTime = 1.5f;
    static constexpr float kEndDelay = 2.0f;
    static constexpr float kMarkerStep = 0.3f;
    static constexpr const char* kLayout = "machine_four/res/ui/scoullar_battle.csb";

    static CWinScoullarBattle* getSharedPtr();
    static CWinScoullarBattle* getInstanceIfMade();
    static void destroyInstance();

    // Hit points from the server's code, kept within their bars.
    static int enemyHp(int hpCode);
    static int heroHp(int hpCode);

    void enter() override;
    void exit() override;
    void reset();

    // The total so far and the hit-point code to start from (66 from the selector).
    void setData(int total, int hpCode);
    void receiveMsg(char skill, char result, char hpCode, bool end, int pickWin, int total);

    int getHpCode() const { return m_hpCode; }
    int getMarker() const { return m_marker; }

private:
    CWinScoullarBattle();
    void showHp();
    void showMarker(int index);
    void sendPick(int tag) override;
    void startMarkerCycle();
    void playFigure(engine::Node* figure, const char* animation);

    std::array<engine::ui::Widget*, kSkills> m_skills{};
    std::array<engine::ui::Widget*, kSkills> m_markers{};
    engine::Node* m_hero = nullptr;
    engine::Node* m_enemy = nullptr;
    int m_hpCode = kStartHpCode;
    int m_marker = 0;
    bool m_over = false;
};
