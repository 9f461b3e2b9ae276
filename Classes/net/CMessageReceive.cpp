#include "Classes/net/CMessageReceive.h"

#include "Classes/app/CState.h"
#include "engine/base/EventBus.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"

CMessageReceive* CMessageReceive::sharedMessageReceive() {
    static CMessageReceive* instance = new CMessageReceive();
    return instance;
}

CMessageReceive::CMessageReceive() {
    // Login: the player record, then the channel's time-out in seconds.
    m_rows[101] = [](CMessage* m) {
        CPlayer::sharedPlayer()->parse(m);
        CHttpManager::sharedHttpManager()->setTimeout(m->getShort());
    };
    // The server forces a fresh login: back through the directory.
    m_rows[105] = [](CMessage*) { CState::switchState(STATE_START); };
    m_rows[201] = [](CMessage* m) {
        CPlayer::sharedPlayer()->setGold(m->getInt());
        engine::EventBus::getInstance().post("update_gold_event");
    };
    m_rows[202] = [](CMessage* m) {
        CPlayer::sharedPlayer()->setGem(m->getInt());
        engine::EventBus::getInstance().post("update_gem_event");
    };
}

void CMessageReceive::handleRev(CMessage* message) {
    if (!message) return;
    engine::log("Receive msg : %d", message->getCmdId());
    auto row = m_rows.find(message->getCmdId());
    if (row == m_rows.end() || !row->second) return;
    row->second(message);
    if (message->isOverrun()) {
        engine::log("Receive msg %d: payload shorter than its reader", message->getCmdId());
    }
}

void CMessageReceive::setHandler(short cmdId, Handler handler) {
    m_rows[cmdId] = std::move(handler);
}

bool CMessageReceive::hasHandler(short cmdId) const {
    auto row = m_rows.find(cmdId);
    return row != m_rows.end() && row->second;
}
