// Mail on the server: listing, reading, collecting gifts once, and only ever
// the player's own mail; on both backends.
#include <gtest/gtest.h>

#include <thread>

#include "server/Game.h"
#include "server/Mail.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;
using gstest::replies;

namespace {

using Player = gstest::Session;

// One mail as decoded from a 620 or 623 reply, with the fields in wire order. The id has 32 bits
// here although sendMail returns 64, so the tests cast ids down when they send one.
struct WireMail {
  int32_t id = 0;
  int64_t sent = 0;
  bool read = false, received = false;
  std::string title, content;
  int32_t gold = 0, gems = 0;
};

// Decodes a 620 list or a 623 in the same way, since both carry a count and then that many
// records. The order of the reads is the wire layout: swapping two of them misreads everything
// after.
std::vector<WireMail> readMailList(const Bytes& reply) {
  Reader r = payloadOf(reply);
  std::vector<WireMail> out;
  int n = r.getChar();
  for (int i = 0; i < n; ++i) {
    WireMail m;
    m.id = r.getInt();
    m.sent = r.getLong();
    m.read = r.getBool();
    m.received = r.getBool();
    m.title = r.getString();
    m.content = r.getString();
    m.gold = r.getInt();
    m.gems = r.getInt();
    out.push_back(m);
  }
  // The payload must be used up exactly. A field added to or dropped from the server's record
  // fails here instead of showing up as odd values in a test.
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
  return out;
}

// The body of a read or collect request is the mail id alone. Whose box is meant comes from the
// player and the session, never from this body.
Bytes mailRequest(int32_t player, int16_t command, int32_t mailId) {
  PayloadWriter w;
  w.putInt(mailId);
  return encodeRequest(player, command, w.bytes());
}

}  // namespace

class MailTest : public gstest::ServiceTest {
 protected:
  // The token is passed apart from the request so that a test with two players can choose whose
  // session speaks.
  std::vector<Bytes> call(const Bytes& req, const std::string& token) { return replies(handle(req, token).body); }

  // Signing in again with the same device name reaches the same player's box, which is how tests
  // see the list a login sends. The login's replies go to answer when it is given.
  Player login(const std::string& device, std::vector<Bytes>* answer = nullptr) { return guest(device, answer); }

  // Balances, ledger length and the mail rows: everything a mail request may change.
  std::vector<int64_t> state(int64_t player) {
    // The player must exist, as the loaded record is used without a check.
    auto c = db_->acquire();
    Store s(*c);
    auto p = s.loadPlayer(player);
    std::vector<int64_t> v{p->coins, p->gems, s.ledgerRows(player)};
    // The query has no player filter, so a change to anyone's mail shows in the result. The fixed
    // order lets two snapshots be compared as plain vectors.
    for (const Row& r : c->query("SELECT id, is_read, received FROM mail ORDER BY id"))
      for (size_t i = 0; i < 3; ++i) v.push_back(r.getInt(i));
    return v;
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, MailTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(MailTest, NewMailArrivesAsNewsAndTheNextLoginListsTheBox) {
  Player a = login("mail-list");
  int64_t first = game_->sendMail(a.id, "Welcome", "A gift to start", 1000, 0);
  int64_t second = game_->sendMail(a.id, "Plain note", "No gift here", 0, 0);

  // The second mail found the first still queued: one list of both replaces it.
  auto rs = call(gstest::bare(a.id, cmd::Heartbeat), a.token);
  ASSERT_EQ(commands(rs), (std::vector<int>{620}));
  auto both = readMailList(rs[0]);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].id, second);
  std::vector<WireMail> one{both[1]};
  EXPECT_EQ(one[0].id, first);
  EXPECT_EQ(one[0].title, "Welcome");
  EXPECT_EQ(one[0].content, "A gift to start");
  EXPECT_EQ(one[0].gold, 1000);
  EXPECT_FALSE(one[0].read);
  EXPECT_FALSE(one[0].received);
  // Milliseconds since 1970, not seconds.
  EXPECT_GT(one[0].sent, int64_t{1600000000} * 1000);

  std::vector<Bytes> answer;
  // The heartbeat above already delivered both mails, yet they are listed again: delivery does not
  // take a mail out of the box.
  login("mail-list", &answer);
  ASSERT_EQ(commands(answer), (std::vector<int>{101, 102, 620}));
  auto list = readMailList(answer[2]);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, second);   // newest first
  EXPECT_EQ(list[1].id, first);
}

