#pragma once
// The jackpot meter of the classic-list screens: climbs one coin per frame
// toward the server's amount, jumps when the bet changes or the amount drops.
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

#include <cstdint>

namespace engine {
namespace ui {
class TextBMFont;
}
}  // namespace engine

class CWinJackpot : public engine::Node {
public:
    static constexpr const char* kPicture = "ui/images/jackpot.png";
    static constexpr const char* kFont = "ui/images/bmpTxt/goldNum.fnt";

    static CWinJackpot* create();

    // Called every frame with the catalogue's amount for the current bet.
    void setNumber(int value, char betIndex);
    void setJackpot(int value, char betIndex);

    int getShown() const { return m_shown; }
    engine::ui::TextBMFont* getLabel() const { return m_label; }

private:
    CWinJackpot() = default;
    bool initMeter();

    int32_t m_shown = 0;
    char m_betIndex = -1;
    engine::ui::TextBMFont* m_label = nullptr;
};

class CMachine;
class CWinMenuBottom;

// What every classic-list screen does about its jackpot: the meter on the
// root, a refresh request every 150 frames, and the jackpot-win panel in
// place of the big-win panel when a spin hits it.
class JackpotDuty {
public:
    static constexpr int kRefreshFrames = 150;

    void attach(engine::Node* root);
    void detach();
    void tick(int classicIndex, CWinMenuBottom* menu);
    // Shows the spin's win; true when the jackpot panel was opened.
    bool showWin(CMachine* machine, CWinMenuBottom* menu);

    CWinJackpot* getMeter() const { return m_meter.get(); }
    int getFrame() const { return m_frame; }

private:
    engine::RefPtr<CWinJackpot> m_meter;
    int m_frame = 0;
};

// True while the jackpot-win panel is open (holds auto-spin and free spins).
bool jackpotWinShown();
