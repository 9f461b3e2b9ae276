#include "Classes/bonus/BonusFrame.h"

#include "Classes/bonus/BonusGames.h"
#include "Classes/bonus/BonusPickable.h"
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/bonus/CWinFireBox.h"
#include "Classes/bonus/CWinOpeningBox.h"
#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/machine/CMachine.h"
#include "Classes/slots/CWinBaseSlot.h"
#include "Classes/slots/video/VideoFeature.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/base/Log.h"

namespace {

constexpr int kSelectorFeature = 0;
constexpr int kFreeSpinFeature = 4;
constexpr int kLastFeature = 6;

BALANCE_TYPE balanceTypeFor(int machineIndex) {
    switch (machineIndex) {
    case 1: return BALANCE_MACHINE_SECOND;
    case 2: return BALANCE_MACHINE_THIRD;
    case 3: return BALANCE_MACHINE_FOUR;
    default: return BALANCE_MACHINE_FIRST;
    }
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

engine::Node* openFreeGameWindow(int machineIndex, int feature, CMachine* machine) {
    if (feature == kSelectorFeature) {
        // The pick was answered with free spins before the player left:
        // the screen runs them, the boxes are not offered again.
        if (machine && machine->getIsFreeSpin() && machine->getFreeSpinNum() != 0) return nullptr;
        CWinNode* selector = bonusSelectorFor(machineIndex);
        if (!selector) {
            engine::log("Free game of machine %d: no selector", machineIndex);
            return nullptr;
        }
        // A selector still up from an earlier visit starts over.
        if (selector->getParent()) selector->removeFromParent();
        return selector;
    }
    if (feature < 0 || feature > kLastFeature) return nullptr;
    const int total = machine ? machine->getFreeGameTotalScore() : 0;
    if (feature == kFreeSpinFeature) {
        // Spins left: the screen runs them. None left: the last one was
        // played but its balance never closed (the player left), so the
        // run ends now and the server hears 201.
        if (!machine || !machine->getIsFreeSpin() || machine->getFreeSpinNum() != 0) return nullptr;
        engine::log("Free game of machine %d: free spins over, balance %d", machineIndex, total);
    } else {
        const bonusgames::Game* game = bonusgames::findGame(machineIndex, feature);
        if (game && game->resume) {
            if (engine::Node* window = game->resume(machine)) {
                engine::log("Free game of machine %d: feature %d resumes with %d", machineIndex, feature, total);
                if (window->getParent()) window->removeFromParent();
                return window;
            }
        }
        engine::log("Free game of machine %d: feature %d has no window here, bonus ends with %d", machineIndex,
                    feature, total);
    }
    // The balance takes its holder away when it closes; the holder keeps
    // the node that holds the screen where it is.
    auto* holder = new CWinNode();
    holder->autorelease();
    holder->setName("free_game_balance_holder");
    holder->addChild(CFreeGameBalance::create(balanceTypeFor(machineIndex), total));
    return holder;
}

void registerBonusFrame() {
    bonusgames::registerAllGames();
    CWinBaseSlot::hooks().freeGameBalance = [](int type, int total) -> engine::Node* {
        return CFreeGameBalance::create(type, total);
    };
    videofeature::setOpener(
        [](int machineIndex, int feature, CMachine* machine) { return openFreeGameWindow(machineIndex, feature, machine); });
    // No way back to the lobby while a bonus window is on show: the game
    // would be left half played with the machine's record still at its start.
    CWinMenuTop::hooks().bonusGameOnScreen = [] {
        return findBonusOnShow(CWinDesktop::sharedWinDesktop()->getGameLayer()) != nullptr;
    };
}
