// The four machines of the classic list: what each one changes, its single
// instance and its game type on the desktop.
#include "Classes/slots/classic/CWinClassicSlot.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/menu/CWinMenuBottom.h"

namespace {
// Holds one screen per type. instance() returns the pointer by reference, so sharedPtr() and
// destroy() change the same variable. The pointer keeps the reference from new, so a screen taken
// off the desktop stays alive until destroy().
template <class T>
struct Single {
    static T*& instance() {
        static T* p = nullptr;
        return p;
    }
    static void destroy() {
        T*& p = instance();
        if (!p) return;
        // The screen leaves its parent while this reference still keeps it alive. Clearing the
        // pointer afterwards lets the next sharedPtr() build a fresh screen.
        p->removeFromParent();
        p->release();
        p = nullptr;
    }
};
}  // namespace

// --- vampires: the shaped grid and the blood moon ----------------------------------

ClassicMachineSpec CWinClassicFirst::makeSpec() {
    ClassicMachineSpec c;
    c.classicIndex = 0;
    VideoMachineSpec& s = c.video;
    s.index = 5;
    s.audioType = 6;
    s.balanceType = 4;
    s.downloaded = true;
    s.package = "classic_first";
    s.layout = "classic_first/res/ui/classic_first.csb";
    s.iconFolder = "classic_first/res/icon_0";
    s.reelPanel = "ScrollView_reel1";
    s.coverName = "Panel_cover";
    // The width 204 is also written into the blood positions of vampireReel(), so both must change
    // together.
    s.n = 4, s.w = 204, s.h = 144, s.xo = 103, s.yo = 78;
    s.payPages = 5;
    s.payPicture = "classic_first/res/ui/classic_first/payTable_";
    s.introAnim = "classic_first/res/anim/jingdianyouxi0805/skeleton";
    s.introX = 700.f, s.introY = 380.f;
    s.anticipation = VideoMachineSpec::ANTICIPATION_RING;
    s.weatherPanel = "";
    s.gamble = false;
    // One list per reel, left to right, with four icons each; the strips shown before the first
    // spin are made from them.
    s.opening = {{{3, 1, 0, 3}, {5, 12, 0, 12}, {6, 2, 0, 12}, {7, 12, 0, 11}, {4, 2, 0, 13}}};
    c.machineIntro = s.introAnim;
    c.holdAnim = "classic_first/res/anim/zhuang0901/skeleton";
    return c;
}

// makeSpec() is static because it runs before the base part of the object exists.
CWinClassicFirst::CWinClassicFirst() : CWinClassicSlot(makeSpec()) {}

CWinClassicFirst* CWinClassicFirst::sharedPtr() {
    // Bound by reference, so the assignment below reaches the stored pointer and not a local copy.
    // Construction waits for the first request.
    auto*& p = Single<CWinClassicFirst>::instance();
    if (!p) p = new CWinClassicFirst();
    return p;
}

void CWinClassicFirst::destroyInstance() { Single<CWinClassicFirst>::destroy(); }

// --- column multipliers ---------------------------------------------------------------

ClassicMachineSpec CWinClassicThird::makeSpec() {
    ClassicMachineSpec c;
    c.classicIndex = 1;
    VideoMachineSpec& s = c.video;
    s.index = 6;
    s.audioType = 7;
    s.balanceType = 5;
    s.downloaded = true;
    s.package = "classic_third";
    s.layout = "classic_third/res/ui/classic_third.csb";
    s.iconFolder = "classic_third/res/icon_3";
    s.reelPanel = "ScrollView_reel";
    s.coverName = "Panel_cover";
    // Wider spacing than the vampire machine, with all five reels in the one panel named above.
    s.n = 4, s.w = 174, s.h = 183, s.xo = 88, s.yo = 97;
    s.payPages = 3;
    s.payPicture = "classic_third/res/ui/classic_third/payTable_";
    s.introAnim = "classic_third/res/anim/jingdianyouxi0805/skeleton";
    s.introX = 700.f, s.introY = 380.f;
    s.anticipation = VideoMachineSpec::ANTICIPATION_RING;
    s.weatherPanel = "";
    s.gamble = false;
    s.opening = {{{2, 1, 0, 3}, {5, 12, 0, 4}, {6, 3, 0, 12}, {7, 12, 0, 11}, {4, 2, 0, 8}}};
    c.machineIntro = s.introAnim;
    c.holdAnim = "anim/effect/quan0826001/skeleton";
    return c;
}

CWinClassicThird::CWinClassicThird() : CWinClassicSlot(makeSpec()) {}

