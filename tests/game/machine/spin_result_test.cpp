// Spin answers 12 and 1002 decoded into the current machine record, the spin
// requests, and the helpers the reels and the win display read the result by.
// Reply bytes are written out by hand (big-endian, lists as count + values),
// independent of the record's own writers.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/resource/CGameResourceManager.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a payload byte by byte. Each writer returns the same object, so calls chain in wire
// order, and the finished bytes are taken from b.
struct Wire {
    Bytes b;
    Wire& u8(int v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // Negative values go out as two's complement: -2 becomes FF FE.
    Wire& i16(int v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    Wire& i32(int v) {
        // The shifts work on an unsigned copy, so the top byte of a negative number comes out as
        // plain bits. -1 gives four FF bytes, and 70000 gives 00 01 11 70.
        uint32_t u = static_cast<uint32_t>(v);
        return u8(u >> 24).u8((u >> 16) & 0xFF).u8((u >> 8) & 0xFF).u8(u & 0xFF);
    }
    Wire& list(const Bytes& values) {
        // The count is a single byte, so a list written this way can describe at most 255 values.
        u8(static_cast<int>(values.size()));
        for (uint8_t v : values) u8(v);
        return *this;
    }
    // Writes values with no count in front. It serves fields of fixed length, such as the four
    // bonus choices, and several lists that share one count written beforehand.
    Wire& raw(const Bytes& values) {
        for (uint8_t v : values) u8(v);
        return *this;
    }
};

CMessage replyOf(short cmd, const Bytes& payload) {
    Bytes all;
    // The length field of a reply counts itself and the command, two bytes each, plus the payload.
    // Selecting machine 1 with reply 11 has a one-byte payload, so the bytes are 00 05 00 0B 01.
    int total = 4 + static_cast<int>(payload.size());
    all.push_back(static_cast<uint8_t>(total >> 8));
    all.push_back(static_cast<uint8_t>(total & 0xFF));
    all.push_back(static_cast<uint8_t>(cmd >> 8));
    all.push_back(static_cast<uint8_t>(cmd & 0xFF));
    all.insert(all.end(), payload.begin(), payload.end());
    CMessage m;
    m.setBytes(all.data(), all.size());
    m.unpack();
    return m;
}

// Rising values make every cell distinguishable, so a test that reads the wrong cell or shifts the
// list by one fails. Values are cut to a byte, so start + n - 1 has to stay within 255 to avoid
// repeats.
Bytes seq(int n, int start = 0) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(start + i));
    return out;
}

Bytes filled(int n, uint8_t v) { return Bytes(static_cast<size_t>(n), v); }

CMachineManager* mm() { return CMachineManager::sharedMachineManager(); }

// A list of four video machines, then machine `index` selected.
void selectVideo(int index) {
    // The list comes first because parsing it resets the video records; the selection in reply 11
    // then applies to fresh ones. Tests using this helper therefore do not inherit spin results
    // from an earlier test.
    Wire list;
    list.u8(4);
    for (int i = 0; i < 4; ++i) list.u8(1).u8(0).u8(7);
    list.i16(0).u8(0).u8(0).u8(0).u8(0);
    CMessage l = replyOf(102, list.b);
    mm()->parseMachineList(&l);
    CMessage s = replyOf(11, Wire().u8(index).b);
    mm()->parseSelectMachineMessage(&s);
}

void selectClassic(int index) {
    // Only the selection is sent, with no list before it, so a classic record can still hold
    // values from an earlier spin. Tests that expect a field to stay empty clear it themselves
    // first.
    CMessage s = replyOf(1001, Wire().u8(index).b);
    mm()->parseSelectClassicMessage(&s);
}

// Reply 12 of machine 0 / 1 / 3 up to and including the gamble history.
Wire videoHead(const Bytes& matrix, const Bytes& wins, const Bytes& masks, int win, bool pending, int feature,
               const Bytes& choices, bool freeSpin, int featureTotal, int spinsLeft, const Bytes& gamble) {
    Wire w;
    // The choices carry no count, so the reader must decide from the pending and feature bytes
    // just before them whether four more bytes follow. Callers pass an empty list when those bytes
    // say there are none.
    w.list(matrix).list(wins).list(masks).i32(win).u8(pending).u8(feature).raw(choices);
    w.u8(freeSpin).i32(featureTotal).u8(spinsLeft).list(gamble);
    return w;
}

