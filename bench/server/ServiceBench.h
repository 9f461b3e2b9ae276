#pragma once
// Shared by the server benchmarks that go through the whole service: the
// backend (SQLite in a scratch folder, or PostgreSQL from
// TIDEMARROW_TEST_PG) and a logged-in guest whose requests are handled as
// the server handles them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "server/Game.h"
#include "server/Metrics.h"

namespace servicebench {

// False, with the benchmark skipped, when PostgreSQL is asked for and
// TIDEMARROW_TEST_PG is not set.
inline bool backendAvailable(benchmark::State& state, bool pg) {
  const char* url = std::getenv("TIDEMARROW_TEST_PG");
  if (pg && (!url || !*url)) {
    state.SkipWithError("TIDEMARROW_TEST_PG is not set (run under tools/with-postgres)");
    return false;
  }
  return true;
}

// A folder of this process's own under the temporary one, gone at the end.
struct ScratchDir {
  explicit ScratchDir(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // The database: PostgreSQL (checked by backendAvailable) or SQLite here.
  std::string dbUrl(bool pg) const {
    return pg ? std::string(std::getenv("TIDEMARROW_TEST_PG")) : "sqlite:" + (path / "bench.db").string();
  }
  std::filesystem::path path;
};

inline gameserver::Config devConfig() {
  gameserver::Config c;
  c.dev = true;
  return c;
}

// A guest logged in on its device through a --dev service over `db`.
class Session {
public:
  Session(gameserver::Database& db, const std::string& device) : game(config, db, metrics) {
    using namespace gameserver;
    PayloadWriter login;
    login.putChar(0).putString(device).putChar(2).putString("1.6.0").putString("").putString("");
    Bytes loginReq = encodeRequest(0, cmd::Login, login.bytes());
    GameAnswer a = game.handle(loginReq.data(), loginReq.size(), "", "127.0.0.1");
    std::vector<Bytes> rs;
    splitBatch(a.body.data(), a.body.size(), rs);
    id = Reader(rs.at(0).data() + 4, rs[0].size() - 4).getInt();
    token = a.newSessionToken;
  }

  gameserver::GameAnswer send(int16_t command, const gameserver::Bytes& payload) {
    gameserver::Bytes req = gameserver::encodeRequest(id, command, payload);
    return game.handle(req.data(), req.size(), token, "127.0.0.1");
  }

  // Machine 0's selector boxes all hold free spins from here on: a box may
  // otherwise hold a mini-game that waits for picks and stops the spins.
  // Sent again after every pick.
  void freeSpinBoxes() {
    using gameserver::PayloadWriter;
    send(gameserver::cmd::TestPanel, PayloadWriter()
                                         .putBool(false).putBool(false).putBool(false).putBool(false)
                                         .putChar(4).putChar(4).putChar(4).putChar(4).putChar(4).putChar(0)
                                         .bytes());
  }

  gameserver::Config config = devConfig();
  gameserver::Metrics metrics;
  gameserver::GameService game;
  int32_t id = 0;
  std::string token;
};

}  // namespace servicebench
