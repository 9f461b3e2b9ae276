#include "Classes/bonus/BonusGames.h"

namespace bonusgames {

// The second video machine's bonus games: registerGame(machine index,
// free-game index, {fromSelector, resume}) per game.
void registerMachineSecondGames() {}

}  // namespace bonusgames
