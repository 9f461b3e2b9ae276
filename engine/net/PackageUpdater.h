#pragma once
// Downloads a zip package when the server's version text differs from the
// one stored under the version key (or the package's marker file is
// missing), unpacks it under the storage path and stores the new version.
// The work runs on a thread of its own; the delegate hears about it on the
// main thread, through engine::MainThreadQueue.
#include "engine/base/Ref.h"

#include <atomic>
#include <string>
#include <thread>

namespace engine {
namespace network {

class PackageUpdater;

class PackageUpdaterDelegate {
public:
    virtual ~PackageUpdaterDelegate() = default;
    virtual void onError(int errorCode) {}
    virtual void onProgress(int percent) {}
    virtual void onSuccess() {}
};

class PackageUpdater : public Ref {
public:
    enum ErrorCode {
        kCreateFile = 0,    // the download file could not be created
        kNetwork = 1,       // version or package could not be fetched
        kNoNewVersion = 2,  // stored version matches and the marker exists
        kUncompress = 3,    // the package is damaged or would write outside the storage path
    };

    // Autoreleased. An empty storagePath means the writable path.
    static PackageUpdater* create(const std::string& packageUrl, const std::string& versionUrl,
                                  const std::string& storagePath, const std::string& markerFile,
                                  const std::string& versionKey);
    ~PackageUpdater() override;

    // Main thread. The delegate must outlive the update or be cleared first.
    void setDelegate(PackageUpdaterDelegate* delegate) { _delegate = delegate; }
    PackageUpdaterDelegate* getDelegate() const { return _delegate; }

    void setConnectionTimeout(unsigned seconds) { _connectTimeout = seconds; }
    unsigned getConnectionTimeout() const { return _connectTimeout; }

    // Main thread. Starts the check; ignored while one is under way. The
    // updater keeps itself alive until its last callback has run.
    void update();
    bool isUpdating() const { return _running; }

    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::string& getVersionUrl() const { return _versionUrl; }
    const std::string& getStoragePath() const { return _storagePath; }
    const std::string& getMarkerFile() const { return _markerFile; }
    const std::string& getVersionKey() const { return _versionKey; }

    // Unpacks every entry of the zip at zipPath below dir (ending in "/").
    // Refuses the whole package, writing nothing, when any entry is a link
    // or would land outside dir; false with a reason in error on any fault.
    static bool unpackZip(const std::string& zipPath, const std::string& dir, std::string& error);

private:
    PackageUpdater() = default;
    void run();
    void postProgress(int percent);
    void finish(int errorCode);  // -1: success

    std::string _packageUrl;
    std::string _versionUrl;
    std::string _storagePath;
    std::string _markerFile;
    std::string _versionKey;
    unsigned _connectTimeout = 3;
    PackageUpdaterDelegate* _delegate = nullptr;
    std::atomic<bool> _running{false};
    std::thread _worker;
};

} // namespace network
} // namespace engine
