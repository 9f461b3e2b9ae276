/*
 * Builds a table from reply command id to handler and runs one entry of it per reply. The
 * constructor fills the table; handleRev shows the record to the observer, finds the row and calls
 * it. A row reads its fields in wire order, since the record has one cursor, or hands the record
 * to a parser; results go into shared singletons, and screens hear of them through events or
 * direct calls. Two rows share the login mark, so a readable player record has to come before the
 * machine list. Refusals and failed requests also post events that release a waiting screen.
 */
#include "Classes/net/CMessageReceive.h"

#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/bonus/BonusGames.h"
#include "Classes/bonus/CBonusSelector.h"
#include "Classes/bonus/CWinBanShee.h"
#include "Classes/bonus/CWinCaptainDrinkGame.h"
#include "Classes/bonus/CWinNavyAttackPirate.h"
#include "Classes/bonus/CWinOctopusAttackGame.h"
#include "Classes/bonus/CWinRotateBottle.h"
#include "Classes/bonus/CWinGameble.h"
#include "Classes/bonus/GUIFacadeThird.h"
#include "Classes/bonus/second/SecondBonusMessages.h"
#include "Classes/bonus/four/FourMachineMessages.h"
#include "Classes/data/CMailManager.h"
#include "Classes/data/CPlayer.h"
#include "Classes/data/CVip.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CommandIds.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/slots/BigWinPanel.h"
#include "Classes/slots/classic/CWinJackpotWinner.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/CWinLoadingPanel.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/ui/bonus/BonusPanels.h"
#include "Classes/ui/bonus/CWinOpenChest.h"
#include "Classes/ui/panels/CWinHallowmasActivityPanel.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"

#include <string>

namespace {

constexpr int kAlertZ = 1000;

// The alert is one shared node, so it must already be detached from its last parent; showAlert
// does that before it gets here.
void placeAlert(engine::Node* parent) {
    parent->addChild(CWinAlertPanel::getSharedPtr(), kAlertZ);
}


}  // namespace

namespace {
CMessageReceive* s_sharedCMessageReceive = nullptr;
}  // namespace

CMessageReceive* CMessageReceive::sharedMessageReceive() {
    if (!s_sharedCMessageReceive) s_sharedCMessageReceive = new CMessageReceive();
    return s_sharedCMessageReceive;
}

// Handlers added with setHandler, the observer and the login mark go with the object. A pointer
// kept from an earlier sharedMessageReceive() call dangles afterwards.
void CMessageReceive::destroyInstance() {
    if (!s_sharedCMessageReceive) return;
    delete s_sharedCMessageReceive;
    s_sharedCMessageReceive = nullptr;
}

// loginFirst matters only when both screens can take the alert: true puts it over the login state,
// false into the desktop's tips layer. With just one available, that one gets it either way. With
// neither, the alert stays detached and a log line is all that is left.
void CMessageReceive::showAlert(int type, const char* text, bool loginFirst) {
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    alert->removeFromParent();
    // A null text leaves the panel's text untouched; the Tip row passes null.
    if (text) alert->setString(text);
    alert->setType(static_cast<ALERT_TYPE>(type));
    CStateLogin* login = CStateLogin::sharedStateLogin();
    bool loginRunning = login->isRunning();
    CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
    // A running desktop without a tips layer counts as not running, so the alert falls through to
    // the login state or the log.
    bool desktopRunning = desktop->isRunning() && desktop->getTipsLayer();
    if (loginFirst && loginRunning) {
        placeAlert(login);
    } else if (desktopRunning) {
        desktop->addTipsChild(alert);
    } else if (loginRunning) {
        placeAlert(login);
    } else {
        engine::log("Alert %d: no screen to show it on", type);
    }
}

