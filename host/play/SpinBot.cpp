/*
 * Plays a number of spins on one machine by taps alone, advanced by one call of step per frame.
 * The phases run from the lobby through entering and playing to the finish; within a frame the
 * helpers are asked in turn, and one that returns true has taken the frame. Spins are counted when
 * tapped and again when their presentation ends, and the difference shows a refused one. Server
 * replies only leave notes in onReply, which later frames act on or check. The first failure is
 * kept and stops the bot.
 */
#include "host/play/SpinBot.h"

#include "Classes/bonus/BonusPickable.h"
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/BonusFrame.h"
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/bonus/CWinGameble.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/net/CMessage.h"
#include "Classes/slots/classic/CWinClassicSlot.h"
#include "Classes/slots/video/CWinMachines.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "Classes/ui/vip/CWinVipPanel.h"
#include "engine/scene/Director.h"
#include "host/common/Drawing.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Widget.h"

#include <algorithm>
#include <functional>
#include <typeinfo>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {

// A node counts as visible only when all its ancestors are too. A null node gives true, as there
// is nothing in the chain to hide it.
bool visibleThrough(const engine::Node* n) {
    for (; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// The first visible, enabled button below `root`, preferring one whose name
// says it closes or collects.
Widget* buttonToTap(engine::Node* root) {
    Widget* first = nullptr;
    Widget* preferred = nullptr;
    // A std::function, because the lambda has to call itself. The walk takes a parent before its
    // children in child order and does not enter hidden branches.
    std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
        if (!n || !n->isVisible()) return;
        if (auto* b = dynamic_cast<engine::ui::Button*>(n)) {
            if (b->isEnabled() && b->isTouchEnabled() && visibleThrough(b)) {
                if (!first) first = b;
                const std::string& name = b->getName();
                // The first letter is left out so that both spellings match: "lose" is found in
                // Button_close and in CloseBtn. The first match in walk order wins, even if
                // another button came before it.
                if (!preferred && (name.find("lose") != std::string::npos || name.find("ollect") != std::string::npos ||
                                   name.find("ok") != std::string::npos || name.find("OK") != std::string::npos))
                    preferred = b;
            }
        }
        for (engine::Node* c : n->getChildren()) walk(c);
    };
    walk(root);
    return preferred ? preferred : first;
}

}  // namespace

// Needs a node that is not null. An unnamed one is called by its dynamic type; where type names
// carry a length prefix, "11CWinGameble" becomes "CWinGameble".
std::string windowName(engine::Node* n) {
    if (!n->getName().empty()) return n->getName();
    std::string t = typeid(*n).name();
    // Drop the length digits of the mangled name.
    size_t k = 0;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
    return t.substr(k);
}

SpinBot::SpinBot(int machine, int spins, Print print, Tap tap)
    : m_machine(machine), m_spins(spins), m_print(std::move(print)), m_tap(std::move(tap)),
      m_bonuses([this](const std::string& t) { m_print(t); }, [this](Widget* w, const char* what) { m_tap(w, what); }) {}

// There is no screen for 4 or for numbers above 8. The null result makes step fail with "no
// machine", while the helpers that may run without a screen test for it themselves.
CWinBaseSlot* SpinBot::screen() const {
    switch (m_machine) {
    case 0: return CWinMachineFirst::sharedWinMachineFirst();
    case 1: return CWinMachineSecond::sharedWinMachineSecond();
    case 2: return CWinMachineThird::sharedWinMachineThird();
    case 3: return CWinMachineFour::sharedWinMachineFour();
    case 5: return CWinClassicFirst::sharedPtr();
    case 6: return CWinClassicThird::sharedPtr();
    case 7: return CWinSlotNinja::sharedPtr();
    case 8: return CWinSlotEgypt::sharedPtr();
    default: return nullptr;
    }
}

// Only the first reason is kept and printed, so a follow-up failure cannot hide the cause.
void SpinBot::fail(const std::string& why) {
    if (m_failed) return;
    m_failed = true;
    m_why = why;
    m_print("bot gives up: " + why);
}

void SpinBot::onReply(const CMessage& reply) {
    // Ids 14 to 43 except 20, 32 and 40 start a countdown of 12 that step runs down before it
    // takes the picture. Another such reply in the meantime starts it again at 12, so only the
    // later one is pictured.
    CMessage m = reply;
    // A mini-game's answer: a picture once its outcome is on show.
    if (m.getCmdId() >= 14 && m.getCmdId() <= 43 && m.getCmdId() != 20 && m.getCmdId() != 32 &&
        m.getCmdId() != 40)
        m_replyShotIn = 12;
    // activityStep uses this count to know that details were answered, and only then checks
    // whether the tapped page has left the list.
    if (m.getCmdId() == 115 || m.getCmdId() == 114) ++m_pageDetails;
    // The state is read before the day, in the order they stand in the message, and both must be
    // there. Only state 0 is passed on, as nextDayStep waits for m_newDayTold to stop being
    // negative.
    if (m.getCmdId() == 306 && m.getRemaining() >= 2) {
        const int state = m.getChar();
        const int day = m.getChar();
        if (state == 0) m_newDayTold = day;
    }
    // A newer balance replaces one still being checked and gives the client the full time again.
    if (m.getCmdId() == 201) {
        m_balancePending = true;
        m_balanceSent = m.getInt();
        m_balanceFrames = 0;
    }
}

