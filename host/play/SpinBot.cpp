#include "host/play/SpinBot.h"

#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/net/CMessage.h"
#include "Classes/slots/classic/CWinClassicSlot.h"
#include "Classes/slots/video/CWinMachines.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Widget.h"

#include <functional>
#include <typeinfo>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {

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
    std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
        if (!n || !n->isVisible()) return;
        if (auto* b = dynamic_cast<engine::ui::Button*>(n)) {
            if (b->isEnabled() && b->isTouchEnabled() && visibleThrough(b)) {
                if (!first) first = b;
                const std::string& name = b->getName();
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

std::string windowName(engine::Node* n) {
    if (!n->getName().empty()) return n->getName();
    std::string t = typeid(*n).name();
    // Drop the length digits of the mangled name.
    size_t k = 0;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
    return t.substr(k);
}

}  // namespace

SpinBot::SpinBot(int machine, int spins, Print print, Tap tap)
    : m_machine(machine), m_spins(spins), m_print(std::move(print)), m_tap(std::move(tap)) {}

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

void SpinBot::fail(const std::string& why) {
    if (m_failed) return;
    m_failed = true;
    m_why = why;
    m_print("bot gives up: " + why);
}

void SpinBot::onReply(const CMessage& reply) {
    CMessage m = reply;
    if (m.getCmdId() == 201) {
        m_balancePending = true;
        m_balanceSent = m.getInt();
        m_balanceFrames = 0;
    }
}

void SpinBot::checkBalance() {
    if (!m_balancePending) return;
    CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
    const int shown = top->isRunning() ? top->getShownGold() : static_cast<int>(CPlayer::sharedPlayer()->getGold());
    if (shown == m_balanceSent && CPlayer::sharedPlayer()->getGold() == m_balanceSent) {
        m_balancePending = false;
        ++m_balanceChecks;
        return;
    }
    if (++m_balanceFrames > kBalanceCheckFrames)
        fail("the client shows a balance of " + std::to_string(shown) + ", the server sent " +
             std::to_string(m_balanceSent));
}

bool SpinBot::answerWindows(bool bonusWindows) {
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    CWinBaseSlot* s = screen();
    // Panels first (big win, level-up and the like), then bonus windows
    // above the machine.
    engine::Node* window = nullptr;
    if (desk->getTipsLayer())
        for (engine::Node* n : desk->getTipsLayer()->getChildren())
            if (n->isVisible()) window = n;
    if (!window && bonusWindows && desk->getGameLayer())
        for (engine::Node* n : desk->getGameLayer()->getChildren())
            if (n != s && n->isVisible()) window = n;
    if (!window) {
        m_lastWindow = nullptr;
        return false;
    }
    if (window != m_lastWindow) {
        m_lastWindow = window;
        const bool bonus = window->getParent() == desk->getGameLayer();
        CMachine* machine = s ? s->getMachine() : nullptr;
        if (bonus && machine && machine->getIsFreeGame() && machine->getFreeGameIndex() == 0)
            m_print("feature selector machine " + std::to_string(m_machine));
        else if (bonus)
            m_print("feature bonus " + windowName(window) + " machine " + std::to_string(m_machine));
        else
            m_print("bot sees panel " + windowName(window));
    }
    if (m_cooldown > 0) return true;
    if (Widget* b = buttonToTap(window)) {
        m_tap(b, b->getName().c_str());
        m_cooldown = 45;
    }
    return true;
}

void SpinBot::noteFeatures() {
    CWinBaseSlot* s = screen();
    CMachine* machine = s ? s->getMachine() : nullptr;
    if (!machine) return;
    const bool freeSpins = machine->getIsFreeSpin() && machine->getFreeSpinNum() > 0;
    if (freeSpins && !m_sawFreeSpins)
        m_print("feature free-spins " + std::to_string(machine->getFreeSpinNum()) + " machine " +
                std::to_string(m_machine));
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
    m_totalWin += win;
    ++m_completed;
    m_print("spin " + std::to_string(m_completed) + " machine " + std::to_string(m_machine) + " bet " +
            std::to_string(m_bet) + " win " + std::to_string(win) + " balance " +
            std::to_string(CPlayer::sharedPlayer()->getGold()));
}

void SpinBot::step() {
    if (m_done || m_failed) return;
    checkBalance();
    if (m_failed) return;
    if (m_cooldown > 0) --m_cooldown;
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    CWinBaseSlot* s = screen();
    if (!s) return fail("no machine " + std::to_string(m_machine));

    switch (m_phase) {
    case Phase::Lobby: {
        CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
        if (!lobby->isRunning() || !lobby->getRootPanel()) return;
        if (answerWindows(false)) return;   // a welcome panel over the lobby
        if (m_cooldown > 0) return;
        // Machines 5 to 8 are the cards of the classic row.
        const bool classic = m_machine >= 5;
        const std::string cardName = classic ? "classic" + std::to_string(m_machine - 5) : "machine" + std::to_string(m_machine);
        const char* button = classic ? "classicBtn" : "startBtn";
        Widget* card = Helper::seekWidgetByName(lobby->getRootPanel(), cardName);
        Widget* start = card ? card->seekByName(button) : nullptr;
        if (!start && card && card->seekByName("lock"))
            return fail(std::string(classic ? "classic" : "video") + " machine " + std::to_string(m_machine) +
                        " is locked for a level " + std::to_string(CPlayer::sharedPlayer()->getLevel()) + " player");
        if (!start) return fail("the lobby has no card for machine " + std::to_string(m_machine));
        m_tap(start, (cardName + "/" + button).c_str());
        m_phase = Phase::Entering;
        m_wait = 0;
        return;
    }
    case Phase::Entering:
        if (s->isRunning() && s->getParent() == desk->getGameLayer()) {
            m_print("bot is in machine " + std::to_string(m_machine));
            m_phase = Phase::Playing;
            m_cooldown = 30;
            return;
        }
        if (++m_wait > kEnterTimeoutFrames) fail("machine " + std::to_string(m_machine) + " did not open");
        return;
    case Phase::Playing:
        break;
    case Phase::Finished:
        if (!m_balancePending) {
            m_done = true;
            if (m_completed < m_spins) fail(std::to_string(m_completed) + " of " + std::to_string(m_spins) +
                                            " spins completed");
        }
        return;
    }

    if (!s->isRunning()) return fail("the machine screen went away");
    noteFeatures();
    const SPIN_STATUS st = s->getSpinStatus();
    // A spin is over once its reels have stopped and its presentation has
    // left the screen (free spins chain straight into the next request).
    const bool presenting = st == SPIN_STOPPING || st == SPIN_SHOWING;
    if (m_wasPresenting && !presenting) finishSpin();
    m_wasPresenting = presenting;
    if (st != m_lastStatus) {
        m_lastStatus = st;
        m_spinFrames = 0;
    }
    if (st != SPIN_IDLE) {
        // A window (bonus game, panel) has the screen: answer it.
        if (answerWindows(true)) {
            m_spinFrames = 0;
            return;
        }
        if (++m_spinFrames > kSpinTimeoutFrames)
            return fail("spin " + std::to_string(m_completed + 1) + " left hanging in state " + std::to_string(st));
        return;
    }
    if (answerWindows(true)) return;
    if (m_cooldown > 0) return;
    if (m_inSpin && ++m_spinFrames < 3) return;   // a refused spin comes back to idle at once
    if (m_inSpin && m_completed < m_tapped) {
        m_print("spin " + std::to_string(m_tapped) + " refused by the client");
        m_refused = true;
    }
    m_inSpin = false;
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
    if (!ladder.empty() && bar->getTotalBet() != ladder.front() && m_betTaps < 12) {
        Widget* down = Helper::seekWidgetByName(bar->getRootPanel(), "Button_bet_down");
        if (down) {
            ++m_betTaps;
            m_tap(down, "Button_bet_down");
            m_cooldown = 5;
            return;
        }
    }
    m_bet = bar->getTotalBet();
    m_tap(spin, "Button_spin");
    ++m_tapped;
    m_inSpin = true;
    m_spinFrames = 0;
    m_cooldown = 5;
}

std::string SpinBot::summary() const {
    return "play: " + std::to_string(m_completed) + " of " + std::to_string(m_spins) + " spins on machine " +
           std::to_string(m_machine) + ", won " + std::to_string(m_totalWin) + ", " +
           std::to_string(m_balanceChecks) + " balances checked";
}
