#include "server/http/HttpServer.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "server/Log.h"

namespace gameserver::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// ---- small helpers ---------------------------------------------------------

namespace {

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `name` in an a=1&b=2 list; found tells whether it was there.
bool findParam(std::string_view list, std::string_view name, std::string& out) {
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find('&', pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view part = list.substr(pos, end - pos);
    size_t eq = part.find('=');
    std::string key;
    if (percentDecode(part.substr(0, eq), key, true) && key == name) {
      out.clear();
      if (eq != std::string_view::npos) percentDecode(part.substr(eq + 1), out, true);
      return true;
    }
    pos = end + 1;
  }
  return false;
}

const char* statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  return "Unknown";
}

int refusalStatus(Refusal r) {
  switch (r) {
    case Refusal::BadRequest: return 400;
    case Refusal::HeadersTooLarge: return 431;
    case Refusal::TooManyHeaders: return 431;
    case Refusal::UrlTooLong: return 414;
    case Refusal::BodyTooLarge: return 413;
    case Refusal::NotFound: return 404;
    case Refusal::MethodNotAllowed: return 405;
  }
  return 400;
}

}  // namespace

const char* refusalName(Refusal r) {
  switch (r) {
    case Refusal::BadRequest: return "bad_request";
    case Refusal::HeadersTooLarge: return "headers_too_large";
    case Refusal::TooManyHeaders: return "too_many_headers";
    case Refusal::UrlTooLong: return "url_too_long";
    case Refusal::BodyTooLarge: return "body_too_large";
    case Refusal::NotFound: return "not_found";
    case Refusal::MethodNotAllowed: return "method_not_allowed";
  }
  return "?";
}

bool percentDecode(std::string_view in, std::string& out, bool form) {
  out.clear();
  out.reserve(in.size());
  bool ok = true;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      int hi = i + 2 < in.size() ? hexValue(in[i + 1]) : -1;
      int lo = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        ok = false;
        out.push_back(c);
        continue;
      }
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && form) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return ok;
}

std::string Request::header(std::string_view name) const {
  for (const auto& h : headers)
    if (iequal(h.first, name)) return h.second;
  return {};
}

std::string Request::param(std::string_view name) const {
  std::string v;
  if (findParam(query, name, v)) return v;
  std::string type = header("Content-Type");
  if (type.size() >= 33 && iequal(std::string_view(type).substr(0, 33), "application/x-www-form-urlencoded") &&
      findParam(body, name, v))
    return v;
  return {};
}

// ---- the request parser ----------------------------------------------------

namespace {

// Reads one request into a Request, counting what the limits bound; the
// framing rules (one length, no length beside chunking) are Beast's.
class RequestParser final : public bhttp::basic_parser<true> {
 public:
  RequestParser(const Limits& limits, Request& out) : limits_(limits), out_(out) {
    header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
    body_limit(limits.maxBody);
    eager(true);
  }

  std::optional<Refusal> refusal;
  bool expectContinue = false;
  bool lineSeen = false;

 private:
  void on_request_impl(bhttp::verb, beast::string_view method, beast::string_view target, int version,
                       error_code& ec) override {
    lineSeen = true;
    out_.method.assign(method.data(), method.size());
    out_.target.assign(target.data(), target.size());
    if (target.size() > limits_.maxTarget) {
      refusal = Refusal::UrlTooLong;
      ec = bhttp::error::header_limit;
      return;
    }
    std::string_view t(target.data(), target.size());
    size_t q = t.find('?');
    if (!percentDecode(t.substr(0, q), out_.path, false) || out_.path.empty() || out_.path[0] != '/' || version < 10) {
      refusal = Refusal::BadRequest;
      ec = bhttp::error::bad_target;
      return;
    }
    if (q != std::string_view::npos) out_.query.assign(t.substr(q + 1));
  }

  void on_response_impl(int, beast::string_view, int, error_code&) override {}

