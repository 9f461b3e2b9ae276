// The second video machine's bonus games as the player meets them: from
// the mermaid box's pick to each game, every pick sent with its item, the
// server's replies shown (coins, score, items taken, pictures), the chains
// (the witch's wheel and back, the treasure and the prince to the gift),
// the balance window and the 201 that ends the bonus, re-entry from the
// stored state, and picks that got no answer.
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/bonus/CWinOpeningBox.h"
#include "Classes/bonus/second/CWinMermaidGift.h"
#include "Classes/bonus/second/CWinMermaidTreasure.h"
#include "Classes/bonus/second/CWinPrinceWife.h"
#include "Classes/bonus/second/CWinSeaWitchRoom.h"
#include "Classes/bonus/second/CWinWitchMagic.h"
#include "Classes/audio/CAudioManager.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/menu/CWinBet.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/ui/Text.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tmtest::SpinAnswer;

std::string wheel23(int choice, bool hit, int prize, int index, int total, short bet) {
    return tmtest::replyBytes(23, [&](CMessage& m) {
        m.setChar(static_cast<char>(choice));
        m.setBool(hit);
        m.setChar(static_cast<char>(prize));
        m.setChar(static_cast<char>(index));
        m.setInt(total);
        m.setShort(bet);
    });
}
std::string gift24(int box, int level, bool final, int win, int total) {
    return tmtest::replyBytes(24, [&](CMessage& m) {
        m.setChar(static_cast<char>(box));
        m.setChar(static_cast<char>(level));
        m.setBool(final);
        m.setInt(win);
        m.setInt(total);
    });
}

class SecondGames : public tmtest::BonusFixture {
protected:
    // A trigger on the second machine and a pick of box 1 holding `kind`.
    void pickKind(int kind, int count) {
        ASSERT_NE(open(1), nullptr);
        ASSERT_TRUE(tapSpin());
        SpinAnswer trigger;
        trigger.pending = true;
        trigger.feature = 0;
        trigger.choices = {static_cast<uint8_t>(kind), 4, 4, 4};
        answerSpin(trigger);
        CWinMermaidBox* box = CWinMermaidBox::sharedWinMermaidBox();
        ASSERT_TRUE(driver->stepUntil([box] { return box->isRunning(); }, 120));
        ASSERT_TRUE(driver->tapNode(box->getBox(1)));
        tmtest::dispatch(tmtest::pickReply(20, kind, count));
    }
    template <class W>
    W* waitFor(W* window, unsigned frames = 200) {
        return driver->stepUntil([window] { return window->isRunning(); }, frames) ? window : nullptr;
    }
    static int scoreOf(CSecondBonusWindow* w) { return w->getScorePanel() ? w->getScorePanel()->getTarget() : -1; }
    // The balance of a window closes; the screen hears it and sends 201.
    void balanceCloses(CSecondBonusWindow* w, int total) {
        ASSERT_TRUE(driver->stepUntil([w] { return w->getBalance() != nullptr; }, 200));
        EXPECT_EQ(w->getBalance()->getBalanceType(), BALANCE_MACHINE_SECOND);
        EXPECT_EQ(w->getBalance()->getTotal(), total);
        const size_t before = count(201);
        ASSERT_TRUE(driver->stepUntil([&] { return balanceEvents == 1; }, 300));
        driver->stepFrames(2);
        EXPECT_FALSE(w->isRunning());
        EXPECT_EQ(count(201), before + 1);
        EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    }
};

// The box's kind opens its game with the count the box hands on.
struct FromBox {
    const char* name;
    int kind;
    int count;
};

class SecondFromBox : public SecondGames, public ::testing::WithParamInterface<FromBox> {};

