// The news queue: the request's own answer first, newer state replacing the
// queued state it supersedes, the bound; on both backends.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "server/Game.h"
#include "server/Log.h"
#include "server/Mail.h"
#include "server/Rules.h"
#include "server/News.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;
using gstest::replies;

namespace {

Bytes tip(const std::string& text) { return buildText(cmd::Tip, text); }

// The client's mailbox: 620 replaces it, 623 appends (the 20 newest kept),
// 621 marks a gift taken.
struct ClientBox {
  struct Mail {
    int64_t sent = 0;
    bool received = false;
    int count = 0;  // times the client was handed this mail since the last 620
  };
  std::map<int32_t, Mail> mails;

  void apply(const Bytes& reply) {
    int16_t c = replyCommand(reply);
    Reader r = payloadOf(reply);
    if (c == cmd::MailCollect) {
      mails[r.getInt()].received = true;
      return;
    }
    if (c != cmd::MailList && c != cmd::NewMail) return;
    if (c == cmd::MailList) mails.clear();
    int n = r.getChar();
    for (int i = 0; i < n; ++i) {
      int32_t id = r.getInt();
      Mail& m = mails[id];
      m.sent = r.getLong();
      r.getBool();
      m.received = r.getBool();
      r.getString();
      r.getString();
      r.getInt();
      r.getInt();
      ++m.count;
    }
    ASSERT_TRUE(r.ok());
    while (mails.size() > kMailListLimit) mails.erase(mails.begin());  // ids rise with time here
  }
};

}  // namespace

class NewsTest : public gstest::ServiceTest {
 protected:
  int64_t queued(int64_t player) {
    auto c = db_->acquire();
    return Store(*c).newsCount(player);
  }
  // Heartbeats until an empty answer; every reply, and how many answers had some.
  std::vector<Bytes> drain(const gstest::Session& p, int* answers = nullptr) {
    std::vector<Bytes> all;
    for (int i = 0; i < 500; ++i) {
      GameAnswer a = handle(encodeRequest(p.id, cmd::Heartbeat, {}), p.token);
      EXPECT_LE(a.body.size(), kMaxBatch);
      auto rs = replies(a.body);
      if (rs.empty()) break;
      if (answers) ++*answers;
      all.insert(all.end(), rs.begin(), rs.end());
    }
    return all;
  }
  Bytes grant(int32_t player, int32_t coins, int32_t gems, int32_t exp) {
    PayloadWriter w;
    w.putInt(coins).putInt(gems).putInt(exp);
    return encodeRequest(player, cmd::DevGrant, w.bytes());
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, NewsTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(NewsTest, ACollectedGiftIsAnsweredAtOnceAndABurstOfMailCollapsesToOneList) {
  gstest::Session a = guest("news-burst");
  const std::string body(700, 'x');  // one mail per answer
  std::vector<int64_t> ids;
  for (int i = 0; i < 190; ++i) ids.push_back(game_->sendMail(a.id, "Note " + std::to_string(i), body, 0, 0));
  int64_t gift = game_->sendMail(a.id, "Gift", "For you", 500, 2);
  ids.push_back(gift);
  // 191 mails wait as one list of the 20 newest, not as 191 messages.
  EXPECT_LE(queued(a.id), static_cast<int64_t>(kMailListLimit));

  PayloadWriter w;
  w.putInt(static_cast<int32_t>(gift));
  auto rs = call(a, cmd::MailCollect, w.bytes());
  ASSERT_GE(rs.size(), 3u);
  std::vector<int> cmds = commands(rs);
  EXPECT_EQ(std::vector<int>(cmds.begin(), cmds.begin() + 3), (std::vector<int>{621, 201, 202}));
  EXPECT_EQ(payloadOf(rs[1]).getInt(), 50500);

  // What follows is one list of the box as it is after the collect.
  int answers = 1;
  std::vector<Bytes> all = rs;
  for (const Bytes& r : drain(a, &answers)) all.push_back(r);
  EXPECT_LE(answers, static_cast<int>(kMailListLimit) + 1);
  ASSERT_GT(all.size(), 3u);
  EXPECT_EQ(replyCommand(all[3]), cmd::MailList);
  ClientBox box;
  for (const Bytes& r : all) box.apply(r);
  ASSERT_EQ(box.mails.size(), kMailListLimit);
  auto newest = ids.end() - static_cast<std::ptrdiff_t>(kMailListLimit);
  for (auto it = newest; it != ids.end(); ++it) {
    ASSERT_TRUE(box.mails.count(static_cast<int32_t>(*it))) << *it;
    EXPECT_EQ(box.mails[static_cast<int32_t>(*it)].count, 1) << *it;
  }
  EXPECT_TRUE(box.mails[static_cast<int32_t>(gift)].received);
  EXPECT_EQ(queued(a.id), 0);
}

TEST_P(NewsTest, ANewerStateReplacesTheQueuedOneAndTheRestKeepsItsOrder) {
  struct Case {
    const char* kind;
    Bytes older, newer, expected;
  };
  const Bytes levelUp = buildLevelExp(6, 10, 9000, 2500);
  const Case cases[] = {
      {"coins", buildCoins(10), buildCoins(20), buildCoins(20)},
      {"gems", buildGems(1), buildGems(2), buildGems(2)},
      {"level", buildLevelExp(5, 10, 8000, std::nullopt), buildLevelExp(5, 900, 8000, std::nullopt),
       buildLevelExp(5, 900, 8000, std::nullopt)},
      // The client has not seen the level rise: the replacing 203 carries its reward.
      {"level-up", levelUp, buildLevelExp(6, 400, 9000, std::nullopt), buildLevelExp(6, 400, 9000, 2500)},
      {"ladder", buildBetLadder({100, 200}), buildBetLadder({100, 200, 500}), buildBetLadder({100, 200, 500})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    gstest::Session a = guest(std::string("news-state-") + c.kind);
    for (const Bytes& r : {tip("one"), c.older, tip("two"), c.newer, tip("three")}) game_->pushNews(a.id, r);
    std::vector<Bytes> got = drain(a);
    EXPECT_EQ(got, (std::vector<Bytes>{tip("one"), tip("two"), c.expected, tip("three")}));
  }
}

TEST_P(NewsTest, AnAnswerReplacesTheStateItSupersedesInTheQueue) {
  gstest::Session a = guest("news-answer");
  {
    // The player reached level 2, and the 203 saying so still waits (as an
    // answer too long for one batch leaves it).
    auto c = db_->acquire();
    Store s(*c);
    auto p = s.loadPlayer(a.id);
    s.setProgress(a.id, 2, 0, p->ladder);
  }
  game_->pushNews(a.id, buildCoins(1));
  game_->pushNews(a.id, tip("later"));
  game_->pushNews(a.id, buildLevelExp(2, 0, expNeeded(2), 1000));
  // The grant answers the balance and a 203 without a level rise.
  std::vector<Bytes> rs = replies(handle(grant(a.id, 7, 0, 1), a.token).body);
  ASSERT_EQ(commands(rs), (std::vector<int>{201, 203, 307}));
  EXPECT_EQ(payloadOf(rs[0]).getInt(), 50007);
  // The queued level-up was never seen, so the answer's 203 carries its reward.
  EXPECT_EQ(rs[1].size(), kReplyHeader + 14);
  EXPECT_TRUE(drain(a).empty());
}

TEST_P(NewsTest, TheQueueIsBoundedAndDropsTheOldestPlainNews) {
  gstest::Session a = guest("news-bound");
  std::vector<std::string> lines;
  setLogSink([&](LogLevel, const std::string& s) { lines.push_back(s); });
  game_->pushNews(a.id, buildCoins(5));
  const int pushed = kNewsQueueLimit + 50;
  for (int i = 0; i < pushed; ++i) game_->pushNews(a.id, tip("n" + std::to_string(1000 + i)));
  setLogSink({});
  EXPECT_EQ(queued(a.id), kNewsQueueLimit);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("news: player") != std::string::npos && l.find("dropped the 1 oldest") != std::string::npos;
  }));

