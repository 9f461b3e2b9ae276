// Shared helpers of the server tests: a throwaway database per test on either
// backend, request builders and batch readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/Crypto.h"
#include "server/Db.h"
#include "server/Wire.h"
#include "tests/support/TempDir.h"

namespace gstest {

using gameserver::Bytes;

inline const char* pgBase() {
  const char* v = std::getenv("TIDEMARROW_TEST_PG");
  return v && *v ? v : nullptr;
}

// A database of its own for one test: a temporary SQLite file, or a fresh
// schema on the PostgreSQL server named by TIDEMARROW_TEST_PG.
class TempDb {
 public:
  explicit TempDb(const std::string& backend) : backend_(backend) {
    std::string tag = gameserver::randomToken().substr(0, 12);
    if (backend == "sqlite") {
      folder_ = std::make_unique<tmtest::TempDir>("server-test");
      dir_ = folder_->path();
      url_ = "sqlite:" + (dir_ / "test.db").string();
    } else {
      schema_ = "t_" + tag;
      std::string base = pgBase();
      auto c = gameserver::openPostgres(base);
      c->execScript("CREATE SCHEMA " + schema_);
      url_ = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
    }
  }
  ~TempDb() {
    if (!schema_.empty()) {
      try {
        gameserver::openPostgres(pgBase())->execScript("DROP SCHEMA " + schema_ + " CASCADE");
      } catch (...) {
      }
    }
  }
  const std::string& url() const { return url_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::string backend_, url_, schema_;
  std::unique_ptr<tmtest::TempDir> folder_;   // the SQLite file's, removed with it
  std::filesystem::path dir_;
};

// Skips a PostgreSQL case when no server was provided.
#define GS_SKIP_WITHOUT_BACKEND(backend)                                            \
  do {                                                                              \
    if ((backend) == std::string("postgres") && !::gstest::pgBase())                \
      GTEST_SKIP() << "TIDEMARROW_TEST_PG is not set (run under tools/with-postgres)"; \
  } while (0)

// Passwords hash at libsodium's lowest cost while one lives (made before the
// servers, whose decoy hash is made at their start): tests of login limits
// sign in by the dozen, and at the real cost each hash takes seconds under
// ASan on a loaded machine.
struct CheapPasswords {
  CheapPasswords() { gameserver::setMinimalPasswordCost(true); }
  ~CheapPasswords() { gameserver::setMinimalPasswordCost(false); }
  CheapPasswords(const CheapPasswords&) = delete;
  CheapPasswords& operator=(const CheapPasswords&) = delete;
};

inline std::vector<std::string> backends() { return {"sqlite", "postgres"}; }
// The test name suffix for a backend case: /sqlite, /postgres.
inline std::string backendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// The appendix the client adds to every login.
inline void putAppendix(gameserver::PayloadWriter& w, const std::string& device = "Pixel 7|android 14",
                        const std::string& personal = "{\"ip\":\"127.0.0.1\",\"country\":\"ZZ\"}") {
  w.putChar(2).putString("1.6.0").putString(device).putString(personal);
}

inline Bytes guestLogin(const std::string& account) {
  gameserver::PayloadWriter w;
  w.putChar(0).putString(account);
  putAppendix(w);
  return gameserver::encodeRequest(0, 101, w.bytes());
}

inline Bytes socialLogin(const std::string& account, const std::string& socialId, const std::string& picture,
                         const std::string& name, const std::string& email) {
  gameserver::PayloadWriter w;
  w.putChar(1).putString(account).putString(socialId).putString(picture).putString(name).putString(email);
  putAppendix(w);
  return gameserver::encodeRequest(0, 101, w.bytes());
}

inline Bytes accountLogin(const std::string& account, const std::string& accountId) {
  gameserver::PayloadWriter w;
  w.putChar(2).putString(account).putString(accountId).putString("").putString("").putString("");
  putAppendix(w);
  return gameserver::encodeRequest(0, 101, w.bytes());
}

// From the login screen the header still names the player of an earlier login, if any.
inline Bytes signUp(const std::string& email, const std::string& pwd, const std::string& device, int32_t player = 0) {
  gameserver::PayloadWriter w;
  w.putString(email).putString(pwd).putString(device).putString("app.tidemarrow");
  return gameserver::encodeRequest(player, 606, w.bytes());
}

inline Bytes accountSignIn(const std::string& email, const std::string& pwd) {
  gameserver::PayloadWriter w;
  w.putString(email).putString(pwd).putString("app.tidemarrow");
  return gameserver::encodeRequest(0, 607, w.bytes());
}

inline Bytes bare(int32_t player, int16_t command) { return gameserver::encodeRequest(player, command, {}); }

inline std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Splits an answer; fails the test when it is not a valid batch.
inline std::vector<Bytes> replies(const Bytes& body) {
  std::vector<Bytes> out;
  EXPECT_TRUE(gameserver::splitBatch(body.data(), body.size(), out)) << "answer is not a batch: " << gameserver::toHex(body);
  EXPECT_LE(body.size(), 1024u);
  return out;
}

inline std::vector<int> commands(const std::vector<Bytes>& rs) {
  std::vector<int> c;
  for (const Bytes& r : rs) c.push_back(gameserver::replyCommand(r));
  return c;
}

// Payload reader positioned after a reply's 4-byte header.
inline gameserver::Reader payloadOf(const Bytes& reply) { return gameserver::Reader(reply.data() + 4, reply.size() - 4); }

// The four classic flags of a 102, read past the video entries.
inline Bytes classicFlagsOf(const Bytes& list) {
  gameserver::Reader r = payloadOf(list);
  auto skipList = [&r] {
    for (int n = r.getChar(); n > 0 && r.ok(); --n) r.getChar();
  };
  for (int n = r.getChar(); n > 0 && r.ok(); --n) {
    r.getChar();
    r.getChar();
    switch (r.getChar()) {
      case 0: for (int i = 0; i < 4; ++i) r.getChar(); break;
      case 1: r.getInt(); skipList(); skipList(); r.getChar(); break;
      case 2: case 3: r.getInt(); r.getChar(); break;
      case 4: r.getChar(); r.getChar(); break;
      case 5: r.getChar(); r.getShort(); break;
      case 6: skipList(); break;
      default: break;
    }
  }
  r.getShort();
  Bytes flags;
  for (int i = 0; i < 4; ++i) flags.push_back(r.getChar());
  EXPECT_TRUE(r.ok()) << "a 102 too short: " << gameserver::toHex(list);
  return flags;
}

}  // namespace gstest
