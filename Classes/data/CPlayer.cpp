#include "Classes/data/CPlayer.h"

#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"

CPlayer* CPlayer::sharedPlayer() {
    static CPlayer* instance = new CPlayer();
    return instance;
}

void CPlayer::setGold(int gold) {
    m_lastGold = m_nowGold;
    m_nowGold = gold;
}

void CPlayer::parse(CMessage* m) {
    m_id = m->getInt();
    setGold(m->getInt());
    m_gem = m->getInt();
    m_level = m->getShort();
    m_currentExp = m->getInt();
    m_totalExp = m->getInt();
    m_classicDivisor = m->getChar();
    m_ninjaDivisor = m->getShort();
    parseTotalBet(m);
    m_autoSpin.clear();
    for (int n = m->getChar(); n > 0; --n) m_autoSpin.push_back(m->getChar());
    m_vipLevel = m->getInt();
    if (!m->getBool()) {
        // Present only when the flag is false; nothing here uses them.
        m->getString();
        m->getInt();
        m->getInt();
        m->getString();
    }
    parseCollectBonus(m);
    m_dailyBonusCount = m->getChar();
    m_dailyBonusState = m->getChar();
    m_freeDailyTurntable = m->getBool();
    m_haveBoost = m->getBool();
    m_pumpkinNum = m->getInt();
}

void CPlayer::parseTotalBet(CMessage* m) {
    m_totalBet.clear();
    m_classicTotalBet.clear();
    m_ninjaTotalBet.clear();
    for (int n = m->getChar(); n > 0; --n) {
        int bet = m->getInt();
        m_totalBet.push_back(bet);
        // A zero divisor would crash the client; its ladder entry reads 0.
        m_classicTotalBet.push_back(
            m_classicDivisor ? static_cast<int>(static_cast<long long>(bet) / m_classicDivisor * 10) : 0);
        m_ninjaTotalBet.push_back(
            m_ninjaDivisor ? static_cast<int>(static_cast<long long>(bet) / m_ninjaDivisor * 100) : 0);
    }
    if (!m_classicDivisor || !m_ninjaDivisor) {
        engine::log("CPlayer: bet divisor of 0 (classic %d, four-row %d)", m_classicDivisor,
                    m_ninjaDivisor);
    }
}

void CPlayer::parseCollectBonus(CMessage* m) {
    m_collectCount = m->getChar();
    m_collectSeconds = m->getInt();
    m_collectElapsed = 0.f;
}
