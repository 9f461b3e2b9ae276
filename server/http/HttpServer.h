// An event-driven HTTP/1.1 server: connections wait on the event loop, not on
// threads, so a slow or idle client costs a socket and a small buffer only.
// Each request must arrive whole (headers and body) within a deadline and
// within limits; handlers run on a worker pool sized to the database.
//
// Threads: ioThreads event loops, each on a thread of its own (the first on
// run()'s caller) with its own listening socket on the port; a connection
// stays on the loop that accepted it. Run::Inline handlers run on that loop,
// Pool handlers on the workers, many at once, so handlers must be
// thread-safe. A Reply may be called from any thread; called on the
// connection's own loop it writes at once.
// The HttpServer owns its sockets, workers and buffers; the handlers it is
// given must stay valid until stop() has returned.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gameserver::http {

struct Request {
  std::string method;  // as sent, e.g. "GET"
  std::string target;  // as sent, path and query
  std::string path;    // percent-decoded, without the query
  std::string query;   // raw text after '?'
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remoteAddr;

  // The first header of that name (case-insensitive); empty when absent.
  std::string header(std::string_view name) const;
  // A query parameter, else a field of a form-encoded body; decoded.
  std::string param(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string contentType = "text/plain";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  void set(int code, std::string type, std::string text) {
    status = code;
    contentType = std::move(type);
    body = std::move(text);
  }
};

// Hands an answer back to its connection from any thread. A Reply dropped
// without an answer sends 500, so a lost continuation never hangs a client.
class Reply {
 public:
  struct State;
  explicit Reply(std::shared_ptr<State> s) : s_(std::move(s)) {}
  void operator()(Response r) const;

 private:
  std::shared_ptr<State> s_;
};

// While one lives on a thread that runs no event loop, the answers given
// there wait, and each loop gets its share in one hand-over when it ends:
// a thread answering many requests at once wakes each loop once, not once
// per answer. Nests; only the outermost hands over.
class ReplyBatch {
 public:
  ReplyBatch();
  ~ReplyBatch();
  ReplyBatch(const ReplyBatch&) = delete;
  ReplyBatch& operator=(const ReplyBatch&) = delete;
  struct Items;

 private:
  std::unique_ptr<Items> items_;
  bool outermost_ = false;
};

using Handler = std::function<void(const Request&, Response&)>;
using AsyncHandler = std::function<void(const Request&, Reply)>;

// Where a handler runs: Inline on the event loop (only for work that never
// blocks), Pool on the workers.
enum class Run { Inline, Pool };

// Why a request never reached a route.
enum class Refusal { BadRequest, HeadersTooLarge, TooManyHeaders, UrlTooLong, BodyTooLarge, NotFound, MethodNotAllowed };
const char* refusalName(Refusal r);

struct Limits {
  size_t maxHeaderBytes = 16 * 1024;  // request line and fields together
  size_t maxHeaders = 64;
  size_t maxTarget = 4096;
  size_t maxBody = 64 * 1024;
  // From the first byte of a request to its last; slow senders are cut off.
  std::chrono::milliseconds requestDeadline{10000};
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idleTimeout{5000};
  std::chrono::milliseconds writeDeadline{10000};
  // Open connections; at the bound the one waiting longest for its request is
  // closed to make room, and when every one is busy the newcomer is.
  size_t maxConnections = 4096;
  int workers = 4;
  int ioThreads = 1;  // event loops
};

struct Counters {
  std::atomic<uint64_t> accepted{0}, open{0}, shed{0}, refusedFull{0}, timedOut{0}, refused{0}, requests{0};
};

class HttpServer {
 public:
  explicit HttpServer(const Limits& limits);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Exact paths, or every path under a prefix ending in '/'.
  void route(const std::string& method, const std::string& path, Handler h, Run run = Run::Pool);
  void routePrefix(const std::string& method, const std::string& prefix, Handler h, Run run = Run::Pool);
  // Run::Inline: the handler runs on the event loop and must not block; it
  // answers at once or hands its slow part to defer().
  void routeAsync(const std::string& method, const std::string& path, AsyncHandler h, Run run = Run::Pool);
  // Runs job on the worker pool (after run() has started it).
  void defer(std::function<void()> job);

  // Shapes the answer to a refused request (a route may need its own form);
  // the answer starts as the plain HTTP error.
  void onRefusal(std::function<void(const Request&, Refusal, Response&)> f);
  // Shapes the answer when a handler throws; it starts as a plain 500.
  void onException(std::function<void(const Request&, const std::string& what, Response&)> f);
  // Sees every answered request (for logging).
  void onAnswered(std::function<void(const Request&, const Response&)> f);
  // Hears connection-level events by name ("timeout", "shed", "full", ...).
  void onEvent(std::function<void(const char* kind)> f);

  // Binds and listens; returns the port (port 0 picks one). Throws on failure.
  int listen(const std::string& host, int port);
  // Serves until stop(); answers in flight are written before it returns.
  void run();
  // Thread-safe and idempotent; also works before run().
  void stop();

  const Counters& counters() const;
  int loopCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Percent-decoding ('+' as space when form is set); false on a broken escape.
bool percentDecode(std::string_view in, std::string& out, bool form);

}  // namespace gameserver::http