CMessageReceive::CMessageReceive() {
    // Login: the player record, then the channel's time-out in seconds, and
    // the way that succeeded becomes the saved one.
    m_rows[cmd::in::PlayerRecord] = [this](CMessage* m) {
        CMailManager::sharedPtr()->clear();   // the new login's list follows
        CPlayer::sharedPlayer()->parse(m);
        const short timeout = m->getShort();
        // One check after the last read covers the record and the time-out together, because a
        // read past the end marks the whole record. Without it a cut-off reply could set the
        // time-out to 0 and save the login type as if the login had worked.
        if (m->isOverrun()) {
            engine::log("Login reply 101 could not be read: not logged in");
            m_loginRecordRead = false;
            return;
        }
        CHttpManager::sharedHttpManager()->setTimeout(timeout);
        m_loginRecordRead = true;
        CStateLogin::sharedStateLogin()->saveLoginType();
    };
    m_rows[cmd::in::MachineList] = [this](CMessage* m) {
        // A list that comes before the player record, or after an unreadable one, is not parsed
        // and does not change the state.
        if (!m_loginRecordRead) {
            // Playing with an empty player record would show and send
            // nonsense (player id 0): the login failed.
            engine::log("Machine list without a player record: login failed");
            showAlert(ALERT_CONNECT, kLoginFailedText, true);
            return;
        }
        CMachineManager::sharedMachineManager()->parseMachineList(m);
        // The list is parsed before the switch, so the play state starts with its machines in
        // place.
        CState::switchState(STATE_PLAY);
    };
    m_rows[cmd::in::UnlockOffer] = [](CMessage* m) {
        int type = m->getChar();
        int index = m->getChar();
        int cost = m->getShort();
        engine::log("Machine unlock offer: type %d index %d cost %d", type, index, cost);
        // The selection is answered: the lobby's waiting veil goes.
        CWinLoadingPanel::getSharedPtr()->removeFromParent();
    };
    m_rows[cmd::in::MachineUnlocked] = [](CMessage* m) { CMachineManager::sharedMachineManager()->parseMachineUnlock(m); };
    // The server forces a fresh login: back through the directory.
    m_rows[cmd::in::ForceRelogin] = [](CMessage*) { CState::switchState(STATE_START); };
    m_rows[cmd::in::Coins] = [](CMessage* m) {
        CPlayer::sharedPlayer()->setGold(m->getInt());
        engine::EventBus::getInstance().post("update_gold_event");
    };
    m_rows[cmd::in::Gems] = [](CMessage* m) {
        CPlayer::sharedPlayer()->setGem(m->getInt());
        engine::EventBus::getInstance().post("update_gem_event");
    };
    m_rows[cmd::in::LevelExp] = [](CMessage* m) {
        CPlayer* player = CPlayer::sharedPlayer();
        short level = m->getShort();
        player->setCurrentExp(m->getInt());
        player->setTotalExp(m->getInt());
        // The reward follows the two experience values and is read only when the level rises. With
        // the player at 9 and a reply of 10, setLevel(10) runs and 10 / 10 gives machine position
        // 1; a reply of 9 just updates the experience.
        if (level > player->getLevel()) {
            int reward = m->getInt();
            player->setLevel(level);
            engine::log("Level up to %d, reward %d", level, reward);
            if (level % 10 == 0) {
                CMachineManager* machines = CMachineManager::sharedMachineManager();
                int position = level / 10;
                // Only a machine in the list can be announced.
                if (position < static_cast<int>(machines->getMachineList().size())) {
                    CMachine* machine = machines->getMachineByIndex(position);
                    if (machine && !machine->getIsActived() && machines->listener().levelUpUnlock) {
                        machines->listener().levelUpUnlock(position);
                    }
                } else {
                    engine::log("Level %d: no machine %d to announce", level, position);
                }
            }
            if (level == 3 || level == 7 || level == 10) appsFlySDK::levelUp(level);
        }
        engine::EventBus::getInstance().post("update_level_exp_event");
    };
    m_rows[cmd::in::BetLadder] = [](CMessage* m) {
        CPlayer* player = CPlayer::sharedPlayer();
        size_t before = player->getTotalBet().size();
        player->parseTotalBet(m);
        // Only a longer ladder is announced: going from 5 bets to 6 posts the event, while a reply
        // that leaves 6 at 6 stays silent.
        if (player->getTotalBet().size() > before) {
            engine::EventBus::getInstance().post("update_total_bet_event");
        }
    };
    m_rows[cmd::in::MachineState] = [](CMessage* m) { CMachineManager::sharedMachineManager()->parseMachineState(m); };
    m_rows[cmd::in::Tip] = [](CMessage* m) {
        // The text is read and dropped: the null below keeps the panel's own text, while the read
        // still lets handleRev notice a payload that is too short.
        m->getString();
        showAlert(ALERT_TIPS, nullptr, false);
        // A refused guess or retry gets no result: the gamble must not wait for one.
        engine::EventBus::getInstance().post(CWinGameble::kFailedEvent, engine::Integer::create(0));
        // 0 is passed because the reply does not say which request was refused; the transport row
        // passes the real id.
        bonuspanels::requestRefused(0);
        // A refused bonus pick: the board that waits lets the player pick again.
        engine::EventBus::getInstance().post(bonusgames::kPickFailedEvent, engine::Integer::create(0));
    };
    m_rows[cmd::in::Refusal] = [](CMessage* m) {
        std::string text = m->getString();
        showAlert(ALERT_VERSION, text.c_str(), true);
        engine::EventBus::getInstance().post(CWinGameble::kFailedEvent, engine::Integer::create(0));
        bonuspanels::requestRefused(0);
        // A refused bonus pick: the board that waits lets the player pick again.
        engine::EventBus::getInstance().post(bonusgames::kPickFailedEvent, engine::Integer::create(0));
    };
    // Sorts the failure by the request that got no answer. For failed = 12 the spin event is
    // posted, for 13 the selector's event and for 301 the gamble's, the last two carrying the id.
    // Whatever the id, the alert is requested and the bonus panels are told.
    m_rows[cmd::in::TransportFailure] = [](CMessage* m) {
        int code = m->getInt();
        int failed = m->getInt();  // the request that got no answer
        std::string text = "error code=" + std::to_string(code) + " cmdId=" + std::to_string(failed);
        showAlert(ALERT_CONNECT, text.c_str(), false);
        // A spin that failed gets no answer: the slot screen must stop waiting.
        if (failed == cmd::out::VideoSpin || failed == cmd::out::ClassicSpin) {
            engine::EventBus::getInstance().post("spin_failed_event");
        }
        // A bonus pick that failed: its selector lets the player pick again.
        if (failed == cmd::out::FireBoxPick || failed == cmd::out::MermaidBoxPick ||
            failed == cmd::out::PoseidonSelectPick || failed == cmd::out::OdysseusBoxPick ||
            bonusgames::isPickCommand(static_cast<short>(failed)))
            engine::EventBus::getInstance().post(CBonusSelector::kPickFailedEvent, engine::Integer::create(failed));
        if (failed == cmd::out::GambleGuess || failed == cmd::out::GambleRetry)
            engine::EventBus::getInstance().post(CWinGameble::kFailedEvent, engine::Integer::create(failed));
        bonuspanels::requestRefused(failed);
    };
    // The gamble's result: the stake and the card go into the machine record
    // before the window shows them.
    m_rows[cmd::in::GambleResult] = [](CMessage* m) {
        const int stake = m->getInt();
        const char card = m->getChar();
        const bool lost = m->getBool();
        const bool offered = m->getBool();
        const int price = m->getInt();
        // Tested before anything is stored: a short reply leaves the machine's score and gamble
        // list as they were and posts the failure event instead.
        if (m->isOverrun()) {
            engine::log("Gamble result too short");
            engine::EventBus::getInstance().post(CWinGameble::kFailedEvent, engine::Integer::create(0));
            return;
        }
        if (CMachine* machine = CMachineManager::sharedMachineManager()->getCurrentMachine()) {
            machine->setTotalScore(stake);
            machine->addGamble(static_cast<uint8_t>(card));
        }
        CWinGameble::sharedWinGameble()->DisplayCurSelectCard(card, lost, offered, price);
    };
    m_rows[cmd::in::GambleRetry] = [](CMessage* m) {
        const char result = m->getChar();
        // A reply without its byte is passed on as result 0 rather than dropped, so the window
        // still gets an answer.
        CWinGameble::sharedWinGameble()->receiveBuyYouLost(m->isOverrun() ? 0 : result);
    };
    // Answers to the selectors' picks of video machines 0, 1 and 3: kind 4
    // puts the machine in free spins with the count; other kinds change
    // nothing.
    for (const auto& row : {std::pair<short, int>{cmd::in::FireBoxPick, 0}, {cmd::in::MermaidBoxPick, 1},
                            {cmd::in::OdysseusBoxPick, 3}}) {
        // Copied out of the loop's row and captured by value, because the initializer list is gone
        // when the constructor ends while the handler lives on in the table.
        const int position = row.second;
        m_rows[row.first] = [position](CMessage* m) {
            // The first byte is skipped just to bring the cursor to the kind. A reply 20 with kind
            // 4 and count 10 puts machine 1 in free-spin mode with 10 spins.
            m->getChar();
            const int kind = m->getChar();
            const int count = m->getChar();
            // The overrun test keeps a reply that ends right after kind 4 from starting a run of 0
            // free spins.
            if (m->isOverrun() || kind != CBonusSelector::kFreeSpinKind) return;
            CMachine* machine = CMachineManager::sharedMachineManager()->getMachineByIndex(position);
            if (!machine) return;
            machine->setIsFreeSpin(true);
            machine->setFreeSpinNum(static_cast<uint8_t>(count));
        };
    }
    // From here on many rows hand the whole record to a parser that reads the fields itself. These
    // five are stored directly, without a lambda around them.
    m_rows[cmd::in::SeaWitchRoom] = parseSeaWitchRoomMsg;
    m_rows[cmd::in::MermaidTreasure] = parseMermaidTreasureMsg;
    m_rows[cmd::in::WitchMagic] = parseWitchMagicMsg;
    m_rows[cmd::in::MermaidGift] = parseMermaidGiftMsg;
    m_rows[cmd::in::PrinceWife] = parsePrinceWifeMsg;
    m_rows[cmd::in::PoseidonSelectPick] = [](CMessage* m) { parsePoseidonGameSelectMsg(m); };
    // The third and fourth machines' mini-games.
    m_rows[cmd::in::PoseidonArtifact] = [](CMessage* m) { parsePoseidonArtifactMsg(m); };
    m_rows[cmd::in::GoldChariot] = [](CMessage* m) { parsegoldChariotMsg(m); };
    m_rows[cmd::in::GoddessOlive] = [](CMessage* m) { GUIFacadeThirdHanlder::parseGoddessOliverMsg(m); };
    m_rows[cmd::in::GiantCrown] = [](CMessage* m) { GUIFacadeThirdHanlder::parseGiantCrownMsg(m); };
    m_rows[cmd::in::GoddessOrdeal] = [](CMessage* m) { GUIFacadeThirdHanlder::parseGoddessOrdealMsg(m); };
    m_rows[cmd::in::GoddessOrdealBet] = [](CMessage* m) { GUIFacadeThirdHanlder::parseBetValueMsg(m); };
    m_rows[cmd::in::SweetWine] = [](CMessage* m) { parseSweetWineMsg(m); };
    m_rows[cmd::in::GiantSheep] = [](CMessage* m) { parseGiantSheepMsg(m); };
    m_rows[cmd::in::ScoullarBattle] = [](CMessage* m) { parseScoullarBattleMsg(m); };
    // The first video machine's mini-games: a short reply is a pick that
    // got no usable answer, so the board is live again.
    auto shortReply = [](short request) {
        // The request id travels with the event. The rows capture this lambda by copy, since it is
        // a local of the constructor and they outlive it.
        engine::log("Bonus reply %d too short", request);
        engine::EventBus::getInstance().post(bonusgames::kPickFailedEvent, engine::Integer::create(request));
    };
    m_rows[cmd::in::CaptainDrink] = [shortReply](CMessage* m) {
        // Each field goes into its own local in wire order. Calling the getters as arguments of
        // receiveMessage would leave the order of the reads to the compiler, and bytes could end
        // up in the wrong fields. The next four rows follow the same pattern, each with its own
        // layout.
        const char cannon = m->getChar();
        const char kind = m->getChar();
        const int pickWin = m->getInt();
        const int total = m->getInt();
        if (m->isOverrun()) return shortReply(cmd::out::CaptainDrink);
        CWinCaptainDrinkGame::sharedWinCaptainDrink()->receiveMessage(cannon, kind, pickWin, total);
    };
    m_rows[cmd::in::RotateBottle] = [shortReply](CMessage* m) {
        const char stop = m->getChar();
        const char label = m->getChar();
        const short bet = m->getShort();
        const int total = m->getInt();
        if (m->isOverrun()) return shortReply(cmd::out::RotateBottle);
        CWinRotateBottle::sharedPtr()->receiveMsg(stop, label, bet, total);
    };
    m_rows[cmd::in::OctopusAttack] = [shortReply](CMessage* m) {
        const char captive = m->getChar();
        const char kind = m->getChar();
        const int pickWin = m->getInt();
        const char left = m->getChar();
        const int total = m->getInt();
        if (m->isOverrun()) return shortReply(cmd::out::OctopusAttack);
        CWinOctopusAttackGame::sharedPtr()->receiveMessage(captive, kind, pickWin, left, total);
    };
    m_rows[cmd::in::NavyAttack] = [shortReply](CMessage* m) {
        const char point = m->getChar();
        const char multiplier = m->getChar();
        const int pickWin = m->getInt();
        const char selectNum = m->getChar();
        const int total = m->getInt();
        if (m->isOverrun()) return shortReply(cmd::out::NavyAttack);
        CWinNavyAttackPirate::sharedPtr()->receiveMessage(point, multiplier, pickWin, selectNum, total);
    };
    m_rows[cmd::in::Banshee] = [shortReply](CMessage* m) {
        const char door = m->getChar();
        const char kind = m->getChar();
        const int pickWin = m->getInt();
        const char left = m->getChar();
        const int total = m->getInt();
        if (m->isOverrun()) return shortReply(cmd::out::Banshee);
        CWinBanShee::sharedPtr()->receiveMessage(door, kind, pickWin, left, total);
    };
    m_rows[cmd::in::BigWinShare] = [](CMessage* m) { BigWinPanel::sharedBigWinPanel()->parseShareMsg(m); };
    m_rows[cmd::in::SignUp] = [](CMessage* m) { CStateLogin::sharedStateLogin()->parseZarqoSignUp(m); };
    m_rows[cmd::in::AccountLogin] = [](CMessage* m) { CStateLogin::sharedStateLogin()->parseZarqoLogin(m); };
    m_rows[cmd::in::VideoSelected] = [](CMessage* m) { CMachineManager::sharedMachineManager()->parseSelectMachineMessage(m); };
    m_rows[cmd::in::ClassicSelected] = [](CMessage* m) { CMachineManager::sharedMachineManager()->parseSelectClassicMessage(m); };
    m_rows[cmd::in::LobbyJackpots] = [](CMessage* m) { CMachineManager::sharedMachineManager()->parseJackpotLobby(m); };
    m_rows[cmd::in::ClassicJackpots] = [](CMessage* m) { CMachineManager::sharedMachineManager()->parseJackpotClassic(m); };
    m_rows[cmd::in::JackpotWinner] = [](CMessage* m) { CWinJackpotWinner::getSharedPtr()->parseMessage(m); };
    m_rows[cmd::in::SeasonalCount] = [](CMessage* m) {
        const int pumpkins = m->getInt();
        // Returning here keeps the old count; otherwise a reply without its four bytes would set
        // it to 0 in both the player and the panel.
        if (m->isOverrun()) return;
        CPlayer::sharedPlayer()->setPumpkinNum(pumpkins);
        CWinHallowmasActivityPanel::getSharedPtr()->updateNum(pumpkins);
    };
    m_rows[cmd::in::VideoSpin] = [](CMessage* m) { CMachineManager::sharedMachineManager()->parseSpinMessage(m); };
    m_rows[cmd::in::ClassicSpin] = [](CMessage* m) { CMachineManager::sharedMachineManager()->parseSpinClassicMessage(m); };
    m_rows[cmd::in::MailList] = [](CMessage* m) { CMailManager::sharedPtr()->parseList(m); };
    m_rows[cmd::in::MailCollected] = [](CMessage* m) { CMailManager::sharedPtr()->parseReceive(m); };
    m_rows[cmd::in::MailRead] = [](CMessage* m) { CMailManager::sharedPtr()->parseRead(m); };
    m_rows[cmd::in::NewMail] = [](CMessage* m) { CMailManager::sharedPtr()->parseMail(m); };
    // The free rewards (Classes/ui/bonus).
    m_rows[cmd::in::CollectChest] = [](CMessage* m) { bonuspanels::receiveChest(m); };
    m_rows[cmd::in::GemWheel] = [](CMessage* m) { bonuspanels::receiveGemWheel(m); };
    m_rows[cmd::in::FreeWheel] = [](CMessage* m) { bonuspanels::receiveFreeWheel(m); };
    m_rows[cmd::in::DailyBonus] = [](CMessage* m) {
        CPlayer* player = CPlayer::sharedPlayer();
        player->parseDailyBonus(m);
        // A new day while the lobby is on screen: no lobby button will be
        // tapped, so the lobby queues the panels as on entry.
        CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
        // The state is tested after the parse, so it is the value this reply left. Away from the
        // lobby it stays as parsed and nothing is rebuilt.
        if (player->getDailyBonusState() == 0 && desktop->isRunning() &&
            desktop->getCurrentWinNodeType() == CWinDesktop::NODE_LOBBY) {
            // Moved to 1 before the rebuild, so anything changeGame(0) reads already finds the new
            // state.
            player->setDailyBonusState(1);
            desktop->changeGame(0);
        }
    };
    m_rows[cmd::in::LuckyChestOpen] = [](CMessage* m) { CWinOpenChest::sharedPtr()->parseMessage(m); };
    m_rows[cmd::in::LuckyChestRank] = [](CMessage* m) { CWinOpenChest::sharedPtr()->parseRankMessage(m); };
    m_rows[cmd::in::TreasureInit] = [](CMessage* m) { CPlayer::sharedPlayer()->parseTreasureLibraryInit(m); };
    m_rows[cmd::in::TreasureUpdate] = [](CMessage* m) { bonuspanels::receiveTreasure(m); };
    addVipAndActivityRows();
}

