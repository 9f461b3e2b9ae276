#pragma once
// Fixed service addresses and the logo, read once from "common_config.xml".
#include <map>
#include <string>

class CCommonConfig {
public:
    static constexpr const char* kFileName = "common_config.xml";

    static CCommonConfig* sharedCommonConfig();
    // Drops the shared one; the next sharedCommonConfig() makes a fresh one (tests start clean).
    static void destroyInstance();

    // The value of a key as text; "" when the key is absent.
    std::string getString(const std::string& key) const;
    // Host programs point a service elsewhere (a local server on another port).
    void setString(const std::string& key, const std::string& value);
    // Reads the file again (tests that change the resource root).
    void reload();

private:
    CCommonConfig();

    std::map<std::string, std::string> m_dict;
};
