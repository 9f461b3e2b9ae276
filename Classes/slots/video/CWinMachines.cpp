/*
 * Describes four video machines as data for a common slot screen and gives each a shared instance
 * built on first use. Three of them add nothing beyond their settings. The third changes the spin
 * cycle: its reels wait for the answer, and a win is played in steps where DropReelIcons animates
 * the falling icons, a timer calls dropDone, and dropDone settles the reels and tells the caller
 * to go on. Leaving the screen cancels a step without that call.
 */
#include "Classes/slots/video/CWinMachines.h"

#include "Classes/machine/CMachine.h"
#include "Classes/machine/reels/CM3SingleReel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"

#include <algorithm>

// --- first: pirates -----------------------------------------------------------

VideoMachineSpec CWinMachineFirst::makeSpec() {
    VideoMachineSpec s;
    s.index = 0;
    s.audioType = 2;
    s.balanceType = 0;
    s.layout = "ui/machine_first.csb";
    s.iconFolder = "icon/icon_0";
    s.coverName = "Image_cover";
    s.n = 4, s.w = 173, s.h = 179, s.xo = 70, s.yo = 120;
    s.payPages = 9;
    s.payPicture = "ui/machine_first/payTable_";
    s.introAnim = "anim/freeGameFirst/pirateCaptainEnter/skeleton";
    s.introX = 700.f, s.introY = 0.f;
    s.anticipation = VideoMachineSpec::ANTICIPATION_RING;
    s.opening = {{{3, 1, 0, 3}, {5, 12, 0, 12}, {6, 12, 0, 12}, {7, 12, 0, 11}, {4, 2, 0, 12}}};
    return s;
}

CWinMachineFirst::CWinMachineFirst() : CWinVideoSlot(makeSpec()) {}

namespace {
CWinMachineFirst* s_sharedWinMachineFirst = nullptr;
}

CWinMachineFirst* CWinMachineFirst::sharedWinMachineFirst() {
    // The creation reference stays with the static pointer, so the screen survives being taken off
    // the desktop until destroyInstance releases it.
    if (!s_sharedWinMachineFirst) s_sharedWinMachineFirst = new CWinMachineFirst();
    return s_sharedWinMachineFirst;
}

void CWinMachineFirst::destroyInstance() {
    if (!s_sharedWinMachineFirst) return;
    // Removal comes before the release, while the static's own reference still keeps the object
    // alive. Resetting the pointer lets the next access build a new screen.
    s_sharedWinMachineFirst->removeFromParent();
    s_sharedWinMachineFirst->release();
    s_sharedWinMachineFirst = nullptr;
}

// --- second: mermaids ---------------------------------------------------------

VideoMachineSpec CWinMachineSecond::makeSpec() {
    VideoMachineSpec s;
    s.index = 1;
    s.audioType = 3;
    s.balanceType = 1;
    // The layout, icon, pay table and intro paths below all start with this folder name, so they
    // have to change together.
    s.package = "machine_second";
    s.layout = "machine_second/res/ui/machine_second.csb";
    s.iconFolder = "machine_second/res/icon/icon_1";
    s.coverName = "Image_cover";
    s.n = 4, s.w = 173, s.h = 190, s.xo = 95, s.yo = 94;
    s.payPages = 9;
    s.payPicture = "machine_second/res/ui/machine_second/payTable_";
    s.introAnim = "machine_second/res/anim/freeGameSecond/3bonusjinru0504001/skeleton";
    s.introX = 700.f, s.introY = 0.f;
    s.anticipation = VideoMachineSpec::ANTICIPATION_BUBBLES;
    s.opening = {{{12, 12, 12, 3}, {5, 1, 0, 12}, {6, 2, 0, 12}, {7, 3, 0, 11}, {8, 4, 0, 12}}};
    return s;
}

CWinMachineSecond::CWinMachineSecond() : CWinVideoSlot(makeSpec()) {}

namespace {
CWinMachineSecond* s_sharedWinMachineSecond = nullptr;
}

CWinMachineSecond* CWinMachineSecond::sharedWinMachineSecond() {
    if (!s_sharedWinMachineSecond) s_sharedWinMachineSecond = new CWinMachineSecond();
    return s_sharedWinMachineSecond;
}

void CWinMachineSecond::destroyInstance() {
    if (!s_sharedWinMachineSecond) return;
    s_sharedWinMachineSecond->removeFromParent();
    s_sharedWinMachineSecond->release();
    s_sharedWinMachineSecond = nullptr;
}

