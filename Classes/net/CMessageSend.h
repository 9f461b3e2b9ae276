#pragma once
// The one door every request leaves by: stamps the player id, adds the client
// description to the login request, packs the record and queues it.
#include "Classes/net/CMessage.h"

#include <functional>

class CMessageSend {
public:
    static constexpr char kPlatform = 2;
    static constexpr const char* kClientVersion = "1.6.0";

    static CMessageSend* sharedMessageSend();
    // Drops the shared one; the next sharedMessageSend() makes a fresh one (tests start clean).
    static void destroyInstance();

    // Returns false (logged, nothing queued) when the record overran.
    bool sendMsg(CMessage message);

    // Sees each request as it is queued (packed; host transcripts, tests).
    using Observer = std::function<void(const CMessage& message)>;
    void setObserver(Observer observer) { m_observer = std::move(observer); }

private:
    CMessageSend() = default;

    Observer m_observer;
};
