// tidemarrow-play finds its content next to itself: a built tree copied
// elsewhere (the same layout an install prefix has) still logs in against
// the real server, through a symbolic link too, and a tree without its
// content says where it looked instead of reading the source tree.
#include "tests/e2e/ClientE2E.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using e2e::runProgram;

class MovedTree : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.str();
        ASSERT_TRUE(fs::exists(kBuiltContent / "game_config.xml")) << "build tidemarrow-content first";
    }
    void TearDown() override {
        server.stop();
    }

    // ROOT/bin/tidemarrow-play, and ROOT/share/tidemarrow/res when withContent.
    std::string copyTree(const std::string& root, bool withContent) {
        const fs::path bin = fs::path(dir) / root / "bin";
        fs::create_directories(bin);
        fs::copy_file(TM_BINARY_DIR "/bin/tidemarrow-play", bin / "tidemarrow-play");
        if (withContent) {
            const fs::path res = fs::path(dir) / root / "share/tidemarrow/res";
            fs::create_directories(res);
            fs::copy(kBuiltContent, res, fs::copy_options::recursive);
        }
        return (bin / "tidemarrow-play").string();
    }

    const fs::path kBuiltContent = fs::path(TM_BINARY_DIR) / "share/tidemarrow/res";
    tmtest::TempDir tmp{"moved"};
    std::string dir;
    e2e::ServerProcess server;
};

TEST_F(MovedTree, ACopiedTreeLogsInAndALinkToItRuns) {
    const std::string play = copyTree("elsewhere", true);
    ASSERT_TRUE(server.start(dir)) << "tidemarrow-server did not start";
    std::string out;
    EXPECT_EQ(runProgram(play,
                  {"--directory", server.address(), "--writable", dir + "/device", "--seconds", "20", "--bot", "guest"},
                  out),
              0)
        << out;
    EXPECT_NE(out.find("summary: goal reached, state play"), std::string::npos) << out;

    const fs::path link = fs::path(dir) / "links/tm-play";
    fs::create_directories(link.parent_path());
    fs::create_symlink(play, link);
    out.clear();
    EXPECT_EQ(runProgram(link.string(),
                  {"--directory", "127.0.0.1:1", "--writable", dir + "/device2", "--frames", "2", "--fast"}, out),
              0)
        << out;
    out.clear();
    EXPECT_EQ(runProgram(link.string(), {"--help"}, out), 0);
    EXPECT_NE(out.find(dir + "/elsewhere/share/tidemarrow/res/"), std::string::npos) << out;
}

TEST_F(MovedTree, WithoutItsContentTheProgramSaysWhereItLooked) {
    const std::string play = copyTree("bare", false);
    std::string out;
    EXPECT_EQ(runProgram(play, {"--directory", "127.0.0.1:1", "--frames", "2", "--fast"}, out), 2) << out;
    EXPECT_NE(out.find("no game_config.xml under " + dir + "/bare/share/tidemarrow/res/"), std::string::npos) << out;

    // --res still wins over the place next to the program.
    out.clear();
    EXPECT_EQ(runProgram(play,
                  {"--res", kBuiltContent.string(), "--directory", "127.0.0.1:1", "--writable", dir + "/device",
                   "--frames", "2", "--fast"},
                  out),
              0)
        << out;
}

}  // namespace
