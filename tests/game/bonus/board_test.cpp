// What every bonus game window shares: the registry that the selector and
// re-entry consult, the pick board, the coins of a pick, the balance shown
// once, the hand-over and the continue guard, and what a tapping player
// (the bot) finds pickable.
#include "Classes/bonus/BonusGames.h"
#include "Classes/bonus/BonusPickable.h"
#include "Classes/bonus/CBonusBoard.h"
#include "Classes/bonus/CWinFireBox.h"
#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UILayer.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

namespace {

using tmtest::SpinAnswer;

// Runs two instances of one small three-item board through the code that bonus windows share. The
// fixture registers the first board for machine 0, index 1, and a test puts it on show through a
// selector, through stored state or directly with show(). A tap then sends request 99 with the
// item's tag and blocks the board; the test answers by calling reply() itself, which either pays
// and unblocks or ends on the balance. The second board is the window handed over to or opened on
// top, and the total travels between the two as the continue value.
constexpr short kPick = 99;

// A board of three items; reply handling as the games do it.
class TestBoard : public CBonusBoard, public CFreeGame {
public:
    TestBoard() : CBonusBoard("test board", kPick) {}
    // The finish callback runs last, when the items and the score exist, so whoever waits on it
    // finds a window that is fully built.
    void enter() override {
        startBoard();
        auto* group = engine::ui::UILayer::create();
        group->setTouchPriority(kTouchPriority);
        addChild(group);
        auto* root = engine::ui::Layout::create();
        root->setContentSize(engine::Size(1400.f, 780.f));
        group->addWidget(root);
        for (int i = 0; i < 3; ++i) {
            auto* b = engine::ui::Button::create("ui/test/item.png");
            b->setPosition(engine::Vec2(200.f + 300.f * i, 300.f));
            root->addChild(b);
            // The loop index is the item's tag: it is the last byte of the pick's request and the
            // number getBoardItem() and reply() take.
            addBoardItem(b, i);
        }
        // The score opens on the continue value, so a board reached by a hand-over with 1234
        // starts at 1234.
        score = addScorePanel(this, engine::Vec2(700.f, 634.f), getContinueValue());
        ++builds;
        executeEnterFinishCallFunc();
    }
    void exit() override {
        stopBoard();
        resetBoard();
        CFreeGame::reset();
        removeAllChildren();
        // The panel went with the children, and this raw pointer does not keep it alive.
        score = nullptr;
    }
    // Reply: the item, its coins, the total; total < 0 ends the bonus.
    void reply(int item, int coins, int total) {
        // False when no pick is waiting; a stray reply then leaves items, score and touch as they
        // were.
        if (!acceptReply("test reply")) return;
        takeBoardItem(item);
        // A total of -900 opens a balance of 900 and returns early, so the board is not made
        // touchable again. Zero is an ordinary total and ends nothing.
        if (total < 0) {
            showBalance(BALANCE_MACHINE_FIRST, -total);
            return;
        }
        floatCoins(this, coins, engine::Vec2(100.f, 100.f));
        score->setNumber(total);
        setBoardTouchable(true);
    }
    void addScore(engine::Ref* v) {
        int value = 0;
        // continueValue() fails when this board is not on show, and handedBack then keeps its old
        // number.
        if (continueValue(this, v, &value, "test board")) handedBack = value;
    }
    CWinScorePanel* score = nullptr;
    int builds = 0;
    // Starts at -1 so that a total of 0 handed back can be told from none at all.
    int handedBack = -1;
};

class BonusBoards : public tmtest::BonusFixture {
protected:
    void SetUp() override {
        BonusFixture::SetUp();
        board = new TestBoard();
        next = new TestBoard();
        bonusgames::clearGames();
        // The first callback serves the selector and gets its count; the second serves re-entry
        // and gets the machine whose stored total becomes the board's continue value.
        bonusgames::registerGame(0, 1, {[this](int count) {
                                            fromSelectorCount = count;
                                            return static_cast<engine::Node*>(board.get());
                                        },
                                        [this](CMachine* m) {
                                            resumedWith = m;
                                            board->setContinueData(m->getFreeGameTotalScore());
                                            return static_cast<engine::Node*>(board.get());
                                        }});
        // The smart pointers hold their own references, so the ones that came with new are given
        // back here.
        board->release();
        next->release();
    }
    void TearDown() override {
        for (TestBoard* b : {board.get(), next.get()})
            if (b->getParent()) b->removeFromParent();
        // The callbacks capture this fixture, so they must be gone before it is.
        bonusgames::clearGames();
        BonusFixture::TearDown();
    }
    // The board on the game layer, as a game window is.
    void show() {
        open(0);
        screen->getParent()->addChild(board.get());
    }
    engine::RefPtr<TestBoard> board;
    engine::RefPtr<TestBoard> next;
    int fromSelectorCount = -1;
    CMachine* resumedWith = nullptr;
};

TEST_F(BonusBoards, TheSelectorHandsTheRegisteredGameItsCountAndLeaves) {
    ASSERT_TRUE(open(0) && tapSpin());
    SpinAnswer trigger;
    trigger.pending = true;
    trigger.feature = 0;
    // Every box holds kind 1, the kind registered in SetUp, so the tap on box 2 leads to the
    // board.
    trigger.choices = {1, 1, 1, 1};
    answerSpin(trigger);
    CWinFireBox* box = CWinFireBox::sharedWinFireBox();
    ASSERT_TRUE(driver->stepUntil([box] { return box->isRunning(); }, 120));
    // The bot's view: the four boxes, then nothing once one is picked.
    ASSERT_EQ(bonusPickableItems(screen->getParent()).size(), 4u);
    ASSERT_TRUE(driver->tapNode(box->getBox(2)));
    EXPECT_TRUE(bonusPickableItems(screen->getParent()).empty());
    ASSERT_TRUE(driver->stepUntil([this] { return board->isRunning(); }, 300));
    EXPECT_EQ(fromSelectorCount, 0) << "kind 1 hands on no count";
    EXPECT_EQ(board->getParent(), screen->getParent());
    EXPECT_FALSE(box->isRunning());
    EXPECT_EQ(findBonusOnShow(screen->getParent()), static_cast<CBonusPickable*>(board.get()));
}

// The third machine's selector waits for the server's kind, then hands over
// to the game registered for it the same way.
TEST_F(BonusBoards, TheThirdMachinesSelectorHandsOverToTheRegisteredGameToo) {
    bonusgames::registerGame(2, 2, {[this](int count) {
                                        fromSelectorCount = count;
                                        return static_cast<engine::Node*>(board.get());
                                    },
                                    nullptr});
    CWinPoseidonGameSelect* select = CWinPoseidonGameSelect::getSharedPtr();
    driver->scene()->addChild(select);
    driver->stepFrames(1);
    ASSERT_EQ(select->getPickableItems().size(), 4u);
    ASSERT_TRUE(driver->tapNode(select->getPickableItems()[2].widget));
    EXPECT_TRUE(select->getPickableItems().empty()) << "blocked until the reply";
    tmtest::dispatch(tmtest::replyBytes(32, [](CMessage& m) {
        m.setChar(2);
        m.setChar(2);
        m.setChar(0);
    }));
    ASSERT_TRUE(driver->stepUntil([this] { return board->isRunning(); }, 200));
    EXPECT_EQ(board->getParent(), driver->scene());
    EXPECT_FALSE(select->isRunning());
    // The hand-over leaves without a balance, since the bonus goes on in the next window.
    EXPECT_EQ(select->getBalance(), nullptr);
}

TEST_F(BonusBoards, ReEntryRebuildsTheRegisteredGameFromTheStoredState) {
    CMachine* m = record(0);
    m->setIsFreeGame(true);
    m->setFreeGameIndex(1);
    m->setFreeGameTotalScore(700);
    engine::Node* window = openFreeGameWindow(0, 1, m);
    EXPECT_EQ(window, board.get());
    EXPECT_EQ(resumedWith, m);
    EXPECT_EQ(board->getContinueValue(), 700);
    // No game registered for an index: the balance holder, as before.
    engine::RefPtr<engine::Node> holder(openFreeGameWindow(0, 3, m));
    ASSERT_NE(holder.get(), nullptr);
    EXPECT_EQ(holder->getName(), "free_game_balance_holder");
}

TEST_F(BonusBoards, APickSendsItsTagAndBlocksTheBoardUntilTheReply) {
    show();
    ASSERT_EQ(board->getPickableItems().size(), 3u);
    ASSERT_TRUE(driver->tapNode(board->getBoardItem(1)));
    ASSERT_EQ(count(kPick), 1u);
    EXPECT_EQ(lastRequestBytes(kPick).back(), 1);
    EXPECT_TRUE(board->isWaitingForReply());
    EXPECT_TRUE(board->getPickableItems().empty());
    // The tap may miss or land without effect; the test fails only if it sends a second request.
    EXPECT_FALSE(driver->tapNode(board->getBoardItem(2)) && count(kPick) > 1) << "blocked while waiting";
    EXPECT_EQ(count(kPick), 1u);

    board->reply(1, 50, 50);
    EXPECT_FALSE(board->getBoardItem(1)->isVisible());
    EXPECT_FALSE(board->getBoardItem(1)->isTouchEnabled()) << "a picked item stays untouchable";
    auto items = board->getPickableItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].tag, 0);
    // Tags are not renumbered after a pick: with item 1 gone, 0 and 2 remain.
    EXPECT_EQ(items[1].tag, 2);
    EXPECT_FLOAT_EQ(items[1].screen.x, engine::ui::Helper::worldCenter(board->getBoardItem(2)).x);

    // A reply nobody asked for changes nothing.
    board->reply(2, 10, 60);
    EXPECT_TRUE(board->getBoardItem(2)->isVisible());
    EXPECT_EQ(board->score->getTarget(), 50);
}