  void on_field_impl(bhttp::field f, beast::string_view name, beast::string_view value, error_code& ec) override {
    if (out_.headers.size() >= limits_.maxHeaders) {
      refusal = Refusal::TooManyHeaders;
      ec = bhttp::error::header_limit;
      return;
    }
    if (f == bhttp::field::transfer_encoding) {
      // Only chunking is understood; any other coding would leave the body's
      // end unknown, which is how requests get smuggled.
      std::string_view v(value.data(), value.size());
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
      size_t comma = v.rfind(',');
      std::string_view last = comma == std::string_view::npos ? v : v.substr(comma + 1);
      while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
      if (!iequal(last, "chunked") || comma != std::string_view::npos) {
        refusal = Refusal::BadRequest;
        ec = bhttp::error::bad_transfer_encoding;
        return;
      }
    }
    if (f == bhttp::field::expect && iequal(std::string_view(value.data(), value.size()), "100-continue"))
      expectContinue = true;
    out_.headers.emplace_back(std::string(name.data(), name.size()), std::string(value.data(), value.size()));
  }

  void on_header_impl(error_code&) override {}

  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override {
    if (length && *length > limits_.maxBody) {
      refusal = Refusal::BodyTooLarge;
      ec = bhttp::error::body_limit;
      return;
    }
    if (length) out_.body.reserve(static_cast<size_t>(*length));
  }

  size_t on_body_impl(beast::string_view s, error_code& ec) override { return append(s, ec); }

  void on_chunk_header_impl(std::uint64_t size, beast::string_view, error_code& ec) override {
    if (size > limits_.maxBody - out_.body.size()) {
      refusal = Refusal::BodyTooLarge;
      ec = bhttp::error::body_limit;
    }
  }

  size_t on_chunk_body_impl(std::uint64_t, beast::string_view s, error_code& ec) override { return append(s, ec); }

  void on_finish_impl(error_code&) override {}

  size_t append(beast::string_view s, error_code& ec) {
    if (s.size() > limits_.maxBody - out_.body.size()) {
      refusal = Refusal::BodyTooLarge;
      ec = bhttp::error::body_limit;
      return 0;
    }
    out_.body.append(s.data(), s.size());
    return s.size();
  }

