/*
 * Runs the bar at the top of the lobby and the machines: gold, gems, level, experience and the
 * buttons. enter() loads the layout, fills it from CPlayer and then subscribes to events and to
 * the frame update; exit() undoes this. The gold, gem and level events act as signals, and their
 * handlers read the values from CPlayer again. Rising gold is counted up frame by frame in
 * update(), and updateDisplay() arranges the bar by screen type and width. Clicks meet in
 * onClick(), which gets its panels from hooks().
 */
#include "Classes/ui/topmenu/CWinMenuTop.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CCommonConfig.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/common/ColorUtil.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/media/ProgressTimer.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

#include <algorithm>
#include <climits>

using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::TextAtlas;
using engine::ui::TextBMFont;
using engine::ui::Widget;

namespace {

const char* const kLevelEffectJson = "anim/effect/dianjitexiao0625001/skeleton.json";
const char* const kLevelNumberJson = "anim/effect/jingyan0805001/skeleton.json";
const char* const kChestJson = "anim/effect/baoxiang1010001/skeleton.json";
const char* const kVaultJson = "anim/effect/yaochi1029/skeleton.json";
const char* const kVaultEffectJson = "anim/effect/yaochishan1029/skeleton.json";
const char* const kExpPicture = "ui/menu_top/exp.png";
const char* const kIconBg = "ui/menu_top/chestBg.png";
// exit() unsubscribes by this list, so an event observed in enter() must also be named here or its
// callback would stay on the bus.
const char* const kObserved[] = {CWinMenuTop::kGoldEvent, CWinMenuTop::kGemEvent, CWinMenuTop::kLevelEvent,
                                 CWinMenuTop::kTypeChangeEvent, CWinMenuTop::kSpiningEvent};

// The atlas path is made by cutting the five characters of ".json" and adding ".atlas", so the
// path must end in ".json" and the atlas must lie beside it.
CSpineAnimation* makeAnimation(const char* json, float x, float y) {
    std::string j = json;
    CSpineAnimation* anim = CSpineAnimation::create(j, j.substr(0, j.size() - 5) + ".atlas", 1.f);
    anim->setPosition(x, y);
    return anim;
}

// Takes either label type and ignores null or any other widget, so callers can pass the result of
// seek() unchecked.
void setLabel(Widget* w, const std::string& text) {
    if (auto* bm = dynamic_cast<TextBMFont*>(w)) {
        bm->setString(text);
    } else if (auto* atlas = dynamic_cast<TextAtlas*>(w)) {
        atlas->setString(text);
    }
}

std::string commas(int value) {
    std::string s;
    CGameCommon::sharedGameCommon()->intToCommaString(value, &s);
    return s;
}

std::string money(int value) {
    std::string s;
    CGameCommon::sharedGameCommon()->intToMoneyString(value, &s);
    return s;
}

// Centres the 1400-wide layout on the screen: 0 at width 1400, -132 at width 1136. The root panel
// is placed at this x, so inside it the left screen edge is at -offsetX() and the right one at
// visibleWidth() - offsetX().
float offsetX() {
    return (CWinDesktop::visibleWidth() - 1400.f) / 2.f;
}

int nodeType() {
    return CWinDesktop::sharedWinDesktop()->getCurrentWinNodeType();
}

}  // namespace

namespace {
CWinMenuTop* s_sharedCWinMenuTop = nullptr;
}  // namespace

CWinMenuTop* CWinMenuTop::sharedWinMenuTop() {
    // Lives for the whole program; the desktop adds and removes it.
    if (!s_sharedCWinMenuTop) s_sharedCWinMenuTop = new CWinMenuTop();
    return s_sharedCWinMenuTop;
}

void CWinMenuTop::destroyInstance() {
    if (!s_sharedCWinMenuTop) return;
    s_sharedCWinMenuTop->removeFromParent();
    s_sharedCWinMenuTop->release();
    s_sharedCWinMenuTop = nullptr;
}

// Built on first use, so hooks can be filled before the menu itself exists.
MenuTopHooks& CWinMenuTop::hooks() {
    static MenuTopHooks h;
    return h;
}

