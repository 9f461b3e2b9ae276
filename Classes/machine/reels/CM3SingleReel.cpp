/*
 * Spins one reel whose icons fall out of the window and are then dropped back in by engine
 * actions. startReel stores the final icons; each update then lowers the views until stopReel
 * flags a stop, after which one update queues a tagged drop per view and leaves the motion to
 * those actions. Their callbacks count landings in m_finished, and the last one resets the reel
 * and posts the stop event.
 */
#include "Classes/machine/reels/CM3SingleReel.h"

#include "Classes/machine/reels/ReelCommon.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

#include <algorithm>

CM3SingleReel::CM3SingleReel(std::vector<int> strip, std::string folder)
    : m_reel(std::move(strip), std::move(folder)) {}

CM3SingleReel::~CM3SingleReel() {
    // The drop callbacks point at this reel.
    stopDrops();
    m_reel.removeViews();
}

void CM3SingleReel::init(engine::ui::Widget* parent, short n, short c, short w, short h, short xo, short yo) {
    m_parent = parent;
    stopDrops();
    m_reel.layout(parent, n, c, w, h, xo, yo);
}

void CM3SingleReel::stopDrops() {
    for (auto& view : m_reel.views()) view->stopActionByTag(kDropActionTag);
}

void CM3SingleReel::reset() {
    m_reel.resetMotion();
    m_finished = 0;
}

void CM3SingleReel::startReel(const std::vector<uint8_t>& finalIcons) {
    // Drops still in flight must go first, or their callbacks would count as landings of the new
    // spin.
    stopDrops();
    reset();
    m_reel.start();
    m_final = finalIcons;
}

void CM3SingleReel::stopReel() { m_reel.requestStop("CM3SingleReel"); }

void CM3SingleReel::update(float) {
    if (!m_reel.running()) return;
    if (!m_reel.stopping()) {
        m_reel.moveAll(kFallStep);
        return;
    }
    // Later stopping updates return here, so the drops are queued once per stop.
    if (!m_reel.firstStopFrame()) return;
    const auto& views = m_reel.views();
    for (size_t k = 0; k < views.size(); ++k) {
        engine::Sprite* view = views[k].get();
        engine::Vec2 rest = m_reel.rest(static_cast<int>(k));
        view->setVisible(true);
        view->setPosition(rest.x, rest.y + kDropHeight);
        if (k < m_final.size()) view->setTexture(m_reel.iconFile(m_final[k]));
        engine::FiniteTimeAction* drop = engine::EaseBounceInOut::create(engine::MoveTo::create(kDropTime, rest));
        engine::FiniteTimeAction* landed = engine::CallFunc::create([this] { dropLanded(); });
        // View k waits k * 0.1 s before its 0.4 s drop, so with four views the last lands at about
        // 0.7 s.
        engine::Action* action =
            k == 0
                ? static_cast<engine::Action*>(engine::Sequence::create(drop, landed))
                : engine::Sequence::create(engine::DelayTime::create(kDropDelay * static_cast<float>(k)), drop, landed);
        action->setTag(kDropActionTag);
        view->runAction(action);
    }
    engine::EventBus::getInstance().post("single_reel_down", this);
    // Without views no callback would ever come, so the stop is completed here.
    if (views.empty()) dropLanded();
}

void CM3SingleReel::dropLanded() {
    ++m_finished;
    if (m_finished < m_reel.views().size()) return;
    // Resetting before the post lets a listener find the reel idle.
    reset();
    engine::EventBus::getInstance().post("single_reel_stop", this);
}

engine::Sprite* CM3SingleReel::viewOfRow(int row) const {
    // Rows count from the top and views from the bottom: with four views, row 0 is view 3.
    engine::Sprite* view = row < 0 ? nullptr : getIconView((m_reel.count() - 1) - row);
    if (!view) engine::log("CM3SingleReel %d: no row %d", m_reel.column(), row);
    return view;
}

engine::Sprite* CM3SingleReel::getIconNew(int row, int icon) {
    engine::Sprite* view = viewOfRow(row);
    if (view) view->setTexture(m_reel.iconFile(icon));
    return view;
}

// The new sprite is not one of the strip's views, so removeViews leaves it in the parent.
engine::Sprite* CM3SingleReel::getIconByStopValue(int icon) {
    engine::Sprite* pic = engine::Sprite::create(m_reel.iconFile(icon));
    if (m_parent) m_parent->addChild(pic);
    return pic;
}

void CM3SingleReel::setIconVisible(short row, bool visible) {
    auto& views = m_reel.views();
    // Sorting by height makes view index match the bottom-to-top order that viewOfRow assumes. It
    // reorders the reel's own vector, so later index lookups see the new order too.
    std::stable_sort(views.begin(), views.end(),
                     [](const engine::RefPtr<engine::Sprite>& a, const engine::RefPtr<engine::Sprite>& b) {
                         return a->getPositionY() < b->getPositionY();
                     });
    if (engine::Sprite* view = viewOfRow(row)) view->setVisible(visible);
}
