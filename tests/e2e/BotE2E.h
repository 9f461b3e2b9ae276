#pragma once
// Shared by the end-to-end tests that run tidemarrow-play's bot against the
// real server on one backend: the server with its own database, the bot's
// transcript read back, and the server's ledger held against what the
// client showed.
#include "server/Db.h"
#include "server/Store.h"
#include "tests/e2e/ClientE2E.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace e2e {

// What the bot's transcript ends with: "summary: goal reached, ... player
// P, coins C, ...".
struct Summary {
    long long player = -1;
    long long coins = -1;
};

inline Summary readSummary(const std::string& out) {
    static const std::regex line(R"(summary: goal reached, .*player (\d+), coins (\d+),)");
    std::smatch m;
    Summary s;
    if (std::regex_search(out, m, line)) {
        s.player = std::stoll(m[1]);
        s.coins = std::stoll(m[2]);
    }
    return s;
}

inline size_t occurrences(const std::string& out, const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
}

// The board a player quit from and the score it showed ("feature board
// NAME left with score S"), or the first board a resumed game showed
// ("feature board NAME machine M score S"), as "NAME S"; empty when the
// transcript has none.
inline std::string boardLeftWith(const std::string& out) {
    static const std::regex line(R"(feature board (\w+) left with score (-?\d+))");
    std::smatch m;
    return std::regex_search(out, m, line) ? m[1].str() + " " + m[2].str() : std::string();
}
inline std::string boardResumedWith(const std::string& out) {
    static const std::regex line(R"(feature board (\w+) machine \d+ score (-?\d+))");
    std::smatch m;
    return std::regex_search(out, m, line) ? m[1].str() + " " + m[2].str() : std::string();
}

// The --dev server at level 30 on the case's backend, and the bot run
// against it. Call start() from the fixture's SetUp.
class BotServer {
public:
    explicit BotServer(const char* tmpName) : tmp(tmpName), dir(tmp.str()) {}

    // packages: build the machine packages and serve them as the content.
    void start(const std::string& backend, bool packages, const std::vector<std::string>& extra = {}) {
        db = std::make_unique<gstest::TempDb>(backend);
        // Cheap hashes: the bots' sign-ups are not about the hash's cost.
        std::vector<std::string> args = {"--db", db->url(), "--dev", "--start-level", "30", "--cheap-passwords"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (packages) {
            const std::string tool = std::string(TM_SOURCE_DIR) + "/tools/build-packages";
            ASSERT_EQ(std::system(("'" + tool + "' '" + dir + "/content/res' >/dev/null").c_str()), 0);
            args.insert(args.end(), {"--content", dir + "/content"});
        }
        ASSERT_TRUE(server.start(dir, args)) << "tidemarrow-server did not start";
    }

    // tidemarrow-play from the device folder `device` (the same folder is
    // the same guest).
    int play(const std::string& device, const std::vector<std::string>& extra, std::string& out) {
        std::vector<std::string> args = {"--directory", server.address(), "--writable", dir + "/" + device,
                                         "--fast"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(TM_BINARY_DIR "/bin/tidemarrow-play", args, out);
    }

    // The server's ledger against the balance the client showed last.
    void expectLedgerExplains(const Summary& s, const std::string& out) {
        ASSERT_GT(s.player, 0) << out;
        auto database = gameserver::Database::open(db->url(), 1);
        auto c = database->acquire();
        gameserver::Store store(*c);
        EXPECT_EQ(store.ledgerSum(s.player, gameserver::Currency::Coins), s.coins)
            << "the sum of the ledger rows is not the balance the client shows\n" << out;
        EXPECT_EQ(store.loadPlayer(s.player)->coins, s.coins) << out;
    }

    tmtest::TempDir tmp;
    std::string dir;
    std::unique_ptr<gstest::TempDb> db;
    ServerProcess server;
};

} // namespace e2e