TEST(SpinRequest, VideoAndClassicCarryTheBetAndTheBoost) {
    struct Case {
        bool classic;
        int bet;
        int boost;
        // The leading length in a request leaves out its own two bytes: 4 for the play id, 2 for
        // the command, 4 for the bet and 1 for the boost make 0x000B, while the whole message has
        // 13 bytes. Replies built by replyOf count the length field too.
        Bytes expected;
    } cases[] = {
        {false, 25000, 0, {0x00, 0x0B, 0x00, 0x00, 0x10, 0x92, 0x00, 0x0C, 0x00, 0x00, 0x61, 0xA8, 0x00}},
        {false, 0x7FFFFFFF, 5, {0x00, 0x0B, 0x00, 0x00, 0x10, 0x92, 0x00, 0x0C, 0x7F, 0xFF, 0xFF, 0xFF, 0x05}},
        {true, 2500, 2, {0x00, 0x0B, 0x00, 0x00, 0x10, 0x92, 0x03, 0xEA, 0x00, 0x00, 0x09, 0xC4, 0x02}},
    };
    for (const Case& c : cases) {
        CMessage m = c.classic ? CMachine::spinClassicRequest(c.bet, static_cast<uint8_t>(c.boost))
                               : CMachine::spinRequest(c.bet, static_cast<uint8_t>(c.boost));
        // The play id must be set before pack(), as it is part of the packed bytes: 4242 appears
        // as 00 00 10 92.
        m.setPlayId(4242);
        m.pack();
        ASSERT_EQ(m.getSize(), 13);
        Bytes got(m.getBuffer(), m.getBuffer() + m.getSize());
        EXPECT_EQ(got, c.expected) << "bet " << c.bet;
    }
}

TEST(SpinRequest, TheCurrentMachineChoosesTheCommand) {
    std::vector<short> sent;
    // The sender is shared by the whole process and the lambda refers to a local vector. The
    // observer has to be removed before this test returns, or a later send would write into a
    // vector that no longer exists.
    CMessageSend::sharedMessageSend()->setObserver([&](const CMessage& m) { sent.push_back(m.getCmdId()); });
    selectVideo(1);
    EXPECT_TRUE(mm()->sendSpinRequest(1000, 0));
    selectClassic(2);
    EXPECT_TRUE(mm()->sendSpinRequest(1000, 3));
    CMessageSend::sharedMessageSend()->setObserver(nullptr);
    EXPECT_EQ(sent, (std::vector<short>{12, 1002}));
}

TEST(SpinVideo, FullAnswerOfTheFirstMachineLandsInItsRecord) {
    selectVideo(0);
    Bytes matrix = seq(15, 1);
    Bytes wins = filled(30, 0);
    wins[3] = 2;
    Bytes masks = filled(30, 0);
    masks[3] = 0x07;
    Wire w = videoHead(matrix, wins, masks, 4500, true, 0, {3, 1, 2, 0}, true, 12000, 7, {1, 0, 3});
    w.u8(0);   // no wild reward
    CMessage m = replyOf(12, w.b);
    mm()->parseSpinMessage(&m);
    // The two checks belong together: no overrun means the parser did not ask for more bytes than
    // were sent, and nothing remaining means it did not stop early. Either one alone would miss a
    // layout that is off in the other direction.
    EXPECT_FALSE(m.isOverrun());
    EXPECT_EQ(m.getRemaining(), 0);

    CMachine* r = mm()->getMachineByIndex(0);
    EXPECT_EQ(r->getStopsVec(), matrix);
    EXPECT_EQ(r->getLineWinVec(), wins);
    EXPECT_EQ(r->getLineMaskVec(), masks);
    EXPECT_EQ(r->getTotalScore(), 4500);
    // The pending flag and the feature number arrive as neighbouring bytes and land in separate
    // fields. A feature number of 0 is a real value here, so the flag is what tells whether
    // something is pending.
    EXPECT_TRUE(r->getIsFreeGame());
    EXPECT_EQ(r->getFreeGameIndex(), 0);
    EXPECT_EQ(r->getBonusSelect(), (Bytes{3, 1, 2, 0}));
    EXPECT_TRUE(r->getIsFreeSpin());
    EXPECT_EQ(r->getFreeGameTotalScore(), 12000);
    EXPECT_EQ(r->getFreeSpinNum(), 7);
    EXPECT_EQ(r->getGameble(), (Bytes{1, 0, 3}));
    EXPECT_FALSE(r->getHaveWildReward());
}

