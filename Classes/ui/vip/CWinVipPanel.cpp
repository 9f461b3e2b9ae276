/*
 * Shows the player's VIP standing in two shared windows: a ladder with one column per level, and a
 * congratulation when the level rises. Opening the ladder builds the columns from CVip's table and
 * then sends a status request; the answer comes back through the CVip listener and sets the reward
 * dots, button faces and points. The dots are also the state behind the buttons, since a reward
 * request goes out only while its dot is visible. Widgets live from enter() to exit(), so replies
 * that arrive while the ladder is closed are dropped. registerVip() must run before the replies,
 * the lobby, the top bar or the desktop can reach these windows.
 */
#include "Classes/ui/vip/CWinVipPanel.h"

#include <string>

#include "Classes/common/CGameCommon.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/PanelOpening.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {

// The command id is the whole request; no fields are added to the message.
void send(short command) {
    CMessage msg;
    msg.setCmdId(command);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
}

std::string number(int v) { return CGameCommon::sharedGameCommon()->getNumberString(v); }

engine::ui::TextBMFont* label(const std::string& text, float x, float y, float scale = 1.f) {
    auto* l = engine::ui::TextBMFont::create(text, CWinVipUnit::kFont);
    l->setPosition(x, y);
    l->setScale(scale);
    return l;
}

// The highlight of the player's own column, by VIP level.
const char* const kOwnHighlight[6] = {"ui/vip/22.png", "ui/vip/26.png", "ui/vip/25.png",
                                      "ui/vip/24.png", "ui/vip/23.png", "ui/vip/27.png"};

}  // namespace

// ---- one column ------------------------------------------------------------

CWinVipUnit* CWinVipUnit::create(const CVipData& data, int vipLevel, bool own) {
    // The autorelease gives up the creating reference, so a unit lives on only if it is added to a
    // parent in the same turn. The level is set before build(), which picks the highlight by it.
    auto* unit = new CWinVipUnit();
    unit->autorelease();
    unit->m_vipLevel = vipLevel;
    unit->setName("VipUnit_" + std::to_string(vipLevel));
    unit->build(data, own);
    return unit;
}

void CWinVipUnit::build(const CVipData& data, bool own) {
    // A zero value, or the text "0", means the level lacks that benefit and is shown as X. A first
    // value of 15 reads "15%", while 0 reads "X" with no percent sign.
    auto orX = [](bool show, const std::string& text) { return show ? text : std::string("X"); };
    const std::string rows[6] = {
        data.getFlag() ? "*" : "X",
        orX(data.getText() != "0", data.getText()),
        orX(data.getValue1() != 0, number(data.getValue1()) + "%"),
        orX(data.getValue2() != 0, number(data.getValue2())),
        orX(data.getValue3() != 0, number(data.getValue3())),
        "$" + number(data.getPointsNeeded()),
    };
    // Positions and scales run parallel to rows, so a new row needs an entry in each of these
    // arrays and in hy below.
    const float ys[6] = {40.f, -13.f, -70.f, -120.f, -174.f, -226.f};
    const float scales[6] = {1.f, 1.f, 1.f, 0.8f, 0.8f, 1.f};
    for (int i = 0; i < 6; ++i) {
        auto* l = label(rows[i], 0.f, ys[i], scales[i]);
        l->setName("VipRow_" + std::to_string(i));
        addChild(l, 1);
    }
    // The level is used as an index into kOwnHighlight, which has six pictures, so kTopLevel must
    // not go above 5 without more of them.
    if (own && m_vipLevel >= 0 && m_vipLevel <= CVip::kTopLevel) {
        const float hy[6] = {40.f, -13.f, -66.f, -119.f, -172.f, -225.f};
        for (float y : hy) {
            auto* h = engine::ui::ImageView::create(kOwnHighlight[m_vipLevel]);
            h->setName("VipHighlight");
            h->setPosition(0.f, y);
            // Order 0 puts the highlight behind the texts, which were added at order 1.
            addChild(h, 0);
        }
    }
}

// ---- the panel ------------------------------------------------------------

namespace {
CWinVipPanel* s_sharedVipPanel = nullptr;
CWinVipLevelUpPanel* s_sharedVipLevelUp = nullptr;
}  // namespace

