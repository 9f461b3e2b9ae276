#pragma once
// Drawing for the desktop programs: pictures of the headless run at every
// change of what is on screen, or a window. Nothing here starts SDL unless
// one of the drawing options was given.
#include <atomic>
#include <memory>
#include <string>

namespace engine {
class Scene;
namespace render {
class Renderer;
class Window;
}
}

namespace host {

struct DrawOptions {
    std::string screenshotDir;   // --screenshot DIR
    int width = 0, height = 0;   // --size WxH (0: the default)
    bool window = false;         // --window
    bool timed = false;          // a run length was given (else a window runs until closed)
    bool drawing() const { return window || !screenshotDir.empty(); }
};

// "WxH" with both sides 16..8192.
bool parseSize(const std::string& text, int& width, int& height);
// The picture labels the game gives its reel icons.
void installGameLabels(engine::render::Renderer& renderer);

// Off-screen pictures of the play state's changes, written as
// DIR/NNN-what.png in the order they were taken.
class Screenshots {
public:
    // Null (and a message on standard error) when DIR cannot be made or
    // SDL cannot draw.
    static std::unique_ptr<Screenshots> create(const std::string& dir, int width, int height);
    ~Screenshots();

    // Call after every frame: notices state changes, the desktop switching
    // between lobby and machine, windows shown or closed, and the end of a
    // spin, and takes a picture once the screen has settled.
    void afterFrame();
    // Takes a picture now, named after what.
    void capture(const std::string& what);
    // Takes a picture once the screen has settled (pop-ins finished).
    void note(const std::string& what);
    // Pictures still waiting are taken, then a last one.
    void finish();
    int taken() const { return _count; }

private:
    Screenshots() = default;
    struct Watch;
    void save(const std::string& what);   // the picture drawn last
    void take(bool drawNow);              // the waiting picture

    std::string _dir;
    std::unique_ptr<engine::render::Renderer> _renderer;
    std::unique_ptr<Watch> _watch;
    int _count = 0;
    std::string _pending;
    int _quiet = -1;    // frames since the last noted change; -1: nothing waiting
    int _waiting = 0;   // frames since the first noted change
    bool _drawn = false;   // the waiting picture's latest frame is drawn
    bool _spinning = false;
    int _spins = 0;
};

// The call for bots and screens: when pictures are being taken, one is
// taken after the screen settles (e.g. "spin" after a spin's presentation).
void noteScreen(const std::string& what);
// The same, at once.
void captureScreen(const std::string& what);

// A window for the running scene, drawn in every frame's draw phase. Null
// (and a message on standard error) when no display can be opened.
std::unique_ptr<engine::render::Window> openGameWindow(int width, int height, std::atomic<bool>* stop);

}  // namespace host
