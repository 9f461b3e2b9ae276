#pragma once
// Win presentation of the cascading video machine: each result step draws
// its winning lines, explodes every winning cell once, and asks the screen
// to drop new icons into the gaps (DropReelIcons) before the next step.
// Tells the screen once, after the last step, that it is complete.
#include "Classes/machine/CMachine.h"
#include "Classes/slots/screen/IWinSlot.h"
#include "engine/scene/Node.h"

#include <utility>
#include <vector>

namespace engine {
namespace ui {
class Widget;
}
}  // namespace engine
class CPayline;

class CM3MachineShow : public engine::Node {
public:
    static constexpr float kFirstLineDelay = 1.0f;
    static constexpr const char* kExplodeAnim = "anim/freeGameFirst/xiangzibao150610/xiangzibao150610";

    static CM3MachineShow* create(CWinMachine* screen, engine::ui::Widget* lineLayer, engine::ui::Widget* animLayer,
                                  short w, short h, short xo, short yo);
    ~CM3MachineShow() override;

    void startDisplay(std::vector<ResultStops> steps, bool isFreeGame, bool isBigWin);
    // Stops a cascade under way (the screen is leaving or spinning again).
    void stopDisplay();
    // The screen's drop is done: draw this step's lines.
    void setLines();

    size_t getStepIndex() const { return m_step; }
    bool isShowing() const { return m_showing; }
    const std::vector<std::pair<int32_t, int32_t>>& getExploded() const { return m_exploded; }
    const std::vector<int>& getWinLines() const { return m_winLines; }
    int getPending() const { return m_pending; }
    engine::Node* getFiveKind() const { return m_fiveKind; }

private:
    CM3MachineShow() = default;
    void initLines();
    void showPayline(float dt);
    void explosionDone(engine::Node* node);
    void complete();
    void endFiveKind();
    engine::Vec2 anchor(int row, int column) const;

    CWinMachine* m_screen = nullptr;
    engine::ui::Widget* m_lineLayer = nullptr;
    engine::ui::Widget* m_animLayer = nullptr;
    std::vector<ResultStops> m_steps;
    size_t m_step = 0;
    std::vector<uint8_t> m_masks, m_icons;
    std::vector<int> m_winLines;
    std::vector<engine::RefPtr<CPayline>> m_paylines;
    std::vector<std::pair<int32_t, int32_t>> m_exploded;   // (column, row) of this step
    std::vector<std::pair<short, short>> m_hidden;
    int m_pending = 0;
    bool m_showing = false;
    bool m_freeGame = false;
    bool m_bigWin = false;
    bool m_completed = true;
    bool m_lockedScreen = false;
    engine::Node* m_fiveKind = nullptr;
    short m_w = 0, m_h = 0, m_xo = 0, m_yo = 0;
};
