/*
 * Runs one HTTP transfer on the calling thread by wiring a TransferOptions into a fresh curl
 * handle. While curl_easy_perform runs, it calls writeBody, writeHeader and progress, which reach
 * the options and the result through a Context on perform's stack. Body bytes go only to the
 * caller's onData; header bytes gather in the result. The options, the body and the cancel flag
 * must stay valid until perform returns.
 */
#include "engine/net/CurlTransfer.h"

#include <curl/curl.h>

#include <mutex>

namespace engine {
namespace network {
namespace detail {
namespace {

struct Context {
    const TransferOptions* options;
    TransferResult* result;
    bool aborted = false;
};

// Curl treats a return other than the full byte count as an error. Without onData the body is
// dropped but still counted as taken.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* ctx = static_cast<Context*>(user);
    const size_t bytes = size * count;
    if (ctx->options->onData && !ctx->options->onData(data, bytes)) {
        ctx->aborted = true;
        return 0;  // makes curl stop with CURLE_WRITE_ERROR
    }
    return bytes;
}

size_t writeHeader(char* data, size_t size, size_t count, void* user) {
    auto* ctx = static_cast<Context*>(user);
    const size_t bytes = size * count;
    ctx->result->headerBytes.insert(ctx->result->headerBytes.end(), data, data + bytes);
    return bytes;
}

// A nonzero return makes curl abort. Cancel is tested first, so a tick that sees it set reports no
// progress.
int progress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto* ctx = static_cast<Context*>(user);
    if (ctx->options->cancel && ctx->options->cancel->load()) {
        return 1;
    }
    if (ctx->options->onProgress) {
        ctx->options->onProgress(static_cast<int64_t>(dlNow), static_cast<int64_t>(dlTotal));
    }
    return 0;
}

} // namespace

void ensureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TransferResult perform(const std::string& url, const TransferOptions& options) {
    ensureCurlGlobalInit();
    TransferResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "can not init curl";
        return result;
    }
    Context ctx{&options, &result};
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_slist* headerList = nullptr;
    for (const auto& h : options.headers) {
        headerList = curl_slist_append(headerList, h.c_str());
    }

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Addresses come from servers: never let one reach file:// or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which a program with several threads needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    if (options.totalTimeoutMs > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    }
    // Curl needs both values: the speed limit in bytes per second and how long the transfer may
    // stay below it.
    if (options.lowSpeedTimeSec > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSec);
    }
    if (headerList) {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    }
    if (options.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        if (options.body && !options.body->empty()) {
            // Curl keeps this pointer without copying the bytes, so the body must not change or go
            // away during the transfer.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body->data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(options.body->size()));
        } else {
            // An explicit empty body; with no POSTFIELDS set, curl would ask its read callback for
            // data.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ctx);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ctx);
    // Curl leaves the progress callback off by default; without this line neither cancel nor
    // onProgress would work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    // Read after failures too, since a transfer can break off after its status line arrived;
    // otherwise it stays 0.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.responseCode);
    if (code == CURLE_OK) {
        result.transferOk = true;
        // Redirects are not followed, so a 302 ends here like a 404: transferOk is true, but error
        // becomes "HTTP status 302".
        if (!result.succeeded()) {
            result.error = "HTTP status " + std::to_string(result.responseCode);
        }
    } else {
        result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        if (ctx.aborted && result.error.empty()) {
            result.error = "transfer aborted";
        }
    }
    // Curl does not copy the header list, so it can be freed only after the transfer.
    curl_slist_free_all(headerList);
    curl_easy_cleanup(curl);
    return result;
}

} // namespace detail
} // namespace network
} // namespace engine
