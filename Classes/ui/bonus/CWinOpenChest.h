/*
 * Declares a window with one shared instance, reached through sharedPtr and given up through
 * destroyInstance. Two parse methods take incoming messages, enter, exit and update are its node
 * callbacks, and the getters only read the panel and the counting state.
 */
#pragma once
// The lucky chest: opened for gems (314), its reward counted up; the three
// best coin wins beside it (315).
#include "Classes/ui/CWinNode.h"
#include "engine/ui/Widget.h"

// Only pointers to these types appear below, so naming them is enough and including this header
// doesn't pull in theirs.
class CMessage;
class CSpineAnimation;
namespace engine {
namespace ui {
class UILayer;
class ImageView;
class TextBMFont;
}
}

class CWinOpenChest : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/open_chest.csb";
    static constexpr int kGemPrice = 3;

    static CWinOpenChest* sharedPtr();
    static void destroyInstance();

    void parseMessage(CMessage* m);      // 314
    void parseRankMessage(CMessage* m);  // 315
    void sendRank();
    // The open request was refused: the button may be tapped again.
    void requestRefused();

    void enter() override;
    void exit() override;
    void update(float dt) override;
    void openChestComplete();

    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    bool isCounting() const { return m_counting; }
    int getShown() const { return m_shown; }
    int getStep() const { return m_step; }
    int getAmount() const { return m_amount; }
    char getRewardType() const { return m_rewardType; }

private:
    // Private, so other code can't make a second window and has to go through sharedPtr.
    CWinOpenChest() = default;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void showShown();
    engine::ui::Widget* openButton() const;

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    CSpineAnimation* m_closedAnim = nullptr;
    CSpineAnimation* m_openAnim = nullptr;
    bool m_opening = false;
    bool m_counting = false;
    // Starts at 1, while the shown value and the amount start at 0.
    int m_step = 1;
    int m_shown = 0;
    int m_amount = 0;
    char m_rewardType = 0;
    engine::ui::ImageView* m_gemIcon = nullptr;
    engine::ui::TextBMFont* m_amountLabel = nullptr;
};
