// The shared command-line parser, and the server tools that read their
// numbers through it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "tests/support/RunProgram.h"

namespace {

struct Parsed {
  int code = 0;
  std::string text;
  int count = 7;
  int64_t big = 0;
  unsigned frames = 0;
  double seconds = 30;
  bool fast = false;
  std::string name;
};

Parsed parse(std::vector<std::string> args) {
  Parsed p;
  tmcli::CommandLine cli("tm-test", "A test program.");
  cli.number("--count", p.count, -5, 100, "a count");
  cli.number("--big", p.big, INT64_MIN, INT64_MAX, "a wide number");
  cli.number("--frames", p.frames, 0u, 1000u, "frames");
  cli.real("--seconds", p.seconds, 0.5, 60, "seconds");
  cli.app().add_flag("--fast", p.fast, "fast");
  cli.app().add_option("--name", p.name, "a name");
  args.insert(args.begin(), "tm-test");
  p.code = cli.parse(args, p.text);
  return p;
}

TEST(CommandLine, ValuesInBothSpellingsAndTheLastOneWins) {
  Parsed p = parse({"--count", "-5", "--big=-9223372036854775808", "--frames", "1000", "--seconds=2.5", "--fast", "--name", "a",
                    "--name", "b", "--count", "100"});
  ASSERT_EQ(p.code, tmcli::kGoOn) << p.text;
  EXPECT_EQ(p.count, 100);
  EXPECT_EQ(p.big, INT64_MIN);
  EXPECT_EQ(p.frames, 1000u);
  EXPECT_DOUBLE_EQ(p.seconds, 2.5);
  EXPECT_TRUE(p.fast);
  EXPECT_EQ(p.name, "b");
  EXPECT_EQ(parse({}).count, 7);  // defaults stay
}

TEST(CommandLine, MistakesAreRefusedWithTheirReason) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--count", "12abc"}, "--count needs a whole number from -5 to 100, got '12abc'"},
      {{"--count", "101"}, "--count needs a whole number"},
      {{"--count", "-6"}, "--count needs a whole number"},
      {{"--count", "0x10"}, "--count needs a whole number"},
      {{"--count", "+5"}, "--count needs a whole number"},
      {{"--count", " 5"}, "--count needs a whole number"},
      {{"--count="}, "--count needs"},
      {{"--frames", "-1"}, "--frames needs a whole number from 0 to 1000"},
      {{"--big", "9223372036854775808"}, "--big needs a whole number"},
      {{"--big", "-9223372036854775809"}, "--big needs a whole number"},
      {{"--seconds", "1.5s"}, "--seconds needs a number from 0.5 to 60, got '1.5s'"},
      {{"--seconds", "nan"}, "--seconds needs a number"},
      {{"--seconds", "inf"}, "--seconds needs a number"},
      {{"--seconds", "0.4"}, "--seconds needs a number"},
      {{"--count"}, "--count needs a value"},
      {{"--name"}, "--name needs a value"},
      {{"--nope"}, "unknown option --nope"},
      {{"--nope=3"}, "unknown option --nope"},
      {{"stray"}, "unexpected argument 'stray'"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.first);
    EXPECT_EQ(p.code, tmcli::kExitUsage) << c.second;
    EXPECT_NE(p.text.find(c.second), std::string::npos) << p.text;
  }
}

TEST(CommandLine, HelpListsEveryOption) {
  for (const char* flag : {"--help", "-h"}) {
    Parsed p = parse({"--count", "3", flag});
    EXPECT_EQ(p.code, tmcli::kExitHelp);
    for (const char* name : {"--count N", "--big N", "--frames N", "--seconds X", "--fast", "--name", "A test program."})
      EXPECT_NE(p.text.find(name), std::string::npos) << name << " in\n" << p.text;
  }
}

TEST(CommandLine, TheStreamFormPrintsOneLineAndExitsTwo) {
  tmcli::CommandLine cli("tm-test", "A test program.");
  int n = 0;
  cli.number("--n", n, 1, 3, "n");
  const char* argv[] = {"tm-test", "--n", "4"};
  std::ostringstream out, err;
  EXPECT_EQ(cli.parse(3, argv, out, err), tmcli::kExitUsage);
  EXPECT_EQ(err.str(), "tm-test: --n needs a whole number from 1 to 3, got '4' (see --help)\n");
  EXPECT_EQ(out.str(), "");
}

// tidemarrow-load, as a user runs it: every mistake exits 2 before any request.
using ToolRun = tmtest::ProgramRun;

ToolRun runTool(const std::string& tool, const std::string& args) {
  return tmtest::runProgram(std::string(TM_BINARY_DIR "/bin/") + tool, tmtest::words(args));
}

TEST(LoadTool, NumbersAndTargetsAreChecked) {
  const std::pair<const char*, const char*> cases[] = {
      {"--target 127.0.0.1:1 --players 12abc", "--players needs a whole number from 1 to 5000, got '12abc'"},
      {"--target 127.0.0.1:1 --players 0", "--players needs a whole number"},
      {"--target 127.0.0.1:1 --heartbeats 1001", "--heartbeats needs a whole number"},
      {"--target 127.0.0.1:1 --concurrency", "--concurrency needs a value"},
      {"--target", "--target needs a value"},
      {"--players 5", "--target HOST:PORT is required"},
      {"--target 10.1.2.3:80", "only loopback targets"},
      {"--target 127.0.0.1:1 --frobnicate", "unknown option --frobnicate"},
  };
  for (const auto& c : cases) {
    ToolRun r = runTool("tidemarrow-load", c.first);
    EXPECT_EQ(r.code, 2) << c.first << ": " << r.out;
    EXPECT_NE(r.out.find(c.second), std::string::npos) << c.first << ": " << r.out;
  }
  ToolRun help = runTool("tidemarrow-load", "--help");
  EXPECT_EQ(help.code, 0);
  for (const char* flag : {"--target", "--players", "--heartbeats", "--concurrency", "--label"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
}

}  // namespace
