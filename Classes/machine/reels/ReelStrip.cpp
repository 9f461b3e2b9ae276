/*
 * Keeps the icon views, the cyclic strip that textures them and the motion flags for the reel
 * classes. An owner lays out the views, calls scroll or moveAll on each spinning frame and, after
 * an accepted requestStop, takes firstStopFrame once and ends with resetMotion. Nothing here
 * measures time: each call is one step.
 */
#include "Classes/machine/reels/ReelStrip.h"

#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

namespace reels {

ReelStrip::ReelStrip() = default;

ReelStrip::ReelStrip(std::vector<int> strip, std::string folder)
    : m_strip(std::move(strip)), m_folder(std::move(folder)) {}

ReelStrip::~ReelStrip() { removeViews(); }

void ReelStrip::setStrip(std::vector<int> strip, std::string folder) {
    m_strip = std::move(strip);
    m_folder = std::move(folder);
    // The old cursor pointed into the previous strip.
    m_cursor = 0;
}

void ReelStrip::layout(engine::ui::Widget* parent, int n, short column, short w, short h, short xo, short yo) {
    m_n = n;
    m_c = column;
    m_w = w;
    m_h = h;
    m_xo = xo;
    m_yo = yo;
    // A repeated layout replaces the views, while the strip continues from its current cursor.
    removeViews();
    for (int k = 0; k < n; ++k) {
        engine::Sprite* v = engine::Sprite::create();
        v->setPosition(rest(k));
        showNextStripIcon(v);
        if (parent) parent->addChild(v);
        m_views.emplace_back(v);
    }
}

void ReelStrip::removeViews() {
    for (auto& v : m_views) v->removeFromParent();
    m_views.clear();
}

void ReelStrip::showNextStripIcon(engine::Sprite* view) {
    // With an empty strip the view keeps its texture.
    if (m_strip.empty()) return;
    if (m_cursor >= m_strip.size()) m_cursor = 0;
    view->setTexture(iconFile(m_strip[m_cursor]));
    ++m_cursor;
    if (m_cursor >= m_strip.size()) m_cursor = 0;
}

bool ReelStrip::setIcon(int k, int icon) {
    engine::Sprite* v = view(k);
    if (v) v->setTexture(iconFile(icon));
    return v != nullptr;
}

bool ReelStrip::setVisible(int k, bool visible) {
    engine::Sprite* v = view(k);
    if (v) v->setVisible(visible);
    return v != nullptr;
}

void ReelStrip::scroll(float step, float below, Wrap wrap, float to) {
    for (auto& v : m_views) {
        float y = v->getPositionY() - step;
        // A view exactly at the limit stays. Below it, To sets an absolute height and By adds to
        // the lowered one: at -90 with 600, To gives 600 and By gives 510.
        if (y < below) {
            y = wrap == Wrap::To ? to : y + to;
            showNextStripIcon(v.get());
        }
        v->setPositionY(y);
    }
}

void ReelStrip::moveAll(float down) {
    for (auto& v : m_views) v->setPositionY(v->getPositionY() - down);
}

bool ReelStrip::bounce() {
    // The eighth call applies the last step and already returns true; further calls move nothing
    // until resetMotion.
    if (m_bounceStep < kBounceSteps.size()) moveAll(kBounceSteps[m_bounceStep++]);
    return m_bounceStep >= kBounceSteps.size();
}

bool ReelStrip::requestStop(const char* who) {
    if (!m_running) {
        engine::log("%s %d: stop before start, ignored", who, m_c);
        return false;
    }
    // A second request during the stop is accepted as well, so the caller may replace its final
    // icons.
    m_stopping = true;
    return true;
}

// Returns true once per stop; resetMotion arms it again.
bool ReelStrip::firstStopFrame() {
    if (!m_firstStopFrame) return false;
    m_firstStopFrame = false;
    return true;
}

void ReelStrip::resetMotion() {
    m_firstStopFrame = true;
    m_running = false;
    m_stopping = false;
    m_bounceStep = 0;
}

}  // namespace reels