void CWinMenuTop::registerMenuTop() {
    CWinDesktop::setMenuWindow(MENU_TYPE_TOP, [] { return sharedWinMenuTop(); });
    // The second half of the lobby case in updateGold(): the number starts to climb when the
    // desktop reports that its coin effect has finished.
    CWinDesktop::setGoldEffectFinishedHook([] { sharedWinMenuTop()->playGoldNumAction(true); });
}

// The gap is taken in 64 bits because the difference of two ints can overflow an int. The floor of
// 1 keeps a gap smaller than kCountFrames from giving a step of 0, with which the count would
// never end. A remainder lost in the division is caught by the clamp in update().
int CWinMenuTop::countStep(int shown, int target) {
    const long long gap = static_cast<long long>(target) - shown;
    return static_cast<int>(std::max(1LL, gap / kCountFrames));
}

float CWinMenuTop::expPercent(int current, int total) {
    // A total of 0 from the server would divide by zero.
    if (current <= 0 || total <= 0) return 0.f;
    // Divided as double, since an int division would give 0 for any unfinished level. 50 of 200
    // gives 25; 300 of 200 gives 150 and is cut to 100.
    return std::min(100.f, static_cast<float>(static_cast<double>(current) / total * 100.0));
}

// Gives null while no layout is loaded, so the update methods can run off screen as long as they
// accept a null widget.
Widget* CWinMenuTop::seek(const std::string& name) const {
    return m_rootPanel ? Helper::seekWidgetByName(m_rootPanel, name) : nullptr;
}

void CWinMenuTop::wire(Widget* w) {
    if (!w) return;
    w->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
}

// With the shown gold at 0, the updateGold() call in enter() sees a rise whenever the player has
// gold, so the number climbs anew each time the bar enters a lobby or machine.
void CWinMenuTop::reset() {
    m_shownGold = 0;
    m_targetGold = 0;
    m_goldStep = 0;
    m_counting = false;
}

void CWinMenuTop::enter() {
    reset();
    m_expTipTimer = 0.f;
    m_touchGroup = engine::ui::UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    Widget* root = engine::ui::LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!root) {
        engine::log("Top menu: layout %s could not be loaded", kLayout);
        // Leaves before any event is observed or the update is scheduled, so a bar without a
        // layout stays idle.
        m_touchGroup = nullptr;
        return;
    }
    m_touchGroup->addWidget(root);
    m_rootPanel = Helper::seekWidgetByName(root, "Panel_20");
    if (!m_rootPanel) m_rootPanel = root;
    addChild(m_touchGroup.get());

    const float w = CWinDesktop::visibleWidth();
    const float o = offsetX();
    m_rootPanel->setPosition(o, 780.f - m_rootPanel->getContentSize().height);
    m_rootPanel->setTouchEnabled(false);

    // Positions are measured from the screen edges. At width 1136 the offset is -132, so x is 1136
    // + 132 - 36 = 1232 in the panel, which is 1100 on screen, 36 from the right edge.
    if (Widget* set = seek("Image_set")) set->setPositionX(w - o - 36.f);
    if (Widget* lobby = seek("Image_lobby")) lobby->setPositionX(58.f - o);
    if (Widget* vip = seek("Button_vip")) vip->setPositionX(w - o - 128.f);
    for (const char* name : {"Button_set", "Button_lobby", "Button_vip"}) wire(seek(name));

    if (Widget* expBg = seek("Image_exp_bg")) {
        m_expBar = engine::ProgressTimer::create(engine::Sprite::create(kExpPicture));
        m_expBar->setType(engine::ProgressTimer::Type::BAR);
        m_expBar->setPosition(0, 0);
        m_expBar->setAnchorPoint(engine::Vec2(0, 0));
        // A midpoint at the bottom and a change rate along y alone make the bar fill upward.
        m_expBar->setMidpoint(engine::Vec2(0, 0));
        m_expBar->setBarChangeRate(engine::Vec2(0, 1));
        m_expBar->setPercentage(0.f);
        expBg->addChild(m_expBar);
        m_levelEffect = makeAnimation(kLevelEffectJson, 0, 0);
        m_levelEffect->setVisible(false);
        expBg->addChild(m_levelEffect);
        expBg->setTouchEnabled(true);
        wire(expBg);
    }
    const std::string logo = CCommonConfig::sharedCommonConfig()->getString("logoPath");
    if (auto* image = dynamic_cast<ImageView*>(seek("Image_logo"))) {
        // With no path configured the picture from the layout stays.
        if (!logo.empty()) image->loadTexture(logo);
    }

    updateVip();
    if (Widget* tip = seek("Image_exp")) tip->setPosition(kTipX, kTipClosedY);
    if (Widget* level = seek("AtlasLabel_level")) {
        m_levelNumberEffect = makeAnimation(kLevelNumberJson, 0, -10);
        m_levelNumberEffect->setVisible(false);
        level->addChild(m_levelNumberEffect);
    }
    addIcons();

    updateGold(nullptr);
    updateGem(nullptr);
    // A non-null argument asks for a plain refresh; null would also play the level effects.
    updateLevel(this);
    // Fetched before updateDisplay(), which places it.
    if (hooks().rewardBalanceBar) m_rewardBar = hooks().rewardBalanceBar();
    else engine::log("Top menu: no reward balance bar registered");
    if (m_rewardBar) m_touchGroup->addChild(m_rewardBar);
    updateDisplay(nullptr);

    // Subscribed after the first fill, when the widgets and effects that the handlers use are in
    // place.
    auto& bus = engine::EventBus::getInstance();
    bus.observe(this, kGoldEvent, [this](engine::Ref* obj) { updateGold(obj); });
    bus.observe(this, kGemEvent, [this](engine::Ref* obj) { updateGem(obj); });
    bus.observe(this, kLevelEvent, [this](engine::Ref* obj) { updateLevel(obj); });
    bus.observe(this, kTypeChangeEvent, [this](engine::Ref* obj) { updateDisplay(obj); });
    bus.observe(this, kSpiningEvent, [this](engine::Ref* obj) { machineSpiningHandler(obj); });
    scheduleUpdate();
}

