#pragma once
// The play bot: from the lobby it opens one machine by its card,
// presses spin a number of times, answers every window a feature opens by
// tapping it, and checks that the balance the client shows is the one the
// server sent. One transcript line per spin and per feature.
#include "Classes/bonus/CFreeGameBalance.h"
#include "host/play/BonusCollector.h"
#include "engine/base/Ref.h"

#include <functional>
#include <string>
#include <vector>

class CBonusPickable;
class CMessage;
class CWinBaseSlot;
class CWinMenuBottom;

namespace engine {
namespace ui {
class Widget;
}
class Node;
}  // namespace engine

// A window's name for the transcript: its node name, else its class's.
std::string windowName(engine::Node* n);

class SpinBot {
public:
    using Print = std::function<void(const std::string&)>;
    using Tap = std::function<void(engine::ui::Widget*, const char*)>;
    // A finger drawn from one design point to another (a lobby row that
    // slides), named for the transcript.
    using Swipe = std::function<void(float fromX, float fromY, float toX, float toY, const char*)>;
    // Asks a --dev server to force the next outcomes (request 200, the test
    // panel's switches): free game, big win.
    using Force = std::function<void(bool freeGame, bool bigWin)>;

    static constexpr int kSpinTimeoutFrames = 30 * 90;       // a spin answered and shown within 90 s
    static constexpr int kBalanceCheckFrames = 30 * 10;      // the count-up reaches the value within 10 s
    static constexpr int kEnterTimeoutFrames = 30 * 120;     // the machine opens (downloads included)

    static constexpr int kRetapFrames = 30 * 10;
    static constexpr int kBusyShotFrames = 30 * 6;          // a board busy this long is pictured once
    static constexpr int kSettledShotFrames = 45;            // a window up this long is pictured once             // a window still up 10 s after its tap
    static constexpr int kFeatureTimeoutFrames = 30 * 240;   // a whole bonus (selector, free spins, balance)

    SpinBot(int machine, int spins, Print print, Tap tap);
    // Lets the bot slide the lobby's rows to reach a card off screen.
    void setSwipe(Swipe swipe) { m_swipe = std::move(swipe); }
    // With a force function the bot has the first spin open the free game
    // and the first paid spin after it end in a big win.
    void setForce(Force force) { m_force = std::move(force); }
    // Leaves the game (goal reached, no further spins) once the feature has
    // reached "selector", "free-spins" or "bonus-game" (a mini-game whose
    // first pick was answered): a player who quits mid-feature.
    void setLeaveAt(std::string stage) { m_leaveAt = std::move(stage); }
    // How many mini-game picks are answered before "bonus-game" leaves (1).
    void setLeavePicks(int picks) { m_leavePicks = picks < 1 ? 1 : picks; }
    // In the lobby, also opens the lucky chest once (it costs gems).
    void setLuckyChest(bool on) { m_bonuses.setLuckyChest(on); }
    // Plays the spins as one auto-spin run of `times` (5, 10, 25, 50, 100 or
    // 200) picked in the bottom menu, and leaves the panels of the run alone,
    // as a player watching it would; with a force function the run's first
    // spin is a big win.
    void setAutoSpin(int times) { m_autoSpin = times; }
    // Gambles this share (0 to 1) of the wins by taps: opens the gamble,
    // guesses red, takes a won stake, declines a paid retry.
    void setGamble(double share) { m_gambleShare = share; }
    // Plays the highest bet the coins cover (VIP points come with the
    // stake), then opens the VIP panel from the top bar and collects what
    // it offers by taps.
    void setVipVisit(bool on) { m_vipVisit = on; }
    // In the lobby, taps each activity page of the carousel once and says
    // what it opened (its window, its text, the machine it features).
    void setActivityPages(bool on) { m_activityPages = on; }
    // Before the first spin, opens the boost choices, reads the prices they
    // show and picks this level (2 to 5) for the first spin; then ends the
    // boost and reads the prices again (the free first use is spent).
    void setBoost(int level) { m_boost = level; }
    // After the spins, moves the bonus clock a day on through `send` (a
    // --dev server, request 9011), goes back to the lobby by the top bar and
    // collects the new day's bonus there by taps.
    using Send = std::function<void(int seconds)>;
    void setNextDay(Send moveClock) { m_moveClock = std::move(moveClock); }

    // Called once per frame after the guest is in the play state.
    void step();
    // Every dispatched reply.
    void onReply(const CMessage& reply);

