/*
 * Runs the spin cycle of a slot machine screen, from the player's click to the shown win and on to
 * the next spin. SPIN_STATUS_ guards the cycle: idle, requested, spinning, stopping, showing,
 * shown, then idle or requested again. A request goes to the server while the reels start one by
 * one. The answer reaches reelSpinStart through the machine manager, timers then stop the reels in
 * order, and the last one to stop starts the win presentation. machineShowComplete picks what
 * follows: another spin, a free-spin feature, its summary, or rest. enter and exit pair up the
 * observers, the manager's registration, the bottom menu and the desktop lock.
 */
#include "Classes/slots/CWinBaseSlot.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/machine/reels/CMachineReel.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/UILayer.h"

#include <algorithm>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
const char* const kStartKey = "slot_start_reel";
const char* const kStopKey = "slot_stop_reel";
const char* const kAutoStopKey = "slot_auto_stop";
const char* const kEnterKey = "slot_free_game_enter";

bool sendEmpty(short cmd) {
    CMessage m;
    m.setCmdId(cmd);
    return CMessageSend::sharedMessageSend()->sendMsg(m);
}
}  // namespace

// One set serves all screens, which is why the presentation hooks are handed the screen they act
// for.
SlotScreenHooks& CWinBaseSlot::hooks() {
    static SlotScreenHooks h;
    return h;
}

CWinBaseSlot::CWinBaseSlot(int machineIndex) { MACHINE_INDEX = machineIndex; }

// The observers capture this, so none may stay on the bus after the screen is gone.
CWinBaseSlot::~CWinBaseSlot() { engine::EventBus::getInstance().unobserveAll(this); }

void CWinBaseSlot::enter() {
    m_entered = true;
    // A machine that is already set is kept; otherwise it is looked up before buildScreen, so the
    // screen can be built from its data.
    if (!m_machine) m_machine = CMachineManager::sharedMachineManager()->getMachineByIndex(MACHINE_INDEX);
    buildScreen();
    if (!m_rootPanel) {
        // A screen without a layout still runs its cycle on a bare panel.
        m_uiLayer = engine::ui::UILayer::create();
        m_rootPanel = Widget::create();
        m_uiLayer->addWidget(m_rootPanel);
        addChild(m_uiLayer.get());
    }

    m_menuBottom = CWinMenuBottom::create();
    m_menuBottom->setSpinCallFunc(this, &CWinBaseSlot::clickSpin);
    m_menuBottom->setPayTableCallFunc(this, &CWinBaseSlot::clickPaytable);
    m_menuBottom->setMachine(m_machine);
    m_menuBottom->setBetType(m_betType);
    CWinDesktop::sharedWinDesktop()->addMenuChild(m_menuBottom.get());

    auto& bus = engine::EventBus::getInstance();
    bus.observe(this, kSendSpinEvent, [this](engine::Ref* o) { sendSpin(o); });
    bus.observe(this, kFreeSpinEvent, [this](engine::Ref* o) { startFreeGame(o); });
    bus.observe(this, kFreeGameBalanceEvent, [this](engine::Ref* o) { freeGameBalance(o); });
    bus.observe(this, kSpinFailedEvent, [this](engine::Ref*) { spinFailed(); });

    const bool video = m_spinCmd == cmd::out::VideoSpin;
    // The manager numbers classic machines from zero in their own list: a classic screen with
    // index kFirstClassicIndex + 2 registers as slot 2. Video screens and lower indices are used
    // as they are. exit must work out the same slot, or it would clear another screen's entry.
    const int slot = video || MACHINE_INDEX < CMachineManager::kFirstClassicIndex
                         ? MACHINE_INDEX
                         : MACHINE_INDEX - CMachineManager::kFirstClassicIndex;
    CMachineManager::SpinScreen reg;
    // Both tests are needed: m_entered goes false at the very start of exit, while the node may
    // still be running.
    reg.isOnStage = [this] { return m_entered && isRunning(); };
    reg.reelSpinStart = [this] { reelSpinStart(); };
    CMachineManager::sharedMachineManager()->setSpinScreen(video ? MACHINE_VIDEO : MACHINE_CLASSIC, slot,
                                                           std::move(reg));

    // Idle has to be set before the line that resumes free spins, since startFreeGame refuses
    // other running states.
    setSpinStatus(SPIN_IDLE);
    scheduleUpdate();
    // A player who comes back to a machine with free spins left goes straight on with them.
    if (m_machine && m_machine->getIsFreeSpin() && m_machine->getFreeSpinNum() != 0) startFreeGame(nullptr);
}

