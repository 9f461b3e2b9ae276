// tidemarrow-play: the real client core, headless, against a game server.
// A bot script taps and types through the login screens; every state
// change, request sent and reply dispatched is printed as one line, then a
// summary. Exit 0 when the script reached its goal.
#include "cli/CommandLine.h"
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
#include "Classes/net/CommandIds.h"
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
#include "host/common/ContentDir.h"
#include "host/play/SpinBot.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Seconds of game time per frame. line() also multiplies g_frame by it, so the transcript's stamps
// are game time and not wall-clock time: frame 90 prints as 3.00 s even when --fast got there
// sooner.
constexpr float kDt = 1.f / 30.f;
// Written by the signal handler and polled by main's frame loop; volatile sig_atomic_t is the kind
// of object a handler may store to.
volatile std::sig_atomic_t g_stop = 0;

// The handler does no more than set the flag. The loop ends at its next check, so Ctrl-C still
// leads to the summary line and the orderly shutdown at the end of main.
void onSignal(int) { g_stop = 1; }

// What the command line asked for. parseArgs fills it, main owns it and Bot keeps a reference to
// it, so it has to stay alive as long as the bot.
struct Options {
    std::string directory;
    std::string writable;
    std::string res;  // empty: next to the program (see ContentDir.h)
    std::string bot;
    std::string email;
    std::string password;
    std::string socialId;
    // 0 means no frame limit; main then goes by seconds instead.
    long frames = 0;
    double seconds = 30.0;
    // Kept apart from seconds because that field has a default: its value alone can't tell whether
    // the user typed 30 or nothing.
    bool secondsGiven = false;
    long machine = 0;
    long spins = 20;
    bool fast = false;
    bool forceFeatures = false;
    bool luckyChest = false;
    int forceBonus = 0;
    std::vector<int> forcePicks;
    std::string leaveAt;
    int leavePicks = 1;
    // 0 means spins are pressed one by one; any other value replaces spins as the number to play.
    long autoSpin = 0;
    double gamble = 0;
    bool vip = false;
    bool activityPages = false;
    int boost = 0;
    bool nextDay = false;
    bool verbose = false;
};

// The account bot's EMAIL and PASSWORD are taken out before the options are
// read, whatever they start with: a password may well begin with "-".
std::vector<std::string> takeAccountValues(int argc, char** argv, std::vector<std::string>& values) {
    // Copies the arguments without the two that follow the account bot's name. With "--bot account
    // a@b -x --fast" the parser sees "--bot account --fast", and values holds "a@b" and "-x". When
    // fewer than two follow, values comes out short and parseArgs refuses the command line.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        args.push_back(arg);
        // Index of the first value to take out; -1 means this argument isn't the account bot's
        // name.
        int next = -1;
        if (i > 0 && arg == "--bot=account") next = i + 1;
        if (i > 0 && arg == "--bot" && i + 1 < argc && argv[i + 1] && std::string(argv[i + 1]) == "account") {
            args.push_back(argv[++i]);
            next = i + 1;
        }
        if (next < 0) continue;
        // Starting afresh for each match keeps values at two entries at most.
        values.clear();
        // Advancing the outer loop's own i is what drops these arguments from args. The bound next
        // + 2 stops after two values, and the argc test comes first so that argv isn't read past
        // its end.
        for (; i + 1 < argc && i + 1 < next + 2; ++i) values.emplace_back(argv[i + 1] ? argv[i + 1] : "");
    }
    return args;
}

