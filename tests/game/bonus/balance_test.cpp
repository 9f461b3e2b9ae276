// The balance window on its own: the count-up, the moment it closes, the
// event and the holder it takes away; and the hand-over record the chained
// bonus windows carry.
#include "Classes/bonus/CFreeGame.h"
#include "Classes/bonus/CFreeGameBalance.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/ui/CWinNode.h"
#include "engine/base/EventBus.h"
#include "engine/base/Value.h"
#include "engine/ui/Widget.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class BalanceTest : public tmtest::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(openDevice("balance"));
        driver = std::make_unique<engine::test::HeadlessDriver>();
        engine::EventBus::getInstance().observe(this, CFreeGameBalance::kEvent, [this](engine::Ref*) {
            ++events;
            eventFrame = frame;
        });
    }
    void TearDown() override {
        engine::EventBus::getInstance().unobserveAll(this);
        driver.reset();
        closeDevice();
    }
    // The balance in a holder on the scene, stepped until it closes; the
    // amounts shown, one per change.
    std::vector<int> run(int type, int total) {
        holder = engine::adoptRef(new CWinNode());
        balance = CFreeGameBalance::create(type, total);
        holder->addChild(balance.get());
        driver->scene()->addChild(holder.get());
        std::vector<int> shown{balance->getShownAmount()};
        frame = 0;
        driver->stepUntil([&] {
            ++frame;
            if (balance->getShownAmount() != shown.back()) shown.push_back(balance->getShownAmount());
            return events > 0;
        }, 300);
        return shown;
    }

    std::unique_ptr<engine::test::HeadlessDriver> driver;
    engine::RefPtr<CWinNode> holder;
    engine::RefPtr<CFreeGameBalance> balance;
    int events = 0;
    int frame = 0;
    int eventFrame = -1;
};

TEST_F(BalanceTest, CountsUpByATenthAndAtLeastACoin) {
    struct Case {
        int total;
        std::vector<int> shown;
    } cases[] = {
        {0, {0}},
        {4, {0, 1, 2, 3, 4}},
        {25, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 25}},
        {1000, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        events = 0;
        EXPECT_EQ(run(BALANCE_MACHINE_SECOND, c.total), c.shown);
        EXPECT_EQ(events, 1);
        EXPECT_EQ(balance->getShownAmount(), c.total);
        EXPECT_FALSE(balance->isCounting());
    }
}

TEST_F(BalanceTest, ClosesOnePointFourSecondsAfterItsAnimationAndTakesItsHolder) {
    run(BALANCE_MACHINE_FIRST, 0);
    // The result animation takes 1 s without its content (frame 30); 1.4 s
    // more is 42 frames.
    EXPECT_GE(eventFrame, 30 + 41);
    EXPECT_LE(eventFrame, 30 + 44);
    EXPECT_EQ(holder->getParent(), nullptr);
    EXPECT_EQ(balance->getParent(), nullptr);
    EXPECT_TRUE(balance->isClosed());
    driver->stepSeconds(2.f);
    EXPECT_EQ(events, 1);
}

TEST_F(BalanceTest, EveryTypeHasItsLookAndAnUnknownOneTheFirstMachines) {
    EXPECT_STREQ(CFreeGameBalance::lookFor(BALANCE_MACHINE_FOUR).animation, "jiesuan");
    EXPECT_STREQ(CFreeGameBalance::lookFor(BALANCE_SLOT_EGYPT).slot, "kuang0812001");
    EXPECT_EQ(CFreeGameBalance::lookFor(42).skeleton, CFreeGameBalance::lookFor(BALANCE_MACHINE_FIRST).skeleton);
    EXPECT_EQ(CFreeGameBalance::soundFor(BALANCE_MACHINE_FOUR), "");
    // A window of an unknown type still closes.
    EXPECT_EQ(run(42, 30).back(), 30);
    EXPECT_EQ(events, 1);
}

// Without the result animation's content its sign cannot be followed: the
// number must still be on the screen, in the middle of the dimmed panel.
TEST_F(BalanceTest, TheNumberIsOnTheScreenForEveryType) {
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    const float height = CGameCamera::sharedGameCamera()->getDesignHeight();
    for (int type = BALANCE_MACHINE_FIRST; type <= BALANCE_SLOT_EGYPT; ++type) {
        SCOPED_TRACE(type);
        holder = engine::adoptRef(new CWinNode());
        balance = CFreeGameBalance::create(type, 1234);
        holder->addChild(balance.get());
        driver->scene()->addChild(holder.get());
        ASSERT_NE(balance->getNumberWidget(), nullptr);
        EXPECT_FALSE(balance->isNumberOnSign());
        engine::ui::Widget* number = balance->getNumberWidget();
        const engine::Vec2 at = number->getParent()->convertToWorldSpace(number->getPosition());
        EXPECT_GT(at.x, 0.f);
        EXPECT_LT(at.x, width);
        EXPECT_GT(at.y, 0.f);
        EXPECT_LT(at.y, height);
        EXPECT_NEAR(at.x, width / 2.f, 1.f);
        holder->removeFromParent();
    }
}

// Two chained windows: B takes A's total, A leaves once B is built, and a
// side window hands its total back.
class Board : public CWinNode, public CFreeGame {
public:
    void enterFinish() {
        ++finished;
        if (getParent()) removeFromParent();
    }
    void scoreBack(engine::Ref* value) {
        auto* i = dynamic_cast<engine::Integer*>(value);
        returned = i ? i->getValue() : -1;
    }
    void enter() override { executeEnterFinishCallFunc(); }
    int finished = 0;
    int returned = 0;
};

TEST(FreeGameRecord, HandOverAndReturnCarryTheRunningTotal) {
    engine::test::HeadlessDriver driver;
    auto a = engine::adoptRef(new Board());
    auto b = engine::adoptRef(new Board());
    driver.scene()->addChild(a.get());
    a->setContinueValue(700);

    b->setEnterFinish(a.get(), &Board::enterFinish);
    b->setContinueData(a->getContinueValue());
    EXPECT_FALSE(b->executeCallFunc());   // nobody to return to
    driver.scene()->addChild(b.get());
    EXPECT_EQ(a->finished, 1);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->getContinueValue(), 700);

    // A side window returns its final total to the board.
    auto side = engine::adoptRef(new Board());
    side->setContinueData(700, b.get(), &Board::scoreBack);
    side->setContinueValue(950);
    EXPECT_TRUE(side->executeCallFunc());
    EXPECT_EQ(b->returned, 950);

    side->reset();
    EXPECT_EQ(side->getContinueValue(), 0);
    EXPECT_EQ(side->getContinueTarget(), nullptr);
    EXPECT_EQ(side->getEnterFinishTarget(), nullptr);
    EXPECT_FALSE(side->executeCallFunc());
}

} // namespace
