#pragma once
// The game's application object: the launch routine and the
// background/foreground reactions, run by the engine's application shell.
#include "engine/platform/Application.h"

class AppDelegate : public engine::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};

// Registers AppDelegate with the application shell (again on later calls,
// which changes nothing). Hosts call it before their first renderer
// initialisation.
void registerGameApplication();

// The renderer-initialisation entry with the surface size in pixels: the
// first call launches the game, later ones (GL context re-created) only
// restore the GL state and post "event_come_to_foreground". Returns true
// when this call launched.
bool nativeRendererInit(int width, int height);
