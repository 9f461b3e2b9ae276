/*
 * Assembles the running server and answers its HTTP requests. start() opens the database, checks
 * the balances against the ledger, builds the game service, wires the routes, binds the port and
 * launches the housekeeping thread, in that order, because each step uses what the earlier ones
 * made. A request then goes from the listener to a route method, which reads settings, the
 * database or content files and fills a response; /game passes its reply on to the game service
 * instead. stop() raises a flag that the housekeeping thread waits on and stops the listener, and
 * the destructor takes the parts down before it closes the ledger checkpoint.
 */
#include "server/Http.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sched.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/LedgerCheck.h"
#include "server/Log.h"
#include "server/Store.h"
#include "server/features/Jackpot.h"

namespace gameserver {

namespace fs = std::filesystem;

// Works from a list of allowed ASCII characters, so slashes, backslashes, percent signs, spaces
// and control bytes fail without being named. The leading-dot test also turns away hidden files
// and a bare "." or "..".
bool isSafeFileName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.';
    if (!ok) return false;
  }
  // Dots are allowed singly, as in "pack_1.2.zip", but two in a row are refused anywhere in the
  // name, so "a..b" fails too.
  return name.find("..") == std::string::npos;
}

// Walks the header one ';' part at a time and returns the first match. For "x=1; sid=abc " and the
// name "sid", the second part loses its leading space, splits at '=' and gives "abc" once the
// trailing space is dropped. Names are compared case-sensitively and quotes around a value are
// kept.
std::string cookieValue(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    // The last cookie has no ';' after it, so its part runs to the end of the header, and pos then
    // moves past the end and stops the loop.
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    size_t a = part.find_first_not_of(' ');
    if (a != std::string::npos) {
      part = part.substr(a);
      // Only the first '=' splits name from value, so a value that contains '=' itself, such as
      // base64 padding, comes back whole. A part with no '=' is skipped.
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

// Writes every value as a JSON string, in the order given. The Writer does the escaping, so values
// taken from requests or settings can't break out of their quotes.
std::string jsonObject(std::initializer_list<std::pair<const char*, std::string>> fields) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.StartObject();
  for (auto& f : fields) {
    w.Key(f.first);
    // The explicit length keeps a value with a zero byte inside from being cut short there.
    w.String(f.second.c_str(), static_cast<rapidjson::SizeType>(f.second.size()));
  }
  w.EndObject();
  return sb.GetString();
}

// Returns false only when the file can't be opened. An empty file gives true with an empty `out`.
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
  // weakly_canonical resolves links and dots in the part that exists and accepts a missing tail,
  // so a missing file isn't an error here; is_regular_file turns it away below. The root must be
  // resolved as well, or a content directory reached through a link would never match its own
  // files.
  fs::path root = fs::weakly_canonical(fs::path(base) / sub, ec);
  if (ec) return false;
  fs::path p = fs::weakly_canonical(root / name, ec);
  if (ec) return false;
  // Both paths are already resolved, so comparing them as text is enough. With root /c/res, a link
  // leading to /c/other/x gives "../other/x", whose first element ".." marks it as outside.
  auto rel = p.lexically_relative(root);
  if (rel.empty() || rel.begin()->string() == "..") return false;
  // Keeps out directories, devices and pipes, where a read could fail or block.
  if (!fs::is_regular_file(p, ec)) return false;
  out = p;
  return true;
}

