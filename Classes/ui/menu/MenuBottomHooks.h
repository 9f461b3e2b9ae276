#pragma once
// What the bottom bar asks of windows that live in their own modules (the
// big-win and gamble panels, the tournament, the tutorial, the panels that
// hold auto-spin back). An entry left empty is a logged no-op or "no".
#include <functional>

namespace engine {
class Node;
}
class CWinMenuBottom;

struct MenuBottomHooks {
    // The big-win panel for level 0-2 and the amount; the bar adds it to the
    // tips layer. The panel reports its final amount with bigWinShareCallFunc.
    std::function<engine::Node*(int level, int amount, CWinMenuBottom* bar)> bigWinPanel;
    // The gamble window added to the machine screen.
    std::function<engine::Node*()> gamblePanel;
    // True in a live tournament, with its fixed bet.
    std::function<bool(int* bet)> liveBet;
    std::function<bool()> levelUpPanelShown;
    std::function<bool()> jackpotWinShown;
    std::function<void(int step)> tutorialNextStep;
};
