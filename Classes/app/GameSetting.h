#pragma once
// Where to connect and what device this is: the directory host and channel
// from "game_config.xml", the addresses the server directory answers, the
// raw address-and-country answer and the device information from the Java
// layer.
#include "engine/scene/Node.h"

#include <map>
#include <string>

namespace engine {
namespace network {
class HttpClient;
class HttpResponse;
}
}

class GameSetting : public engine::Node {
public:
    static constexpr const char* kConfigFile = "game_config.xml";
    static constexpr int kPlatform = 2;
    // Longest address-and-country answer kept (it rides in every login).
    static constexpr size_t kMaxPersonalInfo = 512;

    static GameSetting* getInstance();
    // Drops the shared one; the next getInstance() makes a fresh one (tests start clean).
    static void destroyInstance();

    virtual std::string getDeviceModel() { return m_deviceModel; }
    virtual void setDeviceModel(std::string model) { m_deviceModel = std::move(model); }
    virtual std::string getPersonalInfo() { return m_personalInfo; }
    virtual void setPersonalInfo(std::string info) { m_personalInfo = std::move(info); }
    virtual std::string getBulletinBoardURL() { return m_bulletinBoard; }
    virtual void setBulletinBoardURL(std::string url) { m_bulletinBoard = std::move(url); }

    std::string getDeviceInfo() const { return m_deviceInfo; }
    // Keeps the text and its part before the first "|" as the model.
    void setDeviceInfo(std::string info);

    const std::string& getHost() const { return m_host; }
    // Host programs point the client at another directory (a local server).
    void setHost(const std::string& host) { m_host = host; }
    const std::string& getChannel() const { return m_channel; }
    const std::string& getServer() const { return m_server; }
    void setServer(const std::string& url) { m_server = url; }
    const std::string& getResource() const { return m_resource; }
    const std::string& getFeedback() const { return m_feedback; }
    const std::string& getStatus() const { return m_status; }
    // The directory reports the game server as open.
    bool isServerOpen() const { return m_status == "true"; }
    const std::map<std::string, std::string>& getConfig() const { return m_config; }

    // The directory address for a host and channel. A host written with an
    // "https://" prefix keeps it; any other host is reached over http.
    static std::string directoryUrl(const std::string& host, const std::string& channel);

    // Directory request; the answer arrives on the main thread.
    void getServerURL();
    void onHttpRequestCompleted(engine::network::HttpClient* client,
                                engine::network::HttpResponse* response);
    // Address-and-country request, once at launch.
    void getUserIPAndNationInfo();
    void onHttpRequestPersonalInfoCompleted(engine::network::HttpClient* client,
                                            engine::network::HttpResponse* response);

    // Applies a directory answer body: the five fields, the channel address,
    // then the login state. Shared by the HTTP handler and tests.
    void applyDirectoryAnswer(const std::string& body);

    int getServerUrlRequests() const { return m_serverUrlRequests; }

protected:
    GameSetting();
    ~GameSetting() override = default;

private:
    std::string m_host;
    std::string m_channel;
    std::string m_server;
    std::string m_resource;
    std::string m_feedback;
    std::string m_status;
    std::string m_deviceModel;
    std::string m_personalInfo;
    std::string m_bulletinBoard;
    std::map<std::string, std::string> m_config;
    std::string m_deviceInfo;
    int m_serverUrlRequests = 0;
};
