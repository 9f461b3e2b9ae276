#pragma once
// The double-up gamble, opened from the bottom menu on a win: the player
// stakes the machine's last win on a hidden card (colour doubles, suit
// quadruples). The server draws and pays; the window shows the card, the
// machine character's reaction, the stake and the last five cards, offers the
// paid retry after a loss, and closes on "takeWin" or on a loss.
#include "Classes/bonus/CFreeGame.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cstdint>

namespace engine {
namespace ui {
class ImageView;
class TextAtlas;
}
}
class CMachine;
class CSpineAnimation;
class CWinScorePanel;
class CWinUnTouchLayer;

class CWinGameble : public CWinNode, public CFreeGame {
public:
    static constexpr const char* kLayout = "ui/gamble.csb";
    static constexpr const char* kScoreEvent = "gamble_score_event";
    // Posted by the dispatch when a guess or a retry got no answer, or the
    // server refused it: the window lets the player go on instead of waiting.
    static constexpr const char* kFailedEvent = "gamble_failed_event";
    static constexpr int kTouchPriority = 0;
    static constexpr float kCardSeconds = 1.0f;
    static constexpr float kCloseSeconds = 1.0f;
    // A reaction that never reports its end is ended after this long.
    static constexpr float kReactionLimit = 4.0f;

    static CWinGameble* sharedWinGameble();
    static void destroyInstance();
    // Lets the bottom menu open this window.
    static void registerPanel();

    void enter() override;
    void exit() override;
    void update(float) override {}
    void UIInit();
    void ConfigCurMachineUI(int machineIndex);
    void DataInit() {}

    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void sendGamble(char mode, char choice);
    void DisplayCurSelectCard(char card, bool lost, bool retryOffered, int retryPrice);
    void DisplayCaptainAnimation();
    void captainAnimationEnd(engine::Node* node);
    void youLost();
    void lost();
    void lostExit(float dt);
    void receiveBuyYouLost(char result);
    void updateGameScore(int stake);
    void EnableAllButton(bool enable);

    static const char* cardPicture(int card);

    bool isBlocked() const;
    bool isAwaitingReply() const { return m_awaiting != 0; }
    // A card or the reaction to it is on screen.
    bool isReacting() const { return m_reactionPending; }
    bool isYouLoseShown() const { return m_youLosePanel && m_youLosePanel->getParent(); }
    int getMachineTheme() const { return m_machineTheme; }
    bool getLost() const { return m_lost; }
    bool getRetryOffered() const { return m_retryOffered; }
    int getRetryPrice() const { return m_retryPrice; }
    CWinScorePanel* getScorePanel() const { return m_scorePanel; }
    engine::ui::ImageView* getShownCard() const { return m_shownCard; }
    engine::ui::Widget* getPanelRoot() const { return m_panelRoot; }
    engine::ui::Widget* getBottomBar() const { return m_bottomBar; }
    engine::ui::Widget* getYouLosePanel() const { return m_youLosePanel.get(); }
    engine::ui::TextAtlas* getPriceLabel() const { return m_priceLabel; }
    CSpineAnimation* getAngryRole() const { return m_angryRole; }
    CSpineAnimation* getLaughRole() const { return m_laughRole; }

private:
    CWinGameble() = default;
    CMachine* machine() const;
    void wire(engine::ui::Widget* w);
    void failed(int request);
    void tutorialStep();

    engine::RefPtr<engine::ui::UILayer> m_gambleGroup;
    engine::RefPtr<engine::ui::UILayer> m_themeGroup;
    engine::ui::Widget* m_bottomBar = nullptr;
    engine::ui::ImageView* m_shownCard = nullptr;
    engine::ui::Widget* m_panelBg = nullptr;
    engine::ui::Widget* m_panelRoot = nullptr;
    CSpineAnimation* m_angryRole = nullptr;
    CSpineAnimation* m_laughRole = nullptr;
    int32_t m_machineTheme = 0;
    CWinScorePanel* m_scorePanel = nullptr;
    bool m_lost = false;
    bool m_retryOffered = false;
    int32_t m_retryPrice = 0;
    engine::ui::TextAtlas* m_priceLabel = nullptr;
    engine::RefPtr<engine::ui::Widget> m_youLosePanel;
    engine::ui::Widget* m_takeWinButton = nullptr;
    engine::RefPtr<CWinUnTouchLayer> m_blocker;
    // The request whose answer is awaited (301 or 303), 0 for none.
    short m_awaiting = 0;
    // The stake a lost guess put at risk: a bought retry plays it again.
    int m_stakeBeforeGuess = 0;
    bool m_reactionPending = false;
    bool m_closing = false;
};
