// Retention of spin rounds: old rounds move to the archive file, the latest
// of each player stays, a move cut short loses and doubles nothing, and
// tidemarrow-archive finds a round by player and round wherever it is.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/RoundArchive.h"
#include "server/Store.h"
#include "server/slot/SpinStore.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/RunProgram.h"

using namespace gameserver;

namespace {

// Checks the archive move from both ends: rounds are written with chosen times, moved with
// archiveRounds, then looked up among the live rows and in the archive file. The fixture gives
// each backend a fresh database with two players and a path for the archive. The legacy and tool
// tests set up a SQLite database of their own. The tool test runs the built program and judges it
// by exit code and printed text.
const char* kArchiveTool = TM_BINARY_DIR "/bin/tidemarrow-archive";

class ArchiveTest : public ::testing::TestWithParam<std::string> {
 protected:
  // archive_ is only a path at this point: the cut-short test copies a file to it, which fails if
  // one is already there.
  void SetUp() override {
    GS_SKIP_WITHOUT_BACKEND(GetParam());
    tmp_ = std::make_unique<gstest::TempDb>(GetParam());
    dir_ = std::make_unique<tmtest::TempDir>("archive-test");
    archive_ = (dir_->path() / "rounds.archive").string();
    db_ = Database::open(tmp_->url(), 2);
    auto c = db_->acquire();
    Store s(*c);
    inTransaction(*c, [&] {
      a_ = s.createPlayer(1000, 0, 5, 1);
      b_ = s.createPlayer(1000, 0, 5, 1);
    });
  }
  // A round of the player at time t whose reply holds every byte value.
  int64_t round(int64_t player, int64_t t) {
    // The time doubles as the win, so a stored round shows which call wrote it: round(a_, 120) is
    // found again with win 120 and createdAt 120. The tests compare the returned id with those in
    // the table and the archive.
    auto c = db_->acquire();
    slot::Round r;
    r.playerId = player;
    r.machine = 5;
    r.bet = 2500;
    r.staked = 2500;
    r.win = t;
    r.reply = reply(t);
    r.now = t;
    return inTransaction(*c, [&] { return slot::SpinStore(*c).addRound(r); });
  }
  // The bytes count up from t and wrap at 256, so a lost zero byte or a shortened reply would
  // show. The start tells rounds apart: 100 and 120 start at those values, 5000 at 136.
  static Bytes reply(int64_t t) {
    Bytes b;
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i + t));
    return b;
  }
  std::vector<int64_t> liveIds() {
    auto c = db_->acquire();
    std::vector<int64_t> ids;
    for (const Row& r : c->query("SELECT id FROM spin_rounds ORDER BY id")) ids.push_back(r.getInt(0));
    return ids;
  }
  // Members are destroyed in reverse order, so db_ goes before the directory and the temporary
  // database it was opened on. Keep it declared below them.
  std::unique_ptr<gstest::TempDb> tmp_;
  std::unique_ptr<tmtest::TempDir> dir_;
  std::string archive_;
  std::unique_ptr<Database> db_;
  int64_t a_ = 0, b_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

