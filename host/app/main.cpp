// Desktop host: starts the game the way the device does (renderer init with
// a window size), then runs the director's frames headless.
#include "Classes/app/AppDelegate.h"
#include "Classes/platform/DesktopJavaLayer.h"
#include "engine/base/FileUtils.h"
#include "engine/platform/HostLoop.h"
#include "engine/render/Window.h"
#include "host/common/ContentDir.h"
#include "host/common/Drawing.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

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
    // The content next to the program (build tree or install prefix); without
    // it, res/ under the working folder as before.
    const std::string content = host::contentDirFor(host::executableDir(argv[0]));
    engine::FileUtils& files = engine::FileUtils::getInstance();
    if (files.isFileExist(content + "game_config.xml")) files.setDefaultResourceRootPath(content);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // No JVM on a desktop: the stand-in answers the device calls.
    platform::DesktopJavaLayer java;
    java.install();
    registerGameApplication();
    std::unique_ptr<engine::render::Window> window;
    if (options.window) {
        window = host::openGameWindow(options.width, options.height, &g_stop);
        if (!window) return 1;
    }
    return engine::runHostLoop(options, &g_stop);
}