CWinVipPanel* CWinVipPanel::sharedPtr() {
    // The reference from new is kept here and not autoreleased, so closing the panel leaves the
    // object alive for the next opening.
    if (!s_sharedVipPanel) s_sharedVipPanel = new CWinVipPanel();
    return s_sharedVipPanel;
}

void CWinVipPanel::destroyInstance() {
    if (!s_sharedVipPanel) return;
    s_sharedVipPanel->removeFromParent();
    s_sharedVipPanel->release();
    s_sharedVipPanel = nullptr;
}

void CWinVipPanel::enter() {
    using namespace engine::ui;
    // Builds a fresh widget tree for each showing. Without the layout an empty touch group is hung
    // in and m_rootPanel stays null, which turns the later updates into no-ops.
    m_touchGroup = UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    Widget* layout = LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("VIP: layout %s missing", kLayout);
        addChild(m_touchGroup);
        return;
    }
    m_touchGroup->addWidget(layout);
    m_rootPanel = Helper::seekWidgetByName(layout, "vipPanel");
    if (!m_rootPanel) m_rootPanel = layout;
    m_dailyButton = m_rootPanel->seekByName("dailyBtn");
    m_levelUpButton = m_rootPanel->seekByName("levelUpBtn");
    // Both buttons have a child of the same name, so each dot is looked up under its own button
    // and not from the root.
    m_dailyDot = m_dailyButton ? m_dailyButton->seekByName("tanImg") : nullptr;
    m_levelUpDot = m_levelUpButton ? m_levelUpButton->seekByName("tanImg") : nullptr;
    // Hidden until the status reply arrives; until then a press on either reward button does
    // nothing.
    for (Widget* dot : {m_dailyDot, m_levelUpDot})
        if (dot) dot->setVisible(false);
    for (const char* name : {"closeBtn", "dailyBtn", "levelUpBtn"}) {
        if (Widget* b = m_rootPanel->seekByName(name)) {
            b->setTouchEnabled(true);
            b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
        }
    }
    CWinDesktop::popIn(this, m_touchGroup, m_rootPanel);
    // Comes last because the columns hang on m_rootPanel, which has to be found first.
    setDatas(CVip::sharedVip()->getVipList());
}

void CWinVipPanel::exit() {
    // The members are plain pointers into the removed tree, so they are all cleared with it. The
    // null m_rootPanel also stops setDatas() and the update methods.
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = m_dailyButton = m_levelUpButton = m_dailyDot = m_levelUpDot = nullptr;
    m_pointsNode = nullptr;
    m_units.clear();
}

void CWinVipPanel::setDatas(const std::vector<CVipData>& list) {
    if (!m_rootPanel) return;
    for (CWinVipUnit* u : m_units) u->removeFromParent();
    m_units.clear();
    const int own = CPlayer::sharedPlayer()->getVipLevel();
    for (size_t i = 0; i < list.size(); ++i) {
        // The position in the table is the VIP level, so the list must be ordered from level 0
        // upwards.
        const int level = static_cast<int>(i);
        CWinVipUnit* unit = CWinVipUnit::create(list[i], level, level == own);
        // Columns stand 115 apart: level 0 at x 500, level 3 at 845.
        unit->setPosition(500.f + 115.f * static_cast<float>(i), 525.f);
        m_rootPanel->addChild(unit, 2);
        m_units.push_back(unit);
    }
    // Asked for after the columns stand; the reply reaches updatePanel() through the status
    // listener set in registerVip().
    send(cmd::out::VipList);
}

void CWinVipPanel::setFace(Widget* button, const char* picture) {
    // The cast yields null for a missing button as well as for another widget type, so callers
    // need not check.
    if (auto* b = dynamic_cast<engine::ui::Button*>(button)) b->loadTextureNormal(picture);
}