TEST_P(ArchiveTest, OldRoundsMoveWithTheirBytesAndEachPlayersLatestStays) {
  int64_t a1 = round(a_, 100), b1 = round(b_, 110), a2 = round(a_, 120), b2 = round(b_, 130);
  int64_t aNew = round(a_, 5000);
  // Cut at 1000 in steps of one row: a1 and a2 go; b2 is b's latest and stays.
  ArchiveMove m = archiveRounds(*db_, archive_, 1000, 1, 6000);
  // b1 goes as well, because b2 at 130 is newer. Of the four rounds before the cut only b2 is held
  // back, which leaves three.
  EXPECT_EQ(m.moved, 3);
  EXPECT_EQ(m.firstRound, a1);
  EXPECT_EQ(m.lastRound, a2);
  EXPECT_EQ(liveIds(), (std::vector<int64_t>{b2, aNew}));

  // Without a round id the search returns the player's archived rounds, here in the order they
  // were played.
  std::vector<StoredRound> old = findArchivedRounds(archive_, a_, std::nullopt, 10);
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[0].id, a1);
  EXPECT_EQ(old[1].id, a2);
  EXPECT_EQ(old[1].reply, reply(120)) << "every byte kept";
  EXPECT_EQ(old[1].win, 120);
  EXPECT_EQ(old[1].createdAt, 120);
  EXPECT_EQ(findArchivedRounds(archive_, b_, b1, 10).size(), 1u);
  EXPECT_TRUE(findArchivedRounds(archive_, b_, b2, 10).empty());
  {
    auto c = db_->acquire();
    EXPECT_EQ(findLiveRounds(*c, a_, aNew, 10).at(0).reply, reply(5000));
    // The player's last reply is still read from the live side after a move, which is why the
    // latest round has to stay however old it is.
    EXPECT_EQ(slot::SpinStore(*c).lastReply(a_), reply(5000));
    // One call logs one row, even though it worked in three steps of one round each.
    Rows logged = c->query("SELECT first_round, last_round, rounds, older_than FROM round_archive");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].getInt(2), 3);
    EXPECT_EQ(logged[0].getInt(3), 1000);
  }

  // Nothing more to move; a later cut takes what aged since.
  EXPECT_EQ(archiveRounds(*db_, archive_, 1000, 100, 6000).moved, 0);
  // This round makes b2 no longer the latest of its player. The cut at 6000 then takes b2 but not
  // aNew: 5000 is old enough too, yet it is still a's latest, so one round moves and not two.
  round(b_, 7000);
  EXPECT_EQ(archiveRounds(*db_, archive_, 6000, 100, 8000).moved, 1);  // b2
  EXPECT_EQ(findArchivedRounds(archive_, b_, std::nullopt, 10).size(), 2u);
}

TEST_P(ArchiveTest, AMoveCutShortBetweenTheTwoWritesIsFinishedByTheNext) {
  int64_t a1 = round(a_, 100);
  round(a_, 200);
  round(a_, 5000);
  // The first move copied to the archive and stopped before the delete:
  // the row is in both places now, as after a crash there.
  {
    // The cut at 150 takes only the round at 100. Moving it into another file and copying that
    // file to archive_ gives an archive with a1 in it, while the table can be repaired by hand
    // below.
    std::string other = (dir_->path() / "copy.archive").string();
    archiveRounds(*db_, other, 150, 100, 6000);
    std::filesystem::copy_file(other, archive_);
    auto c = db_->acquire();
    slot::Round again;
    again.playerId = a_;
    again.machine = 5;
    again.reply = reply(100);
    again.now = 100;
    inTransaction(*c, [&] {
      // The row goes back under its old id a1 and with the values round(a_, 100) stored, so both
      // places hold the same round and the next move has to recognise it.
      c->exec("INSERT INTO spin_rounds (id, player_id, machine, bet, staked, boost, gems_spent, free_spin, win, reply, "
              "created_at) VALUES (?, ?, 5, 2500, 2500, 0, 0, 0, 100, ?, 100)",
              {a1, a_, Param::blob(again.reply.data(), again.reply.size())});
    });
  }
  ArchiveMove m = archiveRounds(*db_, archive_, 1000, 100, 6000);
  // a1 counts as moved again along with the round at 200, although the archive held it already.
  // The search below must then find two rounds, not three.
  EXPECT_EQ(m.moved, 2);
  std::vector<StoredRound> old = findArchivedRounds(archive_, a_, std::nullopt, 10);
  ASSERT_EQ(old.size(), 2u) << "each round once";
  EXPECT_EQ(old[0].id, a1);
  EXPECT_EQ(old[0].reply, reply(100));
  EXPECT_EQ(liveIds().size(), 1u);
}

TEST(ArchiveLegacy, HexRepliesStoredBeforeTheBlobsStillRead) {
  gstest::TempDb tmp("sqlite");
  tmtest::TempDir dir("archive-legacy");
  auto db = Database::open(tmp.url(), 1);
  const Bytes old{0x00, 0x0c, 0x03, 0xea, 0xff};
  int64_t p = 0;
  {
    auto c = db->acquire();
    Store s(*c);
    p = inTransaction(*c, [&] { return s.createPlayer(1000, 0, 5, 1); });
    // Two rounds are needed for one to move: the cut at 15 takes the one at 10, and the one at 20
    // stays as the latest. The reply goes in as hex text, and both lastReply and the archive
    // search must give back the plain bytes.
    for (int64_t t : {10, 20})
      c->exec("INSERT INTO spin_rounds (player_id, machine, bet, staked, boost, gems_spent, free_spin, win, reply, "
              "created_at) VALUES (?, 5, 1, 1, 0, 0, 0, 0, ?, ?)",
              {p, toHex(old), t});
    EXPECT_EQ(slot::SpinStore(*c).lastReply(p), old);
  }
  std::string archive = (dir.path() / "a.archive").string();
  EXPECT_EQ(archiveRounds(*db, archive, 15, 10, 30).moved, 1);
  std::vector<StoredRound> moved = findArchivedRounds(archive, p, std::nullopt, 10);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].reply, old);
}