// Builds the two icons that are not in the layout file. The coordinates are just starting values,
// as updateDisplay() moves both icons; their names are what seek() and onClick() go by.
void CWinMenuTop::addIcons() {
    ImageView* chest = ImageView::create(kIconBg);
    chest->setName("Image_chest");
    chest->setPosition(1060.f, 72.f);
    chest->setTouchEnabled(true);
    wire(chest);
    CSpineAnimation* chestAnim = makeAnimation(kChestJson, -1, 0);
    chestAnim->setAnimation("animation", false);
    chestAnim->setIntervalPlay(2.f, false);
    chest->addChild(chestAnim);
    ImageView* lucky = ImageView::create("ui/menu_top/lucky.png");
    lucky->setPosition(0, -13);
    chest->addChild(lucky);
    m_rootPanel->addChild(chest);

    ImageView* vault = ImageView::create(kIconBg);
    vault->setName("Image_treasure_library");
    vault->setPosition(960.f, 72.f);
    vault->setTouchEnabled(true);
    wire(vault);
    CSpineAnimation* vaultAnim = makeAnimation(kVaultJson, -1, 6);
    vaultAnim->setAnimation("animation", true);
    vault->addChild(vaultAnim);
    m_treasureEffect = makeAnimation(kVaultEffectJson, 0, 0);
    m_treasureEffect->setVisible(false);
    vault->addChild(m_treasureEffect);
    ImageView* label = ImageView::create("ui/menu_top/vault.png");
    label->setPosition(0, -13);
    vault->addChild(label);
    m_rootPanel->addChild(vault);
}

void CWinMenuTop::exit() {
    m_frameCount = 0;
    auto& bus = engine::EventBus::getInstance();
    for (const char* e : kObserved) bus.unobserve(this, e);
    unscheduleUpdate();
    removeAllChildren();
    // These point at nodes that were just removed, so they must not outlive them; seek() and the
    // null checks elsewhere depend on this.
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    m_expBar = nullptr;
    m_levelEffect = m_levelNumberEffect = m_treasureEffect = nullptr;
    m_rewardBar = nullptr;
    m_counting = false;
}

void CWinMenuTop::showGold(int value) {
    setLabel(seek("BitmapLabel_gold"), commas(value));
}