  const Limits& limits_;
  Request& out_;
};

// A fixed set of threads taking jobs in order.
class WorkerPool {
 public:
  explicit WorkerPool(int n) {
    for (int i = 0; i < std::max(1, n); ++i)
      threads_.emplace_back([this] {
        nameThisThread("tm-worker");
        loop();
      });
  }
  ~WorkerPool() { join(); }
  void submit(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> g(m_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }
  // Runs what is queued, then ends the threads.
  void join() {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

struct Route {
  std::string method, path;
  bool prefix = false;
  Run run = Run::Pool;
  AsyncHandler handler;
};

using Clock = std::chrono::steady_clock;

}  // namespace

// ---- the server and its connections ---------------------------------------

class Connection;

struct Loop;

// The answers of the batch open on this thread, by loop.
struct ReplyBatch::Items {
  struct Answer {
    std::shared_ptr<Connection> conn;
    Response response;
  };
  std::vector<std::pair<Loop*, std::vector<Answer>>> byLoop;
};
static thread_local ReplyBatch::Items* tBatch = nullptr;

struct Reply::State {
  std::shared_ptr<Connection> conn;
  std::atomic<bool> answered{false};
  ~State();
};

// One event loop: its own io_context, run by one thread, with its own
// listening socket on the shared port (the kernel spreads new connections
// over them). A connection lives on the loop that accepted it, so nothing a
// connection owns is ever touched by two loops.
struct Loop {
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;  // loop thread only, once running
  std::unique_ptr<asio::steady_timer> stopTimer;                                    // loop thread only
  std::unique_ptr<asio::steady_timer> acceptRetry;                                  // loop thread only
  tcp::endpoint peer;  // of the accept under way (one at a time)
  std::atomic<size_t> open{0};
  std::atomic<bool> finished{false};  // its thread has left run()

  // Connections of this loop waiting for (the rest of) a request, the longest
  // waiting first; linked through the connections themselves.
  std::mutex waitingMutex;
  Connection* waitingFirst = nullptr;  // guarded by waitingMutex
  Connection* waitingLast = nullptr;   // guarded by waitingMutex

  // Last, so it goes first: the handlers it still holds end connections,
  // which reach back to the members above.
  asio::io_context ioc{1};
};

struct HttpServer::Impl {
  explicit Impl(const Limits& l) : limits(l) {
    size_t n = static_cast<size_t>(std::max(1, limits.ioThreads));
    for (size_t i = 0; i < n; ++i) loops.push_back(std::make_unique<Loop>());
  }
  // Handlers still queued hold connections, whose ends reach back here: the
  // workers go first, then each loop while everything they touch is alive.
  ~Impl() {
    pool.reset();
    for (auto& l : loops) {
      l->acceptor.reset();
      l->stopTimer.reset();
      l->acceptRetry.reset();
      l->guard.reset();
    }
    loops.clear();
  }

  Limits limits;
  std::vector<std::unique_ptr<Loop>> loops;
  std::unique_ptr<WorkerPool> pool;
  std::vector<Route> routes;
  std::function<void(const Request&, Refusal, Response&)> refusalHook;
  std::function<void(const Request&, const std::string&, Response&)> exceptionHook;
  std::function<void(const Request&, const Response&)> answeredHook;
  std::function<void(const char*)> eventHook;
  Counters counters;

  std::mutex stateMutex;
  bool running = false;  // guarded by stateMutex
  std::atomic<bool> stopping{false};

  void event(const char* kind) {
    if (eventHook) eventHook(kind);
  }
  bool isStopping() const { return stopping.load(std::memory_order_relaxed); }
  void accept(Loop& loop);
  void onAccepted(Loop& loop, error_code ec, tcp::socket socket, const tcp::endpoint& peer);
  bool admit(Loop& loop, tcp::socket& socket, const tcp::endpoint& peer);
  bool makeRoom();
  void connectionGone(Loop& loop);
  void stopLoop(Loop& loop);
  void finishIfIdle(Loop& loop);
  const Route* find(const Request& req, Refusal& why) const;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, Loop& loop, tcp::socket socket)
      : server_(server), loop_(loop), socket_(std::move(socket)), timer_(loop.ioc),
        buffer_(server.limits.maxHeaderBytes + server.limits.maxBody + kReadChunk) {}
  ~Connection() {
    leaveWaiting();
    server_.connectionGone(loop_);
  }

  void start(const tcp::endpoint& peer) {
    auto a = peer.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    peer_ = a.to_string();
    beginRequest();
  }

  // Closes the connection from its own loop (room for a newcomer, stop).
  void closeSoon() {
    asio::dispatch(loop_.ioc, [self = shared_from_this()] {
      if (self->state_ == State::Reading) self->close();
    });
  }

  // Writes at once on the connection's own loop; from anywhere else the
  // answer is handed to that loop.
  void answer(Response r) {
    if (loop_.ioc.get_executor().running_in_this_thread()) return write(std::move(r));
    if (tBatch) {
      auto& byLoop = tBatch->byLoop;
      auto it = std::find_if(byLoop.begin(), byLoop.end(), [this](const auto& e) { return e.first == &loop_; });
      if (it == byLoop.end()) it = byLoop.insert(byLoop.end(), {&loop_, {}});
      it->second.push_back({shared_from_this(), std::move(r)});
      return;
    }
    asio::post(loop_.ioc, [self = shared_from_this(), r = std::move(r)]() mutable { self->write(std::move(r)); });
  }

  // On its loop: one answer of a batch.
  void writeBatched(Response r) { write(std::move(r)); }

  void run(const Route& route, Reply reply) {
    try {
      route.handler(req_, reply);
    } catch (const std::exception& e) {
      reply(failure(e.what()));
    } catch (...) {
      reply(failure("unknown error"));
    }
  }

  Response failure(const std::string& what) const {
    Response r;
    r.set(500, "text/plain", "internal error\n");
    if (server_.exceptionHook) server_.exceptionHook(req_, what, r);
    return r;
  }

  // Loop-list plumbing (the loop's waitingMutex is held).
  Connection* waitingNext = nullptr;
  Connection* waitingPrev = nullptr;
  Clock::time_point waitingSince;
  bool inWaiting = false;
  bool shedMark = false;  // closed for room: it must not go on to its route

 private:
  static constexpr size_t kReadChunk = 4096;
  static constexpr Clock::time_point kNoDeadline = Clock::time_point::max();
  enum class State { Reading, Handling, Writing, Closed };

  void beginRequest() {
    state_ = State::Reading;
    req_ = Request{};
    req_.headers.reserve(8);  // a client's usual few, without growing one by one
    req_.remoteAddr = peer_;
    parser_.emplace(server_.limits, req_);
    started_ = false;
    continueSent_ = false;
    enterWaiting();
    if (buffer_.size() > 0) {
      startDeadline();
      parse();
      return;
    }
    setDeadline(served_ == 0 ? server_.limits.requestDeadline : server_.limits.idleTimeout);
    read();
  }

  void startDeadline() {
    if (started_) return;
    started_ = true;
    setDeadline(server_.limits.requestDeadline);
  }

  void read() {
    if (server_.isStopping() && !started_) return close();
    size_t room = buffer_.max_size() - buffer_.size();
    if (room == 0) return refuse(Refusal::HeadersTooLarge);
    auto space = buffer_.prepare(std::min(room, kReadChunk));
    // What has arrived is read at once; only an empty socket waits on the
    // loop, under the deadline. (Each turn here takes up to kReadChunk of a
    // request bounded by the limits, so the chain through parse() is short.)
    ssize_t n = ::recv(socket_.native_handle(), space.data(), space.size(), MSG_DONTWAIT);
    if (n > 0) return onRead({}, static_cast<size_t>(n));
    if (n == 0) return close();  // the peer ended before (the rest of) a request
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return close();
    armTimer();
    socket_.async_read_some(space, [self = shared_from_this()](error_code ec, size_t k) { self->onRead(ec, k); });
  }

  void onRead(error_code ec, size_t n) {
    if (state_ != State::Reading) return;
    if (ec) {
      // A peer that ends mid-request, or a closed socket: nothing to answer.
      return close();
    }
    buffer_.commit(n);
    startDeadline();
    parse();
  }

  void parse() {
    error_code ec;
    size_t used = parser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == bhttp::error::need_more) ec = {};
    if (ec) {
      if (parser_->refusal) return refuse(*parser_->refusal);
      if (ec == bhttp::error::header_limit) return refuse(Refusal::HeadersTooLarge);
      if (ec == bhttp::error::body_limit) return refuse(Refusal::BodyTooLarge);
      return refuse(Refusal::BadRequest);
    }
    if (parser_->is_done()) return dispatch();
    if (parser_->is_header_done() && parser_->expectContinue && !continueSent_) {
      continueSent_ = true;
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      armTimer();
      asio::async_write(socket_, asio::buffer(kContinue, sizeof kContinue - 1),
                        [self = shared_from_this()](error_code e, size_t) {
                          if (e) return self->close();
                          if (self->state_ == State::Reading) self->read();
                        });
      return;
    }
    read();
  }

