// tidemarrow-play: the real client core, headless, against a game server.
// A bot script taps and types through the login screens; every state
// change, request sent and reply dispatched is printed as one line, then a
// summary. Exit 0 when the script reached its goal.
#include "Classes/app/AppDelegate.h"
#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/app/CStatePlay.h"
#include "Classes/app/CStateStart.h"
#include "Classes/app/GameSetting.h"
#include "Classes/common/CCommonConfig.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/platform/DesktopJavaLayer.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/scene/Director.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Widget.h"
#include "engine/render/Window.h"
#include "host/common/Drawing.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifndef TM_DEFAULT_RES_DIR
#define TM_DEFAULT_RES_DIR "res/"
#endif

namespace {

constexpr float kDt = 1.f / 30.f;
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

struct Options {
    std::string directory;
    std::string writable;
    std::string res = TM_DEFAULT_RES_DIR;
    std::string bot;
    std::string email;
    std::string password;
    std::string socialId;
    long frames = 0;
    double seconds = 30.0;
    bool fast = false;
    bool verbose = false;
};

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: tidemarrow-play [options]\n"
                 "Runs the client core headless against a game server and prints what happens.\n"
                 "\n"
                 "  --directory HOST:PORT  server directory host (default: \"host\" in game_config.xml)\n"
                 "  --writable DIR         device storage: settings, credentials, device id, downloads\n"
                 "  --res DIR              client content folder (default %s)\n"
                 "  --bot guest            log in as a guest and reach the play state\n"
                 "  --bot account EMAIL PASSWORD\n"
                 "                         sign up if needed, then log in with the account\n"
                 "  --bot social           log in with the test social identity of --social-id\n"
                 "  --social-id ID         a test social identity (social sign-in is unavailable without)\n"
                 "  --frames N             stop after N frames\n"
                 "  --seconds S            stop after S seconds (default 30; ignored with --frames)\n"
                 "  --fast                 run frames back to back instead of 30 a second\n"
                 "  --verbose              also print the client's own log on standard error\n"
                 "%s"
                 "  --help                 this text\n"
                 "\n"
                 "Exit status: 0 when the bot reached its goal (or no bot ran), 1 when not, 2 on bad usage.\n"
                 "Passwords and sessions are never printed.\n",
                 TM_DEFAULT_RES_DIR, host::drawOptionsHelp());
}

