/*
 * Runs the bar with the spin, auto, bet, boost, gamble and pay table buttons and the box that
 * shows a win. enter() loads the layout, fits it to the screen, wires the buttons to onClick() and
 * observes the event bus; exit() undoes this. A tap on spin reaches the spin callback, and
 * kSpiningEvent comes back to lock or free the controls. The auto-spin count lives in CPlayer, and
 * the bet is a rung of the player's table or a fixed value from the liveBet hook. Wins are
 * measured against the bet getTotalBet() last read.
 */
#include "Classes/ui/menu/CWinMenuBottom.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/common/ColorUtil.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/media/Particle.h"
#include "engine/scene/Director.h"
#include "engine/ui/Controls.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

#include <algorithm>
#include <cstdio>

using engine::ui::Button;
using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::TextAtlas;
using engine::ui::TextBMFont;
using engine::ui::Widget;

namespace {

const char* const kMb = "ui/menu_bottom/";
const char* const kCoinAnim = "anim/effect/qianbimanping0814/skeleton.json";
const char* const kFireAnim = "anim/effect/huo0723/skeleton.json";
const char* const kSpinEffect = "anim/effect/spin0724001/skeleton.json";
const char* const kNewBetAnim = "anim/effect/tanhao/skeleton.json";
const char* const kGambleAnim = "anim/effect/quan0821001/skeleton.json";
const char* const kSweepAnim = "anim/effect/zouguang0724001/skeleton.json";
const char* const kSpinSweep = "anim/effect/SPIN0701001/skeleton.json";
const char* const kSpinLoop = "anim/effect/SPIN0701002/skeleton.json";
const char* const kParticle = "particle/anniu0724001.plist";
// Key shared by showNote(), which starts the timer, and exit(), which cancels it.
const char* const kNoteTimer = "menu_bottom_note";
const char* const kLockName = "lock";

// Each number is also part of widget names, Button_50 and Image_requires50 for example. A new
// option also needs a case in autoOptionAllowed(), or it stays locked.
constexpr int kOptions[] = {5, 10, 25, 50, 100, 200};
// Button_spin is not among them: it must still take a tap during an auto run, which is how the run
// is stopped.
const char* const kLockedControls[] = {"Button_boost", "Button_pay_table", "Button_bet_down", "Button_bet_up",
                                       "Button_auto"};

std::string mb(const std::string& file) {
    return kMb + file;
}

// The atlas is expected beside the json under the same stem: the five characters of .json are cut,
// so skeleton.json pairs with skeleton.atlas. With an interval of 0 the loop flag alone decides
// whether the animation repeats.
CSpineAnimation* makeAnimation(const char* json, float x, float y, float interval, bool loop) {
    std::string j = json;
    CSpineAnimation* anim = CSpineAnimation::create(j, j.substr(0, j.size() - 5) + ".atlas", 1.f);
    anim->setPosition(x, y);
    anim->setAnimation("animation", loop);
    if (interval > 0.f) anim->setIntervalPlay(interval, false);
    return anim;
}

float visibleWidth() {
    return engine::Director::getInstance()->getVisibleSize().width;
}

// layoutBar() uses the same 1200 limit for the spin button's inset, so change the two together.
bool narrow() {
    return visibleWidth() <= 1200.f;
}

// The helpers from here on accept null, so a widget absent from the layout costs that piece and
// the rest of the bar goes on.
void setShown(Widget* w, bool shown, bool touch) {
    if (!w) return;
    w->setVisible(shown);
    w->setTouchEnabled(touch);
}

void loadImage(Widget* w, const std::string& file) {
    if (auto* image = dynamic_cast<ImageView*>(w)) image->loadTexture(file);
}

// Tries both text classes, since callers pass whatever was found by name. Null fails both casts
// and nothing happens.
void setLabel(Widget* w, const std::string& text) {
    if (auto* bm = dynamic_cast<TextBMFont*>(w)) {
        bm->setString(text);
    } else if (auto* atlas = dynamic_cast<TextAtlas*>(w)) {
        atlas->setString(text);
    }
}

void setWidth(Widget* w, float width) {
    if (w) w->setContentSize(engine::Size(width, w->getContentSize().height));
}

void shiftX(Widget* w, float dx) {
    if (w) w->setPositionX(w->getPositionX() + dx);
}

}  // namespace

CWinMenuBottom* CWinMenuBottom::create() {
    auto* bar = new CWinMenuBottom();
    bar->autorelease();
    return bar;
}

// One set shared by all bars, created on first use. A hook may be unset, so test it before calling
// it.
MenuBottomHooks& CWinMenuBottom::hooks() {
    static MenuBottomHooks h;
    return h;
}

CWinMenuBottom::CWinMenuBottom() {
    // Starts on the top rung: four bets give index 3. An empty table gives -1, which getTotalBet()
    // reads as no bet.
    m_totalBetIndex = static_cast<short>(static_cast<int>(CPlayer::sharedPlayer()->getTotalBet().size()) - 1);
    // The count belongs to the shared player and could otherwise carry over from an earlier bar.
    CPlayer::sharedPlayer()->setAutoSpinTimes(0);
}

// Option 5 goes by player level, 200 by VIP level, and those between by allowance, one step each.
// With allowance 2, options 10 and 25 are open while 50 and 100 stay locked. A number not listed
// is refused.
bool CWinMenuBottom::autoOptionAllowed(int option, int level, int vipLevel, int allowance) {
    switch (option) {
    case 5: return level >= 2;
    case 10: return allowance >= 1;
    case 25: return allowance >= 2;
    case 50: return allowance >= 3;
    case 100: return allowance >= 4;
    case 200: return vipLevel >= 2;
    default: return false;
    }
}

// Compares with names built from kOptions, so Button_50 gives 50 and Button_spin gives false. On
// false *option is left as it was, and a null option is accepted.
bool CWinMenuBottom::isAutoOption(const std::string& name, int* option) {
    for (int o : kOptions) {
        if (name == "Button_" + std::to_string(o)) {
            if (option) *option = o;
            return true;
        }
    }
    return false;
}

