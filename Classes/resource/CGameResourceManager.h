#pragma once
// Start-up loading (icon pictures, sounds, payline data, language) and the
// registry of downloadable machine packages.
#include "engine/base/Ref.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {
class Texture2D;
}
class CResourceData;

enum MachineResType { MACHINE_RES_VIDEO = 0, MACHINE_RES_CLASSIC = 1 };

struct PaylineData {
    std::string name;
    uint32_t color = 0;
    std::vector<std::string> mask;   // five rows, column 0 first
};

class CGameResourceManager {
public:
    static constexpr const char* kLanguageFile = "language/language.plist";
    static constexpr const char* kDefaultLanguage = "default";

    static CGameResourceManager* sharedGameResourceManager();
    // Drops the shared one; the next sharedGameResourceManager() makes a fresh one (tests start clean).
    static void destroyInstance();

    void init();

    std::vector<PaylineData> getLineVec() const { return m_lineVec; }
    std::vector<PaylineData> getClassicLineVec() const { return m_classicLineVec; }
    std::vector<PaylineData> getNinjaLineVec() const { return m_ninjaLineVec; }
    // Five cell numbers (5 x row + column) of one line; empty when the
    // index is outside the table.
    std::vector<int> getPaylineByIndex(char index) const;
    std::vector<int> getVampiresLineByIndex(char index) const;
    std::vector<int> getNinjaWinLineByIndex(char index) const;
    // The built-in tables as rows per column.
    static const std::vector<std::vector<int>>& standardRows();
    static const std::vector<std::vector<int>>& classicRows();
    static const std::vector<std::vector<int>>& fourRowRows();

    CResourceData* getLoadResByName(const char* name);
    bool isMachineLoaded(const char* name) const;
    bool isLoadByMachineName(const char* name) const;
    bool isMachineReadyByIndex(char index, MachineResType type);
    static const char* packageForMachine(int index, MachineResType type);

    bool getJson(rapidjson::Document& document, const char* path);

    // The resource server's address; the directory's answer unless set.
    std::string getResourceUrl() const;
    void setResourceUrl(const std::string& url) { m_resourceUrl = url; }

    void loadLanguageDictionary();
    void setLanguage(const std::string& language);
    const std::string& getLanguage() const { return m_language; }
    // The file name the language rule turns a request into.
    std::string localizedFileName(const std::string& name) const;
    size_t preloadedIconCount() const { return m_icons.size(); }

private:
    CGameResourceManager() = default;
    void loadPaylines();
    bool loadLineFile(const char* path, const char* key, std::vector<PaylineData>* out);

    std::vector<engine::RefPtr<engine::Texture2D>> m_icons;
    std::vector<PaylineData> m_lineVec, m_classicLineVec, m_ninjaLineVec;
    std::map<std::string, engine::RefPtr<CResourceData>> m_packages;
    std::map<std::string, std::string> m_languageDict;
    std::string m_language = kDefaultLanguage;
    std::string m_resourceUrl;
};
