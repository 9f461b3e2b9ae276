#pragma once
// The play bot's visit to the free rewards when it enters the lobby: it
// collects the daily bonus, spins the free wheels (and closes the gem wheel
// that follows them), opens the timed chest when it is ready and the vault
// when the server lets it, all by taps. One transcript line per reward.
#include <functional>
#include <string>

namespace engine {
class Node;
namespace ui {
class Widget;
}
}  // namespace engine

class BonusCollector {
public:
    using Print = std::function<void(const std::string&)>;
    using Tap = std::function<void(engine::ui::Widget*, const char*)>;

    static constexpr int kWheelTimeoutFrames = 30 * 60;  // a wheel answered and stopped within 60 s
    static constexpr int kSettleFrames = 15;

    BonusCollector(Print print, Tap tap) : m_print(std::move(print)), m_tap(std::move(tap)) {}

    // One lobby frame; true while a bonus panel is up or was just tapped
    // (the bot waits), false once nothing more is due.
    bool step();
    void setLuckyChest(bool on) { m_luckyChest = on; }
    bool failed() const { return !m_why.empty(); }
    const std::string& why() const { return m_why; }
    int collected() const { return m_collected; }

private:
    bool dailyStep();
    bool wheelStep();
    bool vaultStep();
    bool lobbyChestStep();
    bool luckyChestStep();
    void tap(engine::ui::Widget* w, const char* what, int cooldown);

    Print m_print;
    Tap m_tap;
    std::string m_why;
    int m_cooldown = 0;
    int m_collected = 0;
    int m_lobbyFrames = 0;
    int m_wheelFrames = 0;
    int m_lastState = -1;
    bool m_vaultTried = false;
    bool m_vaultSeen = false;
    bool m_luckyChest = false;
    int m_luckyStep = 0;   // 0 closed, 1 shown, 2 open tapped, 3 done
};
