#pragma once
// The panels that announce something opened up: a new level, a video
// machine that became playable, the gem offer for a locked machine and a
// newly unlocked classic machine. All are singletons shown in the tips layer.
#include "Classes/ui/CWinNode.h"
#include "engine/ui/Widget.h"

#include <deque>
#include <functional>
#include <string>

namespace engine {
namespace ui {
class UILayer;
}
}
class CSpineAnimation;

// What the panels ask of modules built elsewhere (tutorial, social sign-in
// and sharing); an entry left empty is logged and treated as "no".
struct LevelUpHooks {
    std::function<void(int type)> startTutorial;
    std::function<bool()> socialSignedIn;
    std::function<void(const std::string& key)> share;
};
LevelUpHooks& levelUpHooks();

class CWinLevelUpPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/level_up.csb";
    static constexpr const char* kCompleteEvent = "big_win_complete_event";
    static constexpr const char* kAnimation = "anim/effect/shengjitishi0727001/skeleton.json";
    static constexpr const char* kAtlas = "anim/effect/shengjitishi0727001/skeleton.atlas";

    static CWinLevelUpPanel* getSharedPtr();
    // Drops the shared one; the next getSharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    // Each call is one showing: a panel queued twice before it is seen
    // shows each level's own data in turn.
    void receiveMsg(short level, int reward, int maxBet, short maxAutoSpin);
    // On screen, or waiting with data not yet shown.
    bool isPending() const { return getParent() != nullptr || !m_pending.empty(); }
    size_t pendingCount() const { return m_pending.size(); }

    short getLevel() const { return m_level; }
    int getReward() const { return m_reward; }
    int getMaxBet() const { return m_maxBet; }
    short getMaxAutoSpin() const { return m_maxAutoSpin; }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    CSpineAnimation* getAnimation() const { return m_animation; }
    // The entry animation has played once: the reward part comes up.
    void onAnimationComplete();

    void enter() override;
    void exit() override;

private:
    struct Showing {
        short level;
        int reward;
        int maxBet;
        short maxAutoSpin;
    };
    CWinLevelUpPanel() = default;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    std::deque<Showing> m_pending;
    short m_level = 0;
    int m_reward = 0;
    int m_maxBet = 0;
    short m_maxAutoSpin = 0;
    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    CSpineAnimation* m_animation = nullptr;
};

class CWinLevelUpUnlockPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/level_up_unlock.csb";
    static constexpr const char* kAnimation = "anim/effect/jiesuo0727001/skeleton.json";

    static CWinLevelUpUnlockPanel* getSharedPtr();
    // Drops the shared one; the next getSharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void receiveMsg(short index) { m_machineIndex = index; }
    short getMachineIndex() const { return m_machineIndex; }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }

    void enter() override;
    void exit() override;

private:
    CWinLevelUpUnlockPanel() = default;
    void onTouch(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void sendEnterMachine();

    short m_machineIndex = 1;
    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
};

class CWinMachineUnlockPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/machine_unlock.csb";
    static constexpr const char* kAnimation = "anim/effect/jiesuotishi0728001/skeleton.json";

    static CWinMachineUnlockPanel* getSharedPtr();
    // Drops the shared one; the next getSharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void receiveMsg(char kind, char index, short gems);
    char getUnlockKind() const { return m_unlockKind; }
    char getMachineIndex() const { return m_machineIndex; }
    short getGemPrice() const { return m_gemPrice; }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }

    void enter() override;
    void exit() override;

private:
    CWinMachineUnlockPanel() = default;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    char m_unlockKind = 0;
    char m_machineIndex = 0;
    short m_gemPrice = 0;
    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
};

class CWinNewSlots : public CWinNode {
public:
    static constexpr float kShowSeconds = 3.f;
    static constexpr const char* kAnimation = "anim/effect/jiesuo0727001/skeleton.json";

    static CWinNewSlots* getSharedPtr();
    // Drops the shared one; the next getSharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    // Takes the notice off screen if it is there and queues it again.
    void setData(char type, short index);
    char getSlotsType() const { return m_slotsType; }
    short getClassicIndex() const { return m_classicIndex; }
    float getShowTimer() const { return m_showTimer; }
    engine::Node* getCard() const { return m_card; }

    void enter() override;
    void exit() override;
    void update(float dt) override;

private:
    CWinNewSlots() = default;
    engine::Node* makeCard(short index, float x);

    float m_showTimer = 0.f;
    char m_slotsType = 1;
    short m_classicIndex = 2;
    engine::Node* m_card = nullptr;
};

// Connects the panels to replies 103/104/203, the catalogue's listener and
// the bottom menu; call after the lobby has registered.
void registerLevelUpPanels();
