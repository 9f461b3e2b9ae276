// The third and fourth video machines' mini-games played by taps against the
// real server, on SQLite and on PostgreSQL: the play bot has the --dev
// server put one mini-game behind every box and fix its picks' outcomes,
// spins into the selector, plays the game (and the game it leads to) to its
// balance window, and the server's ledger explains the balance the client
// shows. A player who quits after the first pick finds the game again on the
// next start and finishes it.
#include "tests/e2e/BotE2E.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Game {
    const char* name;     // for the test name
    int machine;
    int kind;             // what every box holds
    const char* picks;    // the server's outcome codes, in order
    std::vector<std::string> windows;   // shown in this order
    const char* resumesWith;            // on show first when the game is resumed
    int leavePicks = 1;                 // picks answered before the player quits
};

// Outcome codes: 30 0 coins 1 end 2 chariot; 31 0-2 coins 3 unicorns, a
// unicorn its multiplier; 33/34 0 end 1 coins 2 ordeal 3 coins and end;
// 35 0 miss 1 climb 2 end; 41/42 0 coins 1 end; 43 0 hit 6 strike back.
const Game kGames[] = {
    {"ArtifactAndChariot", 2, 1, "0,2,0,3,3,1", {"CWinPoseidonArtifact", "CWinGoldChariot", "CWinPoseidonArtifact"},
     "CWinPoseidonArtifact"},
    // Straight into the chariot: a player who quits there gets both back.
    // (the chariot opens again over its board, which it then hands back to).
    {"ChariotFirst", 2, 1, "2,1,3,2,1", {"CWinPoseidonArtifact", "CWinGoldChariot", "CWinPoseidonArtifact"},
     "CWinGoldChariot"},
    // Quits in the ordeal after a miss: it comes back with the crown's coins.
    {"CrownToOrdeal", 2, 2, "1,2,0,1,2", {"CWinGiantCrown", "CWinGoddessOrdeal"}, "CWinGoddessOrdeal", 3},
    {"OliveCoinsThenEnd", 2, 3, "1,3", {"CWinGoddessOliver"}, "CWinGoddessOliver"},
    {"SweetWine", 3, 1, "0,0,1", {"CWinOdysseusSweetWine"}, "CWinOdysseusSweetWine"},
    {"ScoullarBattle", 3, 2, "0,0,6", {"CWinScoullarBattle"}, "CWinScoullarBattle"},
    {"GiantSheep", 3, 3, "0,0,1", {"CWinGiantSheep"}, "CWinGiantSheep"},
};

struct Case {
    std::string backend;
    Game game;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.backend << " " << c.game.name; }

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.backend + "_" + info.param.game.name;
}

std::vector<Case> allCases() {
    std::vector<Case> v;
    for (const std::string& b : gstest::backends())
        for (const Game& g : kGames) v.push_back({b, g});
    return v;
}

using e2e::occurrences;
using e2e::readSummary;
using e2e::Summary;

// The game windows shown, in the order the bot met them ("feature bonus
// NAME"; the third machine's selector is left out).
std::vector<std::string> bonusWindows(const std::string& out) {
    static const std::regex line(R"(feature bonus (CWin\w+) machine)");
    std::vector<std::string> names;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        if ((*it)[1] != "CWinPoseidonGameSelect") names.push_back((*it)[1]);
    return names;
}

class ThirdFourGamesE2E : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        GS_SKIP_WITHOUT_BACKEND(GetParam().backend);
        // The machine packages (the third machine's games are in its package).
        bot.start(GetParam().backend, true);
    }

    int play(std::vector<std::string> extra, std::string& out) {
        std::vector<std::string> args = {"--seconds", "100", "--bot", "play", "--machine",
                                         std::to_string(GetParam().game.machine), "--spins", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return bot.play("device", args, out);
    }
    std::vector<std::string> forced() const {
        return {"--force-features", "--force-bonus", std::to_string(GetParam().game.kind), "--force-picks",
                GetParam().game.picks};
    }

    void expectLedgerExplains(const Summary& s, const std::string& out) { bot.expectLedgerExplains(s, out); }
    std::string machine() const { return " machine " + std::to_string(GetParam().game.machine); }

    e2e::BotServer bot{"e2e-minigames"};
};

