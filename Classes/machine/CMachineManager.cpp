/*
 * Keeps the shared catalogue of machine records, routes server messages into them and tells
 * listeners and screens what changed. A machine list fills the video records and resets the
 * classic ones, a select message then sets the current machine, and spin requests, spin answers
 * and menu positions all depend on that choice. Current values 0 to 3 mean a video machine and 5
 * to 8 a classic one, stored as 5 plus its own index. A spin answer is parsed into its record
 * before the registered screen starts its reels, so the screen finds the new result there.
 */
#include "Classes/machine/CMachineManager.h"

#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "engine/base/Log.h"

namespace {
CMachineManager* s_sharedCMachineManager = nullptr;
}  // namespace

CMachineManager* CMachineManager::sharedMachineManager() {
    // Created on first use, so the classic records exist as soon as anyone holds the manager.
    if (!s_sharedCMachineManager) s_sharedCMachineManager = new CMachineManager();
    return s_sharedCMachineManager;
}

void CMachineManager::destroyInstance() {
    if (!s_sharedCMachineManager) return;
    // The records are owned by the manager and go with it, so machine pointers handed out earlier
    // must not be used after this.
    delete s_sharedCMachineManager;
    s_sharedCMachineManager = nullptr;
}

CMachineManager::CMachineManager() {
    // The classic records are made once and keep their addresses. Each needs its index from the
    // start, because parseClassic picks its layout by it.
    for (int i = 0; i < kClassicCount; ++i) {
        m_classics.push_back(std::make_unique<CMachine>());
        m_classics.back()->setIndex(static_cast<uint8_t>(i));
    }
}

std::vector<CMachine*> CMachineManager::getMachineList() const {
    std::vector<CMachine*> out;
    // Stops at the current list's length, not at the number of records held, so leftovers from a
    // longer list stay hidden. The pointers remain owned by the manager.
    for (size_t i = 0; i < m_machineCount; ++i) out.push_back(m_machines[i].get());
    return out;
}

CMachine* CMachineManager::getMachineByIndex(int index) const {
    // Checked before the range test, so 5 gives the first classic record however long the video
    // list is.
    if (index == kFirstClassicIndex) return m_classics[0].get();
    if (index < 0 || static_cast<size_t>(index) >= m_machineCount) {
        engine::log("CMachineManager: no video machine %d", index);
        return nullptr;
    }
    return m_machines[static_cast<size_t>(index)].get();
}

CMachine* CMachineManager::getClassicByIndex(int index) const {
    if (index < 0 || index >= kClassicCount) {
        engine::log("CMachineManager: no classic machine %d", index);
        return nullptr;
    }
    return m_classics[static_cast<size_t>(index)].get();
}

CMachine* CMachineManager::getCurrentMachine() const {
    // Undoes the offset added by parseSelectClassicMessage: a current value of 7 is classic record
    // 2.
    if (m_currentMachine >= kFirstClassicIndex && m_currentMachine < kFirstClassicIndex + kClassicCount) {
        return getClassicByIndex(m_currentMachine - kFirstClassicIndex);
    }
    return getMachineByIndex(m_currentMachine);
}

bool CMachineManager::getIsMachineUnlockByTypeAndIndex(int type, int index) const {
    int level = CPlayer::sharedPlayer()->getLevel();
    if (type == MACHINE_VIDEO) {
        if (index < 0) return false;
        bool flag = static_cast<size_t>(index) < m_machineCount &&
                    m_machines[static_cast<size_t>(index)]->getIsActived();
        // Either the server's flag or the player's level opens a machine. Index 3 needs level 30
        // without the flag, and the level rule also applies to an index beyond the current list.
        return flag || level >= 10 * index;
    }
    if (type == MACHINE_CLASSIC) {
        static constexpr int kOpenLevel[] = {10, 15, 20};
        if (index < 0 || index >= kClassicCount) return false;
        if (m_classicUnlock[static_cast<size_t>(index)]) return true;
        // Only the first three classic machines have an opening level; index 3 opens through its
        // flag alone.
        return index < 3 && level >= kOpenLevel[index];
    }
    return false;
}

int CMachineManager::getJackpotByClassicAndIndex(int classic, int betIndex) const {
    if (classic < 0 || classic >= kClassicCount || betIndex < 0 || betIndex >= kJackpotLevels) {
        return 0;
    }
    return m_jackpots[static_cast<size_t>(classic)][static_cast<size_t>(betIndex)];
}

int CMachineManager::highestVideoBetColumn() const {
    // The last column of the player's bet list: 11 bets give column 10. An empty list gives -1,
    // which the jackpot lookup answers with 0.
    return static_cast<int>(CPlayer::sharedPlayer()->getTotalBet().size()) - 1;
}

int CMachineManager::getJackpotMaxByClassic(int classic) const {
    return getJackpotByClassicAndIndex(classic, highestVideoBetColumn());
}

