#include "Classes/bonus/BonusGames.h"

#include "Classes/bonus/third/CWinGoddessOrdeal.h"
#include "Classes/bonus/third/CWinGoddessPick.h"
#include "Classes/bonus/third/CWinPoseidonArtifact.h"
#include "Classes/machine/CMachine.h"

namespace bonusgames {

namespace {
constexpr int kMachine = 2;
}  // namespace

// The third video machine's games. Its selector hands on no count: the
// crown and the olive start with their own five picks. Each window keeps
// what setData gives and builds from it when it is added.
void registerMachineThirdGames() {
    Game artifact{[](int) -> engine::Node* {
                      CWinPoseidonArtifact* w = CWinPoseidonArtifact::getSharedPtr();
                      w->setData(nullptr);
                      w->setContinueData(0);
                      return w;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinPoseidonArtifact* w = CWinPoseidonArtifact::getSharedPtr();
                      w->setData(m);
                      return w;
                  }};
    registerGame(kMachine, 1, artifact);
    // Feature 5 re-opens the artifact too.
    registerGame(kMachine, 5, {nullptr, artifact.resume});
    registerGame(kMachine, 2,
                 {[](int) -> engine::Node* {
                      CWinGiantCrown* w = CWinGiantCrown::getSharedPtr();
                      w->setData(0, CWinGoddessPick::kStartPicks);
                      return w;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinGiantCrown* w = CWinGiantCrown::getSharedPtr();
                      if (m) w->setData(m->getFreeGameTotalScore(), m->getFreeGameSelectNum());
                      return w;
                  }});
    registerGame(kMachine, 3,
                 {[](int) -> engine::Node* {
                      CWinGoddessOliver* w = CWinGoddessOliver::getSharedPtr();
                      w->setData(0, CWinGoddessPick::kStartPicks);
                      return w;
                  },
                  [](CMachine* m) -> engine::Node* {
                      CWinGoddessOliver* w = CWinGoddessOliver::getSharedPtr();
                      if (m) w->setData(m->getFreeGameTotalScore(), m->getFreeGameSelectNum());
                      return w;
                  }});
    // The ordeal is reached from the crown or the olive; on re-entry its
    // taken buttons and the total so far come back.
    registerGame(kMachine, 6,
                 {nullptr, [](CMachine* m) -> engine::Node* {
                      CWinGoddessOrdeal* w = CWinGoddessOrdeal::getSharedPtr();
                      w->setData(m ? m->getFreeGameTotalScore() : 0,
                                 m ? m->getMermaidGiftSelected() : std::vector<uint8_t>());
                      return w;
                  }});
}

}  // namespace bonusgames