TEST(SpinVideo, BonusChoicesOnlyWhenPendingWithFeatureZero) {
    struct Case {
        bool pending;
        int feature;
        bool choicesSent;
    } cases[] = {{false, 0, false}, {true, 0, true}, {true, 2, false}, {false, 3, false}};
    for (const Case& c : cases) {
        selectVideo(3);
        CMachine* r = mm()->getMachineByIndex(3);
        // These marker values show whether the parser touched the field. When no choices are sent,
        // they must survive, so an answer without choices leaves the earlier ones in place.
        r->setBonusSelect({9, 9, 9, 9});
        Bytes choices = c.choicesSent ? Bytes{0, 1, 2, 3} : Bytes{};
        // The win of -5 checks that the 32-bit field is read as signed. Machine 3 gets no wild
        // reward byte after the gamble history, unlike machine 0, so one byte read too many would
        // show up as an overrun.
        Wire w = videoHead(seq(15), filled(30, 0), filled(30, 0), -5, c.pending, c.feature, choices, false, 77,
                           2, {2});
        CMessage m = replyOf(12, w.b);
        mm()->parseSpinMessage(&m);
        EXPECT_EQ(m.getRemaining(), 0) << c.pending << "/" << c.feature;
        EXPECT_FALSE(m.isOverrun());
        EXPECT_EQ(r->getTotalScore(), -5);
        EXPECT_EQ(r->getFreeGameTotalScore(), 77);
        EXPECT_EQ(r->getFreeSpinNum(), 2);
        EXPECT_EQ(r->getGameble(), Bytes{2});
        EXPECT_EQ(r->getBonusSelect(), c.choicesSent ? choices : (Bytes{9, 9, 9, 9}));
    }
}

TEST(SpinVideo, WildRewardRewritesTheMatrixAndKeepsTheServerIcons) {
    selectVideo(0);
    Bytes matrix = filled(15, 8);
    matrix[7] = 3;
    matrix[12] = 5;
    Wire w = videoHead(matrix, filled(30, 0), filled(30, 0), 0, false, 1, {}, false, 0, 0, {});
    // The reward block is a flag, a count and then pairs of cell and new icon: cell 7 becomes 13
    // and cell 12 becomes 14. The icons overwritten, 3 and 5, are kept in the same order as the
    // cells, so the reels can be shown as they first stopped.
    w.u8(1).u8(2).u8(7).u8(13).u8(12).u8(14);
    CMessage m = replyOf(12, w.b);
    mm()->parseSpinMessage(&m);
    EXPECT_EQ(m.getRemaining(), 0);
    CMachine* r = mm()->getMachineByIndex(0);
    EXPECT_TRUE(r->getHaveWildReward());
    EXPECT_EQ(r->getStopsVec()[7], 13);
    EXPECT_EQ(r->getStopsVec()[12], 14);
    EXPECT_EQ(r->getRecordIconIds(), (Bytes{3, 5}));
    EXPECT_EQ(r->getChangeIconPos(), (Bytes{7, 12}));
    EXPECT_EQ(r->getChangeIconIds(), (Bytes{13, 14}));
}