  void dispatch() {
    if (leaveWaiting()) return close();  // its place went to a newcomer meanwhile
    deadline_ = kNoDeadline;  // a handler takes what it takes
    state_ = State::Handling;
    keepAlive_ = parser_->keep_alive();
    ++served_;
    server_.counters.requests.fetch_add(1, std::memory_order_relaxed);
    Refusal why = Refusal::NotFound;
    const Route* route = server_.find(req_, why);
    if (!route) return refuse(why, false);
    auto state = std::make_shared<Reply::State>();
    state->conn = shared_from_this();
    Reply reply(std::move(state));
    if (route->run == Run::Inline) return run(*route, std::move(reply));
    server_.pool->submit([self = shared_from_this(), route, reply = std::move(reply)]() mutable {
      self->run(*route, std::move(reply));
    });
  }

  // A request refused before its route; when its body was left unread the
  // connection ends after the answer.
  void refuse(Refusal why, bool framingBroken = true) {
    if (leaveWaiting()) return close();
    deadline_ = kNoDeadline;
    state_ = State::Handling;
    server_.counters.refused++;
    server_.event(refusalName(why));
    Response r;
    r.set(refusalStatus(why), "text/plain", std::string(statusText(refusalStatus(why))) + "\n");
    if (server_.refusalHook && parser_->lineSeen) server_.refusalHook(req_, why, r);
    if (framingBroken) {
      keepAlive_ = false;
      drainAfter_ = true;
    } else {
      keepAlive_ = parser_->keep_alive();
    }
    write(std::move(r));
  }