TEST_P(SecondFromBox, TheBoxOpensItsGameWithTheCountItHandsOn) {
    pickKind(GetParam().kind, 0);
    engine::Node* game = nullptr;
    int picksLeft = -1;
    switch (GetParam().kind) {
    case 1: game = waitFor(CWinSeaWitchRoom::sharedWinSeaWitchRoom()); break;
    case 2:
        game = waitFor(CWinMermaidTreasure::sharedWinMermaidTreasure());
        if (game) picksLeft = CWinMermaidTreasure::sharedWinMermaidTreasure()->getPicksLeft();
        break;
    default:
        game = waitFor(CWinPrinceWife::sharedWinPrinceWife());
        if (game) picksLeft = CWinPrinceWife::sharedWinPrinceWife()->getPicksLeft();
        break;
    }
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getParent(), screen->getParent());
    EXPECT_FALSE(CWinMermaidBox::sharedWinMermaidBox()->isRunning());
    if (GetParam().kind != 1) {
        EXPECT_EQ(picksLeft, GetParam().count);
    }
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_NONE);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SecondFromBox,
                         ::testing::Values(FromBox{"WitchRoom", 1, 0}, FromBox{"Treasure", 2, 5},
                                           FromBox{"PrinceWife", 3, 4}),
                         [](const ::testing::TestParamInfo<FromBox>& i) { return std::string(i.param.name); });

// Coins, the staff and her wheel (a hit that hands the total back), then
// the end: the balance of the server's total and 201.
TEST_F(SecondGames, WitchRoomCoinsStaffWheelAndEnd) {
    pickKind(1, 0);
    CWinSeaWitchRoom* room = waitFor(CWinSeaWitchRoom::sharedWinSeaWitchRoom());
    ASSERT_NE(room, nullptr);
    for (int tag = 0; tag < CWinSeaWitchRoom::kCupCount; ++tag) ASSERT_TRUE(room->isCupLive(tag)) << tag;

    ASSERT_TRUE(driver->tapNode(room->getCup(4)));
    EXPECT_EQ(lastPick(21), 4);
    EXPECT_FALSE(room->isCupLive(7)) << "blocked until the answer";
    driver->tapNode(room->getCup(7));
    EXPECT_EQ(count(21), 1u);
    tmtest::dispatch(tmtest::itemReply(21, 4, 0, 300, 300));
    EXPECT_FALSE(room->getCup(4)->isVisible());
    EXPECT_EQ(scoreOf(room), 300);
    EXPECT_TRUE(room->isCupLive(7));
    EXPECT_TRUE(tmtest::hasChildNamed(room, "pick_coins"));

    // The staff: the angry witch plays, then the wheel opens over the room.
    ASSERT_TRUE(driver->tapNode(room->getCup(7)));
    tmtest::dispatch(tmtest::itemReply(21, 7, 2, 0, 300));
    EXPECT_TRUE(tmtest::hasChildNamed(room, "mark_7"));
    CWinWitchMagic* wheel = CWinWitchMagic::sharedWinWitchMagic();
    EXPECT_FALSE(wheel->isRunning());
    ASSERT_TRUE(waitFor(wheel, 60));
    EXPECT_EQ(wheel->getParent(), room->getParent());
    EXPECT_EQ(scoreOf(wheel), 300);
    EXPECT_TRUE(room->isCupLive(0)) << "the room's cups are live again";

    ASSERT_TRUE(driver->tapNode(wheel->seek("Button_tortoise")));
    EXPECT_EQ(lastPick(23), 1);
    EXPECT_FALSE(wheel->seek("Button_crab")->isTouchEnabled());
    tmtest::dispatch(wheel23(1, true, 2, 4, 300 + 3000 * 2, 2));
    auto* label = dynamic_cast<engine::ui::TextAtlas*>(wheel->seek("AtlasLabel_1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "13500");
    EXPECT_EQ(dynamic_cast<engine::ui::TextAtlas*>(wheel->seek("AtlasLabel_4"))->getString(), "3000");
    EXPECT_TRUE(wheel->getBetDisplay()->isVisible());
    // The magic flies for 2 s, then the wheel slows down and rests on 4.
    ASSERT_TRUE(driver->stepUntil([&] { return wheel->isTurning(); }, 90));
    ASSERT_TRUE(driver->stepUntil([&] { return !wheel->isTurning(); }, 600));
    EXPECT_EQ(wheel->getShownLabel(), 4);
    EXPECT_GT(wheel->getStepInterval(), CWinWitchMagic::kStopInterval);
    EXPECT_TRUE(wheel->seek("Image_show_4")->isVisible());
    EXPECT_EQ(scoreOf(wheel), 6300);
    ASSERT_TRUE(driver->stepUntil([&] { return !wheel->isRunning(); }, 90));
    EXPECT_EQ(room->getTotal(), 6300);
    EXPECT_EQ(scoreOf(room), 6300);
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_NONE);

    // The end: the laughing witch, then the balance with the server's total.
    ASSERT_TRUE(driver->tapNode(room->getCup(12)));
    tmtest::dispatch(tmtest::itemReply(21, 12, 1, 0, 6300));
    EXPECT_EQ(room->getBalance(), nullptr) << "only once the witch has laughed";
    balanceCloses(room, 6300);
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_MACHINE_SECOND);
}

