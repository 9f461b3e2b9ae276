#pragma once
// The player record. The login reply fills it; later replies update it.
// Every number is the server's except the derived ladders, the auto-spin
// maximum and the countdowns that run between server updates.
#include "Classes/data/ActivityData.h"
#include "Classes/data/CFriendData.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

class CMessage;

enum BET_TYPE {
    BET_VIDEO = 0,
    BET_CLASSIC = 1,
    BET_NINJA = 2,
};

class CPlayer : public engine::Ref {
public:
    static constexpr float kUpdateInterval = 1.0f;

    static CPlayer* sharedPlayer();
    // Drops the shared one; the next sharedPlayer() makes a fresh one (tests start clean).
    static void destroyInstance();

    virtual void update(float dt);

    virtual int getId() const { return m_id; }
    virtual void setId(int id) { m_id = id; }
    virtual int getNowGold() const { return m_nowGold; }
    virtual void setNowGold(int gold) { m_nowGold = gold; }
    virtual int getLastGold() const { return m_lastGold; }
    virtual void setLastGold(int gold) { m_lastGold = gold; }
    virtual int getGem() const { return m_gem; }
    virtual void setGem(int gem) { m_gem = gem; }
    virtual short getLevel() const { return m_level; }
    virtual void setLevel(short level) { m_level = level; }
    virtual int getCurrentExp() const { return m_currentExp; }
    virtual void setCurrentExp(int exp) { m_currentExp = exp; }
    virtual int getTotalExp() const { return m_totalExp; }
    virtual void setTotalExp(int exp) { m_totalExp = exp; }
    virtual std::vector<int> getTotalBet() const { return m_totalBet; }
    virtual std::vector<uint8_t> getAutoSpin() const { return m_autoSpin; }
    virtual std::string getAccount() const { return m_account; }
    virtual void setAccount(std::string account) { m_account = std::move(account); }
    virtual uint8_t getCollectCount() const { return m_collectCount; }
    virtual void setCollectCount(uint8_t n) { m_collectCount = n; }
    virtual uint8_t getDailyBonusCount() const { return m_dailyBonusCount; }
    virtual void setDailyBonusCount(uint8_t n) { m_dailyBonusCount = n; }
    virtual uint8_t getDailyBonusState() const { return m_dailyBonusState; }
    virtual void setDailyBonusState(uint8_t s) { m_dailyBonusState = s; }
    virtual short getAutoSpinTimes() const { return m_autoSpinTimes; }
    virtual void setAutoSpinTimes(short n) { m_autoSpinTimes = n; }
    virtual bool getHaveBoost() const { return m_haveBoost; }
    virtual void setHaveBoost(bool on) { m_haveBoost = on; }
    virtual std::vector<int> getClassicTotalBet() const { return m_classicTotalBet; }
    virtual bool getIsFBDataInit() const { return m_isFBDataInit; }
    virtual void setIsFBDataInit(bool on) { m_isFBDataInit = on; }
    virtual std::vector<short> getCollectTimeVec() const { return m_collectTimeVec; }
    virtual bool getIsFreeDailyTurntable() const { return m_freeDailyTurntable; }
    virtual void setIsFreeDailyTurntable(bool on) { m_freeDailyTurntable = on; }
    virtual int getActivityDataState() const { return m_activityDataState; }
    virtual void setActivityDataState(int s) { m_activityDataState = s; }
    virtual long long getActivityDataTime() const { return m_activityDataTime; }
    virtual void setActivityDataTime(long long seconds) { m_activityDataTime = seconds; }
    virtual std::vector<ActivityData> getActivityListVec() const { return m_activityList; }
    virtual void setActivityListVec(std::vector<ActivityData> list) { m_activityList = std::move(list); }
    virtual std::vector<int> getNinjaTotalBet() const { return m_ninjaTotalBet; }
    virtual int getPumpkinNum() const { return m_pumpkinNum; }
    virtual void setPumpkinNum(int n) { m_pumpkinNum = n; }
    // The treasure vault (316, 317): the feature is on, the coins in it, and
    // whether it may be opened now.
    virtual bool getTreasureOn() const { return m_treasureOn; }
    virtual void setTreasureOn(bool on) { m_treasureOn = on; }
    virtual int getTreasureAmount() const { return m_treasureAmount; }
    virtual void setTreasureAmount(int n) { m_treasureAmount = n; }
    virtual bool getTreasureDone() const { return m_treasureDone; }
    virtual void setTreasureDone(bool on) { m_treasureDone = on; }
    virtual std::string getTreasureText1() const { return m_treasureText1; }
    virtual std::string getTreasureText2() const { return m_treasureText2; }

