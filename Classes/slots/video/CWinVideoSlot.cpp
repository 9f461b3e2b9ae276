/*
 * Runs a five-reel, three-row video machine from the data in m_spec. buildScreen loads the layout
 * and makes either the cascade reels with their CM3MachineShow or the plain reels with their
 * CMachineShow; one of the two sets stays empty, and later methods choose by m_spec.cascade or by
 * which set is filled. The reel overrides take their icons from the CMachine that enter installs,
 * startPresentation hands the result to the show, and machineShowComplete carries the end back to
 * the base class. Features leave this path through freeGameEnterPlayAnim and freeGameEnter, while
 * free spins keep the same reels and add the weather. exit drops what buildScreen made, so the
 * slot can be entered again.
 */
#include "Classes/slots/video/CWinVideoSlot.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/machine/reels/CM3SingleReel.h"
#include "Classes/machine/reels/CSingleReel.h"
#include "Classes/machine/show/CM3MachineShow.h"
#include "Classes/machine/show/CMachineShow.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/slots/video/VideoFeature.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Particle.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UILayer.h"

#include <algorithm>
#include <cstdlib>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
// The rain and the lightning of the free spins.
const char* const kWeatherFiles[] = {"anim/effect/rain/rain.ExportJson", "anim/freeGame/Lightning/Lightning.ExportJson"};
}

std::function<float()> CWinVideoSlot::defaultRandom() {
    return [] { return static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.f); };
}

// Hands out a reference to one shared function, so assigning to the result replaces the number
// source for all slots. The lightning asks for it anew at each pause, so a replacement counts from
// the next pause on.
std::function<float()>& CWinVideoSlot::random() {
    static std::function<float()> r = defaultRandom();
    return r;
}

// Each strip gets its four opening icons, then positions 4 to 130 by formula, 131 in all. Adding k
// shifts the pattern from reel to reel: on strip 0, position 4 gives 28 % 12 = 4, position 5 gives
// 35 % 12 = 11 and position 6 is the bonus icon 12, while strip 1 has its first formula bonus at
// position 5.
std::vector<std::vector<int>> CWinVideoSlot::reelStrips(const std::array<std::array<int, 4>, 5>& opening) {
    std::vector<std::vector<int>> strips(5);
    for (int k = 0; k < 5; ++k) {
        auto& s = strips[static_cast<size_t>(k)];
        for (int v : opening[static_cast<size_t>(k)]) s.push_back(v);
        // The shared part: every icon 0 to 11 in turn, the bonus icon more
        // often than any other.
        for (int i = 4; i < kStripLength; ++i) s.push_back((i + k) % 6 == 0 ? 12 : (i * 7 + k * 5) % 12);
    }
    return strips;
}

// m_spec is a copy, but its const char* fields still point at the strings of the spec passed in,
// so those must outlive the slot, as string literals do.
CWinVideoSlot::CWinVideoSlot(const VideoMachineSpec& desc) : CWinBaseSlot(desc.index), m_spec(desc) {
    CWinMachine::MACHINE_INDEX = desc.index;
    m_spinCmd = cmd::out::VideoSpin;
    m_betType = BET_VIDEO;
    m_gambleAllowed = desc.gamble;
    m_payTablePages = desc.payPages;
    BALANCE_TYPE = desc.balanceType;
}

// The two parts are joined without a separator, so the writable path has to end in one. For a
// machine that isn't downloaded the result is the bare relative path from the spec.
std::string CWinVideoSlot::layoutPath() const {
    return (m_spec.downloaded ? engine::FileUtils::getInstance().getWritablePath() : std::string()) + m_spec.layout;
}

std::string CWinVideoSlot::iconFolder() const {
    return (m_spec.downloaded ? engine::FileUtils::getInstance().getWritablePath() : std::string()) +
           m_spec.iconFolder;
}

// Gives null for a null or empty name and while there is no root panel, so a spec can leave a
// widget out by naming it "". Callers test the result before use.
Widget* CWinVideoSlot::seek(const char* name) const {
    if (!m_rootPanel || !name || !*name) return nullptr;
    return Helper::seekWidgetByName(m_rootPanel, name);
}

