/*
 * Exercises the HTTP client against an httplib server that each test starts on a free loopback
 * port. A test sends a request, the transfer runs away from the test thread, and the answer waits
 * in MainThreadQueue until the test thread drains it and the response callback fires. For most
 * tests that callback copies what it sees into an Answer on the test's stack, so the checks run
 * after delivery without touching the response. The other tests watch order, object lifetimes and
 * what happens when the client is destroyed with work still open.
 */
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/base/Ref.h"
#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using engine::MainThreadQueue;
using engine::RefPtr;
using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

namespace {

// Drains the main-thread queue until done() or a generous deadline, so a
// broken client fails the test instead of hanging it.
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // steady_clock does not jump when the system time is set, so the limit holds. The condition is
    // tested before the deadline on each turn, so a result that arrives in the last drain still
    // counts.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Callbacks run inside this call, on the same thread that evaluates done(), so the flags
        // and strings done() reads need no lock.
        MainThreadQueue::getInstance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Copy of what the response callback saw. code starts at -1 so that the 0 expected from a request
// without any HTTP answer cannot be mistaken for a field that was never filled in.
struct Answer {
    bool called = false;
    bool succeeded = false;
    long code = -1;
    std::string body;
    std::string error;
    std::string tag;
    void* userData = nullptr;
    std::thread::id thread;
    HttpClient* client = nullptr;
};

// HTTP server on its own thread. The routes are registered before that thread starts, and they
// answer with data taken from the request so a test can see what the client really sent.
class LoopbackServer {
public:
    LoopbackServer() {
        server_.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hello " + req.get_header_value("X-Probe"), "text/plain");
        });
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // The bar keeps header and body apart: an empty post with type text/plain comes back
            // as "text/plain|", which shows that the type was sent and the body was not filled in.
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        server_.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
            // The length is given because the data has a zero byte at index 1 and another at index
            // 4. Building the string from the literal alone would stop after "a".
            res.set_content(std::string("a\0b\xff\0", 5), "application/octet-stream");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server_.Get(R"(/seq/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.matches[1].str(), "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex_);
            // Holds the answer back until the destructor sets released_, or for 10 seconds at
            // most. The wait gives up the mutex meanwhile, and the predicate covers both spurious
            // wakeups and a release that came before the wait began.
            release_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        // Bound here and not on the thread, so port_ is final when the constructor returns and
        // url() can be used at once.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackServer() {
        {
            // The flag is set before stop() and join(), since a handler still parked in /slow
            // would otherwise keep the join waiting for the rest of its 10 seconds.
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        release_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int port() const { return port_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable release_;
    bool released_ = false;
};

// A port that is bound but not listening: connecting to it is refused.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname() then reads back which one it was.
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    // The socket stays open for the object's whole life. That keeps the port reserved, so no other
    // program can start listening on it during the test.
    ~RefusingPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { MainThreadQueue::getInstance().markMainThread(); }
    void TearDown() override {
        // The client goes first. When a test ends early, its Answer is already out of scope here
        // while a request may still point to it, so the drain that follows must find no client
        // left to call back for.
        HttpClient::destroyInstance();
        MainThreadQueue::getInstance().drain();
        engine::AutoreleasePool::getInstance().drain();
    }

    // Builds a request whose callback fills *answer through a raw pointer, so the Answer has to
    // outlive delivery or the client. Callers add headers, tag or body before send() and do not
    // release the request themselves.
    HttpRequest* makeRequest(const std::string& url, Answer* answer) {
        auto* request = HttpRequest::create();
        request->setUrl(url);
        request->setResponseCallback([answer](HttpClient* client, HttpResponse* response) {
            answer->called = true;
            answer->client = client;
            answer->thread = std::this_thread::get_id();
            answer->succeeded = response->isSucceed();
            answer->code = response->getResponseCode();
            answer->body = response->getResponseDataString();
            answer->error = response->getErrorBuffer();
            answer->tag = response->getHttpRequest()->getTag();
            answer->userData = response->getHttpRequest()->getUserData();
        });
        return request;
    }

    // A member is built before SetUp() and destroyed after TearDown(), so the server outlasts the
    // client that talks to it.
    LoopbackServer server;
};

TEST_F(HttpClientTest, AnswerWaitsForTheMainThreadDrainAndCarriesTagAndUserData) {
    Answer answer;
    int marker = 0;
    HttpRequest* request = makeRequest(server.url("/hello"), &answer);
    request->setHeaders({"X-Probe: world"});
    request->setTag("GET test");
    request->setUserData(&marker);
    HttpClient::getInstance()->send(request);

    // The transfer finishes on the worker, but nothing is called back until
    // the main thread drains its queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Only looks at the queue length. pumpUntil() would not do here, because it drains and so
    // would deliver the very answer whose waiting is being tested.
    while (MainThreadQueue::getInstance().pending() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(MainThreadQueue::getInstance().pending(), 0u);
    EXPECT_FALSE(answer.called);

    MainThreadQueue::getInstance().drain();
    ASSERT_TRUE(answer.called);
    EXPECT_EQ(answer.thread, std::this_thread::get_id());
    EXPECT_EQ(answer.client, HttpClient::getInstance());
    EXPECT_TRUE(answer.succeeded);
    EXPECT_EQ(answer.code, 200);
    EXPECT_EQ(answer.body, "hello world");
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.tag, "GET test");
    EXPECT_EQ(answer.userData, &marker);
}

// One request and its expected outcome. Either path or url is set: path is appended to the
// loopback server's address, while url goes to the client untouched for addresses that the server
// could not stand for.
struct ExchangeCase {
    const char* name;
    HttpRequest::Type type;
    const char* path;  // nullptr: use url as given
    const char* url;
    std::vector<std::string> headers;
    std::string body;
    bool succeeded;
    long code;
    std::string expectBody;
    const char* errorContains;
};

TEST_F(HttpClientTest, ExchangesAgainstALoopbackServer) {
    const ExchangeCase cases[] = {
        {"post with body and content type", HttpRequest::Type::POST, "/echo", nullptr,
         {"Content-Type: application/x-www-form-urlencoded; charset=utf-8"},
         "mailType=1&roleid=7&content=hi%20there", true, 200,
         "application/x-www-form-urlencoded; charset=utf-8|mailType=1&roleid=7&content=hi%20there", ""},
        {"post with empty body", HttpRequest::Type::POST, "/echo", nullptr,
         {"Content-Type: text/plain"}, "", true, 200, "text/plain|", ""},
        {"binary body keeps every byte", HttpRequest::Type::GET, "/binary", nullptr, {}, "", true, 200,
         std::string("a\0b\xff\0", 5), ""},
        // An error page must not pass for a successful download.
        {"404 is a failure with its code", HttpRequest::Type::GET, "/missing", nullptr, {}, "", false, 404,
         "not here", "404"},
        {"non-http scheme is refused", HttpRequest::Type::GET, nullptr, "file:///etc/hostname", {}, "", false,
         0, "", "rotocol"},
        {"malformed address", HttpRequest::Type::GET, nullptr, "http://", {}, "", false, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer;
        HttpRequest* request = makeRequest(c.path ? server.url(c.path) : c.url, &answer);
        request->setRequestType(c.type);
        request->setHeaders(c.headers);
        // Pointer and size are passed for the GET cases too; their body is empty, so the size is
        // 0.
        request->setRequestData(c.body.data(), c.body.size());
        HttpClient::getInstance()->send(request);
        ASSERT_TRUE(pumpUntil([&] { return answer.called; }));
        EXPECT_EQ(answer.succeeded, c.succeeded);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.body, c.expectBody);
        if (c.succeeded) {
            EXPECT_EQ(answer.error, "");
        } else {
            EXPECT_NE(answer.error, "");
            // An empty errorContains is found at position 0 and so accepts every message, leaving
            // the check above to demand that there is one. "rotocol" lacks its first letter so
            // that either capitalisation matches.
            EXPECT_NE(answer.error.find(c.errorContains), std::string::npos) << answer.error;
        }
    }
}

TEST_F(HttpClientTest, RefusedConnectionIsReportedAsFailure) {
    RefusingPort refusing;
    Answer answer;
    HttpRequest* request = makeRequest("http://127.0.0.1:" + std::to_string(refusing.port()) + "/x", &answer);
    request->setTag("POST test2");
    // Well below the 20 seconds of pumpUntil(), so even an attempt that hung instead of being
    // refused would be reported before the test gives up.
    HttpClient::getInstance()->setTimeoutForConnect(5);
    HttpClient::getInstance()->send(request);
    ASSERT_TRUE(pumpUntil([&] { return answer.called; }));
    EXPECT_FALSE(answer.succeeded);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.tag, "POST test2");
    EXPECT_NE(answer.error, "");
}

