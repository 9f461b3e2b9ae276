// The HTTP side over real sockets: directory, game route with cookies, side services.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "server/Http.h"
#include "tests/server/RawSocket.h"
#include "tests/server/ServerTestSupport.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;
namespace fs = std::filesystem;

// Checks two string helpers, then runs a complete server on a loopback port and talks to it with a
// real HTTP client and raw sockets. Game requests are posted as binary bodies, and batch() turns
// each response back into a list of replies whose command numbers the tests compare. The session
// cookie from a login has to be passed along by hand, since the client does not keep it. Server,
// database and content folder are built anew for each test, so counts such as one feedback row or
// one metric hit start from zero.
TEST(HttpHelpers, FileNamesThatCannotLeaveTheFolder) {
  for (const char* ok : {"machine_second.zip", "slot_ninja_version.txt", "a-b.png", "x"})
    EXPECT_TRUE(isSafeFileName(ok)) << ok;
  // Separators are not the only thing refused: an empty name, a leading dot, a double dot in the
  // middle, a percent sign, a space and non-ASCII bytes all fail too.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", ".hidden", "a..b", "x%2f", "a b", "\xC3\xA9.png"})
    EXPECT_FALSE(isSafeFileName(bad)) << bad;
}

TEST(HttpHelpers, CookieValue) {
  EXPECT_EQ(cookieValue("tm_session=abc", "tm_session"), "abc");
  EXPECT_EQ(cookieValue("a=1; tm_session=abc; b=2", "tm_session"), "abc");
  // The name has to match as a whole: this one merely ends in tm_session, so the answer is the
  // same empty string as for a missing cookie.
  EXPECT_EQ(cookieValue("xtm_session=abc", "tm_session"), "");
  EXPECT_EQ(cookieValue("", "tm_session"), "");
}