// Reads the command line into o. Returns -1 to run, else the exit code
// (0 after --help, 2 on bad usage).
int parseArgs(int argc, char** argv, Options& o, host::DrawOptions& draw) {
    tmcli::CommandLine cli("tidemarrow-play",
                           "Runs the client core headless against a game server and prints what happens.");
    CLI::App& app = cli.app();
    app.add_option("--directory", o.directory, "server directory host (default: \"host\" in game_config.xml)")
        ->type_name("HOST:PORT");
    app.add_option("--writable", o.writable, "device storage: settings, credentials, device id, downloads")
        ->type_name("DIR");
    app.add_option("--res", o.res,
                   "client content folder (default " + host::contentDirFor(host::executableDir(argv[0])) + ")")
        ->type_name("DIR");
    // A list, though a valid command line leaves one entry here, since the account values were
    // taken out beforehand. Surplus words land in it and get a clear message below instead of the
    // parser's general one.
    std::vector<std::string> bot;
    app.add_option("--bot", bot, "the bot script to run (see Bots below)")
        ->type_name("NAME [ARGS]")
        ->expected(1, 3)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--social-id", o.socialId, "a test social identity (social sign-in is unavailable without)")
        ->type_name("ID");
    cli.number("--frames", o.frames, 1L, 1000000000L, "stop after N frames");
    cli.real("--seconds", o.seconds, 0.001, 1e9, "stop after S seconds (default 30; ignored with --frames)")
        ->type_name("S");
    cli.number("--machine", o.machine, 0L, 8L,
               "with --bot play: the machine whose lobby card is tapped: 0 to 3 video, 5 to 8 classic (default 0)");
    cli.number("--spins", o.spins, 1L, 1000000L, "with --bot play: how many times spin is pressed (default 20)");
    app.add_flag("--force-features", o.forceFeatures,
                 "with --bot play on a --dev server: the first spin opens the free game, the first paid spin "
                 "after it is a big win (request 200)");
    app.add_flag("--lucky-chest", o.luckyChest,
                 "with --bot play: also open the lucky chest once in the lobby (3 gems) from the top menu");
    app.add_option("--leave-at", o.leaveAt,
                   "with --bot play: leave the game (goal reached) once the feature reaches this stage")
        ->type_name("selector|free-spins|bonus-game")
        ->check(CLI::IsMember({"selector", "free-spins", "bonus-game"}));
    app.add_option("--leave-picks", o.leavePicks,
                   "with --leave-at bonus-game: the mini-game picks played before leaving (default 1)")
        ->check(CLI::Range(1, 100));
    app.add_option("--force-bonus", o.forceBonus,
                   "with --force-features: every box of the forced free game's selector holds this kind "
                   "(1 to 3 a mini-game, 4 free spins)")
        ->type_name("KIND")
        ->check(CLI::Range(1, 4));
    app.add_option("--force-picks", o.forcePicks,
                   "with --force-bonus: the outcome codes of the next mini-game picks, in order (the server's "
                   "codes per game, e.g. 0,2,1 for the captain's drink: coins, the bottle, the end)")
        ->type_name("CODE,...")
        ->delimiter(',')
        ->expected(1, 32)
        ->check(CLI::Range(0, 255));
    app.add_option("--auto-spin", o.autoSpin,
                   "with --bot play: play the spins as one auto-spin run of N picked in the bottom menu "
                   "(N is then the number of spins; with --force-features its first spin is a big win)")
        ->type_name("5|10|25|50|100|200")
        ->check(CLI::IsMember({5L, 10L, 25L, 50L, 100L, 200L}));
    cli.real("--gamble", o.gamble, 0.0, 1.0,
             "with --bot play: gamble this share of the wins by taps (0 to 1; guesses red, takes a won stake)")
        ->type_name("P");
    app.add_flag("--vip", o.vip,
                 "with --bot play: play the highest bet the coins cover, then open the VIP panel from the top "
                 "bar and collect its rewards by taps");
    app.add_flag("--activity-pages", o.activityPages,
                 "with --bot play: tap each activity page of the lobby's carousel once and say what it opened");
    app.add_option("--boost", o.boost,
                   "with --bot play: open the boost choices before the first spin, read their prices and boost "
                   "the first spin at this level; then end the boost and read the prices again")
        ->type_name("2-5")
        ->check(CLI::Range(2, 5));
    app.add_flag("--next-day", o.nextDay,
                 "with --bot play on a --dev server: after the spins move the bonus clock a day on (request "
                 "9011), go back to the lobby by the top bar and collect the new day's bonus by taps");
    app.add_flag("--fast", o.fast, "run frames back to back instead of 30 a second");
    app.add_flag("--verbose", o.verbose, "also print the client's own log on standard error");
    app.add_option("--screenshot", draw.screenshotDir,
                   "write a PNG into DIR at each state change, each window shown or closed and after each spin "
                   "(NNN-what.png, in order)")
        ->type_name("DIR");
    std::string size;
    app.add_option("--size", size, "frame size of the pictures and the window (default: the design size)")
        ->type_name("WxH");
    app.add_flag("--window", draw.window, "show the game in a window (mouse = touches, Escape = back key)");
    app.footer("Bots:\n"
               "  --bot guest             log in as a guest and reach the play state\n"
               "  --bot account EMAIL PASSWORD\n"
               "                          sign up if needed, then log in with the account (both values\n"
               "                          are taken as they are, even when they start with -)\n"
               "  --bot social            log in with the test social identity of --social-id\n"
               "  --bot play              log in as a guest, open machine --machine by its lobby card,\n"
               "                          press spin --spins times and answer every feature window by taps;\n"
               "                          one line per spin and feature (default run time 600 s);\n"
               "                          --force-features has a --dev server force a free game and a big win,\n"
               "                          --force-bonus and --force-picks the mini-game behind its boxes;\n"
               "                          every bonus board (selector, mini-game, wheel) is played by taps\n"
               "\n"
               "Exit status: 0 when the bot reached its goal (or no bot ran), 1 when not, 2 on bad usage.\n"
               "Passwords and sessions are never printed.");
    std::vector<std::string> accountValues;
    const std::vector<std::string> args = takeAccountValues(argc, argv, accountValues);
    std::vector<const char*> argp;
    // These pointers refer to the strings inside args, so args must not change or go away until
    // the parse is done.
    for (const std::string& a : args) argp.push_back(a.c_str());
    if (int code = cli.parse(static_cast<int>(argp.size()), argp.data(), std::cout, std::cerr); code != tmcli::kGoOn)
        return code;
    // Without --size the width and height in draw stay as they were, and main picks the frame size
    // itself.
    if (!size.empty() && !host::parseSize(size, draw.width, draw.height))
        return cli.fail(std::cerr, "--size wants WxH, e.g. 1386x780 (16 to 8192 each)");
    // An empty folder name would otherwise look the same as no --screenshot at all, so the
    // option's count is tested too.
    if (draw.screenshotDir.empty() && app.count("--screenshot")) return cli.fail(std::cerr, "--screenshot needs a folder");
    // A window stays until it is closed unless a run length was given.
    draw.timed = app.count("--seconds") > 0 || app.count("--frames") > 0;
    if (!bot.empty()) {
        o.bot = bot[0];
        if (o.bot == "account") {
            // A third word after "account" isn't taken out with the other two, so it shows up here
            // as a second entry in bot and is refused.
            if (bot.size() != 1 || accountValues.size() != 2)
                return cli.fail(std::cerr, "--bot account needs EMAIL and PASSWORD");
            o.email = accountValues[0];
            o.password = accountValues[1];
        } else if (o.bot != "guest" && o.bot != "social" && o.bot != "play") {
            return cli.fail(std::cerr, "unknown bot \"" + o.bot + "\" (guest, account, social, play)");
        } else if (bot.size() != 1) {
            return cli.fail(std::cerr, "--bot " + o.bot + " takes no further values");
        }
    }
    o.secondsGiven = app.count("--seconds") > 0;
    // Options whose default is a legal value are tested by count, so an explicit "--machine 0" is
    // noticed too; for the others the value itself shows that they were set.
    if (o.bot != "play" && (app.count("--machine") > 0 || app.count("--spins") > 0 || o.forceFeatures ||
                             !o.leaveAt.empty() || o.autoSpin > 0 || app.count("--gamble") > 0 || o.vip ||
                             o.activityPages || o.boost > 0 || o.nextDay))
        return cli.fail(std::cerr,
                        "--machine, --spins, --force-features, --leave-at, --auto-spin, --gamble, --vip, "
                        "--activity-pages, --boost and --next-day go with --bot play");
    if ((o.forceBonus > 0 || !o.forcePicks.empty()) && !o.forceFeatures)
        return cli.fail(std::cerr, "--force-bonus and --force-picks go with --force-features");
    if (!o.forcePicks.empty() && o.forceBonus == 0)
        return cli.fail(std::cerr, "--force-picks goes with --force-bonus");
    // The range check on --machine can only express 0 to 8, so the hole in the middle is closed
    // here.
    if (o.machine == 4) return cli.fail(std::cerr, "--machine 4 is no machine (0 to 3 video, 5 to 8 classic)");
    // A play run needs longer than the general 30 seconds. Only the default is replaced: an
    // explicit --seconds 30 stays 30.
    if (o.bot == "play" && !o.secondsGiven) o.seconds = 600.0;
    if (o.bot == "social" && o.socialId.empty()) return cli.fail(std::cerr, "--bot social needs --social-id");
    if (o.res.empty()) o.res = host::contentDirFor(host::executableDir(argv[0]));
    // back() needs a non-empty string, so the default folder is filled in first. "data/res"
    // becomes "data/res/", while a path that already ends in a slash is left as it is.
    if (o.res.back() != '/') o.res += '/';
    // Exit codes start at 0, which leaves -1 free to mean "go on"; main tests for code >= 0.
    return -1;
}