void CWinVideoSlot::buildScreen() {
    CAudioManager::sharedPtr()->setAudioScreenType(m_spec.audioType);
    CMachine* machine = getMachine();
    // A feature left unfinished opens again, above the screen, from the
    // machine's stored state; free spins start on the screen itself.
    if (machine && machine->getIsFreeGame() && machine->getFreeGameIndex() != 4) openFeature(true);

    // The seek calls below search m_rootPanel, so the layout has to be loaded before any of them.
    initUI(layoutPath().c_str());
    if (Widget* cover = seek(m_spec.coverName)) cover->setVisible(false);

    // Plain pointers into the layout, not owned here; exit sets them back to null.
    m_lineLayer = seek("LineLayer");
    m_animLayer = seek("AnimLayer");
    Widget* reelPanel = seek(m_spec.reelPanel);
    // A layout without the named panel still gets its reels, placed on the root panel, and the log
    // tells which name was missing.
    if (!reelPanel) {
        engine::log("Video machine %d: no reel panel %s", m_spec.index, m_spec.reelPanel);
        reelPanel = m_rootPanel;
    }
    const auto strips = reelStrips(m_spec.opening);
    // Emptied first so that building the screen again replaces the five strips instead of
    // appending five more.
    m_reelStrips.clear();
    for (const auto& s : strips) m_reelStrips.emplace_back(s.begin(), s.end());
    const std::string folder = iconFolder();
    for (short k = 0; k < 5; ++k) {
        // Both kinds take the same geometry from the spec; the plain reel is also given the cover
        // widget, which is null when the spec names none. The vectors are filled in reel order, so
        // the index in them is the column number used everywhere else.
        if (m_spec.cascade) {
            auto reel = engine::adoptRef(new CM3SingleReel(strips[static_cast<size_t>(k)], folder));
            reel->init(reelPanel, m_spec.n, k, m_spec.w, m_spec.h, m_spec.xo, m_spec.yo);
            m_m3Reels.push_back(reel);
        } else {
            auto reel = engine::adoptRef(new CSingleReel(strips[static_cast<size_t>(k)], folder));
            reel->init(reelPanel, m_spec.n, k, m_spec.w, m_spec.h, m_spec.xo, m_spec.yo, seek(m_spec.coverName));
            m_singleReels.push_back(reel);
        }
    }
    // The show is created after the two layers were looked up, since it takes them as arguments.
    // It is both a child of this slot and held by a counted pointer, and startPresentation tells
    // the two kinds apart by which pointer is set.
    if (m_spec.cascade) {
        m_m3Show = CM3MachineShow::create(this, m_lineLayer, m_animLayer, m_spec.w, m_spec.h, m_spec.xo, m_spec.yo);
        addChild(m_m3Show.get());
    } else {
        m_show = CMachineShow::create(this, m_lineLayer, m_animLayer, m_spec.w, m_spec.h, m_spec.xo, m_spec.yo);
        addChild(m_show.get());
    }

    // Machines 0 and 2 are the ones whose startWeather creates the "rain" armature, and machine 0
    // also "Lightning". exit removes the files under the same test, so the conditions have to
    // change together.
    if (m_spec.index == 0 || m_spec.index == 2) {
        for (const char* file : kWeatherFiles) engine::ArmatureDataManager::getInstance().addArmatureFileInfo(file);
    }
    // The weather panel stays hidden until startWeather shows it.
    m_wave = seek(m_spec.weatherPanel);
    if (m_wave) m_wave->setVisible(false);
    if (Widget* black = seek("Panel_black")) {
        // The counted pointer takes the panel before it leaves its parent; the other way round the
        // removal could destroy it. It waits detached until a feature intro needs it.
        m_black = black;
        black->removeFromParent();
    }

    if (m_spec.ownPayTable) takePayLayer();
}

// Detaches the pay table layer from the layout and keeps it in m_payLayer, so that clickPaytable
// can put it on screen and the close button can take it off again without loading anything.
void CWinVideoSlot::takePayLayer() {
    if (Widget* pay = seek("Layer_payTable")) {
        m_payLayer = pay;
        pay->removeFromParent();
        for (const char* name : {"leftButton", "rightButton", "closeButton"}) {
            Widget* b = Helper::seekWidgetByName(pay, name);
            if (!b) continue;
            // One handler serves the three buttons and tells them apart by widget name; touches
            // other than ENDED are ignored. The page passed on may be one too low or too high,
            // because setPayTablePage limits it.
            b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) {
                if (t != Widget::TouchEventType::ENDED) return;
                auto* w = dynamic_cast<Widget*>(s);
                if (!w) return;
                if (w->getName() == "leftButton") setPayTablePage(static_cast<short>(m_payPage - 1));
                else if (w->getName() == "rightButton") setPayTablePage(static_cast<short>(m_payPage + 1));
                else if (m_payLayer && m_payLayer->getParent()) m_payLayer->removeFromParent();
            });
        }
        // Brings buttons, picture and dots into line with page 1 before the layer is first shown.
        setPayTablePage(1);
    }
}

