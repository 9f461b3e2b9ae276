#pragma once
// The celebration of a large win: the level's animation and coin effects,
// the win counting up, then (above level 3) the share and close buttons.
// It closes by itself for players at level 3 or below; while an auto-spin
// run or free spins go on it also closes by itself a little after its
// buttons show, so the run never waits on it. Leaving the tips layer posts
// "big_win_complete_event", on which the bottom menu carries on.
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {
namespace ui {
class UILayer;
}
}
class CMessage;
class CSpineAnimation;

enum BIG_WIN_LEVEL : int { BIG_WIN_BIG = 0, BIG_WIN_HUGE = 1, BIG_WIN_MEGA = 2 };

class BigWinPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -128;
    static constexpr const char* kLayout = "ui/bigWinPanel.csb";
    static constexpr const char* kCompleteEvent = "big_win_complete_event";
    static constexpr const char* kStars = "particle/xingxing0727001.plist";
    static constexpr int kCloseFrames = 15;
    // Frames the buttons wait during an automatic run before it goes on.
    static constexpr int kRunCloseFrames = 90;
    static constexpr int kShareLevel = 3;

    struct Level {
        const char* animation;   // skeleton path without extension
        const char* particle;
        const char* shareKey;
        float numberX, numberY;
    };
    // Levels outside 0-2 are taken as the nearest one.
    static const Level& levelData(int level);
    // The level of a win for a total bet; -1 below 5 times the bet (or with
    // no bet).
    static int levelFor(long long win, long long totalBet);

    static BigWinPanel* sharedBigWinPanel();
    // Drops the instance (tests); the next accessor call makes a new one.
    static void destroyInstance();
    // The bottom menu's big-win hook (the play state calls it).
    static void registerPanel();

    template <class T>
    void setData(int level, int value, T* target, void (T::*callback)(int)) {
        engine::Node* node = target;
        setData(level, value, node,
                target && callback ? std::function<void(int)>([target, callback](int v) { (target->*callback)(v); })
                                   : std::function<void(int)>());
    }
    void setData(int level, int value, engine::Node* target, std::function<void(int)> callback);

    void enter() override;
    void exit() override;
    void update(float dt) override;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    // Reply 608: the share reward; the caller hears the raised amount and
    // the panel closes. Dropped while the panel is not on screen.
    void parseShareMsg(CMessage* message);

    int getLevel() const { return m_level; }
    int getTargetValue() const { return m_targetValue; }
    int getShownValue() const { return m_shownValue; }
    int getStep() const { return m_step; }
    bool isCounting() const { return m_counting; }
    bool isSharingAllowed() const { return m_sharingAllowed; }
    int getShareReward() const { return m_shareReward; }
    engine::ui::Widget* getRoot() const { return m_root; }
    engine::ui::Widget* seek(const std::string& name) const;
    CSpineAnimation* getLevelAnimation() const { return m_animation; }
    void close();

private:
    BigWinPanel() = default;
    void start();
    void showNumber();
    void finishCount();
    bool automaticRun() const;
    void tutorialSteps(int first, int second);

    int32_t m_shareReward = 0;
    engine::RefPtr<engine::ui::UILayer> m_uiLayer;
    engine::ui::Widget* m_root = nullptr;
    int m_level = 0;
    bool m_sharingAllowed = false;
    int32_t m_targetValue = 0;
    int32_t m_shownValue = 0;
    int32_t m_step = 0;
    bool m_counting = false;
    bool m_counted = false;
    bool m_pendingStart = false;
    bool m_buttonsShown = false;
    int16_t m_frameCounter = 0;
    int m_waitFrames = 0;
    CSpineAnimation* m_animation = nullptr;
    engine::RefPtr<engine::Node> m_target;
    std::function<void(int)> m_callback;
    engine::Node* m_particle = nullptr;
};
