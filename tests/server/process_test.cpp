// The real executable: command line, start on a fresh folder, clean stop,
// and balances that still match their ledger after a hard kill.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/Db.h"
#include "server/Store.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TempDir.h"

using namespace gameserver;
namespace fs = std::filesystem;

namespace {

// The child runs this path after its chdir, so a relative TM_BINARY_DIR would be looked up inside
// the temporary folder and not where the test was started.
const char* kServer = TM_BINARY_DIR "/bin/tidemarrow-server";

// Owns one child process and the read end of its stdout pipe; -1 in either field means there is
// none. The destructor kills and reaps, so a test that leaves early through a failed ASSERT does
// not leave a server running.
struct Proc {
  pid_t pid = -1;
  int out = -1;
  fs::path errLog;

  ~Proc() { kill(SIGKILL); }
  // SIGKILL also reaps the child here, which resets pid and makes the later destructor call do
  // nothing. After other signals the child stays unreaped, so the caller can still get its exit
  // code from wait().
  void kill(int sig) {
    if (pid > 0) {
      ::kill(pid, sig);
      if (sig == SIGKILL) wait();
    }
  }
  // Blocks until the child ends, then gives its exit code, or 128 plus the signal number: a
  // SIGKILL reads as 137. It also closes the pipe, so stdout has to be read before this call.
  int wait() {
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
    if (out >= 0) close(out);
    out = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Takes one byte at a time so that nothing after the newline is swallowed. It blocks until a
  // line or end of file comes; a child that exits without printing gives an empty string.
  std::string readLine() {
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  // Ends only at end of file, that is, when no process holds the write end any more. In practice
  // this waits for the child to exit.
  std::string readAll() {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }
  // Reads the whole log again on each call, so a test can poll it while the server is still
  // writing. A log that cannot be opened reads as empty.
  std::string errors() const {
    std::ifstream in(errLog);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// Returns void because the ASSERT macros need it. A failed pipe or fork does not stop the caller,
// but out stays -1, reads give nothing and portOf then returns -1.
void spawn(Proc& p, const std::vector<std::string>& args, const fs::path& cwd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  p.errLog = cwd / "server.err";
  p.pid = fork();
  ASSERT_GE(p.pid, 0);
  if (p.pid == 0) {
    dup2(fds[1], 1);
    // Opened before chdir so the path means the same as in the parent. Append mode matters when
    // two servers run in one folder: the second adds to the first one's log.
    FILE* err = std::fopen(p.errLog.c_str(), "a");
    if (err) dup2(fileno(err), 2);
    close(fds[0]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kServer));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kServer, argv.data());
    // Reached only when execv fails. _exit leaves without running the exit handlers or flushing
    // the stdio buffers copied from the test process.
    _exit(127);
  }
  // The parent must drop its own write end, or readAll would never see end of file and readLine
  // would hang on a child that died silently.
  close(fds[1]);
  p.out = fds[0];
}

// The line must begin with the prefix, otherwise -1. A line ending in ":40123" gives 40123, and
// one with no digits after the prefix gives 0, so callers test for a port above zero.
int portOf(const std::string& line) {
  const std::string prefix = "listening on http://127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) return -1;
  return std::atoi(line.c_str() + prefix.size());
}

}  // namespace

TEST(ServerProcess, HelpListsEveryFlag) {
  tmtest::TempDir tmp("proc");
  const fs::path dir = tmp.path();
  Proc p;
  spawn(p, {"--help"}, dir);
  std::string text = p.readAll();
  EXPECT_EQ(p.wait(), 0);
  for (const char* flag : {"--listen", "--db", "--content", "--public-url", "--config", "--dev", "--help"})
    EXPECT_NE(text.find(flag), std::string::npos) << flag;
}

TEST(ServerProcess, BadArgumentsExplainThemselves) {
  tmtest::TempDir tmp("proc");
  const fs::path dir = tmp.path();
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--listen", "nowhere"}, "--listen"},
      {{"--frobnicate"}, "unknown setting"},
      {{"--db", "mysql://x"}, "unsupported database URL"},
      {{"--config", "missing.conf"}, "missing.conf"},
  };
  for (const auto& c : cases) {
    // A new Proc for each case, so no pid or pipe carries over.
    Proc p;
    spawn(p, c.first, dir);
    p.readAll();
    EXPECT_NE(p.wait(), 0) << c.second;
    EXPECT_NE(p.errors().find(c.second), std::string::npos) << p.errors();
    // The log is opened for appending, so text left by one case could satisfy the search of the
    // next.
    fs::remove(p.errLog);
  }
  EXPECT_FALSE(fs::exists(dir / "var")) << "a refused start creates nothing";
}

TEST(ServerProcess, StartsOnAFreshFolderAndStopsCleanly) {
  tmtest::TempDir tmp("proc");
  const fs::path dir = tmp.path();
  Proc p;
  // Port 0 lets the system pick a free one, so tests can run side by side; the real port comes
  // from the printed line.
  spawn(p, {"--listen", "127.0.0.1:0"}, dir);
  int port = portOf(p.readLine());
  ASSERT_GT(port, 0) << p.errors();
  EXPECT_TRUE(fs::exists(dir / "var" / "tidemarrow.db"));
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get("/kestrune/server?channel=a&platform=2");
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("\"server\":\"http://127.0.0.1:" + std::to_string(port) + "/game\""), std::string::npos);
  p.kill(SIGTERM);
  // A server that simply died of the signal would give 128 + 15 = 143, so 0 shows that it handled
  // SIGTERM and exited by itself.
  EXPECT_EQ(p.wait(), 0);
  EXPECT_NE(p.errors().find("stopped"), std::string::npos) << p.errors();
}