// A rise in the lobby starts the coin effect and leaves the number alone until the effect ends; a
// rise in a machine counts up at once. A fall, no change or any other screen type jumps straight
// to the value: from 500 shown, a target of 800 is counted to, while 300 is displayed immediately.
void CWinMenuTop::updateGold(engine::Ref*) {
    m_targetGold = CPlayer::sharedPlayer()->getGold();
    const int type = nodeType();
    if (type == CWinDesktop::NODE_LOBBY && m_shownGold < m_targetGold) {
        // The desktop's coin shower starts the count-up when it lands.
        CWinDesktop::sharedWinDesktop()->playGetGoldEffect();
        CAudioManager::sharedPtr()->playLobbyGetGold();
    } else if (type == CWinDesktop::NODE_MACHINE && m_shownGold < m_targetGold) {
        playGoldNumAction(true);
    } else {
        playGoldNumAction(false);
        showGold(m_targetGold);
    }
}

// With false it stops the count and takes over the target without touching the label, so the
// caller redraws it. With true it does nothing unless there is a rise; a new target during a count
// gets a new step from the number now shown.
void CWinMenuTop::playGoldNumAction(bool start) {
    if (!start) {
        m_shownGold = m_targetGold;
        m_goldStep = 0;
        m_counting = false;
        return;
    }
    if (m_shownGold < m_targetGold) {
        m_goldStep = countStep(m_shownGold, m_targetGold);
        m_counting = true;
    }
}

void CWinMenuTop::updateGem(engine::Ref*) {
    setLabel(seek("BitmapLabel_gem"), commas(CPlayer::sharedPlayer()->getGem()));
}

void CWinMenuTop::updateLevel(engine::Ref* obj) {
    CPlayer* p = CPlayer::sharedPlayer();
    setLabel(seek("AtlasLabel_level"), std::to_string(p->getLevel()));
    const int current = p->getCurrentExp();
    const int total = p->getTotalExp();
    if (m_expBar) m_expBar->setPercentage(expPercent(current, total));
    // Experience beyond the total shows as 0 needed, not as a negative number.
    setLabel(seek("BitmapLabel_need"), commas(std::max(0, total - current)));
    setLabel(seek("BitmapLabel_39"), money(p->getLevel() * 2500));
    const std::vector<int> bets = p->getTotalBet();
    // max_element on an empty list returns its end, which must not be read, so no bets gives 0.
    setLabel(seek("BitmapLabel_38"), money(bets.empty() ? 0 : *std::max_element(bets.begin(), bets.end())));
    setLabel(seek("BitmapLabel_40"), std::to_string(p->getMaxAutoSpin()));
    // The argument serves only as a switch here: null, as from an event sent without an object,
    // goes on to the effects.
    if (obj) return;
    for (CSpineAnimation* effect : {m_levelEffect, m_levelNumberEffect}) {
        if (!effect) continue;
        effect->setAnimation("animation", false);
        effect->setVisible(m_isSpinning);
    }
}

// Switches the bar between its lobby and machine forms. It looks up the widgets each time and can
// be called again at any moment while the layout is loaded.
void CWinMenuTop::updateDisplay(engine::Ref*) {
    if (!m_rootPanel) return;
    const float w = CWinDesktop::visibleWidth();
    const float o = offsetX();
    const bool lobby = nodeType() == CWinDesktop::NODE_LOBBY;
    Widget* chest = seek("Image_chest");
    Widget* vault = seek("Image_treasure_library");
    auto place = [](Widget* icon, float x, float y) {
        if (icon) icon->setPosition(x, y);
    };
    if (Widget* bg = seek("Image_main_bg")) bg->setVisible(lobby);
    if (Widget* bg = seek("Image_machine_bg")) bg->setVisible(!lobby);
    if (Widget* image = seek("Image_lobby")) image->setEnabled(!lobby);
    if (Widget* button = seek("Button_lobby")) button->setTouchEnabled(!lobby && lobbyAllowed());
    if (Widget* logo = seek("Image_logo")) logo->setVisible(!lobby && w > 1200.f);
    if (Widget* vip = seek("Button_vip")) {
        vip->setVisible(!lobby);
        vip->setTouchEnabled(!lobby && !m_isSpinning);
    }
    if (lobby) {
        // offsetX() + 1400 is the same point as visibleWidth() - offsetX(), the right screen edge,
        // so the chest sits 115 from it at any width.
        place(chest, o + 1400.f - 115.f, 72.f);
        if (w > 1109.f) place(vault, w - o - 197.f, 72.f);
        else place(vault, w - o - 39.f, 0.f);
        if (m_rewardBar) m_rewardBar->setPosition(0, 0);
    } else {
        // The machine bar has three forms. Above 1299 both icons stay in the row at height 72;
        // from there down to just above 1129 the vault drops below the bar; at 1129 or less both
        // hang at the right edge, one under the other. At width 1136 the chest is at 1058, 72 and
        // the vault at 1229, -120.
        if (w > 1129.f) {
            place(chest, w - o - 210.f, 72.f);
            if (w > 1299.f) place(vault, w - o - 292.f, 72.f);
            else place(vault, w - o - 39.f, -120.f);
        } else {
            place(chest, w - o - 39.f, -120.f);
            place(vault, w - o - 39.f, -200.f);
        }
        // No offset here: the reward bar is a child of the touch layer and not of the shifted root
        // panel.
        if (m_rewardBar) m_rewardBar->setPosition(w - 120.f, -70.f);
    }
}

