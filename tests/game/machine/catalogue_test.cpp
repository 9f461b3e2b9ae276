// The machine catalogue: the machine list with its per-feature resume
// fields, selection, unlock rule, jackpots and the gamble history; indexes
// from the server outside the lists are ignored.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "engine/base/Log.h"
#include "tests/game/support/ReplyBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using tmtest::reply;

// The manager is one object for the whole program, so lists, jackpots and listeners pass from test
// to test. Each test loads the list it needs, and a test that sets listeners puts them back.
CMachineManager* mm() { return CMachineManager::sharedMachineManager(); }

// Entries: unlocked flag, feature 7 (no extra fields).
void plainEntry(CMessage& m, bool unlocked) {
    m.setBool(unlocked);
    // The second flag is what getIsFreeGame() returns for the entry; false means no feature is
    // waiting to be resumed.
    m.setBool(false);
    m.setChar(7);
}

// Loads n video entries of which only the first is unlocked. classicFlags needs four values
// because the reader takes four after the short; with fewer the message would overrun and the
// check at the end would fail.
void machineList(int n, std::vector<bool> classicFlags = {false, false, false, false}) {
    CMessage m = reply(102, [&](CMessage& w) {
        w.setChar(static_cast<char>(n));
        for (int i = 0; i < n; ++i) plainEntry(w, i == 0);
        w.setShort(99);
        for (bool f : classicFlags) w.setBool(f);
    });
    mm()->parseMachineList(&m);
    ASSERT_FALSE(m.isOverrun());
}

// Writes a whole login record because CPlayer::parse reads the fields in a fixed order; only the
// level and the number of ladder rungs matter to the callers. The record goes straight to parse()
// and not through the receiver, so no login is involved.
void setLevelAndLadder(short level, int rungs) {
    CMessage m = reply(101, [&](CMessage& w) {
        w.setInt(1);
        w.setInt(0);
        w.setInt(0);
        w.setShort(level);
        w.setInt(0);
        w.setInt(1000);
        w.setChar(2);
        w.setShort(25);
        w.setChar(static_cast<char>(rungs));
        // The rungs rise in steps of 500: eleven of them run from 500 to 5500.
        for (int i = 0; i < rungs; ++i) w.setInt(500 * (i + 1));
        w.setChar(0);
        w.setInt(0);
        w.setBool(true);
        w.setChar(0);
        w.setInt(0);
        w.setChar(0);
        w.setChar(0);
        w.setBool(false);
        w.setBool(false);
        w.setInt(0);
    });
    CPlayer::sharedPlayer()->parse(&m);
}

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override { engine::setLogEcho(false); }
};

TEST_F(Catalogue, EmptyListStillReadsTheTrailerAndMakesFourClassicRecords) {
    CMessage m = reply(102, [](CMessage& w) {
        w.setChar(0);
        w.setShort(5);
        w.setBool(true);
        w.setBool(false);
        w.setBool(false);
        w.setBool(true);
    });
    mm()->parseMachineList(&m);
    EXPECT_FALSE(m.isOverrun());
    // Together with the overrun check this shows that the reader took exactly the written bytes:
    // one short of the end would leave a rest, one too many would overrun.
    EXPECT_EQ(m.getRemaining(), 0);
    EXPECT_TRUE(mm()->getMachineList().empty());
    EXPECT_TRUE(mm()->getClassicFirstUnlock());
    EXPECT_FALSE(mm()->getClassicSecondUnlock());
    EXPECT_TRUE(mm()->getClassicFourUnlock());
    // The classic records do not come from the list: all four exist and know their index although
    // the list had no entries.
    for (int c = 0; c < 4; ++c) {
        ASSERT_NE(mm()->getClassicByIndex(c), nullptr);
        EXPECT_EQ(mm()->getClassicByIndex(c)->getIndex(), c);
    }
    EXPECT_EQ(mm()->getClassicByIndex(4), nullptr);
    EXPECT_EQ(mm()->getMachineByIndex(0), nullptr);
}