// Returned by value, so a caller can check and index one steady table. A bet type other than the
// two named falls back to the general table.
std::vector<int> CWinMenuBottom::betTable() const {
    CPlayer* p = CPlayer::sharedPlayer();
    switch (m_betType) {
    case BET_CLASSIC: return p->getClassicTotalBet();
    case BET_NINJA: return p->getNinjaTotalBet();
    default: return p->getTotalBet();
    }
}

// False when no hook is set, and then *bet is untouched. When true, the bet does not come from the
// player's table and the bet buttons are kept locked.
bool CWinMenuBottom::liveBet(int* bet) const {
    return hooks().liveBet && hooks().liveBet(bet);
}

bool CWinMenuBottom::inFreeSpins() const {
    // The screen's own machine is the current one; before setMachine ask the catalogue.
    CMachine* m = m_machine ? m_machine : CMachineManager::sharedMachineManager()->getCurrentMachine();
    // Both conditions count: a machine still flagged for free spins but with 0 left does not block
    // bet changes in onClick().
    return m && m->getIsFreeSpin() && m->getFreeSpinNum() > 0;
}

// Null before enter() has found its panel and after exit(), so test the result.
Widget* CWinMenuBottom::seek(const std::string& name) const {
    return m_rootPanel ? Helper::seekWidgetByName(m_rootPanel, name) : nullptr;
}

// Names repeat in this layout: layoutBar() looks up Image_frame and Image_right under two parents
// each. Searching from the right parent keeps the wrong one from being changed.
Widget* CWinMenuBottom::seekUnder(const std::string& parent, const std::string& name) const {
    Widget* p = seek(parent);
    return p ? p->seekByName(name) : nullptr;
}

// The lambda holds a bare this, so the widgets must not outlive the bar. They hang below it, and
// exit() removes them.
void CWinMenuBottom::wire(Widget* w) {
    if (!w) return;
    w->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
}

// The order matters: layoutBar() sets the widths and m_squeeze that buildDots() and
// addAnimations() then read, and events are observed once the widgets their handlers look up
// exist. If the layout cannot be loaded, the bar stays empty and seek() finds nothing.
void CWinMenuBottom::enter() {
    m_touchGroup = engine::ui::UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    Widget* root = engine::ui::LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!root) {
        engine::log("Bottom menu: layout %s could not be loaded", kLayout);
        m_touchGroup = nullptr;
        return;
    }
    m_touchGroup->addWidget(root);
    m_rootPanel = Helper::seekWidgetByName(root, "Panel_20");
    // Falls back to the whole layout, so later lookups still have a root to search.
    if (!m_rootPanel) m_rootPanel = root;
    addChild(m_touchGroup.get());
    m_frameCount = 0;
    m_lightsOn = false;

    layoutBar();
    buildDots();
    addAnimations();

    for (const char* name : {"Button_spin", "Button_boost", "Button_pay_table", "Button_bet_down", "Button_bet_up",
                             "Button_auto", "Button_gamble", "Image_auto_bg", "boost2", "boost3", "boost4", "boost5"})
        wire(seek(name));
    for (int o : kOptions) wire(seekUnder("Image_auto_bg", "Button_" + std::to_string(o)));

    int live = 0;
    // A live bet is fixed, so the bet buttons are greyed and take no taps. Otherwise the bar
    // starts on the index CPlayer picks for this bet type, and setMachineBet() writes that bet to
    // the label.
    if (liveBet(&live)) {
        setTotalBet(live);
        for (const char* name : {"Button_bet_down", "Button_bet_up"}) {
            if (Widget* b = seek(name)) {
                ColorUtil::addGray(b);
                b->setTouchEnabled(false);
            }
        }
    } else {
        m_totalBetIndex = static_cast<short>(CPlayer::sharedPlayer()->getTotalBetMaxIndexByGold(m_betType));
        setMachineBet(m_totalBetIndex);
    }

    // Brings the freshly loaded widgets to rest: the auto count as stored, gamble hidden, boost
    // choices closed and no free-spin face.
    setAutoTimes(getAutoSpin());
    setGambleVisible(false, false);
    setBoostVisible(false);
    setFreeSpin(0, false);

    auto& bus = engine::EventBus::getInstance();
    bus.observe(this, kSpiningEvent, [this](engine::Ref* o) { machineSpiningHandler(o); });
    bus.observe(this, kScreenTouchEvent, [this](engine::Ref* o) { screenTouchHandler(o); });
    bus.observe(this, kGambleScoreEvent, [this](engine::Ref* o) { gambleScoreHandler(o); });
    bus.observe(this, kBigWinCompleteEvent, [this](engine::Ref* o) { bigWinCompleteHandler(o); });
    bus.observe(this, kUpdateTotalBetEvent, [this](engine::Ref* o) { updateTotalBetHandler(o); });
    bus.observe(this, kBoostPricesEvent, [this](engine::Ref*) { showBoostPrices(); });

    // Amount 0 takes the early return: it writes the zero, hides the badge and keeps the lights
    // off, with no sound or panel.
    setYouWinChips(0, true, false);
    setBoostFireVisible(false);
    scheduleUpdate();
}

