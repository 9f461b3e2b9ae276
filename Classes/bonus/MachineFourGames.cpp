/*
 * Registers the fourth machine's three games, each with one factory for a start from a count and
 * one for a start from a CMachine. Both factories of a game return the same shared window, so the
 * setData() call decides what it shows next.
 */
#include "Classes/bonus/BonusGames.h"

#include "Classes/bonus/four/CWinGiantSheep.h"
#include "Classes/bonus/four/CWinOdysseusSweetWine.h"
#include "Classes/bonus/four/CWinScoullarBattle.h"
#include "Classes/machine/CMachine.h"

namespace bonusgames {

namespace {
constexpr int kMachine = 3;
}  // namespace

// The fourth video machine's games: the selector hands on 66 (the battle's
// starting hit points) and 4 (the sheep's picks).
void registerMachineFourGames() {
    // The count is ignored; the window reads what it needs from the machine, or gets null when
    // there is none.
    registerGame(kMachine, 1,
                 {[](int) -> engine::Node* {
                      CWinOdysseusSweetWine* w = CWinOdysseusSweetWine::getSharedPtr();
                      w->setData(nullptr);
                      return w;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinOdysseusSweetWine* w = CWinOdysseusSweetWine::getSharedPtr();
                      w->setData(m);
                      return w;
                  }});
    // A new battle starts with a score of 0, so a count of 66 arrives as setData(0, 66). The
    // second factory passes the machine's total and its remaining number in the same two places.
    registerGame(kMachine, 2,
                 {[](int count) -> engine::Node* {
                      CWinScoullarBattle* w = CWinScoullarBattle::getSharedPtr();
                      w->setData(0, count);
                      return w;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinScoullarBattle* w = CWinScoullarBattle::getSharedPtr();
                      // With a null machine setData() is not called, and the window is returned
                      // with the data it already had.
                      if (m) w->setData(m->getFreeGameTotalScore(), m->getFreeGameSelectNum());
                      return w;
                  }});
    // Works like game 2: a count of 4 becomes setData(0, 4), which is no score yet and four picks.
    registerGame(kMachine, 3,
                 {[](int count) -> engine::Node* {
                      CWinGiantSheep* w = CWinGiantSheep::getSharedPtr();
                      w->setData(0, count);
                      return w;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinGiantSheep* w = CWinGiantSheep::getSharedPtr();
                      if (m) w->setData(m->getFreeGameTotalScore(), m->getFreeGameSelectNum());
                      return w;
                  }});
}

}  // namespace bonusgames
