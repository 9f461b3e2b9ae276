// The writer answers each group inside the scope it was given (the HTTP
// layer's hand-over of the group's answers): every request of the group is
// answered there, with its group's failure when the commit fails, and still
// answered when the scope itself fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/Db.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;

namespace {

struct ScopeCase {
  const char* name;
  bool breakCommit;  // the last request leaves a row that COMMIT refuses
  bool scopeThrows;  // the scope fails before running the answers
};

void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

const ScopeCase kScopeCases[] = {
    {"Stored", false, false},
    {"CommitFails", true, false},
    {"ScopeFails", false, true},
};

class AnswerScopeTest : public ::testing::TestWithParam<ScopeCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, AnswerScopeTest, ::testing::ValuesIn(kScopeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(AnswerScopeTest, EveryRequestOfTheGroupIsAnsweredOnce) {
  const ScopeCase& sc = GetParam();
  gstest::TempDb tmp("sqlite");
  auto db = Database::open(tmp.url(), 1);
  {
    auto c = db->acquire();
    c->execScript(
        "CREATE TABLE sc_parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE sc_rows (who INTEGER NOT NULL, parent INTEGER REFERENCES sc_parent(id) "
        "DEFERRABLE INITIALLY DEFERRED)");
  }
  std::mutex m;
  std::condition_variable cv;
  int scopes = 0, answered = 0, failed = 0, outside = 0;
  bool inScope = false;
  db->setAnswerScope([&](const std::function<void()>& answers) {
    {
      std::lock_guard<std::mutex> g(m);
      ++scopes;
    }
    if (sc.scopeThrows) throw std::runtime_error("no scope");
    inScope = true;  // the writer thread only
    answers();
    inScope = false;
  });
  std::atomic<bool> release{false};
  constexpr int kRequests = 3;
  for (int who = 1; who <= kRequests; ++who) {
    db->submit(
        [&, who](Connection& c) {
          c.exec("INSERT INTO sc_rows (who) VALUES (?)", {who});
          // The first holds the writer until the others are queued: one group.
          if (who == 1)
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (sc.breakCommit && who == kRequests) c.exec("INSERT INTO sc_rows (who, parent) VALUES (0, 99)");
        },
        [&](std::exception_ptr e) {
          std::lock_guard<std::mutex> g(m);
          ++answered;
          if (e) ++failed;
          if (!inScope) ++outside;
          cv.notify_all();
        });
    if (who == 1) {
      // Queued behind the first only once the first runs.
      while (db->waitingForGroup() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  while (db->waitingForGroup() < kRequests - 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  release = true;
  std::unique_lock<std::mutex> g(m);
  ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return answered == kRequests; }));
  EXPECT_EQ(scopes, 1) << "one group, one scope";
  EXPECT_EQ(failed, sc.breakCommit ? kRequests : 0);
  EXPECT_EQ(outside, sc.scopeThrows ? kRequests : 0);
  g.unlock();
  auto c = db->acquire();
  EXPECT_EQ(c->query("SELECT COUNT(*) FROM sc_rows").at(0).getInt(0), sc.breakCommit ? 0 : kRequests);
}

}  // namespace