// A card beyond the screen's edge is slid into view first, as a player
// would; false while the row is still moving.
bool SpinBot::reachCard(Widget* start) {
    const engine::Size size = engine::Director::getInstance()->getWinSize();
    const engine::Vec2 at = Helper::worldCenter(start);
    const float margin = 80.f;
    // Only the horizontal position counts: the card's centre must be at least 80 from both side
    // edges.
    if (at.x >= margin && at.x <= size.width - margin) return true;
    // Six slides at most, shared by the whole run. Without a swipe callback an off-screen card
    // fails at once.
    if (!m_swipe || m_swipes >= 6) {
        fail("the card of machine " + std::to_string(m_machine) + " stays off screen");
        return false;
    }
    ++m_swipes;
    // Slide by what brings the card to the middle, at most most of a screen.
    float dx = size.width * 0.5f - at.x;
    // With a width of 1000 and a card at 1400, dx is 500 - 1400 = -900, cut to -600. A row that
    // follows the finger then has the card at 800, which is in view.
    const float most = size.width * 0.6f;
    dx = dx > most ? most : dx < -most ? -most : dx;
    // The finger goes down on a card in view, as a player's would.
    float fromX = dx < 0 ? size.width * 0.8f : size.width * 0.2f;
    float fromY = at.y;
    CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
    // Looks through the video cards machine0 to machine3 for one in view. There is no early exit,
    // so the last one found gives the starting point; with none in view the fixed start near the
    // screen's side is kept.
    for (int i = 0; i < 4; ++i) {
        Widget* card = Helper::seekWidgetByName(lobby->getRootPanel(), "machine" + std::to_string(i));
        Widget* front = card ? card->seekByName("firstMachine") : nullptr;
        if (!front) continue;
        const engine::Vec2 p = Helper::worldCenter(front);
        if (p.x >= margin && p.x <= size.width - margin) {
            fromX = p.x;
            fromY = p.y;
        }
    }
    m_swipe(fromX, fromY, fromX + dx, fromY, "the lobby's machine row");
    // The caller leaves the frame on false and comes back after the cooldown, when the card's
    // position is measured afresh.
    m_cooldown = 10;
    return false;
}

// Does nothing unless this is the stage asked for. It sets m_done without a failure, so the run
// ends at once and the missing spins are not held against it; callers must test m_done before they
// tap.
void SpinBot::leaveAt(const char* stage) {
    if (m_leaveAt != stage || m_done) return;
    m_print(std::string("bot leaves the game at the ") + stage);
    m_done = true;
}

// The bonus total counting up in its window, followed until the window goes.
void SpinBot::watchBalanceWindow() {
    // Reported and let go before the search below, so that a following window can be picked up in
    // the same frame.
    if (m_balanceWindow && !m_balanceWindow->isRunning()) {
        m_print("feature balance shown " + std::to_string(m_balanceShown) + " of " +
                std::to_string(m_balanceWindow->getTotal()) + " in " + std::to_string(m_balanceValues) +
                " steps machine " + std::to_string(m_machine));
        m_balanceWindow = nullptr;
    }
    if (!m_balanceWindow) {
        CFreeGameBalance* found = nullptr;
        // Stops at the first running balance window and does not look inside such a window,
        // running or not.
        std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
            if (found || !n) return;
            if (auto* b = dynamic_cast<CFreeGameBalance*>(n)) {
                if (b->isRunning()) found = b;
                return;
            }
            for (engine::Node* c : n->getChildren()) walk(c);
        };
        walk(CWinDesktop::sharedWinDesktop()->getGameLayer());
        if (!found) return;
        m_balanceWindow = found;
        // -1 differs from any amount of zero or more, so the first value shown counts as a step
        // even when it is 0.
        m_balanceShown = -1;
        m_balanceValues = 0;
        m_print("feature balance window total " + std::to_string(found->getTotal()) + " machine " +
                std::to_string(m_machine));
        // Pictured at once (the count is on), and again once it has settled.
        host::captureScreen("balance-counting");
        host::noteScreen("balance");
    }
    const int shown = m_balanceWindow->getShownAmount();
    // Counts changes, not frames: 0, 50, 50, 100 gives three steps.
    if (shown != m_balanceShown) {
        m_balanceShown = shown;
        ++m_balanceValues;
    }
}

// Both parts are needed: the option must have been tapped by the bot, and spins must be left in
// the player's count.
bool SpinBot::autoRunning() const {
    return m_autoStep == 2 && CPlayer::sharedPlayer()->getAutoSpinTimes() > 0;
}