void CWinBaseSlot::exit() {
    // Cleared first, so that isOnStage already answers false during the rest of the teardown.
    m_entered = false;
    reset();
    auto& bus = engine::EventBus::getInstance();
    bus.unobserveAll(this);
    unscheduleAllCallbacks();
    unscheduleUpdate();
    // The desktop outlives the screen: a lock left by free spins would
    // freeze every other window.
    if (m_lockedScreen) {
        CWinDesktop::sharedWinDesktop()->setLockScreen(false);
        m_lockedScreen = false;
    }
    const bool video = m_spinCmd == cmd::out::VideoSpin;
    const int slot = video || MACHINE_INDEX < CMachineManager::kFirstClassicIndex
                         ? MACHINE_INDEX
                         : MACHINE_INDEX - CMachineManager::kFirstClassicIndex;
    CMachineManager::sharedMachineManager()->clearSpinScreen(video ? MACHINE_VIDEO : MACHINE_CLASSIC, slot);
    // The presentation is stopped while the nodes and reels it may be using still exist.
    stopDisplay();
    if (m_menuBottom) {
        // The menu was added to the desktop, not to this node, so removeAllChildren below would
        // leave it on screen.
        if (m_menuBottom->getParent()) m_menuBottom->removeFromParent();
        m_menuBottom = nullptr;
    }
    removeAllChildren();
    m_rootPanel = nullptr;
    m_uiLayer = nullptr;
    m_paytable = nullptr;
    // The cover layer is held by its own reference, so a summary panel still on it is taken off
    // explicitly.
    if (m_coverLayer) m_coverLayer->removeAllChildren();
    m_coverLayer = nullptr;
    m_balancePanel = nullptr;
    m_anticipationEffect = nullptr;
    m_reels.clear();
    // Written directly instead of through setSpinStatus, so this last step posts no kSpiningEvent.
    SPIN_STATUS_ = SPIN_IDLE;
}

void CWinBaseSlot::update(float dt) { updateReels(dt); }

void CWinBaseSlot::updateReels(float dt) {
    // The reels move only as this loop drives them, so they stand still once the screen's update
    // is unscheduled.
    for (auto& reel : m_reels) reel->update(dt);
}

void CWinBaseSlot::startReelAt(size_t k) {
    if (k < m_reels.size()) m_reels[k]->startReel();
}

void CWinBaseSlot::stopReelAt(size_t k) {
    if (k >= m_reels.size()) return;
    CMachineReel* reel = m_reels[k].get();
    // The stops are looked up by the reel's own column, not by its index k, so the two may differ.
    // Without a machine the reel is stopped with an empty list.
    reel->stopReel(m_machine ? m_machine->getReelStops(reel->getReelColumn(), stopRows()) : std::vector<uint8_t>());
}

// Reel events travel on a bus shared by all screens. Comparing the sender with the reels held here
// keeps another screen's reel out of the counts.
bool CWinBaseSlot::isOwnReel(engine::Ref* obj) const {
    return std::any_of(m_reels.begin(), m_reels.end(),
                       [obj](const engine::RefPtr<CMachineReel>& r) { return r.get() == obj; });
}

void CWinBaseSlot::resetReels() {
    for (auto& reel : m_reels) reel->reset();
}

void CWinBaseSlot::addReel(CMachineReel* reel) {
    if (reel) m_reels.emplace_back(reel);
}