void CWinVideoSlot::enter() {
    // The catalogue's record of this machine, whichever list it came with.
    CMachine* machine = CMachineManager::sharedMachineManager()->getMachineByIndex(m_spec.index);
    // Set before the base enter, so that whatever runs from there finds the machine through
    // getMachine. The pointer may be null, and the methods here check for that.
    setMachine(machine);
    CWinBaseSlot::enter();
    // Free spins that ran out before their summary was seen: the summary
    // now, so the feature can close.
    if (machine && machine->getIsFreeGame() && machine->getFreeGameIndex() == 4 && machine->getIsFreeSpin() &&
        machine->getFreeSpinNum() == 0) {
        // Reached when the stored state is a free-spin feature, index 4, with no spins left. The
        // status is set first, so the summary opens with the slot in SPIN_SHOWN.
        setSpinStatus(SPIN_SHOWN);
        showFeatureSummary();
    }
}

void CWinVideoSlot::exit() {
    // The weather and the intro are cleared while the layout is still there: stopWeather looks
    // widgets up by name and uses m_wave, which is set to null further down.
    stopWeather();
    clearIntro();
    CWinBaseSlot::exit();
    if (m_spec.index == 0 || m_spec.index == 2) {
        for (const char* file : kWeatherFiles) engine::ArmatureDataManager::getInstance().removeArmatureFileInfo(file);
    }
    // Dropping the reels here also matters for the next enter, because buildScreen appends to
    // these vectors and would otherwise end up with ten reels.
    m_singleReels.clear();
    m_m3Reels.clear();
    m_show = nullptr;
    m_m3Show = nullptr;
    m_black = nullptr;
    m_payLayer = nullptr;
    m_lineLayer = m_animLayer = m_wave = nullptr;
    m_holdSounded = false;
}

// Limits the page to 1 up to the page count and matches the buttons to it. With 9 pages, a request
// for 0 gives page 1 with the left button off, and a request for 10 gives page 9 with the right
// button off.
void CWinVideoSlot::setPayTablePage(short page) {
    if (!m_payLayer) return;
    // A spec with 0 pages counts as one page, so the upper limit can't fall below the first page.
    const short pages = std::max<short>(m_spec.payPages, 1);
    auto* left = dynamic_cast<engine::ui::Button*>(Helper::seekWidgetByName(m_payLayer.get(), "leftButton"));
    auto* right = dynamic_cast<engine::ui::Button*>(Helper::seekWidgetByName(m_payLayer.get(), "rightButton"));
    if (page <= 1) {
        m_payPage = 1;
        if (left) left->setEnabled(false);
        if (right) right->setEnabled(pages > 1);
    } else {
        m_payPage = std::min(page, pages);
        if (left) left->setEnabled(true);
        if (right) right->setEnabled(m_payPage < pages);
    }
    if (auto* contents = dynamic_cast<engine::ui::ImageView*>(Helper::seekWidgetByName(m_payLayer.get(), "contents")))
        contents->loadTexture(std::string(m_spec.payPicture) + std::to_string(m_payPage) + ".png");
    // The page dots "1" to "9" of "ativePoint".
    if (Widget* dots = Helper::seekWidgetByName(m_payLayer.get(), "ativePoint"))
        for (short k = 1; k <= 9; ++k)
            if (Widget* d = Helper::getChildByName(dots, std::to_string(k))) d->setBright(k == m_payPage);
}

void CWinVideoSlot::clickPaytable() {
    if (!m_spec.ownPayTable) {
        CWinBaseSlot::clickPaytable();
        return;
    }
    // A layer that already has a parent is open, so a second click does nothing rather than adding
    // the same node twice.
    if (!m_payLayer || !m_rootPanel || m_payLayer->getParent()) return;
    m_rootPanel->addChild(m_payLayer.get(), 10);
}

// --- reels ------------------------------------------------------------------

size_t CWinVideoSlot::reelCount() const { return m_spec.cascade ? m_m3Reels.size() : m_singleReels.size(); }