void CWinMenuTop::updateVip() {
    Widget* vip = seek("Button_vip");
    auto* image = dynamic_cast<ImageView*>(vip ? vip->seekByName("Image_vip") : nullptr);
    // The level is part of the file name, so level 3 loads vip3.png and each level in use needs
    // its own picture.
    if (image) image->loadTexture("ui/menu_top/vip" + std::to_string(CPlayer::sharedPlayer()->getVipLevel()) + ".png");
}

void CWinMenuTop::playTreasureEffect() {
    if (!isRunning() || !m_treasureEffect) return;
    m_treasureEffect->setVisible(true);
    m_treasureEffect->setAnimation("animation", false);
}

// A missing bonus-game hook counts as no bonus game, so the button still works without it.
bool CWinMenuTop::lobbyAllowed() const {
    if (m_isSpinning) return false;
    if (nodeType() != CWinDesktop::NODE_MACHINE) return false;
    return !(hooks().bonusGameOnScreen && hooks().bonusGameOnScreen());
}

void CWinMenuTop::setControlLook(Widget* w, bool usable) {
    if (!w) return;
    if (usable) ColorUtil::removeGray(w);
    else ColorUtil::addGray(w);
}

// Called from update() at intervals because the opening of a bonus game is not among the observed
// events.
void CWinMenuTop::refreshLobbyButton() {
    const bool allowed = lobbyAllowed();
    Widget* button = seek("Button_lobby");
    if (button) button->setTouchEnabled(allowed);
    setControlLook(button, allowed);
    setControlLook(seek("Image_lobby"), allowed);
}

void CWinMenuTop::machineSpiningHandler(engine::Ref* obj) {
    auto* flag = dynamic_cast<engine::Bool*>(obj);
    // Null or an object that is not a Bool counts as not spinning. The lobby button is not handled
    // here and follows at the next periodic refresh.
    m_isSpinning = flag && flag->getValue();
    Widget* set = seek("Button_set");
    Widget* vip = seek("Button_vip");
    if (set) set->setTouchEnabled(!m_isSpinning);
    // Uses the same condition as updateDisplay(), so the two handlers agree whichever runs last.
    if (vip) vip->setTouchEnabled(!m_isSpinning && nodeType() != CWinDesktop::NODE_LOBBY);
    setControlLook(set, !m_isSpinning);
    setControlLook(vip, !m_isSpinning);
    setControlLook(vip ? vip->seekByName("Image_vip") : nullptr, !m_isSpinning);
}

