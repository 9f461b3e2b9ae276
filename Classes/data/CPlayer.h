#pragma once
// The player record. Only the fields the server link needs so far; the rest
// of the record arrives with the login work.
#include "engine/base/Ref.h"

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

    // Keeps the previous balance for the count-up display.
    void setGold(int gold);

private:
    CPlayer() = default;

    int m_id = 0;
    int m_nowGold = 0;
    int m_lastGold = 0;
    int m_gem = 0;
};