TEST_F(Catalogue, EachFeatureNumberCarriesItsFieldsWhetherPendingOrNot) {
    // Every entry is followed by a marker entry; a wrong field count would
    // misread the marker.
    struct Case {
        // A row writes the extra fields of one feature and checks where they land. Feature 0 has
        // four items and no count in front, while the lists of features 1 and 6 start with their
        // length.
        int feature;
        std::function<void(CMessage&)> fields;
        std::function<void(const CMachine&)> check;
    } cases[] = {
        {0, [](CMessage& w) { for (int v : {4, 3, 2, 1}) w.setChar(static_cast<char>(v)); },
         [](const CMachine& m) { EXPECT_EQ(m.getBonusSelect(), (std::vector<uint8_t>{4, 3, 2, 1})); }},
        {1, [](CMessage& w) {
             // Feature 1 in full: the total 1234, a count of 2 with the items 7 and 8, a count of
             // 1 with the item 9, and the bottle flag.
             w.setInt(1234);
             w.setChar(2); w.setChar(7); w.setChar(8);
             w.setChar(1); w.setChar(9);
             w.setBool(true);
         },
         [](const CMachine& m) {
             EXPECT_EQ(m.getFreeGameTotalScore(), 1234);
             EXPECT_EQ(m.getCaptainDrinkSelected(), (std::vector<uint8_t>{7, 8}));
             EXPECT_EQ(m.getCaptainDrinkChips(), (std::vector<uint8_t>{9}));
             EXPECT_TRUE(m.getIsRotateBottle());
         }},
        {3, [](CMessage& w) { w.setInt(-5); w.setChar(2); },
         [](const CMachine& m) {
             EXPECT_EQ(m.getFreeGameTotalScore(), -5);
             EXPECT_EQ(m.getFreeGameSelectNum(), 2);
         }},
        {4, [](CMessage& w) { w.setBool(true); w.setChar(12); },
         [](const CMachine& m) {
             EXPECT_TRUE(m.getIsFreeSpin());
             EXPECT_EQ(m.getFreeSpinNum(), 12);
         }},
        {5, [](CMessage& w) { w.setChar(3); w.setShort(-300); },
         [](const CMachine& m) {
             EXPECT_EQ(m.getBoatmanAttackPirateSelectNum(), 3);
             EXPECT_EQ(m.getBoatmanAttackPirateScore(), -300);
         }},
        {6, [](CMessage& w) { w.setChar(3); w.setChar(1); w.setChar(2); w.setChar(3); },
         [](const CMachine& m) { EXPECT_EQ(m.getMermaidGiftSelected(), (std::vector<uint8_t>{1, 2, 3})); }},
        {9, [](CMessage&) {}, [](const CMachine&) {}},
    };
    for (const auto& c : cases) {
        // The extra fields are written in both rounds, so a reader that skipped them when nothing
        // is pending would lose its place in the second entry.
        for (bool pending : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "feature " << c.feature << " pending " << pending);
            CMessage m = reply(102, [&](CMessage& w) {
                w.setChar(2);
                w.setBool(false);
                w.setBool(pending);
                w.setChar(static_cast<char>(c.feature));
                c.fields(w);
                plainEntry(w, true);
                w.setShort(0);
                for (int i = 0; i < 4; ++i) w.setBool(false);
            });
            mm()->parseMachineList(&m);
            EXPECT_FALSE(m.isOverrun());
            EXPECT_EQ(m.getRemaining(), 0);
            ASSERT_EQ(mm()->getMachineList().size(), 2u);
            const CMachine& first = *mm()->getMachineByIndex(0);
            EXPECT_EQ(first.getIsFreeGame(), pending);
            EXPECT_EQ(first.getFreeGameIndex(), c.feature);
            EXPECT_FALSE(first.getIsActived());
            c.check(first);
            // The marker is unlocked and has feature 7, unlike the entry before it, so a reader
            // that is off by a field is likely to show here as well as in the byte count.
            EXPECT_TRUE(mm()->getMachineByIndex(1)->getIsActived());
            EXPECT_EQ(mm()->getMachineByIndex(1)->getFreeGameIndex(), 7);
        }
    }
}

