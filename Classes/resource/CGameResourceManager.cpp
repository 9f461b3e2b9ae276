/*
 * Holds the shared game resources: icon textures, payline tables and descriptions, the language
 * mapping for file names, and the machine packages by name. The singleton is made on first
 * request, but its data is loaded by a separate call to init, which ends by hooking
 * localizedFileName into file lookup. Payline cells come from tables built into the code, whereas
 * names, colours and masks are read from JSON files. A machine counts as ready when its package is
 * loaded, or when its marker file exists and the server's version text equals the stored one.
 */
#include "Classes/resource/CGameResourceManager.h"

#include "Classes/app/GameSetting.h"
#include "Classes/audio/CAudioManager.h"
#include "Classes/resource/CResourceData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/base/UserDefault.h"
#include "engine/media/Texture.h"

#include <curl/curl.h>
#include <rapidjson/error/en.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

namespace {

// Splits the text at white space and keeps only the digits of each piece, so 0-1-2-1-0 becomes {0,
// 1, 2, 1, 0}. Each digit is a value of its own, which limits row numbers to 0 to 9.
std::vector<std::vector<int>> parseRows(const char* text) {
    std::vector<std::vector<int>> rows;
    std::istringstream in(text);
    std::string line;
    while (in >> line) {
        std::vector<int> r;
        for (char c : line)
            if (c >= '0' && c <= '9') r.push_back(c - '0');
        rows.push_back(r);
    }
    return rows;
}

std::vector<int> cellsOf(const std::vector<std::vector<int>>& table, char index, const char* which) {
    // Read as unsigned, a negative char becomes 128 or more, which is past the end of every table
    // here and so gives an empty list instead of a negative subscript.
    int i = static_cast<unsigned char>(index);
    if (i >= static_cast<int>(table.size())) {
        engine::log("%s: no line %d", which, i);
        return {};
    }
    std::vector<int> cells;
    for (int col = 0; col < 5; ++col) cells.push_back(5 * table[i][col] + col);
    return cells;
}

// Write callback for curl. Returning fewer bytes than were offered makes curl abort the transfer
// with an error, so an answer over 65536 bytes is never compared as a version.
size_t collect(char* data, size_t size, size_t n, void* user) {
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * n > 65536) return 0;   // a version text is short
    out->append(data, size * n);
    return size * n;
}

} // namespace

namespace {
CGameResourceManager* s_sharedCGameResourceManager = nullptr;
}  // namespace

CGameResourceManager* CGameResourceManager::sharedGameResourceManager() {
    if (!s_sharedCGameResourceManager) s_sharedCGameResourceManager = new CGameResourceManager();
    return s_sharedCGameResourceManager;
}

// The pointer is reset so that the next sharedGameResourceManager call builds a new object; init
// has to be called on that one again.
void CGameResourceManager::destroyInstance() {
    if (!s_sharedCGameResourceManager) return;
    delete s_sharedCGameResourceManager;
    s_sharedCGameResourceManager = nullptr;
}

// Thirty lines over rows 0 to 2, so the cells run from 0 to 14. The text is parsed once, on the
// first call, and the returned reference stays valid afterwards.
const std::vector<std::vector<int>>& CGameResourceManager::standardRows() {
    static const auto rows = parseRows(
        "1-1-1-1-1 0-0-0-0-0 2-2-2-2-2 0-1-2-1-0 2-1-0-1-2 0-0-1-2-2 2-2-1-0-0 1-0-1-2-1 1-2-1-0-1 0-1-1-1-2 "
        "2-1-1-1-2 1-0-0-1-2 1-2-2-1-0 1-1-0-1-2 1-1-2-1-0 0-0-1-2-1 2-2-1-0-1 0-1-0-1-2 2-1-2-1-0 0-0-2-0-0 "
        "2-2-0-2-2 0-2-0-2-0 2-0-2-0-2 0-2-2-2-0 2-0-0-0-2 1-0-2-0-1 1-2-0-2-1 0-2-1-2-0 2-0-1-0-2 1-0-0-0-1");
    return rows;
}

// Fifty lines. Row 3 occurs only in the second and fourth columns, so the highest cell is 5 * 3 +
// 3 = 18.
const std::vector<std::vector<int>>& CGameResourceManager::classicRows() {
    static const auto rows = parseRows(
        "0-0-0-0-0 0-0-0-1-1 0-0-1-3-2 0-0-1-0-0 0-0-2-0-0 0-1-0-0-0 0-1-0-1-1 0-1-1-1-1 0-1-1-2-2 0-1-2-1-0 "
        "0-2-0-2-0 0-2-1-1-2 0-2-2-2-0 0-3-0-3-0 0-3-1-0-2 0-3-2-3-0 1-1-0-1-0 1-1-1-1-0 1-1-1-2-2 1-1-2-1-1 "
        "1-1-0-1-1 1-2-2-2-2 1-2-1-2-2 1-2-1-1-0 1-2-0-2-1 1-2-2-2-1 1-0-0-0-1 1-0-1-0-1 1-0-2-0-1 1-0-1-2-1 "
        "1-3-2-3-1 1-3-1-3-1 1-3-0-3-1 1-3-1-0-1 2-3-2-3-2 2-3-2-2-1 2-3-1-0-0 2-3-1-3-2 2-3-0-3-2 2-2-2-3-2 "
        "2-2-2-2-1 2-2-1-2-1 2-2-1-1-0 2-2-0-2-2 2-1-2-1-2 2-1-1-2-0 2-1-0-1-2 2-0-2-0-2 2-0-1-3-0 2-0-0-0-2");
    return rows;
}

