// The HTTP routes: the game route, the directory and the side services, plus
// the whole server assembled (database, service, listener) for main and tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/Config.h"
#include "server/Db.h"
#include "server/Game.h"
#include "server/Metrics.h"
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
  void routes();
  void housekeeping();

  Config config_;
  Metrics metrics_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<GameService> game_;
  std::unique_ptr<http::HttpServer> http_;
  int port_ = 0;
  std::thread housekeeper_;
  std::mutex hkMutex_;
  std::condition_variable hkCv_;
  bool stopping_ = false;
};

}  // namespace gameserver