// Goes by the ending alone and is case-sensitive: "A.PNG" gets the general binary type.
const char* mimeFor(const std::string& name) {
  auto ends = [&](const char* s) {
    std::string x(s);
    // The length test must come first: for a name shorter than the ending the subtraction would
    // wrap round, and compare() would throw.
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
  // The housekeeping thread uses game_ and db_, so it has to end before either is released. It
  // isn't joinable when start() threw before launching it or was never called.
  if (housekeeper_.joinable()) housekeeper_.join();
  // The service goes before the listener: password jobs still queued answer
  // into connections whose event loop must still exist.
  game_.reset();
  http_.reset();
  // Every answer is written: the next start checks only the rows after here.
  if (db_ && ledgerChecked_) {
    try {
      auto c = db_->acquire();
      // Adds the ledger rows written since the start check to the stored totals and marks the
      // checkpoint clean, which is what lets the next start read only newer rows. Run any earlier,
      // it could miss rows from requests still being finished. An exception must not leave the
      // destructor, so a failure is only logged and the checkpoint stays unclean.
      closeLedgerCheckpoint(*c, nowSeconds());
    } catch (const std::exception& e) {
      GS_LOG_ERROR("ledger: the checkpoint could not be closed (the next start checks in full): %s", e.what());
    }
  }
}

int ServerApp::start() {
  db_ = Database::open(config_.dbUrl, config_.dbPool);
  db_->setGroupLimit(config_.groupCommit);
  // The answers of one group commit reach each event loop in one hand-over.
  db_->setAnswerScope([](const std::function<void()>& answers) {
    // The batch object lives exactly as long as the call to answers(), so the replies made inside
    // it fall within its scope.
    http::ReplyBatch batch;
    answers();
  });
  GS_LOG_INFO("database: %s (schema version %d)", redactDbUrl(config_.dbUrl).c_str(), db_->schemaVersion());
  {
    // Balances are checked against the ledger at every start: from the last
    // clean stop's checkpoint, or every row (--ledger-check full, no clean stop).
    auto c = db_->acquire();
    auto t0 = std::chrono::steady_clock::now();
    // Checkpoint mode still turns into a full check when there is no checkpoint, it isn't marked
    // clean, or it lies past the last ledger row. With a clean checkpoint at row 500 and the last
    // row at 620, only rows 501 to 620 are added to the totals. The check then stores its new
    // checkpoint as not clean, so a crash from here on forces a full check next time. The 20 caps
    // the players reported and, separately, the pools.
    LedgerCheckResult check = checkLedger(*c, config_.fullLedgerCheck ? LedgerCheckMode::Full : LedgerCheckMode::Checkpoint,
                                          20, nowSeconds());
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (check.full)
      GS_LOG_INFO("ledger: full check through row %lld (%s) in %.0f ms", static_cast<long long>(check.throughId),
                  check.why.c_str(), ms);
    else
      GS_LOG_INFO("ledger: checked the %lld rows after checkpoint %lld in %.0f ms", static_cast<long long>(check.rowsRead),
                  static_cast<long long>(check.fromId), ms);
    for (int64_t id : check.mismatches)
      GS_LOG_ERROR("ledger: player %lld has a balance that differs from its ledger", static_cast<long long>(id));
    for (const PoolMismatch& m : check.poolMismatches)
      GS_LOG_ERROR("ledger: jackpot pool of classic %d at level %d holds %lld coins, its ledger says %lld", m.classic,
                   m.level, static_cast<long long>(m.amount), static_cast<long long>(m.ledger));
    // A mismatch doesn't stop the start: it is logged and counted once, however many players or
    // pools differ.
    if (!check.mismatches.empty() || !check.poolMismatches.empty()) metrics_.recordError("ledger_mismatch");
    // Set only when the check returned. If it threw, the destructor leaves the checkpoint alone.
    ledgerChecked_ = true;
  }
  // Created after the check, so no game request in this process changes balances while they are
  // compared.
  game_ = std::make_unique<GameService>(config_, *db_, metrics_);
  http::Limits limits;
  limits.maxBody = 64 * 1024;  // the transport limit; /game answers a 308 batch beyond it
  limits.maxConnections = static_cast<size_t>(config_.maxConnections);
  // Requests mostly wait on the database: on PostgreSQL a connection per
  // worker; on SQLite with group commit the workers only hand requests in a
  // session to the writer thread, and the few others (logins) wait their turn.
  limits.workers = config_.threads > 0                          ? config_.threads
                   : db_->dialect() == Dialect::Postgres        ? config_.dbPool
                   : db_->groupsOnWriter()                       ? 2
                                                                 : 2;
  // One event loop per core this process may use: reading and writing
  // sockets is the rest of the work, and each loop accepts its own.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // Counts the cores in the process's affinity mask, not those in the machine, so a server pinned
  // to 4 of 32 cores gets 4 loops. If the call fails, one loop is used. The clamp applies only to
  // this derived number; a configured ioThreads is taken as it is.
  int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  limits.ioThreads = config_.ioThreads > 0 ? config_.ioThreads : std::clamp(cores, 1, 64);
  http_ = std::make_unique<http::HttpServer>(limits);
  // The handlers must be in place before listen() opens the port. routes() also reads db_ and
  // http_, so both have to exist by now.
  routes();
  port_ = http_->listen(config_.listenHost, config_.listenPort);
  GS_LOG_INFO("http: %d event loops, %d request workers, at most %d connections", limits.ioThreads, limits.workers,
              config_.maxConnections);
  // Launched last, when everything housekeeping() touches exists, and an earlier failure in
  // start() leaves no thread behind.
  housekeeper_ = std::thread([this] {
    nameThisThread("tm-housekeeper");
    housekeeping();
  });
  return port_;
}

void ServerApp::run() {
  if (http_) http_->run();
}

void ServerApp::stop() {
  {
    // The flag changes under the mutex so that it can't slip in between waitForStop() testing it
    // and going to sleep, which would lose the wake-up and delay the stop by up to a full period.
    MutexLock lock(hkMutex_);
    stopping_ = true;
  }
  hkCv_.notify_all();
  // http_ is still null when start() didn't get as far as creating the listener; the destructor
  // calls stop() in that case too.
  if (http_) http_->stop();
}

bool ServerApp::waitForStop(std::chrono::seconds period) {
  // The deadline is fixed once, so a spurious wake-up goes back to waiting for the remainder
  // instead of a whole new period. On a timeout the flag is normally still false, which tells the
  // caller to do its next round.
  auto until = std::chrono::steady_clock::now() + period;
  MutexLock lock(hkMutex_);
  while (!stopping_ && hkCv_.wait_until(hkMutex_, until) != std::cv_status::timeout) {
  }
  return stopping_;
}

void ServerApp::housekeeping() {
  // The first round comes a minute after the start. A stop during a round is seen only when that
  // round ends, and the destructor's join waits for it.
  while (!waitForStop(std::chrono::seconds(60))) {
    // Each job has its own try block, so one that fails doesn't keep the others from running. An
    // exception that left the thread function would end the whole process.
    try {
      int64_t n = game_->purgeExpiredSessions();
      if (n) GS_LOG_INFO("sessions: %lld expired and removed", static_cast<long long>(n));
    } catch (const std::exception& e) {
      GS_LOG_ERROR("sessions: purge failed: %s", e.what());
    }
    try {
      int64_t n = game_->accounts().purgeAttempts();
      if (n) GS_LOG_INFO("account logins: %lld quiet attempt counts removed", static_cast<long long>(n));
    } catch (const std::exception& e) {
      GS_LOG_ERROR("account logins: purge of attempt counts failed: %s", e.what());
    }
    try {
      auto c = db_->acquire();
      int n = foldJackpots(*c, nowSeconds());
      if (n) GS_LOG_DEBUG("jackpots: shares of %d pools folded", n);
    } catch (const std::exception& e) {
      GS_LOG_ERROR("jackpots: folding the shares failed (they stay waiting): %s", e.what());
    }
  }
}

void ServerApp::routes() {
  http::HttpServer& s = *http_;
  using http::Request;
  using http::Response;
  // Turns a method of this class into the plain callable the listener takes. It keeps `this`, so
  // the listener must not run handlers after the ServerApp is gone.
  auto bind = [this](void (ServerApp::*m)(const Request&, Response&)) {
    return [this, m](const Request& q, Response& r) { (this->*m)(q, r); };
  };
  // With group commit a request in a session only queues for the writer,
  // which answers it: taken straight from the event loop, no worker between.
  s.routeAsync("POST", "/game", [this](const Request& q, http::Reply reply) { gameRoute(q, std::move(reply)); },
               db_->groupsOnWriter() || db_->groupsAhead() ? http::Run::Inline : http::Run::Pool);
  s.route("GET", "/kestrune/server", bind(&ServerApp::directory), http::Run::Inline);
  s.route("GET", "/ip", bind(&ServerApp::address), http::Run::Inline);
  s.route("POST", "/bulletin", bind(&ServerApp::bulletins));
  s.route("POST", "/feedback", bind(&ServerApp::feedback));
  s.routePrefix("GET", "/res/", bind(&ServerApp::package));
  s.routePrefix("GET", "/img/", bind(&ServerApp::picture));
  s.routeAsync("GET", "/healthz", [this](const Request& q, http::Reply reply) { healthRoute(q, std::move(reply)); },
               http::Run::Inline);
  s.route("GET", "/metrics", bind(&ServerApp::metricsPage), http::Run::Inline);
  s.onException([this](const Request& q, const std::string& what, Response& r) { failed(q, what, r); });
  s.onRefusal([this](const Request& q, http::Refusal why, Response& r) { refused(q, why, r); });
  s.onEvent([this](const char* kind) { metrics_.recordError(std::string("http_") + kind); });
  // A line per answer only at debug level: formatting it costs every request
  // its share of the log's lock even when the line is dropped.
  if (logLevel() == LogLevel::Debug)
    s.onAnswered([](const Request& q, const Response& r) {
      GS_LOG_DEBUG("%s %s %s -> %d", q.remoteAddr.c_str(), q.method.c_str(), q.path.c_str(), r.status);
    });
}

// Without configured proxies the forwarded header is ignored, since a client can put anything in
// it.
std::string ServerApp::clientOf(const http::Request& req) const {
  if (config_.trustedProxies.empty()) return req.remoteAddr;
  std::string forwarded;
  // A request may carry the header several times. The values are joined in order with commas, as
  // HTTP allows for list headers: "a" and then "b, c" become "a,b, c". The length test makes
  // strncasecmp match the whole name and not just a prefix.
  for (const auto& h : req.headers)
    if (h.first.size() == 15 && strncasecmp(h.first.c_str(), "X-Forwarded-For", 15) == 0)
      forwarded += (forwarded.empty() ? "" : ",") + h.second;
  return config_.trustedProxies.clientOf(req.remoteAddr, forwarded);
}

void ServerApp::gameRoute(const http::Request& req, http::Reply reply) {
  metrics_.recordHttp("game");
  std::string token = cookieValue(req.header("Cookie"), kSessionCookie);
  // Runs once the game service has its answer, possibly after this method has returned, so it
  // holds its own copy of `reply` and uses nothing of `req`.
  auto answer = [this, reply](GameAnswer a) {
    http::Response res;
    // The cookie is set only when the service hands out a new token. It has no expiry, so a
    // browser treats it as a session cookie. Secure is added only under an https public URL,
    // because over plain http a client would not send such a cookie back.
    if (!a.newSessionToken.empty()) {
      bool https = publicUrl().rfind("https://", 0) == 0;
      res.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + a.newSessionToken +
                                                 "; Path=/; HttpOnly; SameSite=Lax" + (https ? "; Secure" : ""));
    }
    res.set(200, "application/octet-stream", std::string(a.body.begin(), a.body.end()));
    reply(std::move(res));
  };
  if (!db_->groupsOnWriter() && !db_->groupsAhead())
    return game_->handleAsync(req.body, token, clientOf(req), std::move(answer));
  // On the event loop: what may wait goes to the workers.
  game_->handleAsync(req.body, token, clientOf(req), std::move(answer),
                     [this](std::function<void()> job) { http_->defer(std::move(job)); });
}