void CWinBaseSlot::initUI(const char* layoutPath) {
    const std::string path = layoutPath ? layoutPath : "";
    // Drops a four-character extension: "ui/abc.csb" becomes "ui/abc", and setPayTablePage then
    // loads "ui/abc/payTable_1.png". A path of four characters or fewer gives an empty base.
    m_layoutBase = path.size() > 4 ? path.substr(0, path.size() - 4) : std::string();
    const float offset = CGameCamera::sharedGameCamera()->getOffsetX();

    m_uiLayer = engine::ui::UILayer::create();
    Widget* root = engine::ui::LayoutLoader::getInstance().widgetFromFile(path);
    if (!root) {
        engine::log("Slot screen: layout %s could not be loaded", path.c_str());
        root = Widget::create();
    }
    m_uiLayer->addWidget(root);
    m_rootPanel = Helper::seekWidgetByName(root, "Panel_20");
    // A layout without that panel is used whole, so m_rootPanel is set after initUI in either
    // case.
    if (!m_rootPanel) m_rootPanel = root;
    m_rootPanel->setPositionX(m_rootPanel->getPositionX() + offset);
    addChild(m_uiLayer.get());

    // Loaded once and kept off the scene; clickPaytable attaches it and the close button detaches
    // it, so the page last viewed is still there at the next opening.
    m_paytable = engine::ui::LayoutLoader::getInstance().widgetFromFile(kPaytableLayout);
    if (m_paytable) {
        for (const char* name : {"Button_left", "Button_right", "Button_close"}) {
            if (Widget* b = Helper::seekWidgetByName(m_paytable.get(), name))
                b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onPaytableClick(s, t); });
        }
        // On strongly shifted screens the buttons are pulled back to the visible edges. An offset
        // of -150 puts the left button at 150 and the right one at 1250, while the close button
        // stays put, as it moves only below -165.
        if (offset < -140.f) {
            if (Widget* l = Helper::seekWidgetByName(m_paytable.get(), "Button_left")) l->setPositionX(-offset);
            if (Widget* r = Helper::seekWidgetByName(m_paytable.get(), "Button_right")) r->setPositionX(offset + 1400.f);
        }
        if (offset < -165.f) {
            if (Widget* c = Helper::seekWidgetByName(m_paytable.get(), "Button_close")) c->setPositionX(offset + 1400.f);
        }
    } else {
        engine::log("Slot screen: pay table %s could not be loaded", kPaytableLayout);
    }

    // Built here but left without a parent; showFeatureSummary attaches it behind the summary and
    // removeCoverLayer takes it off again.
    m_coverLayer = engine::ui::Layout::create();
    m_coverLayer->setContentSize(engine::Size(1400.f, 780.f));
    m_coverLayer->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::SOLID);
    m_coverLayer->setBackGroundColor(engine::Color3B(18, 3, 17));
    m_coverLayer->setBackGroundColorOpacity(190);

    // Has to come after the layout base and the pay table are set, because it loads the first
    // page's image from the one into the other.
    setPayTablePage(1);
    setCoverPanel(false);
}

void CWinBaseSlot::clickPaytable() {
    // A parent means the pay table is already open, so a second click does nothing.
    if (!m_paytable || !m_rootPanel || m_paytable->getParent()) return;
    m_rootPanel->addChild(m_paytable.get());
}

// Takes any page number and brings it into range, so callers may pass one too many. With three
// pages, 0 and 1 give page 1 without the left arrow, 2 shows both arrows, and 3 or more gives page
// 3 without the right arrow. A page count of zero is treated as one.
void CWinBaseSlot::setPayTablePage(uint8_t page) {
    if (!m_paytable) return;
    Widget* left = Helper::seekWidgetByName(m_paytable.get(), "Button_left");
    Widget* right = Helper::seekWidgetByName(m_paytable.get(), "Button_right");
    const uint8_t pages = std::max<uint8_t>(m_payTablePages, 1);
    if (page <= 1) {
        m_payTablePage = 1;
        if (left) left->setVisible(false);
        if (right) right->setVisible(pages > 1);
    } else if (page >= pages) {
        m_payTablePage = pages;
        if (left) left->setVisible(true);
        if (right) right->setVisible(false);
    } else {
        m_payTablePage = page;
        if (left) left->setVisible(true);
        if (right) right->setVisible(true);
    }
    if (auto* content = dynamic_cast<engine::ui::ImageView*>(
            Helper::seekWidgetByName(m_paytable.get(), "Image_content")))
        content->loadTexture(m_layoutBase + "/payTable_" + std::to_string(m_payTablePage) + ".png");
}

