/*
 * Holds two tables, the games by (machine, feature) and the pick command ids. Both are built on
 * first use, so registration works however early it runs.
 */
#include "Classes/bonus/BonusGames.h"

#include <map>
#include <set>
#include <utility>

namespace bonusgames {
namespace {
std::map<std::pair<int, int>, Game>& games() {
    static std::map<std::pair<int, int>, Game> table;
    return table;
}
std::set<short>& pickCommands() {
    static std::set<short> cmds;
    return cmds;
}
}  // namespace

void registerGame(int machineIndex, int feature, Game game) { games()[{machineIndex, feature}] = std::move(game); }

const Game* findGame(int machineIndex, int feature) {
    // The pointer leads into the map itself: later registrations do not move the entry, but
    // clearGames() ends it.
    auto it = games().find({machineIndex, feature});
    return it == games().end() ? nullptr : &it->second;
}

void clearGames() { games().clear(); }

void registerPickCommand(short requestCmd) { pickCommands().insert(requestCmd); }

bool isPickCommand(short requestCmd) { return pickCommands().count(requestCmd) != 0; }

void registerAllGames() {
    registerMachineFirstGames();
    registerMachineSecondGames();
    registerMachineThirdGames();
    registerMachineFourGames();
}

}  // namespace bonusgames
