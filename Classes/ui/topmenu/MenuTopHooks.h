#pragma once
// What the top bar asks of windows that live in their own modules (the
// settings, VIP and bonus panels, the reward balance bar, the bonus games
// that lock the way back to the lobby). A window left unset is logged and
// nothing is shown; a question left unset answers "no".
#include <functional>

namespace engine {
class Node;
}

struct MenuTopHooks {
    std::function<engine::Node*()> setPanel;
    std::function<engine::Node*()> vipPanel;
    std::function<engine::Node*()> openChestPanel;
    std::function<engine::Node*()> treasureLibraryPanel;
    // The daily bonus for the given day of the run.
    std::function<engine::Node*(int day)> dailyBonusPanel;
    // The bonus wheel in the given model (2: the daily free wheel).
    std::function<engine::Node*(int model)> collectBonusPanel;
    std::function<bool()> freeWheelDue;
    // True while any bonus game, the gamble or a free game is on screen.
    std::function<bool()> bonusGameOnScreen;
    // The reward programme's balance bar, hung in the bar's touch group.
    std::function<engine::Node*()> rewardBalanceBar;
};