// A miss walks the creature off and the room keeps its total; a prize the
// wheel has no values for does not leave a wheel that never stops.
TEST_F(SecondGames, WitchWheelMissAndAnOutOfRangePrize) {
    pickKind(1, 0);
    CWinSeaWitchRoom* room = waitFor(CWinSeaWitchRoom::sharedWinSeaWitchRoom());
    ASSERT_NE(room, nullptr);
    CWinWitchMagic* wheel = CWinWitchMagic::sharedWinWitchMagic();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(driver->tapNode(room->getCup(round)));
        tmtest::dispatch(tmtest::itemReply(21, round, 2, 0, 500));
        ASSERT_TRUE(waitFor(wheel, 60));
        ASSERT_TRUE(driver->tapNode(wheel->seek("Button_crab")));
        EXPECT_EQ(lastPick(23), 0);
        if (round == 0)
            tmtest::dispatch(wheel23(0, false, 1, 1, 500, 1));
        else
            tmtest::dispatch(wheel23(0, true, 9, 1, 1700, 1));
        ASSERT_TRUE(driver->stepUntil([&] { return !wheel->isRunning(); }, 150));
        EXPECT_FALSE(wheel->isTurning());
        EXPECT_EQ(room->getTotal(), round == 0 ? 500 : 1700);
    }
}

TEST_F(SecondGames, WheelValuesFollowThePrize) {
    const int expected[3][6] = {{15000, 12000, 9750, 4500, 3750, 2250},
                                {13500, 10500, 7500, 3000, 2250, 1500},
                                {10000, 4500, 2250, 2000, 1000, 500}};
    for (int prize = 1; prize <= 3; ++prize)
        for (int label = 1; label <= 6; ++label)
            EXPECT_EQ(CWinWitchMagic::wheelValue(prize, label), expected[prize - 1][label - 1]) << prize << label;
    EXPECT_EQ(CWinWitchMagic::wheelValue(0, 1), 0);
    EXPECT_EQ(CWinWitchMagic::wheelValue(1, 7), 0);
}

// Coins and the shell back while picks remain; the last pick ends it.
TEST_F(SecondGames, TreasureCoinsUntilThePicksRunOut) {
    pickKind(2, 5);
    CWinMermaidTreasure* treasure = waitFor(CWinMermaidTreasure::sharedWinMermaidTreasure());
    ASSERT_NE(treasure, nullptr);
    EXPECT_EQ(treasure->getMeter()->getChildrenCount(), 5u);
    int total = 0;
    for (int left = 4; left >= 0; --left) {
        SCOPED_TRACE(left);
        ASSERT_TRUE(driver->tapNode(treasure->getShell(2)));
        EXPECT_EQ(lastPick(22), 2);
        total += 100;
        tmtest::dispatch(tmtest::pickLeftReply(22, 2, 0, 100, left, total));
        EXPECT_EQ(treasure->getMeter()->getChildrenCount(), static_cast<size_t>(left));
        EXPECT_FALSE(treasure->getShell(2)->isVisible()) << "the shell opens";
        if (left == 0) break;
        ASSERT_TRUE(driver->stepUntil([&] { return treasure->getShell(2)->isTouchEnabled(); }, 120));
        EXPECT_EQ(scoreOf(treasure), total);
    }
    balanceCloses(treasure, 500);
}

