/*
 * Runs the spin screens of the classic machines on the shared cycle, with one class for three-row
 * grids and one for four-row grids. Entering picks a CMachine, then builds the layout, the reels
 * and a show object from the spec. In a spin the cycle calls startReelAt(), stopReelAt() and
 * allReelStop(), which read the result from that machine, and startPresentation() hands the
 * machine to the show. The shaped grid inserts a moon and blood sequence between the last stop and
 * the base allReelStop(), driven by an event and keyed timers. The show outlives the base exit()
 * and is dropped last.
 */
#include "Classes/slots/classic/CWinClassicSlot.h"

#include "Classes/data/CPlayer.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/machine/reels/CSingleReel.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/audio/CAudioManager.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/panels/CWinHallowmasActivityPanel.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"

#include <algorithm>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
// Timer keys for the delayed steps after the last reel. redMoonComplete() needs the guard's key to
// cancel that one timer and leave the others running.
const char* const kMoonKey = "classic_moon_step";
const char* const kMoonGuardKey = "classic_moon_guard";
const char* const kVampireKey = "classic_vampire_step";
// Passed to spine() as it stands, while the machines' own animations go through downloaded()
// first.
const char* const kTransitionGlow = "anim/freeGame/beijingtexiao0421/skeleton";
// The moon's own animation ends the sequence; should it never report, the
// spin still goes on.
constexpr float kMoonGuard = 5.0f;

// Plain concatenation, so the writable path has to end in a separator. The result is a temporary:
// its c_str() is valid only within the same full expression.
std::string downloaded(const char* path) { return engine::FileUtils::getInstance().getWritablePath() + path; }

// The stem carries no extension because skeleton and atlas share one name. The clip played is the
// one called "animation", so a new asset must contain it.
CSpineAnimation* spine(const std::string& stem, bool loop) {
    CSpineAnimation* anim = CSpineAnimation::create(stem + ".json", stem + ".atlas", 1.f);
    anim->setAnimation("animation", loop);
    return anim;
}
}  // namespace

// --- the three-row classic machines ---------------------------------------------

CWinClassicSlot::CWinClassicSlot(const ClassicMachineSpec& desc) : CWinVideoSlot(desc.video), m_classic(desc) {
    // Both three-row machines send the same spin command and differ only in bet type: index 0 bets
    // as BET_CLASSIC, index 1 as BET_VIDEO.
    m_spinCmd = cmd::out::ClassicSpin;
    m_betType = desc.classicIndex == 0 ? BET_CLASSIC : BET_VIDEO;
    // The double-up has no scene for the classic list.
    m_gambleAllowed = false;
}

void CWinClassicSlot::enter() {
    // The machine is set before the base enter() so that the screen is built with its data in
    // reach. The jackpot is attached afterwards, because m_rootPanel comes from the layout loaded
    // during the build.
    CMachine* machine = CMachineManager::sharedMachineManager()->getClassicByIndex(m_classic.classicIndex);
    setMachine(machine);
    m_vampireMark = 0;
    m_moonRun = false;
    CWinBaseSlot::enter();
    m_jackpot.attach(m_rootPanel);
    // Free spins that ran out before their summary was seen.
    if (machine && machine->getIsFreeGame() && machine->getIsFreeSpin() && machine->getFreeSpinNum() == 0) {
        setSpinStatus(SPIN_SHOWN);
        showFeatureSummary();
    }
}

// The moon observer captures this, so it must not outlast the visit. m_classicShow is released
// only after the base exit() has returned, which keeps stopPresentation() working until then.
void CWinClassicSlot::exit() {
    m_jackpot.detach();
    engine::EventBus::getInstance().unobserve(this, kBloodMoonEvent);
    clearBlood();
    if (m_classicShow) m_classicShow->stopDisplay();
    CWinVideoSlot::exit();
    m_classicShow = nullptr;
}

