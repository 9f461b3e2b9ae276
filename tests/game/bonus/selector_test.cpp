// The selectors off the straight road: a pick that opens no game this
// client has, a late or lost reply, and the third machine's selector that
// waits for the server.
#include "Classes/bonus/BonusGames.h"
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/bonus/CWinBackgroundSea.h"
#include "Classes/bonus/CWinFireBox.h"
#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/bonus/GUIFacadeThird.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

namespace {

using tmtest::SpinAnswer;

class Selectors : public tmtest::BonusFixture {
protected:
    // A trigger on the first machine and its selector on screen.
    CWinFireBox* triggerFirst(std::vector<uint8_t> choices) {
        if (!open(0) || !tapSpin()) return nullptr;
        SpinAnswer trigger;
        trigger.pending = true;
        trigger.feature = 0;
        trigger.choices = std::move(choices);
        answerSpin(trigger);
        CWinFireBox* box = CWinFireBox::sharedWinFireBox();
        return driver->stepUntil([box] { return box->isRunning(); }, 120) ? box : nullptr;
    }
};

// The first selector covers the machine with the sea; its cloud drifts one
// unit a frame and starts again past the right edge; the boxes still take the tap.
TEST_F(Selectors, TheFirstSelectorSitsOnTheSeaWhoseCloudDrifts) {
    CWinFireBox* box = triggerFirst({4, 4, 4, 4});
    ASSERT_NE(box, nullptr);
    auto* sea = dynamic_cast<CWinBackgroundSea*>(box->getChildByName("sea_background"));
    ASSERT_NE(sea, nullptr);
    EXPECT_LT(sea->getLocalZOrder(), 0) << "below the boxes";
    ASSERT_NE(sea->getRoot(), nullptr);
    EXPECT_EQ(sea->getRoot()->getContentSize().width, 1400.f);
    engine::ui::Widget* cloud = sea->getCloud();
    ASSERT_NE(cloud, nullptr);
    const float x = cloud->getPositionX();
    driver->stepFrames(3);
    EXPECT_FLOAT_EQ(cloud->getPositionX(), x + 3.f);
    cloud->setPositionX(CWinBackgroundSea::kCloudWrapAt);
    driver->stepFrames(1);
    EXPECT_FLOAT_EQ(cloud->getPositionX(), CWinBackgroundSea::kCloudRestart);
    ASSERT_TRUE(driver->tapNode(box->getBox(3)));
    EXPECT_EQ(count(13), 1u);
}

// Whatever the box turns out to hold, the player comes back to the machine:
// the balance shows once, closes, 201 goes out and the screen is idle.
struct EndCase {
    const char* name;
    std::function<void()> beforePick;
    int replyKind, replyCount;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }


class SelectorEnds : public Selectors, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SelectorEnds, ThePlayerGetsBackToTheMachine) {
    CWinFireBox* box = triggerFirst({2, 4, 4, 4});
    ASSERT_NE(box, nullptr);
    if (GetParam().beforePick) GetParam().beforePick();
    ASSERT_TRUE(driver->tapNode(box->getBox(1)));
    tmtest::dispatch(tmtest::pickReply(13, GetParam().replyKind, GetParam().replyCount));
    ASSERT_TRUE(driver->stepUntil([&] { return box->getBalance() != nullptr; }, 200));
    EXPECT_EQ(box->getBalance()->getBalanceType(), BALANCE_MACHINE_FIRST);
    ASSERT_TRUE(driver->stepUntil([&] { return balanceEvents == 1; }, 200));
    EXPECT_EQ(freeSpinEvents, 0);
    EXPECT_EQ(count(201), 1u);
    EXPECT_FALSE(box->isRunning());
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    driver->stepSeconds(3.f);
    EXPECT_EQ(balanceEvents, 1);
    // The machine takes spins again.
    ASSERT_TRUE(tapSpin());
    EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
}

