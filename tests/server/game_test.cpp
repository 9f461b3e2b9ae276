// The game protocol service end to end below HTTP, on both backends.
#include <gtest/gtest.h>

#include "server/Game.h"
#include "server/Log.h"
#include "server/Rules.h"
#include "server/features/Features.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;
using gstest::replies;

namespace {

// What a login leaves for a test to work with. The player id stays 0 when the first reply is not a
// 101, so a refused login can be told from an accepted one.
struct Logged {
  int32_t playerId = 0;
  std::string token;
  std::vector<Bytes> replies;
};

}  // namespace

class GameTest : public gstest::ServiceTest {
 protected:
  // The token defaults to empty because a login or sign-up can be sent before there is a session.
  GameAnswer call(const Bytes& req, const std::string& token = "") { return handle(req, token); }

  // Sends a login and splits its answer. Nothing is asserted here: the caller compares the reply
  // commands itself, so the same helper serves logins with queued news behind the machine list.
  // The player id is the first integer of the 101 payload.
  Logged login(const Bytes& req) {
    GameAnswer a = call(req);
    Logged l;
    l.replies = replies(a.body);
    l.token = a.newSessionToken;
    if (!l.replies.empty() && replyCommand(l.replies[0]) == 101) l.playerId = payloadOf(l.replies[0]).getInt();
    return l;
  }

  int64_t count(const std::string& table) {
    auto c = db_->acquire();
    // A placeholder cannot stand for a table name, so the name is joined into the statement; pass
    // only literals from the tests.
    return c->query("SELECT COUNT(*) FROM " + table).at(0).getInt(0);
  }

  // Row counts of every table a request could change.
  std::vector<int64_t> snapshot() {
    std::vector<int64_t> v;
    for (const char* t : {"players", "identities", "accounts", "account_tokens", "ledger", "sessions", "news"})
      v.push_back(count(t));
    // Counts alone would miss an update in place, so four figures per player follow them, in id
    // order to make two snapshots comparable with ==. One player gives 7 + 4 = 11 values. A
    // session's last-seen time is left out, so merely touching a session does not count as a
    // change.
    auto c = db_->acquire();
    for (const Row& r : c->query("SELECT coins, gems, level, exp FROM players ORDER BY id"))
      for (size_t i = 0; i < 4; ++i) v.push_back(r.getInt(i));
    return v;
  }