engine::Vec2 CMachineManager::getSpinBtnPosition() const {
    // The position comes from the callback a screen supplies. With no callback, or with a classic
    // machine current, the result is a default Vec2.
    if (m_currentMachine < 0 || m_currentMachine > 3 || !m_positionQuery) return engine::Vec2();
    return m_positionQuery(0);
}

engine::Vec2 CMachineManager::getAutoBtnPosition() const {
    if (m_currentMachine < 0 || m_currentMachine > 3 || !m_positionQuery) return engine::Vec2();
    return m_positionQuery(1);
}

engine::Vec2 CMachineManager::getGambleBtnPosition() const {
    if (m_currentMachine < 0 || m_currentMachine > 3 || !m_positionQuery) return engine::Vec2();
    return m_positionQuery(2);
}

engine::Vec2 CMachineManager::getAddBetBtnPosition() const {
    if (m_currentMachine < 0 || m_currentMachine > 3 || !m_positionQuery) return engine::Vec2();
    return m_positionQuery(3);
}

engine::Rect CMachineManager::getYouWinRect() const {
    return engine::Rect();
}

void CMachineManager::parseMachineList(CMessage* m) {
    size_t n = m->getChar();
    for (size_t i = 0; i < n && !m->isOverrun(); ++i) {
        // Records are added only when the list outgrows them; existing ones are overwritten in
        // place, which keeps pointers to them valid.
        if (i >= m_machines.size()) m_machines.push_back(std::make_unique<CMachine>());
        *m_machines[i] = CMachine();
        m_machines[i]->parseInit(m);
    }
    // A list of 3 after one of 5 sets the count to 3 and keeps the other two records aside. Taking
    // the minimum also keeps the count within the records held when the payload ends early.
    m_machineCount = std::min(n, m_machines.size());
    // The value is not kept, but it must be read to bring the cursor to the unlock flags.
    m->getShort();
    for (int c = 0; c < kClassicCount; ++c) m_classicUnlock[static_cast<size_t>(c)] = m->getBool();
    // A newer server follows with each video entry's bonus progress.
    for (size_t i = 0; i < m_machineCount && m->getRemaining() > 0 && !m->isOverrun(); ++i)
        m_machines[i]->parseProgress(m);
    for (int c = 0; c < kClassicCount; ++c) {
        *m_classics[static_cast<size_t>(c)] = CMachine();
        // The reset above set the index back to 0, so it has to be restored. The unlock flags live
        // in the manager and are not affected by this reset.
        m_classics[static_cast<size_t>(c)]->setIndex(static_cast<uint8_t>(c));
    }
}

void CMachineManager::parseSelectMachineMessage(CMessage* m) {
    int index = m->getChar();
    if (static_cast<size_t>(index) < m_machineCount) {
        m_machines[static_cast<size_t>(index)]->setIndex(static_cast<uint8_t>(index));
    } else {
        engine::log("CMachineManager: selected machine %d is not in the list", index);
    }
    // Only 0 to 3 become current. A higher index still reaches the listener, while the current
    // machine stays what it was.
    if (index <= 3) m_currentMachine = index;
    if (m_listener.receiveEnterMachine) m_listener.receiveEnterMachine(index);
}

void CMachineManager::parseSelectClassicMessage(CMessage* m) {
    int index = m->getChar();
    if (index >= kClassicCount) {
        engine::log("CMachineManager: selected classic machine %d is not in the list", index);
        return;
    }
    m_classics[static_cast<size_t>(index)]->setIndex(static_cast<uint8_t>(index));
    m_currentClassic = index;
    // Both values are needed: m_currentClassic addresses the classic records and jackpots, while
    // the offset value tells the rest of the class that a classic machine is current.
    m_currentMachine = kFirstClassicIndex + index;
    if (m_listener.receiveEnterClassic) m_listener.receiveEnterClassic(index);
}

void CMachineManager::parseMachineState(CMessage* m) {
    int index = m->getChar();
    bool pending = m->getBool();
    if (static_cast<size_t>(index) >= m_machineCount) {
        engine::log("CMachineManager: state for machine %d, not in the list", index);
        return;
    }
    // Changes the pending flag alone; the feature number and resume fields stay as last parsed.
    m_machines[static_cast<size_t>(index)]->setIsFreeGame(pending);
}

void CMachineManager::parseJackpotLobby(CMessage* m) {
    int n = m->getChar();
    // The lobby message has one value per classic machine, and all of them go into this single
    // column, the one getJackpotMaxByClassic reads.
    int column = highestVideoBetColumn();
    for (int k = 0; k < n && !m->isOverrun(); ++k) {
        int value = m->getInt();
        if (k >= kClassicCount || column < 0 || column >= kJackpotLevels) {
            engine::log("CMachineManager: lobby jackpot %d (bet column %d) outside the table", k,
                        column);
            // Goes on instead of returning, so the remaining values are still read from the
            // message.
            continue;
        }
        m_jackpots[static_cast<size_t>(k)][static_cast<size_t>(column)] = value;
    }
}