// Opens the auto-spin menu, then picks the run's length; true while busy.
bool SpinBot::autoStep(CWinMenuBottom* bar) {
    // False both when no run was asked for and when it was already started; step then goes on as
    // for single spins.
    if (m_autoSpin <= 0 || m_autoStep == 2) return false;
    Widget* root = bar->getRootPanel();
    if (m_autoStep == 0) {
        Widget* button = Helper::seekWidgetByName(root, "Button_auto");
        if (!button) {
            fail("no auto-spin button");
            return true;
        }
        m_tap(button, "Button_auto");
        m_autoStep = 1;
        m_cooldown = 10;
        return true;
    }
    // The option carries the run's length in its name: 25 looks for "Button_25", and only inside
    // the menu, not in the rest of the bar.
    const std::string name = "Button_" + std::to_string(m_autoSpin);
    Widget* menu = Helper::seekWidgetByName(root, "Image_auto_bg");
    Widget* option = menu ? Helper::seekWidgetByName(menu, name) : nullptr;
    if (!option || !menu->isVisible()) {
        fail("the auto-spin menu has no " + name);
        return true;
    }
    // The forced outcome must be asked for before the tap that starts the run, as the first spin
    // may go out with that tap. The bet is read now for the same reason.
    forceNext();
    m_bet = bar->getTotalBet();
    m_tap(option, name.c_str());
    m_autoStep = 2;
    // The whole run counts as tapped at once. When it is over, step sees no spins left to press
    // and finishes, or takes the run as refused if fewer were completed.
    m_tapped = m_spins;
    m_autoCompletedAt = m_completed;
    m_autoQuietFrames = 0;
    m_inSpin = true;
    m_spinFrames = 0;
    m_cooldown = 5;
    return true;
}

void SpinBot::forceNext() {
    if (!m_force) return;
    // A run of auto-spins gets the big win only, once, since the bot does not tap the later spins
    // and could not time a second request.
    if (m_autoSpin > 0) {
        if (m_forced == 0) {
            m_forced = 2;
            m_print("bot forces a big win on the next spin");
            m_force(false, true);
        }
        return;
    }
    // Single spins ask for the free game first and the big win second. The second waits for
    // m_featureEnded, which step sets once the machine is idle after a feature, so the two do not
    // meet in one spin. If no feature comes, m_forced stays at 1.
    CWinBaseSlot* s = screen();
    CMachine* machine = s ? s->getMachine() : nullptr;
    if (m_forced == 0) {
        m_forced = 1;
        m_print("bot forces the free game on the next spin");
        m_force(true, false);
    } else if (m_forced == 1 && m_featureEnded && machine && !machine->getIsFreeGame()) {
        m_forced = 2;
        m_print("bot forces a big win on the next spin");
        m_force(false, true);
    }
}

void SpinBot::checkBalance() {
    if (!m_balancePending) return;
    CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
    // Without a running top bar the player's own gold stands in for the figure shown. Both values
    // must equal the one sent, so a bar that is still counting up is not yet accepted.
    const int shown = top->isRunning() ? top->getShownGold() : static_cast<int>(CPlayer::sharedPlayer()->getGold());
    if (shown == m_balanceSent && CPlayer::sharedPlayer()->getGold() == m_balanceSent) {
        m_balancePending = false;
        ++m_balanceChecks;
        return;
    }
    // A mismatch is tolerated for kBalanceCheckFrames, counted from the reply. Until it is settled
    // the pending flag stays set and the Finished phase does not end the run.
    if (++m_balanceFrames > kBalanceCheckFrames)
        fail("the client shows a balance of " + std::to_string(shown) + ", the server sent " +
             std::to_string(m_balanceSent));
}

// Returns true as long as a window is up, whether or not a tap was made, so the caller leaves the
// frame to it. With bonusWindows false only the tips layer is looked at, as is right outside the
// machine.
bool SpinBot::answerWindows(bool bonusWindows) {
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    CWinBaseSlot* s = screen();
    // Panels first (big win, level-up and the like), then bonus windows
    // above the machine.
    engine::Node* window = nullptr;
    if (desk->getTipsLayer())
        for (engine::Node* n : desk->getTipsLayer()->getChildren())
            if (n->isVisible()) window = n;
    // The machine's own screen is a child of the same layer and must be left out, or it would be
    // taken for a window over itself. As with the panels, the last visible child wins.
    if (!window && bonusWindows && desk->getGameLayer())
        for (engine::Node* n : desk->getGameLayer()->getChildren())
            if (n != s && n->isVisible()) window = n;
    if (!window) {
        // Forgetting the window lets the same one be announced again when it comes back.
        m_lastWindow = nullptr;
        return false;
    }
    // A window that stays a while is pictured once it has settled.
    if (window == m_lastWindow && ++m_windowFrames == kSettledShotFrames) host::captureScreen("settled-" + windowName(window));
    // Each window is announced once, on its first frame and even during a cooldown, because the
    // cooldown is tested only further down.
    if (window != m_lastWindow) {
        m_lastWindow = window;
        m_windowFrames = 0;
        const bool bonus = window->getParent() == desk->getGameLayer();
        CMachine* machine = s ? s->getMachine() : nullptr;
        // The selector is reported as such only while a free game is pending. leaveAt may end the
        // run here, so m_done is tested before anything is tapped.
        if (bonus && window == bonusSelectorFor(m_machine) && machine && machine->getIsFreeGame()) {
            m_print("feature selector machine " + std::to_string(m_machine));
            leaveAt("selector");
            if (m_done) return true;
        }
        else if (bonus)
            m_print("feature bonus " + windowName(window) + " machine " + std::to_string(m_machine));
        else
            m_print("bot sees panel " + windowName(window));
    }
    if (m_cooldown > 0) return true;
    // A bonus board (a selector, a mini-game, a wheel): pick what it offers.
    if (window->getParent() == desk->getGameLayer())
        if (CBonusPickable* board = findBonusOnShow(desk->getGameLayer())) return pickOn(board);
    // The run's own panels close by themselves; the bot only watches.
    if (window->getParent() == desk->getTipsLayer() && autoRunning()) return true;
    // One tap per window (a selector takes one pick); again only if the
    // window is still waiting long after.
    if (window == m_tappedWindow && ++m_sinceTap < kRetapFrames) return true;
    // A window without a usable button is only waited for. The tapped window is remembered only
    // after a real tap, so a button that appears later is pressed without the long retap wait.
    if (Widget* b = buttonToTap(window)) {
        m_tap(b, b->getName().c_str());
        m_cooldown = 45;
        m_tappedWindow = window;
        m_sinceTap = 0;
    }
    return true;
}

