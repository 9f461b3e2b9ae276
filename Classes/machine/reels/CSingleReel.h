#pragma once
// One reel of the three-row video machines and the first two classic
// entries: continuous scroll, a staged stop with an eight-frame bounce, and
// optionally the big-wild cover, alternate art, an icon-1 overlay and the
// blood-moon extras. Motion advances one fixed step per update() call (one
// per rendered frame); the icon views live in the parent the screen gives.
//
// Posts "single_reel_down" on its first stopping frame and
// "single_reel_stop" once it has landed (with the big-wild flag: after the
// first cycle of the big-wild animation), each with the reel as object.
#include "Classes/machine/reels/ReelStrip.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Node;
class Sprite;
class SkeletonAnimation;
namespace ui {
class Widget;
}
}  // namespace engine

class CSingleReel : public engine::Ref {
public:
    static constexpr float kScrollStep = 70.f;
    static constexpr float kWrapBelow = -82.f;
    static constexpr const char* kBigWildAnim = "anim/effect/wild/wild0513";
    static constexpr const char* kRedMoonIcon = "classic_first/res/icon_0/icon_13.png";
    static constexpr const char* kRedMoonAnim = "classic_first/res/anim/hongyuetexiao/skeleton";
    static constexpr const char* kMoonGlowAnim = "classic_first/res/anim/dian0815001/skeleton";
    static constexpr const char* kAnimationName = "animation";

    // `list` is kept for the screens; it plays no part in the motion.
    CSingleReel(std::vector<int> strip, std::string folder, std::vector<int> list = {});
    ~CSingleReel() override;

    void init(engine::ui::Widget* parent, short n, short c, short w, short h, short xo, short yo,
              engine::ui::Widget* cover = nullptr);
    void startReel();
    // Ignored while the reel is not running.
    void stopReel(const std::vector<uint8_t>& finalIcons, bool bigWild = false, bool altArt = false,
                  bool overlayIcon1 = false);
    virtual void update(float dt);
    virtual bool getIsLast() const { return m_isLast; }
    virtual void setIsLast(bool last) { m_isLast = last; }

    void setIcon(short view, short icon);
    // Row counted from the top of the visible rows.
    void setIconVisible(short row, bool visible);
    void setBooldMoon(engine::Ref* object);
    void startRedMoon();
    void redMoonComplete(engine::Node* node);
    void bigWildPlayComplete(engine::Node* node);
    void reset();

    bool isRunning() const { return m_reel.running(); }
    bool isStopping() const { return m_reel.stopping(); }
    short getIconNum() const { return static_cast<short>(m_reel.count()); }
    engine::Sprite* getIconView(int k) const { return m_reel.view(k); }
    engine::ui::Widget* getOverlayLayer() const { return m_overlayLayer.get(); }
    engine::ui::Widget* getEffectLayer() const { return m_effectLayer.get(); }
    engine::SkeletonAnimation* getBigWildAnim() const { return m_bigWildAnim.get(); }
    const std::vector<uint8_t>& getFinalIcons() const { return m_final; }
    const std::vector<int>& getList() const { return m_list; }
    engine::ui::Widget* getCover() const { return m_cover.get(); }

private:
    void landFirstFrame();
    void finishLanding();
    void removeBigWild();

    reels::ReelStrip m_reel;
    std::vector<int> m_list;
    bool m_altArt = false;
    bool m_overlayIcon = false;
    bool m_bigWild = false;
    bool m_bigWildReported = false;
    bool m_moonPosted = false;
    bool m_isLast = false;
    std::vector<uint8_t> m_final;
    engine::RefPtr<engine::ui::Widget> m_parent;
    engine::RefPtr<engine::ui::Widget> m_cover;
    engine::RefPtr<engine::SkeletonAnimation> m_bigWildAnim;
    engine::RefPtr<engine::ui::Widget> m_overlayLayer;
    engine::RefPtr<engine::ui::Widget> m_effectLayer;
    std::vector<engine::RefPtr<engine::SkeletonAnimation>> m_moonAnims;
};