TEST_F(BonusBoards, APickThatGetsNoAnswerLeavesTheBoardLive) {
    show();
    ASSERT_TRUE(driver->tapNode(board->getBoardItem(0)));
    ASSERT_TRUE(board->isWaitingForReply());
    // Message 400 names the unanswered command in its second number, which frees the board without
    // any call to reply().
    tmtest::dispatch(tmtest::replyBytes(400, [](CMessage& m) {
        m.setInt(3);
        m.setInt(kPick);
    }));
    EXPECT_FALSE(board->isWaitingForReply());
    EXPECT_EQ(board->getPickableItems().size(), 3u) << "every item live again";
    EXPECT_TRUE(board->getBoardItem(0)->isTouchEnabled());
}

TEST_F(BonusBoards, CoinsFloatUpAHundredFiftyInPointEightSecondsThenGo) {
    show();
    engine::ui::Widget* coins = CBonusBoard::floatCoins(board.get(), 300, engine::Vec2(40.f, 60.f));
    ASSERT_NE(coins, nullptr);
    // Keeps the widget alive after it leaves the board, so its last position can still be read.
    engine::RefPtr<engine::ui::Widget> keep(coins);
    driver->stepSeconds(0.4f);
    // Sine ease-in: slower than linear at half time.
    EXPECT_GT(coins->getPositionY(), 60.f);
    // Linear motion would be at 60 + 75 = 135 after half of the 0.8 seconds; a sine ease-in has
    // covered about 29 percent of 150 and stands near 104.
    EXPECT_LT(coins->getPositionY(), 60.f + 75.f);
    driver->stepSeconds(0.5f);
    EXPECT_EQ(coins->getParent(), nullptr);
    EXPECT_FLOAT_EQ(coins->getPositionY(), 210.f);
}