TEST(ServerProcess, StopLetsTheAnswerInFlightFinish) {
  tmtest::TempDir tmp("proc");
  const fs::path dir = tmp.path();
  Proc p;
  spawn(p, {"--listen", "127.0.0.1:0", "--dev"}, dir);
  int port = portOf(p.readLine());
  ASSERT_GT(port, 0) << p.errors();
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(20, 0);
  auto login = c.Post("/game", gstest::asString(gstest::guestLogin("inflight")), "application/octet-stream");
  ASSERT_TRUE(login);
  std::vector<Bytes> rs;
  ASSERT_TRUE(splitBatch(login->body, rs));
  int32_t player = gstest::payloadOf(rs[0]).getInt();
  std::string cookie = login->get_header_value("Set-Cookie");
  // Keeps only the name=value part; the attributes after the first semicolon do not belong in a
  // Cookie header.
  cookie = cookie.substr(0, cookie.find(';'));

  // Plain variables are enough: the thread writes them and the test reads them only after join.
  bool answered = false;
  std::string heldBody;
  std::thread t([&] {
    PayloadWriter w;
    w.putInt(1500);
    auto held = c.Post("/game", {{"Cookie", cookie}}, gstest::asString(encodeRequest(player, 9002, w.bytes())),
                  "application/octet-stream");
    if (held) {
      answered = true;
      heldBody = held->body;
    }
  });
  // Stop only once the server is inside the request.
  for (int i = 0; i < 2000 && p.errors().find("dev: holding") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop above gives up after 2000 waits of 5 ms, about 10 seconds; this separates a timeout
  // from having seen the line.
  ASSERT_NE(p.errors().find("dev: holding"), std::string::npos);
  p.kill(SIGTERM);
  t.join();
  ASSERT_TRUE(answered) << "the answer in flight was cut off";
  ASSERT_TRUE(splitBatch(heldBody, rs));
  EXPECT_EQ(gstest::commands(rs), std::vector<int>{201});
  EXPECT_EQ(p.wait(), 0);
}

class CrashTest : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Backends, CrashTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(CrashTest, BalancesMatchTheLedgerAfterAHardKill) {
  GS_SKIP_WITHOUT_BACKEND(GetParam());
  gstest::TempDb db(GetParam());
  tmtest::TempDir tmp("proc");
  const fs::path dir = tmp.path();
  const std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", db.url(), "--dev", "--threads", "8"};
  Proc p;
  spawn(p, args, dir);
  int port = portOf(p.readLine());
  ASSERT_GT(port, 0) << p.errors();

  constexpr int kClients = 8;
  constexpr int kGrantsBeforeKill = 300;
  std::atomic<int> acknowledged{0};
  // The defaults mean "never logged in" and "no grant answered". Each thread writes only its own
  // slot in a vector sized beforehand, and the slots are read after the threads are joined.
  struct Seen {
    int32_t player = 0;
    int32_t coins = -1;
  };
  std::vector<Seen> seen(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      // An empty result stands for no answer at all, which is how a client thread notices that the
      // server has gone.
      auto post = [&](const Bytes& req, const std::string& cookie, std::string* setCookie) -> std::vector<Bytes> {
        httplib::Client c("127.0.0.1", port);  // a fresh connection per request, as the client does
        c.set_read_timeout(10, 0);
        httplib::Headers h;
        if (!cookie.empty()) h.emplace("Cookie", cookie);
        auto r = c.Post("/game", h, gstest::asString(req), "application/x-www-form-urlencoded");
        std::vector<Bytes> out;
        if (!r) return out;
        if (setCookie) *setCookie = r->get_header_value("Set-Cookie");
        splitBatch(reinterpret_cast<const uint8_t*>(r->body.data()), r->body.size(), out);
        return out;
      };
      std::string cookie;
      auto rs = post(gstest::guestLogin("crash-" + std::to_string(i)), "", &cookie);
      if (rs.empty() || replyCommand(rs[0]) != 101) return;
      seen[static_cast<size_t>(i)].player = gstest::payloadOf(rs[0]).getInt();
      cookie = cookie.substr(0, cookie.find(';'));
      for (int n = 0; n < 100000; ++n) {
        PayloadWriter w;
        // The first number is the coins granted. The upper bound at the end of the test allows one
        // such grant, so the two must change together.
        w.putInt(100).putInt(1).putInt(0);
        rs = post(encodeRequest(seen[static_cast<size_t>(i)].player, 9001, w.bytes()), cookie, nullptr);
        if (rs.empty() || replyCommand(rs[0]) != 201) return;  // the server is gone
        seen[static_cast<size_t>(i)].coins = gstest::payloadOf(rs[0]).getInt();
        ++acknowledged;
      }
    });
  }
  while (acknowledged < kGrantsBeforeKill) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Sent while the clients are still posting, so a grant may be cut at any point. The process is
  // reaped before this returns, so the restart never overlaps it.
  p.kill(SIGKILL);
  for (auto& t : clients) t.join();

  // A restart on the same database comes up and serves.
  Proc again;
  spawn(again, args, dir);
  int port2 = portOf(again.readLine());
  ASSERT_GT(port2, 0) << again.errors();
  httplib::Client hc("127.0.0.1", port2);
  auto health = hc.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  again.kill(SIGTERM);
  EXPECT_EQ(again.wait(), 0);

  auto database = Database::open(db.url(), 1);
  auto c = database->acquire();
  Store s(*c);
  auto ids = s.allPlayerIds();
  EXPECT_EQ(ids.size(), static_cast<size_t>(kClients));
  EXPECT_TRUE(s.ledgerMismatches(10).empty());
  // Both servers ran in the same folder, so this log holds the lines of the killed one as well.
  EXPECT_EQ(again.errors().find("ledger: player"), std::string::npos) << again.errors();
  // The kill left the checkpoint open, so the restart checked every row; its
  // clean stop closed the checkpoint through the last ledger row.
  EXPECT_NE(again.errors().find("ledger: full check through row"), std::string::npos) << again.errors();
  EXPECT_NE(again.errors().find("the last server did not stop cleanly"), std::string::npos) << again.errors();
  Rows cp = c->query("SELECT ledger_id, clean FROM ledger_checkpoint");
  ASSERT_EQ(cp.size(), 1u);
  EXPECT_EQ(cp[0].getInt(0), c->query("SELECT MAX(id) FROM ledger").at(0).getInt(0));
  EXPECT_EQ(cp[0].getInt(1), 1);
  for (int64_t id : ids) {
    auto pl = s.loadPlayer(id);
    EXPECT_EQ(pl->coins, s.ledgerSum(id, Currency::Coins)) << "player " << id;
    EXPECT_EQ(pl->gems, s.ledgerSum(id, Currency::Gems)) << "player " << id;
  }
  for (const Seen& v : seen) {
    if (v.player == 0 || v.coins < 0) continue;
    auto pl = s.loadPlayer(v.player);
    // Every acknowledged grant is kept; at most the one in flight was added after it.
    EXPECT_GE(pl->coins, v.coins) << "player " << v.player;
    // A client sends its next grant only after an answer, so at most one is unknown: after an
    // acknowledged 50300 the stored balance is 50300 or 50400.
    EXPECT_LE(pl->coins, v.coins + 100) << "player " << v.player;
  }
}