// The gift in a shell, or under a cloth: 2 s later the gift takes the
// total on and the first window is gone.
struct ToGift {
    const char* name;
    int kind;
    short cmd;
    int giftKind;
};

class SecondToGift : public SecondGames, public ::testing::WithParamInterface<ToGift> {};

TEST_P(SecondToGift, TheGiftCarriesTheTotalOn) {
    pickKind(GetParam().kind, GetParam().kind == 2 ? 5 : 4);
    CSecondBonusWindow* first = nullptr;
    if (GetParam().kind == 2)
        first = waitFor(CWinMermaidTreasure::sharedWinMermaidTreasure());
    else
        first = waitFor(CWinPrinceWife::sharedWinPrinceWife());
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(first->getPickableItems().empty());
    ASSERT_TRUE(driver->tapNode(first->getPickableItems()[0].widget));
    tmtest::dispatch(tmtest::pickLeftReply(GetParam().cmd, first->getPickedTag(), GetParam().giftKind, 0, 3, 2400));
    EXPECT_TRUE(tmtest::hasChildNamed(first, "gift_icon"));
    CWinMermaidGift* gift = CWinMermaidGift::sharedWinMermaidGift();
    driver->stepSeconds(1.9f);
    EXPECT_FALSE(gift->isRunning());
    ASSERT_TRUE(waitFor(gift, 10));
    EXPECT_FALSE(first->isRunning());
    EXPECT_EQ(gift->getParent(), screen->getParent());
    EXPECT_EQ(scoreOf(gift), 2400);
    EXPECT_EQ(gift->getLevel(), 1);
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_NONE);
}

INSTANTIATE_TEST_SUITE_P(Chains, SecondToGift,
                         ::testing::Values(ToGift{"Treasure", 2, 22, 2}, ToGift{"PrinceWife", 3, 25, 3}),
                         [](const ::testing::TestParamInfo<ToGift>& i) { return std::string(i.param.name); });

// The witch under a cloth: the prince is shocked and 2 s later the balance.
TEST_F(SecondGames, PrinceWifeCoinsThenTheWitchEndsIt) {
    pickKind(3, 4);
    CWinPrinceWife* prince = waitFor(CWinPrinceWife::sharedWinPrinceWife());
    ASSERT_NE(prince, nullptr);
    EXPECT_EQ(prince->getMeter()->getChildrenCount(), 4u);
    ASSERT_TRUE(driver->tapNode(prince->getCloth(0)));
    EXPECT_EQ(lastPick(25), 0);
    tmtest::dispatch(tmtest::pickLeftReply(25, 0, 1, 750, 3, 750));
    EXPECT_EQ(scoreOf(prince), 750);
    EXPECT_FALSE(prince->getCloth(0)->isVisible());
    ASSERT_TRUE(driver->stepUntil([&] { return prince->getCloth(3)->isTouchEnabled(); }, 120));
    EXPECT_FALSE(prince->getCloth(0)->isTouchEnabled()) << "a cloth is lifted once";
    ASSERT_TRUE(driver->tapNode(prince->getCloth(3)));
    tmtest::dispatch(tmtest::pickLeftReply(25, 3, 2, 0, 2, 750));
    EXPECT_TRUE(tmtest::hasChildNamed(prince, "witch_picture"));
    EXPECT_EQ(prince->getPrince()->getAnimationName(), "shock");
    driver->stepSeconds(1.9f);
    EXPECT_EQ(prince->getBalance(), nullptr);
    balanceCloses(prince, 750);
}

