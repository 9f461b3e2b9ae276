#include "server/Http.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/Log.h"
#include "server/Store.h"

namespace gameserver {

namespace fs = std::filesystem;

bool isSafeFileName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.';
    if (!ok) return false;
  }
  return name.find("..") == std::string::npos;
}

std::string cookieValue(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    size_t a = part.find_first_not_of(' ');
    if (a != std::string::npos) {
      part = part.substr(a);
      size_t eq = part.find('=');
      if (eq != std::string::npos && part.substr(0, eq) == name) {
        std::string v = part.substr(eq + 1);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
      }
    }
    pos = end + 1;
  }
  return {};
}

namespace {

std::string jsonObject(std::initializer_list<std::pair<const char*, std::string>> fields) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.StartObject();
  for (auto& f : fields) {
    w.Key(f.first);
    w.String(f.second.c_str(), static_cast<rapidjson::SizeType>(f.second.size()));
  }
  w.EndObject();
  return sb.GetString();
}

bool readFile(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Resolves NAME inside base/sub, refusing anything that ends up outside it
// (symbolic links included).
bool contentPath(const std::string& base, const char* sub, const std::string& name, fs::path& out) {
  if (!isSafeFileName(name)) return false;
  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::path(base) / sub, ec);
  if (ec) return false;
  fs::path p = fs::weakly_canonical(root / name, ec);
  if (ec) return false;
  auto rel = p.lexically_relative(root);
  if (rel.empty() || rel.begin()->string() == "..") return false;
  if (!fs::is_regular_file(p, ec)) return false;
  out = p;
  return true;
}

// The HTTP library listens with a backlog of 5, so bursts of fresh
// connections (the client opens one per request) overflow it and wait for a
// SYN retransmit. Listening again on the same socket raises the backlog.
void raiseListenBacklog(int port) {
  for (int fd = 0; fd < 4096; ++fd) {
    int accepting = 0;
    socklen_t len = sizeof accepting;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &len) != 0 || !accepting) continue;
    sockaddr_storage addr{};
    socklen_t alen = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) != 0) continue;
    int p = addr.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
            : addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                         : -1;
    if (p == port && ::listen(fd, 1024) == 0) return;
  }
  GS_LOG_WARN("could not raise the listen backlog on port %d", port);
}

const char* mimeFor(const std::string& name) {
  auto ends = [&](const char* s) {
    std::string x(s);
    return name.size() >= x.size() && name.compare(name.size() - x.size(), x.size(), x) == 0;
  };
  if (ends(".zip")) return "application/zip";
  if (ends(".txt")) return "text/plain";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  return "application/octet-stream";
}

}  // namespace

ServerApp::ServerApp(const Config& config) : config_(config) {}

ServerApp::~ServerApp() {
  stop();
  if (housekeeper_.joinable()) housekeeper_.join();
}

int ServerApp::start() {
  db_ = Database::open(config_.dbUrl, config_.dbPool);
  GS_LOG_INFO("database: %s (schema version %d)", redactDbUrl(config_.dbUrl).c_str(), db_->schemaVersion());
  {
    // Balances are checked against the ledger at every start.
    auto c = db_->acquire();
    auto bad = Store(*c).ledgerMismatches(20);
    for (int64_t id : bad) GS_LOG_ERROR("ledger: player %lld has a balance that differs from its ledger", static_cast<long long>(id));
    if (!bad.empty()) metrics_.recordError("ledger_mismatch");
  }
  game_ = std::make_unique<GameService>(config_, *db_, metrics_);
  http_ = std::make_unique<httplib::Server>();
  http_->set_tcp_nodelay(true);  // small answers would otherwise wait for the peer's ACK
  http_->set_payload_max_length(64 * 1024);
  // Requests are tiny; short timeouts also keep a stop from waiting on idle connections.
  http_->set_read_timeout(10, 0);
  http_->set_keep_alive_timeout(2);
  int threads = config_.threads;
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  routes();
  if (config_.listenPort == 0) {
    port_ = http_->bind_to_any_port(config_.listenHost);
  } else {
    port_ = http_->bind_to_port(config_.listenHost, config_.listenPort) ? config_.listenPort : -1;
  }
  if (port_ <= 0) throw std::runtime_error("cannot listen on " + config_.listenHost + ":" + std::to_string(config_.listenPort));
  raiseListenBacklog(port_);
  housekeeper_ = std::thread([this] { housekeeping(); });
  return port_;
}

void ServerApp::run() {
  runStarted_ = true;
  // A stop that came before this point would otherwise be missed.
  if (http_ && !stopRequested_) http_->listen_after_bind();
  runFinished_ = true;
}

