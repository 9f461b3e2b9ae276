/*
 * Opens an SDL window, hands its surface to a Renderer, and hooks both into the director's frame.
 * Once attached, a frame's draw phase calls pollEvents and then present, so input is read on the
 * thread that steps the director. Mouse events pass through queueTouch into the touch dispatcher,
 * which Director::step empties before drawing, so a touch read here is delivered in the next
 * frame. The destructor detaches, drops the renderer and then closes the window.
 */
#include "engine/render/Window.h"

#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Scene.h"

#include <SDL.h>
#include <SDL_syswm.h>

// Present only in sanitizer builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace engine {
namespace render {
namespace {

// SDL's video start-up (display connection, D-Bus link) keeps a few
// allocations for the life of the process that no shut-down frees; leak
// checks of sanitizer builds leave what is allocated in this scope alone.
struct LeakChecksOff {
    LeakChecksOff() {
        // A weak symbol that was not linked in has a null address, so this test makes the scope do
        // nothing in ordinary builds.
        if (__lsan_disable) __lsan_disable();
    }
    ~LeakChecksOff() {
        if (__lsan_enable) __lsan_enable();
    }
};

} // namespace

std::unique_ptr<Window> Window::open(int width, int height, const std::string& title) {
    if (width <= 0 || height <= 0) return nullptr;
    LeakChecksOff quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("Window: no display (%s)", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    w->_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                  SDL_WINDOW_SHOWN);
    if (!w->_window) {
        log("Window: cannot open a %dx%d window (%s)", width, height, SDL_GetError());
        // Balances the SDL_InitSubSystem above, which SDL counts; the destructor does this only
        // when _window is set.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(w->_window);
    w->_renderer = Renderer::createForSurface(surface);
    if (!w->_renderer) {
        SDL_DestroyWindow(w->_window);
        // Cleared because w is destroyed on return, and its destructor would otherwise destroy the
        // window and quit the subsystem a second time.
        w->_window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    w->_w = surface->w;
    w->_h = surface->h;
    log("Window: opened %dx%d", w->_w, w->_h);
    return w;
}

Window::~Window() {
    detachFromDirector();
    // The renderer draws on a surface that belongs to the window, so it goes before the window
    // does.
    _renderer.reset();
    if (_window) {
        LeakChecksOff quiet;
        SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last user shuts SDL down whole (its D-Bus link included).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
}

unsigned long Window::nativeId() const {
    LeakChecksOff quiet;
    SDL_SysWMinfo info;
    // SDL requires the caller to fill in the version before the query, which fails otherwise.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(_window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

void Window::attachToDirector(std::atomic<bool>* stop) {
    _stop = stop;
    _attached = true;
    Director* d = Director::getInstance();
    d->setDrawEnabled(true);
    // The hook captures this window by raw pointer, so it must be removed before the window dies;
    // the destructor sees to that.
    d->setDrawHook([this](Scene* scene) {
        pollEvents();
        present(scene);
    });
}

void Window::detachFromDirector() {
    // Without this guard, destroying a window that was never attached would clear a hook set by
    // someone else.
    if (!_attached) return;
    _attached = false;
    Director* d = Director::getInstance();
    d->setDrawHook(nullptr);
    d->setDrawEnabled(false);
}

void Window::queueTouch(int phase, int x, int y) {
    // Window pixels -> frame pixels (y up) -> design points.
    GLView* view = Director::getInstance()->getOpenGLView();
    // The half pixel aims at the pixel's centre: in a window 720 high, y 0 becomes 719.5 and y 719
    // becomes 0.5.
    Vec2 frame(float(x) + 0.5f, float(_h - y) - 0.5f);
    if (view && view->getFrameSize().width > 0.f && view->getFrameSize().height > 0.f) {
        // The view's frame may differ in size from the window: with a frame 1440 wide and a window
        // 720 wide, x doubles.
        frame.x *= view->getFrameSize().width / float(_w);
        frame.y *= view->getFrameSize().height / float(_h);
    }
    Vec2 design = view ? view->frameToDesign(frame) : frame;
    TouchDispatcher::getInstance().queueTouch(static_cast<TouchPhase>(phase), design);
}

void Window::pollEvents() {
    SDL_Event e;
    LeakChecksOff quiet;   // the display connection's own buffers
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            _closed = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) _closed = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                _mouseDown = true;
                queueTouch(int(TouchPhase::Began), e.button.x, e.button.y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (_mouseDown) queueTouch(int(TouchPhase::Moved), e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            // A release counts only after a press seen here, so Ended is not queued without its
            // Began.
            if (e.button.button == SDL_BUTTON_LEFT && _mouseDown) {
                _mouseDown = false;
                queueTouch(int(TouchPhase::Ended), e.button.x, e.button.y);
            }
            break;
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_ESCAPE) {
                log("Window: back key");
                EventBus::getInstance().post(kBackKeyEvent);
            }
            break;
        default:
            break;
        }
    }
    if (_closed && _stop) *_stop = true;
}

void Window::present(Scene* scene) {
    // The window cannot be resized, so its surface stays the one drawn on.
    _renderer->draw(scene);
    LeakChecksOff quiet;   // the display connection's own buffers
    SDL_UpdateWindowSurface(_window);
}

} // namespace render
} // namespace engine

