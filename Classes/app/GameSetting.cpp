#include "Classes/app/GameSetting.h"

#include "engine/base/Log.h"

GameSetting* GameSetting::getInstance() {
    static GameSetting* instance = new GameSetting();
    return instance;
}

void GameSetting::setDeviceInfo(std::string info) {
    m_deviceInfo = std::move(info);
    m_deviceModel = m_deviceInfo.substr(0, m_deviceInfo.find('|'));
}

void GameSetting::getServerURL() {
    ++m_serverUrlRequests;
    engine::log("GameSetting: server directory requested");
}

void GameSetting::getUserIPAndNationInfo() {
    engine::log("GameSetting: address-and-country requested");
}