// --- third: the cascade -------------------------------------------------------

VideoMachineSpec CWinMachineThird::makeSpec() {
    VideoMachineSpec s;
    s.index = 2;
    s.audioType = 4;
    s.balanceType = 2;
    s.downloaded = true;
    s.package = "machine_third";
    s.layout = "machine_third/res/ui/machine_third.csb";
    s.iconFolder = "machine_third/res/icon_2";
    s.coverName = "";
    s.cascade = true;
    // The drop code builds its grid from these: column c lies at x = 92 + 177 * c, and the rows
    // lie at y = 469, 287 and 105 from top to bottom.
    s.n = 3, s.w = 177, s.h = 182, s.xo = 92, s.yo = 105;
    s.payPages = 9;
    s.payPicture = "machine_third/res/ui/machine_third/payTable_";
    s.introAnim = "machine_third/res/anim/bosaidongjinru0609001/skeleton";
    s.introX = 700.f, s.introY = 70.f;
    s.anticipation = VideoMachineSpec::ANTICIPATION_NONE;
    s.opening = {{{6, 1, 1, 3}, {7, 2, 2, 12}, {8, 0, 0, 12}, {9, 3, 3, 11}, {10, 4, 4, 12}}};
    return s;
}

CWinMachineThird::CWinMachineThird() : CWinVideoSlot(makeSpec()) {}

namespace {
CWinMachineThird* s_sharedWinMachineThird = nullptr;
}

CWinMachineThird* CWinMachineThird::sharedWinMachineThird() {
    if (!s_sharedWinMachineThird) s_sharedWinMachineThird = new CWinMachineThird();
    return s_sharedWinMachineThird;
}

void CWinMachineThird::destroyInstance() {
    if (!s_sharedWinMachineThird) return;
    s_sharedWinMachineThird->removeFromParent();
    s_sharedWinMachineThird->release();
    s_sharedWinMachineThird = nullptr;
}

void CWinMachineThird::clickSpin() {
    // The cascade cannot be cut short.
    const SPIN_STATUS s = getSpinStatus();
    if (s != SPIN_IDLE && s != SPIN_SPINNING) return;
    CWinVideoSlot::clickSpin();
}

void CWinMachineThird::startReel() {
    // Before the answer there is nothing to drop in.
    if (getSpinStatus() == SPIN_SPINNING) CWinBaseSlot::startReel();
    else setCoverPanel(false);
}

void CWinMachineThird::reelSpinStart() {
    CWinVideoSlot::reelSpinStart();
    // An earlier startReel, made before the answer, did no more than hide the cover. This repeats
    // the call once the status allows the reels to move.
    if (getSpinStatus() == SPIN_SPINNING) startReel();
}

void CWinMachineThird::machineShowComplete(bool mayStop) {
    // A completion that arrives in another phase is ignored, so it can neither offer the gamble
    // nor finish the spin.
    if (getSpinStatus() != SPIN_SHOWING) return;
    CMachine* machine = getMachine();
    if (machine && m_menuBottom) {
        const int win = machine->getTotalScore();
        // The gamble is offered for a paid spin that won something, and not while auto-spins
        // remain.
        if (!machine->getIsFreeSpin() && win > 0 && m_menuBottom->getAutoSpin() <= 0) setGambleBtnVisible(true);
        m_menuBottom->setYouWinChips(win, true, false);
    }
    CWinVideoSlot::machineShowComplete(mayStop);
}