void CWinClassicSlot::buildScreen() {
    CAudioManager::sharedPtr()->setAudioScreenType(m_spec.audioType);
    // Has to come before the first seek(), which searches the layout loaded here.
    initUI(layoutPath().c_str());
    setCoverPanel(false);
    m_lineLayer = seek("LineLayer");
    m_animLayer = seek("AnimLayer");
    const auto strips = reelStrips(m_spec.opening);
    m_reelStrips.clear();
    for (const auto& s : strips) m_reelStrips.emplace_back(s.begin(), s.end());
    const std::string folder = iconFolder();
    Widget* cover = seek(m_spec.coverName);
    for (short k = 0; k < 5; ++k) {
        // adoptRef() takes over the reference from new without adding another, so no release()
        // follows. These reels live in m_singleReels and do not pass through addReel().
        auto reel = engine::adoptRef(new CSingleReel(strips[static_cast<size_t>(k)], folder));
        if (isShaped()) {
            // Reels 1 and 3 (four rows) sit in a panel of their own, as its columns 0 and 2.
            const bool tall = k == 1 || k == 3;
            Widget* panel = seek(tall ? "ScrollView_reel2" : "ScrollView_reel1");
            if (!panel) panel = m_rootPanel;
            // The count handed to init() is one more than the rows the reel stops on: 5 for the
            // tall reels with four, 4 for those with three. Reel 3 becomes column 2 of
            // ScrollView_reel2, while reel 4 stays column 4 of ScrollView_reel1.
            reel->init(panel, tall ? 5 : 4, tall ? static_cast<short>(k - 1) : k, m_spec.w, m_spec.h, m_spec.xo,
                       m_spec.yo, cover);
        } else {
            Widget* panel = seek(m_spec.reelPanel);
            if (!panel) panel = m_rootPanel;
            reel->init(panel, m_spec.n, k, m_spec.w, m_spec.h, m_spec.xo, m_spec.yo, cover);
        }
        m_singleReels.push_back(reel);
    }
    if (isShaped())
        m_classicShow = CClassicShow::create(this, m_lineLayer, m_animLayer, m_spec.w, m_spec.h, m_spec.xo, m_spec.yo,
                                             -78);
    else
        m_classicShow = CClassicMachineThirdShow::create(this, m_lineLayer, m_animLayer, m_spec.w, m_spec.h,
                                                         m_spec.xo, m_spec.yo);
    addChild(m_classicShow.get());
    if (Widget* black = seek("Panel_black")) {
        // Kept in m_black but taken off the screen. From then on its parent tells whether the
        // transition is showing, which freeGameEnterPlayAnim() relies on.
        m_black = black;
        black->removeFromParent();
    }
    takePayLayer();
}

void CWinClassicSlot::update(float dt) {
    CWinBaseSlot::update(dt);
    m_jackpot.tick(m_classic.classicIndex, m_menuBottom.get());
}

// Recognises the spin that won the free spins by the counter still standing at its full award. The
// plain grid awards 8; the shaped one awards 5, 7 or 9 for 3, 4 or 5 bonus icons. With 4 bonus
// icons, 7 left gives true and 6 left gives false. If the awards change, these numbers must
// follow.
bool CWinClassicSlot::isFreeSpinStart() {
    CMachine* machine = getMachine();
    if (!machine || !machine->getIsFreeSpin()) return false;
    const int left = machine->getFreeSpinNum();
    if (!isShaped()) return left == 8;
    const int bonus = machine->getBonusNum();
    return (bonus == 3 && left == 5) || (bonus == 4 && left == 7) || (bonus == 5 && left == 9);
}

bool CWinClassicSlot::isBloodMoon() const {
    CMachine* machine = getMachine();
    if (!machine || !isShaped()) return false;
    // Column 4 is a short reel even on the shaped grid, so three rows cover it.
    for (int row = 0; row < 3; ++row)
        if (machine->getIconAt(row, 4) == 13) return true;
    return false;
}

