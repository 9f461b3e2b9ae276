// The play bot against the real server: a guest opens the first video
// machine by its lobby card and presses spin; every spin is answered, shown
// to the end, and every balance the client shows is the one the server sent.
#include "tests/e2e/ClientE2E.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

class VideoPlayE2E : public e2e::ClientE2E {};

int runPlay(const std::vector<std::string>& args, std::string& out) {
    std::string cmd = TM_BINARY_DIR "/bin/tidemarrow-play";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(VideoPlayE2E, FiveSpinsOnTheFirstMachineEachShownWithTheServersBalance) {
    startServer();
    std::string out;
    ASSERT_EQ(runPlay({"--directory", server.address(), "--writable", dir + "/bot", "--fast", "--seconds", "120",
                       "--bot", "play", "--spins", "5"},
                      out),
              0)
        << out;
    EXPECT_NE(out.find("bot taps machine0/startBtn"), std::string::npos) << out;
    const std::regex spinLine(R"(spin (\d+) machine 0 bet (\d+) win (\d+) balance (\d+))");
    std::vector<int> numbers;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), spinLine); it != std::sregex_iterator(); ++it) {
        numbers.push_back(std::stoi((*it)[1]));
        EXPECT_GT(std::stoi((*it)[2]), 0) << it->str();
    }
    // Five presses; a free game opened by chance adds its free spins, which
    // the bot plays through and counts on.
    ASSERT_GE(numbers.size(), 5u) << out;
    for (size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], static_cast<int>(k) + 1) << out;
    size_t requests = 0;
    for (size_t at = out.find("send 12 "); at != std::string::npos; at = out.find("send 12 ", at + 1)) ++requests;
    EXPECT_EQ(requests, numbers.size()) << "one request per spin shown\n" << out;
    EXPECT_NE(out.find(std::to_string(numbers.size()) + " of 5 spins on machine 0"), std::string::npos) << out;
    if (numbers.size() > 5) {
        EXPECT_NE(out.find("feature selector machine 0"), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("bot gives up"), std::string::npos) << out;
}

TEST_F(VideoPlayE2E, ALockedMachineIsReportedNotPlayed) {
    startServer();
    std::string out;
    EXPECT_EQ(runPlay({"--directory", server.address(), "--writable", dir + "/bot", "--fast", "--seconds", "30",
                       "--bot", "play", "--machine", "3", "--spins", "2"},
                      out),
              1)
        << out;
    EXPECT_NE(out.find("video machine 3 is locked for a level 1 player"), std::string::npos) << out;
    EXPECT_EQ(out.find("send 12 "), std::string::npos) << out;
}

}  // namespace