// Cascade reels are given their icons at the start, plain reels at the stop in stopReelAt. An
// index beyond the reels is ignored.
void CWinVideoSlot::startReelAt(size_t k) {
    if (m_spec.cascade) {
        if (k >= m_m3Reels.size()) return;
        // The cascade reels drop in the first step's icons.
        std::vector<uint8_t> column;
        CMachine* machine = getMachine();
        // A local copy, so the reference to the first step's stops below stays valid through the
        // loop.
        const std::vector<ResultStops> steps = machine ? machine->getResultStopsVec() : std::vector<ResultStops>();
        if (!steps.empty()) {
            const auto& stops = steps.front().stops;
            // The stops lie row by row from the top, five to a row, and the column is collected
            // from the bottom up: for reel 3 the cells are 13, 8 and 3. If a cell lies beyond the
            // list the whole column is emptied, so the reel gets three icons or none.
            for (int r = 2; r >= 0; --r) {
                const size_t cell = static_cast<size_t>(5 * r) + k;
                if (cell >= stops.size()) {
                    column.clear();
                    break;
                }
                column.push_back(stops[cell]);
            }
        }
        m_m3Reels[k]->startReel(column);
        m_m3Reels[k]->setIsLast(k + 1 == m_m3Reels.size());
        return;
    }
    if (k >= m_singleReels.size()) return;
    m_singleReels[k]->startReel();
    // Marks the last reel at each start, not just at its own, so the mark is in place from the
    // first reel on; repeating it changes nothing.
    m_singleReels.back()->setIsLast(true);
}

void CWinVideoSlot::stopReelAt(size_t k) {
    // The hold ends once a reel is told to stop. This also resets the sound flag, so a hold on the
    // next reel sounds and draws its effect again.
    removeHoldEffect();
    if (bonusIconsBefore(static_cast<short>(k)) == 3) {
        switch (m_spec.index) {
        case 0: CAudioManager::sharedPtr()->playMachineFirstThirdBonus(); break;
        case 1: CAudioManager::sharedPtr()->playMachineSecondThirdBonus(); break;
        case 3: CAudioManager::sharedPtr()->playMachineFourThirdBonus(); break;
        default: break;
        }
    }
    if (m_spec.cascade) {
        // No icons are passed here because startReelAt already gave them to the reel.
        if (k < m_m3Reels.size()) m_m3Reels[k]->stopReel();
        return;
    }
    if (k >= m_singleReels.size()) return;
    CMachine* machine = getMachine();
    // The three icons of column k; without a machine the reel is stopped with an empty list.
    const std::vector<uint8_t> stops = machine ? machine->getReelStops(static_cast<int>(k), 3) : std::vector<uint8_t>();
    bool bigWild = false;
    // The big wild exists on machine 1 and just during its free spins; elsewhere the flag stays
    // false.
    if (m_spec.index == 1 && machine && machine->getIsFreeSpin()) {
        // A shorter list than the reels leaves the others plain.
        const std::vector<bool> flags = machine->getFreeSpinBigWild();
        bigWild = k < flags.size() && flags[k];
    }
    m_singleReels[k]->stopReel(stops, bigWild);
    switch (m_spec.index) {
    case 0: CAudioManager::sharedPtr()->playMachineFirstRollStop(); break;
    case 1: CAudioManager::sharedPtr()->playMachineSecondRollStop(); break;
    default: break;
    }
}

// Compares addresses in both vectors, so it needs no knowledge of which kind of reel this machine
// uses.
bool CWinVideoSlot::isOwnReel(engine::Ref* obj) const {
    for (const auto& r : m_singleReels)
        if (r.get() == obj) return true;
    for (const auto& r : m_m3Reels)
        if (r.get() == obj) return true;
    return false;
}

// One of the two vectors is empty, so both loops can run without asking m_spec.cascade. resetReels
// works the same way.
void CWinVideoSlot::updateReels(float dt) {
    for (auto& r : m_singleReels) r->update(dt);
    for (auto& r : m_m3Reels) r->update(dt);
}

void CWinVideoSlot::resetReels() {
    for (auto& r : m_singleReels) r->reset();
    for (auto& r : m_m3Reels) r->reset();
}

// Counts icon 12 in the three rows of the columns left of the given reel, from the machine's
// result and not from what the reels show. Reel 2 looks at six cells, reel 0 at none, and two
// bonus icons in one column count as two. Without a machine the count is 0.
int CWinVideoSlot::bonusIconsBefore(short reel) const {
    CMachine* machine = getMachine();
    if (!machine) return 0;
    int n = 0;
    for (int c = 0; c < reel && c < 5; ++c)
        for (int r = 0; r < 3; ++r) n += machine->getIconAt(r, c) == 12;
    return n;
}