// Counts icon 12 in the columns left of the given reel, adding each comparison as 0 or 1. On the
// shaped grid, reel 2 looks at three rows of column 0 and four of column 1, seven cells in all.
// Without a machine the count is 0.
int CWinClassicSlot::bonusIconsBefore(short reel) const {
    CMachine* machine = getMachine();
    if (!machine) return 0;
    int n = 0;
    for (int c = 0; c < reel && c < 5; ++c) {
        const int rows = isShaped() && (c == 1 || c == 3) ? 4 : 3;
        for (int r = 0; r < rows; ++r) n += machine->getIconAt(r, c) == 12;
    }
    return n;
}

void CWinClassicSlot::startReelAt(size_t k) {
    // Reel 0 is the first to start, so it marks a new spin: the mark and the once-per-spin latch
    // of the last one are cleared here.
    if (k == 0) {
        m_vampireMark = 0;
        m_moonRun = false;
        // The blood stays while the reel feature lasts.
        CMachine* machine = getMachine();
        if (!machine || !machine->getIsReelVampire()) clearBlood();
    }
    CWinVideoSlot::startReelAt(k);
}

void CWinClassicSlot::stopReelAt(size_t k) {
    // Comes before the range check so that the hold effect goes away even when there is no such
    // reel.
    removeHoldEffect();
    if (k >= m_singleReels.size()) return;
    CMachine* machine = getMachine();
    const int rows = isShaped() && (k == 1 || k == 3) ? 4 : 3;
    const std::vector<uint8_t> stops =
        machine ? machine->getReelStops(static_cast<int>(k), rows) : std::vector<uint8_t>();
    if (!isShaped()) {
        m_singleReels[k]->stopReel(stops);
        return;
    }
    // The other artwork applies to the free spins themselves, not to the spin that won them, which
    // isFreeSpinStart() filters out.
    const bool altArt = machine && machine->getIsFreeSpin() && !isFreeSpinStart();
    const bool vampire = machine && machine->getIsReelVampire();
    m_singleReels[k]->stopReel(stops, false, altArt, vampire);
    // Under a blood moon icon 3 counts like icon 1, so a reel stopping on 1, 3, 1 is marked only
    // then. The empty test is needed because all_of() is true for an empty list, which is what a
    // missing machine gives. A later reel overwrites the mark: if reels 1 and 2 both qualify, it
    // ends as 3.
    const uint8_t mark = isBloodMoon() ? 3 : 1;
    if (!stops.empty() && std::all_of(stops.begin(), stops.end(), [&](uint8_t v) { return v == 1 || v == mark; }))
        m_vampireMark = static_cast<short>(k + 1);
}

// Delays the base step until the shaped grid has played its moon and blood. m_moonRun lets the
// sequence start once per spin; a further call goes straight to finishStop(). The plain grid has
// no sequence and finishes at once.
void CWinClassicSlot::allReelStop() {
    if (!isShaped() || m_moonRun) {
        finishStop();
        return;
    }
    m_moonRun = true;
    if (isBloodMoon() && !m_singleReels.empty()) {
        auto& bus = engine::EventBus::getInstance();
        // Observer and guard timer are both in place before the moon starts, so a report made
        // during startRedMoon() is not lost.
        bus.observe(this, kBloodMoonEvent, [this](engine::Ref*) { redMoonComplete(); });
        scheduleOnce([this](float) { redMoonComplete(); }, kMoonGuard, kMoonGuardKey);
        m_singleReels.back()->startRedMoon();
        return;
    }
    vampireReel();
}

// Reached from the moon's event or from the guard timer, whichever is first. The subscription
// doubles as the latch: the first call removes it, so a second one returns and vampireReel() is
// not scheduled twice.
void CWinClassicSlot::redMoonComplete() {
    auto& bus = engine::EventBus::getInstance();
    if (!bus.isObserving(this, kBloodMoonEvent)) return;
    bus.unobserve(this, kBloodMoonEvent);
    unschedule(kMoonGuardKey);
    for (auto& reel : m_singleReels) reel->setBooldMoon(nullptr);
    scheduleOnce([this](float) { vampireReel(); }, kMoonDelay, kMoonKey);
}

