/*
 * Holds the single application object together with the factory that makes it, and passes platform
 * calls on to it and to the director. rendererInit branches on whether the director already has a
 * view: without one it creates and runs the application, with one it restores GL state and posts
 * the foreground event. The factory must therefore be set before the first usable rendererInit
 * call.
 */
#include "engine/platform/Application.h"

#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Shader.h"
#include "engine/media/Texture.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"

namespace engine {
namespace {

struct Shell {
    ApplicationFactory factory;
    std::unique_ptr<Application> app;
};

// Allocated on first use and not deleted, so no static destructor tears the application down at
// process exit.
Shell& shell() {
    static Shell* s = new Shell();
    return *s;
}

// After a context loss every GL object is gone. Headless there is nothing to
// rebuild, but programs are reset in place so the keys (and the programs
// nodes hold, such as the grey one) stay valid.
void restoreGLState() {
    ShaderCache::getInstance().reloadDefaultGLPrograms();
    TextureCache::getInstance().reloadAllTextures();
}

} // namespace

Application* Application::getInstance() { return shell().app.get(); }

bool Application::run() {
    if (!_launched) {
        // Set before the launch call, so a nested run() returns false instead of launching again.
        _launched = true;
        _launchResult = applicationDidFinishLaunching();
        if (!_launchResult) {
            log("Application: launch reported failure");
        }
    }
    return _launchResult;
}

void setApplicationFactory(ApplicationFactory factory) { shell().factory = std::move(factory); }

bool rendererInit(int width, int height) {
    Director* director = Director::getInstance();
    if (director->getOpenGLView()) {
        restoreGLState();
        EventBus::getInstance().post("event_come_to_foreground");
        return false;
    }
    // Rejected before a view is set, so a later call with a proper size can still launch.
    if (width <= 0 || height <= 0) {
        log("Application: surface %dx%d is not usable", width, height);
        return false;
    }
    Shell& s = shell();
    if (!s.app) {
        if (!s.factory) {
            log("Application: no application registered; renderer init %dx%d ignored", width, height);
            return false;
        }
        s.app = s.factory();
        if (!s.app) {
            log("Application: the factory made no application");
            return false;
        }
    }
    director->setOpenGLView(
        GLView::createWithFrameSize(Size(static_cast<float>(width), static_cast<float>(height))));
    // Read before run(), which sets the flag; the result is thus true even when launch reports
    // failure.
    const bool launchedNow = !s.app->hasLaunched();
    s.app->run();
    return launchedNow;
}

void applicationDidEnterBackground() {
    Director::getInstance()->stopAnimation();
    if (Application* app = Application::getInstance()) {
        app->applicationDidEnterBackground();
    }
}

void applicationWillEnterForeground() {
    Director::getInstance()->startAnimation();
    if (Application* app = Application::getInstance()) {
        app->applicationWillEnterForeground();
    }
}

void resetApplication() {
    shell().app.reset();
    shell().factory = nullptr;
}

} // namespace engine
