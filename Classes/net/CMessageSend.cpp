#include "Classes/net/CMessageSend.h"

#include "Classes/app/GameSetting.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessageReceive.h"
#include "engine/base/Log.h"

CMessageSend* CMessageSend::sharedMessageSend() {
    static CMessageSend* instance = new CMessageSend();
    return instance;
}

bool CMessageSend::sendMsg(CMessage message) {
    message.setPlayId(CPlayer::sharedPlayer()->getId());
    if (message.getCmdId() == kLoginCmd) {
        GameSetting* setting = GameSetting::getInstance();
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
    if (message.getCmdId() == kLoginCmd) CMessageReceive::sharedMessageReceive()->expectLoginRecord();
    if (m_observer) m_observer(message);
    CHttpManager::sharedHttpManager()->sendMsg(std::move(message));
    return true;
}