// Places blood on both sides of the marked reel, then finishes the stop. Without the reel feature
// it finishes immediately.
void CWinClassicSlot::vampireReel() {
    CMachine* machine = getMachine();
    if (!machine || !machine->getIsReelVampire()) {
        finishStop();
        return;
    }
    const short m = m_vampireMark;
    // A layout without the panel just loses that animation. The completion callback swaps the
    // one-shot for its loop.
    auto place = [this](const char* panelName, float x, float y) {
        Widget* panel = seek(panelName);
        if (!panel) return;
        CSpineAnimation* blood = spine(downloaded(kBloodAnim), false);
        blood->setPosition(x, y);
        blood->setName("blood");
        blood->addCompleteCallFuncN([this](engine::Node* n) { reelAnimComplete(n); });
        panel->addChild(blood);
    };
    // The inner positions lie in ScrollView_anim2, 204 apart, which is the reel width of this
    // machine. Mark 3 gives x = 299 on the left and, with second = 2, x = 503 on the right. Marks
    // 1 and 5 have one side outside that panel, so they use ScrollView_anim1 or ScrollView_anim3
    // for it.
    if (m == 1)
        place("ScrollView_anim1", 58.f, 450.f);
    else if (m == 5)
        place("ScrollView_anim3", 126.f, 450.f);
    else
        place("ScrollView_anim2", static_cast<float>(m * 204 - 313), 590.f);
    const int second = m == 1 ? 0 : m == 5 ? 3 : m - 1;
    place("ScrollView_anim2", static_cast<float>(second * 204 + 95), 590.f);
    // A fixed delay ends the step instead of the animation's report, so a missing panel cannot
    // stall the spin.
    scheduleOnce([this](float) { finishStop(); }, kVampireDelay, kVampireKey);
}

// Puts the looping blood where the finished one-shot stood. The position is read and the loop
// added before the old node is removed, since removal may destroy it. A node without a parent has
// already been cleared and gets no loop.
void CWinClassicSlot::reelAnimComplete(engine::Node* anim) {
    engine::Node* parent = anim ? anim->getParent() : nullptr;
    if (!parent) return;
    CSpineAnimation* loop = spine(downloaded(kBloodLoopAnim), true);
    loop->setPosition(anim->getPosition());
    loop->setName("blood_loop");
    parent->addChild(loop);
    anim->removeFromParent();
}

// Empties the three panels completely, whatever the node names, so nothing lasting may be placed
// in them.
void CWinClassicSlot::clearBlood() {
    for (const char* name : {"ScrollView_anim1", "ScrollView_anim2", "ScrollView_anim3"})
        if (Widget* panel = seek(name)) panel->removeAllChildren();
}

void CWinClassicSlot::finishStop() {
    CMachine* machine = getMachine();
    if (!machine || !machine->getIsReelVampire()) clearBlood();
    // The qualified call goes past the override in this class; a virtual call would enter
    // allReelStop() again.
    CWinBaseSlot::allReelStop();
}

// The win passed in is ignored, as the jackpot object works from the machine.
void CWinClassicSlot::showStopWin(int) { m_jackpot.showWin(getMachine(), m_menuBottom.get()); }

void CWinClassicSlot::startPresentation(bool autoSpin, bool bigWin) {
    CMachine* machine = getMachine();
    if (!machine || !m_classicShow) {
        // With nothing to show, the completion is reported directly, otherwise the cycle would
        // wait for a show that never started.
        machineShowComplete(true);
        return;
    }
    m_classicShow->setBloodMoon(isBloodMoon());
    m_classicShow->startDisplay(machine, isFreeSpinStart(), static_cast<short>(autoSpin ? 1 : 0), bigWin);
    // The cast gives null for the show of the shaped grid, so the column multipliers are shown on
    // the other machine only, after its display has started.
    if (auto* third = dynamic_cast<CClassicMachineThirdShow*>(m_classicShow.get())) third->showMultiple();
}

