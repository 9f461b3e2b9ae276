#pragma once
// A desktop window showing the running scene: drawn by the renderer on the
// window's own surface every frame, mouse buttons turned into touches, the
// close button into a stop, Escape into the device's back key.
#include "engine/render/Renderer.h"

#include <atomic>
#include <memory>
#include <string>

struct SDL_Window;

namespace engine {
class Scene;
namespace render {

class Window {
public:
    // Posted on the event bus when Escape (the device's back key) is pressed.
    static constexpr const char* kBackKeyEvent = "event_back_key";

    // Null (and logged) when there is no display or SDL cannot open one.
    static std::unique_ptr<Window> open(int width, int height, const std::string& title);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Renderer& renderer() { return *_renderer; }
    int width() const { return _w; }
    int height() const { return _h; }
    // The window's id for the display server (an X11 window id under X).
    unsigned long nativeId() const;

    // Makes the director draw into this window in every frame's draw phase
    // (events are read there too). stop is raised when the window closes.
    void attachToDirector(std::atomic<bool>* stop = nullptr);
    void detachFromDirector();

    // Reads pending events: mouse -> queued touches (design points), close
    // -> closed(), Escape -> kBackKeyEvent.
    void pollEvents();
    // Draws scene (may be null: only clears) and shows it.
    void present(Scene* scene);
    bool closed() const { return _closed; }

private:
    Window() = default;
    void queueTouch(int phase, int x, int y);

    SDL_Window* _window = nullptr;
    std::unique_ptr<Renderer> _renderer;
    int _w = 0, _h = 0;
    bool _closed = false;
    bool _mouseDown = false;
    bool _attached = false;
    std::atomic<bool>* _stop = nullptr;
};

} // namespace render
} // namespace engine