void CWinMenuBottom::layoutBar() {
    const float vw = visibleWidth();
    // Measures how far the screen falls short of 1400: 0 at 1400, 1 at 1040, and negative above
    // 1400, where the same formulas widen the parts. The offsets below are multiples of it, so the
    // parts shrink and move together. addAnimations() and setYouWinChips() reuse it through
    // m_squeeze.
    const float s = (1400.f - vw) / 360.f;
    m_squeeze = s;
    const float a = (vw - m_rootPanel->getContentSize().width) * 0.5f;
    // The bar is centred on the screen; its buttons are then placed from the screen's edges.
    m_rootPanel->setPositionX(a);

    // Subtracting a turns a screen position into one inside the shifted panel. With a screen of
    // 1400 and a panel of 1200, a is 100 and spinX is 1154, which is 146 from the screen's right
    // edge.
    const float spinX = vw - a - (vw <= 1200.f ? 62.f : 146.f);
    if (Widget* w = seek("Button_spin")) w->setPositionX(spinX);
    const float boostX = 70.f - a;
    if (Widget* w = seek("Button_boost")) w->setPositionX(boostX);
    if (Widget* w = seek("Image_boost_bg")) w->setPositionX(boostX + 58.f);
    if (Widget* w = seek("Button_pay_table")) w->setPositionX(boostX + 117.f);
    if (Widget* bet = seek("Image_bet_bg")) {
        // The box loses 18 at s = 1, 9 on each side, so the arrows and end pictures move in by 9
        // to keep their distance from its edges.
        setWidth(bet, bet->getContentSize().width - 18.f * s);
        bet->setPositionX(boostX + 332.f - 9.f * s);
        shiftX(bet->seekByName("Button_bet_down"), 9.f * s);
        shiftX(bet->seekByName("Image_left"), 9.f * s);
        shiftX(bet->seekByName("Button_bet_up"), -9.f * s);
        shiftX(bet->seekByName("Image_right"), -9.f * s);
        // True on screens narrower than 1340: at 1340 s is 60/360 and the product is exactly 4.
        if (24.f * s > 4.f) loadImage(bet->seekByName("Image_bet"), mb("bet.png"));
    }
    if (Widget* win = seek("Image_youwin_bg")) {
        // Absolute widths, not changes to the current one: 308 at s = 0 and 202 at s = 1, with the
        // frame 8 wider. buildDots() reads them afterwards.
        setWidth(win, 308.f - 106.f * s);
        shiftX(win, 89.f * s);
        setWidth(win->seekByName("Image_frame"), 316.f - 106.f * s);
    }
    if (Widget* autoBtn = seek("Button_auto")) {
        setWidth(autoBtn, autoBtn->getContentSize().width - 80.f * s);
        shiftX(autoBtn, -26.f * s);
        if (Widget* f = autoBtn->seekByName("Image_frame")) setWidth(f, f->getContentSize().width - 80.f * s);
        shiftX(autoBtn->seekByName("Image_right"), -40.f * s);
    }
    shiftX(seek("Image_auto_left"), 40.f * s);
    if (Widget* menu = seek("Image_auto_bg")) {
        setWidth(menu, menu->getContentSize().width - 76.f * s);
        shiftX(menu, -20.f * s);
        // The menu takes touches itself, so a touch between its options reaches onClick(), which
        // sets m_autoTouched and so keeps the menu open.
        menu->setTouchEnabled(true);
    }
    if (Widget* w = seek("Button_gamble")) w->setPositionX(spinX - 18.f);
    if (Widget* badge = seek("Image_19")) {
        shiftX(badge, 60.f * s);
        badge->setVisible(false);
    }
}

// Makes two rows of lights that start with opposite pictures. When update() swaps the rows, the
// lights at the top and bottom appear to alternate.
void CWinMenuBottom::buildDots() {
    Widget* box = seek("Image_youwin_bg");
    if (!box) return;
    Widget* frame = box->seekByName("Image_frame");
    const float w = frame ? frame->getContentSize().width : box->getContentSize().width;
    const float halfW = box->getContentSize().width * 0.5f;
    m_dotRowA = Widget::create();
    m_dotRowA->setName("dotRowA");
    m_dotRowA->setPosition(0, 6);
    m_dotRowB = Widget::create();
    m_dotRowB->setName("dotRowB");
    m_dotRowB->setPosition(0, -53);
    // The extra pair covers the remainder, and the halfW checks cut what would pass the box. With
    // a frame of 316 and a box of 308 there are 14 pairs starting at -158. The last begins at 141:
    // its first dot at 152 fits within 154, its second at 164 is dropped.
    const int pairs = static_cast<int>(w / 23.f) + 1;
    struct Row {
        Widget* row;
        const char* first;
        const char* second;
        float firstOffset;
    } rows[] = {{m_dotRowA, "point1.png", "point2.png", 11.f}, {m_dotRowB, "point2.png", "point1.png", 12.f}};
    for (const Row& r : rows) {
        float x = -w / 2.f;
        for (int k = 0; k < pairs; ++k) {
            if (x + r.firstOffset > halfW) break;
            ImageView* a = ImageView::create(mb(r.first));
            a->setPosition(x + r.firstOffset, 0);
            r.row->addChild(a);
            if (x + 23.f > halfW) break;
            ImageView* b = ImageView::create(mb(r.second));
            b->setPosition(x + 23.f, 0);
            r.row->addChild(b);
            x += 23.f;
        }
    }
    box->addChild(m_dotRowA, 2);
    box->addChild(m_dotRowB, 2);
}

void CWinMenuBottom::addAnimations() {
    const float s = m_squeeze;
    if (Widget* g = seek("Button_gamble")) g->addChild(makeAnimation(kGambleAnim, 0, 0, 0.f, true));
    if (Widget* b = seek("Button_boost")) b->addChild(makeAnimation(kSweepAnim, 0, 0, 5.f, false));
    if (Widget* b = seek("Button_pay_table")) b->addChild(makeAnimation(kSweepAnim, 0, 0, 6.f, false));
    if (Widget* spin = seek("Button_spin")) {
        spin->addChild(makeAnimation(kSpinSweep, 0, 0, 4.f, false));
        spin->addChild(makeAnimation(kSpinLoop, 0, 0, 0.f, true));
        if (Widget* holder = spin->seekByName("Image_30")) {
            // Stays hidden until playSpinEffect() shows and restarts it.
            m_spinEffect = makeAnimation(kSpinEffect, 0, 0, 0.f, false);
            m_spinEffect->setVisible(false);
            holder->addChild(m_spinEffect);
        }
    }
    if (Widget* bg = seek("Panel_bg")) {
        m_coinAnim = makeAnimation(kCoinAnim, 80.f * s + 658.f, 30.f, 0.f, false);
        m_coinAnim->setVisible(false);
        bg->addChild(m_coinAnim, 5);
    }
    if (Widget* box = seek("Image_youwin_bg")) {
        // Two rows of three fires. The outer ones draw in as the bar narrows, from -90 and 100 at
        // s = 0 to -40 and 50 at s = 1. They start out visible; enter() hides them later with
        // setBoostFireVisible(false).
        const engine::Vec2 spots[6] = {{0, 10},           {50 * s - 90, 10},  {100 - 50 * s, 10},
                                       {0, -48},          {50 * s - 90, -48}, {100 - 50 * s, -48}};
        for (int i = 0; i < 6; ++i) {
            m_fireAnims[static_cast<size_t>(i)] = makeAnimation(kFireAnim, spots[i].x, spots[i].y, 0.f, true);
            box->addChild(m_fireAnims[static_cast<size_t>(i)], 3);
        }
    }
}

