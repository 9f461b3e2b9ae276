// One frame of the busiest video screen: the first machine on the desktop
// with both bars, its five reels spinning and a two-line win presentation
// cycling on top of them.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/machine/show/CMachineShow.h"
#include "Classes/net/CMessage.h"
#include "Classes/slots/video/CWinMachines.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The repository's res/, found from this file's place in it.
std::string resourceRoot() {
    std::string here = __FILE__;
    // The last "/bench/" counts, so a checkout below another folder of that name still works:
    // "/src/bench/game/video_screen_bench.cpp" gives "/src/res/".
    return here.substr(0, here.rfind("/bench/")) + "/res/";
}

// Turns a message just written into one ready for reading, as if it had arrived as a reply. The
// payload is cut out from behind the request header and put after a length and a command, both
// high byte first: one byte under command 11 becomes 0, 5, 0, 11 and that byte.
CMessage unpacked(short cmd, CMessage& w) {
    const int n = w.getPos() - CMessage::kRequestHeaderSize;
    std::vector<unsigned char> raw = {static_cast<unsigned char>((n + 4) >> 8), static_cast<unsigned char>((n + 4) & 0xFF),
                                      static_cast<unsigned char>(cmd >> 8), static_cast<unsigned char>(cmd & 0xFF)};
    raw.insert(raw.end(), w.getBuffer() + CMessage::kRequestHeaderSize, w.getBuffer() + w.getPos());
    CMessage m;
    m.setBytes(raw.data(), raw.size());
    m.unpack();
    return m;
}

// The library may call this function several times while it looks for a good iteration count, so
// the whole set-up is repeated and has to be undone at the end. Player, machine list and selection
// are parsed before the desktop opens the machine.
void BM_BusiestVideoScreenOneFrame(benchmark::State& state) {
    engine::setLogEcho(false);
    engine::FileUtils::getInstance().setDefaultResourceRootPath(resourceRoot());
    engine::Director* d = engine::Director::getInstance();
    d->setOpenGLView(engine::GLView::createWithFrameSize(engine::Size(1920.f, 1080.f)));
    d->setDesignResolutionSize(1386.f, 780.f, engine::ResolutionPolicy::NO_BORDER);
    d->setAnimationInterval(1.0 / 30.0);
    d->startAnimation();
    engine::Scene* scene = engine::Scene::create();
    d->runWithScene(scene);

    // The fields have no names on the wire, so their order and widths must match what
    // CPlayer::parse reads.
    CMessage login;
    login.setInt(7);
    login.setInt(100000);
    login.setInt(10);
    login.setShort(25);
    login.setInt(0);
    login.setInt(1000);
    login.setChar(2);
    login.setShort(4);
    // A count goes before its values: 4, then the four amounts; below, 4 again, then four ones.
    login.setChar(4);
    for (int b : {100, 200, 400, 800}) login.setInt(b);
    login.setChar(4);
    for (int i = 0; i < 4; ++i) login.setChar(1);
    login.setInt(0);
    login.setBool(true);
    login.setChar(0);
    login.setInt(600);
    login.setChar(0);
    login.setChar(0);
    login.setBool(false);
    login.setBool(false);
    login.setInt(0);
    login.setShort(30);
    CMessage loginReply = unpacked(101, login);
    CPlayer::sharedPlayer()->parse(&loginReply);
    CMessage list;
    // Four entries of two flags and a number follow the count; the four flags after the short have
    // no count of their own.
    list.setChar(4);
    for (int i = 0; i < 4; ++i) {
        list.setBool(true);
        list.setBool(false);
        list.setChar(7);
    }
    list.setShort(0);
    for (int c = 0; c < 4; ++c) list.setBool(true);
    CMessage listReply = unpacked(102, list);
    CMachineManager::sharedMachineManager()->parseMachineList(&listReply);
    CMessage select;
    select.setChar(0);
    CMessage selectReply = unpacked(11, select);
    CMachineManager::sharedMachineManager()->parseSelectMachineMessage(&selectReply);

    // Registration comes before the desktop is asked to change its menu and game.
    registerVideoMachines();
    CWinMenuTop::registerMenuTop();
    CWinDesktop::attachToScene(scene);
    CWinDesktop::sharedWinDesktop()->changeMenu(MENU_TYPE_TOP);
    CWinDesktop::sharedWinDesktop()->changeGame(GAME_TYPE_MACHINE_FIRST);
    d->step(1.f / 30);

    // Fetched only after changeGame and one step, when the machine's screen is in place.
    CWinMachineFirst* screen = CWinMachineFirst::sharedWinMachineFirst();
    std::vector<uint8_t> icons;
    // Gives icons 1 to 11: cells 0 to 3 get 1, 5, 9 and 2. The first eleven cells all differ, and
    // the last four repeat the first four.
    for (int cell = 0; cell < 15; ++cell) icons.push_back(static_cast<uint8_t>(1 + (cell * 4) % 11));
    std::vector<uint8_t> wins(30, 0), masks(30, 0);
    // Entries 0 and 3 of the thirty win 20 each, with five mask bits set, one for each reel.
    wins[0] = wins[3] = 20;
    masks[0] = masks[3] = 0x1F;
    screen->getShow()->startDisplay(wins, masks, icons, false, false, {}, 0, false);
    for (const auto& reel : screen->getSingleReels()) reel->startReel();

    for (auto _ : state) {
        d->step(1.f / 30);
        benchmark::DoNotOptimize(screen->getShow()->getCurrentLine());
    }
    // This is the line being shown after the last step, not a total. It is read before the
    // desktop, and the screen with it, is taken down.
    state.counters["lines_shown"] = screen->getShow()->getCurrentLine();
    CWinDesktop::sharedWinDesktop()->removeFromParent();
    d->end();
}
BENCHMARK(BM_BusiestVideoScreenOneFrame);

}  // namespace