namespace {

// Activity entries appear or go at once: a lobby on screen is rebuilt.
void refreshLobby() {
    // On any other screen this does nothing; the row has already handed the new data to CPlayer.
    CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
    if (desktop->isRunning() && desktop->getCurrentWinNodeType() == CWinDesktop::NODE_LOBBY)
        desktop->changeGame(0);
}

// A tapped activity page: its window, or for a type without one here the
// machine a kind-2 activity features (the server answers the selection with
// the machine or its unlock offer), else its text and time left.
void openActivity(const ActivityData& a) {
    if (CWinDesktop::sharedWinDesktop()->openFunction(a.getWindowType())) return;
    // Only indexes 0 to 3 and machine kinds up to 1 are accepted. Kind 1 with index 3 sends
    // SelectClassic (1001) for machine 3; index 4, or a lobby that is not running, falls through
    // to the text alert.
    if (a.getDetailKind() == 2 && a.getMachineIndex() >= 0 && a.getMachineIndex() <= 3 && a.getMachineKind() <= 1) {
        CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
        if (lobby->isRunning()) {
            lobby->sendSelectMachine(a.getMachineKind() == 0 ? cmd::out::SelectVideo : cmd::out::SelectClassic,
                                     static_cast<char>(a.getMachineIndex()));
            return;
        }
    }
    engine::log("Activity %d: window type %d opens nothing here; its text is shown", a.getId(), a.getWindowType());
    CMessageReceive::showAlert(ALERT_TEXT, CMessageReceive::activityText(a).c_str(), false);
}

}  // namespace

