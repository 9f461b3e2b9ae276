#pragma once
// One message in the player's mailbox, as the server sent it.
#include <string>

class CMessage;

class CMail {
public:
    virtual ~CMail() = default;

    virtual int getId() const { return m_id; }
    virtual void setId(int id) { m_id = id; }
    virtual long long getSendTime() const { return m_sendTime; }
    virtual void setSendTime(long long ms) { m_sendTime = ms; }
    virtual bool getIsRead() const { return m_isRead; }
    virtual void setIsRead(bool read) { m_isRead = read; }
    virtual bool getIsReceive() const { return m_isReceive; }
    virtual void setIsReceive(bool received) { m_isReceive = received; }
    virtual const std::string& getTitle() const { return m_title; }
    virtual void setTitle(const std::string& title) { m_title = title; }
    virtual int getGold() const { return m_gold; }
    virtual void setGold(int gold) { m_gold = gold; }
    virtual int getGem() const { return m_gem; }
    virtual void setGem(int gem) { m_gem = gem; }
    virtual const std::string& getContent() const { return m_content; }
    virtual void setContent(const std::string& content) { m_content = content; }

    // Gold or gems attached and not taken yet.
    bool hasAttachment() const { return (m_gold > 0 || m_gem > 0) && !m_isReceive; }

    // Reads one wire record: id, send time, read, received, title, content,
    // gold, gem. False when the message ran out before the record ended.
    bool parse(CMessage* message);

private:
    int m_id = 0;
    long long m_sendTime = 0;
    bool m_isRead = false;
    bool m_isReceive = false;
    std::string m_title;
    int m_gold = 0;
    int m_gem = 0;
    std::string m_content;
};
