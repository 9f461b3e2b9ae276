#pragma once
// Reel of the cascading video machine: while spinning the old icons fall
// out of the window; on stop the final icons drop in from above one by one,
// the bottom one first (0.1 s apart, 0.4 s each with a bounce ease).
//
// Posts "single_reel_down" on the first stopping frame and
// "single_reel_stop" when every icon has landed, each with the reel as object.
#include "Classes/machine/reels/ReelStrip.h"
#include "engine/scene/Node.h"

#include <cstdint>
#include <string>
#include <vector>

class CM3SingleReel : public engine::Node {
public:
    static constexpr float kFallStep = 70.f;
    static constexpr float kDropHeight = 656.f;
    static constexpr float kDropDelay = 0.1f;
    static constexpr float kDropTime = 0.4f;
    static constexpr int kDropActionTag = 0x4D33;

    CM3SingleReel(std::vector<int> strip, std::string folder);
    ~CM3SingleReel() override;

    void init(engine::ui::Widget* parent, short n, short c, short w, short h, short xo, short yo);
    void startReel(const std::vector<uint8_t>& finalIcons);
    // Ignored while the reel is not running.
    void stopReel();
    void update(float dt) override;
    virtual bool getIsLast() const { return m_isLast; }
    virtual void setIsLast(bool last) { m_isLast = last; }

    // Row counted from the top of the window.
    engine::Sprite* getIconNew(int row, int icon);
    engine::Sprite* getIconByStopValue(int icon);
    void setIconVisible(short row, bool visible);
    void reset();

    bool isReelRunning() const { return m_reel.running(); }
    bool isStopping() const { return m_reel.stopping(); }
    engine::Sprite* getIconView(int k) const { return m_reel.view(k); }
    uint16_t getFinishedDrops() const { return m_finished; }

private:
    void dropLanded();
    void stopDrops();
    engine::Sprite* viewOfRow(int row) const;

    reels::ReelStrip m_reel;
    std::vector<uint8_t> m_final;
    uint16_t m_finished = 0;
    engine::RefPtr<engine::ui::Widget> m_parent;
    bool m_isLast = false;
};