TEST_P(MailTest, AnEmptyBoxAddsNothingToTheLogin) {
  std::vector<Bytes> answer;
  login("mail-empty", &answer);
  // buildMailReplies makes a 620 even for no mails, so an empty box must be left out of the login
  // answer before it gets there.
  EXPECT_EQ(commands(answer), (std::vector<int>{101, 102}));
}

TEST_P(MailTest, ALongBoxGoesOutAsOneListThenContinuationsAcrossAnswers) {
  Player a = login("mail-long");
  // With 26 fixed bytes and a title of 6, one mail takes 732 bytes. Two would need 1464, over the
  // 1017 that fit, so every reply here carries a single mail.
  std::string body(700, 'x');
  for (int i = 0; i < 25; ++i) game_->sendMail(a.id, "Note " + std::to_string(i), body, 0, 0);
  // Drop the 623 news the mails produced.
  for (int i = 0; i < 30 && !call(gstest::bare(a.id, cmd::Heartbeat), a.token).empty(); ++i) {
  }

  std::vector<Bytes> answer;
  Player again = login("mail-long", &answer);
  std::vector<Bytes> all = answer;
  // The login answer holds just the start of the list and heartbeats fetch the rest until one
  // comes back empty. The bound of 40 ends the test if the queue never drains.
  for (int i = 0; i < 40; ++i) {
    auto rs = call(gstest::bare(again.id, cmd::Heartbeat), again.token);
    if (rs.empty()) break;
    all.insert(all.end(), rs.begin(), rs.end());
  }
  std::vector<int> cmds = commands(all);
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds[2], 620);
  size_t mails = 0;
  for (size_t i = 2; i < all.size(); ++i) {
    EXPECT_EQ(cmds[i], i == 2 ? 620 : 623);
    EXPECT_LE(all[i].size(), kMaxBatch - 2);
    mails += readMailList(all[i]).size();
  }
  // The list holds the newest ones the client keeps, not the whole history.
  EXPECT_EQ(mails, kMailListLimit);
}

TEST_P(MailTest, CollectingCreditsTheGiftOnceThroughTheLedger) {
  Player a = login("mail-collect");
  int64_t id = game_->sendMail(a.id, "Gift", "Coins and gems", 2500, 7);

  // This takes the queued news out first, so that the collect's answer can be compared as a whole.
  ASSERT_EQ(commands(call(gstest::bare(a.id, cmd::Heartbeat), a.token)), std::vector<int>{623});
  auto rs = call(mailRequest(a.id, cmd::MailCollect, static_cast<int32_t>(id)), a.token);
  // The confirmation, then the balances after the gift.
  ASSERT_EQ(commands(rs), (std::vector<int>{621, 201, 202}));
  EXPECT_EQ(payloadOf(rs[0]).getInt(), id);
  // The guest starts with 50000 coins and 10 gems; the gift of 2500 and 7 makes 52500 and 17.
  EXPECT_EQ(payloadOf(rs[1]).getInt(), 52500);
  EXPECT_EQ(payloadOf(rs[2]).getInt(), 17);

  {
    auto c = db_->acquire();
    Store s(*c);
    auto p = s.loadPlayer(a.id);
    EXPECT_EQ(p->coins, 52500);
    EXPECT_EQ(p->gems, 17);
    // The ledger sums to the full balance, not just to the gift, so the starting amounts have
    // ledger rows too.
    EXPECT_EQ(s.ledgerSum(a.id, Currency::Coins), 52500);
    EXPECT_EQ(s.ledgerSum(a.id, Currency::Gems), 17);
    // One row for the coins and one for the gems.
    EXPECT_EQ(c->query("SELECT COUNT(*) FROM ledger WHERE player_id = ? AND reason = 'mail gift'", {int64_t{a.id}})
                  .at(0)
                  .getInt(0),
              2);
  }

  // A second collect pays nothing and only confirms again.
  auto before = state(a.id);
  rs = call(mailRequest(a.id, cmd::MailCollect, static_cast<int32_t>(id)), a.token);
  EXPECT_EQ(commands(rs), (std::vector<int>{621}));
  EXPECT_EQ(state(a.id), before);

  // The next login lists it as collected.
  std::vector<Bytes> answer;
  login("mail-collect", &answer);
  ASSERT_EQ(commands(answer).back(), 620);
  auto list = readMailList(answer.back());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].received);
}

