/*
 * Stores the VIP table and notice dot, and passes VIP replies on to the registered listener. Each
 * handler reads its message first, updates any data it keeps, and only then calls its callback if
 * one is set, so a callback sees the new state. The level itself is written to the shared CPlayer.
 */
#include "Classes/data/CVip.h"

#include <algorithm>

#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"

namespace {
CVip* s_sharedVip = nullptr;
}  // namespace

CVip* CVip::sharedVip() {
    if (!s_sharedVip) s_sharedVip = new CVip();
    return s_sharedVip;
}

// The listener lives in the instance, so callbacks must be registered again on the next one.
void CVip::destroyInstance() {
    delete s_sharedVip;
    s_sharedVip = nullptr;
}

// Looks up by position and does not compare the level stored in the row, so the table must stay in
// level order from 0.
const CVipData* CVip::getVipData(int level) const {
    if (level < 0 || static_cast<size_t>(level) >= m_vipList.size()) return nullptr;
    return &m_vipList[static_cast<size_t>(level)];
}

void CVip::parseVipBaseMsg(CMessage* m) {
    const int n = m->getChar();
    std::vector<CVipData> list;
    for (int i = 0; i < n; ++i) {
        CVipData d;
        d.setLevel(m->getInt());
        d.setText(m->getString());
        d.setValue1(m->getInt());
        d.setValue2(m->getInt());
        d.setValue3(m->getInt());
        d.setPointsNeeded(m->getInt());
        d.setFlag(m->getBool());
        list.push_back(std::move(d));
    }
    m_vipList = std::move(list);
}

void CVip::parseVipLevelUpMsg(CMessage* m) {
    const int level = m->getInt();
    // A level past the ladder would name a badge that does not exist.
    CPlayer::sharedPlayer()->m_vipLevel = std::clamp(level, 0, kTopLevel);
    engine::log("VIP level %d", CPlayer::sharedPlayer()->m_vipLevel);
    if (m_listener.levelUp) m_listener.levelUp(CPlayer::sharedPlayer()->m_vipLevel);
}

// Nothing is stored here, so without a status callback these values are dropped.
void CVip::parseGetVipListMsg(CMessage* m) {
    const int points = m->getInt();
    const bool daily = m->getBool();
    const bool levelUp = m->getBool();
    if (m_listener.status) m_listener.status(points, daily, levelUp);
}

void CVip::parseGetDailyRewardMsg(CMessage* m) {
    const bool collected = m->getBool();
    if (m_listener.dailyCollected) m_listener.dailyCollected(collected);
}

void CVip::parseGetVipLevelUpRewardMsg(CMessage* m) {
    const bool collected = m->getBool();
    if (m_listener.levelUpCollected) m_listener.levelUpCollected(collected);
}

void CVip::parseVipDotChangeMsg(CMessage* m) {
    m_vipDot = m->getBool();
    if (m_listener.dotChanged) m_listener.dotChanged();
}
