/*
 * Ties the feature numbers of one machine to the windows that play them. registerGame gets a pair
 * of callbacks per feature: the first opens a fresh game from a count, the second re-opens a
 * stored game from the CMachine. The windows are shared instances, so a callback gives its window
 * the values of this game before returning it. Without a machine, the resume callbacks use a zero
 * total and starting values.
 */
#include "Classes/bonus/BonusGames.h"

#include "Classes/bonus/second/CWinMermaidGift.h"
#include "Classes/bonus/second/CWinMermaidTreasure.h"
#include "Classes/bonus/second/CWinPrinceWife.h"
#include "Classes/bonus/second/CWinSeaWitchRoom.h"
#include "Classes/machine/CMachine.h"

namespace bonusgames {

// The second video machine's bonus games: 1 the sea witch's room (and her
// wheel), 2 the mermaid's treasure, 3 the prince's wife, 6 the mermaid's
// gift that the treasure and the prince lead to.
void registerMachineSecondGames() {
    // Machines are counted from zero here, so the second one is 1; the third registers as 2.
    constexpr int machine = 1;
    registerGame(machine, 1,
                 {[](int) -> engine::Node* {
                      CWinSeaWitchRoom* room = CWinSeaWitchRoom::sharedWinSeaWitchRoom();
                      // The count is not used: the room starts at total zero, with both lists
                      // empty and the flag false.
                      room->setData(0, {}, {}, false);
                      return room;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinSeaWitchRoom* room = CWinSeaWitchRoom::sharedWinSeaWitchRoom();
                      // With no machine to read, the room gets the same values as a fresh start.
                      if (m)
                          room->setData(m->getFreeGameTotalScore(), m->getCaptainDrinkSelected(),
                                        m->getCaptainDrinkChips(), m->getIsRotateBottle());
                      else
                          room->setData(0, {}, {}, false);
                      return room;
                  }});
    registerGame(machine, 2,
                 {[](int count) -> engine::Node* {
                      CWinMermaidTreasure* treasure = CWinMermaidTreasure::sharedWinMermaidTreasure();
                      treasure->setData(0, static_cast<char>(count));
                      return treasure;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinMermaidTreasure* treasure = CWinMermaidTreasure::sharedWinMermaidTreasure();
                      // A null machine gives total 0 and the window's own kStartPicks.
                      treasure->setData(m ? m->getFreeGameTotalScore() : 0,
                                        static_cast<char>(m ? m->getFreeGameSelectNum() : CWinMermaidTreasure::kStartPicks));
                      return treasure;
                  }});
    registerGame(machine, 3,
                 {[](int count) -> engine::Node* {
                      CWinPrinceWife* prince = CWinPrinceWife::sharedWinPrinceWife();
                      prince->setData(0, static_cast<char>(count));
                      // The window is shared between games, so a fresh one passes an empty list
                      // where the resume callback passes the stored one.
                      prince->setTaken({});
                      return prince;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinPrinceWife* prince = CWinPrinceWife::sharedWinPrinceWife();
                      prince->setData(m ? m->getFreeGameTotalScore() : 0,
                                      static_cast<char>(m ? m->getFreeGameSelectNum() : CWinPrinceWife::kStartPicks));
                      // The cloths lifted before stay lifted.
                      prince->setTaken(m ? m->getCaptainDrinkSelected() : std::vector<uint8_t>());
                      return prince;
                  }});
    // The start callback is null, so this feature has only the resume way in.
    registerGame(machine, 6,
                 {nullptr, [](CMachine* m) -> engine::Node* {
                      CWinMermaidGift* gift = CWinMermaidGift::sharedWinMermaidGift();
                      // The empty vector is spelled out because both arms of ?: need a common
                      // type, which a bare {} cannot give.
                      gift->setData(m ? m->getFreeGameTotalScore() : 0,
                                    m ? m->getMermaidGiftSelected() : std::vector<uint8_t>());
                      return gift;
                  }});
}

}  // namespace bonusgames