// After the classic flags a newer server sends each video entry's bonus
// progress (total, taken items); the games whose entry lacks them take them,
// and a list without it reads as before.
TEST_F(Catalogue, BonusProgressAfterTheListFillsWhatTheEntriesLack) {
    auto list = [](bool progress) {
        return reply(102, [&](CMessage& w) {
            w.setChar(4);
            // Prince's wife: total 50, 2 picks left. Gift: two boxes. Navy. Free spins.
            w.setBool(true); w.setBool(true); w.setChar(3); w.setInt(50); w.setChar(2);
            w.setBool(true); w.setBool(true); w.setChar(6); w.setChar(2); w.setChar(1); w.setChar(2);
            // 32767 is the largest value a signed short can hold. The real total of 123456 fits
            // only in the int of the progress part.
            w.setBool(true); w.setBool(true); w.setChar(5); w.setChar(1); w.setShort(32767);
            w.setBool(true); w.setBool(true); w.setChar(4); w.setBool(true); w.setChar(3);
            w.setShort(0);
            for (int i = 0; i < 4; ++i) w.setBool(false);
            if (!progress) return;
            // One block for each entry in list order: the total as int, a count, then that many
            // items. Here 50 is followed by 5 items, and the other three blocks have none.
            w.setInt(50); w.setChar(5); for (int v : {1, 0, 1, 0, 0}) w.setChar(static_cast<char>(v));
            w.setInt(90000); w.setChar(0);
            w.setInt(123456); w.setChar(0);
            w.setInt(777); w.setChar(0);
        });
    };
    CMessage with = list(true);
    mm()->parseMachineList(&with);
    EXPECT_FALSE(with.isOverrun());
    EXPECT_EQ(with.getRemaining(), 0);
    EXPECT_EQ(mm()->getMachineByIndex(0)->getFreeGameTotalScore(), 50);
    EXPECT_EQ(mm()->getMachineByIndex(0)->getCaptainDrinkSelected(), (std::vector<uint8_t>{1, 0, 1, 0, 0}));
    EXPECT_EQ(mm()->getMachineByIndex(0)->getFreeGameSelectNum(), 2);
    // The entry of this game has no total of its own, so the 90000 can come only from the progress
    // part, while its two boxes still come from the entry.
    EXPECT_EQ(mm()->getMachineByIndex(1)->getFreeGameTotalScore(), 90000);
    EXPECT_EQ(mm()->getMachineByIndex(1)->getMermaidGiftSelected(), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(mm()->getMachineByIndex(2)->getFreeGameTotalScore(), 123456) << "more than the entry's 16 bits";
    EXPECT_EQ(mm()->getMachineByIndex(3)->getFreeGameTotalScore(), 0) << "free spins keep their own";
    EXPECT_EQ(mm()->getMachineByIndex(3)->getFreeSpinNum(), 3);

    // Read into the same records as the list before, so it also checks that old progress is wiped:
    // the total of entry 1 falls from 90000 to 0 and the picks of entry 0 are empty again.
    CMessage without = list(false);
    mm()->parseMachineList(&without);
    EXPECT_FALSE(without.isOverrun());
    EXPECT_EQ(mm()->getMachineByIndex(0)->getFreeGameTotalScore(), 50);
    EXPECT_TRUE(mm()->getMachineByIndex(0)->getCaptainDrinkSelected().empty());
    EXPECT_EQ(mm()->getMachineByIndex(1)->getFreeGameTotalScore(), 0);
    EXPECT_EQ(mm()->getMachineByIndex(2)->getBoatmanAttackPirateScore(), 32767);
}

TEST_F(Catalogue, RecordsSurviveALaterListAndStartFresh) {
    machineList(4);
    // The pointer is kept across a second list on purpose. Code that holds a machine may go on
    // using it, but the score of 500 and the gamble entry are gone once a new list has been read.
    CMachine* held = mm()->getMachineByIndex(2);
    held->setTotalScore(500);
    held->addGamble(3);
    machineList(3);
    // Same object, fresh contents.
    EXPECT_EQ(mm()->getMachineByIndex(2), held);
    EXPECT_EQ(held->getTotalScore(), 0);
    EXPECT_TRUE(held->getGameble().empty());
    EXPECT_EQ(mm()->getMachineList().size(), 3u);
    // The shorter list no longer reaches index 3, so that machine cannot be looked up, although
    // the longer list before had it.
    EXPECT_EQ(mm()->getMachineByIndex(3), nullptr);
}

TEST_F(Catalogue, SelectionSetsTheCurrentMachineAndTellsTheLobby) {
    machineList(4);
    std::vector<int> entered, enteredClassic;
    // The callbacks write into local vectors while the manager outlives the test, so the listener
    // has to be replaced before the test returns.
    mm()->listener().receiveEnterMachine = [&](int i) { entered.push_back(i); };
    mm()->listener().receiveEnterClassic = [&](int c) { enteredClassic.push_back(c); };

    CMessage pick = reply(1001, [](CMessage& w) { w.setChar(2); });
    CMessageReceive::sharedMessageReceive()->handleRev(&pick);
    // Classic machines are numbered from 5 on in the current index: pick 2 gives 5 + 2 = 7. Video
    // machines use their list index unchanged, as with 3 below.
    EXPECT_EQ(mm()->getCurrentMachineIndex(), 7);
    EXPECT_EQ(mm()->getCurrentMachine(), mm()->getClassicByIndex(2));

    CMessage video = reply(11, [](CMessage& w) { w.setChar(3); });
    CMessageReceive::sharedMessageReceive()->handleRev(&video);
    EXPECT_EQ(mm()->getCurrentMachineIndex(), 3);
    EXPECT_EQ(mm()->getCurrentMachine(), mm()->getMachineByIndex(3));
    EXPECT_EQ(mm()->getMachineByIndex(3)->getIndex(), 3);

    // Out of range: logged; the current machine stays, nothing is written.
    for (int bad : {9, 200}) {
        CMessage v = reply(11, [&](CMessage& w) { w.setChar(static_cast<char>(bad)); });
        CMessageReceive::sharedMessageReceive()->handleRev(&v);
        CMessage c = reply(1001, [&](CMessage& w) { w.setChar(static_cast<char>(bad)); });
        CMessageReceive::sharedMessageReceive()->handleRev(&c);
    }
    EXPECT_EQ(mm()->getCurrentMachineIndex(), 3);
    // The two callbacks differ for a bad index: the video one is told of 9 and 200 although the
    // current machine stays, while the classic one hears only of the valid pick.
    EXPECT_EQ(entered, (std::vector<int>{3, 9, 200}));
    EXPECT_EQ(enteredClassic, (std::vector<int>{2}));
    EXPECT_EQ(mm()->getMachineByIndex(6), nullptr);
    EXPECT_EQ(mm()->getMachineByIndex(5), mm()->getClassicByIndex(0));
    mm()->listener() = CMachineManager::Listener();
}

TEST_F(Catalogue, UnlockRuleByLevelAndFlag) {
    // Only classic entry 1 gets its flag, so the other classic entries depend on the level and
    // entry 1 can show that the flag alone is enough.
    machineList(4, {false, true, false, false});
    struct Case {
        short level;
        int type, index;
        bool open;
    } cases[] = {
        {1, MACHINE_VIDEO, 0, true},  {9, MACHINE_VIDEO, 1, false}, {10, MACHINE_VIDEO, 1, true},
        {29, MACHINE_VIDEO, 3, false}, {30, MACHINE_VIDEO, 3, true}, {60, MACHINE_VIDEO, -1, false},
        {14, MACHINE_CLASSIC, 0, true}, {9, MACHINE_CLASSIC, 0, false},
        // Entry 1 has its flag set: open at any level.
        {1, MACHINE_CLASSIC, 1, true},
        {19, MACHINE_CLASSIC, 2, false}, {20, MACHINE_CLASSIC, 2, true},
        {99, MACHINE_CLASSIC, 3, false}, {99, MACHINE_CLASSIC, 4, false}, {99, 2, 0, false},
    };
    // The levels sit on both sides of a limit: video 1 is shut at 9 and open at 10, video 3 at 29
    // and 30, classic 2 at 19 and 20. Classic 3 stays shut even at 99, and an index or type
    // outside the lists is answered with false.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " type " << c.type << " index " << c.index);
        CPlayer::sharedPlayer()->setLevel(c.level);
        EXPECT_EQ(mm()->getIsMachineUnlockByTypeAndIndex(c.type, c.index), c.open);
    }
    // The first entry's own flag opens it below its level.
    CPlayer::sharedPlayer()->setLevel(1);
    EXPECT_TRUE(mm()->getIsMachineUnlockByTypeAndIndex(MACHINE_VIDEO, 0));
    // The reply names the type first and then the index. Classic 3, which no level in the table
    // opened, is open afterwards although the player is at level 1.
    CMessage unlock = reply(104, [](CMessage& w) { w.setChar(1); w.setChar(3); });
    CMessageReceive::sharedMessageReceive()->handleRev(&unlock);
    EXPECT_TRUE(mm()->getIsMachineUnlockByTypeAndIndex(MACHINE_CLASSIC, 3));
}

