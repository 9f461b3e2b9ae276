/*
 * Keeps the mailbox in display order, unread mail first and newest first within each group. Each
 * server reply enters through its own parse method, which changes m_mails, sorts again where the
 * order can have changed, and posts the update event last, so listeners find the finished list.
 * New mail is appended and trimmed, while a full list replaces everything and is not trimmed.
 */
#include "Classes/data/CMailManager.h"

#include <algorithm>

#include "Classes/net/CMessage.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"

const char* const kMailUpdateEvent = "mail_update_event";

namespace {
CMailManager* s_sharedCMailManager = nullptr;
}  // namespace

CMailManager* CMailManager::sharedPtr() {
    if (!s_sharedCMailManager) s_sharedCMailManager = new CMailManager();
    return s_sharedCMailManager;
}

void CMailManager::destroyInstance() {
    if (!s_sharedCMailManager) return;
    delete s_sharedCMailManager;
    s_sharedCMailManager = nullptr;
}

bool CMailManager::compareSendDate(const CMail& a, const CMail& b) {
    return a.getSendTime() > b.getSendTime();
}

// An unread mail sent at 100 comes before a read one sent at 900; send time decides only when both
// have the same read state.
bool CMailManager::compareReadAndSendDate(const CMail& a, const CMail& b) {
    if (a.getIsRead() != b.getIsRead()) return !a.getIsRead();
    return a.getSendTime() > b.getSendTime();
}

void CMailManager::readRecords(CMessage* message) {
    int n = message->getChar();
    for (int i = 0; i < n; ++i) {
        auto mail = std::make_unique<CMail>();
        if (!mail->parse(message)) {
            engine::log("Mail list: record %d of %d cut short; the rest is dropped", i + 1, n);
            break;
        }
        m_mails.push_back(std::move(mail));
    }
}

void CMailManager::postUpdate() {
    engine::EventBus::getInstance().post(kMailUpdateEvent);
}

void CMailManager::parseList(CMessage* message) {
    m_mails.clear();
    readRecords(message);
    sortMail();
    postUpdate();
}

void CMailManager::parseMail(CMessage* message) {
    readRecords(message);
    // Trimming can leave the box in pure date order, so sortMail() must run after it to bring
    // unread mail back to the front.
    checkMailDataAndRemove();
    sortMail();
    postUpdate();
}

void CMailManager::parseRead(CMessage* message) {
    int id = message->getInt();
    if (CMail* mail = getMailById(id)) mail->setIsRead(true);
    sortMail();
    postUpdate();
}

void CMailManager::parseReceive(CMessage* message) {
    int id = message->getInt();
    if (CMail* mail = getMailById(id)) mail->setIsReceive(true);
    // No sort is needed, because the received flag plays no part in the order.
    postUpdate();
}

int CMailManager::getUnreadMailNum() const {
    return static_cast<int>(std::count_if(m_mails.begin(), m_mails.end(),
                                          [](const std::unique_ptr<CMail>& m) { return !m->getIsRead(); }));
}

CMail* CMailManager::getMailById(int id) const {
    for (const auto& m : m_mails) {
        if (m->getId() == id) return m.get();
    }
    return nullptr;
}

void CMailManager::sortMail() {
    std::stable_sort(m_mails.begin(), m_mails.end(),
                     [](const std::unique_ptr<CMail>& a, const std::unique_ptr<CMail>& b) {
                         return compareReadAndSendDate(*a, *b);
                     });
}

void CMailManager::checkMailDataAndRemove() {
    if (m_mails.size() <= kMaxMails) return;
    std::stable_sort(m_mails.begin(), m_mails.end(),
                     [](const std::unique_ptr<CMail>& a, const std::unique_ptr<CMail>& b) {
                         return compareSendDate(*a, *b);
                     });
    // The date sort has put the oldest at the back, so a box of 22 loses the 2 with the earliest
    // send times, read or not.
    m_mails.resize(kMaxMails);
}
