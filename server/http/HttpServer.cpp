#include "server/http/HttpServer.h"

#include <sys/resource.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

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
    for (int i = 0; i < std::max(1, n); ++i) threads_.emplace_back([this] { loop(); });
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

}  // namespace

// ---- the server and its connections ---------------------------------------

class Connection;

struct Reply::State {
  std::shared_ptr<Connection> conn;
  std::atomic<bool> answered{false};
  ~State();
};

struct HttpServer::Impl {
  explicit Impl(const Limits& l)
      : limits(l), iocOwner(std::make_unique<asio::io_context>()), ioc(*iocOwner),
        acceptorOwner(std::make_unique<tcp::acceptor>(asio::make_strand(ioc))), acceptor(*acceptorOwner) {}
  // Handlers still queued hold connections, whose ends reach back here: the
  // loop goes first, while everything they touch is still alive.
  ~Impl() {
    pool.reset();
    acceptorOwner.reset();
    stopTimer.reset();
    guard.reset();
    iocOwner.reset();
  }

  Limits limits;
  std::unique_ptr<asio::io_context> iocOwner;
  asio::io_context& ioc;
  std::unique_ptr<tcp::acceptor> acceptorOwner;
  tcp::acceptor& acceptor;
  std::unique_ptr<WorkerPool> pool;
  std::vector<Route> routes;
  std::function<void(const Request&, Refusal, Response&)> refusalHook;
  std::function<void(const Request&, const std::string&, Response&)> exceptionHook;
  std::function<void(const Request&, const Response&)> answeredHook;
  std::function<void(const char*)> eventHook;
  Counters counters;

  // Connections waiting for (the rest of) a request, the longest waiting first.
  std::mutex waitingMutex;
  std::list<std::weak_ptr<Connection>> waiting;

  std::mutex stateMutex;
  bool stopping = false;
  bool running = false;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::unique_ptr<asio::steady_timer> stopTimer;

