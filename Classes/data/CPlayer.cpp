/*
 * Holds the signed-in player's state and turns server replies and social JSON into it. The login
 * record goes through parse(), which fills the balances, bet ladders and bonus data, then sends
 * the friends request and starts the one-second timer. That timer drives update(), which only adds
 * up elapsed seconds; the remaining time is worked out when a getter asks for it. The social
 * methods fill the user data and friend list separately, and sendFirendsMsg() sends whatever
 * friends are known at that moment.
 */
#include "Classes/data/CPlayer.h"

#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/platform/JavaBridges.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace {

// Indexed by the number of unlocked auto-spin entries, 0 to 5, so it needs one element more than
// the highest count.
constexpr int kMaxAutoSpinTable[] = {5, 10, 25, 50, 100, 200};

// Gives an empty string when v is not an object, the key is absent or its value is not a string,
// so callers need no type checks of their own.
std::string jsonText(const rapidjson::Value& v, const char* key) {
    if (!v.IsObject()) return std::string();
    auto it = v.FindMember(key);
    if (it == v.MemberEnd() || !it->value.IsString()) return std::string();
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

namespace {
CPlayer* s_sharedCPlayer = nullptr;
}  // namespace

CPlayer* CPlayer::sharedPlayer() {
    if (!s_sharedCPlayer) s_sharedCPlayer = new CPlayer();
    return s_sharedCPlayer;
}

void CPlayer::destroyInstance() {
    if (!s_sharedCPlayer) return;
    s_sharedCPlayer->release();
    s_sharedCPlayer = nullptr;
}

CPlayer::CPlayer()
    : m_classicTotalBet{2500, 5000, 12500, 25000, 50000, 100000, 125000, 250000, 500000, 1000000,
                        1250000},
      m_collectTimeVec{600, 1200, 1800, 1800, 3600, 3600, 5400, 5400, 7200},
      m_ninjaTotalBet{2000, 4000, 10000, 20000, 40000, 80000, 100000, 200000, 400000, 800000,
                      1000000} {}

// The old balance must be saved before it is overwritten. setNowGold() changes the balance without
// touching m_lastGold.
void CPlayer::setGold(int gold) {
    m_lastGold = m_nowGold;
    m_nowGold = gold;
}

// The reads follow the wire order, so a field added, dropped or moved here shifts every field
// after it.
void CPlayer::parse(CMessage* m) {
    m_id = m->getInt();
    setGold(m->getInt());
    m_gem = m->getInt();
    m_level = m->getShort();
    m_currentExp = m->getInt();
    m_totalExp = m->getInt();
    // Both divisors must be read before parseTotalBet(), which builds the two derived ladders from
    // them.
    m_classicBetDivisor = m->getChar();
    m_ninjaBetDivisor = m->getShort();
    parseTotalBet(m);
    m_autoSpin.clear();
    for (int n = m->getChar(); n > 0 && !m->isOverrun(); --n) m_autoSpin.push_back(m->getChar());
    m_vipLevel = m->getInt();
    // The reads in this branch must stay although their values are dropped: they move the message
    // on to the collect bonus fields.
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
    // The vault's reply (316) follows only when it holds coins.
    m_treasureOn = m_treasureDone = false;
    m_treasureAmount = 0;

    sendFirendsMsg();
    std::string id = std::to_string(m_id);
    appsFlySDK::loginAppsFly("1", id.c_str(), nullptr, nullptr);
    // Same key every login: one timer, kept at one second.
    if (auto* scheduler = engine::Director::getInstance()->getScheduler()) {
        scheduler->schedule([this](float dt) { update(dt); }, this, kUpdateInterval, false,
                            "CPlayer::update");
    }
}

// Pushes one entry to all three ladders for each bet, so the same index names the same step in
// each of them.
void CPlayer::parseTotalBet(CMessage* m) {
    m_totalBet.clear();
    m_classicTotalBet.clear();
    m_ninjaTotalBet.clear();
    for (int n = m->getChar(); n > 0 && !m->isOverrun(); --n) {
        int bet = m->getInt();
        m_totalBet.push_back(bet);
        // A zero divisor would crash the client; its ladder entry reads 0.
        m_classicTotalBet.push_back(
            m_classicBetDivisor ? static_cast<int>(static_cast<long long>(bet) / m_classicBetDivisor * 10) : 0);
        // The division comes first and drops the remainder: with a divisor of 250, bets of 5000
        // and 5010 both give 20 * 100 = 2000.
        m_ninjaTotalBet.push_back(
            m_ninjaBetDivisor ? static_cast<int>(static_cast<long long>(bet) / m_ninjaBetDivisor * 100) : 0);
    }
    if (!m_classicBetDivisor || !m_ninjaBetDivisor) {
        engine::log("CPlayer: bet divisor of 0 (classic %d, four-row %d)", m_classicBetDivisor,
                    m_ninjaBetDivisor);
    }
}

void CPlayer::parseCollectBonus(CMessage* m) {
    m_collectCount = m->getChar();
    m_collectSeconds = m->getInt();
    // The new countdown starts from this reply, so time counted for the previous one must not
    // carry over.
    m_collectElapsed = 0.f;
}

void CPlayer::parseDailyBonus(CMessage* m) {
    m_dailyBonusState = m->getChar();
    // A new day told during the session also names the day of the run and
    // whether its free wheel comes with it, as the login record does.
    if (m->getRemaining() >= 2) {
        m_dailyBonusCount = m->getChar();
        m_freeDailyTurntable = m->getBool();
    }
}

void CPlayer::parseTreasureLibraryInit(CMessage* m) {
    m_treasureOn = m->getBool();
    m_treasureAmount = m->getInt();
    m_treasureDone = m->getBool();
    m_treasureText1 = m->getString();
    m_treasureText2 = m->getString();
}

// The texts from the init reply stay as they were. An unchanged amount returns false; since
// parse() sets the amount to 0, a first update with coins in it counts as growth.
bool CPlayer::parseTreasureLibraryUpdate(CMessage* m) {
    const int before = m_treasureAmount;
    m_treasureOn = m->getBool();
    m_treasureAmount = m->getInt();
    m_treasureDone = m->getBool();
    return m_treasureAmount > before;
}

void CPlayer::update(float dt) {
    m_collectElapsed += dt;
    m_activityElapsed += dt;
    for (ActivityData& a : m_activityList)
        if (a.getRunning()) a.setElapsed(a.getElapsed() + dt);
}

// Not const, because an expired countdown is stored as -1 and stays so until parseCollectBonus()
// sets a new one. With 600 seconds and 10.5 elapsed, 589.5 is cut to 589. At exactly 600 elapsed
// the result is still 0; only past that does it become -1.
int CPlayer::getCollectBonusTime() {
    if (m_collectSeconds == -1) return -1;
    if (m_collectElapsed - static_cast<float>(m_collectSeconds) > 0.f) {
        m_collectSeconds = -1;
        return -1;
    }
    return static_cast<int>(static_cast<float>(m_collectSeconds) - m_collectElapsed);
}

// Each entry of m_autoSpin is the player level that unlocks it, so levels 1, 10 and 30 at player
// level 12 count as 2.
int CPlayer::getAutoSpinActivedNum() const {
    return static_cast<int>(std::count_if(m_autoSpin.begin(), m_autoSpin.end(),
                                          [this](uint8_t lv) { return lv <= m_level; }));
}

int CPlayer::getMaxAutoSpin() const {
    // The server may list more than five entries; the cap keeps the index inside the table. Two
    // unlocked entries give 25, seven give 200.
    int n = std::min(getAutoSpinActivedNum(), 5);
    return kMaxAutoSpinTable[n];
}

// Searches from the top for the first bet the balance covers, which is the highest one as long as
// the ladder ascends. With the constructor's classic ladder, 30000 gold gives index 3 (25000). The
// result is also 0 for an unknown type, an empty ladder or a balance below every bet, so 0 does
// not prove that the bet is affordable.
int CPlayer::getTotalBetMaxIndexByGold(int betType) const {
    const std::vector<int>* ladder = nullptr;
    switch (betType) {
    case BET_VIDEO: ladder = &m_totalBet; break;
    case BET_CLASSIC: ladder = &m_classicTotalBet; break;
    case BET_NINJA: ladder = &m_ninjaTotalBet; break;
    default: return 0;
    }
    for (int i = static_cast<int>(ladder->size()) - 1; i >= 0; --i) {
        if ((*ladder)[static_cast<size_t>(i)] <= m_nowGold) return i;
    }
    return 0;
}

void CPlayer::sendFirendsMsg() {
    CMessage message;
    message.setCmdId(cmd::out::Friends);
    message.setInt(static_cast<int>(m_socialFriends.size()));
    for (const auto& f : m_socialFriends) {
        message.setString(f.id);
        message.setString(f.name);
    }
    CMessageSend::sharedMessageSend()->sendMsg(message);
}

void CPlayer::initUserData(const std::string& json) {
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    // A bad text leaves the earlier user data in place, while a valid object that lacks a key
    // blanks that field.
    if (doc.HasParseError() || !doc.IsObject()) {
        engine::log("CPlayer: social user data is not a JSON object");
        return;
    }
    m_userData.id = jsonText(doc, "id");
    m_userData.name = jsonText(doc, "name");
    m_userData.email = jsonText(doc, "email");
}

void CPlayer::initUserImgUrl(const std::string& url) {
    m_userData.pictureUrl = url;
}

void CPlayer::initFriendsIds(const std::string& json) {
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    // Cleared before the check, so unlike initUserData() a bad text leaves an empty list rather
    // than the old one.
    m_socialFriends.clear();
    if (doc.HasParseError() || !doc.IsArray()) {
        engine::log("CPlayer: social friend list is not a JSON array");
        return;
    }
    for (const auto& item : doc.GetArray()) {
        CFriendData f;
        f.id = jsonText(item, "id");
        f.name = jsonText(item, "name");
        // An entry without an id is left out; one without a name is kept.
        if (!f.id.empty()) m_socialFriends.push_back(f);
    }
}

// The text itself is not read; its arrival is the signal. Away from the login screen only the flag
// changes.
void CPlayer::initInvitableFriendsData(const std::string&) {
    m_isFBDataInit = true;
    if (CState::getCurrentStateId() == STATE_LOGIN) {
        CStateLogin::sharedStateLogin()->sendLoginByFacebook();
    }
}
