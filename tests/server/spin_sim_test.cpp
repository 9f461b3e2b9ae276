// tidemarrow-sim as a user runs it: help, bad options, repeatable figures, the band check.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/RunProgram.h"

namespace {

const char* kSim = TM_BINARY_DIR "/bin/tidemarrow-sim";

using SimRun = tmtest::ProgramRun;

SimRun run(const std::string& args) { return tmtest::runProgram(kSim, tmtest::words(args)); }

}  // namespace

class SpinSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kSim)) GTEST_SKIP() << "build tidemarrow-sim first";
  }
};

TEST_F(SpinSimTest, HelpAndBadOptions) {
  SimRun help = run("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* flag : {"--spins", "--seed", "--machine", "--bet", "--check"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  struct Case {
    const char* args;
    const char* says;
  };
  const Case bad[] = {{"--spins 0", "--spins"},       {"--spins many", "--spins"},  {"--machine 4", "no machine 4"},
                      {"--machine 9", "no machine 9"}, {"--bet 777", "777"},         {"--check 97:94", "--check"},
                      {"--frobnicate", "unknown option"}, {"--seed", "needs a value"}};
  for (const Case& c : bad) {
    SimRun r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
}

TEST_F(SpinSimTest, SameSeedSameFiguresAndTheBandCheckFails) {
  SimRun a = run("--spins 3000 --seed 9 --machine 5 --machine 2 --bet 500");
  SimRun b = run("--spins 3000 --seed 9 --machine 5 --machine 2 --bet 500");
  SimRun c = run("--spins 3000 --seed 10 --machine 5 --machine 2 --bet 500");
  ASSERT_EQ(a.code, 0) << a.out;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out, c.out);
  EXPECT_NE(a.out.find("classic 0"), std::string::npos);
  EXPECT_NE(a.out.find("video 2"), std::string::npos);
  EXPECT_NE(a.out.find("wins:"), std::string::npos);
  for (const char* figure : {"+-95%", "hit%", "feat 1/", "median", "p99.9"})
    EXPECT_NE(a.out.find(figure), std::string::npos) << figure;
  EXPECT_EQ(a.out.find('\r'), std::string::npos) << "no progress when the output is not a terminal";
  SimRun outside = run("--spins 2000 --machine 0 --bet 500 --check 0:1");
  EXPECT_EQ(outside.code, 1);
  EXPECT_NE(outside.out.find("outside"), std::string::npos);
}