namespace {
// The total a bonus window's score panel shows (the first one in it), -1
// when it has none.
int shownScore(engine::Node* node) {
    if (!node) return -1;
    // A panel ends the search below itself. The value is its target, which need not be the figure
    // counting up on screen at the moment.
    if (auto* panel = dynamic_cast<CWinScorePanel*>(node)) return panel->getTarget();
    for (engine::Node* child : node->getChildren()) {
        const int score = shownScore(child);
        if (score >= 0) return score;
    }
    return -1;
}
std::string scoreText(engine::Node* node) {
    // The leading space belongs to the result, so callers can append it directly; with no score
    // panel nothing is added to the line.
    const int score = shownScore(node);
    return score < 0 ? std::string() : " score " + std::to_string(score);
}
}  // namespace

// One tap on an item the bonus window on show offers; nothing while it is
// busy (a reply awaited, an outcome playing, its balance counting).
bool SpinBot::pickOn(CBonusPickable* board) {
    // A cast across from the picking interface to the scene node behind it. If the board is no
    // node, the general name "bonus" is used.
    auto* node = dynamic_cast<engine::Node*>(board);
    const std::string name = node ? windowName(node) : "bonus";
    // A board seen for the first time is announced and its waiting time starts again, so one
    // board's idle frames do not count against the next.
    if (node != m_pickWindow) {
        m_pickWindow = node;
        m_pickWait = 0;
        m_print("feature board " + name + " machine " + std::to_string(m_machine) + scoreText(node));
        host::captureScreen("bonus-" + name);
    }
    const std::vector<CBonusPickable::Item> items = board->getPickableItems();
    if (items.empty()) {
        // A long outcome (a wheel turning): one picture of it.
        if (m_pickWait == kBusyShotFrames) host::captureScreen("bonus-busy-" + name);
        // Only frames in which nothing is offered count, and any offered item sets the count back
        // to zero. A long outcome therefore has three retap periods to finish.
        if (++m_pickWait > kRetapFrames * 3) fail("the bonus board " + name + " offers nothing to pick");
        return true;
    }
    m_pickWait = 0;
    // Items in turn, so that a board whose items may be picked again is
    // still played across.
    const CBonusPickable::Item& item = items[static_cast<size_t>(m_bonusPicks) % items.size()];
    // The count runs on from board to board. With three items that stay on offer, counts 0 to 4
    // take items 0, 1, 2, 0, 1; the reply pictures are numbered by the same count.
    ++m_bonusPicks;
    // Only boards of this type count towards leaving in the middle of a game; picks on a selector
    // or other pickable window do not.
    if (dynamic_cast<CBonusBoard*>(board)) {
        ++m_gamePicks;
        // With m_leavePicks at 2, two picks are tapped and the third ends the run before its tap.
        // The score has to be printed first, because leaveAt sets m_done, which this line tests.
        if (m_gamePicks == m_leavePicks + 1 && m_leaveAt == "bonus-game" && !m_done)
            m_print("feature board " + name + " left with" + scoreText(node));
        if (m_gamePicks == m_leavePicks + 1) leaveAt("bonus-game");
        if (m_done) return true;
    }
    m_print("bot picks " + name + " item " + std::to_string(item.tag) + " at " +
            std::to_string(static_cast<int>(item.screen.x)) + "," + std::to_string(static_cast<int>(item.screen.y)));
    m_tap(item.widget, (name + " item " + std::to_string(item.tag)).c_str());
    m_cooldown = 20;
    return true;
}

void SpinBot::noteFeatures() {
    CWinBaseSlot* s = screen();
    CMachine* machine = s ? s->getMachine() : nullptr;
    if (!machine) return;
    // Kept once set. It tells step that a free game took place even after the machine has cleared
    // its own flag.
    if (machine->getIsFreeGame()) m_sawFeature = true;
    const bool freeSpins = machine->getIsFreeSpin() && machine->getFreeSpinNum() > 0;
    // Compared with the last frame's value, so a series is announced once when it starts; a later
    // series is announced again after a frame without free spins.
    if (freeSpins && !m_sawFreeSpins) {
        m_print("feature free-spins " + std::to_string(machine->getFreeSpinNum()) + " machine " +
                std::to_string(m_machine));
        leaveAt("free-spins");
    }
    m_sawFreeSpins = freeSpins;
    CWinMenuBottom* bar = s->getMenuBottom();
    const bool big = bar && bar->getIsBigWin();
    if (big && !m_sawBigWin) m_print("feature big-win");
    m_sawBigWin = big;
}

