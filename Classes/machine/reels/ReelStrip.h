#pragma once
// The moving part every reel kind shares: the icon views of one column, the
// strip they show while spinning and its cursor, the spin state, the
// scroll-and-wrap and the landing bounce. The reel classes keep what is
// their own (how they stop, their extra layers) and drive this.
#include "Classes/machine/reels/ReelCommon.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Sprite;
namespace ui {
class Widget;
}
}  // namespace engine

namespace reels {

class ReelStrip {
public:
    ReelStrip();
    ReelStrip(std::vector<int> strip, std::string folder);
    // Takes the views off their parent.
    ~ReelStrip();
    ReelStrip(const ReelStrip&) = delete;
    ReelStrip& operator=(const ReelStrip&) = delete;

    // A new strip starts from its first icon.
    void setStrip(std::vector<int> strip, std::string folder);
    const std::vector<int>& strip() const { return m_strip; }
    const std::string& folder() const { return m_folder; }

    // Replaces the views by n fresh ones at their rest cells, bottom first,
    // each showing the next strip icon, added to parent when there is one.
    void layout(engine::ui::Widget* parent, int n, short column, short w, short h, short xo, short yo);
    void removeViews();

    engine::Sprite* view(int k) const {
        if (k < 0 || static_cast<size_t>(k) >= m_views.size()) return nullptr;
        return m_views[static_cast<size_t>(k)].get();
    }
    std::vector<engine::RefPtr<engine::Sprite>>& views() { return m_views; }
    const std::vector<engine::RefPtr<engine::Sprite>>& views() const { return m_views; }
    int count() const { return m_n; }
    short column() const { return m_c; }
    short cellW() const { return m_w; }
    short cellH() const { return m_h; }
    short offsetX() const { return m_xo; }
    short offsetY() const { return m_yo; }
    engine::Vec2 rest(int k) const { return restPosition(m_c, m_w, m_h, m_xo, m_yo, k); }
    std::string iconFile(int icon) const { return reels::iconFile(m_folder, icon); }

    // Shows the strip icon under the cursor on view, then moves the cursor on
    // (wrapping at the end).
    void showNextStripIcon(engine::Sprite* view);
    // False (and nothing changed) when there is no view k.
    bool setIcon(int k, int icon);
    bool setVisible(int k, bool visible);

    // Every view moves down by step; one that passes below `below` shows the
    // next strip icon and goes up: to `to` (Wrap::To) or by `to` (Wrap::By).
    enum class Wrap { To, By };
    void scroll(float step, float below, Wrap wrap, float to);
    void moveAll(float down);

    // One step of the eight-frame landing bounce; true once every step ran.
    bool bounce();

    // The spin: start(), stop requested, the first stopping frame, back at rest.
    void start() { m_running = true; }
    // False, with a log line naming who, while the reel is not running.
    bool requestStop(const char* who);
    // True on the first call after a stop was requested.
    bool firstStopFrame();
    void resetMotion();
    bool running() const { return m_running; }
    bool stopping() const { return m_stopping; }

private:
    std::vector<int> m_strip;
    std::string m_folder;
    uint16_t m_cursor = 0;
    std::vector<engine::RefPtr<engine::Sprite>> m_views;
    int m_n = 0;
    short m_c = 0, m_w = 0, m_h = 0, m_xo = 0, m_yo = 0;
    bool m_running = false;
    bool m_stopping = false;
    bool m_firstStopFrame = true;
    size_t m_bounceStep = 0;
};

}  // namespace reels