void CWinVipPanel::updatePanel(int points, bool dailyReady, bool levelUpReady) {
    // The listener calls this whether or not the panel is open, and may even create it just for
    // the call.
    if (!isRunning() || !m_rootPanel) return;
    if (m_dailyDot) m_dailyDot->setVisible(dailyReady);
    if (m_levelUpDot) m_levelUpDot->setVisible(levelUpReady);
    setFace(m_dailyButton, dailyReady ? "ui/vip/2.png" : "ui/vip/7.png");
    setFace(m_levelUpButton, levelUpReady ? "ui/vip/3.png" : "ui/vip/8.png");
    const int level = CPlayer::sharedPlayer()->getVipLevel();
    // The top level has no next row; the 0 passed on then tells updateGold() to leave out the next
    // threshold.
    const CVipData* next = level < CVip::kTopLevel ? CVip::sharedVip()->getVipData(level + 1) : nullptr;
    updateGold(points, next ? next->getPointsNeeded() : 0, level);
}

void CWinVipPanel::updateGold(int points, int next, int level) {
    if (!isRunning() || !m_rootPanel) return;
    // The labels and badges share one node, so removing it clears the previous drawing before the
    // new one.
    if (m_pointsNode) m_pointsNode->removeFromParent();
    m_pointsNode = engine::Node::create();
    m_pointsNode->setName("VipPoints");
    m_rootPanel->addChild(m_pointsNode, 1);
    auto* have = label("$" + number(points), 660.f, 225.f);
    have->setName("VipPoints_have");
    // Anchored at its right edge, so longer amounts grow to the left; the threshold label is
    // anchored left and grows the other way.
    have->setAnchorPoint(engine::Vec2(1.f, 0.5f));
    m_pointsNode->addChild(have);
    auto badge = [&](int picture, float x) {
        auto* b = engine::ui::ImageView::create("ui/vip/" + std::to_string(picture) + ".png");
        b->setName("VipBadge_" + std::to_string(picture));
        b->setPosition(x, 205.f);
        m_pointsNode->addChild(b, 1);
    };
    // Badge pictures start at 9 for level 0. A player at level 2 gets 11.png here and 12.png for
    // the next level.
    badge(level + 9, 450.f);
    // Also keeps the division below from meeting a zero threshold.
    if (next > 0) {
        auto* need = label("$" + number(next), 700.f, 225.f);
        need->setName("VipPoints_next");
        need->setAnchorPoint(engine::Vec2(0.f, 0.5f));
        m_pointsNode->addChild(need);
        badge(level + 10, 930.f);
        if (auto* bar = dynamic_cast<engine::ui::LoadingBar*>(m_rootPanel->seekByName("ProgressBar"))) {
            // Widened before multiplying, since 30,000,000 points times 100 no longer fits a
            // 32-bit int. 750 points of 2,000 give 37, the fraction being cut; more points than
            // the threshold stay at 100.
            const long long percent = static_cast<long long>(points) * 100 / next;
            bar->setPercent(static_cast<float>(percent > 100 ? 100 : percent));
        }
    }
}

void CWinVipPanel::setDailyRewardBtnVisible(bool collected) {
    if (!isRunning() || !m_rootPanel) return;
    // onClick() goes by the dot, so a reply of false makes the daily button answer presses again.
    if (m_dailyDot) m_dailyDot->setVisible(!collected);
    setFace(m_dailyButton, "ui/vip/7.png");
}

void CWinVipPanel::setVipLevelUpBtnVisible(bool collected) {
    if (!isRunning() || !m_rootPanel) return;
    if (m_levelUpDot) m_levelUpDot->setVisible(!collected);
    setFace(m_levelUpButton, "ui/vip/8.png");
}

void CWinVipPanel::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const std::string& name = w->getName();
    if (name == "closeBtn") {
        // The shared reference keeps the panel itself alive, but exit() drops its widgets, so
        // nothing after this call should use w or name.
        removeFromParent();
    } else if (name == "dailyBtn" && m_dailyDot && m_dailyDot->isVisible()) {
        send(cmd::out::VipDailyReward);
        // Hidden at once without waiting for the reply, so a second tap does not send the request
        // again.
        m_dailyDot->setVisible(false);
        setFace(m_dailyButton, "ui/vip/7.png");
    } else if (name == "levelUpBtn" && m_levelUpDot && m_levelUpDot->isVisible()) {
        send(cmd::out::VipLevelUpReward);
        m_levelUpDot->setVisible(false);
        setFace(m_levelUpButton, "ui/vip/8.png");
    }
}

// ---- VIP level up ----------------------------------------------------------

