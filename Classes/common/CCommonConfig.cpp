/*
 * Serves string settings from a map loaded from a plist, through one shared object made on first
 * use.
 */
#include "Classes/common/CCommonConfig.h"

#include "engine/base/Plist.h"

namespace {
CCommonConfig* s_sharedCCommonConfig = nullptr;
}  // namespace

CCommonConfig* CCommonConfig::sharedCommonConfig() {
    if (!s_sharedCCommonConfig) s_sharedCCommonConfig = new CCommonConfig();
    return s_sharedCCommonConfig;
}

void CCommonConfig::destroyInstance() {
    if (!s_sharedCCommonConfig) return;
    delete s_sharedCCommonConfig;
    s_sharedCCommonConfig = nullptr;
}

CCommonConfig::CCommonConfig() {
    reload();
}

// Replaces the whole map, so values from setString(), which live only in memory, are lost.
void CCommonConfig::reload() {
    m_dict = engine::Plist::loadStringMap(kFileName);
}

// A missing key gives an empty string.
std::string CCommonConfig::getString(const std::string& key) const {
    auto it = m_dict.find(key);
    return it == m_dict.end() ? std::string() : it->second;
}

void CCommonConfig::setString(const std::string& key, const std::string& value) {
    m_dict[key] = value;
}