    int getGold() const { return m_nowGold; }
    // Keeps the previous balance for the count-up display.
    void setGold(int gold);
    int getVipLevel() const { return m_vipLevel; }
    int m_vipLevel = 0;

    // The login reply's player record; then the friends request, the
    // attribution report and the one-second countdown timer.
    void parse(CMessage* message);
    // char n, then n video bets; the classic and four-row ladders follow
    // from the login's divisors.
    void parseTotalBet(CMessage* message);
    void parseCollectBonus(CMessage* message);
    void parseDailyBonus(CMessage* message);
    // 316: bool on, int amount, bool may open, two texts.
    void parseTreasureLibraryInit(CMessage* message);
    // 317: bool on, int amount, bool may open; true when the amount grew.
    bool parseTreasureLibraryUpdate(CMessage* message);

    // Activities (CPlayerActivities.cpp).
    void parseActivityData(CMessage* message);    // 110
    void parseActivityList(CMessage* message);    // 113
    void parseActivityOver(CMessage* message);    // 114
    // 115: the entry with that id gets its detail and is returned; null
    // (nothing more read) for an id not in the list.
    ActivityData* parseActivityDetail(CMessage* message);
    void parseActivityAdd(CMessage* message);     // 118
    // Activity time - elapsed in whole seconds; 0 once it ran out.
    long long getActivityTime() const;
    ActivityData* getActivityById(int id);
    // 310: the win boost's prices; the bottom menu asks once a login.
    struct BoostPrice {
        int level = 0, gems = 0, multiplier = 1;
    };
    void parseBoostData(CMessage* message);
    bool getBoostFirstFree() const { return m_boostFirstFree; }
    std::vector<BoostPrice> getBoostPrices() const { return m_boostPrices; }

    // Seconds left before the timed bonus; -1 when there is no countdown.
    int getCollectBonusTime();
    int getAutoSpinActivedNum() const;
    int getMaxAutoSpin() const;
    int getTotalBetMaxIndexByGold(int betType) const;

    // The friends request (601) with the social friends known so far.
    void sendFirendsMsg();

    // Social data from the Java layer (JSON texts).
    CFriendData* getUserData() { return &m_userData; }
    void initUserData(const std::string& json);
    void initUserImgUrl(const std::string& url);
    void initFriendsIds(const std::string& json);
    // The last piece of the social data: marks it complete and, on the
    // login screen, sends the social login.
    void initInvitableFriendsData(const std::string& json);
    std::vector<CFriendData> getSocialFriends() const { return m_socialFriends; }

private:
    CPlayer();

    int m_id = 0;
    int m_nowGold = 0;
    int m_lastGold = 0;
    int m_gem = 0;
    short m_level = 0;
    int m_currentExp = 0;
    int m_totalExp = 0;
    std::vector<int> m_totalBet;
    std::vector<uint8_t> m_autoSpin;
    std::string m_account;
    uint8_t m_collectCount = 0;
    int m_collectSeconds = -1;
    float m_collectElapsed = 0.f;
    uint8_t m_dailyBonusCount = 0;
    uint8_t m_dailyBonusState = 0;
    short m_autoSpinTimes = 0;
    bool m_haveBoost = false;
    std::vector<int> m_classicTotalBet;
    bool m_isFBDataInit = false;
    std::vector<short> m_collectTimeVec;
    bool m_freeDailyTurntable = false;
    int m_activityDataState = 0;
    long long m_activityDataTime = 0;
    float m_activityElapsed = 0.f;
    std::vector<ActivityData> m_activityList;
    bool m_boostFirstFree = false;
    std::vector<BoostPrice> m_boostPrices;
    std::vector<int> m_ninjaTotalBet;
    uint8_t m_classicBetDivisor = 0;
    short m_ninjaBetDivisor = 0;
    int m_pumpkinNum = 0;
    bool m_treasureOn = false;
    int m_treasureAmount = 0;
    bool m_treasureDone = false;
    std::string m_treasureText1, m_treasureText2;

    CFriendData m_userData;
    std::vector<CFriendData> m_socialFriends;
};
