/*
 * Links the reward panels to the rest of the game in both directions. registerPanels() hands the
 * lobby, the top menu and the desktop functions that return a prepared panel for them to show. The
 * receive functions take a server reply, update the player first, and then pass the result on to
 * the panel or menu concerned. A wheel sector reaches the shared wheel only through
 * waitingWheel(), which checks that this wheel is on screen, has the right model and still waits.
 */
#include "Classes/ui/bonus/BonusPanels.h"

#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/bonus/CWinCollectBonusPanel.h"
#include "Classes/ui/bonus/CWinDailyBonusPanel.h"
#include "Classes/ui/bonus/CWinOpenChest.h"
#include "Classes/ui/bonus/CWinTreasureLibrary.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/base/Log.h"

namespace bonuspanels {

namespace {

constexpr int kLuckyChestWindow = 3;  // the activity window type of the lucky chest

// The day is set before the panel is handed back, because enter() marks the seven days from it
// only once.
engine::Node* dailyPanel(int day) {
    CWinDailyBonusPanel* panel = CWinDailyBonusPanel::sharedPtr();
    panel->receiveMsg(static_cast<char>(day));
    return panel;
}

// The model must be in place before the wheel is shown: enter() removes the half of the layout
// that the model does not use.
engine::Node* wheelPanel(int model) {
    CWinCollectBonusPanel* panel = CWinCollectBonusPanel::sharedPtr();
    // A wheel already up keeps its model; it is not shown twice.
    if (!panel->getParent()) panel->setModle(static_cast<COLLECT_BONUS_MODEL>(model));
    return panel;
}

// A wheel reply only counts for the wheel that asked for it and waits:
// one arriving otherwise would make a later opening spin by itself.
CWinCollectBonusPanel* waitingWheel(COLLECT_BONUS_MODEL model) {
    CWinCollectBonusPanel* wheel = CWinCollectBonusPanel::sharedPtr();
    // State 1 lasts from the sent request until a sector or a refusal arrives, so a second reply
    // to the same spin finds no waiting wheel.
    if (!wheel->isRunning() || wheel->getModel() != model || wheel->getWheelState() != 1) return nullptr;
    return wheel;
}

}  // namespace

Hooks& hooks() {
    static Hooks h;
    return h;
}

void registerPanels() {
    LobbyHooks& lobby = CWinGameMain::hooks();
    lobby.dailyBonusPanel = dailyPanel;
    lobby.collectBonusPanel = wheelPanel;
    MenuTopHooks& top = CWinMenuTop::hooks();
    top.dailyBonusPanel = dailyPanel;
    top.collectBonusPanel = wheelPanel;
    top.freeWheelDue = [] { return CPlayer::sharedPlayer()->getIsFreeDailyTurntable(); };
    top.openChestPanel = [] { return CWinOpenChest::sharedPtr(); };
    top.treasureLibraryPanel = [] { return CWinTreasureLibrary::sharedPtr(); };
    // sharedPtr() runs when the window is asked for, not at registration.
    CWinDesktop::setActivityWindow(kLuckyChestWindow, [] { return CWinOpenChest::sharedPtr(); });
}

void receiveChest(CMessage* m) {
    CPlayer* player = CPlayer::sharedPlayer();
    // This reads its fields from the message first; the sector stands behind them, so the order of
    // the reads matters.
    player->parseCollectBonus(m);
    if (player->getCollectCount() == 9) {
        const char sector = m->getChar();
        if (m->isOverrun()) return;
        if (CWinCollectBonusPanel* wheel = waitingWheel(COLLECT_BONUS_CHEST)) wheel->receiveMsg(sector);
        else engine::log("Bonus wheel: a chest wheel result with no wheel waiting, ignored");
    }
    CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
    if (lobby->isRunning()) lobby->updateChestCollectCount();
}

void receiveGemWheel(CMessage* m) {
    CPlayer::sharedPlayer()->parseCollectBonus(m);
    const char sector = m->getChar();
    if (m->isOverrun()) return;
    if (CWinCollectBonusPanel* wheel = waitingWheel(COLLECT_BONUS_GEM)) wheel->receiveMsg(sector);
    else engine::log("Bonus wheel: a gem wheel result with no wheel waiting, ignored");
    CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
    if (lobby->isRunning()) lobby->updateChestCollectCount();
}

void receiveFreeWheel(CMessage* m) {
    const char sector = m->getChar();
    // A message cut short leaves the free wheel on offer and the wheel still waiting.
    if (m->isOverrun()) return;
    // Today's free wheel is spun: it is not offered again.
    CPlayer::sharedPlayer()->setIsFreeDailyTurntable(false);
    if (CWinCollectBonusPanel* wheel = waitingWheel(COLLECT_BONUS_DAILY)) wheel->receiveMsg(sector);
    else engine::log("Bonus wheel: a daily wheel result with no wheel waiting, ignored");
}

void receiveTreasure(CMessage* m) {
    const bool grew = CPlayer::sharedPlayer()->parseTreasureLibraryUpdate(m);
    if (m->isOverrun()) return;
    if (grew) CWinMenuTop::sharedWinMenuTop()->playTreasureEffect();
    // The vault is refreshed on every complete update, while the effect plays only for a grown
    // amount.
    CWinTreasureLibrary::sharedPtr()->updateDisplay();
}

// Command 0 names no particular request, so it goes to both panels. The wheel's own
// requestRefused() ignores the call unless it is waiting for a sector.
void requestRefused(int command) {
    CWinCollectBonusPanel* wheel = CWinCollectBonusPanel::sharedPtr();
    if (wheel->isRunning() && (command == 0 || command == cmd::out::CollectChest || command == cmd::out::GemWheel ||
                               command == cmd::out::FreeWheel))
        wheel->requestRefused();
    CWinOpenChest* chest = CWinOpenChest::sharedPtr();
    if (chest->isRunning() && (command == 0 || command == cmd::out::LuckyChestOpen)) chest->requestRefused();
}

}  // namespace bonuspanels