  void write(Response r) {
    if (state_ != State::Handling) return;
    state_ = State::Writing;
    if (server_.isStopping()) keepAlive_ = false;
    if (server_.answeredHook) server_.answeredHook(req_, r);
    std::string& h = head_;
    h.clear();
    char status[16];
    std::snprintf(status, sizeof status, "%d ", r.status);
    h += "HTTP/1.1 ";
    h += status;
    h += statusText(r.status);
    h += "\r\nContent-Type: ";
    h += r.contentType;
    h += "\r\nContent-Length: ";
    h += std::to_string(r.body.size());
    for (const auto& kv : r.headers) {
      // Header values come from handlers; a line break would split the answer.
      if (kv.first.find_first_of("\r\n:") != std::string::npos || kv.second.find_first_of("\r\n") != std::string::npos)
        continue;
      h += "\r\n";
      h += kv.first;
      h += ": ";
      h += kv.second;
    }
    h += keepAlive_ ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    body_ = std::move(r.body);
    // Most answers fit the socket's buffer: one send, no wait on the loop.
    iovec iov[2] = {{head_.data(), head_.size()}, {body_.data(), body_.size()}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = body_.empty() ? 1 : 2;
    ssize_t n = ::sendmsg(socket_.native_handle(), &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return close();
    size_t sent = n < 0 ? 0 : static_cast<size_t>(n);
    if (sent == head_.size() + body_.size()) return written();
    if (sent >= head_.size()) {
      body_.erase(0, sent - head_.size());
      head_.clear();
    } else {
      head_.erase(0, sent);
    }
    setDeadline(server_.limits.writeDeadline);
    armTimer();
    std::array<asio::const_buffer, 2> bufs{asio::buffer(head_), asio::buffer(body_)};
    asio::async_write(socket_, bufs, [self = shared_from_this()](error_code e, size_t) {
      if (e) return self->close();
      self->written();
    });
  }

  void written() {
    deadline_ = kNoDeadline;
    if (body_.capacity() > 64 * 1024) std::string().swap(body_);  // a large file's buffer is not kept
    body_.clear();
    if (keepAlive_ && !server_.isStopping()) {
      // Through the loop: an answer given inside its own request's turn must
      // not nest the next pipelined request in it.
      asio::post(loop_.ioc, [self = shared_from_this()] {
        if (self->state_ == State::Writing) self->beginRequest();
      });
      return;
    }
    if (drainAfter_) return linger();
    close();
  }

  // After refusing a request whose body is still coming, reads and drops what
  // follows for a moment, so the peer sees the answer rather than a reset.
  void linger() {
    state_ = State::Writing;
    error_code e;
    socket_.shutdown(tcp::socket::shutdown_send, e);
    buffer_.clear();
    setDeadline(std::chrono::milliseconds(2000));
    drainRead(0);
  }

  void drainRead(size_t dropped) {
    if (dropped > 4 * 1024 * 1024) return close();
    armTimer();
    socket_.async_read_some(buffer_.prepare(kReadChunk), [self = shared_from_this(), dropped](error_code ec, size_t n) {
      if (ec) return self->close();
      self->buffer_.clear();
      self->drainRead(dropped + n);
    });
  }

  // The deadline is a time only; the timer runs only while the connection
  // waits on the loop (armTimer before every wait), so a request that is
  // there at once and answered at once never touches it.
  void setDeadline(std::chrono::milliseconds d) { deadline_ = Clock::now() + d; }

  // One wait on the timer at a time: moving a deadline later costs nothing
  // (the wait wakes, finds it not reached and waits again); only an earlier
  // one re-arms the timer.
  void armTimer() {
    if (deadline_ == kNoDeadline) return;
    if (timerPending_ && timerAt_ <= deadline_) return;
    timerAt_ = deadline_;
    timerPending_ = true;
    unsigned gen = ++timerGen_;
    timer_.expires_at(timerAt_);
    timer_.async_wait([self = shared_from_this(), gen](error_code ec) {
      if (ec || gen != self->timerGen_) return;
      self->onTimer();
    });
  }

  void onTimer() {
    timerPending_ = false;
    if (state_ == State::Closed || deadline_ == kNoDeadline) return;
    if (Clock::now() < deadline_) return armTimer();
    if (state_ == State::Reading && started_) {
      server_.counters.timedOut++;
      server_.event("timeout");
    }
    close();
  }

  void close() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    leaveWaiting();
    deadline_ = kNoDeadline;
    if (timerPending_) {
      ++timerGen_;
      timer_.cancel();
      timerPending_ = false;
    }
    error_code ec;
    socket_.close(ec);
  }

  void enterWaiting() {
    std::lock_guard<std::mutex> g(loop_.waitingMutex);
    unlinkWaiting();
    waitingSince = Clock::now();
    waitingPrev = loop_.waitingLast;
    waitingNext = nullptr;
    if (loop_.waitingLast) loop_.waitingLast->waitingNext = this;
    else loop_.waitingFirst = this;
    loop_.waitingLast = this;
    inWaiting = true;
  }
  // True when the connection was chosen to make room while it waited.
  bool leaveWaiting() {
    std::lock_guard<std::mutex> g(loop_.waitingMutex);
    unlinkWaiting();
    return shedMark;
  }

 public:
  // Takes the connection out of its loop's waiting list (the lock is held).
  void unlinkWaiting() {
    if (!inWaiting) return;
    if (waitingPrev) waitingPrev->waitingNext = waitingNext;
    else loop_.waitingFirst = waitingNext;
    if (waitingNext) waitingNext->waitingPrev = waitingPrev;
    else loop_.waitingLast = waitingPrev;
    waitingPrev = waitingNext = nullptr;
    inWaiting = false;
  }

 private:
  HttpServer::Impl& server_;
  Loop& loop_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  Request req_;
  std::optional<RequestParser> parser_;
  std::string peer_, head_, body_;
  State state_ = State::Reading;
  bool started_ = false, continueSent_ = false, keepAlive_ = false, drainAfter_ = false;
  size_t served_ = 0;
  Clock::time_point deadline_ = kNoDeadline;
  Clock::time_point timerAt_;
  bool timerPending_ = false;
  unsigned timerGen_ = 0;
};

ReplyBatch::ReplyBatch() {
  if (tBatch) return;
  items_ = std::make_unique<Items>();
  tBatch = items_.get();
  outermost_ = true;
}

ReplyBatch::~ReplyBatch() {
  if (!outermost_) return;
  tBatch = nullptr;
  for (auto& [loop, answers] : items_->byLoop) {
    try {
      asio::post(loop->ioc, [answers = std::move(answers)]() mutable {
        for (auto& a : answers) a.conn->writeBatched(std::move(a.response));
      });
    } catch (...) {
      // Out of memory: those connections close unanswered as they are let go.
    }
  }
}

Reply::State::~State() {
  if (conn && !answered.exchange(true)) conn->answer(conn->failure("the handler gave no answer"));
}

void Reply::operator()(Response r) const {
  if (!s_ || s_->answered.exchange(true)) return;
  s_->conn->answer(std::move(r));
}

const Route* HttpServer::Impl::find(const Request& req, Refusal& why) const {
  why = Refusal::NotFound;
  for (const Route& r : routes) {
    bool match = r.prefix ? req.path.size() > r.path.size() && req.path.compare(0, r.path.size(), r.path) == 0
                          : req.path == r.path;
    if (!match) continue;
    if (r.method == req.method) return &r;
    why = Refusal::MethodNotAllowed;
  }
  return nullptr;
}

void HttpServer::Impl::accept(Loop& loop) {
  loop.acceptor->async_accept(loop.peer, [this, &loop](error_code ec, tcp::socket s) {
    onAccepted(loop, ec, std::move(s), loop.peer);
  });
}

bool HttpServer::Impl::makeRoom() {
  // The connection waiting longest for its request goes first, whichever loop
  // it is on: idle keep-alives and slow senders, never one whose answer is
  // being made. The loops' lists are locked in one order.
  // Candidates are let go only after the locks: the last hold on one would
  // end it, and its end takes its loop's lock.
  std::vector<std::shared_ptr<Connection>> candidates;
  Connection* victim = nullptr;
  {
    std::vector<std::unique_lock<std::mutex>> held;
    held.reserve(loops.size());
    for (auto& l : loops) held.emplace_back(l->waitingMutex);
    for (auto& l : loops) {
      Connection* c = l->waitingFirst;
      while (c) {
        Connection* next = c->waitingNext;
        std::shared_ptr<Connection> alive = c->weak_from_this().lock();
        if (alive) {
          if (!victim || c->waitingSince < victim->waitingSince) victim = c;
          candidates.push_back(std::move(alive));
          break;
        }
        c->unlinkWaiting();  // on its way out already
        c = next;
      }
    }
    if (victim) {
      victim->unlinkWaiting();
      victim->shedMark = true;
    }
  }
  if (!victim) return false;
  victim->closeSoon();
  return true;
}

bool HttpServer::Impl::admit(Loop& loop, tcp::socket& socket, const tcp::endpoint& peer) {
  counters.accepted.fetch_add(1, std::memory_order_relaxed);
  // The place is taken before the check, so loops accepting at once cannot
  // pass the bound together.
  if (counters.open.fetch_add(1) >= limits.maxConnections) {
    if (makeRoom()) {
      counters.shed++;
      event("shed");
    } else {
      counters.open--;
      counters.refusedFull++;
      event("full");
      error_code e;
      socket.close(e);
      return false;
    }
  }
  loop.open++;
  std::make_shared<Connection>(*this, loop, std::move(socket))->start(peer);
  return true;
}

void HttpServer::Impl::onAccepted(Loop& loop, error_code ec, tcp::socket socket, const tcp::endpoint& peer) {
  if (!loop.acceptor->is_open() || isStopping()) return;
  if (ec) {
    // Out of descriptors and the like: wait a moment rather than spin.
    event("accept_error");
    loop.acceptRetry = std::make_unique<asio::steady_timer>(loop.ioc, std::chrono::milliseconds(50));
    loop.acceptRetry->async_wait([this, &loop](error_code e) {
      if (!e && loop.acceptor->is_open() && !isStopping()) accept(loop);
    });
    return;
  }
  admit(loop, socket, peer);
  // The next accept is tried at once: a queue of newcomers is taken in a row.
  accept(loop);
}

void HttpServer::Impl::connectionGone(Loop& loop) {
  counters.open--;
  if (loop.open.fetch_sub(1) == 1 && isStopping() && !loop.finished.load())
    asio::post(loop.ioc, [this, &loop] { finishIfIdle(loop); });
}

void HttpServer::Impl::finishIfIdle(Loop& loop) {
  if (loop.open.load() != 0) return;
  loop.guard.reset();
  if (loop.stopTimer) loop.stopTimer->cancel();
}

void HttpServer::Impl::stopLoop(Loop& loop) {
  error_code ec;
  if (loop.acceptor) loop.acceptor->close(ec);
  if (loop.acceptRetry) loop.acceptRetry->cancel();
  // Connections waiting for a request close now; those with an answer being
  // made close once it is written.
  std::vector<std::shared_ptr<Connection>> idle;
  {
    std::lock_guard<std::mutex> g(loop.waitingMutex);
    for (Connection* c = loop.waitingFirst; c; c = c->waitingNext)
      if (auto sp = c->weak_from_this().lock()) idle.push_back(std::move(sp));
  }
  for (auto& c : idle) c->closeSoon();
  idle.clear();
  if (loop.open.load() == 0) {
    loop.guard.reset();
    return;
  }
  // Answers that never finish must not hold the stop forever.
  loop.stopTimer = std::make_unique<asio::steady_timer>(loop.ioc, std::chrono::seconds(15));
  loop.stopTimer->async_wait([&loop](error_code e) {
    if (!e) loop.ioc.stop();
  });
}

HttpServer::HttpServer(const Limits& limits) : impl_(std::make_unique<Impl>(limits)) {}

HttpServer::~HttpServer() {
  stop();
  if (impl_->pool) impl_->pool->join();
}

void HttpServer::route(const std::string& method, const std::string& path, Handler h, Run run) {
  impl_->routes.push_back({method, path, false, run, [h = std::move(h)](const Request& req, Reply reply) {
                             Response r;
                             h(req, r);
                             reply(std::move(r));
                           }});
}

void HttpServer::routePrefix(const std::string& method, const std::string& prefix, Handler h, Run run) {
  impl_->routes.push_back({method, prefix, true, run, [h = std::move(h)](const Request& req, Reply reply) {
                             Response r;
                             h(req, r);
                             reply(std::move(r));
                           }});
}

void HttpServer::routeAsync(const std::string& method, const std::string& path, AsyncHandler h, Run run) {
  impl_->routes.push_back({method, path, false, run, std::move(h)});
}

void HttpServer::defer(std::function<void()> job) {
  if (!impl_->pool) throw std::logic_error("HttpServer::defer before run()");
  impl_->pool->submit(std::move(job));
}

void HttpServer::onRefusal(std::function<void(const Request&, Refusal, Response&)> f) { impl_->refusalHook = std::move(f); }
void HttpServer::onException(std::function<void(const Request&, const std::string&, Response&)> f) {
  impl_->exceptionHook = std::move(f);
}
void HttpServer::onAnswered(std::function<void(const Request&, const Response&)> f) { impl_->answeredHook = std::move(f); }
void HttpServer::onEvent(std::function<void(const char*)> f) { impl_->eventHook = std::move(f); }
const Counters& HttpServer::counters() const { return impl_->counters; }
int HttpServer::loopCount() const { return static_cast<int>(impl_->loops.size()); }

int HttpServer::listen(const std::string& host, int port) {
  Impl& s = *impl_;
  // Every connection is a descriptor: take what the system allows.
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur > 128)
    s.limits.maxConnections = std::min<size_t>(s.limits.maxConnections, static_cast<size_t>(rl.rlim_cur) - 64);

