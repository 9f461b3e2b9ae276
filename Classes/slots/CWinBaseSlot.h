#pragma once
// The spin cycle every machine screen shares: request, staggered reel start,
// automatic stop armed by the answer, staggered stop on the answer's
// columns, win presentation, then idle, the next automatic or free spin, or
// a bonus feature. Concrete screens build their reels and presentation and
// override the hand-over points.
#include "Classes/data/CPlayer.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/screen/IWinSlot.h"
#include "Classes/slots/screen/SlotScreenHooks.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace ui {
class Layout;
class UILayer;
}  // namespace ui
}  // namespace engine
class CMachine;
class CMachineReel;
class CWinMenuBottom;

class CWinBaseSlot : public CWinNode, public IWinSlot {
public:
    static constexpr float kReelInterval = 0.08f;
    static constexpr float kAutoStopDelay = 1.0f;
    static constexpr float kFeatureEnterDelay = 0.5f;
    static constexpr const char* kPaytableLayout = "ui/slot_paytable.csb";
    static constexpr const char* kSpiningEvent = "machine_spining_event";
    static constexpr const char* kSendSpinEvent = "send_spin_event";
    static constexpr const char* kFreeSpinEvent = "free_spin_event";
    static constexpr const char* kFreeGameBalanceEvent = "free_game_balance_event";
    static constexpr const char* kSingleReelStopEvent = "single_reel_stop";
    static constexpr const char* kSingleReelDownEvent = "single_reel_down";
    // Posted by the dispatch when the server reports a spin request failed.
    static constexpr const char* kSpinFailedEvent = "spin_failed_event";

    static SlotScreenHooks& hooks();

    ~CWinBaseSlot() override;

    void enter() override;
    void exit() override;
    void update(float dt) override;

    // IWinSlot
    void setIconVisible(short row, short column, bool visible) override;
    void setCoverPanel(bool visible) override;
    void machineShowComplete(bool mayStop) override;
    void setReelIcon(short reel, short row, short icon) override;
    void resetSpecial() override;
    bool getIsBigWin() override;

    virtual void reelSpinStart();
    virtual void onStopReel(float dt);
    virtual void clickPaytable();
    virtual void clickSpin();
    virtual void startReel();
    virtual void onSingleReelStop(engine::Ref* reel);
    virtual void allReelStop();
    virtual bool isFreeSpinStart() { return false; }
    virtual void freeGameEnterPlayAnim();
    virtual void startFreeGame(engine::Ref* obj);

    void initUI(const char* layoutPath);
    void sendSpin(engine::Ref* obj);
    void autoStopReel();
    void onAutoStopReel(float dt);
    void onStartSingleReel(float dt);
    void setSpinStatus(SPIN_STATUS s);
    SPIN_STATUS getSpinStatus() const { return SPIN_STATUS_; }
    void setGambleBtnVisible(bool visible);
    void freeGameAnimComplete(engine::Node* anim);
    virtual void freeGameEnter(float dt);
    void freeGameBalance(engine::Ref* obj);
    void setPayTablePage(uint8_t page);
    void onPaytableClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    // The spin request got no answer (the channel gave up): stop the reels
    // where they are and give the controls back.
    void spinFailed();
    void reset();

    // Read-outs for subclasses and tests.
    CMachine* getMachine() const { return m_machine; }
    CWinMenuBottom* getMenuBottom() const { return m_menuBottom.get(); }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::Widget* getPaytable() const { return m_paytable.get(); }
    engine::ui::Layout* getCoverLayer() const { return m_coverLayer.get(); }
    const std::vector<engine::RefPtr<CMachineReel>>& getReels() const { return m_reels; }
    uint8_t getPayTablePage() const { return m_payTablePage; }
    const std::string& getLayoutBase() const { return m_layoutBase; }
    bool isStopRequested() const { return m_stopRequested; }
    short getReelStopCount() const { return m_reelStopCount; }

protected:
    explicit CWinBaseSlot(int machineIndex);

    // Subclass parts of enter(): the layout, the reels (addReel), the bar.
    virtual void buildScreen() {}
    // Rows of the answer each reel stops on.
    virtual int stopRows() const { return 4; }
    // The reels the cycle drives. A screen with reels of another kind
    // overrides all six; the defaults drive the CMachineReel list.
    virtual size_t reelCount() const { return m_reels.size(); }
    virtual void startReelAt(size_t k);
    virtual void stopReelAt(size_t k);
    virtual bool isOwnReel(engine::Ref* obj) const;
    virtual void updateReels(float dt);
    virtual void resetReels();
    // The win presentation of the stopped reels; it ends with
    // machineShowComplete(). The defaults call hooks().
    virtual void startPresentation(bool autoSpin, bool bigWin);
    virtual void stopPresentation();
    // Puts the win on the bottom menu when the reels stop; a screen that
    // shows it later (after a wild reward, per cascade step) overrides it.
    virtual void showStopWin(int win);
    // True holds the stop tick back (bonus anticipation).
    virtual bool holdStop(short reel) {
        (void)reel;
        return false;
    }
    // The feature is over: the summary window on the cover layer (or, with
    // none in the build, the feature closes at once).
    void showFeatureSummary();
    void addReel(CMachineReel* reel);
    void setMachine(CMachine* machine) { m_machine = machine; }
    void stopDisplay();

    engine::RefPtr<engine::ui::UILayer> m_uiLayer;
    engine::ui::Widget* m_rootPanel = nullptr;
    engine::RefPtr<engine::ui::Widget> m_paytable;
    engine::RefPtr<engine::ui::Layout> m_coverLayer;
    std::vector<std::vector<uint8_t>> m_reelStrips;
    std::vector<engine::RefPtr<CMachineReel>> m_reels;
    CMachine* m_machine = nullptr;
    engine::RefPtr<CWinMenuBottom> m_menuBottom;
    bool m_stopRequested = false;
    bool m_gambleAllowed = false;
    short m_spinCmd = cmd::out::ClassicSpin;
    BET_TYPE m_betType = BET_CLASSIC;
    short m_nextReelStart = 0;
    short m_nextReelStop = 0;
    short m_reelStopCount = 0;
    float m_anticipationTime = 0.f;
    engine::Node* m_anticipationEffect = nullptr;
    uint8_t m_payTablePages = 3;
    uint8_t m_payTablePage = 1;
    std::string m_layoutBase;
    engine::Node* m_balancePanel = nullptr;
    int32_t BALANCE_TYPE = 0;
    short m_reelDownCount = 0;
    SPIN_STATUS SPIN_STATUS_ = SPIN_IDLE;

private:
    bool freeSpinAvailable() const;
    void spinNow();
    void postSpining(bool on);
    void removeCoverLayer();
    bool m_lockedScreen = false;
    bool m_entered = false;
};
