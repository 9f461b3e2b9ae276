/*
 * Takes numbered pictures of the running scene when what is on screen changes, and opens the game
 * window. After every frame a watcher compares the scene, the desktop's windows, the login panels
 * and the alert with its last look and lists the differences by name. The names gather into one
 * pending picture, taken when the screen settles, the wait runs out or the scene switches. The end
 * of a spin arrives through the event bus instead and is captured at once.
 */
#include "host/common/Drawing.h"

#include "Classes/app/CStateLogin.h"
#include "Classes/app/CStatePlay.h"
#include "Classes/app/CStateStart.h"
#include "Classes/machine/reels/IconLabels.h"
#include "Classes/slots/CWinBaseSlot.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/EventBus.h"
#include "engine/base/Value.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Widget.h"

#include <cxxabi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <typeinfo>
#include <vector>

namespace host {
namespace {

// Frames without a change before a picture is taken (pop-ins take 0.5 s),
// and the most a change waits when the screen keeps moving.
constexpr int kSettleFrames = 20;
constexpr int kMaxWaitFrames = 75;

// Not owned. The newest recorder takes this place, and a destructor clears it only if it still
// points to that same recorder, so an older one going away leaves the newer one active.
Screenshots* g_active = nullptr;

// Makes each parent in turn: "a/b/c" tries a, a/b and a/b/c. An absolute path begins with an empty
// prefix, which is skipped.
bool makeDirs(const std::string& dir) {
    std::string path;
    size_t i = 0;
    while (i <= dir.size()) {
        size_t slash = dir.find('/', i);
        if (slash == std::string::npos) slash = dir.size();
        path = dir.substr(0, slash);
        if (!path.empty() && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
        i = slash + 1;
    }
    // EEXIST also comes back for a plain file of that name, so only this check proves there is a
    // folder.
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Replaces each byte outside the allowed set, so a name cannot bring a slash into the path: "a/b
// c" becomes "a_b_c". The result is cut at 80 characters.
std::string sanitize(const std::string& s) {
    std::string out;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                  c == '+';
        out += ok ? c : '_';
        if (out.size() >= 80) break;
    }
    return out.empty() ? "screen" : out;
}

// A game window's class name ("CWinMailPanel"); "" for plain engine nodes.
std::string windowName(engine::Node* n) {
    int status = 0;
    char* d = abi::__cxa_demangle(typeid(*n).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && d ? d : typeid(*n).name();
    // The demangled string is malloc'd, so it goes to free, which also accepts the null of a
    // failed call.
    std::free(d);
    // An engine node answers with the name it was given; without one, look() leaves it out.
    if (name.rfind("engine::", 0) == 0) return n->getName();
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

// ---- options ------------------------------------------------------------------

bool parseSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // The last %c catches leftovers: "800x600" fills three fields, while "800x600p" fills four and
    // is refused. The outputs are written only on success.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    width = w;
    height = h;
    return true;
}

void installGameLabels(engine::render::Renderer& renderer) {
    renderer.setPictureLabelHook([](const std::string& file, engine::render::PictureLabel& label) {
        reels::IconLabel l;
        if (!reels::iconLabel(file, l)) return false;
        label.text = l.text;
        label.color = engine::Color3B(l.r, l.g, l.b);
        return true;
    });
}

// ---- what is on screen -----------------------------------------------------------

struct Screenshots::Watch {
    engine::Scene* scene = nullptr;
    // Starts apart from -1, which stands for a desktop that is not running.
    int gameType = -2;
    // The windows of the last look. The keys are only compared, never followed, because a closed
    // window may already be destroyed.
    std::map<engine::Node*, std::string> windows;
    std::map<std::string, bool> loginPanels;
    bool alert = false;
    // A leading "!" marks a scene change, which afterFrame pictures without waiting; it is cut off
    // before the name is used.
    std::vector<std::string> changes;

    const char* stateName(engine::Scene* s) const {
        if (!s) return "none";
        if (s == CStateStart::sharedStateStart()) return "start";
        if (s == CStateLogin::sharedStateLogin()) return "login";
        if (s == CStatePlay::sharedStatePlay()) return "play";
        return "scene";
    }

    void look() {
        engine::Scene* s = engine::Director::getInstance()->getRunningScene();
        if (s != scene) {
            scene = s;
            changes.push_back(std::string("!") + stateName(s));
        }
        CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
        int type = desktop->isRunning() ? desktop->getCurrentWinNodeType() : -1;
        if (type != gameType) {
            gameType = type;
            if (type == CWinDesktop::NODE_LOBBY) changes.push_back("lobby");
            if (type == CWinDesktop::NODE_MACHINE) changes.push_back("machine");
        }
        // Stays empty while the desktop is not running, so windows seen before are then reported
        // as closed.
        std::map<engine::Node*, std::string> now;
        if (desktop->isRunning()) {
            for (engine::Node* layer : {desktop->getGameLayer(), desktop->getMenuLayer(), desktop->getTipsLayer(),
                                        desktop->getTutorialLayer()}) {
                if (!layer) continue;
                for (engine::Node* child : layer->getChildren()) {
                    std::string name = windowName(child);
                    if (!name.empty()) now[child] = name;
                }
            }
        }
        for (auto& w : now)
            if (!windows.count(w.first)) changes.push_back(w.second + "-shown");
        for (auto& w : windows)
            if (!now.count(w.first)) changes.push_back(w.second + "-closed");
        windows.swap(now);

        CStateLogin* login = CStateLogin::sharedStateLogin();
        // While the login state is not running its panels are not compared, so loginPanels keeps
        // what was last seen.
        if (login->isRunning()) {
            const std::pair<const char*, engine::ui::Widget*> panels[] = {{"account", login->getZarqoLayout()},
                                                                          {"login-form", login->getLoginForm()},
                                                                          {"sign-up-form", login->getSignUpForm()},
                                                                          {"account-alert", login->getAccountAlert()}};
            for (auto& p : panels) {
                // A panel moved to kHiddenPos or beyond counts as closed even if it is still
                // marked visible.
                bool shown = p.second && p.second->isVisible() && p.second->getPosition().x < CStateLogin::kHiddenPos;
                // A panel not seen before starts as false, so one that is hidden from the start
                // reports nothing.
                bool& was = loginPanels[p.first];
                if (shown != was) changes.push_back(std::string(p.first) + (shown ? "-shown" : "-closed"));
                was = shown;
            }
        }
        CWinAlertPanel* a = CWinAlertPanel::getSharedPtr();
        bool up = a->getParent() && a->isRunning();
        if (up != alert) changes.push_back(up ? "alert-shown" : "alert-closed");
        alert = up;
    }
};

// ---- pictures ----------------------------------------------------------------------

std::unique_ptr<Screenshots> Screenshots::create(const std::string& dir, int width, int height) {
    if (!makeDirs(dir)) {
        std::fprintf(stderr, "screenshots: cannot make the folder %s (%s)\n", dir.c_str(), std::strerror(errno));
        return nullptr;
    }
    auto r = engine::render::Renderer::createOffscreen(width, height);
    if (!r) {
        std::fprintf(stderr, "screenshots: cannot draw a %dx%d picture\n", width, height);
        return nullptr;
    }
    installGameLabels(*r);
    // make_unique cannot reach the private constructor.
    std::unique_ptr<Screenshots> s(new Screenshots());
    s->_dir = dir;
    s->_renderer = std::move(r);
    s->_watch = std::make_unique<Watch>();
    // The observer keeps this raw pointer. Moving the unique_ptr does not move the object, so it
    // stays valid until the destructor unregisters it.
    Screenshots* self = s.get();
    // The slot screen posts false when its presentation starts and again when
    // it is back to idle: the picture is of the idle screen after a spin,
    // taken at once, before a bot can press spin again.
    engine::EventBus::getInstance().observe(self, CWinDesktop::kSpinningEvent, [self](engine::Ref* o) {
        auto* b = dynamic_cast<engine::Bool*>(o);
        if (!b) return;
        // True marks a spin under way. A later false counts only if the slot is idle, so the one
        // posted when the presentation starts is passed over and a spin gives one picture.
        if (b->getValue()) {
            self->_spinning = true;
            return;
        }
        engine::Node* games = CWinDesktop::sharedWinDesktop()->getGameLayer();
        bool idle = true;
        for (engine::Node* n : games ? games->getChildren() : std::vector<engine::Node*>()) {
            if (auto* slot = dynamic_cast<CWinBaseSlot*>(n)) idle = slot->getSpinStatus() == SPIN_IDLE;
        }
        if (!self->_spinning || !idle) return;
        self->_spinning = false;
        self->capture("spin-" + std::to_string(++self->_spins));
    });
    g_active = self;
    return s;
}

Screenshots::~Screenshots() {
    // Must happen before the object goes, since the observer would otherwise call into a destroyed
    // recorder.
    engine::EventBus::getInstance().unobserveAll(this);
    if (g_active == this) g_active = nullptr;
}

void Screenshots::save(const std::string& what) {
    char prefix[16];
    // The count is raised first, so the first file starts with "001-"; names sort in the order
    // taken up to 999.
    std::snprintf(prefix, sizeof prefix, "%03d-", ++_count);
    const std::string path = _dir + "/" + prefix + sanitize(what) + ".png";
    if (!_renderer->savePng(path)) std::fprintf(stderr, "screenshots: cannot write %s\n", path.c_str());
}

// Leaves _pending and _quiet alone, so a waiting picture is still taken later.
void Screenshots::capture(const std::string& what) {
    _renderer->draw(engine::Director::getInstance()->getRunningScene());
    save(what);
}

void Screenshots::note(const std::string& what) {
    // Only the first change opens a new wait. Later ones add their name, as in
    // "lobby+alert-shown", and restart _quiet, while _waiting runs on from the first.
    if (_quiet < 0) {
        _pending.clear();
        _waiting = 0;
        _drawn = false;
    }
    // Names say what changed (cut short when many changes share a picture).
    _pending += (_pending.empty() ? "" : "+") + what;
    _quiet = 0;
}

void Screenshots::take(bool drawNow) {
    if (drawNow) {
        capture(_pending);
    } else {
        save(_pending);
    }
    // Reset only after saving, because the file name comes from _pending.
    _quiet = -1;
    _pending.clear();
    _drawn = false;
}

void Screenshots::afterFrame() {
    _watch->look();
    bool stateChanged = false;
    for (const std::string& c : _watch->changes) stateChanged = stateChanged || c[0] == '!';
    // A new state replaced the screen a change was waiting on: that change
    // is pictured from the last frame drawn before the switch.
    if (stateChanged && _quiet >= 0 && _drawn) take(false);
    // Has to follow the check above, or the new names would end up on the old picture. If no frame
    // was drawn since the old change, its name stays and joins the new state's picture.
    for (const std::string& c : _watch->changes) note(c[0] == '!' ? c.substr(1) : c);
    _watch->changes.clear();
    if (_quiet < 0) return;
    // The call that notes a change already counts: a single window change is pictured on the 20th
    // call, and one that keeps being followed by others on the 75th.
    ++_waiting;
    // A state is pictured at once (the next may follow within frames);
    // windows once they have settled.
    if (stateChanged || ++_quiet >= kSettleFrames || _waiting >= kMaxWaitFrames) return take(true);
    // Redrawn on every waiting frame, because take(false) saves whatever was drawn last and the
    // scene may switch before the next call.
    _renderer->draw(engine::Director::getInstance()->getRunningScene());
    _drawn = true;
}

void Screenshots::finish() {
    _watch->look();
    for (const std::string& c : _watch->changes) note(c[0] == '!' ? c.substr(1) : c);
    _watch->changes.clear();
    // Taken even if the screen has not settled.
    if (_quiet >= 0) take(true);
    capture("final");
}

void noteScreen(const std::string& what) {
    // Without an active recorder this does nothing, so callers need no check of their own.
    if (g_active) g_active->note(what);
}

void captureScreen(const std::string& what) {
    if (g_active) g_active->capture(what);
}

// ---- window ------------------------------------------------------------------------------

std::unique_ptr<engine::render::Window> openGameWindow(int width, int height, std::atomic<bool>* stop) {
    auto w = engine::render::Window::open(width, height, "Tidemarrow");
    if (!w) {
        std::fprintf(stderr, "window: cannot open a %dx%d window (no display? try xvfb-run)\n", width, height);
        return nullptr;
    }
    // The same hook as for off-screen pictures, so reel icons are labelled alike in both.
    installGameLabels(w->renderer());
    w->attachToDirector(stop);
    return w;
}

}  // namespace host
