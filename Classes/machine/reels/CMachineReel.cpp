#include "Classes/machine/reels/CMachineReel.h"

#include "Classes/machine/reels/ReelCommon.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

CMachineReel::~CMachineReel() {
    for (auto& view : m_views) view->removeFromParent();
}

void CMachineReel::init(const char* folder, std::vector<int> strip, std::vector<int> second,
                        engine::ui::Widget* parent, uint8_t iconNum, uint8_t column, short w, short h, short xo,
                        short yo) {
    m_folder = folder ? folder : "";
    m_strip = std::move(strip);
    m_second = std::move(second);
    m_parent = parent;
    m_n = iconNum;
    m_c = column;
    m_w = w;
    m_h = h;
    m_xo = xo;
    m_yo = yo;
    m_speed = static_cast<short>(h / 2);
    m_threshold = static_cast<short>(yo - h / 2);
    m_cursor = 0;
    for (auto& view : m_views) view->removeFromParent();
    m_views.clear();
    for (int k = 0; k < iconNum; ++k) {
        engine::Sprite* view = engine::Sprite::create();
        view->setPosition(reels::restPosition(column, w, h, xo, yo, k));
        showNextStripIcon(view);
        if (parent) parent->addChild(view);
        m_views.emplace_back(view);
    }
}

std::array<short, 8> CMachineReel::getJumpingStepVec() const {
    std::array<short, 8> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = reels::kBounceSteps[i];
    return out;
}

engine::Sprite* CMachineReel::getIconView(int k) const {
    if (k < 0 || static_cast<size_t>(k) >= m_views.size()) return nullptr;
    return m_views[static_cast<size_t>(k)].get();
}

void CMachineReel::showNextStripIcon(engine::Sprite* view) {
    if (m_strip.empty()) return;
    if (m_cursor >= m_strip.size()) m_cursor = 0;
    view->setTexture(reels::iconFile(m_folder, m_strip[m_cursor]));
    ++m_cursor;
    if (m_cursor >= m_strip.size()) m_cursor = 0;
}

void CMachineReel::startReel() { m_running = true; }

void CMachineReel::stopReel(const std::vector<uint8_t>& finalIcons) {
    if (!m_running) {
        engine::log("CMachineReel %d: stop before start, ignored", m_c);
        return;
    }
    m_stopping = true;
    m_final = finalIcons;
}

void CMachineReel::reset() {
    m_firstStopFrame = true;
    m_running = false;
    m_stopping = false;
    m_stepIndex = 0;
}

void CMachineReel::update(float) {
    if (!m_running) return;
    if (!m_stopping) {
        const float top = static_cast<float>(m_h * (m_n - 1) + m_yo);
        for (auto& view : m_views) {
            float y = view->getPositionY() - static_cast<float>(m_speed);
            if (y < static_cast<float>(m_threshold)) {
                y = top;
                showNextStripIcon(view.get());
            }
            view->setPositionY(y);
        }
        return;
    }
    if (m_firstStopFrame) {
        m_firstStopFrame = false;
        for (size_t k = 0; k < m_views.size(); ++k) {
            m_views[k]->setPosition(reels::restPosition(m_c, m_w, m_h, m_xo, m_yo, static_cast<int>(k)));
            if (k < m_final.size()) m_views[k]->setTexture(reels::iconFile(m_folder, m_final[k]));
        }
        engine::EventBus::getInstance().post("single_reel_down", this);
    }
    if (m_stepIndex < reels::kBounceSteps.size()) {
        const float step = reels::kBounceSteps[m_stepIndex];
        for (auto& view : m_views) view->setPositionY(view->getPositionY() - step);
        ++m_stepIndex;
    }
    if (m_stepIndex >= reels::kBounceSteps.size()) {
        reset();
        engine::EventBus::getInstance().post("single_reel_stop", this);
    }
}

void CMachineReel::setIcon(short row, short icon) {
    engine::Sprite* view = getIconView(row);
    if (!view) {
        engine::log("CMachineReel %d: no icon view %d", m_c, row);
        return;
    }
    view->setTexture(reels::iconFile(m_folder, icon));
}

void CMachineReel::setIconVisible(short view, bool visible) {
    engine::Sprite* v = getIconView(view);
    if (!v) {
        engine::log("CMachineReel %d: no icon view %d", m_c, view);
        return;
    }
    v->setVisible(visible);
}

CMachineReel4X5::~CMachineReel4X5() {
    if (m_specialLayer) m_specialLayer->removeFromParent();
}

void CMachineReel4X5::init(const char* folder, std::vector<int> strip, std::vector<int> second,
                           engine::ui::Widget* parent, uint8_t iconNum, uint8_t column, short w, short h, short xo,
                           short yo) {
    CMachineReel::init(folder, std::move(strip), std::move(second), parent, iconNum, column, w, h, xo, yo);
    if (m_specialLayer) m_specialLayer->removeFromParent();
    m_specialLayer = engine::ui::Widget::create();
    if (parent) parent->addChild(m_specialLayer.get());
}

void CMachineReel4X5::startReel() {
    resetSpecial();
    CMachineReel::startReel();
}

void CMachineReel4X5::setIcon(short row, short icon) {
    if (row < 0 || row >= m_n || !m_specialLayer) {
        engine::log("CMachineReel4X5 %d: no cell %d", m_c, row);
        return;
    }
    engine::Sprite* pic = engine::Sprite::create(reels::iconFile(m_folder, icon));
    pic->setPosition(reels::restPosition(m_c, m_w, m_h, m_xo, m_yo, row));
    m_specialLayer->addChild(pic);
}

void CMachineReel4X5::resetSpecial() {
    if (m_specialLayer) m_specialLayer->removeAllChildren();
}
