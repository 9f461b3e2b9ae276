/*
 * Gives access to the third machine's bonus windows and passes the server's replies 30 to 36 on to
 * them. A reply is read field by field in the order it was sent, and only then is its window
 * looked up. The lookup uses getInstanceIfMade(), so a reply that comes when its window was never
 * made is logged and dropped and does not create one. The getters of GUIFacadeThird use
 * getSharedPtr() instead and suit code that is about to open a window.
 */
#include "Classes/bonus/GUIFacadeThird.h"

#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/bonus/third/CWinGoddessOrdeal.h"
#include "Classes/bonus/third/CWinGoddessPick.h"
#include "Classes/bonus/third/CWinGoldChariot.h"
#include "Classes/bonus/third/CWinPoseidonArtifact.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"

CWinGoldChariot* GUIFacadeThird::getCWinGoldChariot() { return CWinGoldChariot::getSharedPtr(); }
CWinPoseidonArtifact* GUIFacadeThird::getCWinPoseidonArtifact() { return CWinPoseidonArtifact::getSharedPtr(); }
// Makes the selector if there is none yet, whereas getUIPoseidonGameSelect() below returns null in
// that case.
CWinPoseidonGameSelect* GUIFacadeThird::getCWinCWinPoseidonGameSelect() { return CWinPoseidonGameSelect::getSharedPtr(); }
CWinGoddessOliver* GUIFacadeThird::getCWinGoddessOliver() { return CWinGoddessOliver::getSharedPtr(); }
CWinGiantCrown* GUIFacadeThird::getCWinGiantCrown() { return CWinGiantCrown::getSharedPtr(); }
CWinGoddessOrdeal* GUIFacadeThird::getCWinGoddessOrdeal() { return CWinGoddessOrdeal::getSharedPtr(); }

bool GUIFacadeThird::isAnyFreeGameRunning() {
    // Asked through getInstanceIfMade(), so the question itself creates no window. Entries may be
    // null, and a window that was made but is not in the running scene does not count.
    const engine::Node* windows[] = {CWinPoseidonGameSelect::getInstanceIfMade(), CWinPoseidonArtifact::getInstanceIfMade(),
                                     CWinGoldChariot::getInstanceIfMade(),        CWinGiantCrown::getInstanceIfMade(),
                                     CWinGoddessOliver::getInstanceIfMade(),      CWinGoddessOrdeal::getInstanceIfMade()};
    for (const engine::Node* w : windows)
        if (w && w->isRunning()) return true;
    return false;
}

CWinGoldChariotInterface* GUIFacadeThirdHanlder::getUIGoldChariot() { return CWinGoldChariot::getInstanceIfMade(); }
CWinPoseidonArtifactInterface* GUIFacadeThirdHanlder::getUIPoseidonArtifact() {
    return CWinPoseidonArtifact::getInstanceIfMade();
}
// The interface is a second base of the window, so the conversion may shift the pointer. It needs
// the full class, and it keeps null as null, which lets callers test the result.
CWinPoseidonGameSelectInterface* GUIFacadeThirdHanlder::getUIPoseidonGameSelect() {
    return CWinPoseidonGameSelect::getInstanceIfMade();
}

namespace {

struct PickReply {
    char kind, item;
    int pickWin, total;
};

// 33 and 34: char kind, char item, int pickWin, int total.
bool readPick(CMessage* m, PickReply& r, int cmd) {
    // Each call takes the next field from the message, so these four lines must stay in the order
    // the server writes them.
    r.kind = static_cast<char>(m->getChar());
    r.item = static_cast<char>(m->getChar());
    r.pickWin = m->getInt();
    r.total = m->getInt();
    // One check after the last read covers all four fields. On false the callers return before
    // they look up the window, so a half-read reply changes no score.
    if (m->isOverrun()) {
        minigame::replyUnreadable(cmd, static_cast<short>(cmd));
        return false;
    }
    return true;
}

}  // namespace

void GUIFacadeThirdHanlder::parseGoddessOliverMsg(CMessage* message) {
    PickReply r{};
    if (!readPick(message, r, 33)) return;
    if (CWinGoddessOliver* olive = CWinGoddessOliver::getInstanceIfMade()) {
        olive->parseMsg(r.kind, r.item, r.pickWin, r.total);
    } else {
        engine::log("Reply 33: no goddess olive");
    }
}