void CWinBaseSlot::onPaytableClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const std::string& name = w->getName();
    if (name == "Button_left") {
        // The page is unsigned, so the step back is stopped at 1 here; the step forward relies on
        // the limit in setPayTablePage.
        setPayTablePage(static_cast<uint8_t>(m_payTablePage > 1 ? m_payTablePage - 1 : 1));
    } else if (name == "Button_right") {
        setPayTablePage(static_cast<uint8_t>(m_payTablePage + 1));
    } else if (name == "Button_close") {
        if (m_paytable && m_paytable->getParent()) m_paytable->removeFromParent();
    }
}

void CWinBaseSlot::setCoverPanel(bool visible) {
    if (!m_rootPanel) return;
    if (Widget* cover = Helper::seekWidgetByName(m_rootPanel, "Panel_cover")) cover->setVisible(visible);
}

// With three stop rows, row 0 at the top becomes view 2 and row 2 becomes view 0. Columns without
// a reel are ignored.
void CWinBaseSlot::setIconVisible(short row, short column, bool visible) {
    if (column < 0 || static_cast<size_t>(column) >= m_reels.size()) return;
    // The row counts from the top; a reel's views count from its bottom (its stop list's order).
    m_reels[static_cast<size_t>(column)]->setIconVisible(static_cast<short>(stopRows() - 1 - row), visible);
}

// Unlike setIconVisible, this hands the row to the reel unchanged, so the caller must already
// count in the reel's own order.
void CWinBaseSlot::setReelIcon(short reel, short row, short icon) {
    if (reel < 0 || static_cast<size_t>(reel) >= m_reels.size()) return;
    m_reels[static_cast<size_t>(reel)]->setIcon(row, icon);
}

void CWinBaseSlot::resetSpecial() {
    for (auto& reel : m_reels) reel->resetSpecial();
}

bool CWinBaseSlot::getIsBigWin() { return m_menuBottom && m_menuBottom->getIsBigWin(); }

// Resting and showing both count as no longer spinning, so listeners hear false as soon as the
// last reel has stopped. The matching true is posted by spinNow once its checks have passed.
void CWinBaseSlot::setSpinStatus(SPIN_STATUS s) {
    SPIN_STATUS_ = s;
    if (s == SPIN_IDLE || s == SPIN_SHOWING) postSpining(false);
}

void CWinBaseSlot::postSpining(bool on) {
    engine::EventBus::getInstance().post(kSpiningEvent, engine::Bool::create(on));
}

void CWinBaseSlot::setGambleBtnVisible(bool visible) {
    if (!m_gambleAllowed || !m_menuBottom) return;
    m_menuBottom->setGambleVisible(visible, m_machine && m_machine->getIsFreeGame());
}

void CWinBaseSlot::stopDisplay() { stopPresentation(); }

void CWinBaseSlot::stopPresentation() {
    if (hooks().stopPresentation) hooks().stopPresentation(this);
}

void CWinBaseSlot::startPresentation(bool autoSpin, bool bigWin) {
    if (hooks().startPresentation) {
        hooks().startPresentation(this, autoSpin, bigWin);
    } else {
        engine::log("Slot screen %d: no win presentation, spin complete", MACHINE_INDEX);
        // Completing at once keeps the screen from staying in SPIN_SHOWING when nobody presents
        // the win. It works only because allReelStop sets that state before calling here.
        machineShowComplete(true);
    }
}

void CWinBaseSlot::showStopWin(int win) {
    if (!m_menuBottom) return;
    const auto& jackpotShown = CWinMenuBottom::hooks().jackpotWinShown;
    m_menuBottom->setYouWinChips(win, true, jackpotShown ? jackpotShown() : false);
}

bool CWinBaseSlot::freeSpinAvailable() const {
    return m_machine && m_machine->getIsFreeSpin() && m_machine->getFreeSpinNum() != 0;
}

