/*
 * Fills a mail from consecutive reads in wire order; after a failed parse its fields may hold
 * partial data.
 */
#include "Classes/data/CMail.h"

#include "Classes/net/CMessage.h"

bool CMail::parse(CMessage* message) {
    m_id = message->getInt();
    m_sendTime = message->getLong();
    m_isRead = message->getBool();
    m_isReceive = message->getBool();
    m_title = message->getString();
    m_content = message->getString();
    m_gold = message->getInt();
    m_gem = message->getInt();
    return !message->isOverrun();
}
