// Desktop host: starts the game the way the device does (renderer init with
// a window size), then runs the director's frames headless.
#include "Classes/app/AppDelegate.h"
#include "engine/platform/Application.h"
#include "engine/platform/HostLoop.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop = true; }

// Hands the platform callbacks to the game's delegate.
class GameApplication : public engine::Application {
public:
    bool applicationDidFinishLaunching() override {
        return AppDelegate::sharedAppDelegate()->applicationDidFinishLaunching();
    }
    void applicationDidEnterBackground() override { AppDelegate::sharedAppDelegate()->applicationDidEnterBackground(); }
    void applicationWillEnterForeground() override {
        AppDelegate::sharedAppDelegate()->applicationWillEnterForeground();
    }
};

} // namespace

int main(int argc, char** argv) {
    engine::HostOptions options;
    const int parsed = engine::parseHostOptions(argc, argv, options, std::cout, std::cerr);
    if (parsed >= 0) {
        return parsed;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    engine::setApplicationFactory([] { return std::make_unique<GameApplication>(); });
    return engine::runHostLoop(options, &g_stop);
}
