// The game in a real window on a private X server (Xvfb, started here): a
// mouse click at the guest button signs in, and a picture of the window shows
// the lobby; Escape reaches the game as the back key and closing the window
// stops the run.
#include "tests/e2e/ClientE2E.h"

#include "Classes/ui/CWinDesktop.h"
#include "engine/base/EventBus.h"
#include "engine/media/Content.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/ui/Controls.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Tries each PATH entry in turn and returns the first candidate that can be executed, or an empty
// string when there is none. An empty entry means the current directory: in "/usr/bin::/bin" the
// middle one gives "./Xvfb".
std::string findInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound includes size() so that a trailing colon still yields its empty last entry: for
    // "/bin:" start becomes 5, equal to the size, and "." is tried before the loop breaks.
    while (start <= all.size()) {
        size_t colon = all.find(':', start);
        std::string dir = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

// An Xvfb of its own: it picks a free display and tells us which.
class Xvfb {
public:
    bool installed() const { return !findInPath("Xvfb").empty(); }
    // Returns true once the server has written its display number to the pipe. A failed fork, a
    // failed exec and a silent server all end the same way, with no digits read and false
    // returned.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::string xvfb = findInPath("Xvfb");
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 2);
            // The write end stays open across exec, and its number goes to Xvfb as text for
            // -displayfd.
            std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2000x1200x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            // Reached when exec fails. _exit skips the exit handlers and stdio buffers copied from
            // the test process.
            _exit(127);
        }
        // The parent must drop its own write end, or a child that dies would never show as end of
        // file on the read end.
        close(fds[1]);
        std::string number;
        // The ten-second limit applies to each byte, not to the whole number.
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        m_display = ":" + number;
        // Window::open is given no display name, so the environment has to point at this server
        // before the window is opened.
        setenv("DISPLAY", m_display.c_str(), 1);
        return true;
    }
    ~Xvfb() {
        // The guard matters beyond tidiness: kill with a pid of -1 would signal every process this
        // user may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Real pointer and key input through the X server's test extension.
struct XTest {
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, int, unsigned long);
    using Key = int (*)(Display*, unsigned int, int, unsigned long);
    // Loaded at run time so that a machine without the library skips the test. It must stay the
    // first member, since the pointers below are initialised from it in declaration order.
    void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    Motion motion = lib ? reinterpret_cast<Motion>(dlsym(lib, "XTestFakeMotionEvent")) : nullptr;
    Button button = lib ? reinterpret_cast<Button>(dlsym(lib, "XTestFakeButtonEvent")) : nullptr;
    Key key = lib ? reinterpret_cast<Key>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
    bool ok() const { return motion && button && key; }
    // Never unloaded: closing the display later calls back into it.
};

// Depth-first search below root for a button that is shown, enabled, at least 40 by 40, and whose
// picture file does not exist. Such a button is drawn in its placeholder colour, which the test
// can compute and compare.
engine::ui::Button* findShownButton(engine::Node* root) {
    for (engine::Node* c : root->getChildren()) {
        auto* b = dynamic_cast<engine::ui::Button*>(c);
        if (b && b->isVisible() && b->getState() == engine::ui::Button::State::NORMAL && !b->isGray() && b->getContentSize().width >= 40.f && b->getContentSize().height >= 40.f &&
            !b->getNormalFile().empty() && !engine::content::exists(b->getNormalFile()))
            return b;
        // A child of a hidden node can still be flagged visible itself, so hidden branches are not
        // entered.
        if (c->isVisible()) {
            if (auto* inner = findShownButton(c)) return inner;
        }
    }
    return nullptr;
}

class WindowE2E : public e2e::ClientE2E {
protected:
    // The window and the display connection go before the X server does.
    void TearDown() override {
        window.reset();
        if (m_dpy) XCloseDisplay(m_dpy);
        m_dpy = nullptr;
        e2e::ClientE2E::TearDown();
    }

    // A picture of the window as the X server shows it.
    engine::Color4B windowPixel(int x, int y) {
        XSync(m_dpy, False);
        XImage* img = XGetImage(m_dpy, xid, x, y, 1, 1, AllPlanes, ZPixmap);
        // Alpha 0 marks a failed read; a pixel that was really read has alpha 255, even when
        // black.
        if (!img) return engine::Color4B(0, 0, 0, 0);
        unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        // Assumes red in the high byte of a 24-bit pixel: 0x336699 gives 51, 102, 153.
        return engine::Color4B(uint8_t((p >> 16) & 255), uint8_t((p >> 8) & 255), uint8_t(p & 255), 255);
    }
    engine::Vec2 toWindow(const engine::Vec2& design) { return window->renderer().designToPixel(design); }

    // Stops the server in its destructor, which runs after TearDown has closed the window and the
    // connection.
    Xvfb xvfb;
    Display* m_dpy = nullptr;
    ::Window xid = 0;
    std::unique_ptr<engine::render::Window> window;
};

