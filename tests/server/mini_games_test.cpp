// The bonus mini-games through the game service on both backends: a forced
// board puts a game behind a box, forced outcomes steer its picks; each game
// ends by picks with the ledger explaining every coin, refusals change
// nothing, a repeat answers what was stored, chains carry their totals, a
// restart resumes from the login's machine list, racing picks pay once.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "server/Game.h"
#include "server/Replies.h"
#include "server/slot/SpinReplies.h"
#include "server/slot/VideoFeatures.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceFixture.h"

using namespace gameserver;
using gstest::commands;
using gstest::payloadOf;

namespace {

using Player = gstest::Session;

struct Pick {
  int16_t command;
  int item;  // -1: no payload
};

// 200: the client's five fields (a free game forced), then the board and the picks.
Bytes forcePayload(const std::vector<uint8_t>& board, const std::vector<uint8_t>& picks) {
  PayloadWriter w;
  w.putBool(false).putBool(true).putBool(false).putBool(false);
  w.putChar(static_cast<uint8_t>(board.size()));
  for (uint8_t k : board) w.putChar(k);
  w.putChar(static_cast<uint8_t>(picks.size()));
  for (uint8_t p : picks) w.putChar(p);
  return w.bytes();
}

// The payload of a reply, kept for the test's life (a Reader does not own its bytes).
Reader kept(const Bytes& reply) {
  static std::deque<Bytes> replies;
  replies.push_back(reply);
  return payloadOf(replies.back());
}

Bytes itemPayload(int item) { return item < 0 ? Bytes{} : Bytes{static_cast<uint8_t>(item)}; }

// The total: the last int of every pick reply but 23 (a short follows it).
int32_t totalOf(const Bytes& reply) {
  const size_t end = reply.size() - (replyCommand(reply) == cmd::WitchMagic ? 2 : 0);
  const Bytes tail(reply.begin() + static_cast<long>(end) - 4, reply.begin() + static_cast<long>(end));
  Reader r(tail);
  return r.getInt();
}

}  // namespace

class MiniGameTest : public gstest::ServiceTest {
 protected:
  void makeService() override {
    gstest::ServiceTest::makeService();
    game_->setRandom(std::make_unique<slot::SeededRandom>(91));
  }
  void restart() { makeService(); }

