/*
 * Finishes each request in a fixed order before CHttpManager gets it: login fields, overrun check,
 * packing, reset of the login mark, observer, queue. The record comes in by value, so the caller's
 * own copy stays unchanged.
 */
#include "Classes/net/CMessageSend.h"

#include "Classes/app/GameSetting.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CommandIds.h"
#include "engine/base/Log.h"

namespace {
CMessageSend* s_sharedCMessageSend = nullptr;
}  // namespace

CMessageSend* CMessageSend::sharedMessageSend() {
    if (!s_sharedCMessageSend) s_sharedCMessageSend = new CMessageSend();
    return s_sharedCMessageSend;
}

void CMessageSend::destroyInstance() {
    if (!s_sharedCMessageSend) return;
    delete s_sharedCMessageSend;
    s_sharedCMessageSend = nullptr;
}

bool CMessageSend::sendMsg(CMessage message) {
    message.setPlayId(CPlayer::sharedPlayer()->getId());
    if (message.getCmdId() == cmd::out::Login) {
        GameSetting* setting = GameSetting::getInstance();
        // These fields land behind whatever the caller already wrote, in this order. They must
        // precede pack(), which takes the size from the cursor.
        message.setChar(kPlatform);
        message.setString(kClientVersion);
        message.setString(setting->getDeviceInfo());
        message.setString(setting->getPersonalInfo());
    }
    if (message.isOverrun()) {
        // A truncated request would mean something else to the server.
        engine::log("Send msg %d refused: it does not fit in %d bytes", message.getCmdId(),
                    CMessage::kCapacity);
        return false;
    }
    message.pack();
    // A new login: the play state waits for this login's player record.
    if (message.getCmdId() == cmd::out::Login) CMessageReceive::sharedMessageReceive()->expectLoginRecord();
    // Has to run before the queueing below, which moves the record away.
    if (m_observer) m_observer(message);
    CHttpManager::sharedHttpManager()->sendMsg(std::move(message));
    return true;
}