void SpinBot::finishSpin() {
    CWinBaseSlot* s = screen();
    CMachine* machine = s->getMachine();
    const int win = machine ? machine->getTotalScore() : 0;
    // Added for each finished presentation, so free spins that end in their own presentation count
    // here too. Without a machine the win is 0.
    m_totalWin += win;
    ++m_completed;
    m_print("spin " + std::to_string(m_completed) + " machine " + std::to_string(m_machine) + " bet " +
            std::to_string(m_bet) + " win " + std::to_string(win) + " balance " +
            std::to_string(CPlayer::sharedPlayer()->getGold()) + " lines " + std::to_string(m_linesListed) +
            " drawn " + std::to_string(m_linesDrawn));
    // The line counts are maxima gathered during the presentation. They must go back to zero here,
    // or a small win would be printed with the lines of an earlier, larger one.
    m_linesListed = m_linesDrawn = 0;
    m_linesPictured = false;
}

void SpinBot::step() {
    if (m_done || m_failed) return;
    if (m_replyShotIn > 0 && --m_replyShotIn == 0)
        host::captureScreen("bonus-pick-" + std::to_string(m_bonusPicks));
    checkBalance();
    if (m_failed) return;
    // Runs before all phases, so waiting goes on whichever helper set it. A cooldown of 10 holds
    // back nine calls, and the tenth may act.
    if (m_cooldown > 0) --m_cooldown;
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    CWinBaseSlot* s = screen();
    if (!s) return fail("no machine " + std::to_string(m_machine));

    switch (m_phase) {
    case Phase::Lobby: {
        CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
        // A page that opened a machine brings the bot back from it first.
        if (m_activityPages && m_pageTapped && activityStep()) return;
        if (!lobby->isRunning() || !lobby->getRootPanel()) return;
        // The collector keeps a cooldown of its own, apart from m_cooldown. As long as it reports
        // true, the bot leaves the lobby alone, so the two do not tap in the same frame.
        if (m_bonuses.step()) return;
        if (m_bonuses.failed()) return fail(m_bonuses.why());
        if (m_activityPages && activityStep()) return;
        if (answerWindows(false)) return;   // a welcome panel over the lobby
        if (m_cooldown > 0) return;
        // Machines 5 to 8 are the cards of the classic row.
        const bool classic = m_machine >= 5;
        // Machine 5 becomes classic0 and 8 becomes classic3, while 0 to 3 keep their number as
        // machine0 to machine3.
        const std::string cardName = classic ? "classic" + std::to_string(m_machine - 5) : "machine" + std::to_string(m_machine);
        const char* button = classic ? "classicBtn" : "startBtn";
        Widget* card = Helper::seekWidgetByName(lobby->getRootPanel(), cardName);
        // The start button may be missing from a card that has a lock. That case gets its own
        // message, so a level that is too low is not mistaken for a missing card.
        Widget* start = card ? card->seekByName(button) : nullptr;
        if (!start && card && card->seekByName("lock"))
            return fail(std::string(classic ? "classic" : "video") + " machine " + std::to_string(m_machine) +
                        " is locked for a level " + std::to_string(CPlayer::sharedPlayer()->getLevel()) + " player");
        if (!start) return fail("the lobby has no card for machine " + std::to_string(m_machine));
        // The classic row comes in by the row switch, as a player brings it.
        if (classic && !lobby->isClassicShown()) {
            if (Widget* row = Helper::seekWidgetByName(lobby->getRootPanel(), "Image_machine")) {
                // The frame ends here, and after the cooldown the row is checked again. If the
                // classic row is still not shown, the switch is tapped once more.
                m_tap(row, "Image_machine");
                m_cooldown = 30;
                return;
            }
        }
        if (!reachCard(start)) return;
        m_tap(start, (cardName + "/" + button).c_str());
        // The phase changes with the tap, so the card is not tapped twice while the machine loads.
        m_phase = Phase::Entering;
        m_wait = 0;
        return;
    }
    case Phase::Entering:
        // Running alone is not enough: the screen must also hang in the game layer before the bot
        // plays on it.
        if (s->isRunning() && s->getParent() == desk->getGameLayer()) {
            m_print(std::string(m_machine >= 5 ? "bot is in classic machine " : "bot is in video machine ") + std::to_string(m_machine));
            m_phase = Phase::Playing;
            m_cooldown = 30;
            return;
        }
        if (++m_wait > kEnterTimeoutFrames) fail("machine " + std::to_string(m_machine) + " did not open");
        return;
    case Phase::Playing:
        break;
    case Phase::Finished:
        // The VIP visit is completed before the new day begins, and both before the last balance
        // is judged. Each returns false once it has nothing left to do.
        if (m_vipVisit && vipStep()) return;
        if (m_moveClock && nextDayStep()) return;
        if (!m_balancePending) {
            m_done = true;
            // fail looks only at m_failed, so the shortage is still recorded although m_done is
            // already set.
            if (m_completed < m_spins) fail(std::to_string(m_completed) + " of " + std::to_string(m_spins) +
                                            " spins completed");
        }
        return;
    }

    if (!s->isRunning()) return fail("the machine screen went away");
    // Features are noted before any window is answered, so that leaving at the free spins happens
    // before another tap.
    noteFeatures();
    if (m_done) return;
    watchBalanceWindow();
    if (m_autoStep == 2) {
        // A stalled auto run is noticed by its completed spins: each one restarts the quiet count,
        // whatever states the reels pass through in between.
        if (m_completed != m_autoCompletedAt) {
            m_autoCompletedAt = m_completed;
            m_autoQuietFrames = 0;
        } else if (++m_autoQuietFrames > kSpinTimeoutFrames) {
            return fail("the auto-spin run stalled after " + std::to_string(m_completed) + " spins");
        }
    }
    const SPIN_STATUS st = s->getSpinStatus();
    // A spin is over once its reels have stopped and its presentation has
    // left the screen (free spins chain straight into the next request).
    const bool presenting = st == SPIN_STOPPING || st == SPIN_SHOWING;
    if (st == SPIN_SHOWING) {
        // What the win presentation puts up: its list of lines and the lines drawn.
        size_t listed = 0;
        Widget* layer = nullptr;
        // Classic screens are handled inside the video branch, so one must also be a CWinVideoSlot
        // to be seen here. If several shows are present, the last one read sets the count.
        if (auto* video = dynamic_cast<CWinVideoSlot*>(s)) {
            if (video->getShow()) listed = video->getShow()->getWinLines().size();
            if (video->getM3Show()) listed = video->getM3Show()->getWinLines().size();
            if (auto* classic = dynamic_cast<CWinClassicSlot*>(s))
                if (classic->getClassicShow()) listed = classic->getClassicShow()->getWinLines().size();
            layer = video->seek("LineLayer");
        } else if (auto* four = dynamic_cast<CWinSlot4X5*>(s)) {
            if (four->getShow()) listed = four->getShow()->getWinLines().size();
            layer = four->seek("Panel_line");
        }
        // The largest value over the frames is kept, since the lists may grow or be cleared while
        // the win is shown. finishSpin prints and resets them.
        m_linesListed = std::max(m_linesListed, listed);
        if (layer) m_linesDrawn = std::max(m_linesDrawn, layer->getChildren().size());
        // The reels rest and the win lines are up: the moment worth a picture.
        if (m_linesDrawn > 0 && !m_linesPictured) {
            m_linesPictured = true;
            host::captureScreen("spin-" + std::to_string(m_tapped) + "-lines");
        }
    }
    // The change from presenting to not presenting ends a spin. It has to be handled before the
    // idle code below, which would otherwise find m_completed behind m_tapped and call the spin
    // refused.
    if (m_wasPresenting && !presenting) finishSpin();
    m_wasPresenting = presenting;
    // The time limit applies to one state, not to the whole spin, so a long spin is fine as long
    // as its state keeps changing.
    if (st != m_lastStatus) {
        m_lastStatus = st;
        m_spinFrames = 0;
    }
    if (st != SPIN_IDLE) {
        // A window (bonus game, panel) has the screen: answer it.
        if (answerWindows(true)) {
            // Time spent under a window is not held against the spin.
            m_spinFrames = 0;
            return;
        }
        if (++m_spinFrames > kSpinTimeoutFrames)
            return fail("spin " + std::to_string(m_completed + 1) + " left hanging in state " + std::to_string(st));
        return;
    }
    if (answerWindows(true)) return;
    if (m_cooldown > 0) return;
    // A free game still pending (free spins between two spins, a summary on
    // its way): the screen carries on by itself; the bot waits for it.
    if (CMachine* machine = s->getMachine(); machine && machine->getIsFreeGame()) {
        m_sawFeature = true;
        // Counts idle frames with the free game still pending. Frames with a spin in motion, a
        // window up or a cooldown running return earlier and do not count.
        if (++m_featureFrames > kFeatureTimeoutFrames)
            return fail("the feature on machine " + std::to_string(m_machine) + " left hanging");
        return;
    }
    if (autoRunning()) return;   // the run spins by itself
    if (m_sawFeature && !m_featureEnded) {
        // Set once and kept, so the end is reported a single time. It is also what allows
        // forceNext to ask for the big win.
        m_featureEnded = true;
        m_print("feature over machine " + std::to_string(m_machine));
    }
    m_featureFrames = 0;
    if (m_inSpin && ++m_spinFrames < 3) return;   // a refused spin comes back to idle at once
    // With 4 tapped and 3 completed, the fourth spin never reached its presentation. m_refused
    // then ends the playing phase below, so the bot does not keep pressing a button that takes no
    // spin.
    if (m_inSpin && m_completed < m_tapped) {
        m_print("spin " + std::to_string(m_tapped) + " refused by the client");
        m_refused = true;
    }
    m_inSpin = false;
    // Gamble and boost come before the test for the last spin, so the final win can still be
    // gambled and the boost prices still be read after the final spin.
    if (gambleStep(s)) return;
    if (m_boost > 0 && boostStep(s->getMenuBottom())) return;
    if (m_tapped >= m_spins || m_refused) {
        m_print("bot pressed spin " + std::to_string(m_tapped) + " times");
        m_phase = Phase::Finished;
        return;
    }
    CWinMenuBottom* bar = s->getMenuBottom();
    Widget* spin = bar ? Helper::seekWidgetByName(bar->getRootPanel(), "Button_spin") : nullptr;
    if (!spin) return fail("no spin button");
    // The bot plays the lowest bet of the ladder, so that the coins last.
    const std::vector<int> ladder = CPlayer::sharedPlayer()->getTotalBet();
    // The bet goes down one tap at a time with a short cooldown and is read again each round. At
    // most 12 such taps are made in the run; after that the bot plays at the bet it has reached.
    if (!m_vipVisit && !ladder.empty() && bar->getTotalBet() != ladder.front() && m_betTaps < 12) {
        Widget* down = Helper::seekWidgetByName(bar->getRootPanel(), "Button_bet_down");
        if (down) {
            ++m_betTaps;
            m_tap(down, "Button_bet_down");
            m_cooldown = 5;
            return;
        }
    }
    if (autoStep(bar)) return;
    // Comes directly before the spin tap, as the forced outcome is meant for the next spin; the
    // returns above must not fall between the two.
    if (m_tapped < m_spins) forceNext();
    m_bet = bar->getTotalBet();
    m_tap(spin, "Button_spin");
    ++m_tapped;
    m_inSpin = true;
    m_spinFrames = 0;
    m_cooldown = 5;
}