  Player ready(const std::string& device) {
    Player p = guest(device);
    PayloadWriter w;
    w.putInt(5000000).putInt(0).putInt(600000);  // every video machine open
    call(p, cmd::DevGrant, w.bytes());
    return p;
  }
  // Opens `machine`, forces the board and the picks, spins the selector open
  // and picks `box`: the game behind it starts.
  void enter(const Player& p, int machine, const std::vector<uint8_t>& board, uint8_t box,
             const std::vector<uint8_t>& picks = {}) {
    ASSERT_EQ(commands(call(p, cmd::OpenVideo, Bytes{static_cast<uint8_t>(machine)})), (std::vector<int>{11}));
    ASSERT_EQ(commands(call(p, cmd::TestPanel, forcePayload(board, picks))), (std::vector<int>{200}));
    PayloadWriter w;
    w.putInt(500).putChar(0);
    auto rs = call(p, cmd::VideoSpin, w.bytes());
    slot::ReadSpin r;
    ASSERT_TRUE(slot::readVideoSpin(machine, rs.at(0), r));
    ASSERT_TRUE(r.pending);
    ASSERT_EQ(r.choices, board) << "the forced board is what the selector shows";
    auto picked = call(p, slot::selectorCommand(machine), Bytes{box});
    ASSERT_EQ(commands(picked), (std::vector<int>{slot::selectorCommand(machine)}));
  }
  std::vector<Bytes> pick(const Player& p, const Pick& k) { return call(p, k.command, itemPayload(k.item)); }
  int64_t scalar(const std::string& sql, const Params& params = {}) {
    auto c = db_->acquire();
    return c->query(sql, params).at(0).getInt(0);
  }
  int64_t coins(const Player& p) { return scalar("SELECT coins FROM players WHERE id = ?", {p.id}); }
  int64_t bonusPaid(const Player& p) {
    return scalar("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE player_id = ? AND reason LIKE 'bonus game win%'", {p.id});
  }
  // Coins, ledger rows, the stored bonus and the login's view, in one lease.
  std::vector<std::string> snapshot(const Player& p) {
    auto c = db_->acquire();
    std::vector<std::string> out;
    auto add = [&](const std::string& sql) {
      for (const Row& r : c->query(sql, {p.id})) out.push_back(r.getText(0));
      out.push_back("|");
    };
    add("SELECT CAST(coins AS TEXT) FROM players WHERE id = ?");
    add("SELECT CAST(COUNT(*) AS TEXT) FROM ledger WHERE player_id = ?");
    add("SELECT CAST(stage AS TEXT) || ':' || mini FROM video_features WHERE player_id = ? ORDER BY machine");
    add("SELECT CAST(pending AS TEXT) || ':' || CAST(feature AS TEXT) || ':' || data FROM machine_state WHERE player_id = ? "
        "ORDER BY machine");
    return out;
  }
  // The machine entry of a login's 102: the bytes after "unlocked", "pending", feature.
  Bytes entryOf(const std::string& device, int machine, Player* p) {
    std::vector<Bytes> rs;
    *p = guest(device, &rs);
    EXPECT_EQ(commands(rs).at(1), 102);
    auto c = db_->acquire();
    Rows r = c->query("SELECT pending, feature, data FROM machine_state WHERE player_id = ? AND machine = ?",
                      {p->id, machine});
    EXPECT_EQ(r.size(), 1u);
    if (r.empty()) return {};
    Bytes stored;
    fromHex(r[0].getText(2), stored);
    // The stored state is the block and the progress; the entry carries the block.
    MachineEntry e;
    EXPECT_TRUE(decodeResume(static_cast<uint8_t>(r[0].getInt(1)), stored, e));
    const Bytes resume = encodeResume(e);
    Bytes out{static_cast<uint8_t>(r[0].getInt(0)), static_cast<uint8_t>(r[0].getInt(1))};
    out.insert(out.end(), resume.begin(), resume.end());
    // And the login's 102 carries exactly that block for the machine.
    const std::string list = toHex(rs[1]);
    EXPECT_NE(list.find(toHex(out)), std::string::npos) << "102 carries the stored resume block";
    return out;
  }
  void expectLedgerExplainsBalances() {
    auto c = db_->acquire();
    EXPECT_TRUE(Store(*c).ledgerMismatches(10).empty());
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, MiniGameTest, ::testing::ValuesIn(gstest::backends()), gstest::backendName);

// Every kind of every machine to its end by picks: the last reply's total is
// what the ledger paid, the login's view is cleared, 201 ends it with 205.
TEST_P(MiniGameTest, EveryGameToItsEndThroughTheLedger) {
  struct Case {
    const char* what;
    int machine;
    std::vector<uint8_t> board;
    uint8_t box;
    std::vector<uint8_t> forced;
    std::vector<Pick> picks;
  };
  const Case cases[] = {
      {"captain's drink with the bottle wheel", 0, {1, 4, 4, 4}, 1, {0, 2, 42, 1}, {{14, 3}, {14, 4}, {15, -1}, {14, 0}}},
      {"octopus into the navy attack", 0, {4, 2, 4, 4}, 2, {0, 9, 0, 0, 0, 3}, {{17, 1}, {17, 1}, {18, 0}, {18, 2}, {18, 1}, {18, 5}}},
      {"banshee", 0, {4, 4, 3, 4}, 3, {1, 6}, {{19, 0}, {19, 5}}},
      {"sea-witch room with the wheel", 1, {1, 4, 4, 4}, 1, {2, 23, 1}, {{21, 7}, {23, 1}, {21, 8}}},
      {"treasure into the gift", 1, {4, 2, 4, 4}, 2, {2, 0, 0, 1}, {{22, 5}, {24, 0}, {24, 1}, {24, 2}}},
      {"prince's wife", 1, {4, 4, 3, 4}, 3, {1, 1, 1, 1}, {{25, 0}, {25, 1}, {25, 2}, {25, 3}}},
      {"artifact with the chariot", 2, {1, 4, 4, 4}, 0, {2, 1, 3, 2, 1}, {{30, 9}, {31, 4}, {31, 4}, {31, 0}, {30, 10}}},
      {"crown into the ordeal", 2, {4, 2, 4, 4}, 1, {2, 1, 1, 2}, {{34, 0}, {36, -1}, {35, 0}, {35, 1}, {35, 2}}},
      {"olive", 2, {4, 4, 3, 4}, 2, {1, 0}, {{33, 1}, {33, 1}}},
      {"sweet wine", 3, {1, 4, 4, 4}, 0, {0, 0, 1}, {{41, 0}, {41, 1}, {41, 2}}},
      {"Scoullar battle", 3, {4, 2, 4, 4}, 1, {0, 6}, {{43, 0}, {43, 2}}},
      {"giant's sheep", 3, {4, 4, 3, 4}, 2, {0, 0, 0, 0}, {{42, 0}, {42, 0}, {42, 5}, {42, 1}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player p = ready("mg-end-" + std::to_string(n++));
    enter(p, c.machine, c.board, c.box, c.forced);
    const int64_t before = coins(p);
    int32_t total = 0;
    for (const Pick& k : c.picks) {
      auto rs = pick(p, k);
      ASSERT_EQ(commands(rs), (std::vector<int>{k.command})) << k.command << " " << k.item;
      if (k.command != cmd::GoddessOrdealBet) total = totalOf(rs[0]);
    }
    EXPECT_GT(total, 0);
    EXPECT_EQ(bonusPaid(p), total) << "the ledger paid exactly the total shown";
    EXPECT_EQ(coins(p), before + total);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM machine_state WHERE player_id = ? AND pending <> 0", {p.id}), 0)
        << "nothing is left to resume";
    auto end = call(p, cmd::FeatureBalance);
    ASSERT_EQ(commands(end), (std::vector<int>{201, 205}));
    EXPECT_EQ(payloadOf(end[0]).getInt(), coins(p));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM video_features WHERE player_id = ?", {p.id}), 0);
  }
  expectLedgerExplainsBalances();
}

TEST_P(MiniGameTest, RefusalsChangeNothingAndARepeatAnswersWhatWasStored) {
  Player p = ready("mg-refuse");
  ASSERT_EQ(commands(call(p, cmd::OpenVideo, Bytes{0})), (std::vector<int>{11}));
  auto before = snapshot(p);
  EXPECT_EQ(commands(call(p, cmd::CaptainDrink, Bytes{3})), (std::vector<int>{307})) << "no bonus open";
  EXPECT_EQ(snapshot(p), before);

  enter(p, 0, {1, 4, 4, 4}, 1, {0, 2});
  auto first = pick(p, {14, 3});
  ASSERT_EQ(commands(first), (std::vector<int>{14}));
  struct Illegal {
    const char* what;
    int16_t command;
    Bytes payload;
    int reason;
  };
  const Illegal cases[] = {
      {"cannon 20 does not exist", 14, {20}, 308},
      {"no cannon named", 14, {}, 308},
      {"cannon 3 is shot already (not the last pick: answered as the first time)", 14, {3}, 14},
      {"the bottle wheel before the bottle", 15, {}, 307},
      {"another game of the machine", 17, {1}, 307},
      {"a game of another machine", 21, {0}, 307},
      {"the ordeal's bet on the first machine", 36, {}, 307},
  };
  for (const Illegal& c : cases) {
    auto was = snapshot(p);
    auto rs = call(p, c.command, c.payload);
    EXPECT_EQ(commands(rs), (std::vector<int>{c.reason})) << c.what;
    if (c.reason == 14) {
      EXPECT_EQ(toHex(rs.at(0)), toHex(first.at(0))) << "the stored answer, byte for byte";
    }
    EXPECT_EQ(snapshot(p), was) << c.what;
  }
  // The bottle, then the wheel; a repeated spin of the wheel answers it again.
  ASSERT_EQ(commands(pick(p, {14, 4})), (std::vector<int>{14}));
  auto wheel = pick(p, {15, -1});
  ASSERT_EQ(commands(wheel), (std::vector<int>{15}));
  auto was = snapshot(p);
  EXPECT_EQ(toHex(pick(p, {15, -1}).at(0)), toHex(wheel.at(0)));
  EXPECT_EQ(snapshot(p), was) << "a repeat pays nothing more";
  EXPECT_EQ(commands(pick(p, {14, 3})), (std::vector<int>{307})) << "an old pick that is not the last one";

  // A spin while the game is open is not played.
  PayloadWriter w;
  w.putInt(500).putChar(0);
  auto spin = call(p, cmd::VideoSpin, w.bytes());
  ASSERT_EQ(commands(spin), (std::vector<int>{12, 201}));
  slot::ReadSpin r;
  ASSERT_TRUE(slot::readVideoSpin(0, spin[0], r));
  EXPECT_TRUE(r.pending);
  EXPECT_EQ(r.feature, 1);
  EXPECT_EQ(r.featureTotal, totalOf(wheel[0]));
  EXPECT_EQ(snapshot(p), was);

  // Shoot on until the end (the last cannon always ends the board); after the
  // end only the last pick is answered (again), nothing else.
  int last = -1;
  for (int cannon = 10; cannon < 20 && last < 0; ++cannon) {
    auto rs = pick(p, {14, cannon});
    ASSERT_EQ(commands(rs), (std::vector<int>{14}));
    Reader q = payloadOf(rs[0]);
    EXPECT_EQ(q.getChar(), cannon);
    if (q.getChar() == 1) last = cannon;
  }
  ASSERT_GE(last, 10);
  was = snapshot(p);
  EXPECT_EQ(commands(pick(p, {14, last})), (std::vector<int>{14}));
  EXPECT_EQ(commands(pick(p, {14, last == 19 ? 18 : 19})), (std::vector<int>{307})) << "after the end";
  EXPECT_EQ(snapshot(p), was);
  EXPECT_EQ(commands(call(p, cmd::FeatureBalance)), (std::vector<int>{201, 205}));
  EXPECT_EQ(commands(pick(p, {14, last})), (std::vector<int>{307})) << "the bonus is closed";
  expectLedgerExplainsBalances();
}

TEST_P(MiniGameTest, ChainsCarryTheirTotalsAndARestartResumes) {
  // Captain's drink: coins, the bottle; the server restarts with the wheel open.
  Player p = ready("mg-resume");
  enter(p, 0, {4, 4, 1, 4}, 3, {0, 2, 11});
  const int32_t coinsWon = totalOf(pick(p, {14, 6}).at(0));
  ASSERT_EQ(totalOf(pick(p, {14, 12}).at(0)), coinsWon) << "the bottle pays nothing itself";
  restart();
  Bytes entry = entryOf("mg-resume", 0, &p);
  ASSERT_EQ(entry.size(), 2u + 4 + 21 + 21 + 1);
  EXPECT_EQ(entry[0], 1) << "pending";
  EXPECT_EQ(entry[1], 1) << "the captain's drink";
  Reader r(entry);
  r.getChar();
  r.getChar();
  EXPECT_EQ(r.getInt(), coinsWon);
  EXPECT_EQ(r.getChar(), 20);
  std::vector<uint8_t> selected;
  for (int i = 0; i < 20; ++i) selected.push_back(r.getChar());
  EXPECT_EQ(selected[6], 1);
  EXPECT_EQ(selected[12], 20) << "the bottle cannon";
  EXPECT_EQ(r.getChar(), 20);
  for (int i = 0; i < 20; ++i) r.getChar();
  EXPECT_TRUE(r.getBool()) << "the bottle wheel is open";
  ASSERT_EQ(commands(call(p, cmd::OpenVideo, Bytes{0})), (std::vector<int>{11}));
  Reader wheel = kept(pick(p, {15, -1}).at(0));
  EXPECT_EQ(wheel.getChar(), 1);
  EXPECT_EQ(wheel.getChar(), 1);
  EXPECT_EQ(wheel.getShort(), 1);
  EXPECT_EQ(wheel.getInt(), coinsWon + 18000) << "stop 1, label 1, bet 500: the wheel adds 18000 to the board's total";
  entry = entryOf("mg-resume", 0, &p);
  EXPECT_EQ(entry.back(), 0) << "back on the board";

  // Octopus into the navy attack: the navy starts from the octopus's total and multiplies it.
  Player q = ready("mg-chain");
  enter(q, 0, {2, 4, 4, 4}, 1, {0, 9, 0, 0, 0, 3});
  const int32_t octopus = totalOf(pick(q, {17, 2}).at(0));
  auto hand = pick(q, {17, 3});
  Reader h = payloadOf(hand.at(0));
  h.getChar();
  EXPECT_EQ(h.getChar(), 9);
  h.getInt();
  EXPECT_EQ(h.getChar(), 3) << "picks left shown";
  EXPECT_EQ(h.getInt(), octopus);
  restart();
  entry = entryOf("mg-chain", 0, &q);
  PayloadWriter navyEntry;
  navyEntry.putChar(1).putChar(5).putChar(0).putShort(static_cast<int16_t>(octopus));
  EXPECT_EQ(toHex(entry), toHex(navyEntry.bytes())) << "navy attack, no shot yet, the total as its score";
  int32_t navy = octopus;
  for (int shot = 1; shot <= 3; ++shot) {
    Reader s = kept(pick(q, {18, static_cast<int>(shot)}).at(0));
    s.getChar();
    s.getChar();
    navy += s.getInt();
    EXPECT_EQ(s.getChar(), shot);
    EXPECT_EQ(s.getInt(), navy);
  }
  Reader female = kept(pick(q, {18, 4}).at(0));
  female.getChar();
  EXPECT_EQ(female.getChar(), 3);
  female.getInt();
  female.getChar();
  EXPECT_EQ(female.getInt(), navy * 3) << "the female wave multiplies the whole total";
  EXPECT_EQ(bonusPaid(q), navy * 3);

  // The mermaid treasure into the gift, resumed on the gift: its total grows by pickWin x 3 at level 3.
  Player g = ready("mg-gift");
  enter(g, 1, {4, 4, 4, 2}, 4, {0, 2, 0, 0, 1});
  const int32_t shells = totalOf(pick(g, {22, 1}).at(0));
  pick(g, {22, 2});
  pick(g, {24, 5});
  restart();
  entry = entryOf("mg-gift", 1, &g);
  EXPECT_EQ(toHex(entry), "01060a00000000000100000000") << "the gift, box 5 opened at level 1";
  pick(g, {24, 6});
  EXPECT_EQ(commands(pick(g, {24, 5})), (std::vector<int>{307})) << "box 5 is open already";
  Reader fin = kept(pick(g, {24, 9}).at(0));
  EXPECT_EQ(fin.getChar(), 9);
  EXPECT_EQ(fin.getChar(), 3);
  EXPECT_TRUE(fin.getBool());
  const int32_t pickWin = fin.getInt();
  EXPECT_EQ(fin.getInt(), shells + 3 * pickWin);
  EXPECT_EQ(bonusPaid(g), shells + 3 * pickWin);
  expectLedgerExplainsBalances();
}

TEST_P(MiniGameTest, TwoRacingPicksPayOnce) {
  Player p = ready("mg-race");
  enter(p, 0, {1, 4, 4, 4}, 1, {0, 0, 0, 0});
  // Two servers on one database take the same shot at once.
  GameService other(config_, *db_, metrics_);
  other.setRandom(std::make_unique<slot::SeededRandom>(5));
  const Bytes req = encodeRequest(p.id, cmd::CaptainDrink, Bytes{7});
  GameAnswer a, b;
  std::thread t1([&] { a = game_->handle(req.data(), req.size(), p.token, "127.0.0.1"); });
  std::thread t2([&] { b = other.handle(req.data(), req.size(), p.token, "127.0.0.1"); });
  t1.join();
  t2.join();
  auto ra = gstest::replies(a.body), rb = gstest::replies(b.body);
  ASSERT_EQ(commands(ra), (std::vector<int>{14}));
  ASSERT_EQ(commands(rb), (std::vector<int>{14}));
  EXPECT_EQ(toHex(ra[0]), toHex(rb[0])) << "the second answers what the first stored";
  EXPECT_EQ(bonusPaid(p), totalOf(ra[0]));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ledger WHERE player_id = ? AND reason LIKE 'bonus game win%'", {p.id}), 1);
  expectLedgerExplainsBalances();
}

TEST_P(MiniGameTest, ForcedBoardsAndPicksOnlyOnATestServerAndChecked) {
  Player p = ready("mg-dev");
  struct Bad {
    const char* what;
    std::vector<uint8_t> board, picks;
  };
  for (const Bad& c : {Bad{"a board of two boxes", {1, 2}, {}}, Bad{"kind 5", {1, 5, 4, 4}, {}},
                       Bad{"33 picks", {}, std::vector<uint8_t>(33, 0)}}) {
    EXPECT_EQ(commands(call(p, cmd::TestPanel, forcePayload(c.board, c.picks))), (std::vector<int>{308})) << c.what;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM forced_spins"), 0) << c.what;
  }
  config_.dev = false;
  restart();
  EXPECT_EQ(commands(call(p, cmd::TestPanel, forcePayload({1, 1, 1, 1}, {1}))), (std::vector<int>{307}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM forced_spins"), 0);
}
