#pragma once
// The mailbox the client shows: refilled by the mail list (620), grown by new
// mail (623, keeping the 20 newest), updated by the server's read (622) and
// collect (621) confirmations. Every change posts "mail_update_event".
#include <memory>
#include <vector>

#include "Classes/data/CMail.h"

class CMessage;

extern const char* const kMailUpdateEvent;   // "mail_update_event"

class CMailManager {
public:
    static constexpr size_t kMaxMails = 20;

    static CMailManager* sharedPtr();
    // Drops the shared one; the next sharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void parseList(CMessage* message);
    void parseMail(CMessage* message);
    void parseRead(CMessage* message);
    void parseReceive(CMessage* message);

    int getUnreadMailNum() const;
    // The mail with that id, or nullptr. Pointers stay valid only until the
    // next list or trim: hold the id, not the pointer.
    CMail* getMailById(int id) const;
    const std::vector<std::unique_ptr<CMail>>& getMailVec() const { return m_mails; }

    void sortMail();
    void checkMailDataAndRemove();
    // Empties the box without posting (a new login, tests).
    void clear() { m_mails.clear(); }

    static bool compareSendDate(const CMail& a, const CMail& b);
    static bool compareReadAndSendDate(const CMail& a, const CMail& b);

private:
    // Reads char n and up to n records; a record cut short is dropped.
    void readRecords(CMessage* message);
    void postUpdate();

    std::vector<std::unique_ptr<CMail>> m_mails;
};