TEST_F(BonusBoards, TheBalanceShowsOnceAndTakesTheBoardAway) {
    show();
    ASSERT_TRUE(driver->tapNode(board->getBoardItem(0)));
    board->reply(0, 0, -900);
    CFreeGameBalance* balance = board->getBalance();
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->getTotal(), 900);
    // A second call returns the balance already open, so its 5 opens nothing new.
    EXPECT_EQ(board->showBalance(BALANCE_MACHINE_FIRST, 5), balance) << "at most once";
    EXPECT_TRUE(board->getPickableItems().empty());
    ASSERT_TRUE(driver->stepUntil([this] { return !board->isRunning(); }, 30 * 20));
    EXPECT_EQ(balanceEvents, 1);
    EXPECT_EQ(board->getBalance(), nullptr) << "the next bonus shows its own";
}

TEST_F(BonusBoards, AHandOverBuildsTheNextWindowBeforeThisOneLeaves) {
    show();
    board->setContinueValue(1234);
    ASSERT_TRUE(handOverBonus(board.get(), next.get(), board->getContinueValue()));
    EXPECT_TRUE(next->isRunning());
    EXPECT_EQ(next->builds, 1);
    EXPECT_FALSE(board->isRunning()) << "left once the next one was built";
    EXPECT_EQ(next->getContinueValue(), 1234);
    // 1234 went from board to next as the continue value and became the score when next was built.
    EXPECT_EQ(next->score->getTarget(), 1234);
    EXPECT_EQ(findBonusOnShow(screen->getParent()), static_cast<CBonusPickable*>(next.get()));
}

TEST_F(BonusBoards, ASideGameHandsItsTotalBackOnlyToAWindowOnShow) {
    show();
    ASSERT_TRUE(openSideBonus(board.get(), next.get(), 100, &TestBoard::addScore));
    EXPECT_EQ(findBonusOnShow(screen->getParent()), static_cast<CBonusPickable*>(next.get())) << "drawn over";
    next->setContinueValue(450);
    next->executeCallFunc();
    EXPECT_EQ(board->handedBack, 450);
    // Off show, the callback still runs, but addScore() leaves the -1 in place.
    board->removeFromParent();
    board->handedBack = -1;
    next->executeCallFunc();
    EXPECT_EQ(board->handedBack, -1) << "a board not on show ignores it";
}

}  // namespace