TEST(SpinVideo, WildRewardCellOutsideTheMatrixIsSkippedAndTheRestStillApplies) {
    engine::LogCapture log;
    selectVideo(0);
    Bytes matrix = filled(15, 4);
    Wire w = videoHead(matrix, {}, {}, 10, false, 1, {}, false, 0, 0, {});
    // Three pairs follow: cell 15 is the first one past a 15-cell matrix, 255 is the largest a
    // byte can hold, and cell 0 is valid. The bad pairs must still be read in full, or the bytes
    // of the valid pair would be misread.
    w.u8(1).u8(3).u8(15).u8(13).u8(255).u8(14).u8(0).u8(16);
    CMessage m = replyOf(12, w.b);
    mm()->parseSpinMessage(&m);
    EXPECT_EQ(m.getRemaining(), 0);
    CMachine* r = mm()->getMachineByIndex(0);
    ASSERT_EQ(r->getStopsVec().size(), 15u);
    Bytes expected = matrix;
    expected[0] = 16;
    EXPECT_EQ(r->getStopsVec(), expected);
    // A skipped pair adds nothing to the position and icon lists, which keeps them aligned by
    // index: position 0 goes with the old icon 4.
    EXPECT_EQ(r->getChangeIconPos(), Bytes{0});
    EXPECT_EQ(r->getRecordIconIds(), Bytes{4});
    EXPECT_TRUE(log.contains("wild reward cell 15 outside the 15-cell matrix"));
    EXPECT_TRUE(log.contains("wild reward cell 255 outside"));
}

TEST(SpinVideo, BigWildFlagsOnlyForTheSecondMachineInFreeSpins) {
    struct Case {
        int machine;
        bool freeSpin;
        bool flagsSent;
    } cases[] = {{1, true, true}, {1, false, false}, {3, true, false}};
    for (const Case& c : cases) {
        // A new capture for each case keeps the counts below from including log lines of the case
        // before.
        engine::LogCapture log;
        selectVideo(c.machine);
        CMachine* r = mm()->getMachineByIndex(c.machine);
        Wire w = videoHead(seq(15), {}, {}, 0, false, 4, {}, c.freeSpin, 0, 3, {});
        if (c.flagsSent) w.u8(5).raw({0, 1, 0, 0, 1});
        CMessage m = replyOf(12, w.b);
        mm()->parseSpinMessage(&m);
        EXPECT_EQ(m.getRemaining(), 0) << c.machine;
        if (c.flagsSent) {
            EXPECT_EQ(r->getFreeSpinBigWild(), (std::vector<bool>{false, true, false, false, true}));
            EXPECT_EQ(log.count("bigWild=1"), 2u);
            EXPECT_EQ(log.count("bigWild=0"), 3u);
        } else {
            // The second case uses machine 1 again right after flags were stored for it, so this
            // also shows that old flags do not carry over into a normal spin.
            EXPECT_TRUE(r->getFreeSpinBigWild().empty());
            EXPECT_EQ(log.count("bigWild=0") + log.count("bigWild=1"), 0u);
        }
    }
}

TEST(SpinVideo, CascadeMachineReadsItsSteps) {
    selectVideo(2);
    CMachine* r = mm()->getMachineByIndex(2);
    Bytes masksA = filled(30, 0), masksB = filled(30, 0);
    masksA[0] = 0x1F;
    Wire w;
    // This machine's answer starts with a step count in place of a single matrix. Each step holds
    // its matrix, a second list, the line masks and a score; the total win and the usual flags
    // follow once after the last step.
    w.u8(2);
    w.list(seq(15)).list({}).list(masksA).i32(300);
    w.list(seq(15, 20)).list({9}).list(masksB).i32(450);
    w.i32(450).u8(0).u8(2).u8(0).i32(0).u8(0).list({});
    CMessage m = replyOf(12, w.b);
    mm()->parseSpinMessage(&m);
    EXPECT_EQ(m.getRemaining(), 0);
    std::vector<ResultStops> steps = r->getResultStopsVec();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].stops, seq(15));
    EXPECT_TRUE(steps[0].second.empty());
    EXPECT_EQ(steps[0].lineMask, masksA);
    EXPECT_EQ(steps[0].score, 300);
    EXPECT_EQ(steps[1].stops, seq(15, 20));
    EXPECT_EQ(steps[1].second, Bytes{9});
    EXPECT_EQ(steps[1].score, 450);
    // The total is the value sent after the steps, not a sum made by the reader: adding 300 and
    // 450 would give 750.
    EXPECT_EQ(r->getTotalScore(), 450);

    // A later answer with no steps leaves none.
    Wire none;
    none.u8(0).i32(0).u8(0).u8(2).u8(0).i32(0).u8(0).list({});
    CMessage m2 = replyOf(12, none.b);
    mm()->parseSpinMessage(&m2);
    EXPECT_EQ(m2.getRemaining(), 0);
    EXPECT_TRUE(r->getResultStopsVec().empty());
}

