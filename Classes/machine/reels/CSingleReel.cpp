/*
 * Runs one reel from scroll through bounce to landing, with overlay pictures, a wild animation
 * covering the reel and moon effects around it. stopReel records the icons and flags, the first
 * stopping update applies them, and finishLanding either posts the stop event or leaves that to
 * the wild animation's complete listener. startRedMoon animates final icons 13; the first
 * animation to finish posts the moon event, to which each reel subscribes at construction and
 * which setBooldMoon answers by changing pictures. These later steps read m_final, which holds the
 * last accepted result until the next accepted stop.
 */
#include "Classes/machine/reels/CSingleReel.h"

#include "Classes/machine/reels/ReelCommon.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Skeleton.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

namespace {

constexpr const char* kBloodMoonEvent = "blood_moon_event";

// Starts the animation on track 0 but neither places nor parents the node; the caller does both.
engine::SkeletonAnimation* makeAnim(const std::string& stem, bool loop) {
    engine::SkeletonAnimation* anim = engine::SkeletonAnimation::createWithFile(stem + ".json", stem + ".atlas", 1.f);
    anim->setAnimation(0, CSingleReel::kAnimationName, loop);
    return anim;
}

}  // namespace

CSingleReel::CSingleReel(std::vector<int> strip, std::string folder, std::vector<int> list)
    : m_reel(std::move(strip), std::move(folder)), m_list(std::move(list)) {
    reset();
    // The subscription lasts as long as the reel, so the event also reaches reels that are not
    // spinning.
    engine::EventBus::getInstance().observe(this, kBloodMoonEvent, [this](engine::Ref* o) { setBooldMoon(o); });
}

CSingleReel::~CSingleReel() {
    // Nothing may call back into a reel the screen has destroyed.
    engine::EventBus::getInstance().unobserveAll(this);
    removeBigWild();
    for (auto& anim : m_moonAnims) anim->setCompleteListener(nullptr);
    m_reel.removeViews();
    if (m_overlayLayer) m_overlayLayer->removeFromParent();
    if (m_effectLayer) m_effectLayer->removeFromParent();
}

void CSingleReel::init(engine::ui::Widget* parent, short n, short c, short w, short h, short xo, short yo,
                       engine::ui::Widget* cover) {
    m_parent = parent;
    m_cover = cover;
    m_reel.layout(parent, n, c, w, h, xo, yo);
    if (m_overlayLayer) m_overlayLayer->removeFromParent();
    if (m_effectLayer) m_effectLayer->removeFromParent();
    m_overlayLayer = engine::ui::Widget::create();
    m_effectLayer = engine::ui::Widget::create();
    if (parent) {
        parent->addChild(m_overlayLayer.get());
        parent->addChild(m_effectLayer.get());
    }
}

void CSingleReel::reset() { m_reel.resetMotion(); }

// Does nothing when no animation is present. The listener captures a raw pointer to this reel, so
// it is cleared before the node is let go.
void CSingleReel::removeBigWild() {
    if (!m_bigWildAnim) return;
    m_bigWildAnim->setCompleteListener(nullptr);
    m_bigWildAnim->removeFromParent();
    m_bigWildAnim = nullptr;
}

void CSingleReel::startReel() {
    reset();
    m_reel.start();
    // finishLanding hid the views beneath the animation, so they are shown again only when there
    // was one.
    if (m_bigWildAnim) {
        removeBigWild();
        for (auto& view : m_reel.views()) view->setVisible(true);
    }
    // Detached before release, so a moon cut short by a new spin cannot post its event for the old
    // result.
    for (auto& anim : m_moonAnims) anim->setCompleteListener(nullptr);
    m_moonAnims.clear();
    if (m_effectLayer) m_effectLayer->removeAllChildren();
}

