// Server settings: defaults, a `key = value` file and command-line flags
// (flags win over the file).
//
// Threads: read once at start; ServerApp and GameService keep their own
// copies and only read them, so a Config is never shared for writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/Activities.h"
#include "server/ClientAddress.h"

namespace gameserver {

struct Config {
  std::string listenHost = "127.0.0.1";
  int listenPort = 8080;
  std::string dbUrl = "sqlite:var/tidemarrow.db";
  std::string contentDir = "content";
  std::string publicUrl;  // empty: derived from the listening address
  TrustedProxies trustedProxies;  // peers whose X-Forwarded-For names the client
  bool dev = false;
  bool cheapPasswords = false;  // --dev only: passwords hashed at the lowest cost (tests)
  bool maintenance = false;
  int sessionIdleSeconds = 1800;
  int64_t startCoins = 50000;
  int64_t startGems = 10;
  int startLevel = 1;  // a new player's level, with the machines, bets and auto-spins it opens
  int httpTimeoutSeconds = 30;  // handed to the client in the login answer
  int threads = 0;  // request workers; 0: sized to the database
  int dbPool = 16;  // PostgreSQL: requests mostly wait on round trips, so more than the cores
  int groupCommit = 32;  // SQLite: requests per shared commit
  int ioThreads = 0;  // event loops; 0: one per core the process may use
  int maxConnections = 4096;
  int passwordThreads = 1;      // argon2 runs here, 64 MiB each
  int passwordQueue = 8;        // waiting password jobs beyond those running
  int passwordQueueMs = 1500;   // a job that waited longer is answered "busy"
  int sessionsPerPlayer = 5;    // live sessions kept per player
  std::string logLevel = "info";
  bool fullLedgerCheck = false;  // start: every ledger row instead of those since the checkpoint
  std::string activitiesFile;    // the operator's activity list; empty: none run
  std::vector<ActivityDef> activities;  // read from activitiesFile at start
  bool dailyBonus = true;        // the daily bonus and free wheel offered once a day (off: never)

  // Base address handed to clients, without a trailing slash.
  std::string effectivePublicUrl(int boundPort) const;
};

// Result of reading the command line: either settings, help, or an error.
struct ParseResult {
  bool ok = false;
  bool help = false;
  std::string error;
  Config config;
};

ParseResult parseCommandLine(const std::vector<std::string>& args);
std::string usageText(const std::string& program);

// "HOST:PORT" -> parts; false when malformed.
bool splitHostPort(const std::string& s, std::string& host, int& port);

}  // namespace gameserver
