// The built-in payline tables the win cells are read from: shape, no
// repeated line, rows inside each machine's grid, and sample lines.
#include "Classes/machine/CMachine.h"
#include "Classes/resource/CGameResourceManager.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using Table = std::vector<std::vector<int>>;

// Each table is a list of paylines, and a payline holds one row number per column, left to right.
// The line count is checked with an assert, so a table of the wrong size ends the test before its
// lines are looked at.
TEST(SpinPaylines, TablesHaveTheirShapeAndNoRepeatedLine) {
    struct Case {
        const char* name;
        const Table& table;
        size_t lines;
        // Highest row allowed, inclusive: 2 for a three-row grid, 3 for a four-row one.
        int maxRow;
    } cases[] = {
        {"standard", CGameResourceManager::standardRows(), 30, 2},
        {"classic", CGameResourceManager::classicRows(), 50, 3},
        {"four-row", CGameResourceManager::fourRowRows(), 40, 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.table.size(), c.lines) << c.name;
        std::set<std::vector<int>> seen;
        for (size_t k = 0; k < c.table.size(); ++k) {
            ASSERT_EQ(c.table[k].size(), 5u) << c.name << " line " << k;
            for (int row : c.table[k]) {
                EXPECT_GE(row, 0) << c.name << " line " << k;
                EXPECT_LE(row, c.maxRow) << c.name << " line " << k;
            }
            // insert() reports false in second when an equal line is already in the set, so the
            // message names the later of two equal lines.
            EXPECT_TRUE(seen.insert(c.table[k]).second) << c.name << " line " << k << " repeats";
        }
    }
}

TEST(SpinPaylines, ClassicRowThreeOnlyOnTheFourRowReels) {
    const Table& t = CGameResourceManager::classicRows();
    std::vector<size_t> withRowThree;
    for (size_t k = 0; k < t.size(); ++k) {
        for (size_t i = 0; i < 5; ++i) {
            if (t[k][i] != 3) continue;
            EXPECT_TRUE(i == 1 || i == 3) << "line " << k << " column " << i;
            // Lines are visited in rising order, so comparing with the last entry is enough to
            // list a line once even if both column 1 and column 3 hold row 3.
            if (withRowThree.empty() || withRowThree.back() != k) withRowThree.push_back(k);
        }
    }
    std::vector<size_t> expected = {2, 13, 14, 15};
    for (size_t k = 30; k <= 39; ++k) expected.push_back(k);
    expected.push_back(48);
    EXPECT_EQ(withRowThree, expected);
}

TEST(SpinPaylines, SampleLinesGiveTheirCells) {
    struct Case {
        const Table& table;
        int line;
        std::vector<int> rows;
    } cases[] = {
        {CGameResourceManager::standardRows(), 0, {1, 1, 1, 1, 1}},
        {CGameResourceManager::standardRows(), 3, {0, 1, 2, 1, 0}},
        {CGameResourceManager::standardRows(), 29, {1, 0, 0, 0, 1}},
        {CGameResourceManager::classicRows(), 2, {0, 0, 1, 3, 2}},
        {CGameResourceManager::classicRows(), 48, {2, 0, 1, 3, 0}},
        {CGameResourceManager::fourRowRows(), 3, {3, 3, 3, 3, 3}},
        {CGameResourceManager::fourRowRows(), 39, {2, 1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table[static_cast<size_t>(c.line)], c.rows) << "line " << c.line;
        // Every cell of a full-mask winning line takes part.
        std::vector<uint8_t> wins(c.table.size(), 0), masks(c.table.size(), 0);
        wins[static_cast<size_t>(c.line)] = 1;
        masks[static_cast<size_t>(c.line)] = 0x1F;
        std::set<int> cells;
        for (int i = 0; i < 5; ++i) cells.insert(5 * c.rows[static_cast<size_t>(i)] + i);
        std::vector<int> got = CMachine::winningCells(wins, masks, c.table);
        // Both sides are compared as sets, so the order of the returned cells plays no part here.
        EXPECT_EQ(std::set<int>(got.begin(), got.end()), cells) << "line " << c.line;
    }
}

}  // namespace