// --- transcript -----------------------------------------------------------

unsigned long g_frame = 0;

// Prints one transcript line stamped with game time. The flush after each line keeps the output
// current when it goes to a pipe or a file, where stdout would otherwise hold it back in its
// buffer.
void line(const std::string& text) {
    std::printf("[%7.2fs] %s\n", static_cast<double>(g_frame) * kDt, text.c_str());
    std::fflush(stdout);
}

// Names a scene by comparing its address with the shared state objects, so a scene that is none of
// these three prints as "other".
const char* stateName(engine::Scene* scene) {
    if (!scene) return "none";
    if (scene == CStateStart::sharedStateStart()) return "start";
    if (scene == CStateLogin::sharedStateLogin()) return "login";
    if (scene == CStatePlay::sharedStatePlay()) return "play";
    return "other";
}

// Turns an outgoing message into text for the transcript. Reading moves a position inside the
// message, so a copy is read and the caller's message keeps its own. The reads must follow the
// order in which the sender wrote the fields.
std::string describeRequest(const CMessage& packed) {
    CMessage m = packed;
    // A packed request begins with its header; without this step the first read would return
    // header bytes instead of the first field.
    m.setPos(CMessage::kRequestHeaderSize);
    short cmd = m.getCmdId();
    switch (cmd) {
    case 100: return "heartbeat";
    case 12: {
        // When a message has several fields, they are read into locals first. C++ doesn't fix the
        // order in which the operands of + are evaluated, so two reads inside one expression could
        // swap their values.
        int bet = m.getInt();
        int boost = m.getChar();
        return "spin bet=" + std::to_string(bet) + " boost=" + std::to_string(boost);
    }
    case 13:
    case 20:
    case 32:
    case 40: return "selector pick box=" + std::to_string(m.getChar());
    case 200: {
        const bool stops = m.getBool();
        // The twenty stop values are present only when the flag before them is set. They have to
        // be read past even though they aren't printed, or the three flags after them would be
        // taken from the wrong bytes.
        if (stops)
            for (int i = 0; i < 20; ++i) m.getChar();
        const bool freeGame = m.getBool();
        const bool extras = m.getBool();
        const bool bigWin = m.getBool();
        return std::string("forced outcomes stops=") + (stops ? "on" : "off") + " free-game=" + (freeGame ? "on" : "off") +
               " extras=" + (extras ? "on" : "off") + " big-win=" + (bigWin ? "on" : "off");
    }
    case 201: return "end of a feature";
    case 115: return "activity detail id=" + std::to_string(m.getInt());
    case 9011: return "bonus clock +" + std::to_string(m.getInt()) + " s (dev)";
    case 101: {
        int type = m.getChar();
        std::string account = m.getString();
        static const char* kinds[] = {"guest", "social", "account", "choose"};
        // The test keeps the lookup inside the four names: type 2 prints "account", while type 5
        // prints "?". The second field goes through masked() before it reaches the transcript.
        return std::string("login type=") + (type < 4 ? kinds[type] : "?") +
               " device=" + CStateLogin::masked(account);
    }
    // Just the one string is read here, so nothing that follows the e-mail in the message is
    // printed.
    case 606: return "account sign-up email=" + m.getString();
    case 607: return "account login email=" + m.getString();
    case 601: return "friends list (" + std::to_string(m.getInt()) + " social friends)";
    default: return std::to_string(packed.getSize()) + " bytes";
    }
}