TEST_F(WindowE2E, ClickOnTheGuestButtonSignsInAndTheWindowShowsTheLobby) {
    if (!xvfb.installed()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the window test needs it";
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
    XTest xtest;
    if (!xtest.ok()) GTEST_SKIP() << "libXtst.so.6 is missing: no way to click";
    m_dpy = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(m_dpy, nullptr);

    startServer();
    startClient();
    std::atomic<bool> stop{false};
    // Smaller than the 2000x1200 screen, so the whole window can lie on it; XGetImage cannot read
    // parts that are off screen.
    window = engine::render::Window::open(1920, 1080, "Tidemarrow");
    ASSERT_NE(window, nullptr) << "no window on " << xvfb.display();
    window->attachToDirector(&stop);
    xid = static_cast<::Window>(window->nativeId());
    ASSERT_NE(xid, 0u);
    // Reading pixels from a window that is not yet viewable is an X error, so wait for the
    // mapping.
    ASSERT_TRUE(waitFor([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(m_dpy, xid, &a) && a.map_state == IsViewable;
    }));

    CStateLogin* login = CStateLogin::sharedStateLogin();
    ASSERT_TRUE(waitFor([&] { return login->isRunning() && !CPlayer::sharedPlayer()->getAccount().empty(); }));
    engine::ui::Widget* guest = engine::ui::Helper::seekWidgetByName(login->getRootPanel(), "Button_5");
    ASSERT_NE(guest, nullptr);
    const engine::Vec2 at = toWindow(engine::ui::Helper::worldCenter(guest));
    driver->stepFrames(2);
    // The guest button, as the window shows it, is its stand-in picture.
    engine::Color4B before = windowPixel(int(at.x), int(at.y) + 30);

    int rx = 0, ry = 0;
    ::Window child;
    // Fake motion takes root coordinates: with the window at (40, 60), a button at (960, 700) is
    // pointed at as (1000, 760).
    XTranslateCoordinates(m_dpy, xid, DefaultRootWindow(m_dpy), 0, 0, &rx, &ry, &child);
    xtest.motion(m_dpy, -1, rx + int(at.x), ry + int(at.y), 0);
    xtest.button(m_dpy, 1, True, 0);
    XFlush(m_dpy);
    // Frames run between press and release so the game can take in the press first.
    driver->stepFrames(3);
    xtest.button(m_dpy, 1, False, 0);
    XFlush(m_dpy);

    ASSERT_TRUE(waitFor([&] {
        return inPlay() && CWinDesktop::sharedWinDesktop()->getCurrentWinNodeType() == CWinDesktop::NODE_LOBBY;
    })) << "the click did not sign in";
    EXPECT_EQ(count(requests, 101), 1);
    driver->stepFrames(40);   // menus and cards have popped in

    // A button of the lobby's menu, in its stand-in's colour where the window shows it.
    engine::ui::Button* button = findShownButton(CWinDesktop::sharedWinDesktop()->getMenuLayer());
    ASSERT_NE(button, nullptr) << "no menu button in the lobby";
    const engine::Rect box = button->getBoundingBox();
    // The bounding box is in the parent's space, so the parent converts it. The point lies just
    // inside the box's bottom edge.
    const engine::Vec2 world = button->getParent()->convertToWorldSpace(engine::Vec2(box.getMidX(), box.getMinY() + 5.f));
    const engine::Vec2 px = toWindow(world);
    const engine::Color4B got = windowPixel(int(px.x), int(px.y));
    const engine::Color3B want = engine::render::placeholderColor(button->getNormalFile());
    // The differences of the three channels are summed: 30+40+30 passes, 40+40+40 does not.
    EXPECT_LT(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b), 110)
        << button->getNormalFile() << " got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ")";
    const engine::Color4B now = windowPixel(int(at.x), int(at.y) + 30);
    EXPECT_FALSE(now == before) << "the window still shows the login screen";

    // Escape is the device's back key.
    int backs = 0;
    engine::EventBus::getInstance().observe(this, engine::render::Window::kBackKeyEvent,
                                            [&](engine::Ref*) { ++backs; });
    // The test extension takes keycodes, which depend on the server's keyboard map, not key
    // symbols.
    const unsigned int esc = XKeysymToKeycode(m_dpy, XK_Escape);
    XSetInputFocus(m_dpy, xid, RevertToParent, CurrentTime);
    xtest.key(m_dpy, esc, True, 0);
    xtest.key(m_dpy, esc, False, 0);
    XFlush(m_dpy);
    EXPECT_TRUE(waitFor([&] { return backs == 1; }, 5));
    // The observer holds a reference to the local counter, so it must go before the test returns.
    engine::EventBus::getInstance().unobserveAll(this);

    // Closing the window is a clean stop.
    XEvent close{};
    // The message a window manager sends for its close button; none is started here, so the test
    // builds it.
    close.xclient.type = ClientMessage;
    close.xclient.window = xid;
    close.xclient.message_type = XInternAtom(m_dpy, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(m_dpy, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(m_dpy, xid, False, NoEventMask, &close);
    XFlush(m_dpy);
    EXPECT_TRUE(waitFor([&] { return stop.load(); }, 5));
    EXPECT_TRUE(window->closed());
}

}  // namespace
