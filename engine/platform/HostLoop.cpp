/*
 * Turns command-line arguments into HostOptions and drives the director from them. runHostLoop
 * goes through rendererInit first, then runs one director frame per pass until the frame count is
 * reached or the stop flag is raised. The flag is read between frames, so a frame that has begun
 * is completed.
 */
#include "engine/platform/HostLoop.h"

#include "cli/CommandLine.h"

#include "engine/base/Log.h"
#include "engine/platform/Application.h"
#include "engine/scene/Director.h"

#include <ostream>

namespace engine {

int parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::ostream& out,
                     std::ostream& err) {
    tmcli::CommandLine cli(argc > 0 && argv[0] ? argv[0] : "tidemarrow-host",
                           "Runs the game headless: initialises the renderer with a window size, then runs the\n"
                           "director's frames.");
    cli.number("--width", options.width, 1, 16384, "window width in pixels (default 1920)");
    cli.number("--height", options.height, 1, 16384, "window height in pixels (default 1080)");
    cli.number("--frames", options.frames, 0UL, 1000000000UL, "stop after N frames (default 0: run until interrupted)");
    bool fast = false;
    cli.app().add_flag("--fast", fast, "run frames back to back instead of at the frame rate");
    cli.app().add_flag("--window", options.window,
                       "show the game in a window of --width x --height (mouse = touches, Escape = back key)");
    const int code = cli.parse(argc, argv, out, err);
    // The flag is the inverse of the option, so realtime keeps the caller's value when --fast is
    // absent.
    if (fast) options.realtime = false;
    return code;
}

int runHostLoop(const HostOptions& options, const std::atomic<bool>* stop) {
    rendererInit(options.width, options.height);
    // The result of rendererInit can't serve here: it is also false when a view already exists and
    // the application was launched earlier.
    if (!Application::getInstance() || !Application::getInstance()->hasLaunched()) {
        log("host: no application was launched");
        return 1;
    }
    Director* director = Director::getInstance();
    unsigned long ran = 0;
    // With frames at 3 the passes run for ran = 0, 1 and 2; a null stop leaves the count as the
    // sole limit.
    while ((options.frames == 0 || ran < options.frames) && !(stop && stop->load())) {
        if (options.realtime) {
            director->mainLoop();
        } else {
            director->step(director->getFrameDelta());
        }
        ++ran;
    }
    log("host: stopped after %lu frames", ran);
    return 0;
}

} // namespace engine
