#include "Classes/bonus/BonusGames.h"

namespace bonusgames {

// The first video machine's bonus games.
void registerMachineFirstGames() {}

}  // namespace bonusgames
