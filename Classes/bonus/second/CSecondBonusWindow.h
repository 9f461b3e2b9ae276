#pragma once
// What the second video machine's bonus windows share: the layout centred
// on the screen, the score panel with the running total, one pick in flight
// at a time (the board stays blocked until the server answers, and a pick
// the server did not answer or refused lets the player pick again), the
// balance window shown once, and the machine's music when the window goes
// back to the machine.
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <string>

class CWinScorePanel;

class CSecondBonusWindow : public CWinNode {
public:
    static constexpr int kTouchPriority = 0;
    static constexpr int kMachineIndex = 1;
    // Coins of a pick float up this far and are then removed.
    static constexpr float kFloatRise = 150.f;
    static constexpr float kFloatTime = 0.8f;

    engine::ui::Widget* getRoot() const { return m_root; }
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    CFreeGameBalance* getBalance() const { return m_balance.get(); }
    bool isWaitingForReply() const { return m_waiting; }
    float getRootOffset() const { return m_offset; }
    // The layout's widget of that name (null when the window is not built).
    engine::ui::Widget* seek(const std::string& name) const;

protected:
    CSecondBonusWindow(short pickCmd, const char* name) : m_pickCmd(pickCmd), m_name(name) {}

    // Loads the layout into a touch group and centres its root.
    bool buildLayout(const char* file, const char* rootName);
    // A type-1 score panel in the named panel of the layout.
    void addScorePanel(const char* panelName, int value);
    void setScore(int value);
    // Sends the pick and blocks the board until the answer.
    void sendPick(int tag);
    // True when an answer is expected now; logs and drops it otherwise.
    bool takeReply(const char* what);
    // The coins of a pick at a point of a parent, floating up, then removed.
    void floatCoins(engine::Node* parent, const engine::Vec2& at, int amount);
    // The result window, at most once per bonus; it takes this window away.
    void showBalance(int total);
    // Back to the machine's music when leaving for the machine; a window
    // that hands the bonus on keeps the bonus silence.
    void leaveAudio();
    void tearDown();

    // The board is live again after a pick that failed.
    virtual void pickFailed() = 0;

    short m_pickCmd;
    const char* m_name;
    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_root = nullptr;
    float m_offset = 0.f;
    CWinScorePanel* m_scorePanel = nullptr;
    engine::RefPtr<CFreeGameBalance> m_balance;
    bool m_waiting = false;
    bool m_handedOver = false;
};