// The gamble of the last spin's win, by taps; true while it has the screen.
bool SpinBot::gambleStep(CWinBaseSlot* s) {
    // m_gambleStep is 0 while deciding, 1 while the game opens, 2 while the outcome is awaited and
    // 3 until the screen has gone. From step 1 on each call returns true, so no spin is pressed in
    // between.
    CWinGameble* g = CWinGameble::sharedWinGameble();
    CMachine* machine = s->getMachine();
    if (m_gambleStep == 0) {
        if (m_gambleShare <= 0 || !machine || machine->getTotalScore() <= 0 || m_gambleDecided == m_completed)
            return false;
        // Marks this win as decided. Otherwise a declined win would be counted and weighed again
        // on each idle frame.
        m_gambleDecided = m_completed;
        // With a share of 0.5 the first win is declined (1 > 0.5), the second gambled (1 is not
        // above 1), the third declined (2 > 1.5) and the fourth gambled. The tiny addition keeps
        // rounding from declining an exact match.
        ++m_wins;
        // Gamble while the share gambled stays within the one asked for.
        if (static_cast<double>(m_gambles + 1) > m_gambleShare * static_cast<double>(m_wins) + 1e-9) return false;
        CWinMenuBottom* bar = s->getMenuBottom();
        Widget* button = bar ? Helper::seekWidgetByName(bar->getRootPanel(), "Button_gamble") : nullptr;
        // The win stays in m_wins although m_gambles does not grow, so a later win may be gambled
        // in its place.
        if (!button || !visibleThrough(button) || !button->isTouchEnabled()) {
            m_print("bot cannot gamble the win " + std::to_string(machine->getTotalScore()) +
                    ": no gamble button on machine " + std::to_string(m_machine));
            return false;
        }
        ++m_gambles;
        m_print("gamble " + std::to_string(m_gambles) + " stakes " + std::to_string(machine->getTotalScore()) +
                " machine " + std::to_string(m_machine));
        m_tap(button, "Button_gamble");
        m_gambleStep = 1;
        m_gambleFrames = 0;
        m_cooldown = 10;
        return true;
    }
    // One limit for the whole gamble, from the tap on the button to the closed screen. It is
    // counted before the cooldown test, so waiting frames are included.
    if (++m_gambleFrames > kFeatureTimeoutFrames) {
        fail("the gamble on machine " + std::to_string(m_machine) + " left hanging");
        return true;
    }
    if (m_cooldown > 0) return true;
    if (m_gambleStep == 1) {
        if (!g->isRunning() || !g->getBottomBar()) return true;
        if (g->isBlocked()) return true;
        Widget* red = Helper::seekWidgetByName(g->getBottomBar(), "RedButton");
        if (!red) {
            fail("the gamble has no RedButton");
            return true;
        }
        host::captureScreen("gamble-" + std::to_string(m_gambles));
        m_tap(red, "RedButton");
        m_gambleStep = 2;
        m_cooldown = 10;
        return true;
    }
    if (m_gambleStep == 2) {
        // The screen has gone without an outcome being read, so nothing is printed and the last
        // step tidies up.
        if (!g->isRunning()) {
            m_gambleStep = 3;
            return true;
        }
        // The outcome is read only when the reply is in and its reaction has played. The tests
        // below take whatever is not lost as won, so reading too early would report a false win.
        if (g->isAwaitingReply() || g->isReacting()) return true;
        // This panel is tested before the plain loss because it needs a tap to go on: the retry is
        // declined and the gamble ends here.
        if (g->isYouLoseShown()) {
            m_print("gamble " + std::to_string(m_gambles) + " lost; retry for " + std::to_string(g->getRetryPrice()) +
                    " gems declined");
            host::captureScreen("gamble-" + std::to_string(m_gambles) + "-lost");
            if (Widget* next = Helper::seekWidgetByName(g->getYouLosePanel(), "Button_next_time"))
                m_tap(next, "Button_next_time");
            m_gambleStep = 3;
            m_cooldown = 10;
            return true;
        }
        if (g->getLost()) {
            m_print("gamble " + std::to_string(m_gambles) + " lost");
            m_gambleStep = 3;  // it closes by itself
            return true;
        }
        host::captureScreen("gamble-" + std::to_string(m_gambles) + "-won");
        // Read from the machine at this moment rather than remembered from the start of the
        // gamble, so the line gives the total as it stands now.
        const int stake = machine ? machine->getTotalScore() : 0;
        m_print("gamble " + std::to_string(m_gambles) + " won " + std::to_string(stake) + ", taken");
        if (Widget* take = Helper::seekWidgetByName(g->getPanelRoot(), "takeWin")) m_tap(take, "takeWin");
        m_gambleStep = 3;
        m_cooldown = 10;
        return true;
    }
    if (g->isRunning()) return true;
    // Back to deciding for the next win. m_gambleDecided still equals m_completed, so the win just
    // gambled is not taken up again.
    m_gambleStep = 0;
    m_cooldown = 15;
    return true;
}

