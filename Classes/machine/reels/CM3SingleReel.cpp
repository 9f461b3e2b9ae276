#include "Classes/machine/reels/CM3SingleReel.h"

#include "Classes/machine/reels/ReelCommon.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

#include <algorithm>

CM3SingleReel::CM3SingleReel(std::vector<int> strip, std::string folder)
    : m_strip(std::move(strip)), m_folder(std::move(folder)) {}

CM3SingleReel::~CM3SingleReel() {
    // The drop callbacks point at this reel.
    stopDrops();
    for (auto& view : m_views) view->removeFromParent();
}

void CM3SingleReel::init(engine::ui::Widget* parent, short n, short c, short w, short h, short xo, short yo) {
    m_parent = parent;
    m_n = n;
    m_c = c;
    m_w = w;
    m_h = h;
    m_xo = xo;
    m_yo = yo;
    stopDrops();
    for (auto& view : m_views) view->removeFromParent();
    m_views.clear();
    for (short k = 0; k < n; ++k) {
        engine::Sprite* view = engine::Sprite::create();
        view->setPosition(reels::restPosition(c, w, h, xo, yo, k));
        showNextStripIcon(view);
        if (parent) parent->addChild(view);
        m_views.emplace_back(view);
    }
}

engine::Sprite* CM3SingleReel::getIconView(int k) const {
    if (k < 0 || static_cast<size_t>(k) >= m_views.size()) return nullptr;
    return m_views[static_cast<size_t>(k)].get();
}

void CM3SingleReel::showNextStripIcon(engine::Sprite* view) {
    if (m_strip.empty()) return;
    if (m_cursor >= m_strip.size()) m_cursor = 0;
    view->setTexture(reels::iconFile(m_folder, m_strip[m_cursor]));
    ++m_cursor;
    if (m_cursor >= m_strip.size()) m_cursor = 0;
}

void CM3SingleReel::stopDrops() {
    for (auto& view : m_views) view->stopActionByTag(kDropActionTag);
}

void CM3SingleReel::reset() {
    m_firstStopFrame = true;
    m_running = false;
    m_stopping = false;
    m_finished = 0;
}

void CM3SingleReel::startReel(const std::vector<uint8_t>& finalIcons) {
    stopDrops();
    reset();
    m_running = true;
    m_final = finalIcons;
}

void CM3SingleReel::stopReel() {
    if (!m_running) {
        engine::log("CM3SingleReel %d: stop before start, ignored", m_c);
        return;
    }
    m_stopping = true;
}

void CM3SingleReel::update(float) {
    if (!m_running) return;
    if (!m_stopping) {
        for (auto& view : m_views) view->setPositionY(view->getPositionY() - kFallStep);
        return;
    }
    if (!m_firstStopFrame) return;
    m_firstStopFrame = false;
    for (size_t k = 0; k < m_views.size(); ++k) {
        engine::Sprite* view = m_views[k].get();
        engine::Vec2 rest = reels::restPosition(m_c, m_w, m_h, m_xo, m_yo, static_cast<int>(k));
        view->setVisible(true);
        view->setPosition(rest.x, rest.y + kDropHeight);
        if (k < m_final.size()) view->setTexture(reels::iconFile(m_folder, m_final[k]));
        engine::FiniteTimeAction* drop = engine::EaseBounceInOut::create(engine::MoveTo::create(kDropTime, rest));
        engine::FiniteTimeAction* landed = engine::CallFunc::create([this] { dropLanded(); });
        engine::Action* action =
            k == 0 ? static_cast<engine::Action*>(engine::Sequence::create(drop, landed))
                   : engine::Sequence::create(engine::DelayTime::create(kDropDelay * static_cast<float>(k)), drop,
                                              landed);
        action->setTag(kDropActionTag);
        view->runAction(action);
    }
    engine::EventBus::getInstance().post("single_reel_down", this);
    if (m_views.empty()) dropLanded();
}

void CM3SingleReel::dropLanded() {
    ++m_finished;
    if (m_finished < m_views.size()) return;
    reset();
    engine::EventBus::getInstance().post("single_reel_stop", this);
}

engine::Sprite* CM3SingleReel::viewOfRow(int row) const {
    engine::Sprite* view = row < 0 ? nullptr : getIconView((m_n - 1) - row);
    if (!view) engine::log("CM3SingleReel %d: no row %d", m_c, row);
    return view;
}

engine::Sprite* CM3SingleReel::getIconNew(int row, int icon) {
    engine::Sprite* view = viewOfRow(row);
    if (view) view->setTexture(reels::iconFile(m_folder, icon));
    return view;
}

engine::Sprite* CM3SingleReel::getIconByStopValue(int icon) {
    engine::Sprite* pic = engine::Sprite::create(reels::iconFile(m_folder, icon));
    if (m_parent) m_parent->addChild(pic);
    return pic;
}

void CM3SingleReel::setIconVisible(short row, bool visible) {
    std::stable_sort(m_views.begin(), m_views.end(),
                     [](const engine::RefPtr<engine::Sprite>& a, const engine::RefPtr<engine::Sprite>& b) {
                         return a->getPositionY() < b->getPositionY();
                     });
    if (engine::Sprite* view = viewOfRow(row)) view->setVisible(visible);
}