TEST_P(MailTest, CollectsRacingFromTwoServersPayOnce) {
  Player a = login("mail-race");
  int64_t id = game_->sendMail(a.id, "Gift", "Race me", 1000, 0);
  // The news must be gone before the race, because any reply beyond the 621 is counted as a
  // payment below.
  call(gstest::bare(a.id, cmd::Heartbeat), a.token);
  // A second service on the same database stands for a second server process:
  // only the database keeps them apart.
  GameService other(config_, *db_, metrics_);
  Bytes req = mailRequest(a.id, cmd::MailCollect, static_cast<int32_t>(id));
  // Each thread writes its own element and both are joined before the answers are read, so no lock
  // is needed.
  std::vector<Bytes> answers[2];
  std::thread t1([&] { answers[0] = replies(game_->handle(req.data(), req.size(), a.token, "127.0.0.1").body); });
  std::thread t2([&] { answers[1] = replies(other.handle(req.data(), req.size(), a.token, "127.0.0.1").body); });
  t1.join();
  t2.join();
  int paid = 0;
  for (auto& rs : answers) {
    auto cmds = commands(rs);
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0], 621);
    // The winner's answer has balances after the 621, the loser's has the 621 alone. Either thread
    // may win, so the sum is checked and not which one paid.
    paid += cmds.size() > 1;
  }
  EXPECT_EQ(paid, 1);
  auto c = db_->acquire();
  Store s(*c);
  EXPECT_EQ(s.loadPlayer(a.id)->coins, 51000);
  // The balance alone could hide a double payment: two overlapping writes of 51000 look right,
  // while two ledger rows would sum to 52000.
  EXPECT_EQ(s.ledgerSum(a.id, Currency::Coins), 51000);
}

TEST_P(MailTest, ReadingMarksOnlyThatMail) {
  Player a = login("mail-read");
  int64_t keep = game_->sendMail(a.id, "One", "first", 0, 0);
  int64_t open = game_->sendMail(a.id, "Two", "second", 0, 0);
  call(gstest::bare(a.id, cmd::Heartbeat), a.token);
  auto rs = call(mailRequest(a.id, cmd::MailRead, static_cast<int32_t>(open)), a.token);
  ASSERT_EQ(commands(rs), (std::vector<int>{622}));
  EXPECT_EQ(payloadOf(rs[0]).getInt(), open);
  auto c = db_->acquire();
  EXPECT_EQ(c->query("SELECT is_read FROM mail WHERE id = ?", {open}).at(0).getInt(0), 1);
  // The unread mail catches an update that is not limited to the one id.
  EXPECT_EQ(c->query("SELECT is_read FROM mail WHERE id = ?", {keep}).at(0).getInt(0), 0);
}

TEST_P(MailTest, RefusedMailRequestsChangeNothing) {
  Player owner = login("mail-owner");
  Player other = login("mail-other");
  int64_t gift = game_->sendMail(owner.id, "Gift", "For the owner", 5000, 5);
  int64_t note = game_->sendMail(other.id, "Note", "Nothing attached", 0, 0);
  // Both queues are emptied so that each refusal below is the whole answer.
  call(gstest::bare(owner.id, cmd::Heartbeat), owner.token);
  call(gstest::bare(other.id, cmd::Heartbeat), other.token);

  struct Case {
    const char* what;
    Bytes request;
    // 307 answers a readable request that cannot be granted, the same for a foreign mail as for an
    // id that does not exist. 308 answers a body that cannot be read.
    int reply;
  } cases[] = {
      {"collect someone else's gift", mailRequest(other.id, cmd::MailCollect, static_cast<int32_t>(gift)), 307},
      {"read someone else's mail", mailRequest(other.id, cmd::MailRead, static_cast<int32_t>(gift)), 307},
      {"collect a mail id that does not exist", mailRequest(other.id, cmd::MailCollect, 987654), 307},
      {"collect a mail without a gift", mailRequest(other.id, cmd::MailCollect, static_cast<int32_t>(note)), 307},
      {"mail id cut short", encodeRequest(other.id, cmd::MailCollect, {0, 1}), 308},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto beforeOwner = state(owner.id);
    // Both players are compared because a snapshot covers the balances of one player only.
    auto beforeOther = state(other.id);
    EXPECT_EQ(commands(call(c.request, other.token)), std::vector<int>{c.reply});
    EXPECT_EQ(state(owner.id), beforeOwner);
    EXPECT_EQ(state(other.id), beforeOther);
  }
  // The owner's own session still collects it.
  auto rs = call(mailRequest(owner.id, cmd::MailCollect, static_cast<int32_t>(gift)), owner.token);
  EXPECT_EQ(commands(rs), (std::vector<int>{621, 201, 202}));
}

