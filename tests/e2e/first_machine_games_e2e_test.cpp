// The first video machine's mini-games played by taps against the real
// server, on SQLite and on PostgreSQL: the play bot has the --dev server
// put one game behind every box and fix the outcomes of its picks, picks a
// box, plays the board (and the bottle wheel or the navy attack it leads
// to) by tapping what the board offers, watches the balance window, ends
// the feature (201) and spins on. A client that quits in the middle of a
// game finds it again on the next start and plays it to its end. The
// server's ledger explains the balance the client shows.
#include "tests/e2e/BotE2E.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// One game: the box kind, the outcome codes of its picks and the boards it
// shows in order.
struct Game {
    const char* name;
    int kind;
    const char* picks;
    std::vector<std::string> boards;
    std::vector<std::string> requests;   // "send N" lines the picks make
    int leavePicks = 1;                  // resumed games: picks answered before the quit
};

struct Case {
    std::string backend;
    Game game;
};

std::vector<Game> games() {
    return {
        {"CaptainCoinsBottleEnd", 1, "0,2,35,0,1",
         {"CWinCaptainDrinkGame", "CWinRotateBottle", "CWinCaptainDrinkGame"}, {"send 14", "send 15"}},
        {"OctopusToTheNavy", 2, "0,9,0,0,0,3", {"CWinOctopusAttackGame", "CWinNavyAttackPirate"},
         {"send 17", "send 18"}},
        {"OctopusEnds", 2, "0,8", {"CWinOctopusAttackGame"}, {"send 17"}},
        {"BansheeToTheNavy", 3, "2,7,0,0,0,5", {"CWinBanShee", "CWinNavyAttackPirate"}, {"send 19", "send 18"}},
        {"BansheeEnds", 3, "0,6", {"CWinBanShee"}, {"send 19"}},
    };
}

std::vector<Case> allCases() {
    std::vector<Case> v;
    for (const std::string& b : gstest::backends())
        for (const Game& g : games()) v.push_back({b, g});
    return v;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.backend << "_" << c.game.name; }

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.backend + "_" + info.param.game.name;
}

using e2e::readSummary;
using e2e::Summary;

// The boards the bot saw, in order ("feature board NAME machine 0").
std::vector<std::string> boardsSeen(const std::string& out) {
    static const std::regex line(R"(feature board (\w+) machine 0)");
    std::vector<std::string> seen;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        if ((*it)[1] != "CWinFireBox") seen.push_back((*it)[1]);
    return seen;
}

class FirstMachineGamesE2E : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        GS_SKIP_WITHOUT_BACKEND(GetParam().backend);
        bot.start(GetParam().backend, false);
    }

    int play(std::vector<std::string> extra, std::string& out) {
        std::vector<std::string> args = {"--seconds", "200", "--bot", "play", "--machine", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return bot.play("player", args, out);
    }

    void expectLedgerExplains(const Summary& s, const std::string& out) { bot.expectLedgerExplains(s, out); }

    // The bonus closed on its balance, 201 went out, the player spun on.
    // won: the forced picks paid something (a drawn game may pay nothing).
    static void expectBackOnTheMachine(const std::string& out, bool won = true) {
        static const std::regex counted(R"(feature balance shown (\d+) of (\d+) in \d+ steps machine 0)");
        std::smatch c;
        ASSERT_TRUE(std::regex_search(out, c, counted)) << out;
        EXPECT_EQ(c[1], c[2]) << "the count stopped short of the total";
        if (won) {
            EXPECT_GT(std::stoll(c[2]), 0) << out;
        }
        const auto over = out.find("feature over machine 0");
        ASSERT_NE(over, std::string::npos) << out;
        EXPECT_NE(out.find("send 201 end of a feature"), std::string::npos) << out;
        EXPECT_NE(out.find("recv 205 machine=0 free game over"), std::string::npos) << out;
        EXPECT_EQ(out.find("bot gives up"), std::string::npos) << out;
        EXPECT_EQ(out.find("recv 307"), std::string::npos) << "a pick the server refused\n" << out;
        EXPECT_EQ(out.find("recv 308"), std::string::npos) << "a pick the server could not read\n" << out;
    }

    e2e::BotServer bot{"e2e-minigames"};
};

INSTANTIATE_TEST_SUITE_P(Backends, FirstMachineGamesE2E, ::testing::ValuesIn(allCases()), caseName);

TEST_P(FirstMachineGamesE2E, ReachedFromASpinPlayedByTapsAndClosedOnItsBalance) {
    const Game& g = GetParam().game;
    std::string out;
    ASSERT_EQ(play({"--spins", "2", "--force-features", "--force-bonus", std::to_string(g.kind), "--force-picks",
                    g.picks},
                   out),
              0)
        << out;
    EXPECT_NE(out.find("feature selector machine 0"), std::string::npos) << out;
    EXPECT_EQ(boardsSeen(out), g.boards) << out;
    for (const std::string& r : g.requests) EXPECT_NE(out.find(r + " "), std::string::npos) << r << "\n" << out;
    expectBackOnTheMachine(out);
    EXPECT_NE(out.find("spin 2 machine 0"), std::string::npos) << out;
    expectLedgerExplains(readSummary(out), out);
}