void CWinMenuTop::update(float dt) {
    ++m_frameCount;
    if (m_frameCount % kLobbyCheckEveryFrames == 0) refreshLobbyButton();

    if (Widget* tip = seek("Image_exp")) {
        // The exact comparison is meant: it holds while the tip rests fully open, so the time
        // spent sliding is not counted.
        if (tip->getPositionY() == kTipOpenY) {
            m_expTipTimer += dt;
            if (m_expTipTimer > kTipSeconds) {
                tip->runAction(engine::MoveTo::create(0.3f, engine::Vec2(kTipX, kTipClosedY)));
                // Cleared along with the start of the slide, so a frame in which the tip has not
                // moved yet does not start a second one.
                m_expTipTimer = 0.f;
            }
        }
    }

    if (m_counting) {
        // Added in 64 bits so that a sum near the int limit cannot wrap, then held at the target.
        // From 100 with a step of 300 and a target of 950 the label shows 400, 700 and 950, and
        // the count ends.
        const long long next = static_cast<long long>(m_shownGold) + m_goldStep;
        m_shownGold = next >= m_targetGold ? m_targetGold : static_cast<int>(next);
        showGold(m_shownGold);
        if (m_shownGold == m_targetGold) m_counting = false;
    }
}

// An empty function or a null panel is logged and skipped, so a panel that was not registered
// leaves its button without effect. With queued the panel goes to the desktop's delayed list
// instead of being added directly.
void CWinMenuTop::showPanel(const std::function<engine::Node*()>& make, const char* what, bool queued) {
    engine::Node* panel = make ? make() : nullptr;
    if (!panel) {
        engine::log("Top menu: no %s registered", what);
        return;
    }
    if (queued) CWinDesktop::sharedWinDesktop()->addDelayTipChild(panel);
    else CWinDesktop::sharedWinDesktop()->addTipsChild(panel);
}

void CWinMenuTop::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    CAudioManager::sharedPtr()->playMachineFirstSpin();
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    desk->playClickEffect();
    const std::string name = w->getName();
    const MenuTopHooks& h = hooks();

    if (name == "Button_lobby") {
        // The button's look is refreshed only now and then; a bonus game
        // that opened since must still keep the player in the machine.
        if (!lobbyAllowed()) {
            engine::log("Top menu: back to the lobby refused while a spin or bonus game runs");
            refreshLobbyButton();
            return;
        }
        desk->changeGame(GAME_TYPE_LOBBY);
        CPlayer* p = CPlayer::sharedPlayer();
        if (p->getDailyBonusState() == 0) {
            // Changed before the panel is shown, so the next return to the lobby does not offer it
            // again unless the state is set back to 0.
            p->setDailyBonusState(2);
            const int day = p->getDailyBonusCount();
            // An empty hook is passed on as an empty function, which showPanel() logs; wrapping it
            // in the lambda would call it and throw. Capturing by reference is enough because
            // showPanel() calls the function before it returns.
            showPanel(h.dailyBonusPanel ? std::function<engine::Node*()>([&] { return h.dailyBonusPanel(day); })
                                        : std::function<engine::Node*()>(),
                      "daily bonus panel");
            // Asked only when the daily bonus was just offered, and queued so that the wheel does
            // not open together with that panel.
            if (h.freeWheelDue && h.freeWheelDue()) {
                showPanel(h.collectBonusPanel ? std::function<engine::Node*()>([&] { return h.collectBonusPanel(2); })
                                              : std::function<engine::Node*()>(),
                          "bonus wheel", true);
            }
        }
        // Sent on each permitted return to the lobby, with or without a daily bonus.
        CMessage jackpots;
        jackpots.setCmdId(cmd::out::LobbyJackpots);
        CMessageSend::sharedMessageSend()->sendMsg(jackpots);
    } else if (name == "Button_set") {
        // Tested again at the click, apart from the touch switch that machineSpiningHandler()
        // sets.
        if (!m_isSpinning) showPanel(h.setPanel, "settings panel");
    } else if (name == "Button_vip") {
        if (!m_isSpinning) showPanel(h.vipPanel, "VIP panel");
    } else if (name == "Image_exp_bg") {
        Widget* tip = seek("Image_exp");
        // Opens only from the fully closed position, so taps during a slide do not start another
        // one; update() closes the tip later.
        if (tip && tip->getPositionY() == kTipClosedY)
            tip->runAction(engine::MoveTo::create(0.5f, engine::Vec2(kTipX, kTipOpenY)));
    } else if (name == "Image_chest") {
        showPanel(h.openChestPanel, "open chest panel");
    } else if (name == "Image_treasure_library") {
        showPanel(h.treasureLibraryPanel, "treasure library");
    }
}
