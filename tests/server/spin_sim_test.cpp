// tidemarrow-sim as a user runs it: help, bad options, repeatable figures, the band check.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

const char* kSim = TM_BINARY_DIR "/bin/tidemarrow-sim";

using SimRun = tmtest::ProgramRun;

SimRun run(const std::string& args) { return tmtest::runProgram(kSim, tmtest::words(args)); }

// The figures of a run: its output without the closing speed line, which
// differs from run to run. The speed line must be there and last.
std::string figures(const SimRun& r) {
  // Searched from the end, so that the last match is the one taken. From there the line's start
  // and end are the nearest newlines on either side.
  const std::string tail = " paid spins per second on ";
  const size_t at = r.out.rfind(tail);
  // A broken output comes back with its reason in front instead of being cut. A comparison that
  // expects two runs to differ would pass on such text, which is why a test must also look for
  // these reasons by name.
  if (at == std::string::npos) return "no speed line:\n" + r.out;
  const size_t start = r.out.rfind('\n', at);
  const size_t end = r.out.find('\n', at);
  if (end == std::string::npos || end + 1 != r.out.size()) return "speed line not last:\n" + r.out;
  // Cuts just after the newline before the speed line, so the figures keep their own line end.
  // With no such newline the speed line is the whole output and the figures are empty.
  return r.out.substr(0, start == std::string::npos ? 0 : start + 1);
}

}  // namespace

class SpinSimTest : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so a tree without the program reports
  // skipped tests and not failed ones.
  void SetUp() override {
    if (!std::filesystem::exists(kSim)) GTEST_SKIP() << "build tidemarrow-sim first";
  }
};

