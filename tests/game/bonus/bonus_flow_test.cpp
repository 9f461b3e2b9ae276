// From a spin that triggers a free game to the machine idle again: the
// selector, the pick's request, the server's reply, the free spins with the
// bar's free-spin face, the balance counting up and the 201 that ends it.
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/bonus/CWinFireBox.h"
#include "Classes/bonus/CWinOpeningBox.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using tmtest::SpinAnswer;

class BonusFlow : public tmtest::BonusFixture {};

TEST_F(BonusFlow, TriggerPickFreeSpinsBalanceAnd201BackToIdle) {
    ASSERT_NE(open(0), nullptr);
    ASSERT_TRUE(tapSpin());
    SpinAnswer trigger;
    trigger.pending = true;
    trigger.feature = 0;
    trigger.choices = {1, 4, 2, 3};
    answerSpin(trigger);

    CWinFireBox* box = CWinFireBox::sharedWinFireBox();
    ASSERT_TRUE(driver->stepUntil([box] { return box->isRunning(); }, 120));
    EXPECT_EQ(box->getParent(), screen->getParent());
    ASSERT_NE(box->getBox(2), nullptr);
    ASSERT_TRUE(driver->tapNode(box->getBox(2)));

    // 13 with the box, player 4242: 00 07 | 00 00 10 92 | 00 0D | 02.
    EXPECT_EQ(lastRequestBytes(13), (std::vector<uint8_t>{0x00, 0x07, 0x00, 0x00, 0x10, 0x92, 0x00, 0x0D, 0x02}));
    EXPECT_EQ(box->getBonusKind(), 4);
    EXPECT_EQ(box->getNextGameCount(), 8);
    for (int tag = 1; tag <= 4; ++tag) EXPECT_FALSE(box->getBox(tag)->isTouchEnabled()) << tag;
    // A second tap is not a second pick.
    driver->tapNode(box->getBox(3));
    EXPECT_EQ(count(13), 1u);

    tmtest::dispatch(tmtest::pickReply(13, 4, 3));
    EXPECT_TRUE(record(0)->getIsFreeSpin());
    EXPECT_EQ(record(0)->getFreeSpinNum(), 3);

    // Cannon (1 s without its content), then 1.5 s to the hand-over.
    const size_t spinsBefore = count(12);
    ASSERT_TRUE(driver->stepUntil([&] { return freeSpinEvents == 1; }, 120));
    EXPECT_FALSE(box->isRunning());
    EXPECT_EQ(count(12), spinsBefore + 1);
    EXPECT_EQ(spinFace(), "ui/menu_bottom/free.png");
    EXPECT_EQ(spinCounter(), "3");
    EXPECT_TRUE(CWinDesktop::sharedWinDesktop()->isScreenLocked());

    // Three free spins; the counter follows the server's count.
    int featureTotal = 0;
    for (int left = 2; left >= 0; --left) {
        SCOPED_TRACE(left);
        SpinAnswer free;
        free.win = 100;
        free.pending = true;
        free.feature = 4;
        free.running = true;
        featureTotal += 100;
        free.featureTotal = featureTotal;
        free.left = left;
        answerSpin(free);
        EXPECT_EQ(spinFace(), "ui/menu_bottom/free.png");
        EXPECT_EQ(spinCounter(), std::to_string(left));
        if (left > 0) {
            EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
        }
    }
    EXPECT_EQ(count(12), spinsBefore + 3);

    // The last one opens the balance on the cover panel, counting to 300.
    auto* balance = dynamic_cast<CFreeGameBalance*>(
        screen->getCoverLayer() && !screen->getCoverLayer()->getChildren().empty()
            ? screen->getCoverLayer()->getChildren().front()
            : nullptr);
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->getBalanceType(), BALANCE_MACHINE_FIRST);
    EXPECT_EQ(balance->getTotal(), 300);
    EXPECT_FALSE(CWinDesktop::sharedWinDesktop()->isScreenLocked());
    std::vector<int> shown;
    engine::RefPtr<CFreeGameBalance> keep(balance);
    ASSERT_TRUE(driver->stepUntil([&] {
        if (shown.empty() || shown.back() != balance->getShownAmount()) shown.push_back(balance->getShownAmount());
        return balanceEvents == 1;
    }, 200));
    // 0, then a tenth of the total per frame up to it.
    EXPECT_EQ(shown, (std::vector<int>{0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300}));

    // The event: 201 is sent, the screen is idle, the face is back.
    EXPECT_EQ(count(201), 1u);
    EXPECT_EQ(lastRequestBytes(201).size(), 8u);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    EXPECT_EQ(balance->getParent(), nullptr);
    EXPECT_EQ(screen->getCoverLayer()->getParent(), nullptr);
    EXPECT_EQ(spinFace(), "ui/menu_bottom/spin.png");
    EXPECT_EQ(spinCounter(), "");
    // The coins come with the reply to 201.
    tmtest::dispatch(tmtest::replyBytes(201, [](CMessage& m) { m.setInt(130000); }));
    EXPECT_EQ(CPlayer::sharedPlayer()->getGold(), 130000);
}

// The other two local selectors send their own command with the tag their
// box carries and read the kind at their own place in the list.
struct SelectorCase {
    const char* name;
    int machine;
    short cmd;
    const char* boxName;
    int tag;
    std::vector<uint8_t> choices;
};

void PrintTo(const SelectorCase& c, std::ostream* os) { *os << c.name; }


class LocalSelectors : public tmtest::BonusFixture, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(LocalSelectors, PickSendsTheTagAndFreeSpinsFollowTheReply) {
    const SelectorCase& c = GetParam();
    ASSERT_NE(open(c.machine), nullptr);
    ASSERT_TRUE(tapSpin());
    SpinAnswer trigger;
    trigger.pending = true;
    trigger.feature = 0;
    trigger.choices = c.choices;
    answerSpin(trigger);
    auto* selector = dynamic_cast<CBonusSelector*>(bonusSelectorFor(c.machine));
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(driver->stepUntil([selector] { return selector->isRunning(); }, 120));
    engine::ui::Widget* box = engine::ui::Helper::seekWidgetByName(selector->getRoot(), c.boxName);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(driver->tapNode(box));
    const std::vector<uint8_t> bytes = lastRequestBytes(c.cmd);
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_EQ(bytes[7], static_cast<uint8_t>(c.cmd));
    EXPECT_EQ(bytes[8], c.tag);
    EXPECT_EQ(selector->getBonusKind(), 4);
    EXPECT_EQ(selector->getNextGameCount(), 8);
    tmtest::dispatch(tmtest::pickReply(c.cmd, 4, 5));
    EXPECT_EQ(record(c.machine)->getFreeSpinNum(), 5);
    // Opening, 2.0 s, hand-over; not before.
    driver->stepSeconds(1.9f);
    EXPECT_EQ(freeSpinEvents, 0);
    ASSERT_TRUE(driver->stepUntil([&] { return freeSpinEvents == 1; }, 10));
    EXPECT_FALSE(selector->isRunning());
    EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
    EXPECT_EQ(spinCounter(), "5");
}

INSTANTIATE_TEST_SUITE_P(Boxes, LocalSelectors,
                         ::testing::Values(SelectorCase{"Mermaid", 1, 20, "Button_box_3", 3, {1, 2, 4, 3}},
                                           SelectorCase{"Odysseus", 3, 40, "Button_2", 2, {1, 2, 4, 3}}),
                         [](const ::testing::TestParamInfo<SelectorCase>& i) { return std::string(i.param.name); });

} // namespace