// The VIP panel from the top bar: each reward whose dot shows is collected,
// then the panel is closed; true while it is busy.
bool SpinBot::vipStep() {
    // The steps are 0 open, 1 daily reward, 2 level-up reward, 3 close, 4 wait until it has gone
    // and 5 done.
    if (m_vipStep >= 5) return false;
    if (m_cooldown > 0) return true;
    // A VIP level-up or a level-up panel first.
    if (m_vipStep == 0 && answerWindows(false)) return true;
    CWinVipPanel* panel = CWinVipPanel::sharedPtr();
    // One limit for the whole visit, not for each step. Cooldown frames and windows answered
    // before the opening have returned already and are not counted.
    if (++m_vipFrames > kEnterTimeoutFrames) {
        fail("the VIP panel did not answer");
        return true;
    }
    if (m_vipStep == 0) {
        CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
        Widget* button = top->getRootPanel() ? Helper::seekWidgetByName(top->getRootPanel(), "Button_vip") : nullptr;
        if (!button) {
            fail("the top bar has no VIP button");
            return true;
        }
        m_print("bot opens the VIP panel at VIP level " + std::to_string(CPlayer::sharedPlayer()->getVipLevel()));
        m_tap(button, "Button_vip");
        m_vipStep = 1;
        m_cooldown = 45;  // the pop-in and the status reply
        return true;
    }
    if (!panel->isRunning()) {
        // A panel that is not running means closed only after the close tap. At an earlier step it
        // is still awaited, until the limit above ends the visit.
        if (m_vipStep == 4) {
            m_print("bot closed the VIP panel, " + std::to_string(m_vipCollected) + " rewards collected");
            m_vipStep = 5;
            return false;
        }
        return true;
    }
    const char* names[2] = {"dailyBtn", "levelUpBtn"};
    // dots and names are read with the same index, so their order must stay the same.
    Widget* dots[2] = {panel->getDailyDot(), panel->getLevelUpDot()};
    if (m_vipStep == 1) host::captureScreen("vip-panel");
    if (m_vipStep == 1 || m_vipStep == 2) {
        const int i = m_vipStep - 1;
        // The step moves on before the dot is looked at, so a reward without a dot costs one frame
        // and no tap. Step 1 gives index 0, the daily reward, and step 2 gives index 1.
        ++m_vipStep;
        if (dots[i] && dots[i]->isVisible()) {
            ++m_vipCollected;
            m_print(std::string("bot collects the VIP ") + (i == 0 ? "daily" : "level-up") + " reward");
            m_tap(Helper::seekWidgetByName(panel->getRootPanel(), names[i]), names[i]);
            m_cooldown = 30;
        }
        return true;
    }
    if (m_vipStep == 3) {
        host::captureScreen("vip-panel-collected");
        m_tap(Helper::seekWidgetByName(panel->getRootPanel(), "closeBtn"), "closeBtn");
        m_vipStep = 4;
        m_cooldown = 10;
    }
    return true;
}

// The gamble part is added only when a share was asked for, as without one wins are not counted
// and it would read 0 of 0.
std::string SpinBot::summary() const {
    return "play: " + std::to_string(m_completed) + " of " + std::to_string(m_spins) + " spins on machine " +
           std::to_string(m_machine) + ", won " + std::to_string(m_totalWin) + ", " +
           std::to_string(m_balanceChecks) + " balances checked" +
           (m_gambleShare > 0 ? ", " + std::to_string(m_gambles) + " of " + std::to_string(m_wins) + " wins gambled"
                              : std::string());
}