TEST(ArchiveTool, MovesAndFindsByPlayerAndRound) {
  if (!std::filesystem::exists(kArchiveTool)) GTEST_SKIP() << "build tidemarrow-archive first";
  tmtest::ProgramRun help = tmtest::runProgram(kArchiveTool, {"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* flag : {"--db", "--archive", "--move-older-than", "--player", "--round"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  // A command line the tool must refuse, and a piece of the message that names the reason.
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  // In order: no mode at all, both modes at once, a move without an archive, a search without a
  // source, a player id of zero, a round given to a move, and an age that is no number.
  const Bad bad[] = {{{}, "either"},
                     {{"--move-older-than", "30", "--player", "3"}, "either"},
                     {{"--move-older-than", "30", "--db", "sqlite:x.db"}, "--archive"},
                     {{"--player", "3"}, "--archive or --db"},
                     {{"--player", "0", "--archive", "a"}, "--player"},
                     {{"--round", "4", "--move-older-than", "1", "--db", "sqlite:x", "--archive", "a"}, "--round"},
                     {{"--move-older-than", "soon"}, "--move-older-than"}};
  for (const Bad& b : bad) {
    tmtest::ProgramRun r = tmtest::runProgram(kArchiveTool, b.args);
    // Exit code 2 means wrong usage. A search that finds nothing ends with 1, as checked further
    // down, so a script can tell the two apart.
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(b.says), std::string::npos) << r.out;
  }

  gstest::TempDb tmp("sqlite");
  tmtest::TempDir dir("archive-tool");
  int64_t p = 0, oldRound = 0, newRound = 0;
  {
    // The connection and the database are released at the end of this block, before the program
    // opens the same database from its own process.
    auto db = Database::open(tmp.url(), 1);
    auto c = db->acquire();
    Store s(*c);
    p = inTransaction(*c, [&] { return s.createPlayer(1000, 0, 5, 1); });
    slot::Round r;
    r.playerId = p;
    r.machine = 5;
    r.bet = 2500;
    r.reply = {0xab, 0xcd};
    r.now = 1000;  // long ago
    oldRound = slot::SpinStore(*c).addRound(r);
    // Only the time changes between the two rounds, so both carry the reply abcd. This one is
    // recent and also the player's latest, so the move must leave it.
    r.now = nowSeconds();
    newRound = slot::SpinStore(*c).addRound(r);
  }
  const std::string archive = (dir.path() / "rounds.archive").string();
  tmtest::ProgramRun moved =
      tmtest::runProgram(kArchiveTool, {"--db", tmp.url(), "--archive", archive, "--move-older-than", "30"});
  EXPECT_EQ(moved.code, 0) << moved.out;
  EXPECT_NE(moved.out.find("moved 1 rounds"), std::string::npos) << moved.out;

  // With both sources given, one search covers them: the old round is reported from the archive
  // and the new one from the database.
  tmtest::ProgramRun found = tmtest::runProgram(
      kArchiveTool, {"--archive", archive, "--db", tmp.url(), "--player", std::to_string(p)});
  EXPECT_EQ(found.code, 0) << found.out;
  EXPECT_NE(found.out.find("archive round " + std::to_string(oldRound) + " player " + std::to_string(p)),
            std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find("database round " + std::to_string(newRound)), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("reply abcd"), std::string::npos) << found.out;

  tmtest::ProgramRun one = tmtest::runProgram(
      kArchiveTool, {"--archive", archive, "--player", std::to_string(p), "--round", std::to_string(oldRound)});
  EXPECT_EQ(one.code, 0) << one.out;
  // The new round exists only in the database, which is not named here, so a search of the archive
  // alone finds nothing.
  tmtest::ProgramRun none = tmtest::runProgram(
      kArchiveTool, {"--archive", archive, "--player", std::to_string(p), "--round", std::to_string(newRound)});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.out.find("no rounds"), std::string::npos) << none.out;
  tmtest::ProgramRun missing =
      tmtest::runProgram(kArchiveTool, {"--archive", (dir.path() / "none").string(), "--player", "1"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("no archive"), std::string::npos) << missing.out;
}

}  // namespace
