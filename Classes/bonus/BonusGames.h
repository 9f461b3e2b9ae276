#pragma once
// Which window plays a video machine's bonus game. Each machine's games
// register themselves (MachineFirstGames.cpp ... MachineFourGames.cpp):
// per free-game index, the window its selector hands over to and the window
// rebuilt from the machine's stored state when the player re-enters the
// machine. The selectors and openFreeGameWindow() consult this table; a game
// with no entry ends on the machine's balance window.
#include <functional>

namespace engine {
class Node;
}
class CMachine;

namespace bonusgames {

struct Game {
    // The window a selector's pick of this kind opens; count is the number
    // the selector hands on (picks, spins, hit points). May be empty for
    // games no selector opens (a follow-on game, index 5 or 6).
    std::function<engine::Node*(int count)> fromSelector;
    // The window with the machine's stored state given (setData done).
    std::function<engine::Node*(CMachine* machine)> resume;
};

// feature: the free-game index (1 to 3 the selector's kinds, 5 and 6 the
// follow-on games). A second registration replaces the first.
void registerGame(int machineIndex, int feature, Game game);
// Null when the machine has no game for the index.
const Game* findGame(int machineIndex, int feature);
// Forgets every entry (tests start clean).
void clearGames();

// The pick requests of the bonus boards: when one gets no answer (reply
// 400) the dispatch posts kPickFailedEvent with the command id, and the
// board that sent it lets the player pick again; a refusal (307, 308)
// posts it with 0, for whichever board waits.
constexpr const char* kPickFailedEvent = "bonus_pick_failed_event";
void registerPickCommand(short requestCmd);
bool isPickCommand(short requestCmd);

// Each machine's registration; registerAllGames() calls the four.
void registerMachineFirstGames();
void registerMachineSecondGames();
void registerMachineThirdGames();
void registerMachineFourGames();
void registerAllGames();

}  // namespace bonusgames