CWinVipLevelUpPanel* CWinVipLevelUpPanel::sharedPtr() {
    if (!s_sharedVipLevelUp) s_sharedVipLevelUp = new CWinVipLevelUpPanel();
    return s_sharedVipLevelUp;
}

void CWinVipLevelUpPanel::destroyInstance() {
    if (!s_sharedVipLevelUp) return;
    s_sharedVipLevelUp->removeFromParent();
    s_sharedVipLevelUp->release();
    s_sharedVipLevelUp = nullptr;
}

void CWinVipLevelUpPanel::enter() {
    using namespace engine::ui;
    // The level text is written once here, so setLevel() has to be called before the panel is
    // shown.
    Widget* root = openCenteredPanel(this, m_touchGroup, kTouchPriority, kLayout, "Panel_0", "VIP");
    if (!root) return;
    m_rootPanel = root;
    Widget* inner = m_rootPanel->seekByName("Panel_1");
    if (inner) {
        // Held disabled while the entry animation plays; onAnimationComplete() enables it again.
        inner->setEnabled(false);
        if (auto* level = dynamic_cast<TextBMFont*>(inner->seekByName("BitmapLabel_2")))
            level->setString(std::to_string(m_level));
        if (Widget* close = inner->seekByName("Button_close")) {
            // Closes as soon as it is pressed.
            close->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType t) {
                if (t == Widget::TouchEventType::BEGAN) removeFromParent();
            });
        }
    }
    if (Widget* holder = m_rootPanel->seekByName("Panel_anim")) {
        const std::string json = kAnimation;
        // Cutting the five characters of ".json" turns skeleton.json into skeleton.atlas, so
        // kAnimation must keep that ending.
        CSpineAnimation* anim = CSpineAnimation::create(json, json.substr(0, json.size() - 5) + ".atlas", 1.f);
        anim->setName("VipLevelUp_anim");
        anim->addCompleteCallFuncN([this](engine::Node*) { onAnimationComplete(); });
        anim->setAnimation("animation", false);
        holder->addChild(anim);
    } else {
        // With no place for the animation no completion would ever come, and the inner panel would
        // stay disabled.
        onAnimationComplete();
    }
}

void CWinVipLevelUpPanel::onAnimationComplete() {
    // Does nothing once exit() has cleared the root.
    if (!m_rootPanel) return;
    if (Widget* inner = m_rootPanel->seekByName("Panel_1")) inner->setEnabled(true);
}

void CWinVipLevelUpPanel::exit() {
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
}

// ---- wiring ----------------------------------------------------------------

void registerVip() {
    // The callbacks fetch the shared windows at the moment of each call and hold no pointers, so
    // they keep working after a destroyInstance().
    CVip::Listener& l = CVip::sharedVip()->listener();
    l.levelUp = [](int) {
        // The new level passed in is not used here; the congratulation gets its level through the
        // desktop's upgrade hook below.
        CWinMenuTop::sharedWinMenuTop()->updateVip();
        CWinGameMain::sharedWinGameMain()->showVip();
    };
    l.status = [](int points, bool daily, bool levelUp) { CWinVipPanel::sharedPtr()->updatePanel(points, daily, levelUp); };
    l.dailyCollected = [](bool collected) { CWinVipPanel::sharedPtr()->setDailyRewardBtnVisible(collected); };
    l.levelUpCollected = [](bool collected) { CWinVipPanel::sharedPtr()->setVipLevelUpBtnVisible(collected); };
    l.dotChanged = [] {
        CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
        if (lobby->isRunning()) lobby->updateVipTan();
    };
    CWinDesktop::setVipUpgradePanel([](int level) -> engine::Node* {
        CWinVipLevelUpPanel* panel = CWinVipLevelUpPanel::sharedPtr();
        // Set before the panel is handed over, because enter() prints it.
        panel->setLevel(level);
        return panel;
    });
    // The lobby and the top bar receive the same shared panel, so it can hang in just one place at
    // a time.
    auto panel = []() -> engine::Node* { return CWinVipPanel::sharedPtr(); };
    CWinGameMain::hooks().vipPanel = panel;
    CWinGameMain::hooks().vipHasReward = [] { return CVip::sharedVip()->getVipDot(); };
    CWinMenuTop::hooks().vipPanel = panel;
}