TEST_P(MailTest, DevCommandPutsMailIntoTheCallersBox) {
  Player a = login("mail-dev");
  PayloadWriter w;
  // Title, content, gold and gems, with no recipient: the mail goes to the caller, and its 623
  // comes in the same answer.
  w.putString("Test gift").putString("From the test command").putInt(300).putInt(2);
  auto rs = call(encodeRequest(a.id, cmd::DevMail, w.bytes()), a.token);
  ASSERT_EQ(commands(rs), (std::vector<int>{623}));
  auto m = readMailList(rs[0]);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].gold, 300);
  EXPECT_EQ(m[0].gems, 2);

  PayloadWriter negative;
  negative.putString("Bad").putString("negative").putInt(-1).putInt(0);
  EXPECT_EQ(commands(call(encodeRequest(a.id, cmd::DevMail, negative.bytes()), a.token)), std::vector<int>{308});
}

TEST_P(MailTest, SendMailRefusesWhatCouldNotBeDelivered) {
  Player a = login("mail-bad");
  EXPECT_THROW(game_->sendMail(a.id, std::string(kMaxMailTitle + 1, 't'), "x", 0, 0), std::invalid_argument);
  EXPECT_THROW(game_->sendMail(a.id, "t", std::string(kMaxMailContent + 1, 'c'), 0, 0), std::invalid_argument);
  EXPECT_THROW(game_->sendMail(a.id, "t", "c", -5, 0), std::invalid_argument);
  // No player has this id.
  EXPECT_THROW(game_->sendMail(999999, "t", "c", 1, 0), std::invalid_argument);
  // The largest mail allowed still fits one answer on its own.
  game_->sendMail(a.id, std::string(kMaxMailTitle, 't'), std::string(kMaxMailContent, 'c'), 1, 1);
  auto rs = call(gstest::bare(a.id, cmd::Heartbeat), a.token);
  // A lone 623 also shows that the four refused calls queued nothing, since a second waiting mail
  // would have turned it into a 620 list.
  ASSERT_EQ(commands(rs), (std::vector<int>{623}));
}

TEST(MailReplies, PackingSplitsAtTheMessageLimit) {
  struct Case {
    size_t mails, contentBytes;
    std::vector<int> commands;
  } cases[] = {
      {0, 0, {620}},
      {3, 10, {620}},
      {2, 480, {620, 623}},   // two of 26 + 5 + 480 bytes do not fit 1017
      {20, 300, {620, 623, 623, 623, 623, 623, 623}},
  };
  // Worked through for 20 mails of 300 bytes: each takes 26 + 5 + 300 = 331, three make 993 and a
  // fourth would pass 1017. Six replies of three and one of two give a 620 and six 623s.
  for (const Case& c : cases) {
    std::vector<MailRecord> mails(c.mails);
    for (size_t i = 0; i < c.mails; ++i) {
      mails[i].id = static_cast<int64_t>(i + 1);
      mails[i].title = "Title";
      mails[i].content = std::string(c.contentBytes, 'c');
    }
    auto out = buildMailReplies(mails);
    SCOPED_TRACE(std::to_string(c.mails) + " x " + std::to_string(c.contentBytes));
    EXPECT_EQ(commands(out), c.commands);
    size_t n = 0;
    for (const Bytes& b : out) {
      EXPECT_LE(b.size(), kMaxBatch - 2);
      n += readMailList(b).size();
    }
    // No mail is lost or sent twice where the list is split.
    EXPECT_EQ(n, c.mails);
  }
}
