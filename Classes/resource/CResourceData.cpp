/*
 * Builds the archive, version and marker paths of one machine package and runs the engine's
 * package updater with them. checkData creates the updater with this object as its delegate; the
 * progress, success and error callbacks then turn its reports into a percentage and a loaded flag.
 * Success drops the updater while an error keeps it, and checkData returns early while one is
 * held, so only success makes room for another run.
 */
#include "Classes/resource/CResourceData.h"

#include "Classes/resource/CGameResourceManager.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <ctime>

CResourceData* CResourceData::create(const std::string& packageName) {
    auto* data = new CResourceData();
    data->m_packageName = packageName;
    data->autorelease();
    return data;
}

CResourceData::~CResourceData() {
    // The updater is reference counted and may outlive this object, so it must not keep pointing
    // here.
    if (m_updater) m_updater->setDelegate(nullptr);
}

std::string CResourceData::markerFileFor(const std::string& packageName) {
    return engine::FileUtils::getInstance().getWritablePath() + packageName + "/res/" + packageName + ".xml";
}

std::string CResourceData::packageUrlFor(const std::string& resourceUrl, const std::string& packageName,
                                         long long t) {
    // No separator is added, so resourceUrl has to end with its own slash: "res/", "ninja" and 100
    // give "res/ninja.zip?v=100". The changing v value keeps caches from answering with an old
    // archive.
    return resourceUrl + packageName + ".zip?v=" + std::to_string(t);
}

std::string CResourceData::versionUrlFor(const std::string& resourceUrl, const std::string& packageName,
                                         long long t) {
    return resourceUrl + packageName + "_version.txt?v=" + std::to_string(t);
}

void CResourceData::checkData() {
    if (m_updater) return;
    const std::string resource = CGameResourceManager::sharedGameResourceManager()->getResourceUrl();
    const long long t = static_cast<long long>(std::time(nullptr));
    m_updater = engine::network::PackageUpdater::create(
        packageUrlFor(resource, m_packageName, t), versionUrlFor(resource, m_packageName, t),
        engine::FileUtils::getInstance().getWritablePath(), markerFileFor(m_packageName), m_packageName);
    m_updater->setDelegate(this);
    m_updater->setConnectionTimeout(3);
    m_updater->update();
}

void CResourceData::onProgress(int percent) {
    m_percent = percent;
    engine::log("percent=%d", percent);
}

void CResourceData::onSuccess() {
    m_isLoaded = true;
    if (m_updater) m_updater->setDelegate(nullptr);
    m_updater = nullptr;
    engine::log("_isLoaded=%d", m_isLoaded ? 1 : 0);
}

void CResourceData::onError(int errorCode) {
    switch (errorCode) {
    case engine::network::PackageUpdater::kCreateFile: engine::log("Error:kCreateFile"); break;
    case engine::network::PackageUpdater::kNetwork: engine::log("Error:kNetwork"); break;
    case engine::network::PackageUpdater::kNoNewVersion:
        engine::log("Error:kNoNewVersion");
        // Having nothing newer to fetch counts as loaded. The updater stays held here, so a later
        // checkData does nothing.
        m_isLoaded = true;
        break;
    case engine::network::PackageUpdater::kUncompress: engine::log("Error:kUncompress"); break;
    default: engine::log("Error:%d", errorCode); break;
    }
}