  void event(const char* kind) {
    if (eventHook) eventHook(kind);
  }
  bool isStopping() {
    std::lock_guard<std::mutex> g(stateMutex);
    return stopping;
  }
  void accept();
  void onAccepted(error_code ec, tcp::socket socket);
  bool makeRoom();
  void connectionGone();
  const Route* find(const Request& req, Refusal& why) const;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()),
        buffer_(server.limits.maxHeaderBytes + server.limits.maxBody + kReadChunk) {}
  ~Connection() {
    leaveWaiting();
    server_.connectionGone();
  }

  void start() {
    error_code ec;
    auto ep = socket_.remote_endpoint(ec);
    if (!ec) {
      auto a = ep.address();
      if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
      peer_ = a.to_string();
    }
    socket_.set_option(tcp::no_delay(true), ec);  // small answers must not wait for the peer's ACK
    beginRequest();
  }

  // Closes the connection from its own strand (room for a newcomer, stop).
  void closeSoon() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      if (self->state_ == State::Reading) self->close();
    });
  }

  void answer(Response r) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), r = std::move(r)]() mutable {
      self->write(std::move(r));
    });
  }

  const Request& request() const { return req_; }
  // Its place in the waiting list was taken away (the list's lock is held).
  void forgetWaiting() { inWaiting_ = false; }

 private:
  static constexpr size_t kReadChunk = 4096;
  enum class State { Reading, Handling, Writing, Closed };

  void beginRequest() {
    state_ = State::Reading;
    req_ = Request{};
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
    arm(served_ == 0 ? server_.limits.requestDeadline : server_.limits.idleTimeout);
    read();
  }

  void startDeadline() {
    if (started_) return;
    started_ = true;
    arm(server_.limits.requestDeadline);
  }

  void read() {
    if (server_.isStopping() && !started_) return close();
    size_t room = buffer_.max_size() - buffer_.size();
    if (room == 0) return refuse(Refusal::HeadersTooLarge);
    socket_.async_read_some(buffer_.prepare(std::min(room, kReadChunk)),
                            [self = shared_from_this()](error_code ec, size_t n) { self->onRead(ec, n); });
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
    leaveWaiting();
    cancelTimer();
    state_ = State::Handling;
    keepAlive_ = parser_->keep_alive();
    ++served_;
    server_.counters.requests++;
    Refusal why = Refusal::NotFound;
    const Route* route = server_.find(req_, why);
    if (!route) return refuse(why, false);
    auto state = std::make_shared<Reply::State>();
    state->conn = shared_from_this();
    Reply reply(state);
    AsyncHandler handler = route->handler;
    auto job = [self = shared_from_this(), handler, reply]() {
      try {
        handler(self->req_, reply);
      } catch (const std::exception& e) {
        reply(self->failure(e.what()));
      } catch (...) {
        reply(self->failure("unknown error"));
      }
    };
    if (route->run == Run::Inline) job();
    else server_.pool->submit(std::move(job));
  }

 public:
  Response failure(const std::string& what) const {
    Response r;
    r.set(500, "text/plain", "internal error\n");
    if (server_.exceptionHook) server_.exceptionHook(req_, what, r);
    return r;
  }

 private:
  // A request refused before its route; when its body was left unread the
  // connection ends after the answer.
  void refuse(Refusal why, bool framingBroken = true) {
    leaveWaiting();
    cancelTimer();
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
    h += "HTTP/1.1 ";
    h += std::to_string(r.status);
    h += ' ';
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
    arm(server_.limits.writeDeadline);
    std::array<asio::const_buffer, 2> bufs{asio::buffer(head_), asio::buffer(body_)};
    asio::async_write(socket_, bufs, [self = shared_from_this()](error_code ec, size_t) { self->onWritten(ec); });
  }

  void onWritten(error_code ec) {
    cancelTimer();
    if (ec) return close();
    body_.clear();
    body_.shrink_to_fit();
    if (keepAlive_ && !server_.isStopping()) return beginRequest();
    if (drainAfter_) return linger();
    error_code e;
    socket_.shutdown(tcp::socket::shutdown_send, e);
    close();
  }

  // After refusing a request whose body is still coming, reads and drops what
  // follows for a moment, so the peer sees the answer rather than a reset.
  void linger() {
    state_ = State::Writing;
    error_code e;
    socket_.shutdown(tcp::socket::shutdown_send, e);
    buffer_.clear();
    arm(std::chrono::milliseconds(2000));
    drainRead(0);
  }

  void drainRead(size_t dropped) {
    if (dropped > 4 * 1024 * 1024) return close();
    socket_.async_read_some(buffer_.prepare(kReadChunk), [self = shared_from_this(), dropped](error_code ec, size_t n) {
      if (ec) return self->close();
      self->buffer_.clear();
      self->drainRead(dropped + n);
    });
  }

  void arm(std::chrono::milliseconds d) {
    unsigned gen = ++timerGen_;
    timer_.expires_after(d);
    timer_.async_wait([self = shared_from_this(), gen](error_code ec) {
      if (ec || gen != self->timerGen_) return;
      self->onTimeout();
    });
  }
  void cancelTimer() {
    ++timerGen_;
    timer_.cancel();
  }

  void onTimeout() {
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
    cancelTimer();
    error_code ec;
    socket_.close(ec);
  }

  void enterWaiting() {
    std::lock_guard<std::mutex> g(server_.waitingMutex);
    if (inWaiting_) server_.waiting.erase(waitingIt_);
    waitingIt_ = server_.waiting.insert(server_.waiting.end(), weak_from_this());
    inWaiting_ = true;
  }
  void leaveWaiting() {
    std::lock_guard<std::mutex> g(server_.waitingMutex);
    if (!inWaiting_) return;
    server_.waiting.erase(waitingIt_);
    inWaiting_ = false;
  }

  HttpServer::Impl& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  Request req_;
  std::optional<RequestParser> parser_;
  std::string peer_, head_, body_;
  State state_ = State::Reading;
  bool started_ = false, continueSent_ = false, keepAlive_ = false, drainAfter_ = false;
  size_t served_ = 0;
  unsigned timerGen_ = 0;
  bool inWaiting_ = false;  // guarded by the server's waitingMutex
  std::list<std::weak_ptr<Connection>>::iterator waitingIt_;
};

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

void HttpServer::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](error_code ec, tcp::socket s) { onAccepted(ec, std::move(s)); });
}