TEST_F(Catalogue, UnlockReplyChecksItsIndex) {
    machineList(4);
    std::vector<std::pair<int, int>> told;
    mm()->listener().unlockMachineSuccess = [&](int t, int i) { told.emplace_back(t, i); };
    // Two pairs inside the lists and two outside: there are four video entries and four classic
    // ones, so 40 and 7 point at nothing.
    for (auto [type, index] : {std::pair<int, int>{0, 2}, {1, 2}, {0, 40}, {1, 7}}) {
        CMessage m = reply(104, [&](CMessage& w) {
            w.setChar(static_cast<char>(type));
            w.setChar(static_cast<char>(index));
        });
        CMessageReceive::sharedMessageReceive()->handleRev(&m);
    }
    EXPECT_TRUE(mm()->getMachineByIndex(2)->getIsActived());
    EXPECT_TRUE(mm()->getClassicThirdUnlock());
    EXPECT_FALSE(mm()->getClassicFourUnlock());
    // The callback is told about all four replies, including the two that unlocked nothing, so a
    // listener must check the index itself before using it.
    EXPECT_EQ(told.size(), 4u);
    mm()->listener() = CMachineManager::Listener();
}

TEST_F(Catalogue, MachineStateSetsThePendingFlagOfAListedMachineOnly) {
    machineList(4);
    CMessage on = reply(205, [](CMessage& w) { w.setChar(1); w.setBool(true); });
    CMessageReceive::sharedMessageReceive()->handleRev(&on);
    EXPECT_TRUE(mm()->getMachineByIndex(1)->getIsFreeGame());
    // Index 4 is the first one past the four entries. The message must still be read without
    // overrun and change no record.
    CMessage bad = reply(205, [](CMessage& w) { w.setChar(4); w.setBool(true); });
    CMessageReceive::sharedMessageReceive()->handleRev(&bad);
    EXPECT_FALSE(bad.isOverrun());
}

