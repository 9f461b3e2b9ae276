#pragma once
// Reel of the cascading video machine: while spinning the old icons fall
// out of the window; on stop the final icons drop in from above one by one,
// the bottom one first (0.1 s apart, 0.4 s each with a bounce ease).
//
// Posts "single_reel_down" on the first stopping frame and
// "single_reel_stop" when every icon has landed, each with the reel as object.
#include "engine/scene/Node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Sprite;
namespace ui {
class Widget;
}
}  // namespace engine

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

    bool isReelRunning() const { return m_running; }
    bool isStopping() const { return m_stopping; }
    engine::Sprite* getIconView(int k) const;
    uint16_t getFinishedDrops() const { return m_finished; }

private:
    void showNextStripIcon(engine::Sprite* view);
    void dropLanded();
    void stopDrops();
    engine::Sprite* viewOfRow(int row) const;

    std::vector<int> m_strip;
    uint16_t m_cursor = 0;
    std::vector<engine::RefPtr<engine::Sprite>> m_views;
    std::vector<uint8_t> m_final;
    short m_n = 0, m_c = 0, m_w = 0, m_h = 0, m_xo = 0, m_yo = 0;
    bool m_running = false;
    bool m_stopping = false;
    bool m_firstStopFrame = true;
    uint16_t m_finished = 0;
    std::string m_folder;
    engine::RefPtr<engine::ui::Widget> m_parent;
    bool m_isLast = false;
};
