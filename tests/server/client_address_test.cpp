// Whose address a request is counted under: the peer's, or the one a trusted
// reverse proxy forwards.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "server/Http.h"
#include "tests/server/ServerTestSupport.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;

namespace {

struct ForwardCase {
  const char* name;
  const char* trusted;    // --trusted-proxy, "" for none
  const char* peer;
  const char* forwarded;  // X-Forwarded-For as received
  const char* client;
};

void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.name; }

const ForwardCase kForwardCases[] = {
    {"NoProxyTrusted", "", "10.0.0.5", "203.0.113.7", "10.0.0.5"},
    {"UntrustedPeerCannotClaimAnAddress", "127.0.0.1", "10.0.0.5", "203.0.113.7", "10.0.0.5"},
    {"TrustedPeerForwardsTheClient", "127.0.0.1", "127.0.0.1", "203.0.113.7", "203.0.113.7"},
    {"TrustedPeerWithoutHeader", "127.0.0.1", "127.0.0.1", "", "127.0.0.1"},
    {"ClientWrittenEntriesLeftOfTheProxysAreIgnored", "127.0.0.1", "127.0.0.1", "1.1.1.1, 203.0.113.7",
     "203.0.113.7"},
    {"ChainOfTrustedProxies", "127.0.0.1,10.0.0.2", "127.0.0.1", "1.1.1.1,203.0.113.7, 10.0.0.2", "203.0.113.7"},
    {"EveryHopTrusted", "127.0.0.1,10.0.0.2", "127.0.0.1", "10.0.0.2", "10.0.0.2"},
    {"GarbageStopsAtTheLastTrustedHop", "127.0.0.1", "127.0.0.1", "203.0.113.7:80", "127.0.0.1"},
    {"GarbageLeftOfTheClientIsNotReached", "127.0.0.1", "127.0.0.1", "evil, 203.0.113.7", "203.0.113.7"},
    {"EmptyEntry", "127.0.0.1", "127.0.0.1", " , ", "127.0.0.1"},
    {"Ipv6ClientIsWrittenOneWay", "::1", "::1", "2001:DB8:0:0::1", "2001:db8::1"},
    {"MappedIpv4PeerIsTheSameProxy", "127.0.0.1", "::ffff:127.0.0.1", "203.0.113.7", "203.0.113.7"},
    {"MappedIpv4ClientIsWrittenAsIpv4", "127.0.0.1", "127.0.0.1", "::ffff:203.0.113.7", "203.0.113.7"},
};

class ForwardedFor : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(ForwardedFor, NamesTheClient) {
  const ForwardCase& c = GetParam();
  TrustedProxies t;
  if (*c.trusted) {
    ASSERT_TRUE(t.add(c.trusted));
  }
  EXPECT_EQ(t.clientOf(c.peer, c.forwarded), c.client);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForwardedFor, ::testing::ValuesIn(kForwardCases),
                         [](const ::testing::TestParamInfo<ForwardCase>& i) { return std::string(i.param.name); });

TEST(TrustedProxySetting, AddressesOnly) {
  ParseResult r = parseCommandLine({"tidemarrow-server", "--trusted-proxy", "127.0.0.1, ::1"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.config.trustedProxies.clientOf("::1", "203.0.113.7"), "203.0.113.7");
  for (const char* bad : {"", "localhost", "127.0.0.0/8", "127.0.0.1,", "1.2.3.4:80", "127.0.0.1,nope"}) {
    r = parseCommandLine({"tidemarrow-server", "--trusted-proxy", bad});
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_NE(r.error.find("--trusted-proxy"), std::string::npos) << r.error;
  }
}

// A server on loopback that trusts 127.0.0.1 (or nothing) as its proxy.
class BehindProxy : public ::testing::Test {
 protected:
  void startServer(const char* trusted) {
    Config c;
    c.listenPort = 0;
    c.dbUrl = db_.url();
    c.threads = 2;
    c.passwordQueueMs = 60000;  // a loaded test machine must not turn hashes into "busy"
    if (*trusted) {
      ASSERT_TRUE(c.trustedProxies.add(trusted));
    }
    app_ = std::make_unique<ServerApp>(c);
    int port = app_->start();
    // The limits' clock stands still: no wait runs out between two tries.
    app_->game().accounts().limits().setClock(1800000000000);
    thread_ = std::thread([this] { app_->run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_read_timeout(60, 0);
  }
  void TearDown() override {
    if (app_) app_->stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string ipFor(const std::string& forwarded) {
    auto r = client_->Get("/ip", {{"X-Forwarded-For", forwarded}});
    return r ? r->body : "no answer";
  }
  // The code of a 607 with a wrong password, sent as if from `forwarded`.
  int wrongPassword(const std::string& forwarded, int n) {
    Bytes req = gstest::accountSignIn("nobody-" + std::to_string(n) + "@example.com", "wrong-password");
    auto r = client_->Post("/game", {{"X-Forwarded-For", forwarded}}, gstest::asString(req),
                           "application/x-www-form-urlencoded");
    if (!r) return -1;
    auto rs = gstest::replies(Bytes(r->body.begin(), r->body.end()));
    if (commands(rs) != std::vector<int>{607}) return -2;
    return payloadOf(rs[0]).getInt();
  }

  gstest::CheapPasswords cheap_;
  gstest::TempDb db_{"sqlite"};
  std::unique_ptr<ServerApp> app_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(BehindProxy, AddressServiceShowsTheForwardedClientOnlyFromATrustedPeer) {
  startServer("127.0.0.1");
  EXPECT_NE(ipFor("203.0.113.7").find("\"203.0.113.7\""), std::string::npos);
  EXPECT_NE(ipFor("not an address").find("\"127.0.0.1\""), std::string::npos);
}

TEST_F(BehindProxy, AnUntrustedPeerIsCountedUnderItsOwnAddress) {
  startServer("10.9.9.9");
  EXPECT_NE(ipFor("203.0.113.7").find("\"127.0.0.1\""), std::string::npos);
}

TEST_F(BehindProxy, PasswordAttemptsAreLimitedPerForwardedClient) {
  startServer("127.0.0.1");
  // Twenty failures per address are free; the next one starts a wait.
  for (int i = 0; i < 21; ++i) ASSERT_EQ(wrongPassword("203.0.113.7", i), 1001) << "attempt " << i;
  EXPECT_EQ(wrongPassword("203.0.113.7", 100), 3002);
  // Another player behind the same proxy is not held back by it.
  EXPECT_EQ(wrongPassword("198.51.100.4", 200), 1001);
}

}  // namespace
