/*
 * Takes requests on the main thread, runs their transfers one at a time on a worker thread and
 * posts each answer to MainThreadQueue. send() takes a reference to the request and copies the
 * transfer's inputs into a Job; the worker reads only those copies and passes the request pointer
 * along, and the posted closure gives the reference back. The mutex guards the job queue. A shared
 * Liveness flag lets closures that run after the client's destruction drop their answer.
 */
#include "engine/net/HttpClient.h"

#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/net/CurlTransfer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace engine {
namespace network {

HttpRequest* HttpRequest::create() {
    auto* r = new HttpRequest();
    r->autorelease();
    return r;
}

void HttpRequest::setRequestData(const char* data, size_t size) {
    if (data && size) {
        _body.assign(data, data + size);
    } else {
        _body.clear();
    }
}

void HttpRequest::setResponseCallback(HttpCallback callback) {
    _callback = std::move(callback);
    // Lets go of a target set earlier, which the new callback no longer needs kept alive.
    _target = nullptr;
}

void HttpRequest::setResponseCallback(Ref* target, HttpCallback callback) {
    _callback = std::move(callback);
    _target = target;
}

namespace {

// Outlives the client so that deliveries already queued on the main thread
// can tell the client has gone away.
struct Liveness {
    std::atomic<bool> alive{true};
    HttpClient* client = nullptr;
};

// A snapshot taken by send(): changing the request's URL, headers or body afterwards does not
// affect a queued transfer. Tag and callback are not copied and are read at delivery.
struct Job {
    HttpRequest* request = nullptr;  // retained by send(); released on the main thread
    std::string url;
    bool post = false;
    std::vector<std::string> headers;
    std::vector<char> body;
    long connectMs = 0;
    long totalMs = 0;
};

// Query strings can carry tokens; logs keep only scheme, host and path.
std::string withoutQuery(const std::string& url) {
    // With neither mark found, the whole string is kept; "/list?id=7" becomes "/list".
    return url.substr(0, url.find_first_of("?#"));
}

} // namespace

struct HttpClient::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<int> connectSeconds{30};
    std::atomic<int> readSeconds{60};
    std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>();

    void run();
    void deliver(Job job, detail::TransferResult result, std::vector<char> body);
};

namespace {
HttpClient* g_instance = nullptr;
}

HttpClient* HttpClient::getInstance() {
    if (!g_instance) {
        g_instance = new HttpClient();
    }
    return g_instance;
}

void HttpClient::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

HttpClient::HttpClient() : _impl(new Impl()) {
    _impl->liveness->client = this;
    detail::ensureCurlGlobalInit();
}

HttpClient::~HttpClient() {
    // Cleared before the join, so that an answer the worker still posts while stopping is dropped
    // as well.
    _impl->liveness->alive = false;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        // Set under the mutex: otherwise the worker could test its wait condition, miss both the
        // flag and the notification, and sleep while join() waits forever.
        _impl->stopping = true;
    }
    _impl->wake.notify_all();
    if (_impl->worker.joinable()) {
        _impl->worker.join();
    }
    // Requests that never started: their reference was taken on this thread.
    for (Job& job : _impl->queue) {
        job.request->release();
    }
}

void HttpClient::setTimeoutForConnect(int seconds) { _impl->connectSeconds = seconds; }
int HttpClient::getTimeoutForConnect() const { return _impl->connectSeconds; }
void HttpClient::setTimeoutForRead(int seconds) { _impl->readSeconds = seconds; }
int HttpClient::getTimeoutForRead() const { return _impl->readSeconds; }

void HttpClient::send(HttpRequest* request) {
    if (!request) {
        return;
    }
    request->retain();
    // Timeouts are fixed here in milliseconds, so 30 seconds becomes 30000 and later setter calls
    // affect only later requests.
    Job job{request,
            request->getUrl(),
            request->getRequestType() == HttpRequest::Type::POST,
            request->getHeaders(),
            request->getRequestData(),
            static_cast<long>(_impl->connectSeconds) * 1000,
            static_cast<long>(_impl->readSeconds) * 1000};
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->queue.push_back(std::move(job));
        // The worker starts with the first request. It may use the raw Impl pointer because the
        // destructor joins it before Impl goes away.
        if (!_impl->worker.joinable()) {
            _impl->worker = std::thread([impl = _impl.get()] { impl->run(); });
        }
    }
    _impl->wake.notify_one();
}

void HttpClient::Impl::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            // Stopping wins over waiting jobs; the destructor releases those left in the queue.
            if (stopping) {
                return;
            }
            // The job is moved out so that the lock is free during the transfer and send() does
            // not wait for the network.
            job = std::move(queue.front());
            queue.pop_front();
        }
        detail::TransferOptions options;
        options.connectTimeoutMs = job.connectMs;
        options.totalTimeoutMs = job.totalMs;
        options.post = job.post;
        options.headers = job.headers;
        options.body = &job.body;
        // The same flag ends the worker loop and aborts a transfer under way.
        options.cancel = &stopping;
        std::vector<char> body;
        options.onData = [&body](const char* data, size_t size) {
            body.insert(body.end(), data, data + size);
            return true;
        };
        detail::TransferResult result = detail::perform(job.url, options);
        // Failed transfers are delivered too, so each job taken from the queue gives its reference
        // back.
        deliver(std::move(job), std::move(result), std::move(body));
    }
}

void HttpClient::Impl::deliver(Job job, detail::TransferResult result, std::vector<char> body) {
    // The closure shares ownership of the flag because Impl may be gone by the time it runs.
    auto alive = liveness;
    HttpRequest* request = job.request;
    MainThreadQueue::getInstance().post(
        [alive, request, result = std::move(result), body = std::move(body)]() mutable {
            // Adopted before the liveness test, so the early return also releases the request. It
            // keeps the request, and the callback stored in it, alive during the call below.
            RefPtr<HttpRequest> hold = adoptRef(request);
            if (!alive->alive) {
                return;
            }
            RefPtr<HttpResponse> response = adoptRef(new HttpResponse(request));
            response->setSucceed(result.succeeded());
            response->setResponseCode(result.responseCode);
            response->setResponseData(std::move(body));
            response->setResponseHeader(std::move(result.headerBytes));
            response->setErrorBuffer(result.error);
            if (!result.succeeded()) {
                log("HttpClient: %s \"%s\" failed: %s", request->getTag().c_str(),
                    withoutQuery(request->getUrl()).c_str(), result.error.c_str());
            }
            if (request->getResponseCallback()) {
                request->getResponseCallback()(alive->client, response.get());
            }
        });
}

} // namespace network
} // namespace engine
