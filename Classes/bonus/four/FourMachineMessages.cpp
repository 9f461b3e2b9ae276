/*
 * Each function here reads one reply field by field and passes the values on to its mini-game
 * window. The order of the reads is the order of the fields in the message, so it can only change
 * together with the sender. The window is looked up after the whole message has been read, and a
 * reply without a window is only logged.
 */
#include "Classes/bonus/four/FourMachineMessages.h"

#include "Classes/bonus/four/CWinGiantSheep.h"
#include "Classes/bonus/four/CWinOdysseusSweetWine.h"
#include "Classes/bonus/four/CWinScoullarBattle.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"

void parseSweetWineMsg(CMessage* m) {
    // Read into locals one statement at a time: as arguments of receiveMsg the reads could run in
    // any order, since C++ leaves that order open.
    const char cup = static_cast<char>(m->getChar());
    const char over = static_cast<char>(m->getChar());
    const int pickWin = m->getInt();
    const int total = m->getInt();
    if (m->isOverrun()) {
        minigame::replyUnreadable(41, 41);
        return;
    }
    if (CWinOdysseusSweetWine* w = CWinOdysseusSweetWine::getInstanceIfMade()) {
        w->receiveMsg(cup, over, pickWin, total);
    } else {
        engine::log("Reply 41: no sweet wine");
    }
}

void parseGiantSheepMsg(CMessage* m) {
    const char sheep = static_cast<char>(m->getChar());
    const char picksLeft = static_cast<char>(m->getChar());
    const bool end = m->getBool();
    const int pickWin = m->getInt();
    const int total = m->getInt();
    // One test after the last read covers all five fields, so no value from a short message
    // reaches the window.
    if (m->isOverrun()) {
        minigame::replyUnreadable(42, 42);
        return;
    }
    if (CWinGiantSheep* w = CWinGiantSheep::getInstanceIfMade()) {
        w->receiveMsg(sheep, picksLeft, end, pickWin, total);
    } else {
        engine::log("Reply 42: no giant sheep");
    }
}

void parseScoullarBattleMsg(CMessage* m) {
    const char skill = static_cast<char>(m->getChar());
    const char result = static_cast<char>(m->getChar());
    const char hpCode = static_cast<char>(m->getChar());
    const bool end = m->getBool();
    const int pickWin = m->getInt();
    const int total = m->getInt();
    if (m->isOverrun()) {
        minigame::replyUnreadable(43, 43);
        return;
    }
    if (CWinScoullarBattle* w = CWinScoullarBattle::getInstanceIfMade()) {
        w->receiveMsg(skill, result, hpCode, end, pickWin, total);
    } else {
        engine::log("Reply 43: no Scoullar battle");
    }
}