void GUIFacadeThirdHanlder::parseGiantCrownMsg(CMessage* message) {
    PickReply r{};
    if (!readPick(message, r, 34)) return;
    if (CWinGiantCrown* crown = CWinGiantCrown::getInstanceIfMade()) {
        crown->parseMsg(r.kind, r.item, r.pickWin, r.total);
    } else {
        engine::log("Reply 34: no giant crown");
    }
}

// This reply has three chars before its only int and no pickWin, so it cannot go through
// readPick().
void GUIFacadeThirdHanlder::parseGoddessOrdealMsg(CMessage* message) {
    const char kind = static_cast<char>(message->getChar());
    const char button = static_cast<char>(message->getChar());
    const char level = static_cast<char>(message->getChar());
    const int total = message->getInt();
    if (message->isOverrun()) {
        minigame::replyUnreadable(35, 35);
        return;
    }
    if (CWinGoddessOrdeal* ordeal = CWinGoddessOrdeal::getInstanceIfMade()) {
        ordeal->parseMsg(kind, button, level, total);
    } else {
        engine::log("Reply 35: no goddess ordeal");
    }
}

// Carries only the bet for the window that also takes reply 35. A message that is too short is
// just logged here, without the replyUnreadable() call that the pick replies make.
void GUIFacadeThirdHanlder::parseBetValueMsg(CMessage* message) {
    const int bet = message->getInt();
    if (message->isOverrun()) {
        engine::log("Reply 36 too short, ignored");
        return;
    }
    if (CWinGoddessOrdeal* ordeal = CWinGoddessOrdeal::getInstanceIfMade()) {
        ordeal->parseBetMsg(bet);
    } else {
        engine::log("Reply 36: no goddess ordeal");
    }
}

// The chest comes before the kind here, while replies 33 and 34 begin with the kind. Swapping the
// first two reads would still compile, as both are chars, but would hand parseMsg() the wrong
// values.
void parsePoseidonArtifactMsg(CMessage* message) {
    const char chest = static_cast<char>(message->getChar());
    const char kind = static_cast<char>(message->getChar());
    const int pickWin = message->getInt();
    const int total = message->getInt();
    if (message->isOverrun()) {
        minigame::replyUnreadable(30, 30);
        return;
    }
    if (CWinPoseidonArtifactInterface* artifact = GUIFacadeThirdHanlder::getUIPoseidonArtifact()) {
        artifact->parseMsg(chest, kind, pickWin, total);
    } else {
        engine::log("Reply 30: no Poseidon artifact");
    }
}

// The kind sits between the two ints, so the reads cannot be grouped by type. parseMsg() takes its
// arguments in the same order as the message.
void parsegoldChariotMsg(CMessage* message) {
    const char cell = static_cast<char>(message->getChar());
    const char multiplier = static_cast<char>(message->getChar());
    const int pickWin = message->getInt();
    const char kind = static_cast<char>(message->getChar());
    const int total = message->getInt();
    if (message->isOverrun()) {
        minigame::replyUnreadable(31, 31);
        return;
    }
    if (CWinGoldChariotInterface* chariot = GUIFacadeThirdHanlder::getUIGoldChariot()) {
        chariot->parseMsg(cell, multiplier, pickWin, kind, total);
    } else {
        engine::log("Reply 31: no gold chariot");
    }
}

void parsePoseidonGameSelectMsg(CMessage* message) {
    const char box = static_cast<char>(message->getChar());
    const char kind = static_cast<char>(message->getChar());
    const char extra = static_cast<char>(message->getChar());
    // The window is reached through its message interface, so this function depends on parseMsg()
    // alone. The three chars are passed on unchanged, and their meaning is left to the selector.
    if (CWinPoseidonGameSelectInterface* select = GUIFacadeThirdHanlder::getUIPoseidonGameSelect()) {
        select->parseMsg(box, kind, extra);
    } else {
        engine::log("Reply 32: no third-machine selector");
    }
}
