// The HTTP routes: the game route, the directory and the side services, plus
// the whole server assembled (database, service, listener) for main and tests.
//
// Threads: the listener (server/http) runs the route methods on its event
// loop (Run::Inline routes, which never block) or its workers, many at once;
// /game finishes on whichever thread the GameService answers on. run()
// blocks the thread that calls it; one housekeeping thread purges expired
// sessions. ServerApp owns everything they share (settings, Metrics,
// Database, GameService, the listener) and outlives them: stop() returns only
// once the answers in flight are written. The route methods change nothing
// of ServerApp itself, only what they reach through the thread-safe
// GameService, Database and Metrics.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>
#include <thread>

#include "server/Config.h"
#include "server/Db.h"
#include "server/Game.h"
#include "server/Metrics.h"
#include "server/ThreadSafety.h"
#include "server/http/HttpServer.h"

namespace gameserver {

// Names a request may use under /res and /img: no separators, no leading dot.
bool isSafeFileName(const std::string& name);

// The value of one cookie in a Cookie header; empty when absent.
std::string cookieValue(const std::string& header, const std::string& name);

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

  // ---- the routes, one method each; routes() only wires them ----
  void game(const http::Request& req, http::Reply reply);         // POST /game: one request, one batch
  void directory(const http::Request& req, http::Response& res);  // GET /kestrune/server
  void ip(const http::Request& req, http::Response& res);         // GET /ip
  void bulletin(const http::Request& req, http::Response& res);   // POST /bulletin
  void feedback(const http::Request& req, http::Response& res);   // POST /feedback
  void resource(const http::Request& req, http::Response& res);   // GET /res/NAME: packages, versions
  void image(const http::Request& req, http::Response& res);      // GET /img/NAME
  void health(const http::Request& req, http::Response& res);     // GET /healthz
  void metricsText(const http::Request& req, http::Response& res);  // GET /metrics
  // A route threw: /game still answers a valid batch; the rest stay a plain 500.
  void failed(const http::Request& req, const std::string& what, http::Response& res);
  // The listener refused a request before any route (too large, wrong
  // method): /game still answers a valid batch.
  void refused(const http::Request& req, http::Refusal why, http::Response& res);

 private:
  void routes();
  void housekeeping();
  // Waits up to `period`; true as soon as stop() has been called.
  bool waitForStop(std::chrono::seconds period) GS_EXCLUDES(hkMutex_);
  void serveFile(const char* sub, const std::string& name, http::Response& res) const;

  Config config_;
  Metrics metrics_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<GameService> game_;
  std::unique_ptr<http::HttpServer> http_;
  int port_ = 0;
  std::thread housekeeper_;
  Mutex hkMutex_;
  std::condition_variable_any hkCv_;
  bool stopping_ GS_GUARDED_BY(hkMutex_) = false;
};

}  // namespace gameserver