// The final box pays its coins times the level reached.
struct FinalBox {
    int level, pickWin, shown;
};

class SecondGiftFinal : public SecondGames, public ::testing::WithParamInterface<FinalBox> {};

TEST_P(SecondGiftFinal, TheFinalBoxShowsItsCoinsTimesTheLevel) {
    const FinalBox c = GetParam();
    EXPECT_EQ(CWinMermaidGift::finalAmount(c.level, c.pickWin), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Levels, SecondGiftFinal,
                         ::testing::Values(FinalBox{1, 300, 300}, FinalBox{2, 300, 300}, FinalBox{3, 300, 900},
                                           FinalBox{4, 300, 900}, FinalBox{5, 300, 1500}, FinalBox{6, 300, 1500},
                                           FinalBox{7, 300, 3000}),
                         [](const ::testing::TestParamInfo<FinalBox>& i) {
                             return "Level" + std::to_string(i.param.level);
                         });

// The climb on screen: each box climbs a level to the other layer; the
// final box at level 5 with 300 coins shows 1500 and the balance follows.
TEST_F(SecondGames, GiftClimbsLayersAndTheFinalBoxMultiplies) {
    machineList({Entry{}, Entry{true, 6, [](CMessage& m) {
                     m.setChar(10);
                     for (int i = 0; i < 10; ++i) m.setChar(0);
                 }}});
    ASSERT_NE(open(1), nullptr);
    CWinMermaidGift* gift = waitFor(CWinMermaidGift::sharedWinMermaidGift(), 5);
    ASSERT_NE(gift, nullptr);
    EXPECT_EQ(gift->getActiveLayer(), 1);
    EXPECT_TRUE(gift->seek("Panel_layer_1")->isVisible());
    EXPECT_FALSE(gift->seek("Panel_layer_2")->isVisible());
    int box = 0;
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(gift->getLevel(), level);
        EXPECT_TRUE(gift->seek("Image_arror_" + std::to_string(level))->isBright());
        box = level % 2 == 1 ? level : 5 + level;
        std::vector<CBonusPickable::Item> items = gift->getPickableItems();
        for (const auto& item : items) EXPECT_EQ(item.tag < 5 ? 1 : 2, CWinMermaidGift::layerFor(level)) << item.tag;
        ASSERT_TRUE(driver->tapNode(gift->getBox(box)));
        EXPECT_EQ(lastPick(24), box);
        tmtest::dispatch(gift24(box, level, false, 0, 1000));
        ASSERT_TRUE(driver->stepUntil([&] { return gift->getLevel() == level + 1; }, 60));
        EXPECT_TRUE(tmtest::hasChildNamed(gift, "climbed_" + std::to_string(box)));
    }
    EXPECT_EQ(gift->getActiveLayer(), 1);
    ASSERT_TRUE(driver->tapNode(gift->getBox(0)));
    tmtest::dispatch(gift24(0, 5, true, 300, 2500));
    ASSERT_TRUE(driver->stepUntil([&] { return gift->getShownAmount() != 0; }, 60));
    EXPECT_EQ(gift->getShownAmount(), 1500);
    EXPECT_EQ(scoreOf(gift), 2500);
    balanceCloses(gift, 2500);
}

