// The HTTP routes: the game route, the directory and the side services, plus
// the whole server assembled (database, service, listener) for main and tests.
//
// Threads: the listener (server/http) runs the route methods on its event
// loops (the ones that never block) or its request workers, many at once;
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

 private:
  // Wires the routes below to the listener.
  void routes();
  void housekeeping();
  // Waits up to `period`; true as soon as stop() has been called.
  bool waitForStop(std::chrono::seconds period) GS_EXCLUDES(hkMutex_);

  // One method per route. /game answers through `reply`, possibly from the
  // password pool; the others fill `res` on a worker (or the event loop,
  // for the ones that never block).
  // The client's address: the peer's, or from X-Forwarded-For when the peer
  // is a trusted proxy.
  std::string clientOf(const http::Request& req) const;
  void gameRoute(const http::Request& req, http::Reply reply);
  void directory(const http::Request& req, http::Response& res);
  void address(const http::Request& req, http::Response& res);
  void bulletins(const http::Request& req, http::Response& res);
  void feedback(const http::Request& req, http::Response& res);
  void package(const http::Request& req, http::Response& res);
  void picture(const http::Request& req, http::Response& res);
  // /healthz: a database check that passed moments ago stands for this one
  // (answered on the event loop); otherwise a worker checks.
  void healthRoute(const http::Request& req, http::Reply reply);
  void health(const http::Request& req, http::Response& res);
  void metricsPage(const http::Request& req, http::Response& res);
  void serveFile(const char* sub, const std::string& name, http::Response& res);
  // Shapes the answers the listener makes itself: a handler that threw, a
  // request refused before its route.
  void failed(const http::Request& req, const std::string& what, http::Response& res);
  void refused(const http::Request& req, http::Refusal why, http::Response& res);

  Config config_;
  Metrics metrics_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<GameService> game_;
  std::unique_ptr<http::HttpServer> http_;
  int port_ = 0;
  bool ledgerChecked_ = false;  // the start check ran: a stop closes its checkpoint
  std::atomic<int64_t> healthyAtNs_{0};  // steady clock of the last database check that passed; 0: none
  std::thread housekeeper_;
  Mutex hkMutex_;
  std::condition_variable_any hkCv_;
  bool stopping_ GS_GUARDED_BY(hkMutex_) = false;
};

}  // namespace gameserver