TEST(SpinVideo, LayoutFollowsTheCurrentMachineAfterANewMachineList) {
    selectVideo(2);
    // A fresh list resets the records; machine 2 is still the current one.
    Wire list;
    list.u8(4);
    for (int i = 0; i < 4; ++i) list.u8(1).u8(0).u8(7);
    list.i16(0).u8(0).u8(0).u8(0).u8(0);
    CMessage l = replyOf(102, list.b);
    mm()->parseMachineList(&l);
    Wire w;
    // The leading 1 is a step count. Read with the layout of the other video machines it would be
    // taken for the length of a one-cell matrix, and everything after it would shift.
    w.u8(1).list(seq(15)).list({}).list(filled(30, 0)).i32(5);
    w.i32(5).u8(0).u8(2).u8(0).i32(0).u8(0).list({});
    CMessage m = replyOf(12, w.b);
    mm()->parseSpinMessage(&m);
    EXPECT_EQ(m.getRemaining(), 0);
    ASSERT_EQ(mm()->getMachineByIndex(2)->getResultStopsVec().size(), 1u);
    EXPECT_EQ(mm()->getMachineByIndex(2)->getResultStopsVec()[0].score, 5);
}

TEST(SpinVideo, TruncatedAnswerNeverPadsTheLists) {
    selectVideo(1);
    CMachine* r = mm()->getMachineByIndex(1);
    // The count promises 15 cells but three bytes follow. The list keeps what was really there,
    // the overrun flag is raised, and the win list that should come next stays empty.
    CMessage m = replyOf(12, Wire().u8(15).raw({1, 2, 3}).b);
    mm()->parseSpinMessage(&m);
    EXPECT_TRUE(m.isOverrun());
    EXPECT_EQ(r->getStopsVec(), (Bytes{1, 2, 3}));
    EXPECT_TRUE(r->getLineWinVec().empty());
}

TEST(SpinVideo, GambleHistoryFromTheServerKeepsAtMostFiveCards) {
    selectVideo(0);
    // Seven entries are sent and the oldest two, at the front, are dropped. The reader still has
    // to consume all seven, or the wild reward byte after them would be taken from the wrong
    // place.
    Wire w = videoHead(seq(15), {}, {}, 0, false, 1, {}, false, 0, 0, {0, 1, 2, 3, 0, 1, 2});
    w.u8(0);
    CMessage m = replyOf(12, w.b);
    mm()->parseSpinMessage(&m);
    EXPECT_EQ(m.getRemaining(), 0);
    EXPECT_EQ(mm()->getMachineByIndex(0)->getGameble(), (Bytes{2, 3, 0, 1, 2}));
}

// Classic answers: matrix, wins, masks, win, pending, free spins, feature
// total, spins left, bonus count, reel feature, jackpot.
Wire classicHead(const Bytes& matrix, int lines, bool freeSpin) {
    Wire w;
    w.list(matrix).list(filled(lines, 1)).list(filled(lines, 0x1F));
    // The free spin flag follows the pending flag directly: there is no feature number or choice
    // list between them as in a video answer, and no gamble history at the end. The jackpot of -1
    // checks the signed read.
    w.i32(800).u8(1).u8(freeSpin).i32(2400).u8(4).u8(3).u8(1).i32(-1);
    return w;
}

