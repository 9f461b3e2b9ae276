/*
 * Plays the wild reward as one timed sequence. registerPanel() gives CMachineShow an opener that
 * adds the shared panel to the parent of the first machine's window; enter() then builds the deck
 * and starts the sequence that calls fire(), turnWild() and finish() in turn. finish() takes the
 * panel off its parent, and exit() drops the widgets so that the next opening builds them afresh.
 */
#include "Classes/bonus/CWinWild.h"

#include "Classes/common/CGameCamera.h"
#include "Classes/machine/show/CMachineShow.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/slots/video/CWinMachines.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widget.h"

namespace {
CWinWild* s_instance = nullptr;
}

CWinWild* CWinWild::sharedPtr() {
    if (!s_instance) s_instance = new CWinWild();
    return s_instance;
}

void CWinWild::destroyInstance() {
    if (!s_instance) return;
    CWinWild* instance = s_instance;
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

void CWinWild::registerPanel() {
    CMachineShow::wildPanelOpener() = [](CMachineShow*) {
        CWinWild* wild = sharedPtr();
        engine::Node* parent = CWinMachineFirst::sharedWinMachineFirst()->getParent();
        // A node can have only one parent, so a panel that is still up is taken down before it is
        // added again.
        if (wild->getParent()) wild->removeFromParent();
        if (parent) {
            parent->addChild(wild);
        } else {
            // No screen to rise over: the cells still turn wild.
            CWinMachineFirst::sharedWinMachineFirst()->showWildAnim();
        }
    };
}

void CWinWild::enter() {
    m_fired = false;
    m_touchGroup = engine::ui::UILayer::create();
    addChild(m_touchGroup.get());
    engine::ui::Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("Wild panel: layout %s could not be loaded", kLayout);
        // An empty layout stands in, so the cannons are still placed and the sequence still
        // reaches turnWild().
        layout = engine::ui::Layout::create();
    }
    m_touchGroup->addWidget(layout);
    m_panel = engine::ui::Helper::seekWidgetByName(layout, kRoot);
    if (!m_panel) m_panel = layout;
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // Centres a panel 1400 wide: a design width of 1600 gives 100, one of 1200 gives -100.
    const float offset = (width - 1400.f) / 2.f;
    m_panel->setPosition(offset, kLowY);
    const std::string c = kCannon;
    // The cannons stand at x 140, 420, 700, 980 and 1260, evenly about the panel's middle at 700.
    for (int k = 0; k < 5; ++k) {
        CSpineAnimation* cannon = CSpineAnimation::create(c + ".json", c + ".atlas", 1.f);
        cannon->setName("wild_cannon_" + std::to_string(k));
        // On the deck, clear of the machine's bottom bar once risen.
        cannon->setPosition(140.f + 280.f * k, kCannonY);
        cannon->setAnimation("stand", false);
        m_panel->addChild(cannon, 2);
        m_cannons.push_back(cannon);
    }
    // Counted from the start, the cannons fire at 1.5 s, the cells turn wild at 2.5 s, the deck
    // sinks from 3.5 s and finish() runs at 4.7 s.
    m_panel->runAction(engine::Sequence::create(
        engine::MoveTo::create(kRiseTime, engine::Vec2(offset, 0.f)), engine::DelayTime::create(1.f),
        engine::CallFunc::create([this] { fire(); }), engine::DelayTime::create(1.f),
        engine::CallFunc::create([this] { turnWild(); }), engine::DelayTime::create(1.f),
        engine::MoveTo::create(kSinkTime, engine::Vec2(offset, kLowY)), engine::CallFunc::create([this] { finish(); })));
}

void CWinWild::fire() {
    m_fired = true;
    for (CSpineAnimation* c : m_cannons) c->setAnimation("animation", false);
}

void CWinWild::turnWild() { CWinMachineFirst::sharedWinMachineFirst()->showWildAnim(); }

void CWinWild::finish() {
    // Taken away on the next frame: this runs inside the panel's own action.
    scheduleOnce(
        [this](float) {
            // Holds a reference until the lambda ends, so the removal cannot drop the last one
            // while this object is still in use.
            engine::RefPtr<CWinWild> keep(this);
            if (getParent()) removeFromParent();
        },
        0.f, "wild_leave");
}

void CWinWild::exit() {
    unscheduleAllCallbacks();
    // These are raw pointers to children of the panel, so the list is emptied before the children
    // go.
    m_cannons.clear();
    m_panel = nullptr;
    removeAllChildren();
    m_touchGroup = nullptr;
    CFreeGame::reset();
}
