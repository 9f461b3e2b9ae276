#pragma once
// Win presentation of the three-row video machines: every winning cell
// lit at once, then the winning lines one by one (each for one cycle of its
// icon animations), the bonus-icon highlight when the spin triggered a
// feature, five of a kind and the first machine's wild reward. Tells the
// screen once per result that it is complete (machineShowComplete(true))
// and keeps cycling until stopDisplay().
#include "Classes/slots/screen/IWinSlot.h"
#include "engine/scene/Node.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace ui {
class Widget;
}
}  // namespace engine
class CPayline;
class CSpineAnimation;

// The cell effects shared by the three-row presentations.
namespace cellfx {
constexpr const char* kGlowArmature = "icon_bg_light";
constexpr const char* kGlowFile = "anim/effect/icon_bg_light/icon_bg_light.ExportJson";
constexpr const char* kRingAnim = "anim/effect/quan0817001/skeleton";
constexpr const char* kFiveKindAnim = "anim/effect/5kind0428001/skeleton";
constexpr const char* kBoxBurstAnim = "anim/freeGameFirst/xiangzibao150610/xiangzibao150610";
constexpr const char* kWildBackAnim = "anim/freeGameFirst/xiaobeijing/skeleton";
constexpr int kBonusIcon = 12;
// Glow (z 1), ring (z 4) and the icon's own looping animation (z 3) at
// `anchor` on `layer`; returns the icon animation (null when the machine
// has none for that icon).
CSpineAnimation* addCellEffect(engine::ui::Widget* layer, int machineIndex, int icon, float x, float y);
// The five-of-a-kind celebration, played once in the middle of the screen
// on `parent`; the desktop is locked meanwhile (`locked` notes that this
// presentation locked it). `done` runs when the animation has played.
engine::Node* startFiveKind(engine::Node* parent, bool& locked, std::function<void(engine::Node*)> done);
// Ends it: the desktop unlocked if this presentation locked it, the
// animation taken off the screen.
void endFiveKind(bool& locked, engine::Node*& anim);
// The presentation is over: the screen hears it once.
template <class Screen>
void completeOnce(Screen* screen, bool& completed) {
    if (completed) return;
    completed = true;
    if (screen) screen->machineShowComplete(true);
}
// The hidden cells (row from the top, column) show their icons again.
template <class Screen>
void showHidden(Screen* screen, std::vector<std::pair<short, short>>& hidden) {
    if (screen)
        for (const auto& rc : hidden) screen->setIconVisible(rc.first, rc.second, true);
    hidden.clear();
}
}  // namespace cellfx

class CMachineShow : public engine::Node {
public:
    static constexpr float kFirstLineDelay = 1.5f;
    static constexpr float kWildFinishDelay = 1.5f;
    // Until the wild-reward panel exists the second stage starts by itself.
    static constexpr float kWildPanelStandIn = 1.0f;
    // How long a line whose icons have no animation stays on screen.
    static constexpr float kStillLineTime = 1.0f;

    static CMachineShow* create(CWinMachine* screen, engine::ui::Widget* lineLayer, engine::ui::Widget* animLayer,
                                short w, short h, short xo, short yo);
    ~CMachineShow() override;

    void startDisplay(std::vector<uint8_t> lineWins, std::vector<uint8_t> lineMasks, std::vector<uint8_t> icons,
                      bool isFreeGame, bool isFreeSpin, std::vector<bool> bigWild, short autoSpin, bool isBigWin);
    void stopDisplay();
    void setCallBack(std::function<void()> callback) { m_callback = std::move(callback); }
    void showWildAnim();

    void update(float dt) override;

    // Read-outs for the screens and tests.
    const std::vector<int>& getWinLines() const { return m_winLines; }
    int getCurrentLine() const { return m_current; }
    bool isShowing() const { return m_showing; }
    bool isShowBonus() const { return m_showBonus; }
    bool isWildStage() const { return m_wildStage; }
    const std::vector<std::pair<short, short>>& getHiddenCells() const { return m_hidden; }
    const std::vector<CPayline*> getPaylines() const;
    engine::ui::Widget* getLineLayer() const { return m_lineLayer; }
    engine::ui::Widget* getAnimLayer() const { return m_animLayer; }
    engine::Node* getFiveKind() const { return m_fiveKind; }

    // The wild-reward panel; when none is set the second stage starts
    // kWildPanelStandIn seconds after the first.
    static std::function<void(CMachineShow*)>& wildPanelOpener();

private:
    CMachineShow() = default;
    void startDisplay2();
    void showPayline(float dt);
    void freeGame();
    void reset();
    void showIcon();
    void complete();
    void litCell(short row, short column, int icon, bool wait);
    engine::Vec2 anchor(short row, short column) const;
    void startWildReward();
    void finishWildReward(float dt);
    void wildBurstDone();
    void playFiveKind();
    void endFiveKind();

    CWinMachine* m_screen = nullptr;
    engine::ui::Widget* m_lineLayer = nullptr;
    engine::ui::Widget* m_animLayer = nullptr;
    std::function<void()> m_callback;
    std::vector<uint8_t> m_lineWins, m_lineMasks, m_icons;
    std::vector<int> m_winLines;
    std::vector<engine::RefPtr<CPayline>> m_paylines;   // one per winning line
    std::vector<std::pair<short, short>> m_hidden;
    std::vector<int> m_wildCells;
    std::vector<engine::RefPtr<CSpineAnimation>> m_waiting;   // first cycle not yet seen
    int m_current = 0;
    bool m_showing = false;
    bool m_cycling = false;     // the line-by-line stage has begun
    bool m_bonusLit = false;
    bool m_showBonus = false;
    bool m_freeSpin = false;
    short m_autoSpin = 0;
    bool m_bigWin = false;
    bool m_wildStage = false;
    bool m_lockedScreen = false;
    bool m_completed = false;
    bool m_wildBursting = false;
    bool m_lineAnimated = false;
    float m_lineTime = 0.f;
    engine::Node* m_fiveKind = nullptr;
    short m_w = 0, m_h = 0, m_xo = 0, m_yo = 0;
};
