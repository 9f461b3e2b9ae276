// Command line and configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "server/Config.h"
#include "server/Crypto.h"
#include "server/Db.h"

using namespace gameserver;

namespace {
ParseResult parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tidemarrow-server");
  return parseCommandLine(args);
}
}  // namespace

TEST(Config, DefaultsRunOnLoopbackWithSqliteUnderVar) {
  ParseResult r = parse({});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.config.listenHost, "127.0.0.1");
  EXPECT_EQ(r.config.listenPort, 8080);
  EXPECT_EQ(r.config.dbUrl, "sqlite:var/tidemarrow.db");
  EXPECT_FALSE(r.config.dev);
  EXPECT_EQ(r.config.effectivePublicUrl(8080), "http://127.0.0.1:8080");
}

TEST(Config, FlagsInBothSpellings) {
  ParseResult r = parse({"--listen", "0.0.0.0:0", "--db=postgresql://u@/db?host=/tmp", "--content", "/srv/c",
                         "--public-url", "https://games.example/", "--dev", "--session-idle=90", "--start-coins", "7",
                         "--start-level", "30"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.config.listenHost, "0.0.0.0");
  EXPECT_EQ(r.config.listenPort, 0);
  EXPECT_EQ(r.config.dbUrl, "postgresql://u@/db?host=/tmp");
  EXPECT_EQ(r.config.contentDir, "/srv/c");
  EXPECT_TRUE(r.config.dev);
  EXPECT_FALSE(r.config.cheapPasswords);
  EXPECT_TRUE(parse({"--dev", "--cheap-passwords"}).config.cheapPasswords);
  EXPECT_EQ(r.config.sessionIdleSeconds, 90);
  EXPECT_EQ(r.config.startCoins, 7);
  EXPECT_EQ(r.config.startLevel, 30);
  EXPECT_FALSE(r.config.fullLedgerCheck);
  EXPECT_TRUE(parse({"--ledger-check", "full"}).config.fullLedgerCheck);
  EXPECT_TRUE(r.config.dailyBonus);
  EXPECT_FALSE(parse({"--daily-bonus", "off"}).config.dailyBonus);
  EXPECT_EQ(r.config.ioThreads, 0);  // one event loop per core
  EXPECT_EQ(parse({"--io-threads", "3"}).config.ioThreads, 3);
  EXPECT_EQ(r.config.effectivePublicUrl(1234), "https://games.example");  // no trailing slash
  EXPECT_EQ(parse({"--listen", "0.0.0.0:9000"}).config.effectivePublicUrl(9000), "http://127.0.0.1:9000");
}

TEST(Config, MistakesAreNamed) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--listen", "8080"}, "--listen"},
      {{"--listen", "host:99999"}, "--listen"},
      {{"--listen"}, "needs a value"},
      {{"--session-idle", "0"}, "--session-idle"},
      {{"--start-coins", "-5"}, "--start-coins"},
      {{"--start-coins", "12abc"}, "--start-coins"},
      {{"--start-level", "0"}, "--start-level"},
      {{"--start-level", "40"}, "--start-level: expected 1..39"},
      {{"--public-url", "games.example"}, "--public-url"},
      {{"--dev=maybe"}, "--dev"},
      {{"--cheap-passwords"}, "--cheap-passwords needs --dev"},
      {{"--cheap-passwords", "--dev=false"}, "--cheap-passwords needs --dev"},
      {{"--ledger-check", "some"}, "--ledger-check"},
      {{"--daily-bonus", "sometimes"}, "--daily-bonus: expected on or off"},
      {{"--io-threads", "-1"}, "--io-threads: expected 0..256"},
      {{"--nope"}, "unknown setting 'nope'"},
      {{"stray"}, "unexpected argument"},
  };
  for (const auto& c : cases) {
    ParseResult r = parse(c.first);
    EXPECT_FALSE(r.ok) << c.second;
    EXPECT_NE(r.error.find(c.second), std::string::npos) << r.error;
  }
  EXPECT_TRUE(parse({"--help"}).help);
}

TEST(Config, FileSettingsAndFlagsWin) {
  auto path = std::filesystem::temp_directory_path() / ("tm-config-" + randomToken().substr(0, 8) + ".conf");
  std::ofstream(path) << "# a comment\nlisten = 127.0.0.1:7000\ndb = sqlite:/tmp/x.db\n\ndev = true\nstart-gems=3\n";
  ParseResult r = parse({"--listen", "127.0.0.1:7100", "--config", path.string()});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.config.listenPort, 7100);  // the flag wins, wherever it stands
  EXPECT_EQ(r.config.dbUrl, "sqlite:/tmp/x.db");
  EXPECT_TRUE(r.config.dev);
  EXPECT_EQ(r.config.startGems, 3);

  std::ofstream(path) << "listen = 127.0.0.1:7000\nbogus = 1\n";
  r = parse({"--config", path.string()});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(":2:"), std::string::npos) << r.error;  // file and line
  std::filesystem::remove(path);
}

TEST(Config, DatabasePasswordsAreMaskedForLogs) {
  EXPECT_EQ(redactDbUrl("postgresql://app:s3cret@db.example/tm"), "postgresql://app:***@db.example/tm");
  EXPECT_EQ(redactDbUrl("postgresql://app@/tm?host=/tmp&password=s3cret&x=1"),
            "postgresql://app@/tm?host=/tmp&password=***&x=1");
  EXPECT_EQ(redactDbUrl("sqlite:var/tidemarrow.db"), "sqlite:var/tidemarrow.db");
}

#include "server/Log.h"

TEST(Log, ControlCharactersCannotForgeLines) {
  std::vector<std::string> lines;
  setLogSink([&](LogLevel, const std::string& s) { lines.push_back(s); });
  logf(LogLevel::Info, "client %s", "1.6.0\nERROR forged\r");
  setLogSink({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "client 1.6.0?ERROR forged?");
}