// Plays one cascade step. The cells are (column, row) pairs with row 0 at the top, and the icons
// are the whole new matrix, row by row with five to a row. Old icons sink and new ones fall in as
// separate sprites; the reels themselves take the matrix later, in dropDone.
void CWinMachineThird::DropReelIcons(std::vector<std::pair<int32_t, int32_t>> cells, std::vector<uint8_t> icons,
                                     engine::Ref* target, DropCallback callback, int32_t value) {
    // Shows this step's value; machineShowComplete later replaces it with the total.
    if (m_menuBottom) m_menuBottom->setYouWinChips(value, false, false);
    m_dropping = true;
    m_dropMoves = 0;
    m_dropIcons = std::move(icons);
    m_dropTarget = target;
    m_dropCallback = callback;
    const float w = m_spec.w, h = m_spec.h, xo = m_spec.xo, yo = m_spec.yo;
    float lastLanding = 0.f;
    int m = 0;
    for (int c = 0; c < 5 && static_cast<size_t>(c) < m_m3Reels.size(); ++c) {
        // Marking the rows first means a cell listed twice counts once and a row outside 0 to 2 is
        // ignored. Otherwise j would bring in more new icons than there are gaps.
        std::vector<bool> gone(3, false);
        int j = 0;
        for (const auto& cell : cells)
            if (cell.first == c && cell.second >= 0 && cell.second < 3 && !gone[static_cast<size_t>(cell.second)]) {
                gone[static_cast<size_t>(cell.second)] = true;
                ++j;
            }
        if (j == 0) continue;
        CM3SingleReel* reel = m_m3Reels[static_cast<size_t>(c)].get();
        const float x = xo + w * c;
        // The icons left standing fall onto the gaps below them, the lowest first.
        for (int row = 2; row >= 0; --row) {
            if (gone[static_cast<size_t>(row)]) continue;
            // Counts the gaps under this icon, which is how many rows it must sink. With rows 1
            // and 2 gone, the icon in row 0 gets 2 and lands in row 2.
            int below = 0;
            for (int r = row + 1; r < 3; ++r) below += gone[static_cast<size_t>(r)];
            if (below == 0) continue;
            // The reel numbers its views from the bottom, the matrix its rows from the top, hence
            // 2 - row.
            engine::Sprite* view = reel->getIconView(2 - row);
            if (!view) continue;
            // m runs on across the columns, so each earlier move adds 0.12 seconds of delay. As
            // the third move (m = 2), an icon sinking two rows waits (0.2 + 0.6) * 0.4 = 0.32
            // seconds and falls for 0.2.
            const float delay = ((below - 1) * 0.2f + m * 0.3f) * 0.4f;
            const float time = below * 0.1f;
            view->runAction(engine::Sequence::create(
                engine::DelayTime::create(delay),
                engine::EaseBounceOut::create(engine::MoveTo::create(time, engine::Vec2(x, yo + h * (2 - (below + row)))))));
            ++m;
            lastLanding = std::max(lastLanding, delay + time);
        }
        // Then the new icons come in from above, top row first.
        for (int row = 0; row < j; ++row) {
            // The sunken icons leave the top j rows free, so the new ones come from those rows of
            // the matrix. Row 1 in column 3 is entry 8; an entry beyond the end falls back to icon
            // 0.
            const size_t cell = static_cast<size_t>(5 * row + c);
            const int icon = cell < m_dropIcons.size() ? m_dropIcons[cell] : 0;
            engine::Sprite* pic = reel->getIconByStopValue(icon);
            // The start heights are spaced like the rows, at 943, 1125 and 1307, so new icons of
            // one column don't begin on top of each other.
            pic->setPosition(x, kDropTop + h * row);
            // If three new icons are the first moves, they wait 0.16, 0.2 and 0.24 seconds: the
            // row term shrinks downwards, but m grows faster.
            const float delay = ((2 - row) * 0.2f + m * 0.3f) * 0.4f;
            pic->runAction(engine::Sequence::create(
                engine::DelayTime::create(delay),
                engine::EaseBounceOut::create(engine::MoveTo::create(0.3f, engine::Vec2(x, yo + h * (2 - row))))));
            m_dropSprites.emplace_back(pic);
            ++m;
            lastLanding = std::max(lastLanding, delay + 0.3f);
        }
    }
    m_dropMoves = m;
    // Waits 0.3 seconds past the latest landing. With no cells to refill the timer still runs,
    // after 0.3 seconds, so the caller gets its callback in that case too.
    scheduleOnce([this](float) { dropDone(); }, lastLanding + 0.3f, "m3_drop_done");
}

