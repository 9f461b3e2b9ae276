/*
 * Plays a jackpot animation that carries the won amount, then lets the player close the panel. The
 * panel must be on screen before setNumber() is called, because enter() sets up the layer that
 * setNumber() checks for. When the animation has played, onAnimationComplete() reveals the close
 * button, and onClick() reports back to the server and removes the panel. exit() announces the end
 * on the event bus.
 */
#include "Classes/ui/panels/CWinJackpotWin.h"

#include "Classes/common/CGameCommon.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/PanelOpening.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Skeleton.h"
#include "engine/ui/UILayer.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinJackpotWin* s_sharedCWinJackpotWin = nullptr;
}  // namespace

CWinJackpotWin* CWinJackpotWin::getSharedPtr() {
    if (!s_sharedCWinJackpotWin) s_sharedCWinJackpotWin = new CWinJackpotWin();
    return s_sharedCWinJackpotWin;
}

void CWinJackpotWin::destroyInstance() {
    if (!s_sharedCWinJackpotWin) return;
    s_sharedCWinJackpotWin->removeFromParent();
    s_sharedCWinJackpotWin->release();
    s_sharedCWinJackpotWin = nullptr;
}

void CWinJackpotWin::enter() {
    using namespace engine::ui;
    Widget* root = openCenteredPanel(this, m_touchGroup, kTouchPriority, kLayout, "Panel_10", "Jackpot win");
    if (!root) return;
    m_rootPanel = root;
    // Everything in the layout starts hidden so that the animation stands alone;
    // onAnimationComplete() brings closeBtn back.
    for (engine::Node* child : m_rootPanel->getChildren()) child->setVisible(false);
    for (const char* name : {"closeBtn", "collectBtn"}) {
        Widget* b = m_rootPanel->seekByName(name);
        if (!b) continue;
        b->setLocalZOrder(1);
        b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
    }
}

void CWinJackpotWin::setNumber(int amount) {
    if (!m_touchGroup) {
        engine::log("Jackpot win: setNumber before the panel is shown");
        return;
    }
    // A repeated call replaces the running animation instead of stacking a second one.
    if (m_animation) m_animation->removeFromParent();
    m_animation = CSpineAnimation::create(kAnimation, kAtlas, 1.f);
    m_animation->setPosition(CWinDesktop::cameraOffsetX() + 700.f, 370.f);
    m_animation->setName("Jackpot_anim");
    // The amount rides on the frame of the animation's coin slot.
    if (Widget* digits = CGameCommon::sharedGameCommon()->getGoldNumMoney(amount)) {
        digits->setName("Jackpot_amount");
        digits->setPosition(-20.f, 0.f);
        engine::SkeletonAnimation* skeleton = m_animation->getSkeleton();
        // If the skeleton or its slot is missing, the amount is attached to the animation node, so
        // it is still shown but does not follow the slot.
        if (!skeleton || !skeleton->addChildToSlot(kAmountSlot, digits)) {
            engine::log("Jackpot win: no slot %s, the amount sits on the animation", kAmountSlot);
            m_animation->addChild(digits);
        }
    }
    // Registered before the animation starts, so its end cannot be missed.
    m_animation->addCompleteCallFuncN([this](engine::Node*) { onAnimationComplete(); });
    m_animation->setAnimation("animation", false);
    addChild(m_animation, 2);
}

void CWinJackpotWin::onAnimationComplete() {
    // Null when the layout failed to load or the panel has already left the screen.
    if (!m_rootPanel) return;
    if (Widget* close = m_rootPanel->seekByName("closeBtn")) close->setVisible(true);
}

void CWinJackpotWin::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    // Only this button tells the server that the feature is over; any other wired one just removes
    // the panel.
    if (w->getName() == "closeBtn") {
        CMessage msg;
        msg.setCmdId(cmd::out::FeatureOver);
        CMessageSend::sharedMessageSend()->sendMsg(msg);
    }
    removeFromParent();
}

void CWinJackpotWin::exit() {
    // Posted from exit() and not from onClick(), so listeners hear of the end however the panel is
    // taken off screen.
    engine::EventBus::getInstance().post(kCompleteEvent);
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    m_animation = nullptr;
}