// The counterpart for incoming messages. There is no header to skip here; reading starts at the
// position the message arrives with. The same number can mean different things in the two
// directions: 201 is the end of a feature when sent, but a coin balance when received.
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
    case 13:
    case 20:
    case 32:
    case 40: {
        int box = m.getChar();
        int kind = m.getChar();
        int extra = m.getChar();
        // The third value has the same place in all four replies, but 32 gets the neutral label
        // "extra" while the others call it free spins.
        return "box=" + std::to_string(box) + " kind=" + std::to_string(kind) +
               (m.getCmdId() == 32 ? " extra=" : " free-spins=") + std::to_string(extra);
    }
    case 205: {
        int machine = m.getChar();
        return "machine=" + std::to_string(machine) + (m.getBool() ? " free game on" : " free game over");
    }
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
    case 103: {
        int kind = m.getChar();
        int index = m.getChar();
        return "unlock offer list=" + std::to_string(kind) + " index=" + std::to_string(index) +
               " gems=" + std::to_string(m.getShort());
    }
    case 104: {
        int kind = m.getChar();
        return "machine unlocked list=" + std::to_string(kind) + " index=" + std::to_string(m.getChar());
    }
    case 113: return "activities (" + std::to_string(m.getShort()) + ")";
    case 114: return "activity over id=" + std::to_string(m.getInt());
    case 118: return "activity started id=" + std::to_string(m.getInt());
    case 115: {
        const int id = m.getInt();
        const int kind = m.getChar();
        return "activity detail id=" + std::to_string(id) + " kind=" + std::to_string(kind);
    }
    case 306: {
        const int state = m.getChar();
        // This reply has a short form that holds only the state. Day and wheel are read only when
        // at least two bytes are left for them.
        if (m.getRemaining() < 2) return "daily bonus state=" + std::to_string(state);
        const int day = m.getChar();
        return "daily bonus state=" + std::to_string(state) + " day=" + std::to_string(day) +
               " wheel=" + (m.getBool() ? "yes" : "no");
    }
    case 310: return std::string("boost prices, first use ") + (m.getBool() ? "free" : "paid");
    case 501: return "VIP table (" + std::to_string(m.getChar()) + " levels)";
    case 502: return "VIP level=" + std::to_string(m.getInt());
    case 503: {
        int points = m.getInt();
        bool daily = m.getBool();
        return "VIP points=" + std::to_string(points) + " daily=" + (daily ? "ready" : "no") +
               " level-up=" + (m.getBool() ? "ready" : "no");
    }
    case 504:
    case 505: return std::string("VIP reward ") + (m.getBool() ? "collected" : "not collected");
    case 506: return std::string("VIP dot ") + (m.getBool() ? "on" : "off");
    default: return std::to_string(m.getRemaining()) + " payload bytes";
    }
}

// --- bot ------------------------------------------------------------------

void tap(engine::ui::Widget* w, const char* what) {
    // A widget that wasn't found gives no touch and no transcript line. Callers in Bot still set
    // their cooldown, so the search is simply repeated a little later.
    if (!w) return;
    engine::Vec2 p = engine::ui::Helper::worldCenter(w);
    // Press and release are queued at the same point with no move between them, which makes the
    // gesture a tap and not a drag.
    engine::TouchDispatcher::getInstance().queueTouch(engine::TouchPhase::Began, p);
    engine::TouchDispatcher::getInstance().queueTouch(engine::TouchPhase::Ended, p);
    line(std::string("bot taps ") + what);
}