  error_code ec;
  auto addr = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) throw std::runtime_error("cannot listen on " + host + ": not an address");
  auto fail = [&](const error_code& e) {
    for (auto& l : s.loops) l->acceptor.reset();
    return std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " + e.message());
  };
  tcp::endpoint ep(addr, static_cast<unsigned short>(port));
  {
    // The port is taken without sharing first, so a port another program
    // (or another server) already listens on is an error, not a share.
    tcp::acceptor probe(s.loops[0]->ioc);
    probe.open(ep.protocol(), ec);
    if (!ec) probe.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) probe.bind(ep, ec);
    if (ec) throw fail(ec);
    ep.port(probe.local_endpoint().port());
  }
  for (auto& l : s.loops) {
    l->acceptor.emplace(l->ioc);
    tcp::acceptor& a = *l->acceptor;
    a.open(ep.protocol(), ec);
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) {
      int one = 1;
      if (::setsockopt(a.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
        ec = error_code(errno, boost::system::system_category());
    }
    // Accepted sockets inherit it: small answers must not wait for the peer's ACK.
    if (!ec) a.set_option(tcp::no_delay(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(1024, ec);  // bursts of fresh connections must not overflow the queue
    if (ec) throw fail(ec);
  }
  return ep.port();
}

void HttpServer::run() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> g(s.stateMutex);
    if (s.isStopping() || s.running) return;
    s.running = true;
    for (auto& l : s.loops) l->guard.emplace(l->ioc.get_executor());
    s.pool = std::make_unique<WorkerPool>(s.limits.workers);
  }
  for (auto& l : s.loops)
    asio::post(l->ioc, [&s, lp = l.get()] {
      if (lp->acceptor) s.accept(*lp);
    });
  std::vector<std::thread> extra;
  for (size_t i = 1; i < s.loops.size(); ++i)
    extra.emplace_back([lp = s.loops[i].get()] {
      nameThisThread("tm-loop");
      lp->ioc.run();
      lp->finished = true;
    });
  s.loops[0]->ioc.run();
  s.loops[0]->finished = true;
  for (auto& t : extra) t.join();
  s.pool->join();
}

void HttpServer::stop() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> g(s.stateMutex);
    if (s.stopping.exchange(true)) return;
    if (!s.running) return;
  }
  for (auto& l : s.loops) asio::post(l->ioc, [&s, lp = l.get()] { s.stopLoop(*lp); });
}

}  // namespace gameserver::http