bool parseArgs(int argc, char** argv, Options& o) {
    auto need = [&](int& i, const char* flag) -> const char* {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tidemarrow-play: %s needs a value\n", flag);
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = nullptr;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (a == "--directory") {
            if (!(v = need(i, "--directory"))) return false;
            o.directory = v;
        } else if (a == "--writable") {
            if (!(v = need(i, "--writable"))) return false;
            o.writable = v;
        } else if (a == "--res") {
            if (!(v = need(i, "--res"))) return false;
            o.res = v;
        } else if (a == "--bot") {
            if (!(v = need(i, "--bot"))) return false;
            o.bot = v;
            if (o.bot == "account") {
                if (i + 2 >= argc) {
                    std::fprintf(stderr, "tidemarrow-play: --bot account needs EMAIL and PASSWORD\n");
                    return false;
                }
                o.email = argv[++i];
                o.password = argv[++i];
            } else if (o.bot != "guest" && o.bot != "social") {
                std::fprintf(stderr, "tidemarrow-play: unknown bot \"%s\" (guest, account, social)\n", v);
                return false;
            }
        } else if (a == "--frames") {
            if (!(v = need(i, "--frames"))) return false;
            char* end = nullptr;
            o.frames = std::strtol(v, &end, 10);
            if (!end || *end || o.frames <= 0) {
                std::fprintf(stderr, "tidemarrow-play: --frames wants a positive number\n");
                return false;
            }
        } else if (a == "--seconds") {
            if (!(v = need(i, "--seconds"))) return false;
            char* end = nullptr;
            o.seconds = std::strtod(v, &end);
            if (!end || *end || !(o.seconds > 0)) {
                std::fprintf(stderr, "tidemarrow-play: --seconds wants a positive number\n");
                return false;
            }
        } else if (a == "--social-id") {
            if (!(v = need(i, "--social-id"))) return false;
            o.socialId = v;
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else {
            std::fprintf(stderr, "tidemarrow-play: unknown option \"%s\" (try --help)\n", a.c_str());
            return false;
        }
    }
    if (o.bot == "social" && o.socialId.empty()) {
        std::fprintf(stderr, "tidemarrow-play: --bot social needs --social-id\n");
        return false;
    }
    if (!o.res.empty() && o.res.back() != '/') o.res += '/';
    return true;
}

// --- transcript -----------------------------------------------------------

unsigned long g_frame = 0;

void line(const std::string& text) {
    std::printf("[%7.2fs] %s\n", static_cast<double>(g_frame) * kDt, text.c_str());
    std::fflush(stdout);
}

const char* stateName(engine::Scene* scene) {
    if (!scene) return "none";
    if (scene == CStateStart::sharedStateStart()) return "start";
    if (scene == CStateLogin::sharedStateLogin()) return "login";
    if (scene == CStatePlay::sharedStatePlay()) return "play";
    return "other";
}

std::string describeRequest(const CMessage& packed) {
    CMessage m = packed;
    m.setPos(CMessage::kRequestHeaderSize);
    short cmd = m.getCmdId();
    switch (cmd) {
    case 100: return "heartbeat";
    case 101: {
        int type = m.getChar();
        std::string account = m.getString();
        static const char* kinds[] = {"guest", "social", "account", "choose"};
        return std::string("login type=") + (type < 4 ? kinds[type] : "?") +
               " device=" + CStateLogin::masked(account);
    }
    case 606: return "account sign-up email=" + m.getString();
    case 607: return "account login email=" + m.getString();
    case 601: return "friends list (" + std::to_string(m.getInt()) + " social friends)";
    default: return std::to_string(packed.getSize()) + " bytes";
    }
}

std::string describeReply(const CMessage& reply) {
    CMessage m = reply;
    switch (m.getCmdId()) {
    case 101: {
        int id = m.getInt();
        int coins = m.getInt();
        int gems = m.getInt();
        int level = m.getShort();
        return "player id=" + std::to_string(id) + " coins=" + std::to_string(coins) +
               " gems=" + std::to_string(gems) + " level=" + std::to_string(level);
    }
    case 102: return "machine list (" + std::to_string(m.getChar()) + " video machines)";
    case 105: return "the server asks for a fresh login";
    case 201: return "coins=" + std::to_string(m.getInt());
    case 202: return "gems=" + std::to_string(m.getInt());
    case 203: return "level=" + std::to_string(m.getShort());
    case 307: return "refused: " + m.getString();
    case 308: return "refused: " + m.getString();
    case 400: {
        int code = m.getInt();
        int cmd = m.getInt();
        return "transport failure code=" + std::to_string(code) + " cmd=" + std::to_string(cmd);
    }
    case 606:
    case 607: return "account result=" + std::to_string(m.getInt());
    case 601: return "game friends (" + std::to_string(m.getInt()) + ")";
    default: return std::to_string(m.getRemaining()) + " payload bytes";
    }
}

// --- bot ------------------------------------------------------------------

void tap(engine::ui::Widget* w, const char* what) {
    if (!w) return;
    engine::Vec2 p = engine::ui::Helper::worldCenter(w);
    engine::TouchDispatcher::getInstance().queueTouch(engine::TouchPhase::Began, p);
    engine::TouchDispatcher::getInstance().queueTouch(engine::TouchPhase::Ended, p);
    line(std::string("bot taps ") + what);
}

bool shown(engine::ui::Widget* w) {
    return w && w->getPosition().x < CStateLogin::kHiddenPos;
}

class Bot {
public:
    explicit Bot(const Options& o) : m_o(o) {}

    bool reachedGoal() const { return m_done; }
    bool failed() const { return m_failed; }
    const std::string& why() const { return m_why; }

    void onReply(const CMessage& reply) {
        CMessage m = reply;
        if (m.getCmdId() == 606 || m.getCmdId() == 607) {
            m_lastAccountResult = m.getInt();
            m_accountAnswered = true;
        }
    }

    void step() {
        if (m_done || m_failed || m_o.bot.empty()) return;
        CPlayer* player = CPlayer::sharedPlayer();
        if (CStatePlay::isOnScreen() && player->getId() != 0 &&
            !CMachineManager::sharedMachineManager()->getMachineList().empty()) {
            m_done = true;
            line("bot goal reached: in the play state as player " + std::to_string(player->getId()));
            return;
        }
        if (m_cooldown > 0) {
            --m_cooldown;
            return;
        }
        CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
        if (alert->getParent() && alert->isRunning()) {
            if (++m_alerts > 3) return fail("too many alerts");
            line("bot sees alert type " + std::to_string(alert->getType()) +
                 (alert->getString().empty() ? "" : " \"" + alert->getString() + "\""));
            if (alert->getType() == ALERT_SERVER_CLOSED) return fail("the server is closed");
            engine::ui::Widget* ok = engine::ui::Helper::seekWidgetByName(alert, CWinAlertPanel::kButtonName);
            tap(ok, "the alert's button");
            m_cooldown = 15;
            return;
        }
        CStateLogin* login = CStateLogin::sharedStateLogin();
        if (!login->isRunning() || login->isWaitingForLogin()) return;
        if (m_o.bot == "social") {
            if (player->getAccount().empty()) return;
            tap(engine::ui::Helper::seekWidgetByName(login->getRootPanel(), "Button_3"), "Button_3 (social)");
            m_cooldown = 30;
            return;
        }
        if (m_o.bot == "guest") {
            if (player->getAccount().empty()) return;
            tap(engine::ui::Helper::seekWidgetByName(login->getRootPanel(), "Button_5"), "Button_5 (guest)");
            m_cooldown = 30;
            return;
        }
        accountStep(login);
    }

private:
    void fail(const std::string& why) {
        m_failed = true;
        m_why = why;
        line("bot gives up: " + why);
    }

    void accountStep(CStateLogin* login) {
        using engine::ui::Helper;
        engine::ui::Widget* alert = login->getAccountAlert();
        if (shown(alert)) {
            tap(Helper::seekWidgetByName(alert, "Button_32"), "Button_32 (close the account alert)");
            m_cooldown = 5;
            return;
        }
        if (m_accountAnswered) {
            m_accountAnswered = false;
            if (m_lastAccountResult == 0) return;  // the client logs in by itself
            if (m_phase == Phase::LoggingIn && m_lastAccountResult == 1001) {
                line("bot: no such account yet, signing up");
                m_phase = Phase::SignUp;
            } else {
                return fail("account refused with code " + std::to_string(m_lastAccountResult));
            }
        }
        if (!shown(login->getZarqoLayout())) {
            tap(Helper::seekWidgetByName(login->getRootPanel(), "Button_4"), "Button_4 (account)");
            m_cooldown = 5;
            return;
        }
        if (m_phase == Phase::Start || m_phase == Phase::LoggingIn) {
            if (!shown(login->getLoginForm())) return;
            login->getLoginEmailBox()->typeText(m_o.email);
            login->getLoginPasswordBox()->typeText(m_o.password);
            line("bot types the e-mail and the password into the login form");
            tap(Helper::seekWidgetByName(login->getLoginForm(), "Button_15"), "Button_15 (log in)");
            m_phase = Phase::LoggingIn;
            m_cooldown = 30;
            if (m_loginTries++ > 1) return fail("logging in did not work");
            return;
        }
        if (m_phase == Phase::SignUp) {
            if (!shown(login->getSignUpForm())) {
                tap(Helper::seekWidgetByName(login->getLoginForm(), "Button_21"), "Button_21 (sign-up form)");
                m_cooldown = 5;
                return;
            }
            login->getSignUpEmailBox()->typeText(m_o.email);
            login->getSignUpPasswordBox()->typeText(m_o.password);
            line("bot types the e-mail and the password into the sign-up form");
            tap(Helper::seekWidgetByName(login->getSignUpForm(), "Button_15"), "Button_15 (sign up)");
            m_phase = Phase::SignedUp;
            m_cooldown = 30;
            return;
        }
        // SignedUp: the answer to the sign-up is on its way.
    }

    enum class Phase { Start, LoggingIn, SignUp, SignedUp };

    const Options& m_o;
    bool m_done = false;
    bool m_failed = false;
    std::string m_why;
    int m_cooldown = 0;
    int m_alerts = 0;
    int m_loginTries = 0;
    int m_lastAccountResult = 0;
    bool m_accountAnswered = false;
    Phase m_phase = Phase::Start;
};

// What the desktop's game layer holds: -1 while the desktop is not on screen.
int desktopGameType() {
    CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
    return desktop->isRunning() ? desktop->getCurrentWinNodeType() : -1;
}

std::string gameTypeName(int type) {
    switch (type) {
    case CWinDesktop::NODE_NONE: return "none";
    case CWinDesktop::NODE_LOBBY: return "lobby";
    case CWinDesktop::NODE_MACHINE: return "machine";
    default: return std::to_string(type);
    }
}

}  // namespace