TEST_F(Catalogue, JackpotsLandInTheirColumns) {
    machineList(4);
    // The length of the player's ladder picks the jackpot column: eleven rungs mean column 10, the
    // last one.
    setLevelAndLadder(1, 11);
    CMessage lobby = reply(1003, [](CMessage& w) {
        w.setChar(6);  // two more than the table has rows
        for (int v : {100, 200, 300, 400, 500, 600}) w.setInt(v);
    });
    CMessageReceive::sharedMessageReceive()->handleRev(&lobby);
    // Six values arrive for a table of four rows. The first four land in column 10 and the other
    // two must not be written behind the table.
    EXPECT_FALSE(lobby.isOverrun());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(mm()->getJackpotMaxByClassic(c), 100 * (c + 1));
        EXPECT_EQ(mm()->getJackpotByClassicAndIndex(c, 10), 100 * (c + 1));
    }

    // Message 1004 does not say which classic machine it is for, so one has to be picked first;
    // its values go into the row of that machine.
    CMessage pick = reply(1001, [](CMessage& w) { w.setChar(1); });
    CMessageReceive::sharedMessageReceive()->handleRev(&pick);
    CMessage classic = reply(1004, [](CMessage& w) {
        w.setChar(12);
        for (int k = 0; k < 12; ++k) w.setInt(1000 + k);
    });
    CMessageReceive::sharedMessageReceive()->handleRev(&classic);
    EXPECT_FALSE(classic.isOverrun());
    EXPECT_EQ(mm()->getJackpotByClassicAndIndex(1, 0), 1000);
    // Twelve values come for eleven columns: 1000 to 1010 fill columns 0 to 10, and the twelfth,
    // 1011, is dropped.
    EXPECT_EQ(mm()->getJackpotByClassicAndIndex(1, 10), 1010);
    EXPECT_EQ(mm()->getJackpotByClassicAndIndex(1, 11), 0);
    EXPECT_EQ(mm()->getJackpotByClassicAndIndex(0, 0), 0);

    // A ladder longer than eleven rungs has no column: nothing is written.
    setLevelAndLadder(1, 12);
    CMessage wide = reply(1003, [](CMessage& w) { w.setChar(1); w.setInt(77); });
    CMessageReceive::sharedMessageReceive()->handleRev(&wide);
    EXPECT_EQ(mm()->getJackpotMaxByClassic(0), 0);
    // Column 10 still holds the 100 from the first lobby message, so the 77 was not pushed into
    // the last column instead.
    EXPECT_EQ(mm()->getJackpotByClassicAndIndex(0, 10), 100);
    // An empty ladder likewise.
    setLevelAndLadder(1, 0);
    // With no rungs the column worked out from the length would be -1, so 88 must not be stored
    // anywhere.
    CMessage none = reply(1003, [](CMessage& w) { w.setChar(1); w.setInt(88); });
    CMessageReceive::sharedMessageReceive()->handleRev(&none);
    EXPECT_EQ(mm()->getJackpotByClassicAndIndex(0, 10), 100);
}

TEST_F(Catalogue, GambleHistoryKeepsTheLastFive) {
    CMachine m;
    for (uint8_t v : {1, 2, 3, 4, 5}) m.addGamble(v);
    // A sixth entry pushes out the oldest: 1 goes and 9 is added at the end.
    m.addGamble(9);
    EXPECT_EQ(m.getGameble(), (std::vector<uint8_t>{2, 3, 4, 5, 9}));
    // A history of seven may be handed in whole; after the next gamble the oldest are cut until
    // five are left, so 1, 2 and 3 are gone.
    m.setGambleHistory({1, 2, 3, 4, 5, 6, 7});
    m.addGamble(8);
    EXPECT_EQ(m.getGameble(), (std::vector<uint8_t>{4, 5, 6, 7, 8}));
}

}  // namespace
