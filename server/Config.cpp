/*
 * Turns the command line and an optional settings file into a checked Config. The command-line
 * parser only collects texts into a Given; parseCommandLine() then applies the file first and the
 * collected flags after it, so a flag overwrites what the file set. Both sources pass through
 * apply(), which holds the ranges and error texts. Errors travel back as strings, where an empty
 * one means success, and the first error ends the work.
 */
#include "server/Config.h"
#include "server/ParseInt.h"

#include "cli/CommandLine.h"
#include "server/Rules.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace gameserver {

// Takes the port actually bound, because the configured one may be 0. A publicUrl that was set is
// used as it is, apart from trailing slashes.
std::string Config::effectivePublicUrl(int boundPort) const {
  std::string base = publicUrl;
  if (base.empty()) {
    std::string host = listenHost;
    // A wildcard address can be listened on but not connected to, so clients get the loopback
    // address in its place.
    if (host == "0.0.0.0" || host == "::" || host.empty()) host = "127.0.0.1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    base = "http://" + host + ":" + std::to_string(boundPort);
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

bool splitHostPort(const std::string& s, std::string& host, int& port) {
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:8080"
  // gives host "::1" and port 8080.
  auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string h = s.substr(0, colon), p = s.substr(colon + 1);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  // Five digits at most keep atoi below within int; 99999 still gets through here and is refused
  // by the 65535 check.
  if (p.empty() || p.size() > 5) return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  int v = std::atoi(p.c_str());
  if (v > 65535) return false;
  // Written only once everything has passed, so a malformed text leaves the caller's host and port
  // as they were.
  host = h;
  port = v;
  return true;
}

namespace {

// One row per setting that needs a value. The table feeds both the command-line options with their
// help and the list of names apply() accepts, so a new setting needs a row here and a branch
// there.
struct Setting {
  const char* key;
  const char* valueName;
  const char* help;
};

// Every setting a flag or the --config file may give, in the order --help lists them.
const Setting kSettings[] = {
    {"listen", "HOST:PORT", "address to listen on (default 127.0.0.1:8080; port 0 picks a free port)"},
    {"db", "URL", "sqlite:PATH (default sqlite:var/tidemarrow.db) or postgresql://..."},
    {"content", "DIR", "machine packages (DIR/res) and pictures (DIR/img) to serve (default content)"},
    {"public-url", "URL", "base address the directory hands to clients (default from --listen)"},
    {"trusted-proxy", "ADDR[,ADDR...]",
     "reverse proxies whose X-Forwarded-For names the client (default none: the peer's own address)"},
    {"session-idle", "SEC", "idle time after which a session expires (default 1800)"},
    {"start-coins", "N", "coins granted to a new player (default 50000)"},
    {"start-gems", "N", "gems granted to a new player (default 10)"},
    {"start-level", "N", "level of a new player, with the machines and bets it opens (default 1)"},
    {"http-timeout", "SEC", "request time-out handed to the client at login (default 30)"},
    {"threads", "N", "request worker threads (default 0: the database pool size; 32 on SQLite, whose requests wait for a group commit)"},
    {"io-threads", "N", "event loops reading and writing sockets (default 0: one per core the server may use)"},
    {"max-connections", "N", "open connections; at the bound the longest waiting one is closed (default 4096)"},
    {"password-threads", "N", "threads for password hashing, 64 MiB each (default 1)"},
    {"sessions-per-player", "N", "live sessions kept per player; a new login past it ends the oldest (default 5)"},
    {"db-pool", "N", "PostgreSQL connections (default 16; SQLite always uses one writer)"},
    {"group-commit", "N", "requests of different players committed in one transaction, at most N: on SQLite every request in a session, on PostgreSQL spins (default 32; 1: each alone)"},
    {"log-level", "LEVEL", "debug, info, warn or error (default info)"},
    {"ledger-check", "MODE", "balance check at start: checkpoint (the ledger rows since the last clean stop) or full"},
    {"activities", "FILE", "the timed activities the lobby shows, one per line (default none; server/README.md)"},
    {"daily-bonus", "on|off", "offer the daily bonus and the daily free wheel (default on)"},
};

// Accepts lower-case spellings only. The comma operator assigns out and then returns true; on an
// unknown word out keeps its value.
bool parseBool(const std::string& s, bool& out) {
  if (s == "1" || s == "true" || s == "yes" || s == "on") return out = true, true;
  if (s == "0" || s == "false" || s == "no" || s == "off") return out = false, true;
  return false;
}

// Applies one setting; returns an error text or "".
std::string apply(Config& c, const std::string& key, const std::string& value, bool hasValue) {
  int64_t n = 0;
  auto needValue = [&]() -> std::string { return hasValue ? "" : "--" + key + " needs a value"; };
  // The switches are not in kSettings, so they are handled before the name check. They may stand
  // without a value, which means true: a file line "dev" turns it on, "dev = off" turns it off.
  if (key == "dev" || key == "maintenance" || key == "cheap-passwords") {
    bool b = true;
    if (hasValue && !parseBool(value, b)) return "--" + key + ": expected true or false, got '" + value + "'";
    (key == "dev" ? c.dev : key == "maintenance" ? c.maintenance : c.cheapPasswords) = b;
    return "";
  }
  // Comes before the check for a value, so that a misspelt name without one is reported as unknown
  // and not as lacking a value.
  if (std::none_of(std::begin(kSettings), std::end(kSettings), [&](const Setting& s) { return key == s.key; }))
    return "unknown setting '" + key + "'";
  // Only a file line without '=' can fail here, because items from the command line are marked as
  // having a value.
  if (auto e = needValue(); !e.empty()) return e;
  if (key == "listen") {
    if (!splitHostPort(value, c.listenHost, c.listenPort)) return "--listen: expected HOST:PORT, got '" + value + "'";
  } else if (key == "db") {
    c.dbUrl = value;
  } else if (key == "content") {
    c.contentDir = value;
  } else if (key == "public-url") {
    // rfind with position 0 tests for a prefix. An empty value fails it too, so the derived
    // address is chosen by leaving the setting out.
    if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0)
      return "--public-url: expected an http:// or https:// address, got '" + value + "'";
    c.publicUrl = value;
  } else if (key == "trusted-proxy") {
    // add() appends, so proxies named in the file and on the command line are all kept; the later
    // list does not replace the earlier one.
    if (!c.trustedProxies.add(value))
      return "--trusted-proxy: expected IP addresses separated by commas, got '" + value + "'";
  } else if (key == "session-idle") {
    if (!parseInt(value, 1, 86400 * 30, n)) return "--session-idle: expected seconds (1..2592000)";
    c.sessionIdleSeconds = static_cast<int>(n);
  } else if (key == "start-coins") {
    if (!parseInt(value, 0, 2000000000, n)) return "--start-coins: expected 0..2000000000";
    c.startCoins = n;
  } else if (key == "start-gems") {
    if (!parseInt(value, 0, 2000000000, n)) return "--start-gems: expected 0..2000000000";
    c.startGems = n;
  } else if (key == "start-level") {
    // The upper end comes from the game rules, so the accepted range and the error text follow
    // kMaxLevel together.
    if (!parseInt(value, 1, kMaxLevel, n)) return "--start-level: expected 1.." + std::to_string(kMaxLevel);
    c.startLevel = static_cast<int>(n);
  } else if (key == "http-timeout") {
    if (!parseInt(value, 1, 300, n)) return "--http-timeout: expected 1..300 seconds";
    c.httpTimeoutSeconds = static_cast<int>(n);
  } else if (key == "threads") {
    if (!parseInt(value, 0, 1024, n)) return "--threads: expected 0..1024";
    c.threads = static_cast<int>(n);
  } else if (key == "io-threads") {
    if (!parseInt(value, 0, 256, n)) return "--io-threads: expected 0..256";
    c.ioThreads = static_cast<int>(n);
  } else if (key == "max-connections") {
    if (!parseInt(value, 16, 1000000, n)) return "--max-connections: expected 16..1000000";
    c.maxConnections = static_cast<int>(n);
  } else if (key == "password-threads") {
    if (!parseInt(value, 1, 64, n)) return "--password-threads: expected 1..64";
    c.passwordThreads = static_cast<int>(n);
  } else if (key == "sessions-per-player") {
    if (!parseInt(value, 1, 1000, n)) return "--sessions-per-player: expected 1..1000";
    c.sessionsPerPlayer = static_cast<int>(n);
  } else if (key == "db-pool") {
    if (!parseInt(value, 1, 256, n)) return "--db-pool: expected 1..256";
    c.dbPool = static_cast<int>(n);
  } else if (key == "group-commit") {
    if (!parseInt(value, 1, 1024, n)) return "--group-commit: expected 1..1024";
    c.groupCommit = static_cast<int>(n);
  } else if (key == "ledger-check") {
    if (value != "checkpoint" && value != "full") return "--ledger-check: expected checkpoint or full";
    c.fullLedgerCheck = value == "full";
  } else if (key == "activities") {
    c.activitiesFile = value;
    // The list is loaded while the setting is applied, so an error in it is reported like a bad
    // value and stops the start.
    if (std::string e = loadActivities(value, c.activities); !e.empty()) return "--activities: " + e;
  } else if (key == "daily-bonus") {
    if (!parseBool(value, c.dailyBonus)) return "--daily-bonus: expected on or off, got '" + value + "'";
  } else if (key == "log-level") {
    if (value != "debug" && value != "info" && value != "warn" && value != "error")
      return "--log-level: expected debug, info, warn or error";
    c.logLevel = value;
  } else {
    // Reached only by a name that has a row in kSettings but no branch above.
    return "unknown setting '" + key + "'";
  }
  return "";
}

std::string trim(const std::string& s) {
  // '\r' is included because getline leaves it at the end of lines in a file with Windows line
  // ends.
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Applies the lines in order, so a later line for the same single-valued setting wins. When a line
// fails, the settings before it are already in c; the caller gives up on the error.
std::string loadFile(Config& c, const std::string& path) {
  std::ifstream in(path);
  if (!in) return "cannot read config file '" + path + "'";
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = trim(line);
    // '#' starts a comment only at the beginning of a line; after a value it belongs to that
    // value.
    if (t.empty() || t[0] == '#') continue;
    auto eq = t.find('=');
    std::string key = trim(eq == std::string::npos ? t : t.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : trim(t.substr(eq + 1));
    // Files cannot nest, so no chain or loop of files can arise. Without this line apply() would
    // call "config" an unknown setting.
    if (key == "config") return path + ":" + std::to_string(lineNo) + ": a config file cannot name another";
    std::string err = apply(c, key, value, eq != std::string::npos);
    if (!err.empty()) return path + ":" + std::to_string(lineNo) + ": " + err;
  }
  return "";
}

}  // namespace

namespace {

// One setting as given, unchecked. hasValue tells an absent value from an empty one, which apply()
// needs for its message.
struct Item {
  std::string key, value;
  bool hasValue;
};

// What the command line gave, before apply() checks it.
struct Given {
  std::vector<Item> items;
  std::string configPath;
  std::string dev, maintenance, cheapPasswords;  // "" when absent, "true" bare, or the text after '='
};

// The command line of the server. Values are only collected here: apply()
// checks them, the same way as the lines of a --config file.
std::unique_ptr<tmcli::CommandLine> makeCommandLine(const std::string& program, Given& given) {
  // The options registered below keep references to given, so given must outlive the returned
  // object and must not move.
  auto cli = std::make_unique<tmcli::CommandLine>(
      program, "The Tidemarrow game server: game protocol on POST /game plus the side services.\n"
               "Each option may also be given as `name = value` in the --config file.");
  CLI::App& app = cli->app();
  for (const Setting& s : kSettings) {
    // Copied into each callback, which runs later, during parsing, when this loop variable is
    // gone.
    const std::string key = s.key;
    app.add_option_function<std::string>(
           "--" + key, [&given, key](const std::string& v) { given.items.push_back({key, v, true}); }, s.help)
        ->type_name(s.valueName);
    // Registered in the middle of the loop so that the help shows these options right after
    // --public-url.
    if (key == "public-url") {
      app.add_option("--config", given.configPath, "read settings from FILE; flags given on the command line win")
          ->type_name("FILE");
      app.add_flag("--dev", given.dev, "allow test-only commands");
      app.add_flag("--maintenance", given.maintenance,
                   "start in maintenance (directory status \"false\", logins refused)");
      app.add_flag("--cheap-passwords", given.cheapPasswords,
                   "hash passwords at the lowest cost (with --dev only: test servers)");
    }
  }
  cli->describeUnknown([](const std::string& arg) {
    // "--foo=3" is reported as 'foo', in the same words apply() uses for a file line. The min
    // covers an argument made only of dashes, where nothing is found and the name becomes empty.
    std::string key = arg.substr(std::min(arg.find_first_not_of('-'), arg.size()));
    return "unknown setting '" + key.substr(0, key.find('=')) + "'";
  });
  app.footer("Signals: SIGINT/SIGTERM stop cleanly; SIGUSR1 enters maintenance, SIGUSR2 leaves it.");
  return cli;
}

}  // namespace

// Help counts as success with the Config left at its defaults, so a caller has to look at help
// before using the settings. On an error ok stays false and config may be partly filled.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  Given given;
  auto cli = makeCommandLine(args.empty() ? "tidemarrow-server" : args[0], given);
  std::string text;
  const int code = cli->parse(args, text);
  if (code == tmcli::kExitHelp) {
    r.help = r.ok = true;
    return r;
  }
  if (code == tmcli::kExitUsage) {
    r.error = text;
    return r;
  }
  // A switch joins the items only if it was given; otherwise its default would overwrite what the
  // file says. "--dev=false" thus overrides "dev = true" in the file.
  if (!given.dev.empty()) given.items.push_back({"dev", given.dev, true});
  if (!given.maintenance.empty()) given.items.push_back({"maintenance", given.maintenance, true});
  if (!given.cheapPasswords.empty()) given.items.push_back({"cheap-passwords", given.cheapPasswords, true});
  if (!given.configPath.empty()) {
    r.error = loadFile(r.config, given.configPath);
    if (!r.error.empty()) return r;
  }
  for (const Item& it : given.items) {
    r.error = apply(r.config, it.key, it.value, it.hasValue);
    if (!r.error.empty()) return r;
  }
  // Weak hashes must never reach a real server's accounts.
  if (r.config.cheapPasswords && !r.config.dev) {
    // Tested on the merged settings, because the two switches may come from different places: the
    // file may hold cheap-passwords while the command line turns dev off.
    r.error = "--cheap-passwords needs --dev (test servers only)";
    return r;
  }
  r.ok = true;
  return r;
}

std::string usageText(const std::string& program) {
  // Nothing is parsed here; given exists only because the options must refer to one, and it
  // outlives the temporary parser.
  Given given;
  return makeCommandLine(program, given)->app().help();
}

}  // namespace gameserver
