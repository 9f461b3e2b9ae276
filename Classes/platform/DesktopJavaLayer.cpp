/*
 * Plays the Java side in-process: install registers the object with the bridges, bridge calls then
 * arrive at call, and answers go straight to the OnGetResponse handlers before call returns. An
 * answer may itself trigger another bridge call, so call has to tolerate being re-entered; a
 * sign-in does exactly that. The device id is read from a file or newly made, while the other
 * answers come from m_settings and the sign-in flag.
 */
#include "Classes/platform/DesktopJavaLayer.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>

namespace platform {
namespace {

std::string jsonEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

bool looksLikeId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Four 32-bit values of eight hex digits each give the 32 characters looksLikeId demands. The zero
// padding keeps that length: 0x1a2b becomes 00001a2b.
std::string newId() {
    std::random_device rd;
    std::ostringstream out;
    out << std::hex;
    for (int i = 0; i < 4; ++i) {
        unsigned v = rd();
        char buf[9];
        snprintf(buf, sizeof buf, "%08x", v);
        out << buf;
    }
    return out.str();
}

}  // namespace

DesktopJavaLayer::DesktopJavaLayer(DesktopSettings settings) : m_settings(std::move(settings)) {}

DesktopJavaLayer::~DesktopJavaLayer() {
    if (getJavaLayerStandIn() == this) setJavaLayerStandIn(nullptr);
}

void DesktopJavaLayer::install() { setJavaLayerStandIn(this); }

std::string DesktopJavaLayer::deviceInfo() const {
    return m_settings.model + "|" + m_settings.os + "|" + m_settings.version;
}

// Returns the stored id if the first line of the file passes looksLikeId; otherwise a new one
// replaces the file's content. The mode given to open applies only when the file is created, so
// fchmod also narrows a file that already exists.
std::string DesktopJavaLayer::deviceId() {
    std::string dir = engine::FileUtils::getInstance().getWritablePath();
    engine::FileUtils::getInstance().createDirectory(dir);
    std::string path = dir + kDeviceIdFile;
    {
        std::ifstream in(path);
        std::string id;
        if (in && std::getline(in, id) && looksLikeId(id)) return id;
    }
    std::string id = newId();
    // The id is a guest's login key: only the owner may read it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The caller still gets a usable id, but nothing was stored, so the next call makes a
    // different one.
    if (fd < 0) {
        engine::log("DesktopJavaLayer: cannot keep the device id under %s",
                    engine::FileUtils::getInstance().getWritablePath().c_str());
        return id;
    }
    ::fchmod(fd, 0600);
    std::string line = id + "\n";
    ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    // A file cut off inside the id fails the length check on the next read and is then replaced.
    if (written != static_cast<ssize_t>(line.size())) {
        engine::log("DesktopJavaLayer: device id file write failed");
    }
    return id;
}

bool DesktopJavaLayer::call(const std::string& javaClass, const std::string& method,
                            const std::string&, const std::vector<std::string>& args,
                            bool defaultValue) {
    // Recorded before any dispatch, so calls() also lists calls that get no answer, and a nested
    // call comes after the one that caused it.
    m_calls.push_back({javaClass, method, args});
    if (javaClass == "DeviceUuidFactory") {
        if (method == "getUUID") {
            std::string id = deviceId();
            AnroidCheckUDID::OnGetResponse(0, id.c_str());
        } else if (method == "getAPPID") {
            AnroidCheckUDID::OnGetResponse(1, m_settings.appId.c_str());
        } else if (method == "getDeviceModel") {
            std::string info = deviceInfo();
            AnroidCheckUDID::OnGetResponse(2, info.c_str());
        } else if (method == "openURL") {
            engine::log("DesktopJavaLayer: open %s", args.empty() ? "" : args[0].c_str());
        }
        return defaultValue;
    }
    if (javaClass == "FaceBookPlugin") {
        bool available = !m_settings.socialId.empty();
        if (method == "checkLogin") return available && m_socialSignedIn;
        if (method == "login") {
            if (!available) {
                engine::log("DesktopJavaLayer: social sign-in is not available here");
                return defaultValue;
            }
            // Must be set before the answer below: type 0 makes the handler call getUserInfo,
            // which re-enters this method and sends the user data only while the flag is true.
            m_socialSignedIn = true;
            FacebookInterface::OnGetResponse(0, nullptr);
        } else if (method == "logout") {
            m_socialSignedIn = false;
        } else if (method == "getUserInfo" && available && m_socialSignedIn) {
            // Type 3 carries a JSON object, so the configured values are escaped; the picture
            // address that follows goes out as plain text.
            std::string user = "{\"id\":\"" + jsonEscape(m_settings.socialId) + "\",\"name\":\"" +
                               jsonEscape(m_settings.socialName) + "\",\"email\":\"" +
                               jsonEscape(m_settings.socialEmail) + "\"}";
            FacebookInterface::OnGetResponse(3, user.c_str());
            FacebookInterface::OnGetResponse(4, m_settings.socialPicture.c_str());
            FacebookInterface::OnGetResponse(5, "[]");
            FacebookInterface::OnGetResponse(6, "[]");
        }
        return defaultValue;
    }
    engine::log("DesktopJavaLayer: %s.%s", javaClass.c_str(), method.c_str());
    return defaultValue;
}

}  // namespace platform