TEST_F(HttpClientTest, SlowAnswerTimesOutAndLaterRequestsStillRun) {
    // One second against a handler that holds its answer for 10. Without the limit, "late" would
    // arrive inside pumpUntil()'s 20 seconds and the request would count as succeeded.
    HttpClient::getInstance()->setTimeoutForRead(1);
    Answer slow;
    Answer next;
    HttpClient::getInstance()->send(makeRequest(server.url("/slow"), &slow));
    HttpClient::getInstance()->send(makeRequest(server.url("/hello"), &next));
    ASSERT_TRUE(pumpUntil([&] { return slow.called && next.called; }));
    EXPECT_FALSE(slow.succeeded);
    EXPECT_EQ(slow.body, "");
    EXPECT_NE(slow.error.find("imed out"), std::string::npos) << slow.error;
    EXPECT_TRUE(next.succeeded);
}

TEST_F(HttpClientTest, AnswersArriveInSendOrder) {
    // Needs no lock, as the callbacks append to it during the drains of this same thread. Each
    // body is the number in its URL, so the vector shows the delivery order directly.
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        auto* request = HttpRequest::create();
        request->setUrl(server.url("/seq/" + std::to_string(i)));
        request->setResponseCallback([&order](HttpClient*, HttpResponse* response) {
            order.push_back(response->getResponseDataString());
        });
        HttpClient::getInstance()->send(request);
    }
    engine::AutoreleasePool::getInstance().drain();  // the client holds them now
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