int main(int argc, char** argv) {
    host::DrawOptions draw;
    std::string drawError;
    if (!host::takeDrawOptions(argc, argv, draw, drawError)) {
        std::fprintf(stderr, "tidemarrow-play: %s\n", drawError.c_str());
        return 2;
    }
    // A window stays until it is closed unless a run length was given.
    bool timed = false;
    for (int i = 1; i < argc; ++i) timed = timed || !std::strcmp(argv[i], "--seconds") || !std::strcmp(argv[i], "--frames");
    Options o;
    if (!parseArgs(argc, argv, o)) return 2;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    engine::setLogEcho(o.verbose);

    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setDefaultResourceRootPath(o.res);
    if (!o.writable.empty()) {
        files.setWritablePath(o.writable);
        files.createDirectory(files.getWritablePath());
    }
    if (!files.isFileExist(GameSetting::kConfigFile)) {
        std::fprintf(stderr, "tidemarrow-play: no %s under %s (use --res)\n", GameSetting::kConfigFile,
                     o.res.c_str());
        return 2;
    }

    platform::DesktopSettings desktop;
    if (!o.socialId.empty()) {
        desktop.socialId = o.socialId;
        desktop.socialName = "Test Player";
    }
    platform::DesktopJavaLayer java(desktop);
    java.install();
    if (!o.directory.empty()) {
        GameSetting::getInstance()->setHost(o.directory);
        CCommonConfig::sharedCommonConfig()->setString("getIP", "http://" + o.directory + "/ip");
    }
    line("directory " + GameSetting::directoryUrl(GameSetting::getInstance()->getHost(),
                                                  GameSetting::getInstance()->getChannel()));

    // The client's own account of what went wrong reaches the transcript
    // even without --verbose.
    engine::LogCapture clientLog;
    size_t logSeen = 0;
    auto relayLog = [&] {
        auto lines = clientLog.lines();
        for (; logSeen < lines.size(); ++logSeen) {
            const std::string& l = lines[logSeen];
            if (l.rfind("GameSetting: server directory did not answer", 0) == 0 ||
                l.rfind("GameSetting: server directory answer", 0) == 0 ||
                l.rfind("GameSetting: game server address", 0) == 0 || l.rfind("Http ERROR", 0) == 0 ||
                l.rfind("Send msg", 0) == 0 || l.rfind("Alert ", 0) == 0) {
                line("client log: " + l);
            }
        }
        if (logSeen > 4096) {
            clientLog.clear();
            logSeen = 0;
        }
    };

    int sent = 0;
    int received = 0;
    Bot bot(o);
    CMessageSend::sharedMessageSend()->setObserver([&](const CMessage& m) {
        ++sent;
        line("send " + std::to_string(m.getCmdId()) + " " + describeRequest(m));
    });
    CMessageReceive::sharedMessageReceive()->setObserver([&](const CMessage& m) {
        ++received;
        line("recv " + std::to_string(m.getCmdId()) + " " + describeReply(m));
        bot.onReply(m);
    });

    // Pictures default to the design size of the headless 1920x1080 frame;
    // a window (or --size) makes its size the frame.
    const int frameW = draw.width ? draw.width : draw.window ? 1386 : 1920;
    const int frameH = draw.height ? draw.height : draw.window ? 780 : 1080;
    if (!nativeRendererInit(frameW, frameH)) {
        std::fprintf(stderr, "tidemarrow-play: the client did not launch\n");
        return 1;
    }
    std::atomic<bool> windowClosed{false};
    std::unique_ptr<engine::render::Window> window;
    std::unique_ptr<host::Screenshots> shots;
    if (draw.window && !(window = host::openGameWindow(frameW, frameH, &windowClosed))) return 1;
    if (!draw.screenshotDir.empty()) {
        engine::Size design = engine::Director::getInstance()->getWinSize();
        int w = draw.width ? draw.width : int(design.width), h = draw.height ? draw.height : int(design.height);
        if (!(shots = host::Screenshots::create(draw.screenshotDir, w, h))) return 1;
    }
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* lastScene = nullptr;
    int lastGameType = -1;
    // --frames counts frames; --seconds is wall-clock time (the same thing
    // at the normal pace, while --fast runs more frames in it).
    long maxFrames = o.frames > 0 ? o.frames : -1;
    if (window && !timed) o.seconds = 1e9;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::milliseconds(static_cast<long long>(o.seconds * 1000.0));
    long afterGoal = -1;
    auto next = start;
    for (long f = 0; (maxFrames < 0 || f < maxFrames) && !g_stop; ++f) {
        if (maxFrames < 0 && std::chrono::steady_clock::now() >= deadline) break;
        director->step(kDt);
        ++g_frame;
        relayLog();
        if (shots) shots->afterFrame();
        if (windowClosed) {
            line("window closed");
            break;
        }
        engine::Scene* scene = director->getRunningScene();
        if (scene != lastScene) {
            lastScene = scene;
            line(std::string("state ") + stateName(scene));
        }
        int gameType = desktopGameType();
        if (gameType != lastGameType) {
            lastGameType = gameType;
            if (gameType >= 0) line("desktop shows " + gameTypeName(gameType));
        }
        bot.step();
        if (bot.failed()) break;
        if (bot.reachedGoal()) {
            // A few more frames so the first replies after the switch show.
            if (afterGoal < 0) afterGoal = 15;
            if (afterGoal-- == 0) break;
        }
        if (o.fast) {
            // Still a breath per frame, so answers can arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
        }
    }

    if (shots) {
        shots->finish();
        line("screenshots: " + std::to_string(shots->taken()) + " pictures in " + draw.screenshotDir);
    }
    CPlayer* player = CPlayer::sharedPlayer();
    bool ok = o.bot.empty() || bot.reachedGoal();
    std::string summary = std::string("summary: ") +
                          (o.bot.empty() ? "no bot" : ok ? "goal reached" : "goal not reached") +
                          (bot.why().empty() ? "" : " (" + bot.why() + ")") + ", state " +
                          stateName(director->getRunningScene()) + ", player " +
                          std::to_string(player->getId()) + ", coins " +
                          std::to_string(player->getGold()) + ", level " +
                          std::to_string(player->getLevel()) + ", machines " +
                          std::to_string(CMachineManager::sharedMachineManager()->getMachineList().size()) +
                          ", desktop " + (desktopGameType() >= 0 ? gameTypeName(desktopGameType()) : "not shown") +
                          ", " + std::to_string(sent) + " requests, " + std::to_string(received) +
                          " replies, " + std::to_string(g_frame) + " frames";
    line(summary);
    CMessageSend::sharedMessageSend()->setObserver(nullptr);
    CMessageReceive::sharedMessageReceive()->setObserver(nullptr);
    CHttpManager::sharedHttpManager()->stop();
    return ok ? 0 : 1;
}