    bool done() const { return m_done; }
    bool failed() const { return m_failed; }
    const std::string& why() const { return m_why; }
    std::string summary() const;

private:
    enum class Phase { Lobby, Entering, Playing, Finished };
    CWinBaseSlot* screen() const;
    void fail(const std::string& why);
    bool answerWindows(bool bonusWindows);
    bool pickOn(CBonusPickable* board);
    bool autoRunning() const;
    bool autoStep(CWinMenuBottom* bar);
    bool gambleStep(CWinBaseSlot* s);
    bool vipStep();
    bool activityStep();
    bool boostStep(CWinMenuBottom* bar);
    bool nextDayStep();
    std::string boostPricesShown(CWinMenuBottom* bar) const;
    void noteFeatures();
    void finishSpin();
    void checkBalance();
    bool reachCard(engine::ui::Widget* start);
    void forceNext();
    void watchBalanceWindow();
    void leaveAt(const char* stage);

    int m_machine;
    int m_spins;
    Print m_print;
    Tap m_tap;
    Swipe m_swipe;
    Force m_force;
    std::string m_leaveAt;
    int m_leavePicks = 1;
    int m_autoSpin = 0;
    double m_gambleShare = 0;
    bool m_vipVisit = false;
    int m_vipStep = 0;         // 0 not yet, 1 panel asked for, 2 daily, 3 level-up, 4 closing, 5 done
    int m_vipFrames = 0;
    int m_vipCollected = 0;
    int m_wins = 0;            // winning spins the gamble was offered on
    int m_gambles = 0;
    int m_gambleStep = 0;      // 0 none, 1 opened, 2 guessed, 3 closing
    int m_gambleFrames = 0;
    int m_gambleDecided = -1;  // the spin whose win was last considered
    int m_autoStep = 0;        // 0 menu closed, 1 menu opened, 2 run started
    int m_autoQuietFrames = 0; // frames since the run last finished a spin
    int m_autoCompletedAt = 0;
    engine::RefPtr<CFreeGameBalance> m_balanceWindow;
    int m_balanceShown = -1;
    int m_balanceValues = 0;
    size_t m_linesListed = 0;   // the most win lines the presentation listed this spin
    size_t m_linesDrawn = 0;    // the most nodes it put on the line layer this spin
    bool m_linesPictured = false;  // this spin's win lines were pictured
    int m_swipes = 0;
    int m_forced = 0;          // 0 nothing asked, 1 free game asked, 2 big win asked
    bool m_featureEnded = false;
    int m_featureFrames = 0;
    Phase m_phase = Phase::Lobby;
    int m_wait = 0;
    int m_cooldown = 0;
    int m_tapped = 0;       // spins the bot pressed
    int m_completed = 0;    // spins shown to the end (free spins included)
    bool m_inSpin = false;
    int m_spinFrames = 0;
    int m_bet = 0;
    long long m_totalWin = 0;
    bool m_wasPresenting = false;
    bool m_refused = false;
    int m_betTaps = 0;
    int m_lastStatus = -1;
    bool m_sawFeature = false;
    bool m_sawFreeSpins = false;
    bool m_sawBigWin = false;
    engine::Node* m_lastWindow = nullptr;
    int m_windowFrames = 0;                   // frames the window on show has been up
    engine::Node* m_pickWindow = nullptr;     // compared only, never followed
    int m_pickWait = 0;                       // frames the board on show offered nothing
    int m_bonusPicks = 0;                     // taps on bonus boards (selectors included)
    int m_gamePicks = 0;                      // taps on mini-game boards
    int m_replyShotIn = 0;                    // frames until the picture of a pick's outcome
    engine::Node* m_tappedWindow = nullptr;   // compared only, never followed
    int m_sinceTap = 0;
    bool m_balancePending = false;
    int m_balanceSent = 0;
    int m_balanceFrames = 0;
    int m_balanceChecks = 0;
    bool m_done = false;
    bool m_failed = false;
    std::string m_why;
    BonusCollector m_bonuses;   // what is due when the bot enters the lobby
    bool m_activityPages = false;
    std::vector<int> m_pagesTapped;   // activity ids whose page was tapped
    int m_pageTapped = 0;             // the page awaiting its outcome, 0 none
    int m_pageFrames = 0;
    int m_pageDetails = 0;            // 115 / 114 replies seen
    bool m_pageMachine = false;       // the page's tap opened a machine
    int m_boost = 0;
    int m_boostStep = 0;   // 0 closed, 1 opened, 2 picked, 3 ended, 4 reopened, 5 done
    int m_boostFrames = 0;
    Send m_moveClock;
    int m_nextDayStep = 0;  // 0 not yet, 1 clock moved, 2 told, 3 lobby tapped, 4 collecting, 5 done
    int m_nextDayFrames = 0;
    int m_newDayTold = -1;  // the day a 306 {0, day, wheel} named
};
