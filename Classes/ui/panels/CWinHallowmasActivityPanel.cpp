/*
 * Shows a pumpkin count and four redeem buttons that are usable according to that count. enter()
 * finds the widgets and redraw() sets them from m_pumpkins. A press sends the reward's index to
 * the server through redeemPumpkin() and leaves the count as it is; a new count comes in through
 * updateNum() or setPumpkins(). exit() clears the widget pointers but not the count, so the next
 * enter() draws the last one stored.
 */
#include "Classes/ui/panels/CWinHallowmasActivityPanel.h"

#include "Classes/common/CGameCommon.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/classic/CWinClassicSlot.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/Log.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinHallowmasActivityPanel* s_shared = nullptr;
// The order matters: the position in this table is the reward index that rewardOpen() judges and
// redeemPumpkin() sends.
const char* const kRewardImages[4] = {"Image_21", "Image_22", "Image_23", "Image_24"};
}  // namespace

CWinHallowmasActivityPanel* CWinHallowmasActivityPanel::getSharedPtr() {
    if (!s_shared) s_shared = new CWinHallowmasActivityPanel();
    return s_shared;
}

void CWinHallowmasActivityPanel::destroyInstance() {
    if (!s_shared) return;
    s_shared->removeFromParent();
    s_shared->release();
    s_shared = nullptr;
}

// With 19 pumpkins nothing is open, with 20 to 99 rewards 0 and 2 are, and from 100 all four; an
// index outside 0 to 3 is closed at any count.
bool CWinHallowmasActivityPanel::rewardOpen(int index, int pumpkins) {
    if (pumpkins >= 100) return index >= 0 && index < 4;
    if (pumpkins >= 20) return index == 0 || index == 2;
    return false;
}

void CWinHallowmasActivityPanel::openPanel() {
    if (getParent()) return;
    CWinDesktop::sharedWinDesktop()->addTipsChild(this);
}

void CWinHallowmasActivityPanel::enter() {
    using namespace engine::ui;
    m_touchGroup = UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    Widget* layout = LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("Pumpkin exchange: layout %s missing", kLayout);
        addChild(m_touchGroup);
        return;
    }
    m_touchGroup->addWidget(layout);
    m_rootPanel = Helper::seekWidgetByName(layout, "Panel_0");
    if (!m_rootPanel) m_rootPanel = layout;
    m_countLabel = m_rootPanel->seekByName("BitmapLabel_18");
    auto listen = [this](Widget* w) {
        if (w) w->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onTouch(s, t); });
    };
    listen(m_rootPanel->seekByName("Button_close"));
    for (size_t k = 0; k < 4; ++k) {
        Widget* image = m_rootPanel->seekByName(kRewardImages[k]);
        // A missing button stays null; redraw() skips it and onTouch() cannot match it, because
        // the sender there is not null.
        m_redeemButtons[k] = image ? image->seekByName("Button_22") : nullptr;
        listen(m_redeemButtons[k]);
    }
    // Drawn before the panel pops in, so that it appears with the right count and buttons.
    redraw();
    CWinDesktop::popIn(this, m_touchGroup, m_rootPanel);
}

void CWinHallowmasActivityPanel::exit() {
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = m_countLabel = nullptr;
    m_redeemButtons = {};
}

void CWinHallowmasActivityPanel::redraw() {
    if (auto* label = dynamic_cast<engine::ui::TextBMFont*>(m_countLabel))
        label->setString(std::to_string(m_pumpkins));
    for (int k = 0; k < 4; ++k) {
        Widget* b = m_redeemButtons[static_cast<size_t>(k)];
        if (!b) continue;
        const bool open = rewardOpen(k, m_pumpkins);
        b->setBright(open);
        b->setTouchEnabled(open);
    }
}

// The egypt screen is told first, whether or not this panel is showing. Off screen the count is
// not stored here, so whoever opens the panel supplies it with setPumpkins().
void CWinHallowmasActivityPanel::updateNum(int pumpkins) {
    CWinSlotEgypt* egypt = CWinSlotEgypt::sharedPtr();
    if (egypt->isRunning()) egypt->updatePumpkin();
    if (!isRunning()) return;
    m_pumpkins = pumpkins;
    redraw();
}

void CWinHallowmasActivityPanel::redeemPumpkin(int index) {
    CMessage m;
    m.setCmdId(cmd::out::SeasonalExchange);
    m.setChar(static_cast<char>(index));
    CMessageSend::sharedMessageSend()->sendMsg(m);
}

void CWinHallowmasActivityPanel::onTouch(engine::Ref* sender, Widget::TouchEventType type) {
    // Reacts to the press itself, not to the release as the news board does.
    if (type != Widget::TouchEventType::BEGAN) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    if (w->getName() == "Button_close") {
        // Returns right after the removal, since exit() empties the button table that the loop
        // below reads.
        removeFromParent();
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (w == m_redeemButtons[static_cast<size_t>(k)]) redeemPumpkin(k);
}