// Timers and events stop before the widgets go, so no handler meets a removed one. The pointers
// into the removed tree are then cleared, and the methods using them test for null. The auto count
// is zeroed because CPlayer outlasts the bar.
void CWinMenuBottom::exit() {
    unscheduleUpdate();
    unschedule(kNoteTimer);
    m_totalBetIndex = static_cast<short>(static_cast<int>(CPlayer::sharedPlayer()->getTotalBet().size()) - 1);
    CPlayer::sharedPlayer()->setAutoSpinTimes(0);
    m_boostNum = 0;
    auto& bus = engine::EventBus::getInstance();
    for (const char* e : {kSpiningEvent, kScreenTouchEvent, kGambleScoreEvent, kBigWinCompleteEvent,
                          kUpdateTotalBetEvent, kBoostPricesEvent})
        bus.unobserve(this, e);
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    m_dotRowA = m_dotRowB = nullptr;
    m_spinEffect = m_coinAnim = nullptr;
    m_fireAnims.fill(nullptr);
    m_bigWinPanel = nullptr;
}

void CWinMenuBottom::update(float) {
    ++m_frameCount;
    // The rows trade places and keep their pictures. Nothing moves until a win sets m_lightsOn.
    if (m_lightsOn && m_dotRowA && m_dotRowB && m_frameCount % kChaseEveryFrames == 0) {
        const engine::Vec2 a = m_dotRowA->getPosition();
        m_dotRowA->setPosition(m_dotRowB->getPosition());
        m_dotRowB->setPosition(a);
    }
}

// Reading also records: the value goes into m_lastTotalBet, against which setYouWinChips(),
// setFinalResult() and isBigWin() measure a win. A tap on a bet button changes the index and the
// label but not this recorded bet.
int CWinMenuBottom::getTotalBet() {
    int bet = 0;
    if (!liveBet(&bet)) {
        const std::vector<int> table = betTable();
        // An empty ladder (before login) or a stale index reads as no bet.
        bet = m_totalBetIndex >= 0 && static_cast<size_t>(m_totalBetIndex) < table.size()
                  ? table[static_cast<size_t>(m_totalBetIndex)]
                  : 0;
    }
    m_lastTotalBet = bet;
    return bet;
}

// Writes the label alone; the caller keeps m_totalBetIndex in step. An index outside the table is
// ignored and the label keeps its old text.
void CWinMenuBottom::setMachineBet(short index) {
    const std::vector<int> table = betTable();
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return;
    setTotalBet(table[static_cast<size_t>(index)]);
}

void CWinMenuBottom::setTotalBet(int bet) {
    setLabel(seekUnder("Image_bet_bg", "BitmapLabel_bet"), std::to_string(bet));
}

short CWinMenuBottom::getAutoSpin() const {
    return CPlayer::sharedPlayer()->getAutoSpinTimes();
}

// Each call uses up one auto spin: 10 becomes 9, and when 1 becomes 0 the number gives way to the
// picture. Without an auto run it does nothing, so a single spin may call it too.
void CWinMenuBottom::reelSpinStart() {
    CPlayer* p = CPlayer::sharedPlayer();
    if (p->getAutoSpinTimes() <= 0) return;
    p->setAutoSpinTimes(static_cast<short>(p->getAutoSpinTimes() - 1));
    setAutoTimes(p->getAutoSpinTimes());
}

void CWinMenuBottom::startSpin() {
    if (m_spinCallback) {
        m_spinCallback();
    } else {
        engine::log("Bottom menu: no spin callback set");
    }
}

void CWinMenuBottom::stopAutoRun(bool faceOff) {
    // Zeroed first, because setFreeSpin() reads the count to choose between the spin and the stop
    // picture.
    CPlayer::sharedPlayer()->setAutoSpinTimes(0);
    setAutoTimes(0);
    if (faceOff) setFreeSpin(0, false);
    if (m_stopCallback) m_stopCallback();
}

// The big-win flag and the two panel hooks hold a run back without ending it: the count is kept,
// so a later call carries on. bigWinCompleteHandler() makes such a call.
void CWinMenuBottom::executeAutoSpin(bool skip) {
    if (getAutoSpin() <= 0 || skip || m_isBigWin) return;
    if (hooks().levelUpPanelShown && hooks().levelUpPanelShown()) return;
    if (hooks().jackpotWinShown && hooks().jackpotWinShown()) return;
    startSpin();
    playSpinEffect();
}

// The count is stored before startSpin(), so that reelSpinStart() and machineSpiningHandler()
// already see an auto run if the spin reaches them.
void CWinMenuBottom::startAutoTimes(short n) {
    CPlayer::sharedPlayer()->setAutoSpinTimes(n);
    setAutoTimes(n);
    setAutoButtonTouchEnabled(false, static_cast<char>(CPlayer::sharedPlayer()->getAutoSpinActivedNum()));
    startSpin();
    playSpinEffect();
}

// Unlike stopAutoRun() this does not run the stop callback. It clears the spinning state itself
// and frees the controls without waiting for kSpiningEvent.
void CWinMenuBottom::resetAutoSpin() {
    CPlayer::sharedPlayer()->setAutoSpinTimes(0);
    setAutoTimes(0);
    setFreeSpin(0, false);
    m_spinning = false;
    setControlsLocked(false);
}