// Queues a whole drag in one call: a press, eight evenly spaced moves and a release. From x 800 to
// x 400 the moves land on 750, 700 and so on down to 400. The direction in the transcript comes
// from x alone.
void swipe(float fromX, float fromY, float toX, float toY, const char* what) {
    auto& touches = engine::TouchDispatcher::getInstance();
    touches.queueTouch(engine::TouchPhase::Began, engine::Vec2(fromX, fromY));
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        touches.queueTouch(engine::TouchPhase::Moved, engine::Vec2(fromX + (toX - fromX) * t, fromY + (toY - fromY) * t));
    }
    // The release is at the same point as the last move, where t is 1, so the finger doesn't jump
    // as it lifts.
    touches.queueTouch(engine::TouchPhase::Ended, engine::Vec2(toX, toY));
    line(std::string("bot swipes ") + what + (toX < fromX ? " left" : " right"));
}

// The test panel's request: no stops, the free game and the big win as asked;
// with the free game, a --dev server also takes the selector's boxes and
// the mini-game picks' outcomes (bonusKind 0: the server draws them).
void force(bool freeGame, bool bigWin, int bonusKind, const std::vector<int>& picks) {
    CMessage m;
    m.setCmdId(cmd::out::TestPanel);
    // With this flag false the twenty stop values are left out. describeRequest reads the same
    // four flags in this order, so a change here has to be made there as well.
    m.setBool(false);
    m.setBool(freeGame);
    m.setBool(false);
    m.setBool(bigWin);
    // The extra part is added only for a free game with a chosen kind; otherwise the message ends
    // after the four flags.
    if (freeGame && bonusKind > 0) {
        // Both lists are written as a count followed by the values. Kind 2 with picks 0,2,1 gives
        // 4, 2, 2, 2, 2 and then 3, 0, 2, 1. parseArgs limits the picks to 32 and each code to
        // 255, so count and codes each fit in one byte.
        m.setChar(4);
        for (int i = 0; i < 4; ++i) m.setChar(static_cast<char>(bonusKind));
        m.setChar(static_cast<char>(picks.size()));
        for (int code : picks) m.setChar(static_cast<char>(code));
    }
    CMessageSend::sharedMessageSend()->sendMsg(m);
}

// The login screens hide a panel by moving it to kHiddenPos or beyond, so the x position tells
// whether it shows. A null widget counts as hidden.
bool shown(engine::ui::Widget* w) {
    return w && w->getPosition().x < CStateLogin::kHiddenPos;
}

// Plays the user's part. main calls step() once per frame, after the client's own step; each call
// either waits or makes one move, then sets a cooldown so the client has time to react. onReply()
// only notes what arrived, and the next step() acts on it. Once m_done or m_failed is set, step()
// does nothing more.
class Bot {
public:
    explicit Bot(const Options& o) : m_o(o) {}

    bool reachedGoal() const { return m_done; }
    bool failed() const { return m_failed; }
    const std::string& why() const { return m_why; }

    // Hands each reply to the spin bot once that exists, and keeps the result of an account
    // sign-up or login for accountStep(). A copy is read so that the reply's own position doesn't
    // move.
    void onReply(const CMessage& reply) {
        if (m_spinBot) m_spinBot->onReply(reply);
        CMessage m = reply;
        if (m.getCmdId() == 606 || m.getCmdId() == 607) {
            m_lastAccountResult = m.getInt();
            m_accountAnswered = true;
        }
    }

    void step() {
        if (m_done || m_failed || m_o.bot.empty()) return;
        CPlayer* player = CPlayer::sharedPlayer();
        // Being on the play screen isn't enough: the player's id and the machine list must have
        // arrived as well. This test stands before the cooldown, so a successful login is noticed
        // in the very frame it completes.
        if (CStatePlay::isOnScreen() && player->getId() != 0 &&
            !CMachineManager::sharedMachineManager()->getMachineList().empty()) {
            // For the play bot this point is the beginning, not the goal; from here on the alert
            // and login handling below is no longer reached while these conditions hold.
            if (m_o.bot == "play") return playStep();
            m_done = true;
            line("bot goal reached: in the play state as player " + std::to_string(player->getId()));
            return;
        }
        // An account answer ends the wait for it at once.
        if (m_cooldown > 0 && !m_accountAnswered) {
            --m_cooldown;
            return;
        }
        // Drops what is left of the wait when an answer has cut it short.
        m_cooldown = 0;
        CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
        if (alert->getParent() && alert->isRunning()) {
            // Three sightings are answered with a tap and the fourth ends the run. An alert that
            // is still up after its cooldown counts again, so a button that doesn't work can't
            // keep the bot busy for ever.
            if (++m_alerts > 3) return fail("too many alerts");
            line("bot sees alert type " + std::to_string(alert->getType()) +
                 (alert->getString().empty() ? "" : " \"" + alert->getString() + "\""));
            // Tested after the transcript line, so the alert's text is on record before the bot
            // gives up.
            if (alert->getType() == ALERT_SERVER_CLOSED) return fail("the server is closed");
            engine::ui::Widget* ok = engine::ui::Helper::seekWidgetByName(alert, CWinAlertPanel::kButtonName);
            tap(ok, "the alert's button");
            m_cooldown = 15;
            return;
        }
        CStateLogin* login = CStateLogin::sharedStateLogin();
        // Taps only while the login state runs and no login is under way; otherwise the buttons
        // would be pressed again during the wait for the answer.
        if (!login->isRunning() || login->isWaitingForLogin()) return;
        if (m_o.bot == "social") {
            // Returns without a cooldown, so the account is looked at again in the next frame
            // until it is filled in.
            if (player->getAccount().empty()) return;
            tap(engine::ui::Helper::seekWidgetByName(login->getRootPanel(), "Button_3"), "Button_3 (social)");
            // 30 frames, a second at the normal pace. If no login has begun by then, the button is
            // tapped once more.
            m_cooldown = 30;
            return;
        }
        if (m_o.bot == "guest" || m_o.bot == "play") {
            if (player->getAccount().empty()) return;
            tap(engine::ui::Helper::seekWidgetByName(login->getRootPanel(), "Button_5"), "Button_5 (guest)");
            m_cooldown = 30;
            return;
        }
        // parseArgs lets only four names through and three of them are dealt with above, so this
        // is the account bot.
        accountStep(login);
    }