// Answers true while the given reel should go on spinning because exactly two bonus icons lie
// before it. One or three give no hold, and the hold is over once m_anticipationTime has passed
// kHoldLimit, 2 seconds. It may be asked repeatedly during one hold: the sound flag and the effect
// pointer keep sound and effect from starting twice.
bool CWinVideoSlot::holdStop(short reel) {
    if (m_spec.anticipation == VideoMachineSpec::ANTICIPATION_NONE || bonusIconsBefore(reel) != 2 ||
        m_anticipationTime > kHoldLimit) {
        return false;
    }
    if (!m_holdSounded) {
        m_holdSounded = true;
        switch (m_spec.index) {
        case 0: CAudioManager::sharedPtr()->playMachineFirstBonusRoll(); break;
        case 1: CAudioManager::sharedPtr()->playMachineSecondBonusRoll(); break;
        case 3: CAudioManager::sharedPtr()->playMachineFourBonusRoll(); break;
        default: break;
        }
    }
    // Without an animation layer the reel is still held, just without a picture.
    if (!m_anticipationEffect && m_animLayer) {
        if (m_spec.anticipation == VideoMachineSpec::ANTICIPATION_RING) {
            const std::string path = kHoldRing;
            CSpineAnimation* ring = CSpineAnimation::create(path + ".json", path + ".atlas", 1.f);
            ring->setAnimation("animation", true);
            // Reels are 173 apart here, so reel 2 gets its ring at x = 2 * 173 + 75 = 421. The
            // step is a fixed number and doesn't follow m_spec.w.
            ring->setPosition(reel * 173.f + 75.f, 245.f);
            m_animLayer->addChild(ring, 5);
            m_anticipationEffect = ring;
        } else {
            // Both bubble streams hang on one node, so removeHoldEffect can take them away through
            // a single pointer. They stand at the sides of the reel, for reel 2 at x = 356 and
            // 529.
            auto* holder = engine::Node::create();
            for (float x : {reel * 173.f + 10.f, reel * 173.f + 183.f}) {
                engine::ParticleSystem* bubbles = engine::ParticleSystem::create(kBubble);
                bubbles->setPosition(x, -60.f);
                holder->addChild(bubbles);
            }
            m_animLayer->addChild(holder, 5);
            m_anticipationEffect = holder;
        }
    }
    return true;
}

// The flag is reset even when no effect was made. The member is set to null before the node is
// removed, as the removal may destroy it and holdStop reads the pointer to decide whether to build
// a new one.
void CWinVideoSlot::removeHoldEffect() {
    m_holdSounded = false;
    if (!m_anticipationEffect) return;
    engine::Node* effect = m_anticipationEffect;
    m_anticipationEffect = nullptr;
    effect->removeFromParent();
}

// Plays the bonus sound when a plain reel lands with icon 12 among its final icons. A cascade reel
// matches nothing in this loop and goes straight to the base class, which is told of the stop in
// either case.
void CWinVideoSlot::onSingleReelStop(engine::Ref* obj) {
    for (const auto& r : m_singleReels) {
        if (r.get() != obj) continue;
        const auto& icons = r->getFinalIcons();
        if (std::find(icons.begin(), icons.end(), 12) != icons.end()) {
            switch (m_spec.index) {
            case 0: CAudioManager::sharedPtr()->playMachineFirstBonusAppear(); break;
            case 1: CAudioManager::sharedPtr()->playMachineSecondBonusAppear(); break;
            case 3: CAudioManager::sharedPtr()->playMachineFourBonusAppear(); break;
            default: break;
            }
        }
    }
    CWinBaseSlot::onSingleReelStop(obj);
}

// --- spin and presentation ----------------------------------------------------

void CWinVideoSlot::clickSpin() {
    switch (m_spec.index) {
    case 0: CAudioManager::sharedPtr()->playMachineFirstSpin(); break;
    case 1: CAudioManager::sharedPtr()->playMachineSecondSpin(); break;
    case 2: CAudioManager::sharedPtr()->playMachineThirdButton(); break;
    case 3: CAudioManager::sharedPtr()->playMachineFourSpin(); break;
    default: break;
    }
    CWinBaseSlot::clickSpin();
}

void CWinVideoSlot::setIconVisible(short row, short column, bool visible) {
    // A negative column would turn into a huge index in the cast below, so it is dropped first.
    if (column < 0) return;
    const size_t c = static_cast<size_t>(column);
    if (c < m_singleReels.size()) m_singleReels[c]->setIconVisible(row, visible);
    if (c < m_m3Reels.size()) m_m3Reels[c]->setIconVisible(row, visible);
}