// Shows either the number or the picture. It does not store the count; callers write that to
// CPlayer themselves.
void CWinMenuBottom::setAutoTimes(short n) {
    Widget* label = seekUnder("Button_auto", "AtlasLabel_auto");
    Widget* image = seekUnder("Button_auto", "Image_auto");
    if (n >= 1) {
        setLabel(label, std::to_string(n));
        if (label) label->setVisible(true);
        if (image) image->setVisible(false);
    } else {
        if (label) label->setVisible(false);
        if (image) image->setVisible(true);
    }
}

// With on set, the count is shown and a chosen boost is dropped. With it off, count is ignored and
// the face follows the auto count, so that must be up to date first: 0 gives the spin picture,
// more gives stop.
void CWinMenuBottom::setFreeSpin(char count, bool on) {
    Widget* face = seekUnder("Button_spin", "Image_spin");
    Widget* label = seekUnder("Button_spin", "AtlasLabel_spin");
    if (on) {
        loadImage(face, mb("free.png"));
        if (face) {
            face->setPositionY(18);
            if (narrow()) face->setPositionX(-10);
        }
        setLabel(label, std::to_string(static_cast<int>(count)));
        if (label) label->setVisible(true);
        resetBoost();
        return;
    }
    if (label) label->setVisible(false);
    if (!face) return;
    face->setPositionY(0);
    if (getAutoSpin() <= 0) {
        loadImage(face, mb("spin.png"));
        if (narrow()) face->setPositionX(-15);
    } else {
        loadImage(face, mb("stop.png"));
        if (narrow()) face->setPositionX(-20);
    }
}

// A positive amount plays the sound and the coins, may raise a big-win panel and starts the
// lights. Passing allowBigWin false or quiet true leaves out the panel but not the sound.
void CWinMenuBottom::setYouWinChips(int amount, bool allowBigWin, bool quiet) {
    setLabel(seekUnder("Image_youwin_bg", "BitmapLabel_gold"),
             "$" + CGameCommon::sharedGameCommon()->getNumberString(amount));
    Widget* badge = seek("Image_19");
    if (amount <= 0) {
        if (badge) badge->setVisible(false);
        m_lightsOn = false;
        return;
    }
    CAudioManager::sharedPtr()->playGetChips();
    if (m_coinAnim) {
        m_coinAnim->setVisible(true);
        m_coinAnim->setAnimation("animation", false);
    }
    const int bet = m_lastTotalBet;
    // Without a bet read yet every win would be a mega win.
    if (allowBigWin && !quiet && bet > 0) {
        int level = -1;
        // Checked from the top, so the highest level reached is taken. With a bet of 100, 499
        // gives none, 500 level 0, 1200 level 1 and 2000 level 2. LL keeps the product from
        // overflowing int on large bets.
        if (amount >= 20LL * bet) {
            level = 2;
        } else if (amount >= 10LL * bet) {
            level = 1;
        } else if (amount >= 5LL * bet) {
            level = 0;
        }
        if (level >= 0) {
            engine::Node* panel = hooks().bigWinPanel ? hooks().bigWinPanel(level, amount, this) : nullptr;
            if (panel) {
                CWinDesktop::sharedWinDesktop()->addTipsChild(panel);
            } else {
                engine::log("Bottom menu: big win level %d of %d, no big-win panel registered", level, amount);
            }
            m_bigWinPanel = panel;
            // Holds executeAutoSpin() back until bigWinCompleteHandler() clears it.
            m_isBigWin = true;
        }
    }
    if (m_boostNum > 0) {
        char file[64];
        std::snprintf(file, sizeof file, "ui/menu_bottom/boost_%d.png", m_boostNum);
        if (badge) loadImage(badge->seekByName("Image_21"), file);
        if (Widget* you = seekUnder("Image_youwin_bg", "Image_youwin")) you->setPositionX(-1.f - 30.f * m_squeeze);
    }
    if (badge) badge->setVisible(m_boostNum > 0);
    m_lightsOn = true;
}

// Raises level 0 whatever the size: with a bet of 100, totals of 500 and 5000 are treated alike,
// and 499 does nothing. The win label is not touched.
void CWinMenuBottom::setFinalResult(int total) {
    if (m_lastTotalBet <= 0 || total < 5LL * m_lastTotalBet) return;
    engine::Node* panel = hooks().bigWinPanel ? hooks().bigWinPanel(0, total, this) : nullptr;
    if (panel) {
        CWinDesktop::sharedWinDesktop()->addTipsChild(panel);
    } else {
        engine::log("Bottom menu: big win level 0 of %d, no big-win panel registered", total);
    }
    m_bigWinPanel = panel;
    m_isBigWin = true;
}

// The same limit as level 0 in setYouWinChips(), so keep them equal. Without a recorded bet the
// answer is false.
bool CWinMenuBottom::isBigWin(int amount) const {
    return m_lastTotalBet > 0 && amount >= 5LL * m_lastTotalBet;
}

void CWinMenuBottom::bigWinShareCallFunc(int amount) {
    // With allowBigWin false, showing this amount cannot raise another big-win panel.
    setYouWinChips(amount, false, false);
}

// The tutorial hook is called when the button is shown, not when it is hidden. Setting untouchable
// shows the button without letting it take taps.
void CWinMenuBottom::setGambleVisible(bool visible, bool untouchable) {
    Widget* g = seek("Button_gamble");
    setShown(g, visible, visible);
    if (!visible) return;
    if (hooks().tutorialNextStep) hooks().tutorialNextStep(7);
    if (untouchable && g) g->setTouchEnabled(false);
}

