#include "Classes/bonus/BonusFrame.h"

#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/bonus/CWinFireBox.h"
#include "Classes/bonus/CWinOpeningBox.h"
#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/slots/CWinBaseSlot.h"
#include "engine/base/Log.h"

namespace {

constexpr int kSelectorIndex = 0;
constexpr int kFreeSpinIndex = 4;

BALANCE_TYPE balanceTypeFor(int machineIndex) {
    switch (machineIndex) {
    case 1: return BALANCE_MACHINE_SECOND;
    case 2: return BALANCE_MACHINE_THIRD;
    case 3: return BALANCE_MACHINE_FOUR;
    default: return BALANCE_MACHINE_FIRST;
    }
}

// The balance takes its holder away when it closes; a holder of its own
// keeps the node that holds the screen where it is.
void showBalanceOn(engine::Node* parent, BALANCE_TYPE type, int total) {
    auto* holder = new CWinNode();
    holder->autorelease();
    holder->setName("free_game_balance_holder");
    holder->addChild(CFreeGameBalance::create(type, total));
    parent->addChild(holder, 20);
}

}  // namespace

CWinNode* bonusSelectorFor(int machineIndex) {
    switch (machineIndex) {
    case 0: return CWinFireBox::sharedWinFireBox();
    case 1: return CWinMermaidBox::sharedWinMermaidBox();
    case 2: return CWinPoseidonGameSelect::getSharedPtr();
    case 3: return CWinOdysseusBox::sharedWinOdysseusBox();
    default: return nullptr;
    }
}

bool resumeFreeGame(int index, engine::Node* parent) {
    CMachine* machine = CMachineManager::sharedMachineManager()->getMachineByIndex(index);
    if (!machine || !parent || !machine->getIsFreeGame()) return false;
    const int feature = machine->getFreeGameIndex();
    if (feature == kSelectorIndex) {
        CWinNode* selector = bonusSelectorFor(index);
        if (!selector) {
            engine::log("Free game of machine %d: no selector", index);
            return false;
        }
        if (selector->getParent()) selector->removeFromParent();
        parent->addChild(selector);
        return true;
    }
    if (feature == kFreeSpinIndex) {
        if (machine->getIsFreeSpin() && machine->getFreeSpinNum() != 0) return false;
        if (!machine->getIsFreeSpin()) return false;
        // The last free spin was played but its balance never closed: show
        // it now, so the run ends and the server hears 201.
        engine::log("Free game of machine %d: free spins over, balance %d", index, machine->getFreeGameTotalScore());
        showBalanceOn(parent, balanceTypeFor(index), machine->getFreeGameTotalScore());
        return true;
    }
    if (feature > 6) return false;
    engine::log("Free game of machine %d: feature %d has no window here, bonus ends", index, feature);
    showBalanceOn(parent, balanceTypeFor(index), machine->getFreeGameTotalScore());
    return true;
}

void registerBonusFrame() {
    CWinBaseSlot::hooks().freeGameBalance = [](int type, int total) -> engine::Node* {
        return CFreeGameBalance::create(type, total);
    };
}