INSTANTIATE_TEST_SUITE_P(Backends, ThirdFourGamesE2E, ::testing::ValuesIn(allCases()), caseName);

// The balance window shows what the game won; the 201 after it brings the
// server's balance, which the ledger explains.
long long balanceTotal(const std::string& out) {
    static const std::regex line(R"(feature balance window total (\d+) machine)");
    std::smatch m;
    return std::regex_search(out, m, line) ? std::stoll(m[1]) : -1;
}

TEST_P(ThirdFourGamesE2E, TheGameIsPlayedByTapsToItsBalanceAndTheLedgerAgrees) {
    std::string out;
    ASSERT_EQ(play(forced(), out), 0) << out;
    EXPECT_EQ(bonusWindows(out), GetParam().game.windows) << out;
    const long long total = balanceTotal(out);
    EXPECT_GT(total, 0) << "every game here pays before it ends\n" << out;
    EXPECT_NE(out.find("feature balance shown " + std::to_string(total) + " of " + std::to_string(total)),
              std::string::npos)
        << out;
    EXPECT_EQ(occurrences(out, "send 201 end of a feature"), 1u) << out;
    EXPECT_NE(out.find("recv 205 machine=" + std::to_string(GetParam().game.machine) + " free game over"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("bot gives up"), std::string::npos) << out;
    EXPECT_EQ(out.find("recv 307"), std::string::npos) << "no pick was refused\n" << out;
    EXPECT_EQ(out.find("recv 308"), std::string::npos) << out;
    expectLedgerExplains(readSummary(out), out);
}

TEST_P(ThirdFourGamesE2E, APlayerWhoQuitsAfterTheFirstPickFinishesTheGameOnTheNextStart) {
    std::string first;
    ASSERT_EQ(play({"--force-features", "--force-bonus", std::to_string(GetParam().game.kind), "--force-picks",
                    GetParam().game.picks, "--leave-at", "bonus-game", "--leave-picks",
                    std::to_string(GetParam().game.leavePicks)},
                   first),
              0)
        << first;
    ASSERT_NE(first.find("bot leaves the game at the bonus-game"), std::string::npos) << first;
    EXPECT_EQ(occurrences(first, "send 201 end of a feature"), 0u) << first;

    // The next start: the machine reopens the game from its stored state.
    std::string second;
    ASSERT_EQ(play({}, second), 0) << second;
    const auto firstSpin = second.find("bot taps Button_spin");
    const std::string resumed = second.substr(0, firstSpin);
    EXPECT_EQ(occurrences(resumed, "send 200 "), 0u) << "nothing forced this time\n" << second;
    EXPECT_EQ(occurrences(resumed, "selector pick"), 0u) << "the boxes are not offered again\n" << second;
    const std::vector<std::string> windows = bonusWindows(resumed);
    ASSERT_FALSE(windows.empty()) << second;
    EXPECT_EQ(windows.front(), GetParam().game.resumesWith) << second;
    // The score shows the total the player left with, before any pick.
    const std::string left = e2e::boardLeftWith(first);
    ASSERT_FALSE(left.empty()) << first;
    EXPECT_EQ(e2e::boardResumedWith(resumed), left) << first << "\n" << second;
    // The game goes on to the window it ends in.
    EXPECT_EQ(windows.back(), GetParam().game.windows.back()) << second;
    EXPECT_NE(resumed.find("feature balance shown"), std::string::npos) << second;
    EXPECT_NE(resumed.find("recv 205 machine=" + std::to_string(GetParam().game.machine) + " free game over"),
              std::string::npos)
        << second;
    EXPECT_EQ(second.find("bot gives up"), std::string::npos) << second;
    const Summary s = readSummary(second);
    EXPECT_EQ(s.player, readSummary(first).player) << "the same guest each time";
    expectLedgerExplains(s, second);
}

}  // namespace
