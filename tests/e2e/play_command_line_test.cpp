// tidemarrow-play's command line without a server: what is refused with
// exit status 2 and what runs (exit 0 without a bot, 1 when a bot cannot
// reach its goal in two frames against a closed port).
#include "tests/e2e/ClientE2E.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the real program once per table row and compares its exit status and, where a row names
// one, a message in its output. Each row supplies only its own arguments, which are added after a
// common set that points at a closed port and a temporary device folder. No server is needed, so a
// bot that is accepted still ends with 1.
struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* says;  // in the output, or "" for nothing to look for
};

// GoogleTest finds this overload by the argument's type and prints the row's name in place of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PlayCommandLine : public ::testing::TestWithParam<Case> {
protected:
    tmtest::TempDir tmp{"play-cli"};
};

TEST_P(PlayCommandLine, RefusesOrRuns) {
    const Case& c = GetParam();
    std::vector<std::string> args = {"--directory", "127.0.0.1:1", "--writable", tmp.str() + "/device", "--fast"};
    // Row arguments go last, so a row ending in "--bot account" really has nothing after it.
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(e2e::runProgram(TM_BINARY_DIR "/bin/tidemarrow-play", args, out), c.code) << out;
    if (*c.says) {
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

// The two words after "--bot account" are taken as values even with a leading dash: in
// AccountPasswordThatLooksLikeAnOption, "--help" becomes the password and the run ends with 1, not
// with the help text.
const Case kCases[] = {
    {"NoBot", {"--frames", "2"}, 0, ""},
    {"AccountPasswordStartingWithADash", {"--bot", "account", "dee@example.org", "-pw", "--frames", "2"}, 1, ""},
    {"AccountPasswordThatLooksLikeAnOption", {"--frames", "2", "--bot", "account", "dee@example.org", "--help"}, 1,
     ""},
    {"AccountEqualsSpelling", {"--bot=account", "dee@example.org", "-x", "--frames", "2"}, 1, ""},
    {"AccountWithoutPassword", {"--frames", "2", "--bot", "account", "dee@example.org"}, 2,
     "--bot account needs EMAIL and PASSWORD"},
    {"AccountWithoutValues", {"--bot", "account"}, 2, "--bot account needs EMAIL and PASSWORD"},
    {"AccountThenASecondBot", {"--bot", "account", "a@b.org", "pw", "--bot", "guest"}, 2,
     "--bot account needs EMAIL and PASSWORD"},
    {"GuestTakesNoValues", {"--bot", "guest", "extra"}, 2, "--bot guest takes no further values"},
    {"UnknownBot", {"--bot", "robot"}, 2, "unknown bot \"robot\""},
    {"PlayOptionsWithoutPlay", {"--bot", "guest", "--spins", "3"}, 2, "go with --bot play"},
    {"UnknownOption", {"--frames", "2", "--nope"}, 2, "unknown option --nope"},
};

// Row names become test name suffixes, as in Cases/PlayCommandLine.RefusesOrRuns/NoBot, so they
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlayCommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