void CWinClassicSlot::stopPresentation() {
    if (m_classicShow) m_classicShow->stopDisplay();
}

void CWinClassicSlot::freeGameEnterPlayAnim() {
    CWinVideoSlot::freeGameEnterPlayAnim();
    // The shared glow behind the machine's own transition.
    if (m_black && m_black->getParent()) {
        CSpineAnimation* glow = spine(kTransitionGlow, true);
        glow->setPosition(700.f, 390.f);
        glow->setScale(3.f);
        m_black->addChild(glow);
    }
}

void CWinClassicSlot::freeGameEnter(float dt) {
    // No bonus game on the classic list: the free spins start at once.
    clearIntro();
    CWinBaseSlot::freeGameEnter(dt);
}

// --- the four-row machines ---------------------------------------------------------

CWinSlot4X5::CWinSlot4X5(const ClassicMachineSpec& desc) : CWinBaseSlot(desc.video.index), m_classic(desc) {
    m_spinCmd = cmd::out::ClassicSpin;
    // Both four-row machines share this bet type. The page count and balance type are copied by
    // hand because this class sits directly on the slot base.
    m_betType = BET_NINJA;
    m_gambleAllowed = false;
    m_payTablePages = desc.video.payPages;
    BALANCE_TYPE = desc.video.balanceType;
}

// Gives null for a missing layout or an empty name, so callers test only the result.
Widget* CWinSlot4X5::seek(const char* name) const {
    if (!m_rootPanel || !name || !*name) return nullptr;
    return Helper::seekWidgetByName(m_rootPanel, name);
}

void CWinSlot4X5::enter() {
    setMachine(CMachineManager::sharedMachineManager()->getClassicByIndex(m_classic.classicIndex));
    CWinBaseSlot::enter();
    m_jackpot.attach(m_rootPanel);
    // Only the machine at index 3 has the pumpkin counter. This waits for the base enter(),
    // because the widget belongs to the layout.
    if (m_classic.classicIndex == 3) {
        engine::EventBus::getInstance().observe(this, kPumpkinRewardEvent,
                                                [this](engine::Ref*) { pumpkinRewardHandler(); });
        // The counter is the way to the pumpkin exchange.
        if (Widget* pumpkin = seek("Image_pumpkin")) {
            pumpkin->setTouchEnabled(true);
            pumpkin->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType t) {
                if (t == Widget::TouchEventType::ENDED) openPumpkinExchange();
            });
        }
        updatePumpkin();
    }
    CMachine* machine = getMachine();
    if (machine && machine->getIsFreeGame() && machine->getIsFreeSpin() && machine->getFreeSpinNum() == 0) {
        setSpinStatus(SPIN_SHOWN);
        showFeatureSummary();
    }
}

void CWinSlot4X5::exit() {
    // Runs for both machines although only index 3 subscribes, so no index test is needed here.
    engine::EventBus::getInstance().unobserve(this, kPumpkinRewardEvent);
    m_jackpot.detach();
    removeHoldEffect();
    if (m_show) m_show->stopDisplay();
    CWinBaseSlot::exit();
    m_show = nullptr;
}