    std::string playSummary() const { return m_spinBot ? m_spinBot->summary() : std::string(); }

private:
    void playStep() {
        // The spin bot is made on the first frame in the play state, not with the Bot, so it never
        // sees the replies of the login.
        if (!m_spinBot) {
            line("bot is in the play state as player " + std::to_string(CPlayer::sharedPlayer()->getId()));
            const long spins = m_o.autoSpin > 0 ? m_o.autoSpin : m_o.spins;
            m_spinBot = std::make_unique<SpinBot>(static_cast<int>(m_o.machine), static_cast<int>(spins),
                                                  [](const std::string& t) { line(t); },
                                                  [](engine::ui::Widget* w, const char* what) { tap(w, what); });
            m_spinBot->setSwipe(swipe);
            // The callback is handed over only when --force-features was given. It captures this,
            // which holds because the Bot owns the spin bot and outlives it.
            if (m_o.forceFeatures)
                m_spinBot->setForce([this](bool freeGame, bool bigWin) {
                    force(freeGame, bigWin, m_o.forceBonus, m_o.forcePicks);
                });
            m_spinBot->setLeaveAt(m_o.leaveAt);
            m_spinBot->setLeavePicks(m_o.leavePicks);
            m_spinBot->setLuckyChest(m_o.luckyChest);
            m_spinBot->setAutoSpin(static_cast<int>(m_o.autoSpin));
            m_spinBot->setGamble(m_o.gamble);
            m_spinBot->setVipVisit(m_o.vip);
            m_spinBot->setActivityPages(m_o.activityPages);
            m_spinBot->setBoost(m_o.boost);
            if (m_o.nextDay)
                m_spinBot->setNextDay([](int seconds) {
                    CMessage m;
                    m.setCmdId(9011);   // the --dev server's bonus clock
                    m.setInt(seconds);
                    CMessageSend::sharedMessageSend()->sendMsg(m);
                });
        }
        m_spinBot->step();
        // The reason is copied without a transcript line of its own; main prints it in the
        // summary.
        if (m_spinBot->failed()) {
            m_failed = true;
            m_why = m_spinBot->why();
        } else if (m_spinBot->done()) {
            m_done = true;
            line("bot goal reached: " + m_spinBot->summary());
        }
    }

    // Records the failure but can't stop the caller, so callers return straight after it. main
    // leaves the frame loop once failed() is true.
    void fail(const std::string& why) {
        m_failed = true;
        m_why = why;
        line("bot gives up: " + why);
    }

