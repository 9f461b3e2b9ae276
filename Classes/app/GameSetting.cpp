/*
 * Loads host and channel from the config file, then fills the addresses and the personal info from
 * two HTTP requests whose replies come back through member callbacks. The directory path runs from
 * getServerURL() through onHttpRequestCompleted() to applyDirectoryAnswer(), which stores the five
 * fields, hands the server address to CHttpManager and switches to the login state. The
 * address-and-country path only stores a text and switches nothing. In both, a failed request
 * leaves the stored values as they were.
 */
#include "Classes/app/GameSetting.h"

#include "Classes/app/CState.h"
#include "Classes/common/CCommonConfig.h"
#include "Classes/net/CHttpManager.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

#include <rapidjson/document.h>

namespace {

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A member that is there but not a string reads as "", like an absent one.
std::string stringMember(const rapidjson::Document& doc, const char* key) {
    // FindMember() needs an object, so the caller checks IsObject() first.
    auto it = doc.FindMember(key);
    if (it == doc.MemberEnd()) return std::string();
    if (!it->value.IsString()) {
        engine::log("GameSetting: directory value \"%s\" is not a text", key);
        return std::string();
    }
    // With the length given, a text holding a zero character is kept whole.
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

namespace {
GameSetting* s_sharedGameSetting = nullptr;
}  // namespace

GameSetting* GameSetting::getInstance() {
    if (!s_sharedGameSetting) s_sharedGameSetting = new GameSetting();
    return s_sharedGameSetting;
}

void GameSetting::destroyInstance() {
    if (!s_sharedGameSetting) return;
    // A parent holds a reference of its own, so the node is detached before the one from new is
    // given up.
    s_sharedGameSetting->removeFromParent();
    s_sharedGameSetting->release();
    s_sharedGameSetting = nullptr;
}

GameSetting::GameSetting() {
    m_config = engine::Plist::loadStringMap(kConfigFile);
    auto host = m_config.find("host");
    // A key missing from the file leaves its member empty.
    if (host != m_config.end()) m_host = host->second;
    auto channel = m_config.find("channel");
    if (channel != m_config.end()) m_channel = channel->second;
}

void GameSetting::setDeviceInfo(std::string info) {
    m_deviceInfo = std::move(info);
    // Without a "|" find() gives npos and substr() takes the whole text; "abc|7|en" gives "abc".
    m_deviceModel = m_deviceInfo.substr(0, m_deviceInfo.find('|'));
}

std::string GameSetting::directoryUrl(const std::string& host, const std::string& channel) {
    // Only the exact lower-case prefix counts. Host h with channel c asks for
    // h/kestrune/server?channel=c&platform=2 over http.
    std::string base = startsWith(host, "https://") ? host : "http://" + host;
    return base + "/kestrune/server?channel=" + channel + "&platform=" + std::to_string(kPlatform);
}

void GameSetting::getServerURL() {
    ++m_serverUrlRequests;
    engine::log("GameSetting: server directory requested");
    auto* request = new engine::network::HttpRequest();
    request->setUrl(directoryUrl(m_host, m_channel));
    request->setRequestType(engine::network::HttpRequest::Type::GET);
    request->setHeaders({"Content-Type: application/x-www-form-urlencoded; charset=utf-8"});
    request->setTag("GET test");
    request->setResponseCallback(this, [this](engine::network::HttpClient* c,
                                              engine::network::HttpResponse* r) {
        onHttpRequestCompleted(c, r);
    });
    engine::network::HttpClient::getInstance()->send(request);
    // The request goes to the client first; only then is the reference from new given up.
    request->release();
}

void GameSetting::onHttpRequestCompleted(engine::network::HttpClient*,
                                         engine::network::HttpResponse* response) {
    if (!response || !response->isSucceed()) {
        engine::log("GameSetting: server directory did not answer (%ld)",
                    response ? response->getResponseCode() : 0L);
        return;
    }
    applyDirectoryAnswer(response->getResponseDataString());
}

void GameSetting::applyDirectoryAnswer(const std::string& body) {
    rapidjson::Document doc;
    doc.Parse(body.c_str(), body.size());
    // JSON that is not an object, such as a list, counts as a bad answer too. The five fields are
    // emptied so that none from an earlier answer lives on, and login still follows, with an empty
    // server address.
    if (doc.HasParseError() || !doc.IsObject()) {
        engine::log("GameSetting: server directory answer is not a JSON object");
        m_server.clear();
        m_resource.clear();
        m_feedback.clear();
        m_status.clear();
        m_bulletinBoard.clear();
    } else {
        // An absent member becomes "", so a good answer replaces all five fields, never just some.
        m_server = stringMember(doc, "server");
        m_resource = stringMember(doc, "resource");
        m_feedback = stringMember(doc, "feedback");
        m_status = stringMember(doc, "status");
        m_bulletinBoard = stringMember(doc, "bulletinBoard");
    }
    // Only web addresses are posted to: the game channel would follow any
    // scheme curl knows.
    if (!m_server.empty() && !startsWith(m_server, "http://") && !startsWith(m_server, "https://")) {
        engine::log("GameSetting: game server address is not http(s); ignored");
        m_server.clear();
    }
    // Set before the switch, so that the login state starts with the address just read, or with
    // none.
    CHttpManager::sharedHttpManager()->setServerUrl(m_server);
    CState::switchState(STATE_LOGIN);
}

void GameSetting::getUserIPAndNationInfo() {
    engine::log("GameSetting: address-and-country requested");
    auto* request = new engine::network::HttpRequest();
    request->setUrl(CCommonConfig::sharedCommonConfig()->getString("getIP"));
    request->setRequestType(engine::network::HttpRequest::Type::GET);
    request->setHeaders({"Content-Type: application/json; charset=utf-8"});
    request->setTag("POST test2");
    request->setResponseCallback(this, [this](engine::network::HttpClient* c,
                                              engine::network::HttpResponse* r) {
        onHttpRequestPersonalInfoCompleted(c, r);
    });
    engine::network::HttpClient::getInstance()->send(request);
    request->release();
}

void GameSetting::onHttpRequestPersonalInfoCompleted(engine::network::HttpClient*,
                                                     engine::network::HttpResponse* response) {
    if (!response || !response->isSucceed()) {
        engine::log("response failed");
        engine::log("error buffer: %s", response ? response->getErrorBuffer() : "");
        return;
    }
    std::string body = response->getResponseDataString();
    // It travels inside every login request, which must stay within one
    // record: a body that would crowd it out is treated as no answer.
    if (body.size() > kMaxPersonalInfo) {
        engine::log("response failed");
        engine::log("error buffer: answer of %zu bytes is over %zu", body.size(), kMaxPersonalInfo);
        return;
    }
    m_personalInfo = body;
    engine::log("getUserinfo %s", m_personalInfo.c_str());
}