void CWinVideoSlot::setReelIcon(short reel, short row, short icon) {
    // Row counted from the top, as the presentation counts.
    if (reel < 0 || static_cast<size_t>(reel) >= m_singleReels.size()) return;
    // The reels count rows from the bottom, so the top row 0 becomes 2 and the bottom row 2
    // becomes 0.
    m_singleReels[static_cast<size_t>(reel)]->setIcon(static_cast<short>(2 - row), icon);
}

bool CWinVideoSlot::getIsBigWin() {
    // Without a big-win panel in the build none can be open, and free spins
    // waiting for its close would wait for good.
    return CWinMenuBottom::hooks().bigWinPanel && CWinBaseSlot::getIsBigWin();
}

void CWinVideoSlot::setCoverPanel(bool visible) {
    if (Widget* cover = seek(m_spec.coverName)) cover->setVisible(visible);
}

// Ends the weather when the last free spin has been shown. The test stands before the base call,
// so it sees the state that the finished spin left; the base call follows in any case.
void CWinVideoSlot::machineShowComplete(bool mayStop) {
    CMachine* machine = getMachine();
    if (getSpinStatus() == SPIN_SHOWING && machine && machine->getIsFreeGame() && machine->getIsFreeSpin() &&
        !isFreeSpinStart() && machine->getFreeSpinNum() == 0) {
        stopWeather();
    }
    CWinBaseSlot::machineShowComplete(mayStop);
}

// Starts the show that fits the machine. Where there is nothing to play, with no machine, no
// cascade steps or no show, it reports completion itself, since no show would do so and the spin
// would stay unfinished.
void CWinVideoSlot::startPresentation(bool autoSpin, bool bigWin) {
    CMachine* machine = getMachine();
    if (!machine) {
        machineShowComplete(true);
        return;
    }
    if (m_m3Show) {
        if (machine->getResultStopsVec().empty()) {
            machineShowComplete(true);
            return;
        }
        m_m3Show->startDisplay(machine->getResultStopsVec(), machine->getIsFreeGame(), bigWin);
        return;
    }
    if (!m_show) {
        machineShowComplete(true);
        return;
    }
    // The show object is reused from spin to spin, so a spin without the wild reward has to clear
    // the callback, or the one set earlier would run again.
    if (m_spec.index == 0 && machine->getHaveWildReward()) m_show->setCallBack([this] { callBack(); });
    else m_show->setCallBack(nullptr);
    m_show->startDisplay(machine->getLineWinVec(), machine->getLineMaskVec(), machine->getStopsVec(),
                         machine->getIsFreeGame(), machine->getIsFreeSpin(), machine->getFreeSpinBigWild(),
                         static_cast<short>(autoSpin ? 1 : 0), bigWin);
}

void CWinVideoSlot::stopPresentation() {
    if (m_show) m_show->stopDisplay();
    if (m_m3Show) m_m3Show->stopDisplay();
}

void CWinVideoSlot::showStopWin(int win) {
    CMachine* machine = getMachine();
    // Shown after the wild reward (first machine) or per cascade step.
    if (m_spec.cascade) return;
    // With changed cells on machine 0 the amount is left to callBack, which writes the total score
    // once the reward is over; showing it here would give the win away early.
    if (m_spec.index == 0 && machine && machine->getHaveWildReward() && !machine->getChangeIconPos().empty()) return;
    CWinBaseSlot::showStopWin(win);
}

// Shows the total win and then puts the recorded icons back on the changed cells.
void CWinVideoSlot::callBack() {
    CMachine* machine = getMachine();
    if (!machine) return;
    if (m_menuBottom) m_menuBottom->setYouWinChips(machine->getTotalScore(), true, false);
    const std::vector<uint8_t> cells = machine->getChangeIconPos();
    const std::vector<uint8_t> recorded = machine->getRecordIconIds();
    // The two lists are paired by index and the shorter one sets the end. A cell is row * 5 + reel
    // with rows from the top: cell 13 is reel 3, row 2, which is row 0 for setIcon.
    for (size_t k = 0; k < cells.size() && k < recorded.size(); ++k) {
        const size_t reel = cells[k] % 5;
        if (reel < m_singleReels.size())
            m_singleReels[reel]->setIcon(static_cast<short>(2 - cells[k] / 5), recorded[k]);
    }
}

void CWinVideoSlot::showWildAnim() {
    if (m_show) m_show->showWildAnim();
}

// --- features -----------------------------------------------------------------