CWinClassicThird* CWinClassicThird::sharedPtr() {
    auto*& p = Single<CWinClassicThird>::instance();
    if (!p) p = new CWinClassicThird();
    return p;
}

void CWinClassicThird::destroyInstance() { Single<CWinClassicThird>::destroy(); }

// Null before enter() has built the show and again after exit() has dropped it.
CClassicMachineThirdShow* CWinClassicThird::getThirdShow() const {
    return dynamic_cast<CClassicMachineThirdShow*>(m_classicShow.get());
}

// --- the four-row machines --------------------------------------------------------------

namespace {
// Fills in what the two four-row machines share. The three numbers continue the run of the
// three-row specs: classic 2 gives index 7, audio 8 and balance 6, and classic 3 gives 8, 9 and 7.
// Layout, icon folder, opening and animations are left to the caller.
ClassicMachineSpec fourRow(int classic, const char* package) {
    ClassicMachineSpec c;
    c.classicIndex = classic;
    VideoMachineSpec& s = c.video;
    s.index = 5 + classic;
    s.audioType = 6 + classic;
    s.balanceType = 4 + classic;
    s.downloaded = true;
    s.package = package;
    s.reelPanel = "Panel_reel";
    // holdStop() places its ring with the same spacing of 200 written out, so a new width has to
    // be changed there too.
    s.w = 200, s.h = 139, s.xo = 110, s.yo = 82;
    s.n = 5;
    s.payPages = 3;
    s.gamble = false;
    return c;
}
}  // namespace

ClassicMachineSpec CWinSlotNinja::makeSpec() {
    ClassicMachineSpec c = fourRow(2, "slot_ninja");
    // Paths are relative to the writable path, which CWinSlot4X5 puts in front when it loads them.
    c.video.layout = "slot_ninja/res/ui/slot_ninja.csb";
    c.video.iconFolder = "slot_ninja/res/icon";
    c.video.opening = {{{0, 3, 3, 0}, {5, 12, 12, 11}, {1, 10, 10, 1}, {5, 12, 12, 11}, {0, 4, 4, 0}}};
    c.machineIntro = "slot_ninja/res/anim/jingdianyouxi0805/skeleton";
    c.holdAnim = "slot_ninja/res/anim/zhuang0901/skeleton";
    return c;
}

CWinSlotNinja::CWinSlotNinja() : CWinSlot4X5(makeSpec()) {}

CWinSlotNinja* CWinSlotNinja::sharedPtr() {
    auto*& p = Single<CWinSlotNinja>::instance();
    if (!p) p = new CWinSlotNinja();
    return p;
}

void CWinSlotNinja::destroyInstance() { Single<CWinSlotNinja>::destroy(); }

ClassicMachineSpec CWinSlotEgypt::makeSpec() {
    ClassicMachineSpec c = fourRow(3, "slot_egypt");
    c.video.layout = "slot_egypt/res/ui/slot_egypt.csb";
    c.video.iconFolder = "slot_egypt/res/icon";
    // Each reel repeats the one before it moved on by one icon, so equal icons lie on diagonals.
    c.video.opening = {{{9, 8, 6, 1}, {8, 6, 1, 2}, {6, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}}};
    c.machineIntro = "slot_egypt/res/anim/jingdianyouxi0805/skeleton";
    c.holdAnim = "slot_egypt/res/anim/zhuang0901/skeleton";
    return c;
}

CWinSlotEgypt::CWinSlotEgypt() : CWinSlot4X5(makeSpec()) {}

CWinSlotEgypt* CWinSlotEgypt::sharedPtr() {
    auto*& p = Single<CWinSlotEgypt>::instance();
    if (!p) p = new CWinSlotEgypt();
    return p;
}

void CWinSlotEgypt::destroyInstance() { Single<CWinSlotEgypt>::destroy(); }

// Stores only functions, so no screen is built until the desktop asks for its game type.
void registerClassicMachines() {
    CWinDesktop::setGameWindow(GAME_TYPE_CLASSIC_FIRST, [] { return CWinClassicFirst::sharedPtr(); });
    CWinDesktop::setGameWindow(GAME_TYPE_CLASSIC_THIRD, [] { return CWinClassicThird::sharedPtr(); });
    CWinDesktop::setGameWindow(GAME_TYPE_SLOT_NINJA, [] { return CWinSlotNinja::sharedPtr(); });
    CWinDesktop::setGameWindow(GAME_TYPE_SLOT_EGYPT, [] { return CWinSlotEgypt::sharedPtr(); });
    // The open jackpot panel holds auto-spin as the big-win panel does.
    if (!CWinMenuBottom::hooks().jackpotWinShown) CWinMenuBottom::hooks().jackpotWinShown = jackpotWinShown;
}