TEST(SpinClassic, FirstEntryCarriesNoExtras) {
    selectClassic(0);
    Wire w = classicHead(seq(20), 50, true);
    CMessage m = replyOf(1002, w.b);
    mm()->parseSpinClassicMessage(&m);
    // The answer ends at the jackpot, so zero bytes left and the values below confirm the common
    // part alone fills the record.
    EXPECT_EQ(m.getRemaining(), 0);
    CMachine* r = mm()->getClassicByIndex(0);
    EXPECT_EQ(r->getStopsVec(), seq(20));
    EXPECT_EQ(r->getLineWinVec().size(), 50u);
    EXPECT_EQ(r->getTotalScore(), 800);
    EXPECT_TRUE(r->getIsFreeGame());
    EXPECT_TRUE(r->getIsFreeSpin());
    EXPECT_EQ(r->getFreeGameTotalScore(), 2400);
    EXPECT_EQ(r->getFreeSpinNum(), 4);
    EXPECT_EQ(r->getBonusNum(), 3);
    EXPECT_TRUE(r->getIsReelVampire());
    EXPECT_EQ(r->getJackpot(), -1);
}

TEST(SpinClassic, NinjaListsOnlyInFreeSpins) {
    for (bool freeSpin : {true, false}) {
        selectClassic(2);
        CMachine* r = mm()->getClassicByIndex(2);
        // The first pass stores lists in this same record, so without clearing it the second pass
        // could not tell old values from newly read ones.
        r->setSpecialStopsVec({});
        Wire w = classicHead(seq(20), 40, freeSpin);
        // One count of 3 covers three lists of equal length that follow each other: special stops,
        // ninja positions and shadow positions. Outside free spins even the count is absent.
        if (freeSpin) w.u8(3).raw({1, 0, 0}).raw({0, 1, 0}).raw({0, 0, 1});
        CMessage m = replyOf(1002, w.b);
        mm()->parseSpinClassicMessage(&m);
        EXPECT_EQ(m.getRemaining(), 0) << freeSpin;
        if (freeSpin) {
            EXPECT_EQ(r->getSpecialStopsVec(), (Bytes{1, 0, 0}));
            EXPECT_EQ(r->getNinjaPosVec(), (Bytes{0, 1, 0}));
            EXPECT_EQ(r->getShadowPosVec(), (Bytes{0, 0, 1}));
        } else {
            EXPECT_TRUE(r->getSpecialStopsVec().empty());
        }
    }
}

TEST(SpinClassic, EgyptCollectiblesAndFreeSpinLinesByTheStoredChoice) {
    struct Case {
        bool freeSpin;
        int choice;
        bool linesSent;
    } cases[] = {{true, 0, true}, {true, 4, true}, {true, 5, false}, {false, 0, false}};
    for (const Case& c : cases) {
        selectClassic(3);
        CMachine* r = mm()->getClassicByIndex(3);
        // The answer does not say whether the line lists follow. The parser relies on the choice
        // already stored in the record, so it must be set before parsing; with free spins on,
        // choice 4 still brings the lists and choice 5 does not.
        r->setFreeGameSelectNum(static_cast<uint8_t>(c.choice));
        r->setFreeSpinLineWinVec({});
        Wire w = classicHead(seq(20), 40, c.freeSpin);
        w.i16(-2).i32(70000);
        // A single count of 2 serves both the wins and the masks.
        if (c.linesSent) w.u8(2).raw({1, 0}).raw({0x03, 0x1F});
        CMessage m = replyOf(1002, w.b);
        mm()->parseSpinClassicMessage(&m);
        EXPECT_EQ(m.getRemaining(), 0) << c.freeSpin << "/" << c.choice;
        EXPECT_EQ(r->getPumpkinNum(), -2);
        // Of the two collectible values, the 16-bit one goes into the machine record and the
        // 32-bit one into the shared player.
        EXPECT_EQ(CPlayer::sharedPlayer()->getPumpkinNum(), 70000);
        if (c.linesSent) {
            EXPECT_EQ(r->getFreeSpinLineWinVec(), (Bytes{1, 0}));
            EXPECT_EQ(r->getFreeSpinLineMaskVec(), (Bytes{0x03, 0x1F}));
        } else {
            EXPECT_TRUE(r->getFreeSpinLineWinVec().empty());
        }
    }
}