// Forty lines over rows 0 to 3; the cells run from 0 to 19.
const std::vector<std::vector<int>>& CGameResourceManager::fourRowRows() {
    static const auto rows = parseRows(
        "0-0-0-0-0 1-1-1-1-1 2-2-2-2-2 3-3-3-3-3 0-0-0-1-2 3-3-3-2-1 1-1-1-2-3 2-2-2-1-0 0-1-2-2-2 3-2-1-1-1 "
        "2-1-0-0-0 1-2-3-3-3 0-1-2-1-0 3-2-1-2-3 1-2-3-2-1 2-1-0-1-2 0-1-2-3-3 3-3-2-1-0 3-2-1-0-0 0-0-1-2-3 "
        "1-0-1-2-3 2-3-2-1-0 3-2-1-0-1 0-1-2-3-2 0-0-1-2-2 3-3-2-1-1 1-1-2-3-3 2-2-1-0-0 1-2-1-0-1 2-1-2-3-2 "
        "1-0-1-2-1 2-3-2-1-2 0-1-1-1-0 3-2-2-2-3 1-0-0-0-1 2-3-3-3-2 2-1-1-1-2 1-2-2-2-1 1-2-1-2-1 2-1-2-1-2");
    return rows;
}

std::vector<int> CGameResourceManager::getPaylineByIndex(char index) const {
    return cellsOf(standardRows(), index, "getPaylineByIndex");
}
std::vector<int> CGameResourceManager::getVampiresLineByIndex(char index) const {
    return cellsOf(classicRows(), index, "getVampiresLineByIndex");
}
std::vector<int> CGameResourceManager::getNinjaWinLineByIndex(char index) const {
    return cellsOf(fourRowRows(), index, "getNinjaWinLineByIndex");
}

// An address set on this object takes precedence over the one from the settings.
std::string CGameResourceManager::getResourceUrl() const {
    return m_resourceUrl.empty() ? GameSetting::getInstance()->getResource() : m_resourceUrl;
}

void CGameResourceManager::init() {
    // Emptied first so that a repeated init does not append the 13 icons a second time.
    m_icons.clear();
    for (int i = 0; i <= 12; ++i)
        m_icons.emplace_back(
            engine::TextureCache::getInstance().addImage("icon/icon_0/icon_" + std::to_string(i) + ".png"));
    CAudioManager::sharedPtr()->init();
    loadPaylines();
    auto& files = engine::FileUtils::getInstance();
    files.addSearchPath(files.getWritablePath());
    loadLanguageDictionary();
    const std::string saved = engine::UserDefault::getInstance().getStringForKey("language", "");
    // Only the exact text "indonesia" is accepted; any other saved value, or none, selects the
    // default language.
    setLanguage(saved == "indonesia" ? "indonesia" : kDefaultLanguage);
    // Installed last, once the language and dictionary that localizedFileName reads are in place.
    files.setFilenameLookupHook([this](const std::string& name) { return localizedFileName(name); });
}

// An empty file counts as unreadable. After false the document must not be used, since it may hold
// nothing or a failed parse.
bool CGameResourceManager::getJson(rapidjson::Document& document, const char* path) {
    std::string text;
    if (!path || !engine::FileUtils::getInstance().readFile(path, text) || text.empty()) {
        engine::log("read json file[%s] error!\n", path ? path : "");
        return false;
    }
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError()) {
        engine::log("GetParseError %s\n", rapidjson::GetParseError_En(document.GetParseError()));
        return false;
    }
    return true;
}

// Returns false only when the file cannot be read or parsed. A missing array is logged but still
// returns true with an empty list, so loadPaylines carries on with the other files.
bool CGameResourceManager::loadLineFile(const char* path, const char* key, std::vector<PaylineData>* out) {
    out->clear();
    rapidjson::Document doc;
    if (!getJson(doc, path)) return false;
    // The order matters: HasMember needs an object, and rapidjson's operator[] asserts when the
    // member is absent.
    if (!doc.IsObject() || !doc.HasMember(key) || !doc[key].IsArray()) {
        engine::log("payline file %s has no array \"%s\"", path, key);
        return true;
    }
    for (const auto& item : doc[key].GetArray()) {
        // Items that are not objects are skipped, so a position in the result can be lower than in
        // the file. Absent or wrongly typed fields keep the defaults of PaylineData.
        if (!item.IsObject()) continue;
        PaylineData line;
        if (item.HasMember("name") && item["name"].IsString()) line.name = item["name"].GetString();
        // The text is read as hexadecimal, so "ff8000" gives 0xff8000; text without a leading hex
        // number gives 0.
        if (item.HasMember("color") && item["color"].IsString())
            line.color = static_cast<uint32_t>(std::strtoul(item["color"].GetString(), nullptr, 16));
        if (item.HasMember("mask") && item["mask"].IsString()) {
            // The mask is one string with its rows separated by commas: "10000,01000" becomes two
            // entries.
            std::stringstream rows(item["mask"].GetString());
            std::string row;
            while (std::getline(rows, row, ',')) line.mask.push_back(row);
        }
        out->push_back(line);
    }
    return true;
}

