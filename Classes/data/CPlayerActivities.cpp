// CPlayer's timed activities and the boost prices.
#include <algorithm>

#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"

void CPlayer::parseActivityData(CMessage* m) {
    m_activityDataState = m->getChar();
    // The time is read only in state 1 and kept in whole seconds, so 90500 becomes 90.
    if (m_activityDataState == 1) m_activityDataTime = m->getLong() / 1000;
    m_activityElapsed = 0.f;
}

// Builds the new list aside and then replaces the old one, so details set earlier are gone and
// pointers from getActivityById() no longer hold.
void CPlayer::parseActivityList(CMessage* m) {
    const int n = m->getShort();
    std::vector<ActivityData> list;
    for (int i = 0; i < n; ++i) {
        const int id = m->getInt();
        const int resourceId = m->getInt();
        list.emplace_back(id, resourceId);
    }
    // parseActivityAdd() finds its insertion point by assuming ascending ids, so this sort must
    // stay.
    std::stable_sort(list.begin(), list.end(),
                     [](const ActivityData& a, const ActivityData& b) { return a.getId() < b.getId(); });
    m_activityList = std::move(list);
}

// An unknown id removes nothing. A removal shifts the later entries, so pointers into the list
// must be fetched again.
void CPlayer::parseActivityOver(CMessage* m) {
    const int id = m->getInt();
    m_activityList.erase(std::remove_if(m_activityList.begin(), m_activityList.end(),
                                        [id](const ActivityData& a) { return a.getId() == id; }),
                         m_activityList.end());
}

ActivityData* CPlayer::getActivityById(int id) {
    for (ActivityData& a : m_activityList)
        if (a.getId() == id) return &a;
    return nullptr;
}

// The kind byte decides which fields follow, and each branch must read them in exactly its own
// order. For a kind other than 0, 1 or 2, only the kind is stored.
ActivityData* CPlayer::parseActivityDetail(CMessage* m) {
    ActivityData* a = getActivityById(m->getInt());
    if (!a) return nullptr;
    const uint8_t kind = m->getChar();
    a->setDetailKind(kind);
    if (kind == 0) {
        a->setWindowType(m->getInt());
    } else if (kind == 1) {
        a->setRunning(m->getChar());
        a->setEnd(m->getLong() / 1000);
        a->setWindowType(m->getInt());
        a->setText(m->getString());
        a->setFlag(m->getChar());
        a->setAmount(m->getInt());
        // The count that update() adds to while the activity runs starts again with the fresh end
        // value.
        a->setElapsed(0.f);
    } else if (kind == 2) {
        a->setRunning(m->getChar());
        a->setEnd(m->getLong() / 1000);
        a->setWindowType(m->getInt());
        a->setAmount(m->getInt());
        a->setMachineKind(m->getChar());
        a->setMachineIndex(m->getShort());
        // This layout carries no flag of its own, so it is set here.
        a->setFlag(1);
    }
    return a;
}

void CPlayer::parseActivityAdd(CMessage* m) {
    const int id = m->getInt();
    const int resourceId = m->getInt();
    // A record cut short must not put an entry with unreliable ids into the list.
    if (m->isOverrun()) return;
    // A page the list already holds (a list and a late push crossed) stays one page.
    if (getActivityById(id)) return;
    // Inserts before the first larger id: adding 8 to 3, 7, 9 puts it before 9, and adding 12 puts
    // it at the end.
    auto at = std::find_if(m_activityList.begin(), m_activityList.end(),
                           [id](const ActivityData& a) { return a.getId() > id; });
    m_activityList.insert(at, ActivityData(id, resourceId));
}

long long CPlayer::getActivityTime() const {
    // Subtracts in double because a float cannot hold large second counts exactly. A time of 90
    // with 30.5 elapsed leaves 59.5, returned as 59.
    const double left = static_cast<double>(m_activityDataTime) - static_cast<double>(m_activityElapsed);
    return left > 0 ? static_cast<long long>(left) : 0;
}

void CPlayer::parseBoostData(CMessage* m) {
    m_boostFirstFree = m->getBool();
    const int n = m->getChar();
    std::vector<BoostPrice> prices;
    for (int i = 0; i < n; ++i) {
        BoostPrice p;
        p.level = m->getChar();
        p.gems = m->getChar();
        p.multiplier = m->getChar();
        prices.push_back(p);
    }
    m_boostPrices = std::move(prices);
    // Receiving the prices is what turns the boost on, even when the list is empty.
    m_haveBoost = true;
    engine::log("Boost: %d prices, first use %s", n, m_boostFirstFree ? "free" : "paid");
}