TEST_F(SpinSimTest, HelpAndBadOptions) {
  SimRun help = run("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* flag : {"--spins", "--seed", "--machine", "--bet", "--check", "--threads", "--report", "--plot"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  struct Case {
    const char* args;
    const char* says;
  };
  // Machine 4 is refused although 3 and 5 exist, so the check cannot be a plain range. 97:94 has
  // its bounds the wrong way round, and --seed stands last with nothing after it.
  const Case bad[] = {{"--spins 0", "--spins"},       {"--spins many", "--spins"},  {"--machine 4", "no machine 4"},
                      {"--machine 9", "no machine 9"}, {"--bet 777", "777"},         {"--check 97:94", "--check"},
                      {"--frobnicate", "unknown option"}, {"--seed", "needs a value"},
                      {"--threads 0", "--threads"}, {"--threads lots", "--threads"}};
  for (const Case& c : bad) {
    SimRun r = run(c.args);
    // Code 2 is for options that cannot be used; a run that starts and then fails its check or its
    // writing ends with 1.
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
}

TEST_F(SpinSimTest, SameSeedSameFiguresAndTheBandCheckFails) {
  // Runs a and b are the same command, and c changes the seed alone, so a difference in its
  // figures can only come from the seed.
  SimRun a = run("--spins 3000 --seed 9 --machine 5 --machine 2 --bet 500");
  SimRun b = run("--spins 3000 --seed 9 --machine 5 --machine 2 --bet 500");
  SimRun c = run("--spins 3000 --seed 10 --machine 5 --machine 2 --bet 500");
  ASSERT_EQ(a.code, 0) << a.out;
  EXPECT_EQ(figures(a), figures(b));
  EXPECT_NE(figures(a), figures(c));
  // The speed: every paid spin of the run (two machines), its wall time and rate.
  EXPECT_NE(a.out.find("\n6000 paid spins in "), std::string::npos) << a.out;
  // These two are needed because figures() hides a missing or misplaced speed line inside its
  // text, where the inequality above would not notice it.
  EXPECT_EQ(figures(a).find("no speed line"), std::string::npos) << a.out;
  EXPECT_EQ(figures(a).find("speed line not last"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("classic 0"), std::string::npos);
  EXPECT_NE(a.out.find("video 2"), std::string::npos);
  EXPECT_NE(a.out.find("wins:"), std::string::npos);
  for (const char* figure : {"+-95%", "hit%", "feat 1/", "median", "p99.9"})
    EXPECT_NE(a.out.find(figure), std::string::npos) << figure;
  EXPECT_EQ(a.out.find('\r'), std::string::npos) << "no progress when the output is not a terminal";
  // The band 0:1 lies far below what the machine returns, so the check has to fail even with this
  // few spins.
  SimRun outside = run("--spins 2000 --machine 0 --bet 500 --check 0:1");
  EXPECT_EQ(outside.code, 1);
  EXPECT_NE(outside.out.find("outside"), std::string::npos);
}

TEST_F(SpinSimTest, ThreadsRepeatTheirFiguresAndTheReportAndPlotHoldEveryMachine) {
  tmtest::TempDir dir("sim-test");
  const std::string report = (dir.path() / "r.json").string(), plot = (dir.path() / "p.svg").string();
  const std::string args = "--spins 20000 --seed 4 --machine 0 --machine 6 --bet 500 --threads 3";
  SimRun a = run(args + " --report " + report + " --plot " + plot);
  // Leaves out the report and the plot: equal figures then also show that writing them changes
  // nothing in the simulation.
  SimRun b = run(args);
  SimRun one = run("--spins 20000 --seed 4 --machine 0 --machine 6 --bet 500 --threads 1");
  ASSERT_EQ(a.code, 0) << a.out;
  EXPECT_EQ(figures(a), figures(b)) << "the same seed and thread count give the same figures";
  EXPECT_NE(a.out.find("3 threads"), std::string::npos);
  const std::string header = "seed 4, 20000 paid spins per machine and bet (each with the free spins it starts), ";
  std::string three = figures(a), single = figures(one);
  // rfind with position 0 matches only at the start, so this is a "begins with" test. The singular
  // "1 thread" is checked the same way below.
  ASSERT_EQ(three.rfind(header + "3 threads\n", 0), 0u) << three;
  ASSERT_EQ(single.rfind(header + "1 thread\n", 0), 0u) << single;
  // The first line names the thread count and must differ, so both texts are compared from their
  // first newline on.
  EXPECT_EQ(three.substr(three.find('\n')), single.substr(single.find('\n'))) << "the figures do not depend on the thread count";

  // A file that was not written reads as an empty string, which then fails the searches below.
  auto slurp = [](const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  const std::string json = slurp(report), svg = slurp(plot);
  for (const char* key : {"\"seed\": 4", "\"threads\": 3", "\"spins_per_second\"", "\"name\": \"video 0",
                          "\"name\": \"classic 1", "\"rtp_half_width_95\"", "\"curve\": [[", "\"rounds\": 20000"})
    EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json.substr(0, 400);
  // The running return ends at the final one: the last curve point is [20000, rtp, half width].
  const size_t rtpAt = json.find("\"rtp\": ");
  ASSERT_NE(rtpAt, std::string::npos);
  // The 7 is the length of the searched key with its colon and space. The value is taken as text
  // up to the comma, so the curve's last point must print the very same digits.
  const std::string rtp = json.substr(rtpAt + 7, json.find(',', rtpAt) - rtpAt - 7);
  EXPECT_NE(json.find("[20000, " + rtp + ","), std::string::npos) << rtp;
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  size_t bands = 0;
  // Stepping one character past each match finds the next polygon. Two machines at one bet make
  // two.
  for (size_t at = svg.find("<polygon"); at != std::string::npos; at = svg.find("<polygon", at + 1)) ++bands;
  EXPECT_EQ(bands, 2u) << "one band per machine and bet";
  EXPECT_NE(svg.find("video 0 (wild reward), bet 500"), std::string::npos);

  // The folder "no" was never made inside the fresh temporary one, so opening the report fails.
  // The options themselves are fine, hence code 1 and not 2.
  SimRun unwritable = run("--spins 100 --machine 0 --bet 500 --report " + (dir.path() / "no" / "r.json").string());
  EXPECT_EQ(unwritable.code, 1);
  EXPECT_NE(unwritable.out.find("cannot write"), std::string::npos) << unwritable.out;
}
