#include "Classes/data/CPlayer.h"

CPlayer* CPlayer::sharedPlayer() {
    static CPlayer* instance = new CPlayer();
    return instance;
}

void CPlayer::setGold(int gold) {
    m_lastGold = m_nowGold;
    m_nowGold = gold;
}
