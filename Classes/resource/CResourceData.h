#pragma once
// The update record of one downloadable machine package: starts the
// engine's package updater and keeps what it reports.
#include "engine/base/Ref.h"
#include "engine/net/PackageUpdater.h"
#include "engine/scene/Layer.h"

#include <string>

class CResourceData : public engine::Layer, public engine::network::PackageUpdaterDelegate {
public:
    static CResourceData* create(const std::string& packageName);
    ~CResourceData() override;

    // Starts the updater; does nothing while one exists (running, or kept
    // after a failure).
    void checkData();

    void onProgress(int percent) override;
    void onSuccess() override;
    void onError(int errorCode) override;

    const std::string& getPackageName() const { return m_packageName; }
    int getPercent() const { return m_percent; }
    bool getIsLoaded() const { return m_isLoaded; }
    engine::network::PackageUpdater* getUpdater() const { return m_updater.get(); }

    // Where the package lives under the writable path.
    static std::string markerFileFor(const std::string& packageName);
    static std::string packageUrlFor(const std::string& resourceUrl, const std::string& packageName, long long t);
    static std::string versionUrlFor(const std::string& resourceUrl, const std::string& packageName, long long t);

private:
    CResourceData() = default;

    std::string m_packageName;
    int m_percent = 0;
    bool m_isLoaded = false;
    engine::RefPtr<engine::network::PackageUpdater> m_updater;
};