void ServerApp::stop() {
  stopRequested_ = true;
  {
    MutexLock lock(hkMutex_);
    stopping_ = true;
  }
  hkCv_.notify_all();
  if (!http_) return;
  if (runStarted_) {
    while (!http_->is_running() && !runFinished_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  http_->stop();
}

bool ServerApp::waitForStop(std::chrono::seconds period) {
  auto until = std::chrono::steady_clock::now() + period;
  MutexLock lock(hkMutex_);
  while (!stopping_ && hkCv_.wait_until(hkMutex_, until) != std::cv_status::timeout) {
  }
  return stopping_;
}

void ServerApp::housekeeping() {
  while (!waitForStop(std::chrono::seconds(60))) {
    try {
      int64_t n = game_->purgeExpiredSessions();
      if (n) GS_LOG_INFO("sessions: %lld expired and removed", static_cast<long long>(n));
    } catch (const std::exception& e) {
      GS_LOG_ERROR("sessions: purge failed: %s", e.what());
    }
  }
}

std::string HttpRequest::param(const std::string& name) const {
  auto it = params.lower_bound(name);  // the first one sent, as equal keys keep their order
  return it == params.end() || it->first != name ? std::string() : it->second;
}

namespace {

HttpResponse text(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The client parses any /game body as a batch: every answer there is one.
HttpResponse batchOf(const Bytes& reply) {
  Bytes body;
  packBatch({reply}, body);
  HttpResponse r;
  r.body.assign(body.begin(), body.end());
  r.contentType = "application/octet-stream";
  return r;
}

}  // namespace

HttpResponse ServerApp::game(const HttpRequest& req) {
  metrics_.recordHttp("game");
  std::string token = cookieValue(req.cookieHeader, kSessionCookie);
  GameAnswer a = game_->handle(req.body, token, req.remoteAddr);
  HttpResponse res;
  if (!a.newSessionToken.empty()) {
    bool https = publicUrl().rfind("https://", 0) == 0;
    res.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + a.newSessionToken +
                                               "; Path=/; HttpOnly; SameSite=Lax" + (https ? "; Secure" : ""));
  }
  res.body.assign(a.body.begin(), a.body.end());
  res.contentType = "application/octet-stream";
  return res;
}

HttpResponse ServerApp::directory(const HttpRequest& req) {
  metrics_.recordHttp("directory");
  std::string base = publicUrl();
  HttpResponse res;
  res.body = jsonObject({{"server", base + "/game"},
                         {"resource", base + "/res/"},
                         {"feedback", base + "/feedback"},
                         {"status", game_->maintenance() ? "false" : "true"},
                         {"bulletinBoard", base + "/bulletin"}});
  res.contentType = "application/json";
  GS_LOG_DEBUG("directory asked by %s (channel %zu bytes, platform %zu bytes)", req.remoteAddr.c_str(),
               req.param("channel").size(), req.param("platform").size());
  return res;
}

HttpResponse ServerApp::ip(const HttpRequest& req) {
  metrics_.recordHttp("ip");
  // No address database here: the country is reported as unknown.
  HttpResponse res;
  res.body = jsonObject({{"ip", req.remoteAddr.substr(0, 64)}, {"country", "ZZ"}});
  res.contentType = "application/json";
  return res;
}

HttpResponse ServerApp::bulletin(const HttpRequest&) {
  metrics_.recordHttp("bulletin");
  std::vector<Bulletin> list;
  {
    auto c = db_->acquire();
    list = Store(*c).bulletins();
  }
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.StartArray();
  for (const Bulletin& b : list) {
    w.StartObject();
    w.Key("id");
    w.Int64(b.id);
    w.Key("title");
    w.String(b.title.c_str(), static_cast<rapidjson::SizeType>(b.title.size()));
    w.Key("content");
    w.String(b.content.c_str(), static_cast<rapidjson::SizeType>(b.content.size()));
    w.EndObject();
  }
  w.EndArray();
  HttpResponse res;
  res.body = sb.GetString();
  res.contentType = "application/json";
  return res;
}

HttpResponse ServerApp::feedback(const HttpRequest& req) {
  metrics_.recordHttp("feedback");
  std::string type = req.param("mailType");
  std::string role = req.param("roleid");
  std::string content = req.param("content");
  char* end = nullptr;
  long mailType = type.empty() ? 0 : std::strtol(type.c_str(), &end, 10);
  if ((!type.empty() && *end) || mailType < 0 || mailType > 1000 || role.size() > 64 || content.size() > 8000) {
    metrics_.recordError("feedback");
    return text(400, "feedback refused: mailType must be a small number, roleid at most 64 and content at most 8000 bytes\n");
  }
  {
    auto c = db_->acquire();
    Store(*c).addFeedback(static_cast<int>(mailType), role, content, req.remoteAddr, nowSeconds());
  }
  GS_LOG_INFO("feedback stored from %s (type %ld, %zu bytes)", req.remoteAddr.c_str(), mailType, content.size());
  return text(200, "ok\n");
}

HttpResponse ServerApp::file(const char* sub, const std::string& name) const {
  fs::path p;
  std::string data;
  if (!contentPath(config_.contentDir, sub, name, p) || !readFile(p, data)) return text(404, "not found\n");
  HttpResponse res;
  res.body = std::move(data);
  res.contentType = mimeFor(name);
  return res;
}

HttpResponse ServerApp::resource(const HttpRequest& req) {
  metrics_.recordHttp("res");
  std::string name = req.captures.empty() ? std::string() : req.captures[0];
  auto ends = [&](const std::string& x) {
    return name.size() > x.size() && name.compare(name.size() - x.size(), x.size(), x) == 0;
  };
  if (!ends(".zip") && !ends("_version.txt")) return text(404, "not found\n");
  return file("res", name);
}

HttpResponse ServerApp::image(const HttpRequest& req) {
  metrics_.recordHttp("img");
  return file("img", req.captures.empty() ? std::string() : req.captures[0]);
}

HttpResponse ServerApp::health(const HttpRequest&) {
  try {
    auto c = db_->acquire();
    c->query("SELECT 1");
    return text(200, "ok\n");
  } catch (const std::exception& e) {
    GS_LOG_ERROR("healthz: database check failed: %s", e.what());
    return text(503, "database unavailable\n");
  }
}

HttpResponse ServerApp::metricsText(const HttpRequest&) {
  HttpResponse res;
  res.body = metrics_.render(nowSeconds(), config_.sessionIdleSeconds);
  res.contentType = "text/plain; version=0.0.4";
  return res;
}

HttpResponse ServerApp::failed(const HttpRequest& req, const std::string& what) {
  GS_LOG_ERROR("%s %s failed: %s", req.method.c_str(), req.path.c_str(), what.c_str());
  metrics_.recordError("internal");
  if (req.path == "/game") return batchOf(buildText(cmd::Tip, "Server error, please try again"));
  return text(500, "internal error\n");
}

HttpResponse ServerApp::gameRefusedEarly(const HttpRequest& req, int status) {
  GS_LOG_WARN("refused %s /game from %s: HTTP %d before decoding", req.method.c_str(), req.remoteAddr.c_str(), status);
  metrics_.recordError("malformed");
  return batchOf(buildText(cmd::Refusal, "bad request"));
}

// ---- the glue between the HTTP library and the route methods ---------------

namespace {

HttpRequest fromLibrary(const httplib::Request& req) {
  HttpRequest r;
  r.method = req.method;
  r.path = req.path;
  r.remoteAddr = req.remote_addr;
  r.body = req.body;
  r.cookieHeader = req.get_header_value("Cookie");
  r.params.insert(req.params.begin(), req.params.end());
  for (size_t i = 1; i < req.matches.size(); ++i) r.captures.push_back(req.matches[i].str());
  return r;
}

void toLibrary(HttpResponse&& from, httplib::Response& res) {
  res.status = from.status;
  for (auto& h : from.headers) res.set_header(h.first, h.second);
  res.set_content(std::move(from.body), from.contentType);
}

}  // namespace

void ServerApp::routes() {
  httplib::Server& s = *http_;
  using Route = HttpResponse (ServerApp::*)(const HttpRequest&);
  auto wire = [this](Route route) {
    return [this, route](const httplib::Request& req, httplib::Response& res) {
      toLibrary((this->*route)(fromLibrary(req)), res);
    };
  };

  s.Post("/game", wire(&ServerApp::game));
  s.Get("/kestrune/server", wire(&ServerApp::directory));
  s.Get("/ip", wire(&ServerApp::ip));
  s.Post("/bulletin", wire(&ServerApp::bulletin));
  s.Post("/feedback", wire(&ServerApp::feedback));
  s.Get(R"(/res/([^/]+))", wire(&ServerApp::resource));
  s.Get(R"(/img/([^/]+))", wire(&ServerApp::image));
  s.Get("/healthz", wire(&ServerApp::health));
  s.Get("/metrics", wire(&ServerApp::metricsText));

  s.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    toLibrary(failed(fromLibrary(req), what), res);
  });

  // Whatever reaches /game gets a batch, even what never got to the handler
  // (a body over the size limit, another method).
  s.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/game") return;
    toLibrary(gameRefusedEarly(fromLibrary(req), res.status), res);
  });

  s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    GS_LOG_DEBUG("%s %s %s -> %d", req.remote_addr.c_str(), req.method.c_str(), req.path.c_str(), res.status);
  });
}

}  // namespace gameserver