// The four choices take touches just while the area is open. On opening, the prices CPlayer
// already holds are drawn at once; a later kBoostPricesEvent draws them again.
void CWinMenuBottom::setBoostVisible(bool visible) {
    Widget* area = seekUnder("Button_boost", "boostarea");
    if (area) area->setVisible(visible);
    for (int n = 2; n <= 5; ++n) {
        Widget* b = area ? area->seekByName("boost" + std::to_string(n)) : nullptr;
        if (b) b->setTouchEnabled(visible);
    }
    if (!visible) return;
    showBoostPrices();
    // A free first use may have been spent since: the prices are asked again.
    CPlayer* player = CPlayer::sharedPlayer();
    if (!player->getHaveBoost() || player->getBoostFirstFree()) {
        CMessage msg;
        msg.setCmdId(cmd::out::BoostChoice);
        CMessageSend::sharedMessageSend()->sendMsg(msg);
    }
}

// May run repeatedly: the old tag is found by name and removed first, so tags do not stack. A
// level without a price is left with no tag. While the first boost is free the tag reads FREE and
// has no gem picture.
void CWinMenuBottom::showBoostPrices() {
    Widget* area = seekUnder("Button_boost", "boostarea");
    if (!area) return;
    CPlayer* player = CPlayer::sharedPlayer();
    const std::vector<CPlayer::BoostPrice> prices = player->getBoostPrices();
    for (int n = 2; n <= 5; ++n) {
        Widget* choice = area->seekByName("boost" + std::to_string(n));
        if (!choice) continue;
        if (engine::Node* old = choice->getChildByName(kBoostPriceName)) old->removeFromParent();
        auto price = std::find_if(prices.begin(), prices.end(),
                                  [n](const CPlayer::BoostPrice& p) { return p.level == n; });
        if (price == prices.end()) continue;
        Widget* tag = Widget::create();
        tag->setName(kBoostPriceName);
        // Children sit relative to the choice's centre: just right of its edge.
        tag->setPosition(choice->getContentSize().width * 0.5f + 10.f, 0.f);
        std::string text = "FREE";
        if (!player->getBoostFirstFree()) {
            ImageView* gem = ImageView::create("ui/menu_top/gem.png");
            gem->setName("Image_gem");
            gem->setScale(0.6f);
            gem->setPosition(14.f, 0.f);
            tag->addChild(gem);
            text = std::to_string(price->gems);
        }
        TextBMFont* label = TextBMFont::create(text, "ui/images/bmpTxt/betNum.fnt");
        label->setName("Label_price");
        label->setAnchorPoint(engine::Vec2(0.f, 0.5f));
        label->setPosition(player->getBoostFirstFree() ? 0.f : 32.f, 0.f);
        tag->addChild(label);
        choice->addChild(tag);
    }
}

void CWinMenuBottom::startBoost(char n) {
    // The same range that onClick() accepts from the widget names.
    if (n < 2 || n > 5) return;
    if (CPlayer::sharedPlayer()->getGem() < n) {
        engine::log("Bottom menu: boost %d needs %d gems", n, n);
        return;
    }
    // From here on setYouWinChips() shows the boost badge, and the next tap on Button_boost resets
    // the boost.
    m_boostNum = n;
    if (Widget* img = seekUnder("Image_boost_bg", "Image_boost")) {
        loadImage(img, mb("boost_" + std::to_string(static_cast<int>(n)) + ".png"));
        img->setPosition(-45, 0);
        // Removes an earlier flash, so choosing a boost again does not stack them.
        img->removeAllChildren();
        ImageView* flash = ImageView::create(mb("boost_flash.png"));
        flash->setName("boost_flash");
        flash->setPosition(-25, 0);
        img->addChild(flash);
    }
    setBoostVisible(false);
    setBoostFireVisible(true);
}

// Undoes startBoost(): level, picture, position, flash and fire. Starting a free-spin display
// calls this too, so a boost does not carry into it.
void CWinMenuBottom::resetBoost() {
    m_boostNum = 0;
    if (Widget* img = seekUnder("Image_boost_bg", "Image_boost")) {
        loadImage(img, mb("boost.png"));
        img->setPosition(-58, 0);
        img->removeAllChildren();
    }
    setBoostFireVisible(false);
}

void CWinMenuBottom::setBoostFireVisible(bool visible) {
    for (CSpineAnimation* f : m_fireAnims)
        if (f) f->setVisible(visible);
}

void CWinMenuBottom::playSpinEffect() {
    if (!m_spinEffect) return;
    m_spinEffect->setVisible(true);
    m_spinEffect->setAnimation("animation", false);
}

// Brings the locks up to date on closing as well as on opening. A lock is found by its name, so a
// second call adds no duplicate, and an option that has since opened up loses its lock.
void CWinMenuBottom::setAutoButtonTouchEnabled(bool open, char allowance) {
    Widget* menu = seek("Image_auto_bg");
    if (!menu) return;
    menu->setVisible(open);
    CPlayer* p = CPlayer::sharedPlayer();
    for (int o : kOptions) {
        Widget* b = menu->seekByName("Button_" + std::to_string(o));
        if (!b) continue;
        const bool allowed = autoOptionAllowed(o, p->getLevel(), p->getVipLevel(), allowance);
        b->setBright(allowed);
        if (allowed) {
            b->removeChildByName(kLockName);
        } else if (!b->getChildByName(kLockName)) {
            ImageView* lock = ImageView::create(mb("lock.png"));
            lock->setName(kLockName);
            lock->setPosition(b->getContentSize().width * 0.5f - 26.f, 13.f);
            b->addChild(lock);
        }
        // Locked options still take the tap, to show what they need.
        b->setTouchEnabled(open);
    }
}

void CWinMenuBottom::hideNotes() {
    for (int o : kOptions) {
        if (Widget* n = seekUnder("Image_auto_bg", "Image_requires" + std::to_string(o))) n->setVisible(false);
    }
}

// Old notes go first, so one is visible at a time: option 50 shows Image_requires50 for
// kNoteSeconds.
void CWinMenuBottom::showNote(int option) {
    hideNotes();
    if (Widget* n = seekUnder("Image_auto_bg", "Image_requires" + std::to_string(option))) n->setVisible(true);
    scheduleOnce([this](float) { hideNotes(); }, kNoteSeconds, kNoteTimer);
}

