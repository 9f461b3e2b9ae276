#pragma once
// One blocking libcurl transfer, shared by the HTTP client and the package
// updater. Runs on whichever worker thread calls it; touches no Ref.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace network {
namespace detail {

struct TransferOptions {
    long connectTimeoutMs = 30000;
    long totalTimeoutMs = 0;          // 0: no limit on the whole transfer
    long lowSpeedTimeSec = 0;         // abort when under 1 byte/s this long; 0: off
    bool post = false;
    std::vector<std::string> headers; // "Name: value" lines
    const std::vector<char>* body = nullptr;
    // Body bytes as they arrive; return false to abort the transfer.
    std::function<bool(const char* data, size_t size)> onData;
    // (received, expected total or 0 when unknown).
    std::function<void(int64_t now, int64_t total)> onProgress;
    // When set and true, the transfer is aborted at the next progress tick.
    const std::atomic<bool>* cancel = nullptr;
};

struct TransferResult {
    bool transferOk = false;   // libcurl finished without error
    long responseCode = 0;
    std::string error;         // empty when the answer is a 2xx
    std::vector<char> headerBytes;

    // A transfer that completed with a 2xx status.
    bool succeeded() const { return transferOk && responseCode >= 200 && responseCode < 300; }
};

// Safe to call many times from any thread once main() is running.
void ensureCurlGlobalInit();

TransferResult perform(const std::string& url, const TransferOptions& options);

} // namespace detail
} // namespace network
} // namespace engine