void CWinSlot4X5::buildScreen() {
    const VideoMachineSpec& s = m_classic.video;
    CAudioManager::sharedPtr()->setAudioScreenType(s.audioType);
    initUI(downloaded(s.layout).c_str());
    Widget* panel = seek(s.reelPanel);
    if (!panel) {
        engine::log("Four-row machine %d: no reel panel %s", s.index, s.reelPanel);
        // A layout without the named panel still gets its reels, placed on the root and noted in
        // the log.
        panel = m_rootPanel;
    }
    const auto strips = CWinVideoSlot::reelStrips(s.opening);
    m_reelStrips.clear();
    for (const auto& strip : strips) m_reelStrips.emplace_back(strip.begin(), strip.end());
    const std::string folder = downloaded(s.iconFolder);
    for (uint8_t k = 0; k < 5; ++k) {
        auto* reel = new CMachineReel4X5();
        reel->init(folder.c_str(), strips[k], {}, panel, 5, k, s.w, s.h, s.xo, s.yo);
        addReel(reel);
        // Gives up the reference from new; the reel then lives through the list that addReel()
        // fills.
        reel->release();
    }
    // The frame animation is found by package: for slot_egypt this gives
    // slot_egypt/res/anim/kuang0812001/skeleton below the writable path.
    const std::string frame = std::string(s.package) + "/res/anim/kuang0812001/skeleton";
    if (m_classic.classicIndex == 3)
        m_show = CMachineShowEgypt::create(this, seek("Panel_line"), seek("Panel_anim"), s.w, s.h, s.xo, s.yo,
                                           downloaded(frame.c_str()).c_str());
    else
        m_show = CMachineShow4X5::create(this, seek("Panel_line"), seek("Panel_anim"), s.w, s.h, s.xo, s.yo,
                                         downloaded(frame.c_str()).c_str());
    addChild(m_show.get());
}

void CWinSlot4X5::update(float dt) {
    CWinBaseSlot::update(dt);
    m_jackpot.tick(m_classic.classicIndex, m_menuBottom.get());
}

bool CWinSlot4X5::isFreeSpinStart() {
    CMachine* machine = getMachine();
    return machine && machine->getIsFreeGame() && machine->getIsFreeSpin() && machine->getFreeSpinNum() == 5;
}

// Holds the next stop while exactly two icons 12 lie in the columns to its left, until
// m_anticipationTime passes 2 seconds. With both in column 1, reel 2 waits and the ring sits at x
// = 2 * 200 + 112 = 512. One icon or three hold nothing.
bool CWinSlot4X5::holdStop(short reel) {
    CMachine* machine = getMachine();
    if (!machine || m_anticipationTime > kHoldLimit) return false;
    int n = 0;
    for (int c = 0; c < reel && c < 5; ++c)
        for (int r = 0; r < 4; ++r) n += machine->getIconAt(r, c) == 12;
    if (n != 2) return false;
    // The call repeats while the hold lasts, so sound and ring each have their own once-only test.
    // The sound does not depend on the panel being found.
    if (!m_holdSounded) {
        m_holdSounded = true;
        CAudioManager::sharedPtr()->playMachineFirstBonusRoll();
    }
    if (!m_anticipationEffect) {
        if (Widget* layer = seek("Panel_anim")) {
            CSpineAnimation* ring = spine(downloaded(m_classic.holdAnim), true);
            ring->setPosition(reel * 200.f + 112.f, 270.f);
            ring->setScaleY(1.3f);
            layer->addChild(ring, 5);
            m_anticipationEffect = ring;
        }
    }
    return true;
}

// m_anticipationEffect is a raw pointer, so it is cleared before the node goes and cannot point at
// a destroyed ring. Resetting the sound flag lets the next reel announce its own hold.
void CWinSlot4X5::removeHoldEffect() {
    m_holdSounded = false;
    if (!m_anticipationEffect) return;
    engine::Node* effect = m_anticipationEffect;
    m_anticipationEffect = nullptr;
    effect->removeFromParent();
}

void CWinSlot4X5::stopReelAt(size_t k) {
    removeHoldEffect();
    CWinBaseSlot::stopReelAt(k);
}

void CWinSlot4X5::showStopWin(int) { m_jackpot.showWin(getMachine(), m_menuBottom.get()); }