// Each test runs once per backend name in GetParam(). The server runs on thread_ while the test
// body acts as its client.
class HttpTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Comes before anything is built, so a skipped backend leaves app_ null and thread_ not
    // joinable, which TearDown allows for.
    GS_SKIP_WITHOUT_BACKEND(GetParam());
    tmp_ = std::make_unique<gstest::TempDb>(GetParam());
    content_ = contentDir_.path();
    fs::create_directories(content_ / "res");
    fs::create_directories(content_ / "img");
    // The explicit length 7 counts P, K, two control bytes and "zip";
    // ContentFilesAndNamesThatMustNotResolve compares the served body with the same seven bytes.
    write(content_ / "res" / "machine_second.zip", std::string("PK\x03\x04zip", 7));
    write(content_ / "res" / "machine_second_version.txt", "v7");
    write(content_ / "img" / "a.png", "\x89PNG");
    write(content_ / "secret.txt", "do not serve");
    // The link itself sits in img under an acceptable name, but its target is one level up, so a
    // check of the name alone would let it through.
    fs::create_symlink(content_ / "secret.txt", content_ / "img" / "link.png");

    Config c;
    c.listenHost = "127.0.0.1";
    // Port 0 lets the system pick a free port; start() returns the real one, which the client and
    // the expected directory URLs need.
    c.listenPort = 0;
    c.dbUrl = tmp_->url();
    c.contentDir = content_.string();
    c.dev = true;
    c.threads = 4;
    c.dbPool = 4;
    app_ = std::make_unique<ServerApp>(c);
    port_ = app_->start();
    // run() occupies its thread until stop(), so it cannot be called on the test's own thread.
    thread_ = std::thread([this] { app_->run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(30, 0);
  }
  void TearDown() override {
    // The order matters: stop() makes run() return, join() waits for that, and only then may the
    // object run() was using be destroyed.
    if (app_) app_->stop();
    if (thread_.joinable()) thread_.join();
    app_.reset();
  }
  static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

  // POSTs a request the way the client's libcurl does (its default form content type).
  httplib::Result game(const Bytes& req, const std::string& cookie = "") {
    httplib::Headers h;
    // With an empty cookie no header is sent at all, which is how tests play a client that has no
    // session.
    if (!cookie.empty()) h.emplace("Cookie", cookie);
    return client_->Post("/game", h, gstest::asString(req), "application/x-www-form-urlencoded");
  }
  static std::vector<Bytes> batch(const httplib::Result& r) {
    EXPECT_TRUE(r);
    // ASSERT macros need a void function, so a failed transfer is recorded by EXPECT and an early
    // return keeps r from being dereferenced.
    if (!r) return {};
    EXPECT_EQ(r->status, 200);
    return gstest::replies(Bytes(r->body.begin(), r->body.end()));
  }

  // Members are destroyed in reverse order, so the database declared first outlives the server
  // that uses it.
  std::unique_ptr<gstest::TempDb> tmp_;
  tmtest::TempDir contentDir_{"content"};
  fs::path content_;
  std::unique_ptr<ServerApp> app_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

INSTANTIATE_TEST_SUITE_P(Backends, HttpTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(HttpTest, DirectoryLoginHeartbeatBalanceWalk) {
  auto dir = client_->Get("/kestrune/server?channel=google&platform=2");
  ASSERT_TRUE(dir);
  ASSERT_EQ(dir->status, 200);
  rapidjson::Document d;
  d.Parse(dir->body.c_str());
  ASSERT_TRUE(d.IsObject());
  const std::string base = "http://127.0.0.1:" + std::to_string(port_);
  const std::pair<const char*, std::string> want[] = {{"server", base + "/game"},
                                                      {"resource", base + "/res/"},
                                                      {"feedback", base + "/feedback"},
                                                      {"status", "true"},
                                                      {"bulletinBoard", base + "/bulletin"}};
  for (const auto& w : want) {
    // Presence and type are asserted first because RapidJSON's operator[] and GetString() require
    // them. Note that status is the string "true", not a JSON boolean.
    ASSERT_TRUE(d.HasMember(w.first) && d[w.first].IsString()) << w.first;
    EXPECT_EQ(d[w.first].GetString(), w.second);
  }
  std::string gamePath = std::string(d["server"].GetString()).substr(base.size());
  ASSERT_EQ(gamePath, "/game");

  auto login = game(gstest::guestLogin("http-device"));
  auto rs = batch(login);
  ASSERT_EQ(commands(rs), (std::vector<int>{101, 102}));
  std::string setCookie = login->get_header_value("Set-Cookie");
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
  // Keeps just the name=value pair in front of the first semicolon; attributes such as HttpOnly
  // are not sent back by a client.
  std::string cookie = setCookie.substr(0, setCookie.find(';'));
  ASSERT_EQ(cookie.rfind("tm_session=", 0), 0u);
  int32_t player = payloadOf(rs[0]).getInt();

  // A heartbeat with a valid session and no news gives status 200 and an empty batch. batch() has
  // its own checks, so a failed transfer cannot pass for this.
  EXPECT_EQ(commands(batch(game(gstest::bare(player, 100), cookie))), std::vector<int>{});
  rs = batch(game(gstest::bare(player, 201), cookie));
  ASSERT_EQ(commands(rs), std::vector<int>{201});
  EXPECT_EQ(payloadOf(rs[0]).getInt(), 50000);

  // The same player id without the cookie is sent back to log in.
  EXPECT_EQ(commands(batch(game(gstest::bare(player, 100)))), std::vector<int>{105});
}

TEST_P(HttpTest, EveryLoginKindOverHttp) {
  auto rs = batch(game(gstest::socialLogin("dev-s", "fb-77", "http://pic/77.jpg", "Ann", "ann@x.io")));
  EXPECT_EQ(commands(rs), (std::vector<int>{101, 102}));
  rs = batch(game(gstest::signUp("ann@x.io", "long-password", "dev-s")));
  ASSERT_EQ(commands(rs), std::vector<int>{606});
  // The 606 payload is read in order: the result 0 first, then the account id that the next login
  // needs.
  gameserver::Reader r = payloadOf(rs[0]);
  ASSERT_EQ(r.getInt(), 0);
  std::string accountId = r.getString();
  rs = batch(game(gstest::accountLogin("dev-s", accountId)));
  EXPECT_EQ(commands(rs), (std::vector<int>{101, 102}));
  rs = batch(game(gstest::accountSignIn("ann@x.io", "long-password")));
  ASSERT_EQ(commands(rs), std::vector<int>{607});
  EXPECT_EQ(payloadOf(rs[0]).getInt(), 0);
}

TEST_P(HttpTest, BinaryBodiesSurviveTheFormContentType) {
  // Bytes that mean something in a form body ('&', '=', '%', NUL) reach the decoder untouched.
  auto rs = batch(game(gstest::guestLogin(std::string("a&b=c%20\0d", 10))));
  EXPECT_EQ(commands(rs), (std::vector<int>{101, 102}));
  auto bad = game(Bytes{0x00, 0x09, 0, 0, 0, 0, 0, 0x64});
  rs = batch(bad);
  EXPECT_EQ(commands(rs), std::vector<int>{308});
  // A request that cannot be decoded must not open a session.
  EXPECT_EQ(bad->get_header_value("Set-Cookie"), "");
}

TEST_P(HttpTest, GameRouteAnswersABatchEvenBeforeDecoding) {
  // 200 * 1024 is 204800 bytes. batch() also requires status 200, so an oversized body is answered
  // in the game's own format, not with an HTTP error.
  auto huge = client_->Post("/game", std::string(200 * 1024, 'x'), "application/x-www-form-urlencoded");
  EXPECT_EQ(commands(batch(huge)), std::vector<int>{308});
  auto get = client_->Get("/game");
  EXPECT_EQ(commands(batch(get)), std::vector<int>{308});
  auto other = client_->Get("/nothing-here");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
}

TEST_P(HttpTest, SlowAndFloodingConnectionsDoNotStopALogin) {
  // More slow senders than there are workers (4 here), each holding a
  // half-sent request, plus one connection pouring out headers.
  std::vector<std::unique_ptr<gstest::RawSocket>> slow;
  // The sockets stay in the vector until the test ends, so all 64 unfinished requests are still
  // open while the login below is served.
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<gstest::RawSocket>(port_));
    ASSERT_TRUE(slow.back()->send("POST /game HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n\x00"));
  }
  gstest::RawSocket flood(port_);
  std::thread flooder([&] {
    flood.send("POST /game HTTP/1.1\r\n");
    std::string line = "X-Flood: " + std::string(1000, 'f') + "\r\n";
    // Up to 20000 lines of 1011 bytes, about 20 MB; the loop ends early once send() fails because
    // the server has hung up.
    for (int i = 0; i < 20000 && flood.send(line); ++i) {
    }
  });
  auto rs = batch(game(gstest::guestLogin("patient-device")));
  EXPECT_EQ(commands(rs), (std::vector<int>{101, 102}));
  // The thread uses flood by reference and must be joined before either goes out of scope. No
  // ASSERT stands between its start and here, as an early return would destroy a joinable thread
  // and end the process.
  flooder.join();
  // Still there: a half-closed connection gets its answer too.
  gstest::RawSocket half(port_);
  Bytes req = gstest::bare(0, 100);
  ASSERT_TRUE(half.send("POST /game HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(req.size()) + "\r\n\r\n" +
                        gstest::asString(req)));
  // Closes the sending side only, so the answer can still be read. Player 0 without a cookie then
  // gets 105.
  half.shutdownWrite();
  std::string answer = half.readResponse();
  EXPECT_EQ(gstest::statusOf(answer), 200) << answer;
  std::string body = gstest::bodyOf(answer);
  EXPECT_EQ(commands(gstest::replies(Bytes(body.begin(), body.end()))), std::vector<int>{105});
  // Smuggling shapes never reach the decoder: a 308 batch, as for any
  // request /game cannot read, and the connection ends.
  gstest::RawSocket both(port_);
  ASSERT_TRUE(both.send("POST /game HTTP/1.1\r\nContent-Length: 8\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"));
  body = gstest::bodyOf(both.readResponse());
  EXPECT_EQ(commands(gstest::replies(Bytes(body.begin(), body.end()))), std::vector<int>{308});
  EXPECT_TRUE(both.closedByPeer());
}

