#include "Classes/bonus/GUIFacadeThird.h"

#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"

CWinPoseidonGameSelect* GUIFacadeThird::getCWinCWinPoseidonGameSelect() { return CWinPoseidonGameSelect::getSharedPtr(); }

bool GUIFacadeThird::isAnyFreeGameRunning() {
    CWinPoseidonGameSelect* select = CWinPoseidonGameSelect::getInstanceIfMade();
    return select && select->isRunning();
}

CWinPoseidonGameSelectInterface* GUIFacadeThirdHanlder::getUIPoseidonGameSelect() {
    return CWinPoseidonGameSelect::getInstanceIfMade();
}

void parsePoseidonGameSelectMsg(CMessage* message) {
    const char box = static_cast<char>(message->getChar());
    const char kind = static_cast<char>(message->getChar());
    const char extra = static_cast<char>(message->getChar());
    if (CWinPoseidonGameSelectInterface* select = GUIFacadeThirdHanlder::getUIPoseidonGameSelect()) {
        select->parseMsg(box, kind, extra);
    } else {
        engine::log("Reply 32: no third-machine selector");
    }
}