void CGameResourceManager::loadPaylines() {
    // Cleared up front because a failure of the first file returns before the other two are
    // loaded, and they must not keep old lines.
    m_classicLineVec.clear();
    m_ninjaLineVec.clear();
    if (!loadLineFile("payline/paylines.json", "paylines", &m_lineVec)) return;
    loadLineFile("payline/classicLines.json", "classicLines", &m_classicLineVec);
    loadLineFile("payline/ninjaLines.json", "ninjaLines", &m_ninjaLineVec);
}

void CGameResourceManager::loadLanguageDictionary() {
    m_languageDict = engine::Plist::loadStringMap(kLanguageFile);
}

void CGameResourceManager::setLanguage(const std::string& language) {
    m_language = language.empty() ? kDefaultLanguage : language;
}

// Swaps the last "ui" directory for the language name when the dictionary lists the path from
// there on. With "indonesia" set and "ui/shop.png" listed, "res/ui/shop.png" becomes
// "res/indonesia/shop.png". Absolute paths, unlisted names and the default language pass through
// unchanged.
std::string CGameResourceManager::localizedFileName(const std::string& name) const {
    if (m_language == kDefaultLanguage || engine::FileUtils::isAbsolutePath(name)) return name;
    size_t at = name.rfind("ui/");
    if (at == std::string::npos) return name;
    if (!m_languageDict.count(name.substr(at))) return name;
    // Skips two characters, not three, so the slash after "ui" is kept.
    return name.substr(0, at) + m_language + name.substr(at + 2);
}

CResourceData* CGameResourceManager::getLoadResByName(const char* name) {
    if (!name || !*name) return nullptr;
    auto it = m_packages.find(name);
    if (it != m_packages.end()) return it->second.get();
    engine::RefPtr<CResourceData> data(CResourceData::create(name));
    // Entered in the map before checkData runs, so a lookup of the same name during the check
    // finds this object and does not create a second. The map keeps a reference, and the caller
    // gets a plain pointer.
    m_packages[name] = data;
    data->checkData();
    return data.get();
}

bool CGameResourceManager::isMachineLoaded(const char* name) const {
    if (!name) return false;
    auto it = m_packages.find(name);
    return it != m_packages.end() && it->second->getIsLoaded();
}

// True only for a package that has been requested but is not loaded yet. An unknown name gives
// false here and in isMachineLoaded, so the two are not opposites.
bool CGameResourceManager::isLoadByMachineName(const char* name) const {
    if (!name) return false;
    auto it = m_packages.find(name);
    return it != m_packages.end() && !it->second->getIsLoaded();
}

// Video index 0 has no package name; isMachineReadyByIndex answers for it before asking here.
const char* CGameResourceManager::packageForMachine(int index, MachineResType type) {
    if (type == MACHINE_RES_VIDEO) {
        switch (index) {
        case 1: return "machine_second";
        case 2: return "machine_third";
        case 3: return "machine_four";
        default: return nullptr;
        }
    }
    if (type == MACHINE_RES_CLASSIC && index == 0) return "classic_first";
    return nullptr;
}

// Cheap checks come first: the loaded flag, then the marker file, and only then a request to the
// server. The request is synchronous, so the caller waits for it, and any failure counts as not
// ready.
bool CGameResourceManager::isMachineReadyByIndex(char index, MachineResType type) {
    if (type == MACHINE_RES_VIDEO && index == 0) return true;
    const char* name = packageForMachine(index, type);
    if (!name) return false;
    if (isMachineLoaded(name)) return true;
    if (!engine::FileUtils::getInstance().isFileExist(CResourceData::markerFileFor(name))) return false;

    CURL* curl = curl_easy_init();
    if (!curl) {
        engine::log("can not init curl");
        return false;
    }
    const std::string url =
        CResourceData::versionUrlFor(getResourceUrl(), name, static_cast<long long>(std::time(nullptr)));
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // Turns HTTP statuses of 400 and above into an error, so the body of an error page is not
    // taken for a version.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode rc = curl_easy_perform(curl);
    // The handle is released before the result is examined, which covers the failure return as
    // well.
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        engine::log("can not get version file content, error code is %d", static_cast<int>(rc));
        return false;
    }
    // The comparison is exact, so even a trailing newline counts. The emptiness test is needed
    // because a missing stored version reads as "" and would equal an empty answer.
    return !body.empty() && body == engine::UserDefault::getInstance().getStringForKey(name, "");
}
