#include "Classes/bonus/BonusGames.h"

namespace bonusgames {

// The third video machine's bonus games: registerGame(machine index,
// free-game index, {fromSelector, resume}) per game.
void registerMachineThirdGames() {}

}  // namespace bonusgames
