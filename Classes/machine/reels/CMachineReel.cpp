/*
 * Scrolls a reel in steps of half a cell, moving views that leave the bottom back to the top, and
 * lands it on the final icons. init derives the speed and wrap limit from the cell height, so it
 * has to run before a spin. The first stopping update snaps the views to rest with their icons,
 * and bounce steps follow until the reel resets and reports. The 4X5 class keeps that motion and
 * only changes where icons set from outside are drawn.
 */
#include "Classes/machine/reels/CMachineReel.h"

#include "Classes/machine/reels/ReelCommon.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

CMachineReel::~CMachineReel() = default;

void CMachineReel::init(const char* folder, std::vector<int> strip, std::vector<int> second, engine::ui::Widget* parent,
                        uint8_t iconNum, uint8_t column, short w, short h, short xo, short yo) {
    m_reel.setStrip(std::move(strip), folder ? folder : "");
    m_second = std::move(second);
    m_parent = parent;
    // With h 100 and yo 50 the speed is 50 and the threshold 0: the bottom view steps from 50 to
    // 0, which is not below the limit, and wraps on the next step at -50.
    m_speed = static_cast<short>(h / 2);
    m_threshold = static_cast<short>(yo - h / 2);
    m_reel.layout(parent, iconNum, column, w, h, xo, yo);
}

std::array<short, 8> CMachineReel::getJumpingStepVec() const {
    std::array<short, 8> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = reels::kBounceSteps[i];
    return out;
}

void CMachineReel::startReel() { m_reel.start(); }

void CMachineReel::stopReel(const std::vector<uint8_t>& finalIcons) {
    // A refused stop leaves the icons of the previous result in place.
    if (m_reel.requestStop("CMachineReel")) m_final = finalIcons;
}

void CMachineReel::reset() { m_reel.resetMotion(); }

void CMachineReel::update(float) {
    if (!m_reel.running()) return;
    if (!m_reel.stopping()) {
        // The rest height of the top cell. With four views, h 100 and yo 50 it is 350; a view
        // wraps there just as the one above it has moved from 350 to 250, so the spacing stays at
        // 100.
        const float top = static_cast<float>(m_reel.cellH() * (m_reel.count() - 1) + m_reel.offsetY());
        m_reel.scroll(static_cast<float>(m_speed), static_cast<float>(m_threshold), reels::ReelStrip::Wrap::To, top);
        return;
    }
    if (m_reel.firstStopFrame()) {
        for (size_t k = 0; k < m_reel.views().size(); ++k) {
            engine::Sprite* view = m_reel.view(static_cast<int>(k));
            // Wrapping has rotated the views by now, so each is put back on the cell of its own
            // index.
            view->setPosition(m_reel.rest(static_cast<int>(k)));
            if (k < m_final.size()) view->setTexture(m_reel.iconFile(m_final[k]));
        }
        engine::EventBus::getInstance().post("single_reel_down", this);
    }
    // The first bounce step falls in the same update as the landing, so the eighth stopping update
    // ends the spin.
    if (m_reel.bounce()) {
        reset();
        engine::EventBus::getInstance().post("single_reel_stop", this);
    }
}

void CMachineReel::setIcon(short row, short icon) {
    if (!m_reel.setIcon(row, icon)) engine::log("CMachineReel %d: no icon view %d", m_reel.column(), row);
}

void CMachineReel::setIconVisible(short view, bool visible) {
    if (!m_reel.setVisible(view, visible)) engine::log("CMachineReel %d: no icon view %d", m_reel.column(), view);
}

CMachineReel4X5::~CMachineReel4X5() {
    if (m_specialLayer) m_specialLayer->removeFromParent();
}

void CMachineReel4X5::init(const char* folder, std::vector<int> strip, std::vector<int> second,
                           engine::ui::Widget* parent, uint8_t iconNum, uint8_t column, short w, short h, short xo,
                           short yo) {
    CMachineReel::init(folder, std::move(strip), std::move(second), parent, iconNum, column, w, h, xo, yo);
    // A repeated init replaces the layer together with its pictures. The new one is added after
    // the views, so it follows them in the parent's child order.
    if (m_specialLayer) m_specialLayer->removeFromParent();
    m_specialLayer = engine::ui::Widget::create();
    if (parent) parent->addChild(m_specialLayer.get());
}

void CMachineReel4X5::startReel() {
    resetSpecial();
    CMachineReel::startReel();
}

void CMachineReel4X5::setIcon(short row, short icon) {
    if (row < 0 || row >= m_reel.count() || !m_specialLayer) {
        engine::log("CMachineReel4X5 %d: no cell %d", m_reel.column(), row);
        return;
    }
    engine::Sprite* pic = engine::Sprite::create(m_reel.iconFile(icon));
    // Uses the resting cell, not the view's current position, so a bounce in progress does not
    // shift the picture. Repeated calls for one row stack pictures until resetSpecial.
    pic->setPosition(m_reel.rest(row));
    m_specialLayer->addChild(pic);
}

void CMachineReel4X5::resetSpecial() {
    if (m_specialLayer) m_specialLayer->removeAllChildren();
}
