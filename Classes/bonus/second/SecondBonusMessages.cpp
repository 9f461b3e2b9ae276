/*
 * Reads each bonus reply field by field and passes it to the shared window it belongs to. The
 * fields go into locals one statement at a time because C++ does not fix the order in which call
 * arguments are evaluated, and the reads must follow the wire order. Only after the last read is
 * the message tested for overrun, so a window never receives values from a short reply.
 */
#include "Classes/bonus/second/SecondBonusMessages.h"

#include "Classes/bonus/BonusGames.h"
#include "Classes/bonus/second/CWinMermaidGift.h"
#include "Classes/bonus/second/CWinMermaidTreasure.h"
#include "Classes/bonus/second/CWinPrinceWife.h"
#include "Classes/bonus/second/CWinSeaWitchRoom.h"
#include "Classes/bonus/second/CWinWitchMagic.h"
#include "Classes/net/CMessage.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"

namespace {
// One test after all reads is enough to cover every field. On a short reply the pick-failed event
// goes out with the command number, and true tells the caller to stop.
bool unreadable(CMessage* m, short cmd) {
    if (!m->isOverrun()) return false;
    engine::log("Reply %d too short, the pick is not shown", cmd);
    engine::EventBus::getInstance().post(bonusgames::kPickFailedEvent, engine::Integer::create(cmd));
    return true;
}
}  // namespace

void parseSeaWitchRoomMsg(CMessage* m) {
    const char cup = m->getChar();
    const char kind = m->getChar();
    const int pickWin = m->getInt();
    const int total = m->getInt();
    if (unreadable(m, cmd::out::SeaWitchRoom)) return;
    CWinSeaWitchRoom::sharedWinSeaWitchRoom()->receiveMessage(cup, kind, pickWin, total);
}

// Here picksLeft sits between the two integers, unlike in the sea witch reply; moving a read would
// shift all fields after it.
void parseMermaidTreasureMsg(CMessage* m) {
    const char shell = m->getChar();
    const char kind = m->getChar();
    const int pickWin = m->getInt();
    const char picksLeft = m->getChar();
    const int total = m->getInt();
    if (unreadable(m, cmd::out::MermaidTreasure)) return;
    CWinMermaidTreasure::sharedWinMermaidTreasure()->receiveMsg(shell, kind, pickWin, picksLeft, total);
}

void parseWitchMagicMsg(CMessage* m) {
    const char choice = m->getChar();
    const bool hit = m->getBool();
    const char prize = m->getChar();
    const char wheelIndex = m->getChar();
    const int total = m->getInt();
    const short bet = m->getShort();
    if (unreadable(m, cmd::out::WitchMagic)) return;
    // The window is made if there is none yet; its receiveMessage drops the reply when acceptReply
    // refuses it.
    CWinWitchMagic::sharedWinWitchMagic()->receiveMessage(choice, hit, prize, wheelIndex, total, bet);
}

void parseMermaidGiftMsg(CMessage* m) {
    const char box = m->getChar();
    const char level = m->getChar();
    const bool final = m->getBool();
    const int pickWin = m->getInt();
    const int total = m->getInt();
    if (unreadable(m, cmd::out::MermaidGift)) return;
    CWinMermaidGift::sharedWinMermaidGift()->receiveMsg(box, level, final, pickWin, total);
}

void parsePrinceWifeMsg(CMessage* m) {
    const char cloth = m->getChar();
    const char kind = m->getChar();
    const int pickWin = m->getInt();
    const char picksLeft = m->getChar();
    const int total = m->getInt();
    if (unreadable(m, cmd::out::PrinceWife)) return;
    CWinPrinceWife::sharedWinPrinceWife()->receiveMessage(cloth, kind, pickWin, picksLeft, total);
}