INSTANTIATE_TEST_SUITE_P(
    Picks, SelectorEnds,
    ::testing::Values(EndCase{"KindWithoutAGameHere", [] { bonusgames::clearGames(); }, 2, 5},
                      EndCase{"NoKindKnownForTheBox", [] { tmtest::BonusFixture::machineRecord(0)->setBonusSelect({}); }, 3, 5},
                      EndCase{"NoFreeSpinsGranted", [] { tmtest::BonusFixture::machineRecord(0)->setBonusSelect({4, 4, 4, 4}); }, 4, 0}),
    [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

TEST_F(Selectors, FreeSpinsWaitForTheReplyThatCarriesTheirCount) {
    CWinFireBox* box = triggerFirst({4, 4, 4, 4});
    ASSERT_NE(box, nullptr);
    const size_t spins = count(12);
    ASSERT_TRUE(driver->tapNode(box->getBox(4)));
    driver->stepSeconds(5.f);
    // No count yet: no spin may go out (it would be paid).
    EXPECT_TRUE(box->isWaitingForReply());
    EXPECT_EQ(freeSpinEvents, 0);
    EXPECT_EQ(count(12), spins);
    tmtest::dispatch(tmtest::pickReply(13, 4, 6));
    driver->stepFrames(2);
    EXPECT_EQ(freeSpinEvents, 1);
    EXPECT_EQ(count(12), spins + 1);
    EXPECT_FALSE(box->isRunning());
}

TEST_F(Selectors, APickTheChannelCouldNotDeliverCanBeMadeAgain) {
    CWinFireBox* box = triggerFirst({4, 4, 4, 4});
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(driver->tapNode(box->getBox(3)));
    EXPECT_EQ(count(13), 1u);
    // The channel's failure for another request changes nothing here.
    tmtest::dispatch(tmtest::replyBytes(400, [](CMessage& m) {
        m.setInt(28);
        m.setInt(100);
    }));
    EXPECT_TRUE(box->isPicked());
    tmtest::dispatch(tmtest::replyBytes(400, [](CMessage& m) {
        m.setInt(28);
        m.setInt(13);
    }));
    EXPECT_FALSE(box->isPicked());
    // The channel's alert covers the board until it goes.
    CWinAlertPanel::getSharedPtr()->removeFromParent();
    EXPECT_TRUE(box->getBox(3)->isVisible());
    for (int tag = 1; tag <= 4; ++tag) EXPECT_TRUE(box->getBox(tag)->isTouchEnabled()) << tag;
    ASSERT_TRUE(driver->tapNode(box->getBox(2)));
    EXPECT_EQ(count(13), 2u);
    EXPECT_EQ(lastRequestBytes(13).back(), 2);
    tmtest::dispatch(tmtest::pickReply(13, 4, 4));
    ASSERT_TRUE(driver->stepUntil([&] { return freeSpinEvents == 1; }, 200));
}

// The third machine's selector, straight on the scene.
class PoseidonSelect : public tmtest::BonusFixture {
protected:
    CWinPoseidonGameSelect* show() {
        CWinPoseidonGameSelect* select = CWinPoseidonGameSelect::getSharedPtr();
        driver->scene()->addChild(select);
        driver->stepFrames(1);
        return select;
    }
    static void reply(int box, int kind) {
        tmtest::dispatch(tmtest::replyBytes(32, [&](CMessage& m) {
            m.setChar(static_cast<char>(box));
            m.setChar(static_cast<char>(kind));
            m.setChar(0);
        }));
    }
};

TEST_F(PoseidonSelect, WaitsBlockedForTheServersKindThenHandsOver) {
    EXPECT_FALSE(GUIFacadeThird::isAnyFreeGameRunning());
    // Nothing made yet: a stray reply has nobody to reach.
    reply(1, 4);
    CWinPoseidonGameSelect* select = show();
    EXPECT_TRUE(GUIFacadeThird::isAnyFreeGameRunning());
    EXPECT_EQ(GUIFacadeThirdHanlder::getUIPoseidonGameSelect(), select);
    // Four boxes in code, two rows.
    for (int tag = 0; tag < 4; ++tag) ASSERT_NE(select->getBox(tag), nullptr) << tag;
    EXPECT_EQ(select->getBox(0)->getPositionY(), 420.f);
    EXPECT_EQ(select->getBox(3)->getPositionY(), 130.f);
    EXPECT_EQ(select->getBox(1)->getPositionX() - select->getBox(0)->getPositionX(), 596.f);
    // A reply nobody asked for is ignored.
    reply(1, 4);
    EXPECT_FALSE(select->isBlocked());

    ASSERT_TRUE(driver->tapNode(select->getBox(1)));
    EXPECT_EQ(lastRequestBytes(32), (std::vector<uint8_t>{0x00, 0x07, 0x00, 0x00, 0x10, 0x92, 0x00, 0x20, 0x01}));
    EXPECT_TRUE(select->isBlocked());
    driver->tapNode(select->getBox(2));
    EXPECT_EQ(count(32), 1u);
    driver->stepSeconds(5.f);
    EXPECT_TRUE(select->isAwaitingReply());

    reply(1, 4);
    EXPECT_FALSE(select->getBox(1)->isVisible());
    EXPECT_EQ(select->getBonusKind(), 4);
    // Chest (1 s without content), unblocked, then 1.5 s to the hand-over.
    ASSERT_TRUE(driver->stepUntil([&] { return !select->isBlocked(); }, 60));
    EXPECT_EQ(freeSpinEvents, 0);
    ASSERT_TRUE(driver->stepUntil([&] { return freeSpinEvents == 1; }, 60));
    EXPECT_FALSE(select->isRunning());
    EXPECT_FALSE(GUIFacadeThird::isAnyFreeGameRunning());
}

TEST_F(PoseidonSelect, AKindWithoutAGameEndsOnTheBalanceAndALostPickUnblocks) {
    CWinPoseidonGameSelect* select = show();
    ASSERT_TRUE(driver->tapNode(select->getBox(0)));
    tmtest::dispatch(tmtest::replyBytes(400, [](CMessage& m) {
        m.setInt(7);
        m.setInt(32);
    }));
    EXPECT_FALSE(select->isBlocked());
    CWinAlertPanel::getSharedPtr()->removeFromParent();
    ASSERT_TRUE(driver->tapNode(select->getBox(2)));
    reply(2, 7);   // no game of that kind
    ASSERT_TRUE(driver->stepUntil([&] { return select->getBalance() != nullptr; }, 120));
    EXPECT_EQ(select->getBalance()->getBalanceType(), BALANCE_MACHINE_THIRD);
    ASSERT_TRUE(driver->stepUntil([&] { return balanceEvents == 1; }, 200));
    EXPECT_FALSE(select->isRunning());
    EXPECT_EQ(freeSpinEvents, 0);
}

} // namespace