    // One move of the account login. Checks run from the outside in: a covering alert, an unread
    // answer, the account panel, then the form for the current phase. A new e-mail goes from Start
    // to LoggingIn, gets 1001, moves on to SignUp and SignedUp, and after result 0 the client logs
    // in by itself.
    void accountStep(CStateLogin* login) {
        using engine::ui::Helper;
        engine::ui::Widget* alert = login->getAccountAlert();
        // The alert is closed before the answer is looked at. The answer isn't lost:
        // m_accountAnswered stays set until the block below runs.
        if (shown(alert)) {
            tap(Helper::seekWidgetByName(alert, "Button_32"), "Button_32 (close the account alert)");
            m_cooldown = 5;
            return;
        }
        if (m_accountAnswered) {
            // Cleared first so that each answer is acted on once and cooldowns hold again.
            m_accountAnswered = false;
            if (m_lastAccountResult == 0) return;  // the client logs in by itself
            // 1001 leads to a sign-up only when it answers a login. The same code after a sign-up
            // ends the run like any other refusal, so the bot can't go round in circles.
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
        // LoggingIn comes here too: when the cooldown runs out with no answer, the form is filled
        // in and sent again.
        if (m_phase == Phase::Start || m_phase == Phase::LoggingIn) {
            if (!shown(login->getLoginForm())) return;
            login->getLoginEmailBox()->typeText(m_o.email);
            login->getLoginPasswordBox()->typeText(m_o.password);
            line("bot types the e-mail and the password into the login form");
            tap(Helper::seekWidgetByName(login->getLoginForm(), "Button_15"), "Button_15 (log in)");
            m_phase = Phase::LoggingIn;
            // Password checks queue on the server; wait for the answer, not a second.
            m_cooldown = kAccountAnswerFrames;
            // The counter is 0, 1 and 2 at the first three attempts. The first two wait for their
            // answer; the third gives up as soon as the button has been tapped.
            if (m_loginTries++ > 1) return fail("logging in did not work");
            return;
        }
        if (m_phase == Phase::SignUp) {
            // The way to the sign-up form leads through a button on the login form. The phase
            // stays SignUp, so the next call finds the form open and fills it in.
            if (!shown(login->getSignUpForm())) {
                tap(Helper::seekWidgetByName(login->getLoginForm(), "Button_21"), "Button_21 (sign-up form)");
                m_cooldown = 5;
                return;
            }
            login->getSignUpEmailBox()->typeText(m_o.email);
            login->getSignUpPasswordBox()->typeText(m_o.password);
            line("bot types the e-mail and the password into the sign-up form");
            tap(Helper::seekWidgetByName(login->getSignUpForm(), "Button_15"), "Button_15 (sign up)");
            // No branch handles this phase, so the form is sent only once. If no answer comes, the
            // bot waits until the run's own limit ends it.
            m_phase = Phase::SignedUp;
            m_cooldown = kAccountAnswerFrames;
            return;
        }
        // SignedUp: the answer to the sign-up is on its way.
    }

    static constexpr int kAccountAnswerFrames = 450;  // 15 s at 30 frames a second
    enum class Phase { Start, LoggingIn, SignUp, SignedUp };

    const Options& m_o;
    bool m_done = false;
    bool m_failed = false;
    std::string m_why;
    // Counted in calls of step(), that is in frames, so with --fast the waits are shorter in real
    // time.
    int m_cooldown = 0;
    int m_alerts = 0;
    int m_loginTries = 0;
    int m_lastAccountResult = 0;
    // Set by onReply() and cleared by accountStep(). While it is set, step() ignores the cooldown.
    bool m_accountAnswered = false;
    Phase m_phase = Phase::Start;
    // Null until the play state is reached; onReply() tests for that.
    std::unique_ptr<SpinBot> m_spinBot;
};

// What the desktop's game layer holds: -1 while the desktop is not on screen.
int desktopGameType() {
    CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
    return desktop->isRunning() ? desktop->getCurrentWinNodeType() : -1;
}

// A type without a name here prints as its number, so a new kind of node still shows in the
// transcript.
std::string gameTypeName(int type) {
    switch (type) {
    case CWinDesktop::NODE_NONE: return "none";
    case CWinDesktop::NODE_LOBBY: return "lobby";
    case CWinDesktop::NODE_MACHINE: return "machine";
    default: return std::to_string(type);
    }
}

}  // namespace