void CWinMenuBottom::setControlsLocked(bool locked) {
    for (const char* name : kLockedControls) {
        Widget* w = seek(name);
        if (!w) continue;
        if (locked) {
            ColorUtil::addGray(w);
        } else {
            ColorUtil::removeGray(w);
        }
        w->setTouchEnabled(!locked);
    }
    // In a tournament the bet stays fixed whatever the spin state.
    int live = 0;
    // Must come after the loop, which has just unlocked the two bet buttons.
    if (!locked && liveBet(&live)) {
        for (const char* name : {"Button_bet_down", "Button_bet_up"}) {
            if (Widget* b = seek(name)) {
                ColorUtil::addGray(b);
                b->setTouchEnabled(false);
            }
        }
    }
}

// A payload that is not a Bool, null included, counts as not spinning. During an auto run the
// controls stay locked between spins, because the remaining count is above 0.
void CWinMenuBottom::machineSpiningHandler(engine::Ref* obj) {
    auto* flag = dynamic_cast<engine::Bool*>(obj);
    m_spinning = flag && flag->getValue();
    setControlsLocked(m_spinning || getAutoSpin() > 0);
}

// Closes the boost choices and the auto menu on a touch elsewhere. onClick() sets the flags when a
// touch begins on something that should keep its menu open, and clearing them here limits them to
// one touch.
void CWinMenuBottom::screenTouchHandler(engine::Ref*) {
    if (!m_boostTouched) {
        if (Widget* area = seekUnder("Button_boost", "boostarea")) {
            if (area->isVisible()) setBoostVisible(false);
        }
    }
    if (!m_autoTouched) {
        if (Widget* menu = seek("Image_auto_bg")) {
            if (menu->isVisible())
                setAutoButtonTouchEnabled(false, static_cast<char>(CPlayer::sharedPlayer()->getAutoSpinActivedNum()));
        }
    }
    m_boostTouched = false;
    m_autoTouched = false;
}

void CWinMenuBottom::gambleScoreHandler(engine::Ref* obj) {
    auto* value = dynamic_cast<engine::Integer*>(obj);
    if (!value) {
        engine::log("Bottom menu: gamble score without a value");
        return;
    }
    // With allowBigWin false, a gamble score updates the win box without raising the big-win
    // panel.
    setYouWinChips(value->getValue(), false, false);
}

// The flag is cleared first, since executeAutoSpin() returns at once while it is set. In a free
// game the next spin is requested through kSendSpinEvent if any are left, and the auto run is not
// continued; otherwise the auto run goes on.
void CWinMenuBottom::bigWinCompleteHandler(engine::Ref*) {
    m_isBigWin = false;
    m_bigWinPanel = nullptr;
    if (!m_machine) {
        executeAutoSpin(false);
        return;
    }
    if (m_machine->getIsFreeGame()) {
        if (m_machine->getIsFreeSpin() && m_machine->getFreeSpinNum() > 0) {
            engine::EventBus::getInstance().post(kSendSpinEvent);
            playSpinEffect();
        }
        return;
    }
    executeAutoSpin(false);
}

void CWinMenuBottom::updateTotalBetHandler(engine::Ref*) {
    Widget* holder = seekUnder("Button_bet_up", "Image_34");
    if (!holder) return;
    // A repeated event would otherwise stack markers. Raising the bet with this button removes the
    // marker in onClick().
    holder->removeAllChildren();
    CSpineAnimation* anim = makeAnimation(kNewBetAnim, 4, 10, 0.f, true);
    anim->setName("new_bet");
    holder->addChild(anim);
}

// An index without a case, such as 4, adds no sound here; onClick() has already played the general
// click.
void CWinMenuBottom::playClickSound() {
    CAudioManager* a = CAudioManager::sharedPtr();
    switch (CMachineManager::sharedMachineManager()->getCurrentMachineIndex()) {
    case 0: a->playMachineFirstSpin(); break;
    case 1: a->playMachineSecondSpin(); break;
    case 2: a->playMachineThirdButton(); break;
    case 3: a->playMachineFourSpin(); break;
    case 5: a->playClassicFirstSpin(); break;
    case 6: a->playClassicMachineThirdSpin(); break;
    case 7: a->playSlotNinjaClick(); break;
    case 8: a->playSlotEgyptClick(); break;
    default: break;
    }
}

// Clearing first keeps repeated taps from piling up particles, but it takes away the other
// children too. One that must survive has to be lifted out beforehand, as onClick() does with
// boostarea.
void CWinMenuBottom::addParticle(Widget* button) {
    if (!button) return;
    button->removeAllChildren();
    if (engine::ParticleSystem* p = engine::ParticleSystem::create(kParticle)) {
        p->setPosition(0, 0);
        button->addChild(p);
    }
}

