#pragma once
// The control bar under a slot screen: bet selector, spin button with its
// auto-spin menu and counter, free-spin face, the "you win" box that decides
// the big-win panel, the win boost and the gamble and pay-table buttons.
// Taps become calls back to the machine screen that owns the bar.
#include "Classes/data/CPlayer.h"
#include "Classes/ui/CWinNode.h"
#include "Classes/ui/menu/MenuBottomHooks.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/ui/Widget.h"

#include <array>
#include <functional>
#include <string>

namespace engine {
namespace ui {
class UILayer;
}
}
class CMachine;
class CSpineAnimation;

class CWinMenuBottom : public CWinNode {
public:
    static constexpr int kTouchPriority = 1;
    static constexpr int kChaseEveryFrames = 15;
    static constexpr float kNoteSeconds = 3.f;
    static constexpr const char* kLayout = "ui/menu_bottom.csb";
    static constexpr const char* kSpiningEvent = "machine_spining_event";
    static constexpr const char* kScreenTouchEvent = "screen_touch_event";
    static constexpr const char* kGambleScoreEvent = "gamble_score_event";
    static constexpr const char* kBigWinCompleteEvent = "big_win_complete_event";
    static constexpr const char* kUpdateTotalBetEvent = "update_total_bet_event";
    static constexpr const char* kSendSpinEvent = "send_spin_event";
    // Posted when the boost prices (310) arrive; the open choices show them.
    static constexpr const char* kBoostPricesEvent = "update_boost_event";
    static constexpr const char* kBoostPriceName = "boostPrice";

    static CWinMenuBottom* create();
    static MenuBottomHooks& hooks();

    // The machine screen registers itself: a spin tap (or the next automatic
    // spin) calls the spin method, a pay-table tap the pay-table method.
    template <class T>
    void setSpinCallFunc(T* target, void (T::*method)()) {
        m_target = target;
        m_spinCallback = method ? std::function<void()>([target, method] { (target->*method)(); })
                                : std::function<void()>();
    }
    template <class T>
    void setPayTableCallFunc(T* target, void (T::*method)()) {
        m_target = target;
        m_payTableCallback = method ? std::function<void()>([target, method] { (target->*method)(); })
                                    : std::function<void()>();
    }
    // Optional: told when a tap ends an auto-spin run (spin or auto button).
    template <class T>
    void setStopCallFunc(T* target, void (T::*method)()) {
        m_stopCallback = method ? std::function<void()>([target, method] { (target->*method)(); })
                                : std::function<void()>();
    }
    void setMachine(CMachine* machine) { m_machine = machine; }
    void setBetType(BET_TYPE type) { m_betType = type; }
    BET_TYPE getBetType() const { return m_betType; }

    void enter() override;
    void exit() override;
    void update(float dt) override;

    int getTotalBet();
    short getTotalBetIndex() const { return m_totalBetIndex; }
    void setMachineBet(short index);
    void setTotalBet(int bet);
    char getBoostNum() const { return m_boostNum; }
    short getAutoSpin() const;
    void reelSpinStart();
    void executeAutoSpin(bool skip);
    void startAutoTimes(short n);
    void resetAutoSpin();
    void setAutoTimes(short n);
    void setFreeSpin(char count, bool on);
    void setYouWinChips(int amount, bool allowBigWin, bool quiet);
    void setFinalResult(int total);
    bool isBigWin(int amount) const;
    bool getIsBigWin() const { return m_isBigWin; }
    void setGambleVisible(bool visible, bool untouchable);
    void setBoostVisible(bool visible);
    void startBoost(char n);
    void resetBoost();
    // Beside each boost choice the gems one boosted spin costs (from 310),
    // or "FREE" while the first boosted spin is free; nothing before 310.
    void showBoostPrices();
    void setBoostFireVisible(bool visible);
    void playSpinEffect();
    void setAutoButtonTouchEnabled(bool open, char allowance);
    // The big-win panel's final amount (it may have grown by sharing).
    void bigWinShareCallFunc(int amount);

    engine::ui::Widget* getPanelBg() const;
    engine::Vec2 getSpinBtnPosition() const;
    engine::Vec2 getAutoBtnPosition() const;
    engine::Vec2 getGambleBtnPosition() const;
    engine::Vec2 getAddBetBtnPosition() const;
    engine::Rect getYouWinRect() const;

    void machineSpiningHandler(engine::Ref* obj);
    void screenTouchHandler(engine::Ref* obj);
    void gambleScoreHandler(engine::Ref* obj);
    void bigWinCompleteHandler(engine::Ref* obj);
    void updateTotalBetHandler(engine::Ref* obj);
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // Read-outs for the screens, the tutorial and tests.
    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup.get(); }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::Widget* seek(const std::string& name) const;
    engine::ui::Widget* seekUnder(const std::string& parent, const std::string& name) const;
    float getSqueeze() const { return m_squeeze; }
    int getLastTotalBet() const { return m_lastTotalBet; }
    bool isBoostTouched() const { return m_boostTouched; }
    bool isAutoTouched() const { return m_autoTouched; }
    bool isLightsOn() const { return m_lightsOn; }
    int getFrameCount() const { return m_frameCount; }
    engine::Node* getBigWinPanel() const { return m_bigWinPanel; }
    engine::Node* getTarget() const { return m_target; }
    engine::ui::Widget* getDotRowA() const { return m_dotRowA; }
    engine::ui::Widget* getDotRowB() const { return m_dotRowB; }
    CSpineAnimation* getSpinEffect() const { return m_spinEffect; }
    CSpineAnimation* getCoinAnim() const { return m_coinAnim; }
    const std::array<CSpineAnimation*, 6>& getFireAnims() const { return m_fireAnims; }

    // Whether an auto-spin option (5 … 200) is open to the player.
    static bool autoOptionAllowed(int option, int level, int vipLevel, int allowance);

private:
    CWinMenuBottom();
    std::vector<int> betTable() const;
    bool liveBet(int* bet) const;
    bool inFreeSpins() const;
    void layoutBar();
    void buildDots();
    void addAnimations();
    void setControlsLocked(bool locked);
    void showNote(int option);
    void hideNotes();
    void playClickSound();
    void addParticle(engine::ui::Widget* button);
    void wire(engine::ui::Widget* w);
    void startSpin();
    void stopAutoRun(bool faceOff);
    static bool isAutoOption(const std::string& name, int* option);

    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_rootPanel = nullptr;
    float m_squeeze = 0.f;
    short m_totalBetIndex = -1;
    char m_boostNum = 0;
    engine::Node* m_target = nullptr;
    std::function<void()> m_spinCallback;
    std::function<void()> m_payTableCallback;
    std::function<void()> m_stopCallback;
    CSpineAnimation* m_coinAnim = nullptr;
    engine::Node* m_bigWinPanel = nullptr;
    int m_lastTotalBet = 0;
    bool m_boostTouched = false;
    bool m_autoTouched = false;
    std::array<CSpineAnimation*, 6> m_fireAnims{};
    engine::ui::Widget* m_dotRowA = nullptr;
    engine::ui::Widget* m_dotRowB = nullptr;
    int m_frameCount = 0;
    bool m_lightsOn = false;
    CSpineAnimation* m_spinEffect = nullptr;
    CMachine* m_machine = nullptr;
    BET_TYPE m_betType = BET_VIDEO;
    bool m_isBigWin = false;
    bool m_spinning = false;
};