// Sets up files, platform layer and observers, and only then launches the client. After that it
// runs the frame loop until a limit, a signal, a closed window or the bot ends it, prints the
// summary and takes the observers off again. Settings that the launch depends on must stay ahead
// of nativeRendererInit.
int main(int argc, char** argv) {
    Options o;
    host::DrawOptions draw;
    if (int code = parseArgs(argc, argv, o, draw); code >= 0) return code;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    engine::setLogEcho(o.verbose);

    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setDefaultResourceRootPath(o.res);
    if (!o.writable.empty()) {
        files.setWritablePath(o.writable);
        files.createDirectory(files.getWritablePath());
    }
    // Checked before the launch so that a wrong --res ends with a clear message and exit code 2.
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
    // Installed before the client launches. As a local of main it stays alive through the whole
    // run.
    platform::DesktopJavaLayer java(desktop);
    java.install();
    if (!o.directory.empty()) {
        // The override goes to two places, the directory host and the "getIP" address, so that
        // both point to the same server.
        GameSetting::getInstance()->setHost(o.directory);
        CCommonConfig::sharedCommonConfig()->setString("getIP", "http://" + o.directory + "/ip");
    }
    line("directory " + GameSetting::directoryUrl(GameSetting::getInstance()->getHost(),
                                                  GameSetting::getInstance()->getChannel()));

    // The client's own account of what went wrong reaches the transcript
    // even without --verbose.
    engine::LogCapture clientLog;
    // Index of the first captured line not yet looked at. It lives outside the lambda so that each
    // call goes on where the last one stopped.
    size_t logSeen = 0;
    auto relayLog = [&] {
        auto lines = clientLog.lines();
        for (; logSeen < lines.size(); ++logSeen) {
            const std::string& l = lines[logSeen];
            // rfind with position 0 can match only at the very start, so it is a prefix test that
            // doesn't search the rest of the line.
            if (l.rfind("GameSetting: server directory did not answer", 0) == 0 ||
                l.rfind("GameSetting: server directory answer", 0) == 0 ||
                l.rfind("GameSetting: game server address", 0) == 0 || l.rfind("Http ERROR", 0) == 0 ||
                l.rfind("Send msg", 0) == 0 || l.rfind("Alert ", 0) == 0) {
                line("client log: " + l);
            }
        }
        // Keeps the capture from growing through a long run. The index has to go back to 0
        // together with the clearing, or new lines would be skipped until the list had grown past
        // the old index.
        if (logSeen > 4096) {
            clientLog.clear();
            logSeen = 0;
        }
    };

    int sent = 0;
    int received = 0;
    // Built before the observers because the receive observer calls into it.
    Bot bot(o);
    // Both observers are set before the launch, so requests made while the client starts are
    // counted and printed as well.
    CMessageSend::sharedMessageSend()->setObserver([&](const CMessage& m) {
        ++sent;
        line("send " + std::to_string(m.getCmdId()) + " " + describeRequest(m));
    });
    CMessageReceive::sharedMessageReceive()->setObserver([&](const CMessage& m) {
        ++received;
        line("recv " + std::to_string(m.getCmdId()) + " " + describeReply(m));
        // Comes after the transcript line, so a reply is printed ahead of whatever the bot says
        // about it.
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
    // The window gets a pointer to this flag. Locals are destroyed in reverse order, so declaring
    // it first makes it outlive the window.
    std::atomic<bool> windowClosed{false};
    std::unique_ptr<engine::render::Window> window;
    std::unique_ptr<host::Screenshots> shots;
    if (draw.window && !(window = host::openGameWindow(frameW, frameH, &windowClosed))) return 1;
    if (!draw.screenshotDir.empty()) {
        engine::Size design = engine::Director::getInstance()->getWinSize();
        // Pictures take the design size unless --size was given, even though the headless frame
        // itself is larger.
        int w = draw.width ? draw.width : int(design.width), h = draw.height ? draw.height : int(design.height);
        if (!(shots = host::Screenshots::create(draw.screenshotDir, w, h))) return 1;
    }
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* lastScene = nullptr;
    // The same value desktopGameType() returns while the desktop isn't on screen, so the frames
    // before it appears count as no change.
    int lastGameType = -1;
    // --frames counts frames; --seconds is wall-clock time (the same thing
    // at the normal pace, while --fast runs more frames in it).
    long maxFrames = o.frames > 0 ? o.frames : -1;
    // 1e9 seconds is about 31 years, in effect no limit. It is also the most --seconds accepts:
    // even counted in nanoseconds it is 1e18, which still fits in a 64-bit clock value.
    if (window && !draw.timed) o.seconds = 1e9;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::milliseconds(static_cast<long long>(o.seconds * 1000.0));
    // -1 until the goal is reached, then the number of frames left to run.
    long afterGoal = -1;
    auto next = start;
    for (long f = 0; (maxFrames < 0 || f < maxFrames) && !g_stop; ++f) {
        // With --frames the deadline plays no part, however long the frames take.
        if (maxFrames < 0 && std::chrono::steady_clock::now() >= deadline) break;
        // The client moves first and g_frame is raised after it. Lines printed from inside the
        // first step are stamped 0.00 s, and those printed later in the same pass 0.03 s.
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
            // Leaving the desktop is remembered but not printed; when it comes back, its type
            // differs from -1 and is printed again.
            if (gameType >= 0) line("desktop shows " + gameTypeName(gameType));
        }
        // Runs after the client's step, so the bot judges the screen as this frame left it and its
        // touches wait for a later step.
        bot.step();
        // A failure ends the run at once, without the extra frames a success gets.
        if (bot.failed()) break;
        if (bot.reachedGoal()) {
            // A few more frames so the first replies after the switch show.
            if (afterGoal < 0) afterGoal = 15;
            // The countdown reads 15 in the frame of the goal and 0 fifteen frames later, where
            // the loop ends: half a second at the normal pace.
            if (afterGoal-- == 0) break;
        }
        if (o.fast) {
            // Still a breath per frame, so answers can arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            // The target moves on by a fixed 1/30 s from the previous target, not from the current
            // time. A slow frame is made up by shorter sleeps after it, and small delays don't add
            // up.
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
        }
    }

    if (shots) {
        // The pictures are completed before taken() is read for the count.
        shots->finish();
        line("screenshots: " + std::to_string(shots->taken()) + " pictures in " + draw.screenshotDir);
    }
    CPlayer* player = CPlayer::sharedPlayer();
    // Without a bot the run counts as a success whatever ended the loop. A goal still counts when
    // a limit cut off the extra frames after it.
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
    // The observers refer to locals of main (sent, received and bot), so they are removed before
    // main returns and those are gone.
    CMessageSend::sharedMessageSend()->setObserver(nullptr);
    CMessageReceive::sharedMessageReceive()->setObserver(nullptr);
    CHttpManager::sharedHttpManager()->stop();
    return ok ? 0 : 1;
}