void ServerApp::directory(const http::Request& req, http::Response& res) {
  metrics_.recordHttp("directory");
  // All the links are built from one base, so the public URL setting moves them together.
  std::string base = publicUrl();
  res.set(200, "application/json",
          jsonObject({{"server", base + "/game"},
                      {"resource", base + "/res/"},
                      {"feedback", base + "/feedback"},
                      {"status", game_->maintenance() ? "false" : "true"},
                      {"bulletinBoard", base + "/bulletin"}}));
  GS_LOG_DEBUG("directory asked by %s (channel %zu bytes, platform %zu bytes)", req.remoteAddr.c_str(),
               req.param("channel").size(), req.param("platform").size());
}

void ServerApp::address(const http::Request& req, http::Response& res) {
  metrics_.recordHttp("ip");
  // No address database here: the country is reported as unknown.
  res.set(200, "application/json", jsonObject({{"ip", clientOf(req).substr(0, 64)}, {"country", "ZZ"}}));
}

void ServerApp::bulletins(const http::Request&, http::Response& res) {
  metrics_.recordHttp("bulletin");
  std::vector<Bulletin> list;
  {
    // The inner block gives up the connection before the JSON is built, leaving it free for other
    // requests.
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
  res.set(200, "application/json", sb.GetString());
}

void ServerApp::feedback(const http::Request& req, http::Response& res) {
  metrics_.recordHttp("feedback");
  std::string type = req.param("mailType");
  std::string role = req.param("roleid");
  std::string content = req.param("content");
  char* end = nullptr;
  // A missing mailType counts as 0 and leaves `end` null, which is why the test below looks at
  // type.empty() before reading *end. "12x" stops at the 'x' and is refused; a number too large
  // for long comes back as the largest long and fails the limit of 1000.
  long mailType = type.empty() ? 0 : std::strtol(type.c_str(), &end, 10);
  if ((!type.empty() && *end) || mailType < 0 || mailType > 1000 || role.size() > 64 || content.size() > 8000) {
    metrics_.recordError("feedback");
    res.set(400, "text/plain",
            "feedback refused: mailType must be a small number, roleid at most 64 and content at most 8000 bytes\n");
    return;
  }
  {
    auto c = db_->acquire();
    Store(*c).addFeedback(static_cast<int>(mailType), role, content, clientOf(req), nowSeconds());
  }
  GS_LOG_INFO("feedback stored from %s (type %ld, %zu bytes)", clientOf(req).c_str(), mailType, content.size());
  res.set(200, "text/plain", "ok\n");
}

void ServerApp::serveFile(const char* sub, const std::string& name, http::Response& res) {
  fs::path p;
  std::string data;
  // A refused name, a missing file and an unreadable one all give the same 404, so the answer
  // doesn't tell them apart. The file is read into memory whole before it is sent.
  if (!contentPath(config_.contentDir, sub, name, p) || !readFile(p, data)) {
    res.set(404, "text/plain", "not found\n");
    return;
  }
  res.set(200, mimeFor(name), std::move(data));
}

void ServerApp::package(const http::Request& req, http::Response& res) {
  metrics_.recordHttp("res");
  std::string name = req.path.substr(5);  // after "/res/"
  auto ends = [&](const std::string& x) {
    // Strictly longer, so the bare ending without a name in front of it is refused.
    return name.size() > x.size() && name.compare(name.size() - x.size(), x.size(), x) == 0;
  };
  if (!ends(".zip") && !ends("_version.txt")) {
    res.set(404, "text/plain", "not found\n");
    return;
  }
  serveFile("res", name, res);
}

void ServerApp::picture(const http::Request& req, http::Response& res) {
  metrics_.recordHttp("img");
  // No test of the ending here, unlike package(): any regular file in the img directory with an
  // acceptable name is served, with mimeFor() choosing its type.
  serveFile("img", req.path.substr(5), res);  // after "/img/"
}

namespace {

// How long a database check that passed answers /healthz for.
constexpr std::chrono::nanoseconds kHealthyFor = std::chrono::seconds(1);

// Uses the steady clock, so setting the system time can neither stretch nor cut short the life of
// a passed check.
int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void ServerApp::healthRoute(const http::Request& req, http::Reply reply) {
  int64_t at = healthyAtNs_.load(std::memory_order_relaxed);
  // A check that passed 0.4 s ago answers here without touching the database; at exactly 1 s the
  // request goes to a worker. A database that fails right after a passed check can therefore look
  // healthy for up to a second. Relaxed ordering is enough because no other data depends on this
  // value.
  if (at != 0 && steadyNs() - at < kHealthyFor.count()) {
    http::Response res;
    res.set(200, "text/plain", "ok\n");
    return reply(std::move(res));
  }
  http_->defer([this, &req, reply] {
    http::Response res;
    health(req, res);
    reply(std::move(res));
  });
}

void ServerApp::health(const http::Request&, http::Response& res) {
  try {
    // Getting a connection is part of the check, so an exception from acquire() also ends in the
    // 503.
    auto c = db_->acquire();
    c->query("SELECT 1");
    healthyAtNs_.store(steadyNs(), std::memory_order_relaxed);
    res.set(200, "text/plain", "ok\n");
  } catch (const std::exception& e) {
    // Clearing the time makes the next request check again instead of relying on an earlier
    // success.
    healthyAtNs_.store(0, std::memory_order_relaxed);
    GS_LOG_ERROR("healthz: database check failed: %s", e.what());
    res.set(503, "text/plain", "database unavailable\n");
  }
}

void ServerApp::metricsPage(const http::Request&, http::Response& res) {
  std::string text = metrics_.render(nowSeconds(), config_.sessionIdleSeconds);
  const http::Counters& n = http_->counters();
  // The format is line-based, so each added sample needs its TYPE line before it and a newline at
  // the end. The two counters are loaded one after the other and may be a moment apart.
  text += "# TYPE tidemarrow_http_connections gauge\ntidemarrow_http_connections " + std::to_string(n.open.load()) +
          "\n# TYPE tidemarrow_http_connections_total counter\ntidemarrow_http_connections_total " +
          std::to_string(n.accepted.load()) + "\n";
  res.set(200, "text/plain; version=0.0.4", std::move(text));
}

void ServerApp::failed(const http::Request& req, const std::string& what, http::Response& res) {
  GS_LOG_ERROR("%s %s failed: %s", req.method.c_str(), req.path.c_str(), what.c_str());
  metrics_.recordError("internal");
  // Other paths keep the response as the listener prepared it. The exception text goes to the log
  // only; the player sees a general message.
  if (req.path == "/game") {
    // The client parses any body as a batch: answer a valid one.
    Bytes body;
    packBatch({buildText(cmd::Tip, "Server error, please try again")}, body);
    res.set(200, "application/octet-stream", std::string(body.begin(), body.end()));
  }
}

void ServerApp::refused(const http::Request& req, http::Refusal why, http::Response& res) {
  // Whatever reaches /game gets a batch, even what never got to the handler
  // (a body over the size limit, another method, broken framing).
  if (req.path != "/game") return;
  GS_LOG_WARN("refused %s /game from %s: %s before decoding", req.method.c_str(), req.remoteAddr.c_str(),
              http::refusalName(why));
  metrics_.recordError("malformed");
  Bytes body;
  packBatch({buildText(cmd::Refusal, "bad request")}, body);
  // Status 200 even for a refusal, as in gameRoute(), with the refusal itself carried inside the
  // batch.
  res.set(200, "application/octet-stream", std::string(body.begin(), body.end()));
}

}  // namespace gameserver
