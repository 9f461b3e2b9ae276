// The walk a real client makes, over libcurl set up the way the client sets it
// up: a fresh easy handle per request, the raw request as POST fields with no
// headers of its own, cookies kept in a share handle.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <thread>

#include "server/Http.h"
#include "tests/server/ServerTestSupport.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;

namespace {

size_t collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

class CurlChannel {
 public:
  CurlChannel() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  ~CurlChannel() { curl_share_cleanup(share_); }

  std::string get(const std::string& url) { return perform(url, nullptr); }
  std::vector<Bytes> post(const std::string& url, const Bytes& req) {
    std::string body = perform(url, &req);
    std::vector<Bytes> out;
    EXPECT_TRUE(splitBatch(body, out)) << "not a batch";
    return out;
  }

 private:
  std::string perform(const std::string& url, const Bytes* req) {
    CURL* h = curl_easy_init();
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(h, CURLOPT_SHARE, share_);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // turn the cookie engine on
    if (req) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, req->data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(req->size()));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    CURLcode rc = curl_easy_perform(h);
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
    curl_easy_cleanup(h);
    return body;
  }
  CURLSH* share_;
};

}  // namespace

class CurlWalk : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Backends, CurlWalk, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(CurlWalk, DirectoryLoginFriendsHeartbeatBalance) {
  GS_SKIP_WITHOUT_BACKEND(GetParam());
  gstest::TempDb db(GetParam());
  Config c;
  c.listenPort = 0;
  c.dbUrl = db.url();
  c.threads = 4;
  c.dbPool = 2;
  ServerApp app(c);
  int port = app.start();
  std::thread t([&] { app.run(); });

  CurlChannel ch;
  rapidjson::Document d;
  d.Parse(ch.get("http://127.0.0.1:" + std::to_string(port) + "/kestrune/server?channel=test&platform=2").c_str());
  ASSERT_TRUE(d.IsObject() && d.HasMember("server") && d["server"].IsString());
  std::string server = d["server"].GetString();
  std::string ip = ch.get("http://127.0.0.1:" + std::to_string(port) + "/ip");

  PayloadWriter w;
  w.putChar(0).putString("curl-device").putChar(2).putString("1.6.0").putString("desktop|linux").putString(ip);
  auto rs = ch.post(server, encodeRequest(0, 101, w.bytes()));
  ASSERT_EQ(commands(rs), (std::vector<int>{101, 102}));
  int32_t player = payloadOf(rs[0]).getInt();

  PayloadWriter friends;
  friends.putInt(0);
  EXPECT_EQ(commands(ch.post(server, encodeRequest(player, 601, friends.bytes()))),
            (std::vector<int>{601, 501, 506, 113, 110}));
  EXPECT_EQ(commands(ch.post(server, gstest::bare(player, 100))), std::vector<int>{});
  EXPECT_EQ(commands(ch.post(server, gstest::bare(player, 309))), std::vector<int>{});
  EXPECT_EQ(commands(ch.post(server, gstest::bare(player, 113))), (std::vector<int>{113, 110}));
  rs = ch.post(server, gstest::bare(player, 201));
  ASSERT_EQ(commands(rs), std::vector<int>{201});
  EXPECT_EQ(payloadOf(rs[0]).getInt(), c.startCoins);

  // A second channel (another device) without the cookie cannot speak for that player.
  CurlChannel stranger;
  EXPECT_EQ(commands(stranger.post(server, gstest::bare(player, 201))), std::vector<int>{105});

  app.stop();
  t.join();
}