// Re-entry: the stored room with a taken cup, the staff cup and the wheel
// pending; the stored gift with its opened boxes.
TEST_F(SecondGames, ReentryRebuildsTheRoomAndReopensTheWheel) {
    machineList({Entry{}, Entry{true, 1, tmtest::storedBoard(4200, {{3, 1}, {9, 20}}, 20, true)}});
    ASSERT_NE(open(1), nullptr);
    CWinSeaWitchRoom* room = CWinSeaWitchRoom::sharedWinSeaWitchRoom();
    ASSERT_TRUE(room->isRunning());
    EXPECT_EQ(count(12), 0u);
    // The machine's bar, made after the room, steps aside for it too.
    driver->stepFrames(2);
    EXPECT_FALSE(screen->getMenuBottom()->isVisible());
    EXPECT_EQ(scoreOf(room), 4200);
    EXPECT_FALSE(room->getCup(3)->isVisible());
    EXPECT_FALSE(room->getCup(9)->isVisible());
    EXPECT_TRUE(tmtest::hasChildNamed(room, "mark_9"));
    EXPECT_TRUE(room->isCupLive(0));
    CWinWitchMagic* wheel = CWinWitchMagic::sharedWinWitchMagic();
    ASSERT_TRUE(wheel->isRunning());
    EXPECT_EQ(scoreOf(wheel), 4200);
    EXPECT_FALSE(room->getPickableItems().empty() && wheel->getPickableItems().empty());
    ASSERT_EQ(wheel->getPickableItems().size(), 2u);
}

TEST_F(SecondGames, ReentryOfTheGiftShowsItsOpenedBoxesAndLevel) {
    machineList({Entry{}, Entry{true, 6, [](CMessage& m) {
                     m.setChar(10);
                     for (int i = 0; i < 10; ++i) m.setChar(static_cast<char>(i == 1 ? 1 : i == 7 ? 2 : 0));
                 }}});
    ASSERT_NE(open(1), nullptr);
    CWinMermaidGift* gift = CWinMermaidGift::sharedWinMermaidGift();
    ASSERT_TRUE(gift->isRunning());
    EXPECT_EQ(gift->getLevel(), 3);
    EXPECT_EQ(gift->getActiveLayer(), 1);
    EXPECT_FALSE(gift->getBox(1)->isVisible());
    EXPECT_TRUE(tmtest::hasChildNamed(gift, "climbed_7"));
    std::vector<int> tags;
    for (const auto& item : gift->getPickableItems()) tags.push_back(item.tag);
    EXPECT_EQ(tags, (std::vector<int>{0, 2, 3, 4}));
    // A list with no total after it (an older server): the final box shows
    // its own coins and the score the server's total.
    ASSERT_TRUE(driver->tapNode(gift->getBox(3)));
    tmtest::dispatch(gift24(3, 3, true, 300, 4100));
    ASSERT_TRUE(driver->stepUntil([&] { return gift->getShownAmount() != 0; }, 60));
    EXPECT_EQ(gift->getShownAmount(), 900);
    EXPECT_EQ(scoreOf(gift), 4100);
}

TEST_F(SecondGames, ReentryOfTreasureAndPrinceKeepsTotalAndPicks) {
    for (int feature : {2, 3}) {
        SCOPED_TRACE(feature);
        machineList({Entry{}, Entry{true, feature, [](CMessage& m) {
                         m.setInt(900);
                         m.setChar(2);
                     }}});
        ASSERT_NE(open(1), nullptr);
        CSecondBonusWindow* w = feature == 2 ? static_cast<CSecondBonusWindow*>(CWinMermaidTreasure::sharedWinMermaidTreasure())
                                             : CWinPrinceWife::sharedWinPrinceWife();
        ASSERT_TRUE(w->isRunning());
        EXPECT_EQ(scoreOf(w), 900);
        const int left = feature == 2 ? CWinMermaidTreasure::sharedWinMermaidTreasure()->getPicksLeft()
                                      : CWinPrinceWife::sharedWinPrinceWife()->getPicksLeft();
        EXPECT_EQ(left, 2);
        CWinDesktop::sharedWinDesktop()->changeGame(0);
        driver->stepFrames(1);
        EXPECT_FALSE(w->isRunning());
    }
}

