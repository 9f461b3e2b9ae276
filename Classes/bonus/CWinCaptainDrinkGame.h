/*
 * Declares the cannon board as a single shared instance that is both a pick board and a free game.
 * Its fields hold the last reply until the captain's animation ends, because the next step is
 * chosen only then. The widget pointers are valid between enter and exit, which clears them.
 */
#pragma once
// The first video machine's bonus of kind 1: twenty cannons, one shot at a
// time; each shot (request 14) answers coins (shoot again), the bottle
// wheel (a side game that hands its total back) or the end (the balance).
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/CFreeGame.h"
#include "Classes/net/CommandIds.h"
#include "engine/base/Ref.h"

#include <vector>

class CMachine;
class CSpineAnimation;
class CWinScorePanel;

class CWinCaptainDrinkGame : public CBonusBoard, public CFreeGame {
public:
    static constexpr short kPickCmd = cmd::out::CaptainDrink;
    static constexpr const char* kLayout = "ui/captainDrink.csb";
    static constexpr const char* kRoot = "SceneRoot";
    static constexpr const char* kEffect = "sounds/effect/machine_first/haidao_captain_game_01.mp3";
    static constexpr const char* kCannonTexture = "ui/captainDrink/4.png";
    static constexpr const char* kOverPicture = "ui/captainDrink/over.png";
    static constexpr const char* kBottlePicture = "ui/captainDrink/game.png";
    static constexpr const char* kBurst = "anim/freeGameFirst/xiangzibao150610/xiangzibao150610";
    static constexpr const char* kAngry = "anim/freeGameFirst/SpCaptainAngry04220011/SpCptAngry 04220024";
    static constexpr const char* kHappy = "anim/freeGameFirst/SpCaptainHappy04220010/SpCptHappy 0422001";
    static constexpr int kCannons = 20;
    // A value in the machine's stored cannon list, compared only there; replies report the bottle
    // as kBottleKind. That it equals kCannons has no effect.
    static constexpr int kBottleMark = 20;
    // Any reply kind other than this and kBottleKind is treated as coins.
    static constexpr char kEndKind = 1;
    static constexpr char kBottleKind = 2;

    static CWinCaptainDrinkGame* sharedWinCaptainDrink();
    static void destroyInstance();

    // Re-entry: the board rebuilt from the machine's stored state.
    void setData(CMachine* machine);
    void enter() override;
    void initUI();
    void exit() override;
    void reset();
    void update(float dt) override;
    void audioResource(bool load);

    // Reply 14.
    void receiveMessage(char cannon, char kind, int pickWin, int total);
    void setCannTouchEnable(bool on);
    void captainAnimFinish(engine::Node* node);
    void showCaptainDrinkResult();
    void goBottleGame(int total);
    // The wheel's continue handler.
    void addGameScore(engine::Ref* value);

    CMachine* getMachine() const { return m_machine; }
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    engine::ui::Widget* getCannon(int n) const;
    char getLastKind() const { return m_lastKind; }
    int getLastPickWin() const { return m_lastPickWin; }
    int getTotal() const { return m_total; }
    CSpineAnimation* getAngryCaptain() const { return m_angryCaptain; }
    CSpineAnimation* getHappyCaptain() const { return m_happyCaptain; }

private:
    CWinCaptainDrinkGame();
    void playCaptain(bool happy, bool armed);
    engine::Vec2 cannonPosition(int n) const;

    // Not owned; set by setData and cleared by reset, so it is null after exit.
    CMachine* m_machine = nullptr;
    // Holds a reference because initUI takes the panel out of the layout.
    engine::RefPtr<engine::ui::Widget> m_coverPanel;
    CSpineAnimation* m_angryCaptain = nullptr;
    CSpineAnimation* m_happyCaptain = nullptr;
    CWinScorePanel* m_scorePanel = nullptr;
    // Indexed by cannon number, in the order initUI creates them.
    std::vector<engine::ui::Widget*> m_cannons;
    char m_lastKind = 0;
    int32_t m_lastPickWin = 0;
    int32_t m_total = 0;
    // True from a reply until its captain animation ends; keeps the opening animation from
    // triggering a result.
    bool m_captainArmed = false;
    // The layout root's x, used to turn screen positions into panel positions.
    float m_offset = 0.f;
};
