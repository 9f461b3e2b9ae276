/*
 * Answers the return to the foreground by sending two argument-free requests through the shared
 * sender, while going to the background needs nothing here.
 */
#include "Classes/app/CGameManager.h"

#include "Classes/app/CStatePlay.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"

CGameManager* CGameManager::_gameManager = nullptr;

CGameManager* CGameManager::sharedPtr() {
    if (!_gameManager) _gameManager = new CGameManager();
    return _gameManager;
}

void CGameManager::destroyInstance() {
    delete _gameManager;
    _gameManager = nullptr;
}

void CGameManager::enterBackground() {}

void CGameManager::enterForeground() {
    // During the start and login states nothing is sent, because isOnScreen() is false there.
    if (!CStatePlay::isOnScreen()) return;
    for (short id : {cmd::out::Foreground, cmd::out::ActivityList}) {
        CMessage message;
        message.setCmdId(id);
        CMessageSend::sharedMessageSend()->sendMsg(message);
    }
}
