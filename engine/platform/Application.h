#pragma once
// The application object and the platform's entry points into it.
//
// The platform (the Java renderer, or the desktop host) calls
// rendererInit() with the surface size whenever a GL context is ready. The
// first call, while the director has no view, gives the director a view of
// that size, creates the application through the registered factory and
// runs it: launch-finished fires exactly once. Later calls mean the context
// was re-created: the engine's GL state is restored (headless: programs are
// rebuilt in place under their keys, texture reload counted) and
// "event_come_to_foreground" is posted; the application is not launched
// again.
#include <functional>
#include <memory>

namespace engine {

class Application {
public:
    Application() = default;
    virtual ~Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application created by rendererInit (none before).
    static Application* getInstance();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // Fires launch-finished the first time; afterwards returns its result.
    bool run();
    bool hasLaunched() const { return _launched; }

private:
    bool _launched = false;
    bool _launchResult = false;
};

using ApplicationFactory = std::function<std::unique_ptr<Application>()>;

// Registered by the program before the platform starts calling in.
void setApplicationFactory(ApplicationFactory factory);

// Main thread. Returns true when this call launched the application.
bool rendererInit(int width, int height);

// The activity went to the background / is coming back: stops / starts the
// director's animation (no frames, timers or deliveries in between), then
// tells the application.
void applicationDidEnterBackground();
void applicationWillEnterForeground();

// Tests: drops the application and the factory.
void resetApplication();

} // namespace engine
