// Requests of many players committed together (SQLite group commit) and one
// transaction per request elsewhere: whatever a member of a group does, every
// request answered as done has its writes stored, and none answered with an
// error has any.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/Game.h"

#include "server/Store.h"
#include "server/slot/SpinReplies.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;

namespace {

enum class Act { Insert, Throw, BreakCommit, EndTransaction };

struct GroupCase {
  const char* name;
  Act first;   // what each request does after inserting its row
  Act second;
  Act third;
  // On SQLite, where the three share one commit: which of them end as done.
  bool sqliteDone[3];
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

const GroupCase kGroupCases[] = {
    {"AllInsert", Act::Insert, Act::Insert, Act::Insert, {true, true, true}},
    {"SecondThrows", Act::Insert, Act::Throw, Act::Insert, {true, false, true}},
    // The first runs without a savepoint of its own: its failure still leaves the others.
    {"FirstThrows", Act::Throw, Act::Insert, Act::Insert, {false, true, true}},
    // A deferred foreign key fails at COMMIT: the whole group with it.
    {"CommitFails", Act::Insert, Act::Insert, Act::BreakCommit, {false, false, false}},
};

// A throwaway database with a table of rows, one per request, and a
// deferred foreign key that only COMMIT checks.
struct GroupDb {
  explicit GroupDb(const std::string& backend) : tmp(backend), db(Database::open(tmp.url(), 3)) {
    auto c = db->acquire();
    c->execScript(
        "CREATE TABLE gc_parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE gc_rows (who INTEGER NOT NULL, parent INTEGER REFERENCES gc_parent(id) "
        "DEFERRABLE INITIALLY DEFERRED)");
  }
  bool stored(int who) {
    auto c = db->acquire();
    return c->query("SELECT COUNT(*) FROM gc_rows WHERE who = ?", {who}).at(0).getInt(0) == 1;
  }
  // Runs one request that inserts its row and then does `act`; true when it ended as done.
  bool request(int who, Act act, const std::function<void()>& holdOn = {}) {
    try {
      db->inGroup([&](Connection& c) {
        c.exec("INSERT INTO gc_rows (who) VALUES (?)", {who});
        if (holdOn) holdOn();
        if (act == Act::Throw) throw std::runtime_error("refused");
        if (act == Act::BreakCommit) c.exec("INSERT INTO gc_rows (who, parent) VALUES (?, 99)", {100 + who});
        if (act == Act::EndTransaction) {
          c.rollback();  // as SQLite does by itself after a full disk
          throw DbError("the transaction ended");
        }
      });
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // Inside a request: waits until `n` others wait to join its group (SQLite only).
  void waitForJoiners(int n) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (db->dialect() == Dialect::Sqlite && db->waitingForGroup() < n && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  gstest::TempDb tmp;
  std::unique_ptr<Database> db;
};

void waitFor(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A table of cases, each run on both backends against a GroupDb of its own.
template <typename Case>
class GroupCasesTest : public ::testing::TestWithParam<std::tuple<std::string, Case>> {
 protected:
  void SetUp() override {
    GS_SKIP_WITHOUT_BACKEND(std::get<0>(this->GetParam()));
    g_ = std::make_unique<GroupDb>(std::get<0>(this->GetParam()));
  }
  std::unique_ptr<GroupDb> g_;
};

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<std::string, Case>>& info) {
  return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
}

class GroupCommitTest : public GroupCasesTest<GroupCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, GroupCommitTest,
                         ::testing::Combine(::testing::ValuesIn(gstest::backends()), ::testing::ValuesIn(kGroupCases)),
                         caseName<GroupCase>);

TEST_P(GroupCommitTest, EveryRequestDoneIsStoredAndNoFailedOneIs) {
  const GroupCase& gc = std::get<1>(GetParam());
  const bool sqlite = g_->db->dialect() == Dialect::Sqlite;
  bool done[3] = {};
  std::atomic<bool> inside{false};
  // The first request holds the connection until the other two wait for it,
  // so on SQLite all three share its transaction.
  std::thread first([&] {
    done[0] = g_->request(1, gc.first, [&] {
      inside = true;
      g_->waitForJoiners(2);
    });
  });
  waitFor(inside);
  std::thread second([&] { done[1] = g_->request(2, gc.second); });
  std::thread third([&] { done[2] = g_->request(3, gc.third); });
  first.join();
  second.join();
  third.join();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_->stored(i + 1), done[i]) << "request " << i + 1;
  if (sqlite) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(done[i], gc.sqliteDone[i]) << "request " << i + 1;
    EXPECT_EQ(g_->db->groupFigures().first, 1u) << "one commit for the three";
  } else {
    EXPECT_EQ(done[0], gc.first == Act::Insert);
    EXPECT_EQ(done[1], gc.second == Act::Insert);
    EXPECT_EQ(done[2], gc.third == Act::Insert);
  }
}

class GroupEndTest : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Backends, GroupEndTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(GroupEndTest, ATransactionEndedMidGroupFailsEveryRequestInIt) {
  GS_SKIP_WITHOUT_BACKEND(GetParam());
  GroupDb g(GetParam());
  const bool sqlite = g.db->dialect() == Dialect::Sqlite;
  bool done[2] = {};
  std::atomic<bool> inside{false};
  std::thread first([&] {
    done[0] = g.request(1, Act::Insert, [&] {
      inside = true;
      g.waitForJoiners(1);
    });
  });
  waitFor(inside);
  std::thread second([&] { done[1] = g.request(2, Act::EndTransaction); });
  first.join();
  second.join();
  EXPECT_FALSE(done[1]);
  EXPECT_FALSE(g.stored(2));
  // On SQLite the first shared the ended transaction: answered with an error, not a false success.
  EXPECT_EQ(done[0], !sqlite);
  EXPECT_EQ(g.stored(1), done[0]);
  // The connection goes on with a new group.
  EXPECT_TRUE(g.request(4, Act::Insert));
  EXPECT_TRUE(g.stored(4));
}

// Many players spinning at once: each answer's balance is the stored one and
// every balance is the sum of its ledger rows.
class ConcurrentSpinsTest : public gstest::ServiceTest {
 protected:
  // Players with coins and classic entry 0 open.
  std::vector<gstest::Session> spinners(int n, const std::string& device) {
    std::vector<gstest::Session> players;
    for (int i = 0; i < n; ++i) {
      players.push_back(guest(device + "-" + std::to_string(i)));
      call(players.back(), cmd::DevGrant, PayloadWriter().putInt(0).putInt(0).putInt(50000).bytes());
      EXPECT_EQ(replyCommand(call(players.back(), cmd::OpenClassic, PayloadWriter().putChar(0).bytes()).at(0)),
                cmd::OpenClassic);
    }
    return players;
  }
  void expectLedgersFollow(const std::vector<gstest::Session>& players, const std::vector<int32_t>& lastCoins) {
    auto c = db_->acquire();
    Store store(*c);
    for (size_t i = 0; i < players.size(); ++i) {
      auto p = store.loadPlayer(players[i].id);
      ASSERT_TRUE(p);
      EXPECT_EQ(p->coins, lastCoins[i]) << "player " << i;
      EXPECT_EQ(store.ledgerSum(p->id, Currency::Coins), p->coins) << "player " << i;
    }
    EXPECT_TRUE(store.ledgerMismatches(10).empty());
  }
};
INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentSpinsTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(ConcurrentSpinsTest, BalancesFollowTheirLedgerAndTheLastAnswer) {
  constexpr int kPlayers = 12, kSpins = 40;
  std::vector<gstest::Session> players = spinners(kPlayers, "group");
  std::vector<int32_t> lastCoins(kPlayers, -1);
  std::atomic<int> played{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < kPlayers; ++i) {
    ts.emplace_back([&, i] {
      for (int s = 0; s < kSpins; ++s) {
        std::vector<Bytes> rs = call(players[static_cast<size_t>(i)], cmd::ClassicSpin, PayloadWriter().putInt(2500).putChar(0).bytes());
        if (rs.empty() || replyCommand(rs[0]) != cmd::ClassicSpin) continue;
        ++played;
        for (const Bytes& r : rs)
          if (replyCommand(r) == 201) lastCoins[static_cast<size_t>(i)] = gstest::payloadOf(r).getInt();
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(played.load(), kPlayers * kSpins);
  expectLedgersFollow(players, lastCoins);
}

// The same through the asynchronous path, each player sending its next spin
// when answered: on PostgreSQL they meet in groups.
TEST_P(ConcurrentSpinsTest, SpinsSentAsynchronouslyMeetInGroupsAndKeepTheirLedgers) {
  constexpr int kPlayers = 16, kSpins = 25;
  std::vector<gstest::Session> players = spinners(kPlayers, "grouped");
  std::mutex m;
  std::condition_variable cv;
  int finished = 0, played = 0;
  std::vector<int32_t> lastCoins(kPlayers, -1);
  std::vector<int> left(kPlayers, kSpins);
  std::function<void(size_t)> send = [&](size_t i) {
    const Bytes spin = encodeRequest(players[i].id, cmd::ClassicSpin, PayloadWriter().putInt(2500).putChar(0).bytes());
    game_->handleAsync(std::string(spin.begin(), spin.end()), players[i].token, "127.0.0.1", [&, i](GameAnswer a) {
      bool more = false;
      {
        std::lock_guard<std::mutex> g(m);
        std::vector<Bytes> rs = gstest::replies(a.body);
        if (!rs.empty() && replyCommand(rs[0]) == cmd::ClassicSpin) ++played;
        for (const Bytes& r : rs)
          if (replyCommand(r) == 201) lastCoins[i] = gstest::payloadOf(r).getInt();
        more = --left[i] > 0;
        if (!more) ++finished;
        cv.notify_all();
      }
      if (more) send(i);
    });
  };
  for (size_t i = 0; i < kPlayers; ++i) send(i);
  {
    std::unique_lock<std::mutex> g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return finished == kPlayers; }));
  }
  EXPECT_EQ(played, kPlayers * kSpins);
  expectLedgersFollow(players, lastCoins);
  if (db_->groupsAhead()) {
    auto [groups, requests] = db_->groupFigures();
    EXPECT_GT(requests, groups) << "no group ever held two spins";
  }
}

// Requests submitted with their first reads ahead: on PostgreSQL those of one
// group share a transaction, their reads sent together and their writes
// with COMMIT; a request that fails before its writes left fails alone, and
// a database error runs each again alone. On SQLite each simply runs.
enum class AheadAct { Insert, Throw, Conflict, ThrowAfterSent };

struct AheadCase {
  const char* name;
  AheadAct second;   // the first and third insert
  bool secondDone;
  bool againAlone;   // on PostgreSQL: the group is run again, one by one
};

const AheadCase kAheadCases[] = {
    {"AllInsert", AheadAct::Insert, true, false},
    {"SecondThrows", AheadAct::Throw, false, false},
    {"SecondConflicts", AheadAct::Conflict, false, true},
    {"SecondThrowsAfterARead", AheadAct::ThrowAfterSent, false, true},
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

class AheadGroupTest : public GroupCasesTest<AheadCase> {
 protected:
  void SetUp() override {
    GroupCasesTest<AheadCase>::SetUp();
    if (IsSkipped()) return;
    auto c = g_->db->acquire();
    c->execScript("CREATE TABLE gc_seen (who INTEGER PRIMARY KEY, note TEXT NOT NULL)");
    for (int who = 1; who <= 3; ++who) c->exec("INSERT INTO gc_seen (who, note) VALUES (?, ?)", {who, "seen " + std::to_string(who)});
  }
};
INSTANTIATE_TEST_SUITE_P(Cases, AheadGroupTest,
                         ::testing::Combine(::testing::ValuesIn(gstest::backends()), ::testing::ValuesIn(kAheadCases)),
                         caseName<AheadCase>);

TEST_P(AheadGroupTest, EachRequestEndsAsItsOwnAndReadsAheadAreItsOwn) {
  const AheadCase& ac = std::get<1>(GetParam());
  Database& db = *g_->db;
  const bool grouped = db.groupsAhead();
  struct Request {
    int who;
    AheadAct act;
    Rows ahead;
    std::atomic<int> queued{0}, sent{0}, alone{0};
    std::atomic<bool> answered{false}, done{false};
  };
  Request rs[3];
  for (int i = 0; i < 3; ++i) {
    rs[i].who = i + 1;
    rs[i].act = i == 1 ? ac.second : AheadAct::Insert;
  }
  {
    // Every connection leased: the three queue up and go as one group.
    std::vector<Database::Lease> all;
    for (int i = 0; grouped && i < 3; ++i) all.push_back(db.acquire());
    for (Request& r : rs) {
      db.submitAhead(
          [&r](Connection& c, Database::Ahead ahead) {
            if (ahead == Database::Ahead::Queue) {
              ++r.queued;
              c.queueRead("SELECT note FROM gc_seen WHERE who = ?", {r.who}, &r.ahead);
              return;
            }
            (ahead == Database::Ahead::Sent ? r.sent : r.alone)++;
            Rows own = ahead == Database::Ahead::Sent ? r.ahead : c.query("SELECT note FROM gc_seen WHERE who = ?", {r.who});
            ASSERT_EQ(own.size(), 1u);
            EXPECT_EQ(own[0].getText(0), "seen " + std::to_string(r.who)) << "another request's read";
            c.exec("INSERT INTO gc_rows (who) VALUES (?)", {r.who});
            if (r.act == AheadAct::Throw) throw std::runtime_error("refused");
            if (r.act == AheadAct::Conflict) c.exec("INSERT INTO gc_seen (who, note) VALUES (?, 'again')", {r.who});
            if (r.act == AheadAct::ThrowAfterSent) {
              c.query("SELECT COUNT(*) FROM gc_rows");
              struct Refusal {};  // as a handler's refusal: not a std::exception
              throw Refusal{};
            }
          },
          [&r](std::exception_ptr failure) {
            r.done = !failure;
            r.answered = true;
          });
    }
  }
  for (Request& r : rs) waitFor(r.answered);
  for (int i = 0; i < 3; ++i) {
    const Request& r = rs[i];
    const bool expectDone = i == 1 ? ac.secondDone : true;
    EXPECT_EQ(r.done.load(), expectDone) << "request " << r.who;
    EXPECT_EQ(g_->stored(r.who), expectDone) << "request " << r.who;
    if (grouped) {
      EXPECT_EQ(r.queued.load(), 1) << "request " << r.who;
      // A group given up at the second never reaches the third.
      if (i < 2 || !ac.againAlone) {
        EXPECT_EQ(r.sent.load(), 1) << "request " << r.who;
      }
      EXPECT_EQ(r.alone.load(), ac.againAlone ? 1 : 0) << "request " << r.who;
    } else {
      EXPECT_EQ(r.queued.load() + r.sent.load(), 0);
      EXPECT_EQ(r.alone.load(), 1);
    }
  }
  if (grouped) {
    EXPECT_EQ(db.groupFigures(), (std::pair<uint64_t, uint64_t>{1, 3})) << "the three in one group";
  }
}

// One player's turn: blocked and waiting requests take it in the order they
// asked, whichever kind they are, and a continuation runs on the thread that
// lets go.
TEST(PlayerLocksTest, WaitersTakeTheirTurnInOrderOfArrival) {
  PlayerLocks locks;
  std::vector<std::string> order;
  std::mutex m;
  auto note = [&](const std::string& s) {
    std::lock_guard<std::mutex> g(m);
    order.push_back(s);
  };
  PlayerLocks::Guard first = locks.lock(7);
  std::vector<PlayerLocks::Guard> held;  // continuations keep their turn until let go below
  std::thread::id ranOn;
  locks.whenFree(7, [&](PlayerLocks::Guard g) {
    ranOn = std::this_thread::get_id();
    note("async 1");
    held.push_back(std::move(g));
  });
  std::atomic<bool> blockedHasTurn{false};
  std::thread blocked([&] {
    PlayerLocks::Guard g = locks.lock(7);
    blockedHasTurn = true;
    note("blocked");
  });
  // The blocked waiter queues behind the first continuation.
  while (locks.waiting(7) < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  locks.whenFree(7, [&](PlayerLocks::Guard g) {
    note("async 2");
    g.release();
  });
  bool otherPlayerRan = false;
  locks.whenFree(8, [&](PlayerLocks::Guard) { otherPlayerRan = true; });
  EXPECT_TRUE(otherPlayerRan) << "another player is never held up";
  EXPECT_TRUE(order.empty());

  first.release();
  EXPECT_EQ(ranOn, std::this_thread::get_id()) << "on the thread that let go";
  ASSERT_EQ(order, std::vector<std::string>{"async 1"});
  EXPECT_FALSE(blockedHasTurn);
  held.clear();  // the blocked one's turn; then the second continuation, on its thread
  blocked.join();
  EXPECT_EQ(order, (std::vector<std::string>{"async 1", "blocked", "async 2"}));
  // Free again: a new request runs at once.
  bool ran = false;
  locks.whenFree(7, [&](PlayerLocks::Guard) { ran = true; });
  EXPECT_TRUE(ran);
}

// On SQLite a request in a session goes to the writer thread and is
// answered from there once committed: one player's requests sent all at once
// still run one after another, in the order sent, each seeing the one before.
class AsyncSpinsTest : public gstest::ServiceTest {};
INSTANTIATE_TEST_SUITE_P(Backends, AsyncSpinsTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(AsyncSpinsTest, OnePlayersSpinsSentAtOnceRunInOrder) {
  constexpr int kSpins = 24;
  constexpr int32_t kBet = 2500;
  gstest::Session p = guest("async-spins");
  call(p, cmd::DevGrant, PayloadWriter().putInt(0).putInt(0).putInt(50000).bytes());
  ASSERT_EQ(replyCommand(call(p, cmd::OpenClassic, PayloadWriter().putChar(0).bytes()).at(0)), cmd::OpenClassic);
  int32_t coins = -1;
  for (const Bytes& r : call(p, cmd::FeatureBalance))
    if (replyCommand(r) == 201) coins = gstest::payloadOf(r).getInt();
  ASSERT_GE(coins, kBet * kSpins);

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<Bytes>> answers;  // in the order answered
  std::vector<std::thread::id> answeredOn;
  const Bytes spin = encodeRequest(p.id, cmd::ClassicSpin, PayloadWriter().putInt(kBet).putChar(0).bytes());
  const std::string body(spin.begin(), spin.end());
  for (int i = 0; i < kSpins; ++i) {
    game_->handleAsync(body, p.token, "127.0.0.1", [&](GameAnswer a) {
      std::lock_guard<std::mutex> g(m);
      answers.push_back(gstest::replies(a.body));
      answeredOn.push_back(std::this_thread::get_id());
      cv.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return answers.size() == kSpins; }));
  }
  if (db_->groupsOnWriter()) {
    EXPECT_NE(answeredOn.front(), std::this_thread::get_id()) << "answered by the writer";
  }
  // Each answer's balance is the one before it, less the bet (free spins
  // cost none), plus what it won and any level-up reward it paid.
  for (const std::vector<Bytes>& rs : answers) {
    ASSERT_FALSE(rs.empty());
    ASSERT_EQ(replyCommand(rs[0]), cmd::ClassicSpin);
    slot::ReadSpin spinRead;
    ASSERT_TRUE(slot::readClassicSpin(0, rs[0], spinRead));
    int32_t last = -1;
    bool paid = false;
    for (const Bytes& r : rs) {
      if (replyCommand(r) == 201) last = gstest::payloadOf(r).getInt();
      if (replyCommand(r) == 203) paid = true;  // experience: a paid spin
    }
    ASSERT_NE(last, -1);
    const int64_t expected = static_cast<int64_t>(coins) - (paid ? kBet : 0) + spinRead.win;
    // A level-up reward or a jackpot only ever adds.
    EXPECT_GE(last, expected) << "an answer that did not follow the one before it";
    coins = last;
  }
  auto c = db_->acquire();
  Store store(*c);
  EXPECT_EQ(store.loadPlayer(p.id)->coins, coins) << "the last answer has the stored balance";
  EXPECT_EQ(store.ledgerSum(p.id, Currency::Coins), coins);
}

// Under writes that never stop, the write-ahead log still starts again from
// its beginning now and then: its file stays bounded.
TEST(WalCycleTest, TheLogStartsAgainUnderContinuousWrites) {
  gstest::TempDb tmp("sqlite");
  auto db = Database::open(tmp.url(), 1);
  db->setGroupLimit(32);
  db->acquire()->execScript("CREATE TABLE w (id INTEGER PRIMARY KEY, pad BLOB)");
  const std::string pad(3000, 'x');
  int64_t most = 0;
  bool restarted = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; !restarted && std::chrono::steady_clock::now() < until; ++i) {
    db->inGroup([&](Connection& c) { c.exec("INSERT INTO w (pad) VALUES (?)", {pad}); });
    const int64_t frames = db->acquire()->walFrames();
    if (frames < most) restarted = true;
    most = std::max(most, frames);
  }
  EXPECT_TRUE(restarted) << "the log reached " << most << " frames and never started again";
}

}  // namespace