  std::vector<Bytes> got = drain(a);
  ASSERT_EQ(got.size(), static_cast<size_t>(kNewsQueueLimit));
  // The balance stays; the oldest tips went, the newest arrive in order.
  EXPECT_EQ(got[0], buildCoins(5));
  for (size_t i = 1; i < got.size(); ++i)
    EXPECT_EQ(got[i], tip("n" + std::to_string(1000 + pushed - kNewsQueueLimit + static_cast<int>(i))));
}

TEST_P(NewsTest, NewsQueuedBeforeTheUpgradeIsClassifiedByItsCommand) {
  gstest::Session a = guest("news-upgrade");
  {
    // The queue as a server before the kinds left it: no kind column.
    auto c = db_->acquire();
    c->execScript(
        "DROP INDEX news_player_kind; ALTER TABLE news DROP COLUMN kind; DROP TABLE ledger_checkpoint; "
        "DROP TABLE ledger_totals; DELETE FROM schema_migrations WHERE version = 7");
    for (const Bytes& r : {buildCoins(3), tip("kept"), buildLevelExp(1, 5, 1000, std::nullopt)})
      c->exec("INSERT INTO news (player_id, body, created_at) VALUES (?, ?, 1)", {int64_t{a.id}, toHex(r)});
  }
  game_.reset();
  db_ = Database::open(tmp_->url(), 4);
  makeService();
  {
    auto c = db_->acquire();
    std::vector<int64_t> kinds;
    for (const Row& r : c->query("SELECT kind FROM news ORDER BY id")) kinds.push_back(r.getInt(0));
    EXPECT_EQ(kinds, (std::vector<int64_t>{1, 0, 3}));
  }
  // So a newer balance still replaces the one queued before the upgrade.
  game_->pushNews(a.id, buildCoins(4));
  EXPECT_EQ(drain(a), (std::vector<Bytes>{tip("kept"), buildLevelExp(1, 5, 1000, std::nullopt), buildCoins(4)}));
}

// A queue seen empty with the session is not read again in that request,
// unless news for the player is queued meanwhile; news queued between two
// requests comes with the next one.
TEST_P(NewsTest, AQueueSeenEmptyIsReadAgainOnceNewsIsQueued) {
  gstest::Session a = guest("news-seen-empty");
  drain(a);
  {
    auto c = db_->acquire();
    Store store(*c);
    inTransaction(*c, [&] {
      const Bytes tip = buildText(cmd::Tip, "queued meanwhile");
      store.newsSeenEmpty(a.id);
      store.enqueueNews(a.id, tip, 1, 0);
      ASSERT_EQ(store.pendingNews(a.id, 10).size(), 1u) << "news queued in the same request";
      store.deleteNewsThrough(a.id, std::numeric_limits<int64_t>::max());
    });
  }
  game_->pushNews(a.id, buildText(cmd::Tip, "between requests"));
  std::vector<Bytes> rs = call(a, cmd::Heartbeat);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(replyCommand(rs[0]), cmd::Tip);
  EXPECT_TRUE(call(a, cmd::Heartbeat).empty());
  EXPECT_EQ(queued(a.id), 0);
}