// One button does different things by state: it starts a spin, stops turning reels early, or cuts
// the win display short. While a request is unanswered, or between display and next spin, the
// click is dropped so that no second request goes out.
void CWinBaseSlot::clickSpin() {
    switch (SPIN_STATUS_) {
    case SPIN_IDLE:
        m_stopRequested = false;
        setSpinStatus(SPIN_REQUESTED);
        spinNow();
        break;
    case SPIN_SPINNING:
        // Runs the auto-stop timer's handler early; the handler cancels the timer itself.
        onAutoStopReel(0.f);
        break;
    case SPIN_STOPPING:
        // Remembered for onStopReel, which then stops holding back the remaining reels.
        m_stopRequested = true;
        break;
    case SPIN_SHOWING:
        // False means the click asks for the next spin, so the screen does not return to rest in
        // between.
        machineShowComplete(false);
        break;
    case SPIN_REQUESTED:
    case SPIN_SHOWN:
        break;
    }
}

void CWinBaseSlot::sendSpin(engine::Ref*) {
    // A spin already under way must not be doubled by a late
    // "send_spin_event".
    if (SPIN_STATUS_ != SPIN_IDLE && SPIN_STATUS_ != SPIN_SHOWN) {
        engine::log("Slot screen %d: spin asked in state %d, ignored", MACHINE_INDEX, static_cast<int>(SPIN_STATUS_));
        return;
    }
    spinNow();
}

// Checks the means to pay, sends the request and starts the reels without waiting for the answer.
// Every refusal returns to idle, and those for coins, gems or a failed send also end the auto-spin
// run, which would otherwise keep asking.
void CWinBaseSlot::spinNow() {
    if (!m_machine || !m_menuBottom) {
        engine::log("Slot screen %d: spin without a machine or bottom menu, ignored", MACHINE_INDEX);
        setSpinStatus(SPIN_IDLE);
        return;
    }
    setGambleBtnVisible(false);
    CPlayer* player = CPlayer::sharedPlayer();
    const int bet = m_menuBottom->getTotalBet();
    const int pending = m_machine->getTotalScore();
    const bool freeSpin = freeSpinAvailable();
    // The machine's pending score counts towards the bet: 80 gold and 30 pending cover a bet of
    // 100. The sum is made in long long so that two large int values cannot overflow. Free spins
    // skip the test.
    if (static_cast<long long>(player->getGold()) + pending < bet && !freeSpin) {
        engine::log("Slot screen %d: not enough coins for bet %d", MACHINE_INDEX, bet);
        m_menuBottom->resetAutoSpin();
        setSpinStatus(SPIN_IDLE);
        // A refused spin still collects the pending win, and the local score is zeroed so that the
        // next attempt does not count the same coins again.
        if (pending > 0) {
            sendEmpty(cmd::out::TakeWin);
            m_machine->setTotalScore(0);
            m_menuBottom->setYouWinChips(0, true, false);
        }
        return;
    }
    const char boost = m_menuBottom->getBoostNum();
    if (player->getGem() < boost && !freeSpin) {
        engine::log("Slot screen %d: not enough gems for boost %d", MACHINE_INDEX, static_cast<int>(boost));
        m_menuBottom->resetAutoSpin();
        setSpinStatus(SPIN_IDLE);
        return;
    }
    // A negative boost is taken as none; cast directly, -1 would become 255.
    const uint8_t boostLevel = static_cast<uint8_t>(boost > 0 ? boost : 0);
    CMessage request = m_spinCmd == cmd::out::VideoSpin ? CMachine::spinRequest(bet, boostLevel)
                                                       : CMachine::spinClassicRequest(bet, boostLevel);
    // Set before sending, because reelSpinStart accepts an answer only in this state.
    SPIN_STATUS_ = SPIN_REQUESTED;
    postSpining(true);
    if (!CMessageSend::sharedMessageSend()->sendMsg(request)) {
        // No answer will come: spinning the reels would leave them running.
        engine::log("Slot screen %d: spin request could not be sent", MACHINE_INDEX);
        m_menuBottom->resetAutoSpin();
        setSpinStatus(SPIN_IDLE);
        return;
    }
    // Left until the request is out, so a failed send keeps the previous win on display.
    stopDisplay();
    startReel();
}

void CWinBaseSlot::startReel() {
    m_nextReelStart = 0;
    // The reels start one per interval rather than together. A screen without reels sets no timer
    // at all.
    if (reelCount() > 0) schedule([this](float dt) { onStartSingleReel(dt); }, kReelInterval, kStartKey);
    setCoverPanel(false);
}

