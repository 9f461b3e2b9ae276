#pragma once
// The player record. The login reply fills it; later replies update it.
// The timers and requests that hang off the login (friends request, the
// one-second countdown, attribution) come with the player-record work.
#include "engine/base/Ref.h"

#include <cstdint>
#include <vector>

class CMessage;

class CPlayer : public engine::Ref {
public:
    static CPlayer* sharedPlayer();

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
    virtual std::vector<int> getClassicTotalBet() const { return m_classicTotalBet; }
    virtual std::vector<int> getNinjaTotalBet() const { return m_ninjaTotalBet; }
    virtual uint8_t getCollectCount() const { return m_collectCount; }
    virtual void setCollectCount(uint8_t n) { m_collectCount = n; }
    virtual uint8_t getDailyBonusCount() const { return m_dailyBonusCount; }
    virtual void setDailyBonusCount(uint8_t n) { m_dailyBonusCount = n; }
    virtual uint8_t getDailyBonusState() const { return m_dailyBonusState; }
    virtual void setDailyBonusState(uint8_t s) { m_dailyBonusState = s; }
    virtual bool getHaveBoost() const { return m_haveBoost; }
    virtual void setHaveBoost(bool on) { m_haveBoost = on; }
    virtual bool getIsFreeDailyTurntable() const { return m_freeDailyTurntable; }
    virtual void setIsFreeDailyTurntable(bool on) { m_freeDailyTurntable = on; }
    virtual int getPumpkinNum() const { return m_pumpkinNum; }
    virtual void setPumpkinNum(int n) { m_pumpkinNum = n; }

    int getGold() const { return m_nowGold; }
    // Keeps the previous balance for the count-up display.
    void setGold(int gold);
    int getVipLevel() const { return m_vipLevel; }

    // The login reply's player record, field by field; the reader stops
    // where the record ends, so the dispatcher reads what follows it.
    void parse(CMessage* message);
    // char n, then n video bets; the classic and four-row ladders follow
    // from the login's divisors.
    void parseTotalBet(CMessage* message);
    void parseCollectBonus(CMessage* message);

private:
    CPlayer() = default;

    int m_id = 0;
    int m_nowGold = 0;
    int m_lastGold = 0;
    int m_gem = 0;
    short m_level = 0;
    int m_currentExp = 0;
    int m_totalExp = 0;
    uint8_t m_classicDivisor = 0;
    short m_ninjaDivisor = 0;
    std::vector<int> m_totalBet;
    std::vector<int> m_classicTotalBet;
    std::vector<int> m_ninjaTotalBet;
    std::vector<uint8_t> m_autoSpin;
    int m_vipLevel = 0;
    uint8_t m_collectCount = 0;
    int m_collectSeconds = -1;
    float m_collectElapsed = 0.f;
    uint8_t m_dailyBonusCount = 0;
    uint8_t m_dailyBonusState = 0;
    bool m_freeDailyTurntable = false;
    bool m_haveBoost = false;
    int m_pumpkinNum = 0;
};
