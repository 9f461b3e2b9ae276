#pragma once
// What every bonus mini-game window shares: a board of pickable items (a
// pick on touch ended sends the item's tag and blocks the board until the
// reply, a picked item is hidden and untouchable), the coins of a pick
// floating up, the score panel, the balance window shown at most once, the
// hand-over to the next window and the continue callbacks that act only on
// a window still in the running scene. A game derives from CBonusBoard
// (and from CFreeGame where it carries the chained total).
#include "Classes/bonus/BonusPickable.h"
#include "Classes/bonus/CFreeGame.h"
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <string>
#include <vector>

class CWinScorePanel;

class CBonusBoard : public CWinNode, public CBonusPickable {
public:
    static constexpr int kTouchPriority = 0;
    static constexpr float kCoinRise = 150.f;
    static constexpr float kCoinRiseTime = 0.8f;
    static constexpr int kBalanceZ = 100;

    // --- the board --------------------------------------------------------
    // Makes `item` pickable with `tag` (touch ended on it calls onClick).
    void addBoardItem(engine::ui::Widget* item, int tag);
    engine::ui::Widget* getBoardItem(int tag) const;
    const std::vector<engine::ui::Widget*>& getBoardItems() const { return m_items; }
    // Touch on or off for every item that is still visible.
    void setBoardTouchable(bool on);
    // A picked item: hidden and untouchable.
    void takeBoardItem(int tag);
    // A pick was sent and its reply has not come.
    bool isWaitingForReply() const { return m_waiting; }
    int getPickedTag() const { return m_pickedTag; }

    // The pick handler of every item: touch ended, board not blocked.
    virtual void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // Visible, touchable items while this window is on show and nothing is
    // awaited or playing to the end.
    std::vector<Item> getPickableItems() const override;

    // --- shared pieces ----------------------------------------------------
    // The coins of a pick at `at` in `parent`: float up 150 over 0.8 s with
    // sine ease-in, then removed. Returns the amount widget.
    static engine::ui::Widget* floatCoins(engine::Node* parent, int amount, const engine::Vec2& at);
    // A score panel of type 1 at `at` in `parent`, showing `value`.
    static CWinScorePanel* addScorePanel(engine::Node* parent, const engine::Vec2& at, int value, int z = 0);
    // The score panel in the layout's "Panel_score", or at `fallbackAt` in
    // `root` when the layout has none.
    static CWinScorePanel* addScorePanelIn(engine::ui::Widget* root, int value,
                                           const engine::Vec2& fallbackAt = engine::Vec2());
    // The result window of this bonus, made and added at most once; it takes
    // this window away when it closes.
    CFreeGameBalance* showBalance(BALANCE_TYPE type, int total);
    CFreeGameBalance* getBalance() const { return m_balance.get(); }
    // The next window is on screen: this one leaves (enter-finish handler).
    void enterFinish();
    // The machine's music again (type 2 to 5) when this board leaves for the
    // machine, not when it hands over to another board already on show.
    void restoreMachineAudio(int audioScreenType) const;
    // The integer a continue callback carries, only while `target` is in the
    // running scene; false (logged) otherwise.
    static bool continueValue(const engine::Node* target, engine::Ref* value, int* out, const char* who);

    // The layout in a touch group added to this window, its root centred
    // horizontally at (design width - root width) / 2; an empty panel
    // (logged) when the file or the root is missing.
    engine::ui::Widget* buildLayout(const char* file, const char* rootName);
    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup.get(); }
    engine::ui::Widget* getRoot() const { return m_root; }
    // A widget of the layout by name (logged when missing).
    engine::ui::Widget* seek(const char* name) const;

    const std::string& getGameName() const { return m_name; }
    short getPickCmd() const { return m_pickCmd; }

protected:
    // name: for the log lines; pickCmd: the request a pick sends (0: the
    // window sends its own).
    CBonusBoard(const char* name, short pickCmd);

    // Sends the pick request with the tag (override for another payload).
    virtual void sendPick(int tag);
    // A pick got no answer: the board is live again.
    virtual void pickFailed();
    // A reply to the pick: true only while this window is on show and waits
    // for one; clears the wait.
    bool acceptReply(const char* what);
    // The picked tag; a reply naming another `item` is logged as `who`'s.
    int repliedTag(char named, const char* who, const char* item) const;
    // Starts a wait by hand (a request that is not a pick, the wheel's spin).
    void startWaiting(int tag) {
        m_waiting = true;
        m_pickedTag = tag;
    }

    // Calls from enter() and exit() / reset() of the derived window; while
    // any board is on show the machine's bottom bar is hidden.
    void startBoard();
    void stopBoard();
    void resetBoard();

private:
    std::string m_name;
    short m_pickCmd;
    std::vector<engine::ui::Widget*> m_items;
    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_root = nullptr;
    bool m_waiting = false;
    int m_pickedTag = -1;
    engine::RefPtr<CFreeGameBalance> m_balance;
};

// The singleton window in `slot` taken off its parent and released.
template <class W>
void destroyBonusInstance(W*& slot) {
    if (!slot) return;
    W* instance = slot;
    slot = nullptr;
    instance->removeFromParent();
    instance->release();
}

// A singleton window taken off any parent it still has (leaving resets its
// state), ready for its start data.
template <class W>
W* detachedBonus(W* window) {
    if (window->getParent()) window->removeFromParent();
    return window;
}

// Hand-over between chained windows: `to` starts from `value`, is added to
// `from`'s parent, and `from` leaves once `to` has built its screen (its
// enter() ends with executeEnterFinishCallFunc()).
template <class To>
bool handOverBonus(CBonusBoard* from, To* to, int value) {
    // Taken off first: leaving resets its state.
    if (to->getParent()) to->removeFromParent();
    to->setEnterFinish(from, &CBonusBoard::enterFinish);
    to->setContinueData(value);
    engine::Node* parent = from->getParent();
    if (!parent) return false;
    parent->addChild(to);
    return true;
}

// A side game that comes back: `side` starts from `value`, is added to
// `from`'s parent over it, and hands its final total to `handler` when it
// leaves.
template <class From, class Side>
bool openSideBonus(From* from, Side* side, int value, void (From::*handler)(engine::Ref*)) {
    if (side->getParent()) side->removeFromParent();
    side->setContinueData(value, from, handler);
    engine::Node* parent = from->getParent();
    if (!parent) return false;
    parent->addChild(side);
    return true;
}