void CSingleReel::stopReel(const std::vector<uint8_t>& finalIcons, bool bigWild, bool altArt, bool overlayIcon1) {
    // A refused stop must not touch the icons or flags, because setIconVisible and the moon code
    // still read those of the last landing.
    if (!m_reel.requestStop("CSingleReel")) return;
    m_final = finalIcons;
    m_bigWild = bigWild;
    m_altArt = altArt;
    m_overlayIcon = overlayIcon1;
}

void CSingleReel::update(float) {
    if (!m_reel.running()) return;
    if (!m_reel.stopping()) {
        // The jump is added to the already lowered position, so the distance below the limit
        // carries over. With h 150, four views and yo 80 it is 450 + 80 + 70 = 600, exactly four
        // cells: a view that steps to -90 goes to 510.
        const float jump = static_cast<float>(m_reel.cellH() * (m_reel.count() - 1) + m_reel.offsetY()) + kScrollStep;
        m_reel.scroll(kScrollStep, kWrapBelow, reels::ReelStrip::Wrap::By, jump);
        return;
    }
    // Landing and the first bounce step share one update; finishLanding runs in the eighth
    // stopping update.
    if (m_reel.firstStopFrame()) landFirstFrame();
    if (m_reel.bounce()) finishLanding();
}

void CSingleReel::landFirstFrame() {
    // Pictures from an earlier stop would sit on cells that changed.
    if (m_overlayIcon && m_overlayLayer) m_overlayLayer->removeAllChildren();
    for (size_t k = 0; k < m_reel.views().size(); ++k) {
        engine::Sprite* view = m_reel.view(static_cast<int>(k));
        engine::Vec2 rest = m_reel.rest(static_cast<int>(k));
        view->setPosition(rest);
        // Views beyond the final icons are still put at rest but keep their strip picture.
        if (k >= m_final.size()) continue;
        int icon = m_final[k];
        // Alternate art turns 1 into 101 and 2 into 102 for the picture only. m_final keeps the
        // plain ids, which later checks compare against.
        int shown = (m_altArt && (icon == 1 || icon == 2)) ? icon + 100 : icon;
        view->setTexture(m_reel.iconFile(shown));
        if (m_overlayIcon && icon == 1 && m_overlayLayer) {
            engine::Sprite* pic = engine::Sprite::create(m_reel.iconFile(1));
            pic->setPosition(rest);
            m_overlayLayer->addChild(pic);
        }
    }
    // The layer does not take part in the bounce, so its pictures would stand apart from the
    // moving views. finishLanding shows it once they are at rest.
    if (m_overlayIcon && m_overlayLayer) m_overlayLayer->setVisible(false);
    engine::EventBus::getInstance().post("single_reel_down", this);
}

// The reset comes first, so isRunning is already false when the stop event goes out. With the big
// wild it is false during the whole first animation cycle, before that event.
void CSingleReel::finishLanding() {
    reset();
    if (!m_bigWild) {
        if (m_overlayLayer) {
            if (m_overlayIcon) m_overlayLayer->setVisible(true);
            else m_overlayLayer->removeAllChildren();
        }
        engine::EventBus::getInstance().post("single_reel_stop", this);
        return;
    }
    removeBigWild();
    m_bigWildReported = false;
    engine::SkeletonAnimation* anim = makeAnim(kBigWildAnim, true);
    // For column 2, cell width 200 and x offset 30 this gives x = 400 + 30 + 10 = 440.
    anim->setPosition(static_cast<float>(m_reel.column() * m_reel.cellW() + m_reel.offsetX() + 10),
                      static_cast<float>(m_reel.offsetY() + 300));
    m_bigWildAnim = anim;
    anim->setCompleteListener([this, anim](int, int) { bigWildPlayComplete(anim); });
    if (m_parent) m_parent->addChild(anim);
    for (auto& view : m_reel.views()) view->setVisible(false);
}

