#pragma once
// What the shared spin cycle asks of modules built elsewhere (the win
// presentation and the feature summary). An empty entry is a logged no-op.
#include <functional>

namespace engine {
class Node;
}
class CWinBaseSlot;

struct SlotScreenHooks {
    // Runs the win presentation; it ends with screen->machineShowComplete().
    std::function<void(CWinBaseSlot* screen, bool autoSpin, bool bigWin)> startPresentation;
    std::function<void(CWinBaseSlot* screen)> stopPresentation;
    // The feature summary panel; it posts "free_game_balance_event" on close.
    std::function<engine::Node*(int balanceType, int total)> freeGameBalance;
};