// The captain's board (its taken cannons, its wheel still to spin), the
// octopus's and the banshee's (their totals, the picks or door times left)
// and the navy attack's (its shots made) stored by the server and rebuilt by
// the client.
class FirstMachineGamesResumeE2E : public FirstMachineGamesE2E {};

std::vector<Case> resumeCases() {
    std::vector<Case> v;
    for (const std::string& b : gstest::backends()) {
        v.push_back({b, {"Captain", 1, "0,0,0,1", {"CWinCaptainDrinkGame"}, {"send 14"}}});
        v.push_back({b, {"Octopus", 2, "0,0,0,0,0", {"CWinOctopusAttackGame"}, {"send 17"}}});
        // Quits with the bottle wheel up, before its spin: it opens again first.
        v.push_back({b, {"CaptainAtTheWheel", 1, "2,35,1", {"CWinRotateBottle"}, {"send 15"}}});
        // A girl behind the first door, then the door times left.
        v.push_back({b, {"Banshee", 3, "0,0,0,0,0", {"CWinBanShee"}, {"send 19"}}});
        // The first pick hands over: the player quits before the first shot.
        v.push_back({b, {"NavyAfterTheOctopus", 2, "9,0,0,0,3", {"CWinNavyAttackPirate"}, {"send 18"}}});
        // Coins, the navy, a shot: the navy comes back with the whole total.
        v.push_back({b, {"NavyWithItsTotal", 2, "0,9,0,0,0,3", {"CWinNavyAttackPirate"}, {"send 18"}, 3}});
        v.push_back({b, {"NavyAfterTheBanshee", 3, "7,0,0,0,5", {"CWinNavyAttackPirate"}, {"send 18"}}});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Backends, FirstMachineGamesResumeE2E, ::testing::ValuesIn(resumeCases()), caseName);

TEST_P(FirstMachineGamesResumeE2E, AClientThatQuitsMidGameFindsItAgainAndPlaysItOut) {
    const Game& g = GetParam().game;
    // First start: the game opens and the player quits after its first pick.
    std::string first;
    const std::string picks = g.picks;
    ASSERT_EQ(play({"--spins", "1", "--force-features", "--force-bonus", std::to_string(g.kind), "--force-picks",
                    picks, "--leave-at", "bonus-game", "--leave-picks", std::to_string(std::max(1, g.leavePicks))},
                   first),
              0)
        << first;
    ASSERT_NE(first.find("bot leaves the game at the bonus-game"), std::string::npos) << first;
    EXPECT_EQ(first.find("send 201"), std::string::npos) << first;

    // Second start: the same board, no selector, played out from where it was.
    std::string second;
    ASSERT_EQ(play({"--spins", "1"}, second), 0) << second;
    const auto firstSpin = second.find("bot taps Button_spin");
    ASSERT_NE(firstSpin, std::string::npos) << second;
    const std::string resumed = second.substr(0, firstSpin);
    EXPECT_EQ(resumed.find("feature board CWinFireBox"), std::string::npos) << "the boxes are not offered again\n"
                                                                           << second;
    ASSERT_FALSE(boardsSeen(resumed).empty()) << second;
    EXPECT_EQ(boardsSeen(resumed).front(), g.boards.front()) << second;
    // The score shows the total the player left with, before any pick.
    const std::string left = e2e::boardLeftWith(first);
    ASSERT_FALSE(left.empty()) << first;
    EXPECT_EQ(e2e::boardResumedWith(resumed), left) << first << "\n" << second;
    for (const std::string& r : g.requests) EXPECT_NE(resumed.find(r + " "), std::string::npos) << r << "\n" << second;
    expectBackOnTheMachine(resumed);
    const Summary s = readSummary(second);
    EXPECT_EQ(s.player, readSummary(first).player) << "the same guest each time";
    expectLedgerExplains(s, second);
}


// Nothing forced but the free game: the server draws what lies behind the
// boxes and every pick's outcome; whatever it is, the bot plays it out by
// taps and the player is back on the machine with the server's balance.
class FirstMachineDrawnGameE2E : public FirstMachineGamesE2E {};

std::vector<Case> drawnCases() {
    std::vector<Case> v;
    for (const std::string& b : gstest::backends()) v.push_back({b, {"Drawn", 0, "", {}, {}}});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Backends, FirstMachineDrawnGameE2E, ::testing::ValuesIn(drawnCases()), caseName);

TEST_P(FirstMachineDrawnGameE2E, WhateverTheServerDrawsIsPlayedOutByTaps) {
    std::string out;
    ASSERT_EQ(play({"--spins", "2", "--force-features"}, out), 0) << out;
    ASSERT_NE(out.find("feature selector machine 0"), std::string::npos) << out;
    expectBackOnTheMachine(out, false);
    EXPECT_NE(out.find("spin 2 machine 0"), std::string::npos) << out;
    expectLedgerExplains(readSummary(out), out);
}

}  // namespace
