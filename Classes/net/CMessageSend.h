#pragma once
// The one door every request leaves by: stamps the player id, adds the client
// description to the login request, packs the record and queues it.
#include "Classes/net/CMessage.h"

class CMessageSend {
public:
    static constexpr short kLoginCmd = 101;
    static constexpr char kPlatform = 2;
    static constexpr const char* kClientVersion = "1.6.0";

    static CMessageSend* sharedMessageSend();

    // Returns false (logged, nothing queued) when the record overran.
    bool sendMsg(CMessage message);

private:
    CMessageSend() = default;
};