void CWinBaseSlot::onStartSingleReel(float) {
    if (static_cast<size_t>(m_nextReelStart) < reelCount()) {
        startReelAt(static_cast<size_t>(m_nextReelStart));
        ++m_nextReelStart;
    }
    if (static_cast<size_t>(m_nextReelStart) >= reelCount()) {
        // The index returns to 0 together with the timer, so it tells how many reels have started
        // only while kStartKey is scheduled. onStopReel therefore tests the timer before it
        // compares the two indices.
        m_nextReelStart = 0;
        unschedule(kStartKey);
    }
}

// Called by the machine manager when the spin answer is in. It accepts one answer per request: the
// state moves on to SPIN_SPINNING at the end, so a repeated answer is logged and dropped.
void CWinBaseSlot::reelSpinStart() {
    if (SPIN_STATUS_ != SPIN_REQUESTED) {
        engine::log("Slot screen %d: spin answer in state %d, ignored", MACHINE_INDEX, static_cast<int>(SPIN_STATUS_));
        return;
    }
    autoStopReel();
    // Both counts start from zero before the observers are added, so events of this spin are
    // counted from the first.
    m_reelStopCount = 0;
    m_reelDownCount = 0;
    auto& bus = engine::EventBus::getInstance();
    bus.observe(this, kSingleReelStopEvent, [this](engine::Ref* o) { onSingleReelStop(o); });
    bus.observe(this, kSingleReelDownEvent, [this](engine::Ref* o) {
        if (isOwnReel(o)) ++m_reelDownCount;
    });
    stopDisplay();
    if (m_menuBottom) {
        m_menuBottom->reelSpinStart();
        if (isFreeSpinStart() || !m_machine)
            m_menuBottom->setFreeSpin(0, false);
        else
            m_menuBottom->setFreeSpin(static_cast<char>(m_machine->getFreeSpinNum()), m_machine->getIsFreeSpin());
    }
    setSpinStatus(SPIN_SPINNING);
}

// Stops the reels after a fixed time if the player has not clicked to stop them before.
void CWinBaseSlot::autoStopReel() {
    scheduleOnce([this](float dt) { onAutoStopReel(dt); }, kAutoStopDelay, kAutoStopKey);
}

// Reached from the timer and from a click. Whichever comes first moves the state to SPIN_STOPPING
// and cancels the timer, so the stopping sequence is set up once per spin.
void CWinBaseSlot::onAutoStopReel(float) {
    if (SPIN_STATUS_ != SPIN_SPINNING) return;
    setSpinStatus(SPIN_STOPPING);
    unschedule(kAutoStopKey);
    m_nextReelStop = 0;
    m_anticipationTime = 0.f;
    schedule([this](float dt) { onStopReel(dt); }, kReelInterval, kStopKey);
}

// Stops at most one reel per tick, from left index to right: with three reels, ticks one to three
// stop reels 0, 1 and 2, and the third also ends the timer. The test at the top ends it when there
// are no reels.
void CWinBaseSlot::onStopReel(float dt) {
    if (static_cast<size_t>(m_nextReelStop) >= reelCount()) {
        m_nextReelStop = 0;
        unschedule(kStopKey);
        return;
    }
    // A reel that has not started yet cannot be stopped; wait for it.
    if (isScheduled(kStartKey) && m_nextReelStop >= m_nextReelStart) return;
    // holdStop can keep a reel turning for longer. The index does not advance meanwhile, so the
    // reels after it wait too, and m_anticipationTime adds up how long the hold has lasted. A
    // click during stopping overrides it.
    if (!m_stopRequested && holdStop(m_nextReelStop)) {
        m_anticipationTime += dt;
        return;
    }
    // Each reel's hold is timed from zero.
    m_anticipationTime = 0.f;
    stopReelAt(static_cast<size_t>(m_nextReelStop));
    ++m_nextReelStop;
    if (static_cast<size_t>(m_nextReelStop) >= reelCount()) {
        m_nextReelStop = 0;
        unschedule(kStopKey);
    }
}