TEST(SpinDispatch, RowsStartTheReelsOfTheScreenOnStageOnly) {
    int videoStarts = 0, classicStarts = 0;
    bool onStage = true;
    // A screen registers two callbacks: one tells whether it is on stage, the other starts its
    // reels. Both refer to locals of this test, so each registration must be cleared before the
    // test returns.
    mm()->setSpinScreen(MACHINE_VIDEO, 1, {[&] { return onStage; }, [&] { ++videoStarts; }});
    mm()->setSpinScreen(MACHINE_CLASSIC, 1, {[&] { return onStage; }, [&] { ++classicStarts; }});
    selectVideo(1);
    Wire video = videoHead(seq(15), {}, {}, 0, false, 1, {}, false, 0, 0, {});
    CMessage a = replyOf(12, video.b);
    CMessageReceive::sharedMessageReceive()->handleRev(&a);
    EXPECT_EQ(videoStarts, 1);
    EXPECT_EQ(mm()->getMachineByIndex(1)->getStopsVec(), seq(15));

    onStage = false;
    CMessage b = replyOf(12, video.b);
    CMessageReceive::sharedMessageReceive()->handleRev(&b);
    // The count stays at 1 because the on-stage callback is asked when the answer arrives, not
    // when the screen registers.
    EXPECT_EQ(videoStarts, 1);

    onStage = true;
    selectClassic(1);
    CMessage c = replyOf(1002, classicHead(seq(15, 1), 30, false).b);
    CMessageReceive::sharedMessageReceive()->handleRev(&c);
    EXPECT_EQ(classicStarts, 1);
    EXPECT_EQ(mm()->getClassicByIndex(1)->getStopsVec(), seq(15, 1));

    // An unregistered screen: the result is stored, nothing is started.
    mm()->clearSpinScreen(MACHINE_CLASSIC, 1);
    CMessage d = replyOf(1002, classicHead(seq(15, 2), 30, false).b);
    CMessageReceive::sharedMessageReceive()->handleRev(&d);
    EXPECT_EQ(classicStarts, 1);
    EXPECT_EQ(mm()->getClassicByIndex(1)->getStopsVec(), seq(15, 2));
    mm()->clearSpinScreen(MACHINE_VIDEO, 1);
}

TEST(SpinDispatch, VideoAnswerWithNoVideoMachineCurrentIsIgnored) {
    engine::LogCapture log;
    int starts = 0;
    // No on-stage callback is given, only a start callback that counts, so any start caused by the
    // ignored answer would show up.
    mm()->setSpinScreen(MACHINE_VIDEO, 0, {nullptr, [&] { ++starts; }});
    selectVideo(0);
    // Selecting a classic machine after a video one leaves no video machine current, so an answer
    // 12 arriving now has no record to go to.
    selectClassic(0);
    // The classic record may hold cells from an earlier test, so the check compares with a copy
    // taken beforehand rather than expecting it to be empty.
    Bytes classicBefore = mm()->getClassicByIndex(0)->getStopsVec();
    CMessage m = replyOf(12, videoHead(seq(15, 3), {}, {}, 0, false, 1, {}, false, 0, 0, {}).u8(0).b);
    CMessageReceive::sharedMessageReceive()->handleRev(&m);
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(mm()->getMachineByIndex(0)->getStopsVec().empty());
    EXPECT_EQ(mm()->getClassicByIndex(0)->getStopsVec(), classicBefore);
    EXPECT_TRUE(log.contains("spin result while no video machine is current"));
    mm()->clearSpinScreen(MACHINE_VIDEO, 0);
}

