#pragma once
// The third video machine's selector. Here the server decides: the pick is
// sent as 32 and the board stays blocked until reply 32 names the kind;
// then the chest opens, and 1.5 s later the window hands over.
#include "Classes/bonus/BonusPickable.h"
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "Classes/ui/CWinUnTouchLayer.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace ui {
class Button;
class UILayer;
}
}

// The selector as the message decoding sees it.
class CWinPoseidonGameSelectInterface {
public:
    virtual ~CWinPoseidonGameSelectInterface() = default;
    virtual void parseMsg(char box, char kind, char extra) = 0;
};

class CWinPoseidonGameSelect : public CWinNode, public CWinPoseidonGameSelectInterface, public CBonusPickable {
public:
    static constexpr short kPickCmd = cmd::out::PoseidonSelectPick;
    static constexpr int kTouchPriority = 0;
    static constexpr float kHandOverDelay = 1.5f;
    static constexpr int kFreeSpinKind = 4;
    static constexpr const char* kLayoutSuffix = "/res/ui/machineThirdGameSelect.csb";

    static CWinPoseidonGameSelect* getSharedPtr();
    // Drops the instance (tests); the next accessor call makes a new one.
    static void destroyInstance();
    // Null until the window has been made once.
    static CWinPoseidonGameSelect* getInstanceIfMade();
    // The downloaded folder of the third machine followed by suffix.
    static std::string thirdMachinePath(const char* suffix);

    void enter() override;
    void exit() override;

    void initUI();
    void setCannTouchEnable(bool blocked);
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void parseMsg(char box, char kind, char extra) override;
    void chestBoxAnimFinish(engine::Node* node);
    void turnToAnotherGame();
    void reset();
    // The boxes a tap would pick (none once one is picked).
    std::vector<Item> getPickableItems() const override;

    uint8_t getPickedBox() const { return m_pickedBox; }
    uint8_t getBonusKind() const { return m_bonusKind; }
    uint8_t getNextGameCount() const { return m_nextGameCount; }
    bool isAwaitingReply() const { return m_awaitingReply; }
    bool isBlocked() const;
    engine::ui::Widget* getRoot() const { return m_root; }
    engine::ui::Button* getBox(int tag) const;
    CFreeGameBalance* getBalance() const { return m_balance.get(); }

private:
    CWinPoseidonGameSelect() = default;
    void pickFailed();

    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_root = nullptr;
    engine::ui::Widget* m_boxPanel = nullptr;
    engine::RefPtr<CWinUnTouchLayer> m_blocker;
    engine::ui::Button* m_boxes[4] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t m_pickedBox = 0;
    uint8_t m_bonusKind = 0;
    uint8_t m_nextGameCount = 0;
    bool m_awaitingReply = false;
    bool m_answered = false;
    bool m_handedOver = false;
    bool m_toGame = false;   // a game took over the screen (and its silence)
    engine::RefPtr<CFreeGameBalance> m_balance;
};