// Counts this screen's stopped reels and goes on only at the last one: with five reels, the first
// four calls return early.
void CWinBaseSlot::onSingleReelStop(engine::Ref* obj) {
    if (!isOwnReel(obj)) return;
    ++m_reelStopCount;
    if (static_cast<size_t>(m_reelStopCount) < reelCount()) return;
    auto& bus = engine::EventBus::getInstance();
    // Removed after each spin, because reelSpinStart adds both observers anew for the next.
    bus.unobserve(this, kSingleReelStopEvent);
    bus.unobserve(this, kSingleReelDownEvent);
    CAudioManager::sharedPtr()->stopMachineRolling();
    allReelStop();
}

void CWinBaseSlot::allReelStop() {
    if (!m_machine || !m_menuBottom) return;
    const int win = m_machine->getTotalScore();
    const bool autoOn = m_menuBottom->getAutoSpin() > 0;
    // The gamble is offered only on a win outside free spins and with auto-spin off, since a run
    // would move on without the player's choice.
    if (!m_machine->getIsFreeSpin() && win > 0 && !autoOn) setGambleBtnVisible(true);
    // Must come before startPresentation, which may call machineShowComplete at once; that returns
    // without effect in any other state.
    setSpinStatus(SPIN_SHOWING);
    showStopWin(win);
    startPresentation(autoOn, m_menuBottom->isBigWin(win));
}

// Decides what follows a shown win. The presentation's end and a player's click can both call it;
// the first call leaves SPIN_SHOWING, so the second does nothing. mayStop matters only outside a
// feature: true returns to rest and lets auto-spin go on, false spins again directly.
void CWinBaseSlot::machineShowComplete(bool mayStop) {
    if (SPIN_STATUS_ != SPIN_SHOWING || !m_machine) return;
    setSpinStatus(SPIN_SHOWN);
    const bool feature = m_machine->getIsFreeGame();
    if (feature && m_machine->getIsFreeSpin() && !isFreeSpinStart()) {
        if (m_machine->getFreeSpinNum() != 0) {
            // During a big win no spin is sent from here. The screen stays in SPIN_SHOWN, a state
            // in which sendSpin still accepts a later event.
            if (!getIsBigWin()) {
                sendSpin(nullptr);
                if (m_menuBottom) m_menuBottom->playSpinEffect();
            }
            return;
        }
        showFeatureSummary();
        return;
    }
    // Reached when the feature is on but its free spins have not begun, so the transition into
    // them plays first.
    if (feature) {
        stopDisplay();
        freeGameEnterPlayAnim();
        return;
    }
    if (mayStop) {
        // Idle is set first, so that it cannot overwrite the state of a spin begun from within
        // executeAutoSpin.
        setSpinStatus(SPIN_IDLE);
        if (m_menuBottom) m_menuBottom->executeAutoSpin(feature);
        return;
    }
    sendSpin(nullptr);
}

// Ends a feature whose free spins have run out: it clears the special icons and the display,
// releases the desktop lock taken by startFreeGame, and puts the total on the cover layer. The
// cycle then rests until the summary's close event reaches freeGameBalance.
void CWinBaseSlot::showFeatureSummary() {
    if (!m_machine) return;
    resetSpecial();
    stopDisplay();
    setCoverPanel(false);
    CWinDesktop::sharedWinDesktop()->setLockScreen(false);
    m_lockedScreen = false;
    const int total = m_machine->getFreeGameTotalScore();
    engine::Node* panel = nullptr;
    if (hooks().freeGameBalance)
        panel = hooks().freeGameBalance(BALANCE_TYPE, total);
    else
        engine::log("Slot screen %d: no feature summary for type %d, total %d", MACHINE_INDEX, BALANCE_TYPE, total);
    if (panel && m_coverLayer && m_rootPanel) {
        const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
        // Shifts the panel by half of what the design width lacks to 1400: a width of 1136 gives x
        // = 132, and 1400 gives 0.
        panel->setPosition(engine::Vec2((1400.f - width) / 2.f, 120.f));
        m_coverLayer->addChild(panel);
        if (!m_coverLayer->getParent()) m_rootPanel->addChild(m_coverLayer.get(), 20);
    }
    m_balancePanel = panel;
    // Without a summary nothing would ever post its close: finish the
    // feature now rather than leave the screen waiting for good.
    if (!panel) freeGameBalance(nullptr);
}