struct Owner : engine::Ref {
    explicit Owner(bool* dead) : dead(dead) {}
    ~Owner() override { *dead = true; }
    bool* dead;
};

TEST_F(HttpClientTest, PendingRequestKeepsItsTargetAlive) {
    bool dead = false;
    bool called = false;
    auto* owner = new Owner(&dead);
    // Hands the creating reference to the autorelease pool. From the pool drain below on, the
    // owner lives only through the request that has it as target.
    owner->autorelease();
    auto* request = HttpRequest::create();
    request->setUrl(server.url("/hello"));
    request->setResponseCallback(owner, [&](HttpClient*, HttpResponse* response) {
        called = true;
        EXPECT_FALSE(dead);
        EXPECT_EQ(response->getHttpRequest()->getTarget(), owner);
    });
    HttpClient::getInstance()->send(request);
    // End of the frame: only the pending request still holds the owner.
    engine::AutoreleasePool::getInstance().drain();
    EXPECT_FALSE(dead);
    ASSERT_TRUE(pumpUntil([&] { return called; }));
    // pumpUntil() checks its condition again only after drain() has returned, so the request and
    // its target must have been let go within the drain that delivered the answer.
    EXPECT_TRUE(dead);
}

TEST_F(HttpClientTest, DestroyingTheClientDropsUndeliveredAnswersWithoutCallingBack) {
    bool requestDead = false;
    bool called = false;
    // Reports its own destruction through the flag, which shows whether the client or the queue
    // still holds a reference.
    struct TrackedRequest : HttpRequest {
        explicit TrackedRequest(bool* dead) : dead(dead) {}
        ~TrackedRequest() override { *dead = true; }
        bool* dead;
    };
    auto* request = new TrackedRequest(&requestDead);
    request->setUrl(server.url("/hello"));
    request->setResponseCallback([&](HttpClient*, HttpResponse*) { called = true; });
    HttpClient::getInstance()->send(request);
    // Gives up the test's own reference. What keeps the request alive from here is the client, so
    // requestDead tells when the client's side has let go.
    request->release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (MainThreadQueue::getInstance().pending() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(MainThreadQueue::getInstance().pending(), 0u);
    // Destroyed while the answer is queued but not delivered. The drain afterwards then runs what
    // is left in the queue, which must skip the callback and still free the request.
    HttpClient::destroyInstance();
    MainThreadQueue::getInstance().drain();
    EXPECT_FALSE(called);
    EXPECT_TRUE(requestDead);
}

TEST_F(HttpClientTest, DestroyAbortsARunningTransferAndReleasesQueuedRequests) {
    Answer slow;
    Answer queued;
    HttpClient::getInstance()->send(makeRequest(server.url("/slow"), &slow));
    HttpClient::getInstance()->send(makeRequest(server.url("/hello"), &queued));
    engine::AutoreleasePool::getInstance().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the slow one start
    HttpClient::destroyInstance();  // must not wait for the server's 10 s
    // Gives an answer that was queued by mistake the chance to show up before the two checks.
    MainThreadQueue::getInstance().drain();
    EXPECT_FALSE(slow.called);
    EXPECT_FALSE(queued.called);
}

}  // namespace