TEST(SpinHelpers, ReelColumnsBottomRowFirst) {
    CMachine r;
    r.setStopsVec(seq(20, 100));
    // Reel r is read from cells 5 * row + r, starting at the lowest row shown. For reel 0 with
    // three rows these are cells 10, 5 and 0, which hold 110, 105 and 100.
    EXPECT_EQ(r.getReelStops(0, 3), (Bytes{110, 105, 100}));
    EXPECT_EQ(r.getReelStops(3, 3), (Bytes{113, 108, 103}));
    EXPECT_EQ(r.getReelStops(1, 4), (Bytes{116, 111, 106, 101}));
    // The arguments are row, then column: 5 * 2 + 4 is cell 14. Row 4 in the next check would be
    // cell 20, just past the 20 cells, and gives -1.
    EXPECT_EQ(r.getIconAt(2, 4), 114);
    EXPECT_EQ(r.getIconAt(4, 0), -1);

    engine::LogCapture log;
    r.setStopsVec(seq(12));
    // One missing cell empties the whole column instead of returning a shorter one, although cells
    // 7 and 2 exist. Reel 1 needs only cells 11, 6 and 1 and is complete.
    EXPECT_TRUE(r.getReelStops(2, 3).empty());   // cell 12 missing
    EXPECT_EQ(r.getReelStops(1, 3), (Bytes{11, 6, 1}));
    EXPECT_TRUE(r.getReelStops(5, 3).empty());
    EXPECT_TRUE(log.contains("cell 12 of reel 2 is outside the 12-cell matrix"));
}

TEST(SpinHelpers, WinningCellsFromWinsMasksAndTheTable) {
    const auto& standard = CGameResourceManager::standardRows();
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::pair<int, int>>> lines;   // line, win, mask
        std::vector<int> cells;
    } cases[] = {
        {"mask 0x07 on line 3", {{3, {1, 0x07}}}, {0, 6, 12}},
        {"zero win hides the line", {{3, {0, 0x1F}}}, {}},
        {"bits above 4 ignored", {{1, {1, 0xE1}}}, {0}},
        {"shared cells once", {{0, {1, 0x1F}}, {7, {1, 0x1F}}}, {1, 5, 6, 7, 8, 9, 13}},
    };
    for (const Case& c : cases) {
        Bytes wins = filled(30, 0), masks = filled(30, 0);
        for (const auto& l : c.lines) {
            wins[static_cast<size_t>(l.first)] = static_cast<uint8_t>(l.second.first);
            masks[static_cast<size_t>(l.first)] = static_cast<uint8_t>(l.second.second);
        }
        EXPECT_EQ(CMachine::winningCells(wins, masks, standard), c.cells) << c.what;
    }
    // More lines than the table, or masks shorter than the wins: the extra
    // lines are ignored.
    Bytes wins = filled(40, 1), masks = filled(40, 0);
    masks[35] = 0x1F;
    masks[2] = 0x01;
    EXPECT_EQ(CMachine::winningCells(wins, masks, standard), std::vector<int>{10});
    EXPECT_EQ(CMachine::winningCells(filled(30, 1), Bytes{0x01}, standard), std::vector<int>{5});
    // Row 3 of the classic table reaches cells 16 and 18.
    Bytes cw = filled(50, 0), cm = filled(50, 0);
    cw[13] = 1;
    cm[13] = 0x1F;
    EXPECT_EQ(CMachine::winningCells(cw, cm, CGameResourceManager::classicRows()),
              (std::vector<int>{0, 2, 4, 16, 18}));
}

TEST(SpinHelpers, FiveOfAKindNeedsTheSameIconOnAllFiveCells) {
    const auto& standard = CGameResourceManager::standardRows();
    Bytes matrix = seq(15);
    for (int c = 0; c < 5; ++c) matrix[static_cast<size_t>(5 + c)] = 7;
    EXPECT_TRUE(CMachine::isFiveOfAKind(matrix, 0, standard));
    EXPECT_FALSE(CMachine::isFiveOfAKind(matrix, 1, standard));
    matrix[8] = 6;
    EXPECT_FALSE(CMachine::isFiveOfAKind(matrix, 0, standard));
    // The table's last line is 29, so index 30 yields false rather than a lookup past its end.
    EXPECT_FALSE(CMachine::isFiveOfAKind(matrix, 30, standard));
    // The three icons are equal, but columns 3 and 4 of any line lie beyond a three-cell matrix,
    // and a missing cell counts as no match.
    EXPECT_FALSE(CMachine::isFiveOfAKind(Bytes{7, 7, 7}, 1, standard));
}

}  // namespace
