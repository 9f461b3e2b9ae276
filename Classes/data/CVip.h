#pragma once
// The VIP ladder the server sends (one row per VIP level, 0 to 5) and the
// VIP notice dot. The player's own VIP level is CPlayer's m_vipLevel. The
// windows that show the replies register a listener; a reply that arrives
// with none set only updates the data.
#include <functional>
#include <string>
#include <vector>

class CMessage;

class CVipData {
public:
    CVipData() = default;
    CVipData(int level, bool flag, std::string text, int value1, int value2, int value3, int pointsNeeded)
        : m_level(level), m_flag(flag), m_text(std::move(text)), m_value1(value1), m_value2(value2),
          m_value3(value3), m_pointsNeeded(pointsNeeded) {}

    virtual ~CVipData() = default;
    virtual int getLevel() const { return m_level; }
    virtual void setLevel(int v) { m_level = v; }
    virtual bool getFlag() const { return m_flag; }
    virtual void setFlag(bool v) { m_flag = v; }
    virtual std::string getText() const { return m_text; }
    virtual void setText(std::string v) { m_text = std::move(v); }
    virtual int getValue1() const { return m_value1; }
    virtual void setValue1(int v) { m_value1 = v; }
    virtual int getValue2() const { return m_value2; }
    virtual void setValue2(int v) { m_value2 = v; }
    virtual int getValue3() const { return m_value3; }
    virtual void setValue3(int v) { m_value3 = v; }
    // VIP points that reach this level.
    virtual int getPointsNeeded() const { return m_pointsNeeded; }
    virtual void setPointsNeeded(int v) { m_pointsNeeded = v; }

private:
    int m_level = 0;
    bool m_flag = false;
    std::string m_text;
    int m_value1 = 0, m_value2 = 0, m_value3 = 0;
    int m_pointsNeeded = 0;
};

class CVip {
public:
    static constexpr int kTopLevel = 5;

    // What the VIP windows do with the replies (set by the VIP panels).
    struct Listener {
        std::function<void(int level)> levelUp;                            // 502
        std::function<void(int points, bool daily, bool levelUp)> status;  // 503
        std::function<void(bool collected)> dailyCollected;                 // 504
        std::function<void(bool collected)> levelUpCollected;               // 505
        std::function<void()> dotChanged;                                   // 506
    };

    static CVip* sharedVip();
    // Drops the shared one; the next sharedVip() makes a fresh one (tests start clean).
    static void destroyInstance();
    Listener& listener() { return m_listener; }

    // The table in server order: index = VIP level.
    std::vector<CVipData> getVipList() const { return m_vipList; }
    void setVipList(std::vector<CVipData> list) { m_vipList = std::move(list); }
    // The row of a level, or null past the table.
    const CVipData* getVipData(int level) const;
    bool getVipDot() const { return m_vipDot; }
    void setVipDot(bool on) { m_vipDot = on; }

    void parseVipBaseMsg(CMessage* message);            // 501
    void parseVipLevelUpMsg(CMessage* message);         // 502
    void parseGetVipListMsg(CMessage* message);         // 503
    void parseGetDailyRewardMsg(CMessage* message);     // 504
    void parseGetVipLevelUpRewardMsg(CMessage* message);  // 505
    void parseVipDotChangeMsg(CMessage* message);       // 506

private:
    CVip() = default;

    std::vector<CVipData> m_vipList;
    bool m_vipDot = false;
    Listener m_listener;
};
