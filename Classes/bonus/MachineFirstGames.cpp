/*
 * Enters the first machine's bonus games in the table that registerGame() fills. An entry is a
 * pair of factories: the first gets a plain count for a game that begins now, the second gets a
 * CMachine and takes the score and the remaining picks from it. The factories prepare the game's
 * shared window and return it, and leave adding it to the scene to the caller.
 */
#include "Classes/bonus/BonusGames.h"

#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/CWinBanShee.h"
#include "Classes/bonus/CWinCaptainDrinkGame.h"
#include "Classes/bonus/CWinNavyAttackPirate.h"
#include "Classes/bonus/CWinOctopusAttackGame.h"
#include "Classes/bonus/CWinWild.h"
#include "Classes/machine/CMachine.h"

namespace bonusgames {

// The first video machine's bonus games: the captain's drink (1), the
// octopus (2), the banshee (3), the navy attack after them (5), and the
// wild panel of its win presentation.
void registerMachineFirstGames() {
    // Machines are numbered from zero, so the first one is 0.
    constexpr int kMachine = 0;
    // The count is not used by this game. Its window is given the machine itself, and null stands
    // for a start without one.
    registerGame(kMachine, 1,
                 {[](int) -> engine::Node* {
                      CWinCaptainDrinkGame* w = detachedBonus(CWinCaptainDrinkGame::sharedWinCaptainDrink());
                      w->setData(nullptr);
                      return w;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinCaptainDrinkGame* w = detachedBonus(CWinCaptainDrinkGame::sharedWinCaptainDrink());
                      w->setData(m);
                      return w;
                  }});
    // The count is narrowed to a char, so it has to fit one. With no machine the second factory
    // passes 0 for both the score and the picks.
    registerGame(kMachine, 2,
                 {[](int count) -> engine::Node* {
                      CWinOctopusAttackGame* w = detachedBonus(CWinOctopusAttackGame::sharedPtr());
                      w->setCountTime(static_cast<char>(count));
                      return w;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinOctopusAttackGame* w = detachedBonus(CWinOctopusAttackGame::sharedPtr());
                      w->setData(m ? m->getFreeGameTotalScore() : 0,
                                 static_cast<char>(m ? m->getFreeGameSelectNum() : 0));
                      return w;
                  }});
    // Same shape as game 2, with the count used as the number of doors to choose.
    registerGame(kMachine, 3,
                 {[](int count) -> engine::Node* {
                      CWinBanShee* w = detachedBonus(CWinBanShee::sharedPtr());
                      w->setCurSelectDoorTimes(static_cast<char>(count));
                      return w;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinBanShee* w = detachedBonus(CWinBanShee::sharedPtr());
                      w->setData(m ? m->getFreeGameTotalScore() : 0,
                                 static_cast<char>(m ? m->getFreeGameSelectNum() : 0));
                      return w;
                  }});
    // The first factory is null, so this game can only be made from a machine, never from a bare
    // count.
    registerGame(kMachine, 5, {nullptr, [](CMachine* m) -> engine::Node* {
                                   CWinNavyAttackPirate* w = detachedBonus(CWinNavyAttackPirate::sharedPtr());
                                   w->setData(static_cast<char>(m ? m->getBoatmanAttackPirateSelectNum() : 0));
                                   // The whole total when the server sent it; the entry's
                                   // own score (16 bits) from one that did not.
                                   int total = m ? m->getFreeGameTotalScore() : 0;
                                   // A total of 0 with an entry score of 500 gives 500, a total of
                                   // 70000 stays 70000 whatever the entry score is, and with both
                                   // at 0 the window continues from 0.
                                   if (m && total == 0 && m->getBoatmanAttackPirateScore() > 0)
                                       total = m->getBoatmanAttackPirateScore();
                                   w->setContinueData(total);
                                   return w;
                               }});
    // The wild panel is no game with a number, so it is hooked into the win presentation and not
    // registered above.
    CWinWild::registerPanel();
}

}  // namespace bonusgames
