#pragma once
// Plays the application's Java layer on a desktop, without a VM: answers the
// device-id, application-id and device-information calls through the same
// handlers the native callbacks reach, synchronously. The device id is made
// once and kept under the writable path (owner-only file). Social sign-in is
// unavailable unless a test identity is configured. Everything else is
// recorded and logged.
#include "Classes/platform/JavaBridges.h"

#include <string>
#include <vector>

namespace platform {

struct DesktopSettings {
    std::string appId = "tidemarrow-desktop";
    std::string model = "desktop";
    std::string os = "linux";
    std::string version = "1";
    // A social identity for tests; empty id = social sign-in unavailable.
    std::string socialId;
    std::string socialName;
    std::string socialEmail;
    std::string socialPicture;
};

class DesktopJavaLayer : public JavaLayerStandIn {
public:
    static constexpr const char* kDeviceIdFile = "device_id";

    explicit DesktopJavaLayer(DesktopSettings settings = DesktopSettings());
    ~DesktopJavaLayer() override;

    // Makes this the stand-in the bridges use (until destroyed).
    void install();

    bool call(const std::string& javaClass, const std::string& method, const std::string& signature,
              const std::vector<std::string>& args, bool defaultValue) override;

    // The device id, made and stored on first use.
    std::string deviceId();
    // "model|os|version".
    std::string deviceInfo() const;

    struct Call {
        std::string javaClass;
        std::string method;
        std::vector<std::string> args;
    };
    const std::vector<Call>& calls() const { return m_calls; }

private:
    DesktopSettings m_settings;
    bool m_socialSignedIn = false;
    std::vector<Call> m_calls;
};

}  // namespace platform