TEST_P(HttpTest, SideServices) {
  auto ip = client_->Get("/ip");
  ASSERT_TRUE(ip);
  EXPECT_EQ(ip->status, 200);
  EXPECT_LE(ip->body.size(), 256u);
  EXPECT_NE(ip->body.find("127.0.0.1"), std::string::npos);

  auto board = client_->Post("/bulletin", "test", "application/x-www-form-urlencoded");
  ASSERT_TRUE(board);
  EXPECT_EQ(board->body, "[]");
  {
    auto c = app_->database().acquire();
    Store(*c).addBulletin("Welcome \"aboard\"", "Line one\nline two");
  }
  board = client_->Post("/bulletin", "test", "application/x-www-form-urlencoded");
  rapidjson::Document d;
  d.Parse(board->body.c_str());
  ASSERT_TRUE(d.IsArray());
  ASSERT_EQ(d.Size(), 1u);
  EXPECT_TRUE(d[0]["id"].IsInt());
  EXPECT_STREQ(d[0]["title"].GetString(), "Welcome \"aboard\"");
  EXPECT_STREQ(d[0]["content"].GetString(), "Line one\nline two");

  // The stored row below shows the decoding: %20 becomes a space, %21 an exclamation mark, and the
  // role id keeps its leading zeros because it is text. The charset suffix must not stop the form
  // from being parsed.
  auto fb = client_->Post("/feedback", "mailType=0&roleid=0000000042&content=hello%20there%21",
                          "application/x-www-form-urlencoded; charset=utf-8");
  ASSERT_TRUE(fb);
  EXPECT_EQ(fb->status, 200);
  auto badFb = client_->Post("/feedback", "mailType=zero&content=x", "application/x-www-form-urlencoded");
  ASSERT_TRUE(badFb);
  EXPECT_EQ(badFb->status, 400);
  {
    auto c = app_->database().acquire();
    Rows rows = c->query("SELECT mail_type, role_id, content FROM feedback");
    // One row, not two: the post answered with 400 stored nothing.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].getText(1), "0000000042");
    EXPECT_EQ(rows[0].getText(2), "hello there!");
  }

  auto health = client_->Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  // The only command 100 of this test. It has no cookie, so it raises both the request counter and
  // the session error counter to the 1 expected below.
  batch(game(gstest::bare(0, 100)));
  auto metrics = client_->Get("/metrics");
  ASSERT_TRUE(metrics);
  for (const char* name : {"tidemarrow_game_requests_total{command=\"100\"} 1", "tidemarrow_game_latency_seconds_bucket",
                           "tidemarrow_game_answer_bytes_count", "tidemarrow_players_online", "tidemarrow_errors_total{kind=\"session\"} 1"})
    EXPECT_NE(metrics->body.find(name), std::string::npos) << name;
}