// BEGAN notes where the touch started, for screenTouchHandler(), and ENDED does the work. Buttons
// are told apart by widget name, so renaming one in the layout disconnects it here.
void CWinMenuBottom::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const std::string& name = w->getName();
    CPlayer* player = CPlayer::sharedPlayer();
    const char allowance = static_cast<char>(player->getAutoSpinActivedNum());
    int option = 0;
    if (type == Widget::TouchEventType::BEGAN) {
        m_boostTouched = false;
        m_autoTouched = false;
        if (name == "Button_boost") m_boostTouched = true;
        if (name == "Button_auto" || name == "Image_auto_bg") m_autoTouched = true;
        // A touch on a locked option keeps the menu open, so the note shown on ENDED can be seen.
        if (isAutoOption(name, &option) &&
            !autoOptionAllowed(option, player->getLevel(), player->getVipLevel(), allowance))
            m_autoTouched = true;
        return;
    }
    if (type == Widget::TouchEventType::MOVED) {
        m_boostTouched = false;
        return;
    }
    if (type != Widget::TouchEventType::ENDED) return;

    CWinDesktop::sharedWinDesktop()->playClickEffect();
    playClickSound();
    const std::vector<int> table = betTable();
    const short last = static_cast<short>(static_cast<int>(table.size()) - 1);
    int live = 0;

    if (name == "Button_spin") {
        if (getAutoSpin() <= 0) {
            startSpin();
        } else {
            stopAutoRun(true);
        }
    } else if (name == "Button_bet_down" || name == "Button_bet_up") {
        // The bet cannot change during free spins or under a live bet, and last is -1 when the
        // table is empty.
        if (!inFreeSpins() && !liveBet(&live) && last >= 0) {
            if (name == "Button_bet_down") {
                // Steps wrap round: with five bets, down from 0 gives 4 and up from 4 gives 0. An
                // index left from a longer table, say 7, becomes 4 on the way down and 0 on the
                // way up.
                m_totalBetIndex = m_totalBetIndex <= 0 || m_totalBetIndex > last ? last
                                                                                 : static_cast<short>(m_totalBetIndex - 1);
            } else {
                if (Widget* holder = w->seekByName("Image_34")) holder->removeAllChildren();
                m_totalBetIndex = m_totalBetIndex >= last || m_totalBetIndex < 0 ? 0
                                                                                 : static_cast<short>(m_totalBetIndex + 1);
            }
            setMachineBet(m_totalBetIndex);
        }
    } else if (name == "Button_auto") {
        // Without an auto run the button toggles the menu; with one it ends the run and leaves the
        // spin face as it is.
        if (getAutoSpin() <= 0) {
            Widget* menu = seek("Image_auto_bg");
            if (menu && !menu->isVisible()) {
                hideNotes();
                setAutoButtonTouchEnabled(true, allowance);
            } else {
                setAutoButtonTouchEnabled(false, allowance);
            }
        } else {
            stopAutoRun(false);
        }
    } else if (isAutoOption(name, &option)) {
        if (autoOptionAllowed(option, player->getLevel(), player->getVipLevel(), allowance)) {
            startAutoTimes(static_cast<short>(option));
        } else {
            showNote(option);
        }
    } else if (name == "Button_pay_table") {
        if (m_payTableCallback) m_payTableCallback();
        addParticle(w);
    } else if (name == "Button_gamble") {
        engine::Node* gamble = hooks().gamblePanel ? hooks().gamblePanel() : nullptr;
        // The window is hung on m_target, not on the bar, so the panel and the target are both
        // needed.
        if (gamble && m_target) {
            m_target->addChild(gamble);
        } else {
            engine::log("Bottom menu: no gamble window registered");
        }
        setGambleVisible(false, false);
        CMessage msg;
        msg.setCmdId(cmd::out::OpenGamble);
        CMessageSend::sharedMessageSend()->sendMsg(msg);
    } else if (name == "Button_boost") {
        // With a boost chosen, the tap cancels it; otherwise it opens or closes the choices.
        if (m_boostNum > 0) {
            resetBoost();
            if (Widget* badge = seek("Image_19")) badge->setVisible(false);
        } else {
            Widget* area = w->seekByName("boostarea");
            if (area && !area->isVisible()) {
                setBoostVisible(true);
            } else {
                setBoostVisible(false);
                if (Widget* badge = seek("Image_19")) badge->setVisible(false);
            }
        }
        // The particle replaces what hangs on the button, but the choices live there too.
        if (Widget* area = w->seekByName("boostarea")) {
            // This extra reference keeps the area alive while it has no parent; without it the
            // removal could destroy it before addChild() hangs it back.
            engine::RefPtr<Widget> keep(area);
            area->removeFromParentAndCleanup(false);
            addParticle(w);
            w->addChild(area);
        } else {
            addParticle(w);
        }
    } else if (name.size() == 6 && name.compare(0, 5, "boost") == 0 && name[5] >= '2' && name[5] <= '5') {
        // The digit's character becomes its number: boost4 gives 4.
        startBoost(static_cast<char>(name[5] - '0'));
    }
    m_boostTouched = false;
    m_autoTouched = false;
}

engine::ui::Widget* CWinMenuBottom::getPanelBg() const {
    return seek("Panel_bg");
}

namespace {
// Returns the widget's anchor point in world space, moved in x by the desktop's camera offset. A
// button of 100 by 40 with a centred anchor is measured at its local point (50, 20). A null widget
// gives (0, 0).
engine::Vec2 worldOf(const Widget* w) {
    if (!w) return engine::Vec2(0, 0);
    // Through the widget's own transform: the bar's panel is shifted to centre
    // it, and picture parents place their children from their anchor.
    const engine::Size& size = w->getContentSize();
    const engine::Vec2 a = w->getAnchorPoint();
    const engine::Vec2 p = w->convertToWorldSpace(engine::Vec2(a.x * size.width, a.y * size.height));
    return engine::Vec2(p.x + CWinDesktop::cameraOffsetX(), p.y);
}
}  // namespace

// Looked up afresh on each call, so the answer follows the bar. Before enter() and after exit() it
// is (0, 0), and the same holds for the three getters below.
engine::Vec2 CWinMenuBottom::getSpinBtnPosition() const {
    return worldOf(seek("Button_spin"));
}
engine::Vec2 CWinMenuBottom::getAutoBtnPosition() const {
    return worldOf(seek("Button_auto"));
}
engine::Vec2 CWinMenuBottom::getGambleBtnPosition() const {
    return worldOf(seek("Button_gamble"));
}
engine::Vec2 CWinMenuBottom::getAddBetBtnPosition() const {
    return worldOf(seek("Button_bet_up"));
}

engine::Rect CWinMenuBottom::getYouWinRect() const {
    Widget* box = seek("Image_youwin_bg");
    if (!box || !box->getParent()) return engine::Rect();
    engine::Rect r = box->getBoundingBox();
    // The bounding box is in the parent's space, so its corner is converted through the parent and
    // not through the box itself.
    const engine::Vec2 origin = box->getParent()->convertToWorldSpace(r.origin);
    return engine::Rect(origin.x, origin.y, r.size.width, r.size.height);
}
