// Desktop host: starts the game the way the device does (renderer init with
// a window size), then runs the director's frames headless.
#include "Classes/app/AppDelegate.h"
#include "Classes/platform/DesktopJavaLayer.h"
#include "engine/platform/HostLoop.h"

#include <atomic>
#include <csignal>
#include <iostream>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop = true; }

} // namespace

int main(int argc, char** argv) {
    engine::HostOptions options;
    const int parsed = engine::parseHostOptions(argc, argv, options, std::cout, std::cerr);
    if (parsed >= 0) {
        return parsed;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // No JVM on a desktop: the stand-in answers the device calls.
    platform::DesktopJavaLayer java;
    java.install();
    registerGameApplication();
    return engine::runHostLoop(options, &g_stop);
}