void CWinBaseSlot::freeGameEnterPlayAnim() {
    // No intro of its own: the transition goes straight on.
    freeGameAnimComplete(nullptr);
}

// The node is not used, so callers may pass nullptr. The free spins begin kFeatureEnterDelay
// later, in freeGameEnter.
void CWinBaseSlot::freeGameAnimComplete(engine::Node*) {
    scheduleOnce([this](float dt) { freeGameEnter(dt); }, kFeatureEnterDelay, kEnterKey);
}

void CWinBaseSlot::freeGameEnter(float) {
    // Arrives at startFreeGame through the observer set in enter. The state is still SPIN_SHOWN
    // from the win display, which startFreeGame accepts.
    engine::EventBus::getInstance().post(kFreeSpinEvent);
    removeCoverLayer();
}

void CWinBaseSlot::startFreeGame(engine::Ref*) {
    if (!m_machine || !m_menuBottom) return;
    if (SPIN_STATUS_ != SPIN_IDLE && SPIN_STATUS_ != SPIN_SHOWN) {
        engine::log("Slot screen %d: free spins asked in state %d, ignored", MACHINE_INDEX,
                    static_cast<int>(SPIN_STATUS_));
        return;
    }
    // Resetting auto-spin turns the free-spin face off: reset first, then
    // show the face.
    m_menuBottom->resetAutoSpin();
    m_menuBottom->setFreeSpin(static_cast<char>(m_machine->getFreeSpinNum()), m_machine->getIsFreeSpin());
    m_menuBottom->playSpinEffect();
    // Goes through sendSpin, so the coin and gem checks in spinNow are passed over while free
    // spins remain.
    sendSpin(nullptr);
    CWinDesktop::sharedWinDesktop()->setLockScreen(true);
    // Records that the lock is this screen's own, so exit releases it if the player leaves in the
    // middle of the feature.
    m_lockedScreen = true;
}

// Runs when the summary closes, or directly when there was none to show. It reports the feature as
// over, returns the screen to idle and hands control back to the auto-spin logic.
void CWinBaseSlot::freeGameBalance(engine::Ref*) {
    sendEmpty(cmd::out::FeatureOver);
    // The classic list gets no 205: its free game ends with the summary.
    CMachine* record = getMachine();
    if (m_spinCmd == cmd::out::ClassicSpin && record && record->getFreeSpinNum() == 0) {
        record->setIsFreeGame(false);
        record->setIsFreeSpin(false);
    }
    setSpinStatus(SPIN_IDLE);
    removeCoverLayer();
    m_balancePanel = nullptr;
    if (m_menuBottom) {
        m_menuBottom->executeAutoSpin(false);
        m_menuBottom->setFreeSpin(0, false);
    }
}

// Empties the layer and takes it off the scene, but the member keeps it for the next feature.
// Calling it when the layer is not shown does no harm.
void CWinBaseSlot::removeCoverLayer() {
    if (!m_coverLayer) return;
    m_coverLayer->removeAllChildren();
    if (m_coverLayer->getParent()) m_coverLayer->removeFromParent();
}

// Undoes a spin whose request was refused. The reels were started before any answer, so the start
// timer is cancelled before they are reset; otherwise the next tick would set another one turning.
// Outside SPIN_REQUESTED the event is ignored.
void CWinBaseSlot::spinFailed() {
    if (SPIN_STATUS_ != SPIN_REQUESTED) return;
    unschedule(kStartKey);
    m_nextReelStart = 0;
    resetReels();
    if (m_menuBottom) m_menuBottom->resetAutoSpin();
    CAudioManager::sharedPtr()->stopMachineRolling();
    setSpinStatus(SPIN_IDLE);
}

// Clears only the counters and the stop flag. Timers, observers and SPIN_STATUS_ are left to exit.
void CWinBaseSlot::reset() {
    m_nextReelStart = 0;
    m_nextReelStop = 0;
    m_reelStopCount = 0;
    m_reelDownCount = 0;
    m_anticipationTime = 0.f;
    m_stopRequested = false;
}