void CMachineManager::parseJackpotClassic(CMessage* m) {
    int n = m->getChar();
    for (int k = 0; k < n && !m->isOverrun(); ++k) {
        int value = m->getInt();
        // Here the values run across bet levels of one machine, the reverse of the lobby message,
        // so a classic selection must come first to fill the right row.
        if (k >= kJackpotLevels || m_currentClassic < 0 || m_currentClassic >= kClassicCount) {
            engine::log("CMachineManager: classic jackpot %d outside the table", k);
            continue;
        }
        m_jackpots[static_cast<size_t>(m_currentClassic)][static_cast<size_t>(k)] = value;
    }
}

void CMachineManager::parseMachineUnlock(CMessage* m) {
    int type = m->getChar();
    int index = m->getChar();
    if (type != MACHINE_VIDEO) {
        if (index < kClassicCount) {
            // Classic unlocks are kept in the manager's flags, while a video unlock is stored in
            // the record itself.
            m_classicUnlock[static_cast<size_t>(index)] = true;
            if (m_listener.newSlotsUnlocked) m_listener.newSlotsUnlocked(0, index);
        } else {
            engine::log("CMachineManager: unlocked classic machine %d is not in the list", index);
        }
    } else if (static_cast<size_t>(index) < m_machineCount) {
        m_machines[static_cast<size_t>(index)]->setIsActived(true);
        if (m_listener.levelUpUnlock) m_listener.levelUpUnlock(index);
    } else {
        engine::log("CMachineManager: unlocked machine %d is not in the list", index);
    }
    // Called after the state has been updated, so a listener that asks about the unlock sees the
    // new answer.
    if (m_listener.unlockMachineSuccess) m_listener.unlockMachineSuccess(type, index);
}

void CMachineManager::setSpinScreen(MACHINE_TYPE type, int index, SpinScreen screen) {
    // Any type other than MACHINE_VIDEO uses the classic slots.
    auto& screens = type == MACHINE_VIDEO ? m_videoScreens : m_classicScreens;
    if (index < 0 || static_cast<size_t>(index) >= screens.size()) {
        engine::log("CMachineManager: no screen slot %d for list %d", index, static_cast<int>(type));
        return;
    }
    screens[static_cast<size_t>(index)] = std::move(screen);
}

void CMachineManager::clearSpinScreen(MACHINE_TYPE type, int index) {
    // Storing an empty registration releases the screen's callbacks, and startScreenReels then
    // finds no start function to call.
    setSpinScreen(type, index, SpinScreen());
}

void CMachineManager::startScreenReels(MACHINE_TYPE type, int index) {
    auto& screens = type == MACHINE_VIDEO ? m_videoScreens : m_classicScreens;
    if (index < 0 || static_cast<size_t>(index) >= screens.size()) return;
    // A copy: starting the reels may replace the registration.
    SpinScreen screen = screens[static_cast<size_t>(index)];
    // A missing isOnStage counts as being on stage; a missing reelSpinStart means there is nothing
    // to start. In either refusal the parsed result stays in the record.
    if (!screen.reelSpinStart || (screen.isOnStage && !screen.isOnStage())) {
        engine::log("CMachineManager: spin result stored, no screen of machine %d on stage", index);
        return;
    }
    screen.reelSpinStart();
}

void CMachineManager::parseSpinMessage(CMessage* m) {
    int index = m_currentMachine;
    // Both limits are needed: the current value may be a classic one, 5 or more, or a new list may
    // be too short to hold the selected machine.
    if (index < 0 || index > 3 || static_cast<size_t>(index) >= m_machineCount) {
        engine::log("CMachineManager: spin result while no video machine is current (%d), ignored", index);
        return;
    }
    CMachine* record = m_machines[static_cast<size_t>(index)].get();
    // The answer's layout follows the machine; a newer machine list may
    // have reset the record since it was selected.
    record->setIndex(static_cast<uint8_t>(index));
    record->parseMachine(m);
    startScreenReels(MACHINE_VIDEO, index);
}

void CMachineManager::parseSpinClassicMessage(CMessage* m) {
    if (m_currentClassic < 0 || m_currentClassic >= kClassicCount) return;
    // The record's index was set by the constructor or the last list reset, so parseClassic can
    // choose its layout from it.
    m_classics[static_cast<size_t>(m_currentClassic)]->parseClassic(m);
    startScreenReels(MACHINE_CLASSIC, m_currentClassic);
}

bool CMachineManager::sendSpinRequest(int totalBet, uint8_t boost) {
    // The current value's range picks the command. The return value is the channel's own answer,
    // so false can also mean that the message was refused.
    if (m_currentMachine >= 0 && m_currentMachine <= 3) {
        return CMessageSend::sharedMessageSend()->sendMsg(CMachine::spinRequest(totalBet, boost));
    }
    if (m_currentMachine >= kFirstClassicIndex && m_currentMachine < kFirstClassicIndex + kClassicCount) {
        return CMessageSend::sharedMessageSend()->sendMsg(CMachine::spinClassicRequest(totalBet, boost));
    }
    engine::log("CMachineManager: no current machine to spin (%d)", m_currentMachine);
    return false;
}
