#pragma once
// What the box selectors of the first, second and fourth video machines
// share: four boxes, one pick sent to the server, the kind behind the box
// read from the machine's BonusSelect list, a reveal, then the hand-over to
// the bonus that follows. Free spins (kind 4) start once the server's reply
// has put the machine in free spins; a kind with no game in this client ends
// the bonus through the balance window so the player is never left on the
// board.
#include "Classes/bonus/BonusPickable.h"
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace ui {
class UILayer;
}
}
class CMachine;

class CBonusSelector : public CWinNode, public CBonusPickable {
public:
    static constexpr int kTouchPriority = 0;
    static constexpr int kFreeSpinKind = 4;
    static constexpr const char* kFreeSpinEvent = "free_spin_event";
    // Posted by the dispatch when a pick request got no answer.
    static constexpr const char* kPickFailedEvent = "bonus_pick_failed_event";

    struct Config {
        int machineIndex;
        short requestCmd;
        const char* layout;
        const char* rootName;
        std::vector<std::string> boxNames;   // in tag order
        int firstTag;                        // tag of the first box (1, or 0)
        float handOverDelay;
        BALANCE_TYPE balanceType;
    };

    void enter() override;
    void exit() override;
    void update(float dt) override;

    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    // Reveals the pick (box, kind behind it, count handed to the game).
    void receiveMsg(char box, char kind, char count);
    // Hands over to what the pick opened.
    void gameHandler(float dt);
    // Puts the state back to the start (called by exit()).
    void reset();

    // The boxes a tap would pick (none once one is picked).
    std::vector<Item> getPickableItems() const override;

    // The count handed to the next game for a kind.
    virtual char countFor(int kind) const = 0;

    const Config& config() const { return m_config; }
    uint8_t getPickedBox() const { return m_pickedBox; }
    uint8_t getBonusKind() const { return m_bonusKind; }
    uint8_t getNextGameCount() const { return m_nextGameCount; }
    bool isPicked() const { return m_picked; }
    bool isWaitingForReply() const { return m_waitingForReply; }
    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup.get(); }
    engine::ui::Widget* getRoot() const { return m_root; }
    engine::ui::Widget* getBox(int tag) const;
    CFreeGameBalance* getBalance() const { return m_balance.get(); }

protected:
    explicit CBonusSelector(Config config);
    CMachine* machine() const;
    // Window parts before and after the layout (sounds, animations).
    virtual void enterExtra() {}
    virtual void exitExtra() {}
    virtual void preloadEffects(bool load) { (void)load; }
    // Plays the reveal; ends with scheduleHandOver().
    virtual void reveal() = 0;
    void scheduleHandOver();
    // Nodes the reveal added, taken away again if the pick must be repeated.
    void keepRevealNode(engine::Node* node);

    Config m_config;
    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_root = nullptr;
    uint8_t m_pickedBox = 0;
    uint8_t m_bonusKind = 0;
    uint8_t m_nextGameCount = 0;

private:
    void setBoxesTouchable(bool on);
    void pickFailed();
    void startFreeSpins();
    bool openGame();
    void endWithBalance();
    void leave();

    bool m_picked = false;
    bool m_handedOver = false;
    bool m_waitingForReply = false;
    std::vector<engine::RefPtr<engine::Node>> m_revealNodes;
    engine::RefPtr<CFreeGameBalance> m_balance;
};