// The time is added only for a running activity whose detail kind is not 0. An empty text with
// kind 0 gives just "This event is on now"; "Double coins" with kind 1 while running gives "Double
// coins - ends in " and the formatted time.
std::string CMessageReceive::activityText(const ActivityData& a) {
    std::string text = a.getText().empty() ? "This event is on now" : a.getText();
    if (a.getDetailKind() != 0 && a.getRunning()) {
        std::string left;
        CGameCommon::sharedGameCommon()->intToTimeString(static_cast<int>(a.getActivityTime()), &left);
        text += " - ends in " + left;
    }
    return text;
}

// The singletons are looked up per reply: tests make them afresh.
void CMessageReceive::addVipAndActivityRows() {
    m_rows[cmd::in::VipBase] = [](CMessage* m) { CVip::sharedVip()->parseVipBaseMsg(m); };
    m_rows[cmd::in::VipLevelUp] = [](CMessage* m) {
        CVip::sharedVip()->parseVipLevelUpMsg(m);
        // The level is read from the player after the parse, so the effect plays for the level as
        // the parse left it.
        CWinDesktop::sharedWinDesktop()->playVipUpgradeEffect(CPlayer::sharedPlayer()->getVipLevel());
    };
    m_rows[cmd::in::VipList] = [](CMessage* m) { CVip::sharedVip()->parseGetVipListMsg(m); };
    m_rows[cmd::in::VipDailyReward] = [](CMessage* m) { CVip::sharedVip()->parseGetDailyRewardMsg(m); };
    m_rows[cmd::in::VipLevelUpReward] = [](CMessage* m) { CVip::sharedVip()->parseGetVipLevelUpRewardMsg(m); };
    m_rows[cmd::in::VipDotChange] = [](CMessage* m) { CVip::sharedVip()->parseVipDotChangeMsg(m); };
    // Parse first, rebuild second: the rebuilt lobby has to see the new activities. The next three
    // rows keep the same order.
    m_rows[cmd::in::ActivityData] = [](CMessage* m) { CPlayer::sharedPlayer()->parseActivityData(m); refreshLobby(); };
    m_rows[cmd::in::ActivityList] = [](CMessage* m) { CPlayer::sharedPlayer()->parseActivityList(m); refreshLobby(); };
    m_rows[cmd::in::ActivityOver] = [](CMessage* m) { CPlayer::sharedPlayer()->parseActivityOver(m); refreshLobby(); };
    m_rows[cmd::in::ActivityAdded] = [](CMessage* m) { CPlayer::sharedPlayer()->parseActivityAdd(m); refreshLobby(); };
    m_rows[cmd::in::ActivityDetail] = [](CMessage* m) {
        if (ActivityData* a = CPlayer::sharedPlayer()->parseActivityDetail(m)) openActivity(*a);
    };
    m_rows[cmd::in::BoostData] = [](CMessage* m) {
        CPlayer::sharedPlayer()->parseBoostData(m);
        engine::EventBus::getInstance().post("update_boost_event");
    };
}

