#pragma once
// Where to connect and what device this is. The server directory and the
// address-and-country requests come with their own work; this holds the
// values the server link reads.
#include <string>

class GameSetting {
public:
    static GameSetting* getInstance();

    // Game server address: every game request is posted here.
    const std::string& getServer() const { return m_server; }
    void setServer(const std::string& url) { m_server = url; }

    virtual std::string getPersonalInfo() { return m_personalInfo; }
    virtual void setPersonalInfo(std::string info) { m_personalInfo = std::move(info); }
    std::string getDeviceInfo() const { return m_deviceInfo; }
    void setDeviceInfo(std::string info);
    virtual std::string getDeviceModel() { return m_deviceModel; }
    virtual void setDeviceModel(std::string model) { m_deviceModel = std::move(model); }

    // Directory and address-and-country requests; until their work lands
    // they only say that they were asked for.
    void getServerURL();
    void getUserIPAndNationInfo();

    int getServerUrlRequests() const { return m_serverUrlRequests; }

protected:
    GameSetting() = default;
    virtual ~GameSetting() = default;

private:
    std::string m_server;
    std::string m_deviceModel;
    std::string m_personalInfo;
    std::string m_deviceInfo;
    int m_serverUrlRequests = 0;
};
