/*
 * Shows the seven-day run for the day given by receiveMsg() and sends a single collect request
 * when the player taps. The day has to be set before the panel is shown, since enter() loads the
 * layout and marks the days from it once. exit() drops the whole layout, so each opening starts
 * from fresh pictures, while the shared panel object and its day stay.
 */
#include "Classes/ui/bonus/CWinDailyBonusPanel.h"

#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/PanelOpening.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"
#include "engine/ui/UILayer.h"

#include <cmath>
#include <string>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinDailyBonusPanel* s_shared = nullptr;

// A layout without the wanted spot only loses its animation; the panel still opens.
void playOnce(Widget* parent, const std::string& json, float x, float y) {
    if (!parent) return;
    CSpineAnimation* anim = CSpineAnimation::create(json, json.substr(0, json.size() - 5) + ".atlas", 1.f);
    anim->setPosition(x, y);
    anim->setAnimation("animation", false);
    parent->addChild(anim);
}
}  // namespace

CWinDailyBonusPanel* CWinDailyBonusPanel::sharedPtr() {
    // The reference from new is kept here, so removing the panel from its parent does not destroy
    // it.
    if (!s_shared) s_shared = new CWinDailyBonusPanel();
    return s_shared;
}

void CWinDailyBonusPanel::destroyInstance() {
    if (!s_shared) return;
    s_shared->removeFromParent();
    s_shared->release();
    s_shared = nullptr;
}

void CWinDailyBonusPanel::receiveMsg(char day) {
    // The server keeps the day in 1-7; anything else would mark nothing as today.
    if (day < 1 || day > 7) {
        engine::log("Daily bonus: day %d outside the run, shown as day 1", day);
        day = 1;
    }
    m_day = day;
}

void CWinDailyBonusPanel::enter() {
    using namespace engine::ui;
    // The panel object is reused, so the mark of the previous collect is cleared, or the buttons
    // would stay dead.
    m_sent = false;
    Widget* root = openCenteredPanel(this, m_touchGroup, kTouchPriority, kLayout, "Panel_20", "Daily bonus");
    if (!root) return;
    m_rootPanel = root;

    Widget* back = m_rootPanel->seekByName("Panel_anim_back");
    playOnce(back, "anim/effect/meirijianglihou0729001/skeleton.json", 720, 370);
    playOnce(back, "anim/effect/meirijiangliqiandai0729001/skeleton.json", 465, 430);
    playOnce(m_rootPanel->seekByName("Panel_anim_front"), "anim/effect/meirijiangliwenzi0729001/skeleton.json", 700,
             700);

    for (int k = 1; k <= 7; ++k) {
        auto* day = dynamic_cast<ImageView*>(m_rootPanel->seekByName("Image_day" + std::to_string(k)));
        if (!day) continue;
        // With m_day 3, days 1 and 2 get the disabled picture and the collected mark, day 3 the
        // picture and glow of today, and days 4 to 7 keep the layout's own picture.
        if (k < m_day) day->loadTexture("ui/daily_bonus/btnDis.png");
        else if (k == m_day) day->loadTexture("ui/daily_bonus/btn2.png");
        // The collected mark and today's glow of the layout follow the picture.
        if (Widget* done = day->seekByName("Image_done")) done->setVisible(k < m_day);
        if (Widget* today = day->seekByName("Image_today")) today->setVisible(k == m_day);
    }
    for (const char* name : {"Button_collect", "Button_close"}) {
        if (Widget* b = m_rootPanel->seekByName(name)) {
            b->setTouchEnabled(true);
            b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
        }
    }
}

void CWinDailyBonusPanel::exit() {
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
}

void CWinDailyBonusPanel::onClick(engine::Ref*, Widget::TouchEventType type) {
    // The mark is set before sending, so a second tap, on the same or the other button, cannot
    // send the request again.
    if (type != Widget::TouchEventType::ENDED || m_sent) return;
    // Either button collects: the bonus is never lost by closing.
    m_sent = true;
    CMessage msg;
    msg.setCmdId(cmd::out::DailyBonus);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
    removeFromParent();
}
