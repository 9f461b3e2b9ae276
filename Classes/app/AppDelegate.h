#pragma once
// The launch routine and the background/foreground reactions, plus the
// renderer-initialisation entry the Java side calls with the surface size.
#include "engine/base/Ref.h"
#include "engine/scene/GLView.h"

class AppDelegate {
public:
    static AppDelegate* sharedAppDelegate();

    // Runs once, from the first renderer initialisation.
    bool applicationDidFinishLaunching();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    bool hasLaunched() const { return m_launched; }
    // The view made by the first renderer initialisation, attached at launch.
    void setPendingView(engine::GLView* view) { m_view = view; }

private:
    AppDelegate() = default;

    engine::RefPtr<engine::GLView> m_view;
    bool m_launched = false;
};

// The renderer-initialisation entry: on the first call (the director has no
// view yet) sets up the view and launches the game; on later calls (the GL
// context was re-created) restores the GL state and announces the return to
// the foreground. Returns true when it launched.
bool nativeRendererInit(int width, int height);
