#include "Classes/bonus/BonusGames.h"

namespace bonusgames {

// The fourth video machine's bonus games: registerGame(machine index,
// free-game index, {fromSelector, resume}) per game.
void registerMachineFourGames() {}

}  // namespace bonusgames
