#pragma once
// The play bot: from the lobby it opens one machine by its card,
// presses spin a number of times, answers every window a feature opens by
// tapping it, and checks that the balance the client shows is the one the
// server sent. One transcript line per spin and per feature.
#include <functional>
#include <string>

class CMessage;
class CWinBaseSlot;

namespace engine {
namespace ui {
class Widget;
}
class Node;
}  // namespace engine

class SpinBot {
public:
    using Print = std::function<void(const std::string&)>;
    using Tap = std::function<void(engine::ui::Widget*, const char*)>;

    static constexpr int kSpinTimeoutFrames = 30 * 90;       // a spin answered and shown within 90 s
    static constexpr int kBalanceCheckFrames = 30 * 10;      // the count-up reaches the value within 10 s
    static constexpr int kEnterTimeoutFrames = 30 * 120;     // the machine opens (downloads included)

    SpinBot(int machine, int spins, Print print, Tap tap);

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
    void noteFeatures();
    void finishSpin();
    void checkBalance();

    int m_machine;
    int m_spins;
    Print m_print;
    Tap m_tap;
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
    bool m_balancePending = false;
    int m_balanceSent = 0;
    int m_balanceFrames = 0;
    int m_balanceChecks = 0;
    bool m_done = false;
    bool m_failed = false;
    std::string m_why;
};
