// The bonus rows of the dispatch: the selectors' answers 13, 20 and 40.
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

namespace {

// Sends each selector's answer straight to the dispatch, with no window open, and reads what it
// leaves in the four machine records.
class BonusRows : public tmtest::BonusFixture {};

TEST_F(BonusRows, SelectorAnswersSetFreeSpinsOnlyForKindFour) {
    struct Case {
        short cmd;
        int machine;
        int kind, count;
        bool freeSpin;
    } cases[] = {{13, 0, 4, 8, true}, {13, 0, 3, 8, false}, {20, 1, 4, 6, true},
                 {20, 1, 1, 6, false}, {40, 3, 4, 9, true}, {40, 3, 2, 66, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cmd << " kind " << c.kind);
        // Fresh records for each case, or free spins set by one could pass for the next one's.
        machineList({});
        tmtest::dispatch(tmtest::pickReply(c.cmd, c.kind, c.count));
        // All four records are read, so an answer that reached the wrong machine would show.
        for (int i = 0; i < 4; ++i) {
            const bool expected = c.freeSpin && i == c.machine;
            EXPECT_EQ(record(i)->getIsFreeSpin(), expected) << i;
            EXPECT_EQ(record(i)->getFreeSpinNum(), expected ? c.count : 0) << i;
        }
    }
}

TEST_F(BonusRows, ACutAnswerChangesNothing) {
    // The bytes end before the count.
    tmtest::dispatch(tmtest::replyBytes(13, [](CMessage& m) {
        m.setChar(1);
        m.setChar(4);
    }));
    EXPECT_FALSE(record(0)->getIsFreeSpin());
    EXPECT_EQ(record(0)->getFreeSpinNum(), 0);
}

} // namespace
