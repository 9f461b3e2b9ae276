#include "engine/platform/HostLoop.h"

#include "engine/base/Log.h"
#include "engine/platform/Application.h"
#include "engine/scene/Director.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace engine {
namespace {

bool parseNumber(const char* text, unsigned long max, unsigned long& out) {
    if (!text || !*text || *text == '-' || *text == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) {
        return false;
    }
    out = v;
    return true;
}

const char* const kUsage =
    "Usage: %s [options]\n"
    "Runs the game headless: initialises the renderer with a window size, then runs the\n"
    "director's frames.\n"
    "\n"
    "  --width N     window width in pixels (default 1920)\n"
    "  --height N    window height in pixels (default 1080)\n"
    "  --frames N    stop after N frames (default 0: run until interrupted)\n"
    "  --fast        run frames back to back instead of at the frame rate\n"
    "  --help        show this text\n";

} // namespace

int parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::ostream& out,
                     std::ostream& err) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "tidemarrow-host";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            char buf[1024];
            std::snprintf(buf, sizeof buf, kUsage, program);
            out << buf;
            return 0;
        }
        if (arg == "--fast") {
            options.realtime = false;
            continue;
        }
        if (arg == "--width" || arg == "--height" || arg == "--frames") {
            unsigned long v = 0;
            const bool isSize = arg != "--frames";
            if (i + 1 >= argc || !parseNumber(argv[i + 1], isSize ? 16384UL : 1000000000UL, v) ||
                (isSize && v == 0)) {
                err << program << ": " << arg << " needs a "
                    << (isSize ? "size from 1 to 16384" : "frame count from 0") << "\n";
                return 2;
            }
            ++i;
            if (arg == "--width") {
                options.width = static_cast<int>(v);
            } else if (arg == "--height") {
                options.height = static_cast<int>(v);
            } else {
                options.frames = v;
            }
            continue;
        }
        err << program << ": unknown option " << arg << " (try --help)\n";
        return 2;
    }
    return -1;
}

int runHostLoop(const HostOptions& options, const std::atomic<bool>* stop) {
    rendererInit(options.width, options.height);
    if (!Application::getInstance() || !Application::getInstance()->hasLaunched()) {
        log("host: no application was launched");
        return 1;
    }
    Director* director = Director::getInstance();
    unsigned long ran = 0;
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