void CWinVideoSlot::openFeature(bool resume) {
    CMachine* machine = getMachine();
    // The window is added to this slot's parent, beside the slot and not inside it, so both a
    // window and a parent are needed. If either is missing, a resumed feature is left as stored
    // and a new one is closed through freeGameBalance.
    engine::Node* window = videofeature::openBonusWindow(m_spec.index, machine);
    engine::Node* parent = getParent();
    if (window && parent) {
        parent->addChild(window);
        return;
    }
    if (resume) return;   // the player keeps the machine; the server holds the feature
    // Nothing to hand over to: close the feature rather than wait for a
    // window that will never post its end.
    engine::log("Video machine %d: feature %d closed without a window", m_spec.index,
                machine ? machine->getFreeGameIndex() : -1);
    freeGameBalance(nullptr);
}

void CWinVideoSlot::freeGameEnterPlayAnim() {
    switch (m_spec.index) {
    case 0: CAudioManager::sharedPtr()->playMachineFirstMiniGameEnter(); break;
    case 1: CAudioManager::sharedPtr()->playMachineSecondMiniGameAppear(); break;
    case 2: CAudioManager::sharedPtr()->playMachineThirdMiniGameAppear(); break;
    case 3: CAudioManager::sharedPtr()->playMachineFourMiniGameAppear(); break;
    default: break;
    }
    // Without a carrier panel, a root panel or an intro name there is no animation whose end could
    // be awaited, so completion is reported at once and the feature still opens.
    if (!m_black || !m_rootPanel || !*m_spec.introAnim) {
        freeGameAnimComplete(nullptr);
        return;
    }
    if (!m_black->getParent()) m_rootPanel->addChild(m_black.get(), 20);
    if (m_spec.index == 0) {
        const std::string back = "anim/freeGame/beijingtexiao0421/skeleton";
        CSpineAnimation* glow = CSpineAnimation::create(back + ".json", back + ".atlas", 1.f);
        glow->setAnimation("animation", true);
        glow->setPosition(700.f, 390.f);
        glow->setScale(3.f);
        m_black->addChild(glow);
    }
    const std::string path = (m_spec.downloaded ? engine::FileUtils::getInstance().getWritablePath() : std::string()) +
                             m_spec.introAnim;
    CSpineAnimation* intro = CSpineAnimation::create(path + ".json", path + ".atlas", 1.f);
    // Played once and not looped, because its completion is what calls freeGameAnimComplete and
    // moves the feature on.
    intro->setAnimation("animation", false);
    intro->setPosition(m_spec.introX, m_spec.introY);
    intro->addCompleteCallFuncN([this](engine::Node* n) { freeGameAnimComplete(n); });
    m_black->addChild(intro, 1);
    m_intro = intro;
}

// May be called with no intro running. The pointer is cleared before the children go, since the
// intro is one of them; the panel itself survives through m_black and serves the next feature.
void CWinVideoSlot::clearIntro() {
    m_intro = nullptr;
    if (!m_black) return;
    m_black->removeAllChildren();
    if (m_black->getParent()) m_black->removeFromParent();
}

void CWinVideoSlot::freeGameEnter(float dt) {
    clearIntro();
    CMachine* machine = getMachine();
    if (machine && machine->getFreeGameIndex() == 4) {
        // Free spins awarded straight by the spin.
        CWinBaseSlot::freeGameEnter(dt);
        return;
    }
    openFeature(false);
}

void CWinVideoSlot::startFreeGame(engine::Ref* obj) {
    // The status is read before the base call, which may change it. In any state other than
    // SPIN_IDLE or SPIN_SHOWN the weather isn't started.
    const SPIN_STATUS before = getSpinStatus();
    if (before == SPIN_IDLE || before == SPIN_SHOWN) startWeather();
    CWinBaseSlot::startFreeGame(obj);
}