// The prince's wife re-entered with two cloths lifted: they stay lifted and
// only the free ones are offered; the next pick sends a free one.
TEST_F(SecondGames, ReentryOfThePrinceKeepsItsLiftedCloths) {
    machineList({Entry{}, Entry{true, 3, [](CMessage& m) {
                     m.setInt(700);
                     m.setChar(2);
                 }}});
    record(1)->setCaptainDrinkSelected({1, 0, 0, 1, 0});
    ASSERT_NE(open(1), nullptr);
    CWinPrinceWife* prince = CWinPrinceWife::sharedWinPrinceWife();
    ASSERT_TRUE(prince->isRunning());
    EXPECT_FALSE(prince->getCloth(0)->isVisible());
    EXPECT_FALSE(prince->getCloth(3)->isTouchEnabled());
    std::vector<int> tags;
    for (const auto& item : prince->getPickableItems()) tags.push_back(item.tag);
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 4}));
    EXPECT_FALSE(driver->tapNode(prince->getCloth(0)) && count(25) > 0) << "a lifted cloth sends nothing";
    ASSERT_TRUE(driver->tapNode(prince->getCloth(2)));
    ASSERT_EQ(count(25), 1u);
    // Entered again with nothing lifted: nothing is carried over from the last board.
    CWinDesktop::sharedWinDesktop()->changeGame(0);
    driver->stepFrames(1);
    record(1)->setCaptainDrinkSelected({});
    ASSERT_NE(open(1), nullptr);
    ASSERT_TRUE(prince->isRunning());
    EXPECT_EQ(prince->getPickableItems().size(), 5u);
}

// A pick with no answer (transport failure, refusal, a reply too short to
// read) lets the player pick again; a reply nobody asked for changes nothing.
TEST_F(SecondGames, APickWithNoAnswerCanBeMadeAgain) {
    pickKind(1, 0);
    CWinSeaWitchRoom* room = waitFor(CWinSeaWitchRoom::sharedWinSeaWitchRoom());
    ASSERT_NE(room, nullptr);
    const std::string failures[] = {
        tmtest::replyBytes(400, [](CMessage& m) { m.setInt(7); m.setInt(21); }),
        tmtest::replyBytes(307, [](CMessage& m) { m.setString("no"); }),
        tmtest::replyBytes(21, [](CMessage& m) { m.setChar(5); }),
    };
    for (const std::string& failure : failures) {
        ASSERT_TRUE(driver->tapNode(room->getCup(5)));
        EXPECT_TRUE(room->isWaitingForReply());
        tmtest::dispatch(failure);
        EXPECT_FALSE(room->isWaitingForReply());
        EXPECT_TRUE(room->isCupLive(5));
        if (CWinAlertPanel::getSharedPtr()->getParent()) CWinAlertPanel::getSharedPtr()->removeFromParent();
    }
    tmtest::dispatch(tmtest::itemReply(21, 6, 0, 100, 100));
    EXPECT_TRUE(room->isCupLive(6));
    EXPECT_EQ(scoreOf(room), 0);
    EXPECT_EQ(count(21), 3u);
}

// Replies for windows that are not on show reach nothing.
TEST_F(SecondGames, RepliesForWindowsNotOnShowAreIgnored) {
    ASSERT_NE(open(1), nullptr);
    tmtest::dispatch(tmtest::itemReply(21, 1, 1, 0, 10));
    tmtest::dispatch(wheel23(0, true, 1, 1, 10, 1));
    tmtest::dispatch(tmtest::pickLeftReply(22, 1, 2, 0, 0, 10));
    tmtest::dispatch(tmtest::pickLeftReply(25, 1, 3, 0, 0, 10));
    tmtest::dispatch(gift24(1, 7, true, 10, 10));
    driver->stepSeconds(3.f);
    EXPECT_FALSE(CWinSeaWitchRoom::sharedWinSeaWitchRoom()->isRunning());
    EXPECT_FALSE(CWinMermaidGift::sharedWinMermaidGift()->isRunning());
    EXPECT_EQ(balanceEvents, 0);
}

}  // namespace
