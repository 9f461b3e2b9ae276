#pragma once
// The VIP panels: the ladder of six levels with the player's points against
// the next threshold and the two reward buttons, one column per level, and
// the congratulation on a new VIP level.
#include <vector>

#include "Classes/data/CVip.h"
#include "Classes/ui/CWinNode.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace ui {
class UILayer;
class Button;
}
}

// One column of the ladder, made per showing by the panel.
class CWinVipUnit : public CWinNode {
public:
    static constexpr const char* kFont = "ui/images/bmpTxt/vipNum.fnt";
    static CWinVipUnit* create(const CVipData& data, int vipLevel, bool own);
    int getVipLevel() const { return m_vipLevel; }

private:
    CWinVipUnit() = default;
    void build(const CVipData& data, bool own);
    int m_vipLevel = 0;
};

class CWinVipPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/vip.csb";

    static CWinVipPanel* sharedPtr();
    // Drops the shared one; the next sharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void enter() override;
    void exit() override;

    // One column per row of the table, then the status request (503).
    void setDatas(const std::vector<CVipData>& list);
    // 503: the dots and faces, then the points against the next threshold.
    void updatePanel(int points, bool dailyReady, bool levelUpReady);
    void updateGold(int points, int next, int level);
    // 504 / 505: collected hides the dot.
    void setDailyRewardBtnVisible(bool collected);
    void setVipLevelUpBtnVisible(bool collected);

    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::Widget* getDailyDot() const { return m_dailyDot; }
    engine::ui::Widget* getLevelUpDot() const { return m_levelUpDot; }
    std::vector<CWinVipUnit*> getUnits() const { return m_units; }

private:
    CWinVipPanel() = default;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void setFace(engine::ui::Widget* button, const char* picture);

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    engine::ui::Widget* m_dailyButton = nullptr;
    engine::ui::Widget* m_levelUpButton = nullptr;
    engine::ui::Widget* m_dailyDot = nullptr;
    engine::ui::Widget* m_levelUpDot = nullptr;
    engine::Node* m_pointsNode = nullptr;  // what updateGold drew last
    std::vector<CWinVipUnit*> m_units;
};

class CWinVipLevelUpPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/vipLevelUp.csb";
    static constexpr const char* kAnimation = "anim/effect/VIP0826001/skeleton.json";

    static CWinVipLevelUpPanel* sharedPtr();
    static void destroyInstance();

    void setLevel(int level) { m_level = level; }
    int getLevel() const { return m_level; }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    // The entry animation played once: the close button comes alive.
    void onAnimationComplete();

    void enter() override;
    void exit() override;

private:
    CWinVipLevelUpPanel() = default;
    int m_level = 0;
    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
};

// Connects the panels to CVip's replies, the lobby, the top bar and the desktop.
void registerVip();
