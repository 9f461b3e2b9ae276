#pragma once
// The giant's crown and the goddess's olive: five picks on six items, each
// answered by the server with coins (the item stays), the end, coins and the
// end, or the way into the goddess's ordeal with the total so far.
#include "Classes/bonus/third/CThirdBonusBoard.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <string>
#include <vector>

class CWinMeter;
class CWinScorePanel;

class CWinGoddessPick : public CThirdBonusBoard {
public:
    static constexpr int kItems = 6;
    static constexpr int kStartPicks = 5;
    enum Kind { KIND_END = 0, KIND_COINS = 1, KIND_ORDEAL = 2, KIND_COINS_END = 3 };
    static constexpr float kEndDelay = 1.5f;
    static constexpr float kOrdealDelay = 1.5f;
    static constexpr float kPickAgainDelay = 1.2f;

    void enter() override;
    void exit() override;
    void reset();

    // Re-entry: the total so far and the picks left.
    void setData(int total, int selectNum);
    // The count of picks the game starts with (the selector's).
    void setPicksLeft(int picks) { m_picksLeft = picks; }
    void parseMsg(char kind, char item, int pickWin, int total);

    int getPicksLeft() const { return m_picksLeft; }
    int getTotal() const { return m_continueValue; }
    engine::ui::Widget* getItem(int tag) const;
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    CWinMeter* getMeter() const { return m_meter; }

protected:
    struct Look {
        const char* name;                   // for the log
        short cmd;
        const char* layoutSuffix;
        std::vector<std::string> items;     // in tag order
        std::vector<std::string> extras;    // touched as the item of the same tag (may be empty)
    };
    explicit CWinGoddessPick(Look look);
    // Coins of a pick: how they show at the item; calls floatAt when due.
    virtual void playCoins(engine::ui::Widget* item, int pickWin) = 0;
    void coinsAt(engine::ui::Widget* item, int pickWin);

private:
    void goOrdeal();

    Look m_look;
    std::vector<engine::ui::Widget*> m_items;
    std::vector<engine::ui::Widget*> m_extras;
    CWinScorePanel* m_scorePanel = nullptr;
    CWinMeter* m_meter = nullptr;
    int m_picksLeft = kStartPicks;
    bool m_over = false;
    bool m_handedOver = false;
};

class CWinGiantCrown : public CWinGoddessPick {
public:
    static CWinGiantCrown* getSharedPtr();
    static CWinGiantCrown* getInstanceIfMade();
    static void destroyInstance();

private:
    CWinGiantCrown();
    void playCoins(engine::ui::Widget* item, int pickWin) override;
};

class CWinGoddessOliver : public CWinGoddessPick {
public:
    static CWinGoddessOliver* getSharedPtr();
    static CWinGoddessOliver* getInstanceIfMade();
    static void destroyInstance();

private:
    CWinGoddessOliver();
    void playCoins(engine::ui::Widget* item, int pickWin) override;
};