bool HttpServer::Impl::makeRoom() {
  // The connection waiting longest for its request goes first: idle
  // keep-alives and slow senders, never one whose answer is being made.
  std::shared_ptr<Connection> victim;
  {
    std::lock_guard<std::mutex> g(waitingMutex);
    while (!waiting.empty() && !victim) {
      victim = waiting.front().lock();
      if (victim) victim->forgetWaiting();
      waiting.pop_front();
    }
  }
  if (!victim) return false;
  victim->closeSoon();
  return true;
}

void HttpServer::Impl::onAccepted(error_code ec, tcp::socket socket) {
  if (!acceptor.is_open()) return;
  if (ec) {
    // Out of descriptors and the like: wait a moment rather than spin.
    event("accept_error");
    auto t = std::make_shared<asio::steady_timer>(acceptor.get_executor(), std::chrono::milliseconds(50));
    t->async_wait([this, t](error_code) {
      if (acceptor.is_open()) accept();
    });
    return;
  }
  counters.accepted++;
  if (counters.open.load() >= limits.maxConnections) {
    if (makeRoom()) {
      counters.shed++;
      event("shed");
    } else {
      counters.refusedFull++;
      event("full");
      error_code e;
      socket.close(e);
      accept();
      return;
    }
  }
  counters.open++;
  std::make_shared<Connection>(*this, std::move(socket))->start();
  accept();
}

void HttpServer::Impl::connectionGone() {
  counters.open--;
  std::lock_guard<std::mutex> g(stateMutex);
  if (stopping && counters.open.load() == 0) {
    guard.reset();
    if (stopTimer) asio::post(ioc, [this] { stopTimer->cancel(); });
  }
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

void HttpServer::routeAsync(const std::string& method, const std::string& path, AsyncHandler h) {
  impl_->routes.push_back({method, path, false, Run::Pool, std::move(h)});
}

void HttpServer::onRefusal(std::function<void(const Request&, Refusal, Response&)> f) { impl_->refusalHook = std::move(f); }
void HttpServer::onException(std::function<void(const Request&, const std::string&, Response&)> f) {
  impl_->exceptionHook = std::move(f);
}
void HttpServer::onAnswered(std::function<void(const Request&, const Response&)> f) { impl_->answeredHook = std::move(f); }
void HttpServer::onEvent(std::function<void(const char*)> f) { impl_->eventHook = std::move(f); }
const Counters& HttpServer::counters() const { return impl_->counters; }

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
  tcp::endpoint ep(addr, static_cast<unsigned short>(port));
  s.acceptor.open(ep.protocol(), ec);
  if (!ec) s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(ep, ec);
  if (!ec) s.acceptor.listen(1024, ec);  // bursts of fresh connections must not overflow the queue
  if (ec) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message());
  return s.acceptor.local_endpoint().port();
}

void HttpServer::run() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> g(s.stateMutex);
    if (s.stopping || s.running) return;
    s.running = true;
    s.guard.emplace(s.ioc.get_executor());
  }
  s.pool = std::make_unique<WorkerPool>(s.limits.workers);
  asio::post(s.acceptor.get_executor(), [&s] { s.accept(); });
  std::vector<std::thread> extra;
  for (int i = 1; i < s.limits.ioThreads; ++i) extra.emplace_back([&s] { s.ioc.run(); });
  s.ioc.run();
  for (auto& t : extra) t.join();
  s.pool->join();
}

void HttpServer::stop() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> g(s.stateMutex);
    if (s.stopping) return;
    s.stopping = true;
    if (!s.running) return;
  }
  asio::post(s.acceptor.get_executor(), [&s] {
    error_code ec;
    s.acceptor.close(ec);
    // Connections waiting for a request close now; those with an answer
    // being made close once it is written.
    std::vector<std::shared_ptr<Connection>> idle;
    {
      std::lock_guard<std::mutex> g(s.waitingMutex);
      for (auto& w : s.waiting)
        if (auto c = w.lock()) idle.push_back(std::move(c));
    }
    for (auto& c : idle) c->closeSoon();
    idle.clear();
    std::lock_guard<std::mutex> g(s.stateMutex);
    if (s.counters.open.load() == 0) {
      s.guard.reset();
      return;
    }
    // Answers that never finish must not hold the stop forever.
    s.stopTimer = std::make_unique<asio::steady_timer>(s.ioc, std::chrono::seconds(15));
    s.stopTimer->async_wait([&s](error_code e) {
      if (!e) s.ioc.stop();
    });
  });
}

}  // namespace gameserver::http