void CSingleReel::bigWildPlayComplete(engine::Node*) {
    // The cover keeps looping; only its first cycle ends the stop.
    if (m_bigWildReported) return;
    m_bigWildReported = true;
    engine::EventBus::getInstance().post("single_reel_stop", this);
}

// Takes the view index as it is, counted from the bottom, unlike setIconVisible, which takes a row
// from the top.
void CSingleReel::setIcon(short view, short icon) {
    if (!m_reel.setIcon(view, icon)) engine::log("CSingleReel %d: no icon view %d", m_reel.column(), view);
}

void CSingleReel::setIconVisible(short row, bool visible) {
    // The big wild keeps all views hidden, and showing one would put it beneath the animation. The
    // flag holds until the next accepted stop.
    if (m_bigWild) return;
    // Views count from the bottom; the top one of the n is outside the window.
    if (row < 0 || !m_reel.setVisible((m_reel.count() - 2) - row, visible))
        engine::log("CSingleReel %d: no visible row %d", m_reel.column(), row);
}

void CSingleReel::startRedMoon() {
    if (!m_effectLayer) return;
    m_moonPosted = false;
    for (size_t k = 0; k < m_reel.views().size() && k < m_final.size(); ++k) {
        if (m_final[k] != 13) continue;
        engine::Sprite* pic = engine::Sprite::create(kRedMoonIcon);
        pic->setPosition(0.f, 0.f);
        m_effectLayer->addChild(pic, 1);
        engine::SkeletonAnimation* anim = makeAnim(kRedMoonAnim, false);
        anim->setPosition(0.f, 0.f);
        anim->setCompleteListener([this, anim](int, int) { redMoonComplete(anim); });
        m_effectLayer->addChild(anim, 2);
        // Kept so that startReel and the destructor can detach the listener if the animation has
        // not finished.
        m_moonAnims.emplace_back(anim);
        // The layer is moved rather than its children, so the glow that redMoonComplete later adds
        // at 0, 0 appears on the same cell.
        m_effectLayer->setPosition(m_reel.view(static_cast<int>(k))->getPosition());
    }
}

void CSingleReel::redMoonComplete(engine::Node* node) {
    if (auto* anim = dynamic_cast<engine::SkeletonAnimation*>(node)) anim->setCompleteListener(nullptr);
    if (m_effectLayer) {
        // The glow loops until the next startReel empties the effect layer.
        engine::SkeletonAnimation* glow = makeAnim(kMoonGlowAnim, true);
        glow->setPosition(0.f, 0.f);
        m_effectLayer->addChild(glow);
    }
    // One moon per spin, however many of its cells rose.
    if (m_moonPosted) return;
    m_moonPosted = true;
    // This reel is subscribed as well, and its handler ignores the sender.
    engine::EventBus::getInstance().post(kBloodMoonEvent, this);
}

void CSingleReel::setBooldMoon(engine::Ref*) {
    for (size_t k = 0; k < m_reel.views().size() && k < m_final.size(); ++k) {
        int icon = m_final[k];
        // Icon 3 becomes picture 1 and icon 4 becomes picture 2. Only the textures change; m_final
        // keeps 3 and 4.
        if (icon != 3 && icon != 4) continue;
        engine::Sprite* view = m_reel.view(static_cast<int>(k));
        view->setTexture(m_reel.iconFile(icon == 3 ? 1 : 2));
        if (!m_overlayLayer) continue;
        engine::Vec2 rest = m_reel.rest(static_cast<int>(k));
        if (m_overlayIcon && icon == 3) {
            engine::Sprite* pic = engine::Sprite::create(m_reel.iconFile(1));
            pic->setPosition(rest);
            m_overlayLayer->addChild(pic);
        }
        // Plays once, but the node stays in the overlay layer until a later landing empties it.
        engine::SkeletonAnimation* anim = makeAnim(kRedMoonAnim, false);
        anim->setPosition(view->getPosition());
        m_overlayLayer->addChild(anim);
    }
}
