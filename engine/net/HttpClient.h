#pragma once
// Asynchronous HTTP client: one worker thread runs the transfers in the order
// they were sent; answers come back through engine::MainThreadQueue, so each
// callback runs on the main thread in the frame's delivery phase.
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

#include <memory>

namespace engine {
namespace network {

class HttpClient {
public:
    static HttpClient* getInstance();
    // Stops the worker (an ongoing transfer is aborted) and drops the queue.
    // Answers not yet delivered are discarded without calling back.
    static void destroyInstance();

    // Main thread. Retains the request until its answer has been delivered.
    void send(HttpRequest* request);

    // Seconds; apply to requests sent afterwards. Defaults 30 and 60.
    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect() const;
    // Limit on the whole transfer (connect included).
    void setTimeoutForRead(int seconds);
    int getTimeoutForRead() const;

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    HttpClient();
    ~HttpClient();

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace network
} // namespace engine