void CMessageReceive::handleRev(CMessage* message) {
    if (!message) return;
    engine::log("Receive msg : %d", message->getCmdId());
    // Called before the row, so no handler has moved the cursor yet; it also sees replies whose id
    // has no row.
    if (m_observer) m_observer(*message);
    // Uses find because operator[] would add an empty row for each unknown id. An empty handler is
    // skipped too, as calling one would throw.
    auto row = m_rows.find(message->getCmdId());
    if (row == m_rows.end() || !row->second) return;
    // A running row must not replace its own entry through setHandler or call destroyInstance:
    // either would destroy the callable while it executes.
    row->second(message);
    // Comes after the row has acted, so it can only report. A row that must not use missing values
    // has to test the mark itself before storing them.
    if (message->isOverrun()) {
        engine::log("Receive msg %d: payload shorter than its reader", message->getCmdId());
    }
}

void CMessageReceive::setHandler(short cmdId, Handler handler) {
    // Inserts or replaces without a warning, so the last caller wins. Setting an empty handler
    // switches an id off: handleRev skips it and hasHandler returns false.
    m_rows[cmdId] = std::move(handler);
}

bool CMessageReceive::hasHandler(short cmdId) const {
    auto row = m_rows.find(cmdId);
    return row != m_rows.end() && row->second;
}