void CWinVideoSlot::startWeather() {
    if (!m_wave) return;
    // Empties the panel first, so a second start doesn't stack more bolts and rain on the old
    // ones.
    m_wave->removeAllChildren();
    m_wave->setVisible(true);
    if (m_spec.index == 0) {
        // Position and scale of the four bolts; a negative x scale mirrors the picture. The two
        // columns, 180 and 1220, lie evenly about x = 700, where the rain is placed.
        struct Bolt {
            float x, y, sx, sy;
        } bolts[] = {{180, 300, 1.f, 0.8f}, {1220, 300, -1.f, 1.f}, {1220, 500, 0.3f, 0.3f}, {180, 500, -0.4f, 0.6f}};
        for (const Bolt& b : bolts) {
            auto* bolt = engine::Armature::create("Lightning");
            bolt->setPosition(b.x, b.y);
            bolt->setScaleX(b.sx);
            bolt->setScaleY(b.sy);
            // A plain pointer on purpose in the callbacks: the bolt's own animation holds them,
            // and a counted reference there would keep the bolt alive after it left the panel.
            engine::Armature* self = bolt;
            bolt->getAnimation()->setMovementEventCallFunc(
                [self](engine::Armature*, engine::ArmatureAnimation::MovementEventType t, const std::string&) {
                    // The start of a movement also raises an event; without this test the bolt
                    // would be hidden as soon as it began to play.
                    if (t == engine::ArmatureAnimation::MovementEventType::START) return;
                    // Hidden for a random 2 to 6 s, then again.
                    self->setVisible(false);
                    self->getAnimation()->stop();
                    // The pause is 2 + 4 * r seconds, so r = 0.25 gives 3 seconds. Playing again
                    // raises the next end event, which keeps the cycle of flash and pause going.
                    self->scheduleOnce([self](float) {
                        self->setVisible(true);
                        self->getAnimation()->playWithIndex(0, -1, 0);
                    }, 2.f + 4.f * random()(), "lightning_pause");
                });
            bolt->getAnimation()->playWithIndex(0, -1, 0);
            m_wave->addChild(bolt);
        }
    }
    if (m_spec.index == 0 || m_spec.index == 2) {
        auto* rain = engine::Armature::create("rain");
        rain->setPosition(700.f, 400.f);
        // The last argument 1 makes the rain loop, while the bolts pass 0 and end after one run,
        // which is what triggers their pause.
        rain->getAnimation()->playWithIndex(0, -1, 1);
        m_wave->addChild(rain);
    }
    if (m_spec.index == 2) {
        for (const char* name : {"Image_fg_left", "Image_fg_right"})
            if (Widget* w = seek(name)) w->setVisible(true);
    }
    if (m_spec.index == 1) {
        // The sea comes alive: the still weeds and bubbles give way to moving ones.
        static const char* const kStill[] = {"grass1", "grass2", "bubble1", "bubble2"};
        static const char* const kMoving[] = {"Seaweed/Seaweed05130031", "shuicao01/shuicao01051513",
                                              "paopao0511001/skeleton", "shuimu0511001/skeleton"};
        for (const char* side : {"leftBg", "rightBg"}) {
            Widget* bg = seek(side);
            if (!bg) continue;
            // kStill and kMoving are paired by index. A still picture is hidden just when it was
            // found, and its moving counterpart takes over its position.
            for (int k = 0; k < 4; ++k) {
                Widget* still = Helper::seekWidgetByName(bg, kStill[k]);
                if (!still) continue;
                still->setVisible(false);
                const std::string path = std::string("machine_second/res/anim/freeGameSecond/") + kMoving[k];
                CSpineAnimation* anim = CSpineAnimation::create(path + ".json", path + ".atlas", 1.f);
                anim->setAnimation("animation", true);
                anim->setPosition(still->getPosition());
                bg->addChild(anim);
                // These hang on the background widgets and not on m_wave, so emptying m_wave
                // wouldn't remove them; the list lets stopWeather find them.
                m_seaLife.emplace_back(anim);
            }
        }
    }
    if (m_spec.index == 3) {
        const std::string path = engine::FileUtils::getInstance().getWritablePath() +
                                 "machine_four/res/anim/shandian150609/skeleton";
        CSpineAnimation* bolt = CSpineAnimation::create(path + ".json", path + ".atlas", 1.f);
        bolt->setAnimation("animation", false);
        bolt->setIntervalPlay(2.f, false);
        bolt->setPosition(700.f, 440.f);
        m_wave->addChild(bolt);
    }
}

// Undoes startWeather and may run when no weather was started, as exit does. The still pictures
// are shown again without a check of the machine, because seek gives null on layouts that have no
// such backgrounds.
void CWinVideoSlot::stopWeather() {
    for (auto& anim : m_seaLife) anim->removeFromParent();
    m_seaLife.clear();
    for (const char* side : {"leftBg", "rightBg"})
        if (Widget* bg = seek(side))
            for (const char* still : {"grass1", "grass2", "bubble1", "bubble2"})
                if (Widget* w = Helper::seekWidgetByName(bg, still)) w->setVisible(true);
    if (m_wave) {
        m_wave->removeAllChildren();
        m_wave->setVisible(false);
    }
    if (m_spec.index == 2) {
        for (const char* name : {"Image_fg_left", "Image_fg_right"})
            if (Widget* w = seek(name)) w->setVisible(false);
    }
}
