// The event-driven HTTP layer on its own, over raw sockets: framing rules,
// limits, deadlines, the connection bound, half-closes and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/http/HttpServer.h"
#include "tests/server/RawSocket.h"

using namespace gameserver::http;
using gstest::bodyOf;
using gstest::RawSocket;
using gstest::statusOf;

namespace {

// A gate a handler can wait at, so a test holds a request in flight.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void wait() {
    std::unique_lock<std::mutex> g(m);
    ++waiting;
    cv.notify_all();
    cv.wait(g, [this] { return open; });
  }
  void waitForWaiters(int n) {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard<std::mutex> g(m);
    open = true;
    cv.notify_all();
  }
};

class HttpLayer : public ::testing::Test {
 protected:
  void start(Limits limits = Limits{}) {
    server_ = std::make_unique<HttpServer>(limits);
    server_->route("GET", "/hello", [](const Request& req, Response& r) {
      r.set(200, "text/plain", "hello " + req.param("name"));
    });
    server_->route("POST", "/echo", [](const Request& req, Response& r) { r.set(200, "application/octet-stream", req.body); });
    server_->route("GET", "/hold", [this](const Request&, Response& r) {
      gate_.wait();
      r.set(200, "text/plain", "held");
    });
    server_->routePrefix("GET", "/files/", [](const Request& req, Response& r) {
      r.set(200, "text/plain", req.path.substr(7));
    });
    server_->routeAsync("GET", "/late", [](const Request&, Reply reply) {
      std::thread([reply] {
        Response r;
        r.set(200, "text/plain", "late");
        reply(std::move(r));
      }).detach();
    });
    server_->routeAsync("GET", "/forgotten", [](const Request&, Reply) {});
    // On the event loop: answered there, or its slow part handed to the workers.
    server_->route("GET", "/inline", [](const Request& req, Response& r) { r.set(200, "text/plain", req.query); },
                   Run::Inline);
    server_->routeAsync(
        "GET", "/handed-on",
        [this](const Request&, Reply reply) {
          server_->defer([reply] {
            Response r;
            r.set(200, "text/plain", "from a worker");
            reply(std::move(r));
          });
        },
        Run::Inline);
    server_->route("GET", "/big", [](const Request&, Response& r) { r.set(200, "text/plain", std::string(kBig, 'b')); });
    server_->route("GET", "/throws", [](const Request&, Response&) -> void { throw std::runtime_error("boom"); });
    server_->onRefusal([](const Request& req, Refusal why, Response& r) {
      if (req.path == "/echo") r.set(200, "text/plain", std::string("refused ") + refusalName(why));
    });
    port_ = server_->listen("127.0.0.1", 0);
    thread_ = std::thread([this] { server_->run(); });
  }
  void TearDown() override { shutDown(); }
  void shutDown() {
    gate_.release();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }
  // Waits (up to 5 s) until the server holds n open connections.
  bool openBecomes(uint64_t n) {
    for (int i = 0; i < 500 && server_->counters().open.load() != n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server_->counters().open.load() == n;
  }
  static constexpr size_t kBig = 16u * 1024 * 1024;
  std::string roundTrip(const std::string& raw) {
    RawSocket s(port_);
    EXPECT_TRUE(s.connected());
    s.send(raw);
    return s.readResponse();
  }

  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  int port_ = 0;
  Gate gate_;
};

TEST_F(HttpLayer, RoutesKeepAliveAndPipelining) {
  start();
  RawSocket s(port_);
  ASSERT_TRUE(s.connected());
  // Two requests in one write: both answered, in order, on one connection.
  ASSERT_TRUE(s.send("GET /hello?name=a%20b HTTP/1.1\r\nHost: x\r\n\r\n"
                     "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n" +
                     std::string("ab\0cd", 5)));
  std::string first = s.readResponse();
  EXPECT_EQ(statusOf(first), 200);
  EXPECT_EQ(bodyOf(first), "hello a b");
  EXPECT_NE(first.find("Connection: keep-alive"), std::string::npos);
  std::string second = s.readResponse();
  EXPECT_EQ(bodyOf(second), std::string("ab\0cd", 5));
  ASSERT_TRUE(s.send("GET /files/a.png HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(bodyOf(s.readResponse()), "a.png");
  ASSERT_TRUE(s.send("GET /late HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(bodyOf(s.readResponse()), "late");
  // HTTP/1.0 without keep-alive ends after its answer.
  RawSocket old(port_);
  ASSERT_TRUE(old.send("GET /hello HTTP/1.0\r\n\r\n"));
  EXPECT_NE(old.readResponse().find("Connection: close"), std::string::npos);
  EXPECT_TRUE(old.closedByPeer());
}

TEST_F(HttpLayer, FramingAndLimitsTable) {
  Limits l;
  l.maxHeaders = 8;
  l.maxHeaderBytes = 1024;
  l.maxTarget = 256;
  l.maxBody = 100;
  start(l);
  struct Case {
    const char* name;
    std::string raw;
    int status;
    std::string body;  // checked when not empty
  };
  std::string manyHeaders = "GET /hello HTTP/1.1\r\n";
  for (int i = 0; i < 9; ++i) manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
  manyHeaders += "\r\n";
  const Case cases[] = {
      {"plain", "POST /echo HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 200, "abc"},
      {"chunked", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 200, "abcde"},
      {"same length twice", "POST /echo HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 200, "abc"},
      {"conflicting lengths", "POST /hello HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400, ""},
      {"length list that conflicts", "POST /hello HTTP/1.1\r\nContent-Length: 3, 4\r\n\r\nabcd", 400, ""},
      {"length then chunked", "POST /hello HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, ""},
      {"chunked then length", "POST /hello HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n", 400, ""},
      {"unknown coding", "POST /hello HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nabc", 400, ""},
      {"coding list", "POST /hello HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400, ""},
      {"negative length", "POST /hello HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, ""},
      {"too many headers", manyHeaders, 431, ""},
      {"header bytes", "GET /hello HTTP/1.1\r\nX: " + std::string(2000, 'a') + "\r\n\r\n", 431, ""},
      {"long url", "GET /hello?" + std::string(300, 'a') + " HTTP/1.1\r\n\r\n", 414, ""},
      {"body over the limit", "POST /hello HTTP/1.1\r\nContent-Length: 101\r\n\r\n" + std::string(101, 'x'), 413, ""},
      {"chunk over the limit", "POST /hello HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n65\r\n" + std::string(101, 'x'), 413, ""},
      {"route shapes its refusal", "POST /echo HTTP/1.1\r\nContent-Length: 500\r\n\r\n" + std::string(500, 'x'), 200,
       "refused body_too_large"},
      {"unknown path", "GET /nowhere HTTP/1.1\r\n\r\n", 404, ""},
      {"other method", "DELETE /hello HTTP/1.1\r\n\r\n", 405, ""},
      {"other method on a route with its own refusal", "GET /echo HTTP/1.1\r\n\r\n", 200, "refused method_not_allowed"},
      {"not http", "HELLO\r\n\r\n", 400, ""},
      {"handler throws", "GET /throws HTTP/1.1\r\n\r\n", 500, ""},
      {"handler forgets to answer", "GET /forgotten HTTP/1.1\r\n\r\n", 500, ""},
  };
  for (const Case& c : cases) {
    std::string r = roundTrip(c.raw);
    EXPECT_EQ(statusOf(r), c.status) << c.name << ": " << r;
    if (!c.body.empty()) {
      EXPECT_EQ(bodyOf(r), c.body) << c.name;
    }
  }
}

TEST_F(HttpLayer, HalfClosedConnectionStillGetsItsAnswer) {
  start();
  RawSocket s(port_);
  ASSERT_TRUE(s.send("POST /echo HTTP/1.1\r\nContent-Length: 4\r\n\r\nping"));
  s.shutdownWrite();
  std::string r = s.readResponse();
  EXPECT_EQ(statusOf(r), 200);
  EXPECT_EQ(bodyOf(r), "ping");
  EXPECT_TRUE(s.closedByPeer());
}

TEST_F(HttpLayer, ExpectContinueIsAnswered) {
  start();
  RawSocket s(port_);
  ASSERT_TRUE(s.send("POST /echo HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
  std::string interim = s.readResponse();
  EXPECT_EQ(statusOf(interim), 100);
  ASSERT_TRUE(s.send("pong"));
  EXPECT_EQ(bodyOf(s.readResponse()), "pong");
}

TEST_F(HttpLayer, SlowSendersAreCutOffAtTheRequestDeadline) {
  Limits l;
  l.requestDeadline = std::chrono::milliseconds(300);
  l.idleTimeout = std::chrono::milliseconds(300);
  start(l);
  RawSocket slow(port_);
  // One byte now and then keeps an old-style read time-out happy forever;
  // the deadline covers the whole request.
  bool cut = false;
  for (int i = 0; i < 100 && !cut; ++i) {
    if (!slow.send("G")) cut = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pollfd p{slow.fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && slow.closedByPeer()) cut = true;
  }
  EXPECT_TRUE(cut);
  EXPECT_EQ(server_->counters().timedOut.load(), 1u);
  // A kept-alive connection that stays quiet is closed too.
  RawSocket idle(port_);
  ASSERT_TRUE(idle.send("GET /hello HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(statusOf(idle.readResponse()), 200);
  EXPECT_TRUE(idle.closedByPeer());
}

TEST_F(HttpLayer, SlowConnectionsHoldNoWorker) {
  Limits l;
  l.workers = 1;
  l.ioThreads = 1;
  start(l);
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawSocket>(port_));
    ASSERT_TRUE(slow.back()->send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nab"));
  }
  std::string r = roundTrip("GET /hello?name=fast HTTP/1.1\r\n\r\n");
  EXPECT_EQ(bodyOf(r), "hello fast");
  EXPECT_GE(server_->counters().open.load(), 200u);
}

TEST_F(HttpLayer, HeaderFloodIsCutOffEarly) {
  start();
  RawSocket s(port_);
  ASSERT_TRUE(s.send("GET /hello HTTP/1.1\r\n"));
  std::string line = "X-Flood: " + std::string(1000, 'f') + "\r\n";
  std::string chunk;
  for (int i = 0; i < 64; ++i) chunk += line;
  size_t sent = 0;
  // 100 MB offered; the server stops taking them after its header limit
  // (what the kernel buffers on the way is all that gets through).
  while (sent < 100u * 1024 * 1024 && s.send(chunk)) sent += chunk.size();
  EXPECT_LT(sent, 32u * 1024 * 1024);
  EXPECT_EQ(server_->counters().refused.load(), 1u);
}

TEST_F(HttpLayer, ConnectionBoundClosesTheLongestWaitingFirst) {
  Limits l;
  l.maxConnections = 3;
  l.workers = 4;
  start(l);
  // Each taken in before the next connects: the order they wait in is known.
  RawSocket oldest(port_);
  ASSERT_TRUE(oldest.send("GET /hel"));
  ASSERT_TRUE(openBecomes(1));
  RawSocket middle(port_);
  ASSERT_TRUE(middle.send("GET /hel"));
  ASSERT_TRUE(openBecomes(2));
  RawSocket busy(port_);
  ASSERT_TRUE(busy.send("GET /hold HTTP/1.1\r\n\r\n"));
  gate_.waitForWaiters(1);
  // Full: the newcomer takes the place of the connection waiting longest.
  std::string r = roundTrip("GET /hello?name=new HTTP/1.1\r\n\r\n");
  EXPECT_EQ(bodyOf(r), "hello new");
  EXPECT_TRUE(oldest.closedByPeer());
  EXPECT_EQ(server_->counters().shed.load(), 1u);
  // The one whose answer is being made is never the one closed.
  ASSERT_TRUE(middle.send("lo HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(statusOf(middle.readResponse()), 200);
  gate_.release();
  EXPECT_EQ(bodyOf(busy.readResponse()), "held");
}

TEST_F(HttpLayer, NewcomerIsRefusedWhenEveryConnectionIsBusy) {
  Limits l;
  l.maxConnections = 2;
  l.workers = 2;
  start(l);
  RawSocket a(port_), b(port_);
  ASSERT_TRUE(a.send("GET /hold HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(b.send("GET /hold HTTP/1.1\r\n\r\n"));
  gate_.waitForWaiters(2);
  RawSocket c(port_);
  c.send("GET /hello HTTP/1.1\r\n\r\n");
  EXPECT_EQ(c.readResponse(), "");
  EXPECT_EQ(server_->counters().refusedFull.load(), 1u);
  gate_.release();
  EXPECT_EQ(bodyOf(a.readResponse()), "held");
  EXPECT_EQ(bodyOf(b.readResponse()), "held");
}

TEST_F(HttpLayer, StopWritesTheAnswersInFlight) {
  start();
  RawSocket idle(port_);
  RawSocket busy(port_);
  ASSERT_TRUE(busy.send("GET /hold HTTP/1.1\r\n\r\n"));
  gate_.waitForWaiters(1);
  std::thread stopper([this] { server_->stop(); });
  EXPECT_TRUE(idle.closedByPeer());
  gate_.release();
  std::string r = busy.readResponse();
  EXPECT_EQ(bodyOf(r), "held");
  EXPECT_NE(r.find("Connection: close"), std::string::npos);
  stopper.join();
  thread_.join();  // run() returns once the last answer is out
}

TEST_F(HttpLayer, AnswersOnTheLoopKeepTheirOrderAndHandOnToWorkers) {
  start();
  RawSocket s(port_);
  ASSERT_TRUE(s.connected());
  // Requests answered on the loop itself, all in one write: each answer is
  // written while its turn runs, and the next request still waits for it.
  std::string burst;
  for (int i = 0; i < 500; ++i) burst += "GET /inline?" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(s.send(burst));
  for (int i = 0; i < 500; ++i) {
    std::string r = s.readResponse();
    ASSERT_EQ(bodyOf(r), std::to_string(i)) << r;
  }
  ASSERT_TRUE(s.send("GET /handed-on HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(bodyOf(s.readResponse()), "from a worker");
}

TEST_F(HttpLayer, LargeAnswerIsWrittenWholeAndAStalledReaderIsCutOff) {
  // At the usual write deadline: a reader slowed by a loaded machine still
  // gets all of it.
  start();
  {
    RawSocket s(port_);
    ASSERT_TRUE(s.send("GET /big HTTP/1.1\r\n\r\n"));
    std::string r = s.readResponse();
    EXPECT_EQ(statusOf(r), 200);
    EXPECT_EQ(bodyOf(r).size(), kBig);
  }
  ASSERT_TRUE(openBecomes(0));
  shutDown();
  Limits l;
  l.writeDeadline = std::chrono::milliseconds(300);
  start(l);
  // More than the sockets' buffers hold, never read: the write deadline ends it.
  RawSocket stalled(port_);
  ASSERT_TRUE(stalled.send("GET /big HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(openBecomes(1));
  EXPECT_TRUE(openBecomes(0));
}

TEST_F(HttpLayer, ConnectionBoundSpansEveryLoop) {
  Limits l;
  l.maxConnections = 8;
  l.workers = 8;
  l.ioThreads = 4;
  start(l);
  ASSERT_EQ(server_->loopCount(), 4);
  // Seven wait for the rest of their requests, oldest first, spread over the
  // loops by the kernel; one is busy.
  std::vector<std::unique_ptr<RawSocket>> waiting;
  for (int i = 0; i < 7; ++i) {
    waiting.push_back(std::make_unique<RawSocket>(port_));
    ASSERT_TRUE(waiting.back()->send("GET /hel"));
    ASSERT_TRUE(openBecomes(static_cast<uint64_t>(i) + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  RawSocket busy(port_);
  ASSERT_TRUE(busy.send("GET /hold HTTP/1.1\r\n\r\n"));
  gate_.waitForWaiters(1);
  // Each newcomer takes the place of the one waiting longest, whichever loop
  // either is on; the newcomers stay open, waiting in their turn.
  std::vector<std::unique_ptr<RawSocket>> newcomers;
  for (int i = 0; i < 3; ++i) {
    newcomers.push_back(std::make_unique<RawSocket>(port_));
    ASSERT_TRUE(newcomers.back()->send("GET /hello?name=new HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(bodyOf(newcomers.back()->readResponse()), "hello new") << i;
    EXPECT_TRUE(waiting[static_cast<size_t>(i)]->closedByPeer()) << i;
  }
  EXPECT_EQ(server_->counters().shed.load(), 3u);
  for (size_t i = 3; i < waiting.size(); ++i) {
    ASSERT_TRUE(waiting[i]->send("lo HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(statusOf(waiting[i]->readResponse()), 200) << i;
  }
  gate_.release();
  EXPECT_EQ(bodyOf(busy.readResponse()), "held");
}

TEST_F(HttpLayer, NewcomersArrivingTogetherNeverPassTheBound) {
  Limits l;
  l.maxConnections = 8;
  l.workers = 16;
  l.ioThreads = 4;
  start(l);
  std::vector<std::unique_ptr<RawSocket>> busy;
  for (int i = 0; i < 7; ++i) {
    busy.push_back(std::make_unique<RawSocket>(port_));
    ASSERT_TRUE(busy.back()->send("GET /hold HTTP/1.1\r\n\r\n"));
  }
  gate_.waitForWaiters(7);
  // One place left and eight newcomers at once on four loops: one holds it
  // in the end (a newcomer still sending its request may lose the place to a
  // later one), the others are closed unanswered.
  std::vector<std::unique_ptr<RawSocket>> racing(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < racing.size(); ++i)
    threads.emplace_back([&, i] {
      racing[i] = std::make_unique<RawSocket>(port_);
      racing[i]->send("GET /hold HTTP/1.1\r\n\r\n");
    });
  for (auto& t : threads) t.join();
  gate_.waitForWaiters(8);
  auto turnedAway = [this] { return server_->counters().refusedFull.load() + server_->counters().shed.load(); };
  for (int i = 0; i < 500 && turnedAway() < 7; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(turnedAway(), 7u);
  EXPECT_TRUE(openBecomes(8));
  gate_.release();
  int held = 0;
  for (auto& r : racing) held += bodyOf(r->readResponse()) == "held";
  EXPECT_EQ(held, 1);
  for (auto& b : busy) EXPECT_EQ(bodyOf(b->readResponse()), "held");
}

TEST_F(HttpLayer, APortInUseIsAnErrorNotAShare) {
  start();
  HttpServer second{Limits{}};
  EXPECT_THROW(second.listen("127.0.0.1", port_), std::runtime_error);
  // Several loops of one server do share their port.
  Limits l;
  l.ioThreads = 3;
  HttpServer third(l);
  int port = third.listen("127.0.0.1", 0);
  EXPECT_GT(port, 0);
  EXPECT_EQ(third.loopCount(), 3);
}

TEST(HttpLayerHelpers, PercentDecoding) {
  struct Case {
    const char* in;
    bool form;
    const char* out;
    bool ok;
  };
  const Case cases[] = {{"a%20b", false, "a b", true}, {"a+b", true, "a b", true},  {"a+b", false, "a+b", true},
                        {"%2e%2E%2F", false, "../", true}, {"bad%2", false, "bad%2", false}, {"%zz", false, "%zz", false}};
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(percentDecode(c.in, out, c.form), c.ok) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  Request r;
  r.query = "a=1&b=x%26y";
  r.body = "c=hello+there%21&a=2";
  r.headers = {{"content-type", "application/x-www-form-urlencoded; charset=utf-8"}};
  EXPECT_EQ(r.param("a"), "1");
  EXPECT_EQ(r.param("b"), "x&y");
  EXPECT_EQ(r.param("c"), "hello there!");
  EXPECT_EQ(r.param("d"), "");
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
}

}  // namespace