void CWinSlot4X5::startPresentation(bool autoSpin, bool bigWin) {
    CMachine* machine = getMachine();
    if (!machine || !m_show) {
        machineShowComplete(true);
        return;
    }
    m_show->startDisplay(machine, isFreeSpinStart(), static_cast<short>(autoSpin ? 1 : 0), bigWin);
}

void CWinSlot4X5::stopPresentation() {
    if (m_show) m_show->stopDisplay();
}

void CWinSlot4X5::freeGameEnterPlayAnim() {
    if (!m_coverLayer || !m_rootPanel) {
        // Without a layer to play on, the transition is reported as finished so that the free
        // spins still begin.
        freeGameAnimComplete(nullptr);
        return;
    }
    CSpineAnimation* glow = spine(kTransitionGlow, true);
    glow->setPosition(700.f, 390.f);
    glow->setScale(3.f);
    m_coverLayer->addChild(glow);
    CSpineAnimation* intro = spine(downloaded(m_classic.machineIntro), false);
    intro->setPosition(700.f, 380.f);
    // Only the one-shot intro ends the transition; the glow loops and never reports.
    intro->addCompleteCallFuncN([this](engine::Node* n) { freeGameAnimComplete(n); });
    m_coverLayer->addChild(intro, 1);
    if (!m_coverLayer->getParent()) m_rootPanel->addChild(m_coverLayer.get(), 20);
}

// Plays two animations in turn on the desktop's effect layer and redraws the counter after the
// second. The flying flag is cleared on both ways out of the callbacks.
void CWinSlot4X5::pumpkinRewardHandler() {
    CMachine* machine = getMachine();
    CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
    engine::Node* layer = desktop->getEffectLayer();
    // The pumpkins won fly into the counter; otherwise it is only redrawn.
    if (!machine || machine->getPumpkinNum() <= 0 || isFreeSpinStart() || getIsBigWin() || !layer) {
        updatePumpkin();
        return;
    }
    m_pumpkinsFlying = true;
    const float x = CWinDesktop::cameraOffsetX() + 700.f;
    CSpineAnimation* out = spine(downloaded(kPumpkinOutAnim), false);
    out->setPosition(x, 350.f);
    out->setName("pumpkin_out");
    out->addCompleteCallFuncN([this, x](engine::Node* n) {
        // The parent has to be fetched before the node is removed, as removal clears it, and the
        // second animation goes on the same layer.
        engine::Node* parent = n->getParent();
        n->removeFromParent();
        if (!parent) {
            m_pumpkinsFlying = false;
            updatePumpkin();
            return;
        }
        CSpineAnimation* in = spine(downloaded(kPumpkinInAnim), false);
        in->setPosition(x, 350.f);
        in->setName("pumpkin_in");
        in->addCompleteCallFuncN([this](engine::Node* done) {
            done->removeFromParent();
            m_pumpkinsFlying = false;
            updatePumpkin();
        });
        parent->addChild(in);
    });
    layer->addChild(out);
}

void CWinSlot4X5::openPumpkinExchange() {
    CWinHallowmasActivityPanel* panel = CWinHallowmasActivityPanel::getSharedPtr();
    // This is the player's total; the machine's getPumpkinNum() is what pumpkinRewardHandler()
    // tests for a win.
    panel->setPumpkins(CPlayer::sharedPlayer()->getPumpkinNum());
    panel->openPanel();
}

// A missing counter or label ends as a null cast, so a layout without them is left alone.
void CWinSlot4X5::updatePumpkin() {
    Widget* pumpkin = seek("Image_pumpkin");
    Widget* label = pumpkin ? Helper::seekWidgetByName(pumpkin, "BitmapLabel_num") : nullptr;
    if (auto* text = dynamic_cast<engine::ui::TextBMFont*>(label))
        text->setString(CGameCommon::sharedGameCommon()->getNumberString(CPlayer::sharedPlayer()->getPumpkinNum()));
}
