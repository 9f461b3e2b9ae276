#pragma once
// The free-reward panels (daily bonus, bonus wheel, lucky chest, treasure
// vault): their registration with the lobby and the top menu, and the
// replies the dispatcher hands them.
#include <functional>
#include <string>

class CMessage;

namespace bonuspanels {

// What the panels ask of other parts of the game (the social sign-in prompt
// after the gem wheel, the vault's share); unset, they log and go on.
struct Hooks {
    std::function<void()> signInPrompt;
    std::function<void(const std::string& shareType)> share;
};
Hooks& hooks();

// The event posted when a bonus request was refused or got no answer, so a
// waiting panel gives the player the buttons back.
constexpr const char* kRefusedEvent = "bonus_request_refused_event";

// Connects the panels to the lobby's and the top menu's hooks.
void registerPanels();

// 304: the timed bonus; with count 9 the chest wheel's sector follows.
void receiveChest(CMessage* m);
// 305: the gem wheel's count, seconds and sector.
void receiveGemWheel(CMessage* m);
// 313: the daily free wheel's sector.
void receiveFreeWheel(CMessage* m);
// 317: the vault's update; a grown amount plays the top menu's effect.
void receiveTreasure(CMessage* m);
// A refusal (307, 308) or a request without answer (400, with its id).
void requestRefused(int command);

}  // namespace bonuspanels
