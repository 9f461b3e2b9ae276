// One frame of the lobby with its menu drawn off-screen: the busiest screen
// the play state has today, as the headless client builds it.
#include "Classes/machine/reels/IconLabels.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Times drawing the lobby and its menu into an off-screen renderer at two sizes. lobbyScene builds
// the scene on its first call and keeps it in a static, so every later run draws the same one. The
// benchmark checks that the screen came up, makes a renderer of the asked size, draws once untimed
// and then times repeated draws. The scene is not stepped between draws, so no animation cost is
// mixed in.
engine::Scene* lobbyScene() {
    static engine::Scene* scene = [] {
        engine::setLogEcho(false);
        // mkdtemp writes the final name into this array, so it must be writable. If it fails, /tmp
        // itself is used.
        char tmpl[] = "/tmp/tm-bench-render-XXXXXX";
        std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(TM_SOURCE_DIR "/res/");
        files.setWritablePath(dir);
        // Reloading after the writable path is set makes the settings follow the new folder.
        engine::UserDefault::getInstance().reload();
        // Nothing listens there: no download moves.
        CGameResourceManager::sharedGameResourceManager()->setResourceUrl("http://127.0.0.1:9/");
        engine::Director* d = engine::Director::getInstance();
        d->reset();
        d->setOpenGLView(engine::GLView::createWithFrameSize(engine::Size(1920, 1080)));
        d->setDesignResolutionSize(1386, 780, engine::ResolutionPolicy::NO_BORDER);
        engine::Scene* s = engine::Scene::create();
        // The static keeps a plain pointer, so the scene needs a reference of its own to stay
        // alive between runs.
        s->retain();
        d->runWithScene(s);
        CWinGameMain::registerLobby();
        CWinMenuTop::registerMenuTop();
        CWinDesktop::attachToScene(s);
        d->runFrames(60);   // pop-ins finished
        return s;
    }();
    return scene;
}

void BM_DrawLobbyFrame(benchmark::State& state) {
    engine::Scene* scene = lobbyScene();
    // Without this check a blank scene would be timed and give a figure that looks far too good.
    if (CWinDesktop::sharedWinDesktop()->getCurrentWinNodeType() != CWinDesktop::NODE_LOBBY ||
        CWinDesktop::sharedWinDesktop()->getMenuLayer()->getChildrenCount() == 0) {
        state.SkipWithError("the lobby and its menu did not come up");
        return;
    }
    auto renderer = engine::render::Renderer::createOffscreen(int(state.range(0)), int(state.range(1)));
    if (!renderer) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    // Returns false for a file that has no icon label and leaves the output untouched; otherwise
    // copies its text and colour.
    renderer->setPictureLabelHook([](const std::string& file, engine::render::PictureLabel& l) {
        reels::IconLabel label;
        if (!reels::iconLabel(file, label)) return false;
        l.text = label.text;
        l.color = engine::Color3B(label.r, label.g, label.b);
        return true;
    });
    renderer->draw(scene);   // stand-ins and texts made once, as in a running game
    for (auto _ : state) {
        renderer->draw(scene);
        // Reading a pixel back uses the drawn result, and its cost is part of each pass.
        benchmark::DoNotOptimize(renderer->pixel(10, 10));
    }
}
BENCHMARK(BM_DrawLobbyFrame)->Args({1386, 780})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