  // Builds the test-only grant, whose payload is coins, gems and experience in that order. Amounts
  // may be negative, which the refusal test uses to ask for more than the balance holds.
  Bytes grant(int32_t player, int32_t coins, int32_t gems, int32_t exp) {
    PayloadWriter w;
    w.putInt(coins).putInt(gems).putInt(exp);
    return encodeRequest(player, cmd::DevGrant, w.bytes());
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, GameTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(GameTest, GuestLoginAnswersRecordThenMachineList) {
  Logged l = login(gstest::guestLogin("device-1"));
  ASSERT_EQ(commands(l.replies), (std::vector<int>{101, 102}));
  EXPECT_EQ(l.token.size(), 32u);
  // Reads are positional: each call takes the next field at its own width, so the order here is
  // the record's layout. A field added or resized in the middle makes the later expectations fail
  // too.
  Reader r = payloadOf(l.replies[0]);
  EXPECT_GT(r.getInt(), 0);
  EXPECT_EQ(r.getInt(), 50000);
  EXPECT_EQ(r.getInt(), 10);
  EXPECT_EQ(r.getShort(), 1);
  EXPECT_EQ(r.getInt(), 0);
  EXPECT_EQ(r.getInt(), expNeeded(1));
  EXPECT_EQ(r.getChar(), kClassicDivisor);
  EXPECT_EQ(r.getShort(), kFourRowDivisor);
  EXPECT_EQ(r.getChar(), ladderLength(1));

  Reader m = payloadOf(l.replies[1]);
  ASSERT_EQ(m.getChar(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.getBool(), i == 0) << "machine " << i;
    EXPECT_FALSE(m.getBool());
    // A machine with nothing pending carries 7. Smaller numbers such as 2 and 4 are followed by
    // resume data, which would shift every read after this one.
    EXPECT_GE(m.getChar(), 7);
  }
  m.getShort();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(m.getBool());
  // No bonus progress on any machine: a zero total and no taken items each.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.getInt(), 0);
    EXPECT_EQ(m.getChar(), 0);
  }
  // The two checks together pin the length of the list: no read ran past its end and no byte is
  // left over.
  EXPECT_TRUE(m.ok());
  EXPECT_EQ(m.remaining(), 0u);

  // The welcome grant is on the ledger.
  auto c = db_->acquire();
  Store s(*c);
  EXPECT_EQ(s.ledgerSum(l.playerId, Currency::Coins), 50000);
  EXPECT_EQ(s.ledgerSum(l.playerId, Currency::Gems), 10);
}

// A server started with --start-level: a new player begins at that level with
// what it opens (every video machine at 30, its ladder), no level-up reward,
// and players made before keep their own level.
class StartLevelTest : public GameTest {
 protected:
  // The base settings go in first and only the start level is changed on top of them.
  void configure(Config& c) override {
    GameTest::configure(c);
    c.startLevel = 30;
  }
};
// The instantiation of GameTest does not reach a derived suite, so this one needs its own. The
// tests written for GameTest are not run again at level 30.
INSTANTIATE_TEST_SUITE_P(Backends, StartLevelTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(StartLevelTest, ANewPlayerStartsAtTheLevelWithWhatItOpens) {
  Logged l = login(gstest::guestLogin("device-30"));
  ASSERT_EQ(commands(l.replies), (std::vector<int>{101, 102}));
  Reader r = payloadOf(l.replies[0]);
  // Fields of no interest are still read, each at its right width, to reach the ones behind them.
  r.getInt();
  EXPECT_EQ(r.getInt(), 50000) << "the welcome grant only";
  r.getInt();
  EXPECT_EQ(r.getShort(), 30);
  EXPECT_EQ(r.getInt(), 0);
  EXPECT_EQ(r.getInt(), expNeeded(30));
  r.getChar();
  r.getShort();
  EXPECT_EQ(r.getChar(), ladderLength(30));
  Reader m = payloadOf(l.replies[1]);
  ASSERT_EQ(m.getChar(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(m.getBool()) << "machine " << i;
    m.getBool();
    m.getChar();
  }
  // The flag in the list only tells the client that a machine is open. Opening each one shows that
  // the server itself accepts the request at this level, with no tip in place of the reply.
  for (int i = 0; i < 4; ++i) {
    PayloadWriter w;
    w.putChar(static_cast<uint8_t>(i));
    std::vector<Bytes> rs = replies(handle(encodeRequest(l.playerId, cmd::OpenVideo, w.bytes()), l.token).body);
    EXPECT_EQ(commands(rs), (std::vector<int>{cmd::OpenVideo})) << "machine " << i;
  }
  auto c = db_->acquire();
  Store s(*c);
  // A ledger of exactly 50000 shows that no reward was booked for the levels skipped on the way to
  // 30.
  EXPECT_EQ(s.ledgerSum(l.playerId, Currency::Coins), 50000);
  EXPECT_EQ(s.loadPlayer(l.playerId)->level, 30);
}

TEST_P(GameTest, MachineListResumesStoredFeatures) {
  // The first login creates the player whose id the stored machine states need; the second one
  // below reads them back.
  Logged first = login(gstest::guestLogin("dev-resume"));
  {
    auto c = db_->acquire();
    Store s(*c);
    MachineEntry spins;
    spins.feature = 4;
    spins.freeSpinsRunning = true;
    spins.freeSpinsLeft = 5;
    inTransaction(*c, [&] {
      // The values are the machine, whether the server unlocked it, whether a feature is pending,
      // the feature number and its stored bytes. Machine 2 therefore comes back as 1, 1, 4,
      // followed by the encoded 1, 5: free spins running, five left.
      s.saveMachineState(first.playerId, {2, true, true, 4, encodeResume(spins)});
      s.saveMachineState(first.playerId, {3, false, true, 1, Bytes{0, 0, 0, 5, 9}});  // cut short
      s.saveMachineState(first.playerId, {1, false, false, 7, {}});
      s.saveMachineState(first.playerId, {1, false, true, 2, Bytes{0, 0, 0, 40, 2}});  // replaces the row
    });
  }
  Logged l = login(gstest::guestLogin("dev-resume"));
  ASSERT_EQ(commands(l.replies), (std::vector<int>{101, 102}));
  // The whole list is compared byte by byte, starting with the machine count. After the four
  // machines come a two-byte field and four flags, all zero here, then a four-byte total and a
  // one-byte item count for each machine.
  const Bytes want{0x04,
                   1, 0, 7,              // machine 0: open, nothing pending
                   0, 1, 2, 0, 0, 0, 40, 2,  // machine 1: feature 2, total 40, choice 2
                   1, 1, 4, 1, 5,        // machine 2: unlocked by the server, free spins running, 5 left
                   0, 0, 7,              // machine 3: the unreadable state is not sent
                   0, 0, 0, 0, 0, 0,
                   // The bonus progress: machine 1's total from its block (stored before the progress).
                   0, 0, 0, 0, 0,  0, 0, 0, 40, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0};
  // The first four bytes of a reply are its length and command, so the payload starts at offset 4.
  // Comparing as hex makes a mismatch readable in the test output.
  EXPECT_EQ(toHex(Bytes(l.replies[1].begin() + 4, l.replies[1].end())), toHex(want));
}

TEST_P(GameTest, SameDeviceFindsTheSamePlayerAndStoresTheAppendix) {
  Logged a = login(gstest::guestLogin("device-2"));
  Logged b = login(gstest::guestLogin("device-2"));
  Logged other = login(gstest::guestLogin("device-3"));
  EXPECT_EQ(a.playerId, b.playerId);
  EXPECT_NE(a.playerId, other.playerId);
  // Each login opens a session of its own, even for a known device, while the player stays the
  // same: three logins give three tokens but two players.
  EXPECT_NE(a.token, b.token);
  EXPECT_EQ(count("players"), 2);
  auto c = db_->acquire();
  // Sessions are looked up by the hash of their token, so the raw token has to be hashed before
  // the query.
  auto app = Store(*c).sessionAppendix(hashToken(b.token));
  ASSERT_TRUE(app);
  EXPECT_EQ(app->platform, 2);
  EXPECT_EQ(app->clientVersion, "1.6.0");
  EXPECT_EQ(app->deviceInfo, "Pixel 7|android 14");
  // Only the hash of a session token is kept.
  EXPECT_EQ(c->query("SELECT COUNT(*) FROM sessions WHERE token_hash = ?", {b.token}).at(0).getInt(0), 0);
}

TEST_P(GameTest, SocialLoginIsKeyedBySocialIdAndFeedsFriendLists) {
  Logged alice = login(gstest::socialLogin("dev-a", "fb-100", "http://pic/a.jpg", "Alice", "a@x.io"));
  // The same social id from another device, with a new name and picture. It must find the same
  // player and replace the stored profile, which the friend list below then shows.
  Logged again = login(gstest::socialLogin("dev-other", "fb-100", "http://pic/a2.jpg", "Alice B", "a@x.io"));
  ASSERT_EQ(commands(alice.replies), (std::vector<int>{101, 102}));
  EXPECT_EQ(alice.playerId, again.playerId);
  Logged bob = login(gstest::socialLogin("dev-b", "fb-200", "", "Bob", ""));

  // Bob asks for his friends: Alice plays, "fb-999" does not.
  PayloadWriter w;
  // The request holds a count and then an id and a name for each friend.
  w.putInt(2).putString("fb-100").putString("Alice").putString("fb-999").putString("Nobody");
  auto rs = replies(call(encodeRequest(bob.playerId, cmd::Friends, w.bytes()), bob.token).body);
  // The VIP table and dot and the activities follow the friends after a login.
  ASSERT_EQ(commands(rs), (std::vector<int>{601, 501, 506, 113, 110}));
  Reader r = payloadOf(rs[0]);
  // Two friends were asked for and one comes back, because an id without a player is left out of
  // the answer.
  ASSERT_EQ(r.getInt(), 1);
  EXPECT_EQ(r.getShort(), 1);  // her level
  // Picture and name come from the profile of her latest login, not from the request, which still
  // called her "Alice".
  EXPECT_EQ(r.getString(), "http://pic/a2.jpg");
  EXPECT_EQ(r.getString(), "Alice B");
  EXPECT_EQ(r.getString(), "fb-100");
  EXPECT_EQ(r.remaining(), 0u);

  // A guest asks with an empty list.
  Logged guest = login(gstest::guestLogin("dev-g"));
  PayloadWriter none;
  none.putInt(0);
  rs = replies(call(encodeRequest(guest.playerId, cmd::Friends, none.bytes()), guest.token).body);
  ASSERT_EQ(commands(rs), (std::vector<int>{601, 501, 506, 113, 110}));
  EXPECT_EQ(payloadOf(rs[0]).getInt(), 0);
}

TEST_P(GameTest, AccountSignUpLoginAndResultCodes) {
  Logged guest = login(gstest::guestLogin("dev-acc"));
  // Sends an account request and returns its result code, or -1 when nothing came back. The
  // account id follows the code only on success, so it is read only then. A lambda that returns a
  // value cannot use ASSERT macros, hence the EXPECT and the early return.
  auto result = [&](const Bytes& req, std::string* id = nullptr, const std::string& token = "") {
    auto rs = replies(call(req, token).body);
    EXPECT_EQ(rs.size(), 1u);
    if (rs.empty()) return -1;
    Reader r = payloadOf(rs[0]);
    int32_t code = r.getInt();
    if (code == 0 && id) *id = r.getString();
    return static_cast<int>(code);
  };
  std::string id1, id2;
  // Signing up with the guest's own player id and token ties the new account to that player, which
  // the two account logins further down rely on.
  EXPECT_EQ(result(gstest::signUp("Sam@Example.com", "secret-1", "dev-acc", guest.playerId), &id1, guest.token),
            account::Ok);
  struct Case {
    const char* name;
    Bytes req;
    int code;
  };
  // A wrong password and an unknown e-mail share one code, so the answer does not reveal whether
  // an address is registered. The first case also shows that addresses are compared without regard
  // to case.
  const Case cases[] = {
      {"same e-mail again, any case", gstest::signUp("sam@example.COM", "other-pw", "dev-x"), account::EmailTaken},
      {"malformed e-mail", gstest::signUp("not-an-email", "secret-1", "dev-x"), account::InvalidInput},
      {"short password", gstest::signUp("new@example.com", "12345", "dev-x"), account::InvalidInput},
      {"wrong password", gstest::accountSignIn("sam@example.com", "secret-2"), account::WrongCredentials},
      {"unknown e-mail", gstest::accountSignIn("nobody@example.com", "secret-1"), account::WrongCredentials},
  };
  for (const Case& c : cases) EXPECT_EQ(result(c.req), c.code) << c.name;
  EXPECT_EQ(result(gstest::accountSignIn("sam@example.com", "secret-1"), &id2), account::Ok);
  EXPECT_EQ(id1.size(), 32u);
  // Each successful sign-up or sign-in hands out a new account id, and the earlier one stays
  // valid: both are used to log in below.
  EXPECT_NE(id1, id2);

  // The password is kept only as an argon2id hash.
  {
    auto c = db_->acquire();
    std::string stored = c->query("SELECT password_hash FROM accounts").at(0).getText(0);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(stored.find("secret-1"), std::string::npos);
  }

  // Either account id logs into the guest's player, who signed up from their own session.
  Logged byFirst = login(gstest::accountLogin("dev-acc", id1));
  // The account id decides which player is found; the device it comes from does not matter.
  Logged bySecond = login(gstest::accountLogin("another-device", id2));
  ASSERT_EQ(commands(byFirst.replies), (std::vector<int>{101, 102}));
  EXPECT_EQ(byFirst.playerId, guest.playerId);
  EXPECT_EQ(bySecond.playerId, guest.playerId);

  // A made-up or empty account id is refused with a tip, and creates nothing.
  auto before = snapshot();
  // One id of the wrong length, one of the right length that was never handed out, and an empty
  // one. The snapshot taken before shows that none of them made a player for the new device.
  for (const std::string& forged : {std::string("1"), std::string(32, '0'), std::string()}) {
    auto rs = replies(call(gstest::accountLogin("dev-z", forged)).body);
    EXPECT_EQ(commands(rs), (std::vector<int>{307})) << forged;
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_P(GameTest, RequestsNeedTheSessionOfTheirPlayer) {
  Logged a = login(gstest::guestLogin("dev-s1"));
  Logged b = login(gstest::guestLogin("dev-s2"));
  struct Case {
    const char* name;
    int32_t player;
    std::string token;
  };
  const Case cases[] = {
      {"no cookie", a.playerId, ""},
      {"someone else's cookie", a.playerId, b.token},
      {"made-up cookie", a.playerId, std::string(32, 'f')},
      {"player id 0", 0, a.token},
      {"player that does not exist", 999999, a.token},
  };
  // Taken after both logins, so the sessions and players they made are part of the baseline.
  auto before = snapshot();
  for (const Case& c : cases) {
    // Each bad pairing is tried with a request that changes nothing and with one that would add
    // 1000 coins. Both must get 105, so the session is checked whatever the command.
    auto rs = replies(call(gstest::bare(c.player, cmd::Heartbeat), c.token).body);
    EXPECT_EQ(commands(rs), (std::vector<int>{105})) << c.name;
    rs = replies(call(grant(c.player, 1000, 0, 0), c.token).body);
    EXPECT_EQ(commands(rs), (std::vector<int>{105})) << c.name;
  }
  EXPECT_EQ(snapshot(), before);
  // The right pair still works after all the refusals, so they did not end the real session. A
  // heartbeat with nothing queued has an empty answer.
  EXPECT_EQ(commands(replies(call(gstest::bare(a.playerId, cmd::Heartbeat), a.token).body)), std::vector<int>{});
}

TEST_P(GameTest, IdleSessionsExpire) {
  // The service is made again so that it runs with the new limit, and this has to happen before
  // the login.
  config_.sessionIdleSeconds = 60;
  makeService();
  Logged a = login(gstest::guestLogin("dev-idle"));
  {
    auto c = db_->acquire();
    // Moves the session 61 seconds into the past instead of waiting, just beyond the limit of 60.
    c->exec("UPDATE sessions SET last_seen = last_seen - 61");
  }
  EXPECT_EQ(commands(replies(call(gstest::bare(a.playerId, cmd::Heartbeat), a.token).body)), std::vector<int>{105});
  // The refused request also removed the expired row; it does not stay behind until some later
  // cleanup.
  EXPECT_EQ(count("sessions"), 0);
  // A new login works again.
  Logged again = login(gstest::guestLogin("dev-idle"));
  EXPECT_EQ(commands(replies(call(gstest::bare(again.playerId, cmd::Heartbeat), again.token).body)), std::vector<int>{});
}

TEST_P(GameTest, MalformedRequestsAreRefusedWithoutAnyChange) {
  Logged a = login(gstest::guestLogin("dev-m"));
  auto before = snapshot();
  Bytes truncatedLogin = gstest::guestLogin("dev-new");
  // Three bytes are cut off and the length field is then written anew, high byte first, counting
  // what follows its own two bytes. A request cut to 60 bytes would carry 0, 58. The framing is
  // thus correct and only the reading of the fields can fail.
  truncatedLogin.resize(truncatedLogin.size() - 3);
  truncatedLogin[0] = static_cast<uint8_t>((truncatedLogin.size() - 2) >> 8);
  truncatedLogin[1] = static_cast<uint8_t>(truncatedLogin.size() - 2);
  Bytes wrongLength = gstest::guestLogin("dev-new");
  // The opposite case: the fields are complete and only the length field is wrong.
  wrongLength[1] = static_cast<uint8_t>(wrongLength[1] + 1);
  PayloadWriter badKind;
  // The appendix is added so that the unknown type 9 is the one thing wrong with this login.
  badKind.putChar(9).putString("dev-new");
  gstest::putAppendix(badKind);
  PayloadWriter shortGrant;
  shortGrant.putInt(1000).putInt(0);
  PayloadWriter hugeFriends;
  // Announces a million friends and sends none, so the count must be checked against the bytes
  // present before it is relied on.
  hugeFriends.putInt(1000000);
  PayloadWriter brokenFriends;
  brokenFriends.putInt(1).putString("fb-1");
  const std::pair<const char*, Bytes> cases[] = {
      {"seven bytes", Bytes{0x00, 0x05, 0, 0, 0, 0, 0}},
      {"length field off by one", wrongLength},
      {"login fields past the end", truncatedLogin},
      {"unknown login type", encodeRequest(0, cmd::Login, badKind.bytes())},
      {"unknown command", encodeRequest(a.playerId, 4242, {})},
      {"sign-up without fields", encodeRequest(0, cmd::SignUp, {0x00, 0x10})},
      {"grant missing a field", encodeRequest(a.playerId, cmd::DevGrant, shortGrant.bytes())},
      {"friend count beyond the body", encodeRequest(a.playerId, cmd::Friends, hugeFriends.bytes())},
      {"friend entry cut short", encodeRequest(a.playerId, cmd::Friends, brokenFriends.bytes())},
      {"over 1024 bytes", encodeRequest(a.playerId, cmd::Heartbeat, Bytes(1100, 0))},
  };
  for (const auto& c : cases) {
    // Every case carries a valid token, so a 308 here comes from the form of the request and not
    // from a missing session, which would give 105.
    GameAnswer ans = call(c.second, a.token);
    auto rs = replies(ans.body);
    ASSERT_EQ(commands(rs), (std::vector<int>{308})) << c.first;
    EXPECT_FALSE(payloadOf(rs[0]).getString().empty()) << c.first;
    // A malformed login must not hand out a session either.
    EXPECT_TRUE(ans.newSessionToken.empty());
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_P(GameTest, DevCommandNeedsDevMode) {
  // The fixture's other tests use the grant, so dev mode is switched off here and the service made
  // again before the login.
  config_.dev = false;
  makeService();
  Logged a = login(gstest::guestLogin("dev-nodev"));
  auto before = snapshot();
  EXPECT_EQ(commands(replies(call(grant(a.playerId, 1000, 0, 0), a.token).body)), std::vector<int>{308});
  // Every test-only row is unknown without --dev, whatever its fields.
  for (const CommandRow& row : commandTable()) {
    if (row.gate != Gate::Dev) continue;
    // Sent without any payload: the gate has to answer before the fields are read, in the same way
    // as for an unknown command.
    EXPECT_EQ(commands(replies(call(gstest::bare(a.playerId, row.command), a.token).body)), std::vector<int>{308})
        << row.command;
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_P(GameTest, FeaturesNotBuiltYetAnswerATipAndChangeNothing) {
  Logged a = login(gstest::guestLogin("dev-later"));
  auto before = snapshot();
  size_t seen = 0;
  for (const CommandRow& row : commandTable()) {
    // Unbuilt features are recognised by their shared handler, so a row leaves this test by itself
    // once it gets a handler of its own.
    if (row.session != later::notAvailable) continue;
    ++seen;
    auto rs = replies(call(gstest::bare(a.playerId, row.command), a.token).body);
    ASSERT_EQ(commands(rs), std::vector<int>{307}) << row.command << " (" << row.feature << ")";
    EXPECT_EQ(payloadOf(rs[0]).getString(), "This is not available yet") << row.command;
  }
  // Without this the loop could match no row and the test would pass having checked nothing. It
  // fails once the last such row has a real handler.
  EXPECT_GT(seen, 0u);
  EXPECT_EQ(snapshot(), before);
}

TEST_P(GameTest, BalancesAndProgressGoOutAfterTheChange) {
  Logged a = login(gstest::guestLogin("dev-g1"));
  auto rs = replies(call(grant(a.playerId, 1234, 5, 0), a.token).body);
  ASSERT_EQ(commands(rs), (std::vector<int>{201, 202}));
  // The replies carry new balances, not amounts: 50000 + 1234 coins and 10 + 5 gems.
  EXPECT_EQ(payloadOf(rs[0]).getInt(), 51234);
  EXPECT_EQ(payloadOf(rs[1]).getInt(), 15);

  // Experience within the level: 203 without a reward.
  rs = replies(call(grant(a.playerId, 0, 0, 400), a.token).body);
  ASSERT_EQ(commands(rs), (std::vector<int>{203}));
  // 4 bytes of length and command, 2 of level, 4 of experience and 4 of experience needed. A
  // reward would add four more and make it 18.
  EXPECT_EQ(rs[0].size(), 14u);

  // Enough for level 4: 203 with the summed reward, the credited balance, the longer ladder.
  rs = replies(call(grant(a.playerId, 0, 0, 1000 + 2000 + 3000 - 400), a.token).body);
  ASSERT_EQ(commands(rs), (std::vector<int>{203, 201, 204}));
  Reader lv = payloadOf(rs[0]);
  EXPECT_EQ(lv.getShort(), 4);
  EXPECT_EQ(lv.getInt(), 0);
  EXPECT_EQ(lv.getInt(), expNeeded(4));
  // Three levels gained in one grant are paid as one sum, 15000, which brings the coins from 51234
  // to 66234.
  EXPECT_EQ(lv.getInt(), 2500 + 5000 + 7500);
  EXPECT_EQ(payloadOf(rs[1]).getInt(), 51234 + 15000);
  EXPECT_EQ(payloadOf(rs[2]).getChar(), ladderLength(4));

  // A refused change (would go negative) answers a tip and changes nothing.
  auto before = snapshot();
  rs = replies(call(grant(a.playerId, -100000000, 0, 0), a.token).body);
  EXPECT_EQ(commands(rs), (std::vector<int>{307}));
  EXPECT_EQ(snapshot(), before);

  // The feature-balance request answers the balance; every balance equals its ledger.
  rs = replies(call(gstest::bare(a.playerId, cmd::FeatureBalance), a.token).body);
  ASSERT_EQ(commands(rs), (std::vector<int>{201}));
  EXPECT_EQ(payloadOf(rs[0]).getInt(), 66234);
  auto c = db_->acquire();
  Store s(*c);
  auto p = s.loadPlayer(a.playerId);
  // Compared after grants, a level-up reward and a refusal, so a balance change without its ledger
  // row would show here.
  EXPECT_EQ(p->coins, s.ledgerSum(a.playerId, Currency::Coins));
  EXPECT_EQ(p->gems, s.ledgerSum(a.playerId, Currency::Gems));
  EXPECT_EQ(p->level, 4);
}

TEST_P(GameTest, LevelStopsAtTheCapAndNeverGoesDown) {
  Logged a = login(gstest::guestLogin("dev-cap"));
  // Far more than all levels together need; the surplus must not carry the level past the cap.
  auto rs = replies(call(grant(a.playerId, 0, 0, 100000000), a.token).body);
  ASSERT_FALSE(rs.empty());
  ASSERT_EQ(replyCommand(rs[0]), 203);
  EXPECT_EQ(payloadOf(rs[0]).getShort(), kMaxLevel);
  rs = replies(call(grant(a.playerId, 0, 0, 100000000), a.token).body);
  ASSERT_EQ(commands(rs), (std::vector<int>{203}));  // no reward field: the level did not rise
  Reader r = payloadOf(rs[0]);
  EXPECT_EQ(r.getShort(), kMaxLevel);
  r.getInt();
  // The client divides by this number, so it must stay above zero at the cap as well, where there
  // is no next level to reach.
  EXPECT_GT(r.getInt(), 0);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST_P(GameTest, HousekeepingRequestsAreAnswered) {
  Logged a = login(gstest::guestLogin("dev-h"));
  struct Case {
    int16_t command;
    std::vector<int> replies;
  };
  // An empty list stands for an answer without any reply, which is a valid result for requests
  // that only report something.
  const Case cases[] = {
      {cmd::Heartbeat, {}},         {cmd::Foreground, {}},          {cmd::ActivityList, {113, 110}},
      {cmd::LobbyJackpots, {1003}}, {cmd::ClassicJackpots, {1004}}, {cmd::SocialConnected, {}},
      {12, {307}},  // known to the client, not served yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(commands(replies(call(gstest::bare(a.playerId, c.command), a.token).body)), c.replies) << c.command;
  auto rs = replies(call(gstest::bare(a.playerId, cmd::ActivityList), a.token).body);
  EXPECT_EQ(payloadOf(rs[0]).getShort(), 0);
  rs = replies(call(gstest::bare(a.playerId, cmd::LobbyJackpots), a.token).body);
  EXPECT_EQ(payloadOf(rs[0]).getChar(), 4);
}

TEST_P(GameTest, NewsLargerThanOneBatchArrivesInOrderAcrossAnswers) {
  Logged a = login(gstest::guestLogin("dev-news"));
  // Each tip is 4 bytes of header, 2 of string length and 98 of text. Numbering from 100 keeps the
  // first four characters, "n100" to "n139", equally wide, so they identify a tip after the
  // padding is cut off.
  const int total = 40;
  for (int i = 0; i < total; ++i)  // 40 × 104 bytes: about four answers' worth
    game_->pushNews(a.playerId, ReplyWriter(cmd::Tip).putString("n" + std::to_string(100 + i) + std::string(94, '.')).finish());
  std::vector<std::string> seen;
  int answers = 0;
  // The limit of 20 ends the loop even if the queue never drains; normally the first empty answer
  // does.
  while (answers < 20) {
    GameAnswer ans = call(gstest::bare(a.playerId, cmd::Heartbeat), a.token);
    ++answers;
    EXPECT_LE(ans.body.size(), 1024u);
    auto rs = replies(ans.body);
    if (rs.empty()) break;
    for (const Bytes& r : rs) seen.push_back(payloadOf(r).getString().substr(0, 4));
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(total));
  for (int i = 0; i < total; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], "n" + std::to_string(100 + i));
  EXPECT_GE(answers, 5);  // four with news, one empty
  // News is deleted once it has been handed out, so nothing is sent twice.
  EXPECT_EQ(count("news"), 0);
}

TEST_P(GameTest, TheAnswerGoesAheadOfQueuedNews) {
  Logged a = login(gstest::guestLogin("dev-order"));
  for (int i = 0; i < 12; ++i)
    game_->pushNews(a.playerId, ReplyWriter(cmd::Tip).putString(std::string(96, 'a' + i)).finish());
  // The grant's 201 leads its own answer; the twelve tips follow in order.
  auto rs = replies(call(grant(a.playerId, 7, 0, 0), a.token).body);
  // The 201 takes 8 bytes and each tip 102 (4 of header, 2 of length, 96 of text). Nine tips make
  // 8 + 918 = 926 bytes; a tenth would make 1028 and pass the limit of 1024.
  ASSERT_EQ(rs.size(), 10u);
  std::vector<Bytes> all = rs;
  while (!rs.empty()) {
    rs = replies(call(gstest::bare(a.playerId, cmd::Heartbeat), a.token).body);
    all.insert(all.end(), rs.begin(), rs.end());
  }
  ASSERT_EQ(all.size(), 13u);
  EXPECT_EQ(commands(all)[0], 201);
  // Index 0 is the 201, so the tip at index i carries the letter i - 1 places after 'a'.
  for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(payloadOf(all[i]).getString()[0], 'a' + static_cast<int>(i) - 1);
}

TEST_P(GameTest, LoginAnswerPutsRecordAndListBeforeQueuedNews) {
  Logged a = login(gstest::guestLogin("dev-relog"));
  // A balance that differs from the real one, so sending it after the record would leave the
  // client showing 1 coin. The tip queued with it has to survive.
  game_->pushNews(a.playerId, buildCoins(1));
  game_->pushNews(a.playerId, buildText(cmd::Tip, "hello"));
  // The record carries the balance: the queued 201 is stale and goes.
  Logged b = login(gstest::guestLogin("dev-relog"));
  EXPECT_EQ(commands(b.replies), (std::vector<int>{101, 102, 307}));
}

TEST_P(GameTest, MaintenanceSendsSessionsBackAndRefusesLogins) {
  Logged a = login(gstest::guestLogin("dev-maint"));
  game_->setMaintenance(true);
  // A running session gets 105, the same reply as one that is not valid, while a new login gets a
  // tip. Both end when the switch is turned back, without making the service again.
  EXPECT_EQ(commands(replies(call(gstest::bare(a.playerId, cmd::Heartbeat), a.token).body)), std::vector<int>{105});
  EXPECT_EQ(commands(replies(call(gstest::guestLogin("dev-maint")).body)), std::vector<int>{307});
  game_->setMaintenance(false);
  EXPECT_EQ(commands(login(gstest::guestLogin("dev-maint")).replies), (std::vector<int>{101, 102}));
}

TEST_P(GameTest, RefusalsAreLoggedWithoutSecrets) {
  std::vector<std::string> lines;
  // Set before the login so that its log lines are searched too. The sink holds a reference to a
  // local vector and must be taken out again before the test returns.
  setLogSink([&](LogLevel, const std::string& s) { lines.push_back(s); });
  Logged a = login(gstest::guestLogin("very-secret-device-id"));
  call(gstest::signUp("who@example.com", "hunter22-password", "very-secret-device-id"));
  // A token of the right length that belongs to no session provokes the refusal looked for below.
  call(gstest::bare(a.playerId, cmd::Heartbeat), std::string(32, 'e'));
  setLogSink({});
  // The searches for secrets would also pass on an empty log, so at least one refusal must have
  // been written.
  bool refusalLogged = false;
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find("very-secret-device-id"), std::string::npos) << l;
    EXPECT_EQ(l.find("hunter22"), std::string::npos) << l;
    EXPECT_EQ(l.find(a.token), std::string::npos) << l;
    if (l.find("refused") != std::string::npos) refusalLogged = true;
  }
  EXPECT_TRUE(refusalLogged);
}

// Plays a client's part through a whole progression and checks every reply
// against what the client can take: batch framing, 203 reward presence,
// experience divisor, ladder size and growth, balances within 32 bits.
TEST_P(GameTest, EveryReplyOfAWholeProgressionFitsTheClient) {
  Logged a = login(gstest::guestLogin("dev-limits"));
  Reader rec = payloadOf(a.replies[0]);
  rec.getInt();
  rec.getInt();
  rec.getInt();
  // The level and ladder size from the login record are the client's starting point; the loop
  // updates them as replies arrive, as a client would.
  int clientLevel = rec.getShort();
  rec.getInt();
  rec.getInt();
  rec.getChar();
  rec.getShort();
  size_t clientLadder = rec.getChar();
  int steps = 0;
  // The steps grow from a grant within one level to one that runs into the cap. 500 stays in level
  // 1, 700 more makes 1200 and leaves 200 in level 2, and 1800 then completes the 2000 that level
  // needs.
  for (int32_t exp : {500, 700, 1800, 4000, 9000, 20000, 50000, 120000, 400000, 2000000, 5000000, 900000000}) {
    GameAnswer ans = call(grant(a.playerId, 0, 0, exp), a.token);
    ASSERT_LE(ans.body.size(), 1024u);
    for (const Bytes& r : replies(ans.body)) {
      ++steps;
      Reader p = payloadOf(r);
      switch (replyCommand(r)) {
        case 203: {
          int level = p.getShort();
          p.getInt();
          EXPECT_GT(p.getInt(), 0) << "experience needed is a divisor";
          EXPECT_GE(level, clientLevel) << "levels never go down";
          EXPECT_LE(level, 39) << "a fifth video machine would be looked up";
          // The reward field is there only when the level rose, so a client decides by comparing
          // levels whether to read it. Reading it regardless would run past the end of the reply.
          if (level > clientLevel) {
            EXPECT_GT(p.getInt(), 0) << "reward present when the level rose";
            clientLevel = level;
          }
          EXPECT_TRUE(p.ok());
          EXPECT_EQ(p.remaining(), 0u) << "reward present only when the level rose";
          break;
        }
        // A count and then that many bets. Starting from 0, each must be larger than the one
        // before, which rules out zero, negative and repeated bets.
        case 204: {
          size_t n = p.getChar();
          EXPECT_GE(n, 1u);
          EXPECT_LE(n, 11u);
          EXPECT_GE(n, clientLadder) << "the ladder never shrinks";
          clientLadder = n;
          int32_t prev = 0;
          for (size_t i = 0; i < n; ++i) {
            int32_t b = p.getInt();
            EXPECT_GT(b, prev);
            prev = b;
          }
          EXPECT_EQ(p.remaining(), 0u);
          break;
        }
        case 201:
          // The balance is sent as a signed 32-bit number, so one that had overflowed could show
          // up here as negative.
          EXPECT_GE(p.getInt(), 0);
          EXPECT_EQ(p.remaining(), 0u);
          break;
        default:
          // The grants contain experience only, so a gem balance or a refusal among the replies is
          // an error.
          ADD_FAILURE() << "unexpected reply " << replyCommand(r);
      }
    }
  }
  EXPECT_EQ(clientLevel, kMaxLevel);
  EXPECT_EQ(clientLadder, 11u);
  // There are twelve grants, so more than twelve replies means that some brought more than the 203
  // alone, and that the checks in the loop really ran.
  EXPECT_GT(steps, 12);
}