TEST_P(HttpTest, ContentFilesAndNamesThatMustNotResolve) {
  struct Case {
    const char* path;
    int status;
    std::string body;
  };
  // The ?v= query plays no part in finding the file. %2F and %2E are an encoded slash and dot, so
  // these paths would climb out of the folder if decoded and joined unchecked.
  const Case cases[] = {
      {"/res/machine_second.zip?v=1700000000", 200, std::string("PK\x03\x04zip", 7)},
      {"/res/machine_second_version.txt?v=5", 200, "v7"},
      {"/img/a.png", 200, "\x89PNG"},
      {"/res/missing.zip", 404, ""},
      {"/res/a.png", 404, ""},  // only packages and their versions under /res
      {"/res/..%2Fsecret.txt", 404, ""},
      {"/res/..%2F..%2Fsecret.zip", 404, ""},
      {"/img/..%2Fsecret.txt", 404, ""},
      {"/img/%2E%2E%2Fsecret.txt", 404, ""},
      {"/img/.hidden", 404, ""},
      {"/img/link.png", 404, ""},  // a link pointing out of the folder
      {"/img/%2Fetc%2Fpasswd", 404, ""},
  };
  for (const Case& c : cases) {
    auto r = client_->Get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(r->body, c.body) << c.path;
    }
    // Checked for every path, so an error page that carries the file's text fails as well.
    EXPECT_EQ(r->body.find("do not serve"), std::string::npos) << c.path;
  }
}

TEST_P(HttpTest, MaintenanceClosesTheDirectory) {
  // Set on the running server, so the change must show in the very next directory answer without a
  // restart.
  app_->game().setMaintenance(true);
  auto dir = client_->Get("/kestrune/server?channel=x&platform=2");
  ASSERT_TRUE(dir);
  rapidjson::Document d;
  d.Parse(dir->body.c_str());
  ASSERT_TRUE(d.IsObject());
  EXPECT_STREQ(d["status"].GetString(), "false");
}

// Everything happens on the test's thread: if run() missed the earlier stop(), it would block here
// and the test would never finish.
TEST(ServerAppLifecycle, StopBeforeRunDoesNotHang) {
  gstest::TempDb tmp("sqlite");
  Config c;
  c.listenPort = 0;
  c.dbUrl = tmp.url();
  ServerApp app(c);
  ASSERT_GT(app.start(), 0);
  app.stop();
  app.run();  // returns at once
  SUCCEED();
}