void CWinMachineThird::dropDone() {
    // exit clears the flag, so a timer that fires after it changes nothing.
    if (!m_dropping) return;
    m_dropping = false;
    // The reels take the new matrix; the falling pictures go.
    for (int c = 0; c < 5 && static_cast<size_t>(c) < m_m3Reels.size(); ++c) {
        CM3SingleReel* reel = m_m3Reels[static_cast<size_t>(c)].get();
        for (int k = 0; k < 3; ++k) {
            engine::Sprite* view = reel->getIconView(k);
            if (!view) continue;
            // A move still running would pull the view away from the position set next.
            view->stopAllActions();
            view->setPosition(static_cast<float>(m_spec.xo + m_spec.w * c), static_cast<float>(m_spec.yo + m_spec.h * k));
            // k counts from the bottom, so the matrix row is 2 - k: the bottom view of the last
            // column, k = 0 and c = 4, takes entry 14. A matrix that is too short leaves the old
            // icon in place.
            const size_t cell = static_cast<size_t>(5 * (2 - k) + c);
            if (cell < m_dropIcons.size()) reel->getIconNew(2 - k, m_dropIcons[cell]);
            // Brings back views that were hidden for cells that had exploded.
            view->setVisible(true);
        }
    }
    for (auto& s : m_dropSprites) s->removeFromParent();
    m_dropSprites.clear();
    // The members are emptied before the call because the callback may start the next step, which
    // fills them again. The local reference keeps the target alive until the callback returns.
    engine::RefPtr<engine::Ref> target = m_dropTarget;
    DropCallback cb = m_dropCallback;
    m_dropTarget = nullptr;
    m_dropCallback = nullptr;
    // The callback gets 0, not the value passed to DropReelIcons.
    if (cb) cb(target.get(), 0);
}

void CWinMachineThird::exit() {
    // Abandons a drop in progress: the falling sprites go and the target is released without its
    // callback being run. The base class then does its own leaving.
    m_dropping = false;
    for (auto& s : m_dropSprites) s->removeFromParent();
    m_dropSprites.clear();
    m_dropTarget = nullptr;
    m_dropCallback = nullptr;
    CWinVideoSlot::exit();
}

// --- fourth: heroes and giants ------------------------------------------------

VideoMachineSpec CWinMachineFour::makeSpec() {
    VideoMachineSpec s;
    s.index = 3;
    s.audioType = 5;
    s.balanceType = 3;
    s.downloaded = true;
    s.package = "machine_four";
    s.layout = "machine_four/res/ui/machine_four.csb";
    s.iconFolder = "machine_four/res/icon_3";
    s.reelPanel = "Panel_reel";
    s.coverName = "Panel_cover";
    s.n = 4, s.w = 182, s.h = 182, s.xo = 80, s.yo = 95;
    s.payPages = 7;
    // This machine has no payPicture of its own, unlike the three above, and is the one that turns
    // this setting off.
    s.ownPayTable = false;
    s.introAnim = "machine_four/res/anim/aodexiusi0610001/skeleton";
    s.introX = 700.f, s.introY = 0.f;
    s.anticipation = VideoMachineSpec::ANTICIPATION_RING;
    s.weatherPanel = "Panel_freespin";
    // The double-up has no scene for this machine; it plays without characters.
    s.gamble = true;
    s.opening = {{{3, 2, 1, 3}, {0, 4, 0, 12}, {5, 12, 5, 12}, {0, 4, 0, 11}, {1, 2, 3, 12}}};
    return s;
}

CWinMachineFour::CWinMachineFour() : CWinVideoSlot(makeSpec()) {}

namespace {
CWinMachineFour* s_sharedWinMachineFour = nullptr;
}

CWinMachineFour* CWinMachineFour::sharedWinMachineFour() {
    if (!s_sharedWinMachineFour) s_sharedWinMachineFour = new CWinMachineFour();
    return s_sharedWinMachineFour;
}

void CWinMachineFour::destroyInstance() {
    if (!s_sharedWinMachineFour) return;
    s_sharedWinMachineFour->removeFromParent();
    s_sharedWinMachineFour->release();
    s_sharedWinMachineFour = nullptr;
}

void registerVideoMachines() {
    // Functions are registered rather than instances, so a screen is built when its function is
    // called, and a call after destroyInstance gets a new one instead of a dead pointer.
    CWinDesktop::setGameWindow(GAME_TYPE_MACHINE_FIRST, [] { return CWinMachineFirst::sharedWinMachineFirst(); });
    CWinDesktop::setGameWindow(GAME_TYPE_MACHINE_SECOND, [] { return CWinMachineSecond::sharedWinMachineSecond(); });
    CWinDesktop::setGameWindow(GAME_TYPE_MACHINE_THIRD, [] { return CWinMachineThird::sharedWinMachineThird(); });
    CWinDesktop::setGameWindow(GAME_TYPE_MACHINE_FOUR, [] { return CWinMachineFour::sharedWinMachineFour(); });
}
