// The four video machines' features played by taps against the real server,
// on SQLite and on PostgreSQL: the play bot enters each machine from the
// lobby of a level-30 player, has the --dev server force the free game, picks
// a box, plays the free spins, watches the balance window count up, ends the
// feature (201), then plays a forced big win through; a client that quits
// after the trigger or after the pick gets its feature back on the next
// start; a big win in an auto-spin run closes by itself and the run goes on.
// At the end the server's ledger explains the balance the client shows.
#include "tests/e2e/BotE2E.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Case {
    std::string backend;
    int machine;
};

// A failing case is named, not dumped as bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.backend << "_machine" << c.machine; }

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.backend + "_machine" + std::to_string(info.param.machine);
}

std::vector<Case> allCases() {
    std::vector<Case> v;
    for (const std::string& b : gstest::backends())
        for (int m = 0; m < 4; ++m) v.push_back({b, m});
    return v;
}

using e2e::occurrences;
using e2e::readSummary;
using e2e::Summary;

class VideoFeaturesE2E : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        GS_SKIP_WITHOUT_BACKEND(GetParam().backend);
        // The machine packages the lobby downloads for machines 1-3.
        bot.start(GetParam().backend, true);
    }

    // tidemarrow-play with the play bot on this case's machine, from the
    // device folder `device` (the same folder is the same guest).
    int play(const std::string& device, std::vector<std::string> extra, std::string& out) {
        std::vector<std::string> args = {"--seconds", "100", "--bot", "play", "--machine",
                                         std::to_string(GetParam().machine)};
        args.insert(args.end(), extra.begin(), extra.end());
        return bot.play(device, args, out);
    }

    void expectLedgerExplains(const Summary& s, const std::string& out) { bot.expectLedgerExplains(s, out); }

    std::string m() const { return " machine " + std::to_string(GetParam().machine); }

    e2e::BotServer bot{"e2e-features"};
};

INSTANTIATE_TEST_SUITE_P(Backends, VideoFeaturesE2E, ::testing::ValuesIn(allCases()), caseName);

TEST_P(VideoFeaturesE2E, SelectorFreeSpinsBalanceAndABigWinByTaps) {
    std::string out;
    ASSERT_EQ(play("player", {"--spins", "2", "--force-features", "--force-bonus", "4"}, out), 0) << out;
    // Entered from the lobby by its card.
    EXPECT_NE(out.find("bot taps machine" + std::to_string(GetParam().machine) + "/startBtn"), std::string::npos)
        << out;
    EXPECT_NE(out.find("bot is in video" + m()), std::string::npos) << out;
    // The forced trigger opens the selector; a box is tapped and answered.
    const auto selector = out.find("feature selector" + m());
    ASSERT_NE(selector, std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "send " + std::string(GetParam().machine == 0   ? "13"
                                                      : GetParam().machine == 1 ? "20"
                                                      : GetParam().machine == 2 ? "32"
                                                                                : "40") +
                                   " selector pick"),
              1u)
        << out;
    const auto spins = out.find("feature free-spins ", selector);
    ASSERT_NE(spins, std::string::npos) << out;
    // The balance window counts the bonus total up, in more than one step
    // when there is something to count.
    static const std::regex counted(R"(feature balance shown (\d+) of (\d+) in (\d+) steps)");
    std::smatch c;
    ASSERT_TRUE(std::regex_search(out, c, counted)) << out;
    EXPECT_EQ(c[1], c[2]) << "the count stopped short of the total";
    if (std::stoll(c[2]) > 0) {
        EXPECT_GT(std::stoi(c[3]), 2) << "the total did not count up";
    }
    // Back on the machine: 201 ends the feature, the server says so.
    const auto over = out.find("feature over" + m());
    ASSERT_NE(over, std::string::npos) << out;
    EXPECT_NE(out.find("send 201 end of a feature"), std::string::npos) << out;
    EXPECT_NE(out.find("recv 205 machine=" + std::to_string(GetParam().machine) + " free game over"),
              std::string::npos)
        << out;
    // The second tap is a forced big win; the bot plays it through.
    EXPECT_NE(out.find("feature big-win", over), std::string::npos) << out;
    // Every spin shows the lines it won, and no spin shows lines it did not win.
    static const std::regex spinLine(R"(spin \d+ machine \d bet (\d+) win (\d+) balance \d+ lines (\d+) drawn (\d+))");
    long long bestWin = -1;
    int bestLines = 0, bestDrawn = 0, spinsSeen = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), spinLine); it != std::sregex_iterator(); ++it) {
        ++spinsSeen;
        const long long win = std::stoll((*it)[2]);
        if (win == 0) {
            EXPECT_EQ((*it)[3], "0") << it->str();
        }
        if (win > bestWin) {
            bestWin = win;
            bestLines = std::stoi((*it)[3]);
            bestDrawn = std::stoi((*it)[4]);
        }
    }
    EXPECT_GE(spinsSeen, 10) << "the trigger, its free spins and the big win\n" << out;
    EXPECT_GT(bestLines, 0) << "the big win showed no win lines\n" << out;
    EXPECT_GT(bestDrawn, 0) << "the big win drew no line\n" << out;
    EXPECT_EQ(out.find("bot gives up"), std::string::npos) << out;
    expectLedgerExplains(readSummary(out), out);
}

