// The HTTP side: the game route, the directory and the side services, plus
// the whole server assembled (database, service, listener) for main and tests.
//
// Threads: the listener runs the route methods on its worker threads
// (--threads), many at once; run() blocks the thread that calls it; one
// housekeeping thread purges expired sessions. ServerApp owns everything the
// workers share (settings, Metrics, Database, GameService) and outlives them:
// stop() returns only once the answers in flight are finished. The route
// methods may run at the same time on any worker: they change nothing of
// ServerApp itself, only what they reach through the thread-safe
// GameService, Database and Metrics.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/Config.h"
#include "server/Db.h"
#include "server/Game.h"
#include "server/Metrics.h"
#include "server/ThreadSafety.h"

namespace httplib {
class Server;
}

namespace gameserver {

// Names a request may use under /res and /img: no separators, no leading dot.
bool isSafeFileName(const std::string& name);

// The value of one cookie in a Cookie header; empty when absent.
std::string cookieValue(const std::string& header, const std::string& name);

// What a route needs of an HTTP request, apart from the library that read it.
struct HttpRequest {
  std::string method;
  std::string path;
  std::string remoteAddr;
  std::string body;
  std::string cookieHeader;                    // the Cookie header, empty when absent
  std::multimap<std::string, std::string> params;  // query and form fields
  std::vector<std::string> captures;           // the route pattern's groups

  // The first value of a query or form field; empty when absent.
  std::string param(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

class ServerApp {
 public:
  explicit ServerApp(const Config& config);
  ~ServerApp();

  // Opens the database and binds the listener; returns the bound port.
  int start();
  // Serves until stop(); answers in flight finish before it returns.
  void run();
  void stop();

  int port() const { return port_; }
  std::string publicUrl() const { return config_.effectivePublicUrl(port_); }
  GameService& game() { return *game_; }
  Database& database() { return *db_; }
  Metrics& metrics() { return metrics_; }

  // ---- the routes, one method each; routes() wires them to the listener ----
  HttpResponse game(const HttpRequest& req);        // POST /game: one request, one batch
  HttpResponse directory(const HttpRequest& req);   // GET /kestrune/server
  HttpResponse ip(const HttpRequest& req);          // GET /ip
  HttpResponse bulletin(const HttpRequest& req);    // POST /bulletin
  HttpResponse feedback(const HttpRequest& req);    // POST /feedback
  HttpResponse resource(const HttpRequest& req);    // GET /res/NAME: packages and their versions
  HttpResponse image(const HttpRequest& req);       // GET /img/NAME
  HttpResponse health(const HttpRequest& req);      // GET /healthz
  HttpResponse metricsText(const HttpRequest& req); // GET /metrics
  // A route threw: /game still answers a valid batch, the others 500.
  HttpResponse failed(const HttpRequest& req, const std::string& what);
  // /game refused by the listener before any route ran (body too large,
  // wrong method): still a valid batch. `status` is the listener's.
  HttpResponse gameRefusedEarly(const HttpRequest& req, int status);

 private:
  void routes();
  void housekeeping();
  // Waits up to `period`; true as soon as stop() has been called.
  bool waitForStop(std::chrono::seconds period) GS_EXCLUDES(hkMutex_);
  HttpResponse file(const char* sub, const std::string& name) const;

  Config config_;
  Metrics metrics_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<GameService> game_;
  std::unique_ptr<httplib::Server> http_;
  int port_ = 0;
  std::thread housekeeper_;
  Mutex hkMutex_;
  std::condition_variable_any hkCv_;
  bool stopping_ GS_GUARDED_BY(hkMutex_) = false;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> runStarted_{false};
  std::atomic<bool> runFinished_{false};
};

}  // namespace gameserver