TEST_P(VideoFeaturesE2E, AClientThatQuitsAfterTheTriggerAndAfterThePickGetsItsFeatureBack) {
    // First start: the trigger, then the player quits with the boxes up.
    std::string first;
    ASSERT_EQ(play("player", {"--spins", "1", "--force-features", "--force-bonus", "4", "--leave-at", "selector"}, first), 0) << first;
    ASSERT_NE(first.find("bot leaves the game at the selector"), std::string::npos) << first;
    EXPECT_EQ(occurrences(first, "selector pick"), 0u) << first;

    // Second start: the selector is back; the pick starts the free spins and
    // the player quits again.
    std::string second;
    ASSERT_EQ(play("player", {"--spins", "1", "--leave-at", "free-spins"}, second), 0) << second;
    EXPECT_NE(second.find("feature selector" + m()), std::string::npos) << second;
    EXPECT_EQ(occurrences(second, "send 200 "), 0u) << "nothing forced this time\n" << second;
    EXPECT_EQ(occurrences(second, "selector pick"), 1u) << second;
    ASSERT_NE(second.find("bot leaves the game at the free-spins"), std::string::npos) << second;

    // Third start: the free spins run on from where they were, the balance
    // window closes the feature and the player spins on.
    std::string third;
    ASSERT_EQ(play("player", {"--spins", "1"}, third), 0) << third;
    // (The paid spin after it may trigger a new free game by chance: only
    // what comes before it counts here.)
    const auto firstTap = third.find("bot taps Button_spin");
    ASSERT_NE(firstTap, std::string::npos) << third;
    const std::string resumed = third.substr(0, firstTap);
    EXPECT_EQ(occurrences(resumed, "selector pick"), 0u) << "the boxes are not offered again\n" << third;
    EXPECT_NE(resumed.find("feature free-spins "), std::string::npos) << third;
    EXPECT_NE(resumed.find("feature balance shown"), std::string::npos) << third;
    EXPECT_NE(third.find("recv 205 machine=" + std::to_string(GetParam().machine) + " free game over"),
              std::string::npos)
        << third;
    EXPECT_NE(third.find("spin 1" + m()), std::string::npos) << third;
    EXPECT_EQ(third.find("bot gives up"), std::string::npos) << third;
    const Summary s = readSummary(third);
    EXPECT_EQ(s.player, readSummary(first).player) << "the same guest each time";
    expectLedgerExplains(s, third);
}

TEST_P(VideoFeaturesE2E, ABigWinDoesNotStallAnAutoSpinRun) {
    std::string out;
    ASSERT_EQ(play("player", {"--auto-spin", "5", "--force-features", "--force-bonus", "4"}, out), 0) << out;
    EXPECT_NE(out.find("bot taps Button_auto"), std::string::npos) << out;
    EXPECT_NE(out.find("bot taps Button_5"), std::string::npos) << out;
    const auto big = out.find("feature big-win");
    ASSERT_NE(big, std::string::npos) << out;
    // Nobody touched the panel: it closed itself and the run went on. (A
    // big win on the run's last spin waits for its tap, as it should.)
    const auto next = out.find("spin 2" + m(), big);
    ASSERT_NE(next, std::string::npos) << out;
    EXPECT_EQ(out.substr(big, next - big).find("bot taps"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "bot taps Button_spin"), 0u) << out;
    EXPECT_NE(out.find("spin 5" + m()), std::string::npos) << out;
    // Five spins of the run (more when one of them opens a free game by chance).
    EXPECT_GE(occurrences(out, "send 12 "), 5u) << out;
    EXPECT_EQ(out.find("bot gives up"), std::string::npos) << out;
    expectLedgerExplains(readSummary(out), out);
}

}  // namespace
