// The fourth video machine's mini-games: the sweet wine, the battle with
// Scoullar and the giant's sheep, reached from a spin through the box
// selector or from the machine's stored state, played by taps.
#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/BonusFrame.h"
#include "Classes/bonus/BonusPickable.h"
#include "Classes/bonus/CWinOpeningBox.h"
#include "Classes/bonus/four/CWinGiantSheep.h"
#include "Classes/bonus/four/CWinOdysseusSweetWine.h"
#include "Classes/bonus/four/CWinScoullarBattle.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tmtest::SpinAnswer;

// Each test reaches its game by one of two routes, spinToGame or a machineList entry followed by
// open(3), and from then on the test plays the server: a tap sends a pick, tmtest::dispatch hands
// back the reply, and the checks read the window's widgets. The helpers look widgets up by name,
// so a renamed widget in the layout breaks the tests here.
class FourGames : public tmtest::BonusFixture {
protected:
    // The game windows are shared instances, so one left attached would reach into the next test.
    // They come off before the base class takes down what they hang on. A game that the test never
    // opened gives null here, since getInstanceIfMade does not have to create it.
    void TearDown() override {
        for (engine::Node* w : std::vector<engine::Node*>{CWinOdysseusSweetWine::getInstanceIfMade(),
                                                          CWinScoullarBattle::getInstanceIfMade(),
                                                          CWinGiantSheep::getInstanceIfMade()})
            if (w && w->getParent()) w->removeFromParent();
        BonusFixture::TearDown();
    }
    // A spin on the fourth machine opens its selector; box 1 holds kind.
    void spinToGame(int kind) {
        // A failed ASSERT in a helper leaves only the helper, not the test that called it. That is
        // why the tests check isRunning() on the game right after this call.
        ASSERT_TRUE(open(3) && tapSpin());
        SpinAnswer trigger;
        trigger.pending = true;
        trigger.feature = 0;
        trigger.choices = {4, static_cast<uint8_t>(kind), 4, 4};
        answerSpin(trigger);
        CWinOdysseusBox* box = CWinOdysseusBox::sharedWinOdysseusBox();
        // The selector does not open at once with the answer, so the tap has to wait until it is
        // running.
        ASSERT_TRUE(driver->stepUntil([box] { return box->isRunning(); }, 200));
        ASSERT_TRUE(driver->tapNode(box->getBox(1)));
        tmtest::dispatch(tmtest::pickReply(40, kind, 0));
        // The game takes over once the selector has stopped running. Returning earlier would let a
        // test look for a window that is not up yet.
        ASSERT_TRUE(driver->stepUntil([box] { return !box->isRunning(); }, 200));
    }
    engine::Node* layer() const { return screen->getParent(); }
    // Counts what the player could pick right now. The tests use 0 as the sign that picks are
    // locked, while a reply is awaited or an exchange plays.
    size_t pickable() const { return bonusPickableItems(layer()).size(); }
    // Gives -1 when the bar is missing or is no LoadingBar, so a wrong name cannot pass for an
    // empty bar at 0.
    static float percent(engine::ui::Widget* root, const char* bar) {
        auto* b = dynamic_cast<engine::ui::LoadingBar*>(engine::ui::Helper::seekWidgetByName(root, bar));
        return b ? b->getPercent() : -1.f;
    }
    // Reads the widget's own flag and not that of its parents. A name that is not found also
    // counts as not shown.
    static bool shown(engine::ui::Widget* root, const char* name) {
        engine::ui::Widget* w = engine::ui::Helper::seekWidgetByName(root, name);
        return w && w->isVisible();
    }
};

// Writes the fields of reply 43 in the order they are read back, so the order and the widths must
// stay as they are. In hpCode the tens carry the enemy's points: 44 leaves the enemy 4 of 6.
void battleReply(int skill, int result, int hpCode, bool end, int pickWin, int total) {
    tmtest::dispatch(tmtest::replyBytes(43, [&](CMessage& m) {
        m.setChar(static_cast<char>(skill));
        m.setChar(static_cast<char>(result));
        m.setChar(static_cast<char>(hpCode));
        m.setBool(end);
        m.setInt(pickWin);
        m.setInt(total);
    }));
}

// Searches depth first through the whole tree. A hidden sprite does not count itself, but its
// children are still searched. Only the end of the path is compared, so the folder in front of it
// does not matter.
bool showsPicture(engine::Node* n, const std::string& suffix) {
    if (!n) return false;
    if (auto* s = dynamic_cast<engine::Sprite*>(n)) {
        const std::string f = s->getFileName();
        // The length is checked before the subtraction, because with a name shorter than the
        // suffix the unsigned difference would wrap round and compare would throw.
        if (s->isVisible() && f.size() >= suffix.size() && f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    for (engine::Node* c : n->getChildren())
        if (showsPicture(c, suffix)) return true;
    return false;
}

TEST_F(FourGames, ABattleFrom66ShowsBothBarsFullAndEndsOnTheServersFlag) {
    spinToGame(2);
    CWinScoullarBattle* battle = CWinScoullarBattle::getSharedPtr();
    ASSERT_TRUE(battle->isRunning());
    EXPECT_EQ(battle->getParent(), layer());
    EXPECT_EQ(battle->getHpCode(), 66);
    EXPECT_FLOAT_EQ(percent(battle->getRoot(), "ProgressBar_5"), 100.f) << "enemy 6 of 6";
    EXPECT_FLOAT_EQ(percent(battle->getRoot(), "ProgressBar_4"), 100.f) << "hero 2 of 2";
    EXPECT_EQ(dynamic_cast<engine::ui::TextAtlas*>(engine::ui::Helper::seekWidgetByName(battle->getRoot(), "AtlasLabel_7"))
                  ->getString(),
              "6");
    // The battle silences the machine's audio screen; the last check of this test sees the
    // machine's own type return after the balance closes.
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_NONE);
    ASSERT_TRUE(CWinMenuTop::hooks().bonusGameOnScreen);
    EXPECT_TRUE(CWinMenuTop::hooks().bonusGameOnScreen()) << "no way to the lobby mid-game";
    // The enemy's marker cycles while the player chooses.
    const int marker = battle->getMarker();
    // 0.35 s covers exactly one step of the marker. The remainder by 3 lets the check hold from
    // any start, for example from 2 back to 0.
    driver->stepSeconds(0.35f);
    EXPECT_EQ(battle->getMarker(), (marker + 1) % 3);
    EXPECT_EQ(pickable(), 3u);

    // Skill 1 hits: the marker shows the skill it beats, both bars follow the code.
    ASSERT_TRUE(driver->tapPath("Button_9"));
    // The button sends its skill's index, 1 for Button_9 and 2 for Button_10, and the skills stay
    // locked until the exchange is over.
    EXPECT_EQ(lastPick(43), 1);
    EXPECT_EQ(pickable(), 0u);
    battleReply(1, 1, 44, false, 500, 500);
    // Both exchanges end on Button_13 but for different reasons: here skill 1 wins and the marker
    // of the beaten skill shows, while below skill 2 is struck back and the marker of its own
    // index shows.
    EXPECT_TRUE(shown(battle->getRoot(), "Button_13"));
    EXPECT_FALSE(shown(battle->getRoot(), "Button_11"));
    // Code 44 gives the enemy 4 of 6, about 66.67 percent, which has no exact float, hence the
    // tolerance. The hero keeps 2 of 2.
    EXPECT_NEAR(percent(battle->getRoot(), "ProgressBar_5"), 100.f * 4 / 6, 0.01f);
    EXPECT_FLOAT_EQ(percent(battle->getRoot(), "ProgressBar_4"), 100.f);
    EXPECT_EQ(battle->getScorePanel()->getTarget(), 500);
    ASSERT_TRUE(driver->stepUntil([&] { return pickable() == 3u; }, 60));

    // Skill 2 is struck back: the marker of the same index; the hero falls
    // and the balance opens 2 s after the exchange.
    ASSERT_TRUE(driver->tapPath("Button_10"));
    EXPECT_EQ(lastPick(43), 2);
    // Code 42 leaves the enemy at 4 and the hero at 0. The pick wins nothing, so the total stays
    // at 500, and the end flag is what closes the battle.
    battleReply(2, 8, 42, true, 0, 500);
    EXPECT_TRUE(shown(battle->getRoot(), "Button_13"));
    EXPECT_FALSE(shown(battle->getRoot(), "Button_12"));
    EXPECT_FLOAT_EQ(percent(battle->getRoot(), "ProgressBar_4"), 0.f);
    // The pair of waits brackets the delay: no balance yet after 1.9 s, then one within a few more
    // steps.
    driver->stepSeconds(1.9f);
    EXPECT_EQ(battle->getBalance(), nullptr);
    EXPECT_EQ(pickable(), 0u);
    ASSERT_TRUE(driver->stepUntil([&] { return battle->getBalance() != nullptr; }, 10));
    EXPECT_EQ(battle->getBalance()->getBalanceType(), BALANCE_MACHINE_FOUR);
    EXPECT_EQ(battle->getBalance()->getTotal(), 500);
    // The machine hears the end of the feature once the balance closes.
    const size_t before = count(201);
    // Request 201 is compared with the count taken just before, so that earlier ones do not matter
    // and a second one would fail the test.
    ASSERT_TRUE(driver->stepUntil([&] { return balanceEvents == 1; }, 300));
    EXPECT_FALSE(battle->isRunning());
    EXPECT_FALSE(CWinMenuTop::hooks().bonusGameOnScreen());
    EXPECT_EQ(count(201), before + 1);
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_MACHINE_FOUR);
}

TEST(ScoullarHitPoints, BarsFollowTheCodeAndStayWithinTheirEnds) {
    struct Case {
        int code, enemy, hero;
    };
    // The rows fit a simple rule. The enemy has the tens digit, at most 6. The hero has 2 plus the
    // units minus the tens, kept within 0 and 2: 64 gives 2 + 4 - 6 = 0, 44 gives 2, 90 falls far
    // below and stops at 0, and 9 rises to 11 and stops at 2.
    const Case cases[] = {{66, 6, 2}, {44, 4, 2}, {22, 2, 2}, {0, 0, 2}, {64, 6, 0},
                          {42, 4, 0}, {20, 2, 0}, {99, 6, 2}, {90, 6, 0}, {9, 0, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(CWinScoullarBattle::enemyHp(c.code), c.enemy) << c.code;
        EXPECT_EQ(CWinScoullarBattle::heroHp(c.code), c.hero) << c.code;
    }
}

TEST_F(FourGames, TheSweetWinePaysCupsUntilTheOverCup) {
    spinToGame(1);
    CWinOdysseusSweetWine* wine = CWinOdysseusSweetWine::getSharedPtr();
    ASSERT_TRUE(wine->isRunning());
    EXPECT_EQ(pickable(), static_cast<size_t>(CWinOdysseusSweetWine::kCups));
    ASSERT_TRUE(driver->tapNode(wine->getCup(4)));
    EXPECT_EQ(lastPick(41), 4);
    EXPECT_EQ(pickable(), 0u);
    // The fields are the cup, then 0 for a paying cup or 1 for the one that ends the game, then
    // the win of this pick and the total so far.
    tmtest::dispatch(tmtest::replyBytes(41, [](CMessage& m) {
        m.setChar(4);
        m.setChar(0);
        m.setInt(120);
        m.setInt(120);
    }));
    EXPECT_FALSE(wine->getCup(4)->isVisible());
    EXPECT_EQ(wine->getScorePanel()->getTarget(), 120);
    // A taken cup leaves the choice for good, so one fewer can be picked. The sheep game below
    // differs: its sheep come back.
    EXPECT_EQ(pickable(), static_cast<size_t>(CWinOdysseusSweetWine::kCups - 1));
    ASSERT_TRUE(driver->tapNode(wine->getCup(0)));
    tmtest::dispatch(tmtest::replyBytes(41, [](CMessage& m) {
        m.setChar(0);
        m.setChar(1);
        m.setInt(0);
        m.setInt(120);
    }));
    // The ending cup shows its own picture and locks the rest at once, although the balance opens
    // only about 2 s later.
    EXPECT_TRUE(showsPicture(wine, "odysseus_sweet_wine/over.png"));
    EXPECT_EQ(pickable(), 0u);
    driver->stepSeconds(1.9f);
    EXPECT_EQ(wine->getBalance(), nullptr);
    ASSERT_TRUE(driver->stepUntil([&] { return wine->getBalance() != nullptr; }, 10));
    EXPECT_EQ(wine->getBalance()->getTotal(), 120);
}

// Entering the machine with the sweet wine unfinished: its taken cups stay
// gone and the stored total shows.
TEST_F(FourGames, TheSweetWineResumesWithItsCupsAndTotal) {
    // The list goes by machine, so three empty entries put the stored game on the fourth. The 1 is
    // the feature, the same number spinToGame uses for the wine. The board holds the total 700 and
    // cups 2 and 5 as taken.
    machineList({Entry{}, Entry{}, Entry{}, Entry{true, 1, tmtest::storedBoard(700, {{2, 1}, {5, 1}}, 0, false)}});
    ASSERT_NE(open(3), nullptr);
    CWinOdysseusSweetWine* wine = CWinOdysseusSweetWine::getSharedPtr();
    ASSERT_TRUE(wine->isRunning());
    EXPECT_EQ(wine->getParent(), layer());
    EXPECT_FALSE(wine->getCup(2)->isVisible());
    EXPECT_FALSE(wine->getCup(5)->isVisible());
    EXPECT_EQ(wine->getScorePanel()->getTarget(), 700);
    EXPECT_EQ(pickable(), static_cast<size_t>(CWinOdysseusSweetWine::kCups - 2));
}

TEST_F(FourGames, TheGiantEatsPickedSheepUntilTheSpearEndsIt) {
    spinToGame(3);
    CWinGiantSheep* sheep = CWinGiantSheep::getSharedPtr();
    ASSERT_TRUE(sheep->isRunning());
    EXPECT_EQ(sheep->getPicksLeft(), 4);
    // The meter holds one child for each pick left, 4 at the start and 3 after the first reply.
    EXPECT_EQ(sheep->getMeter()->getChildren().size(), 4u);
    ASSERT_TRUE(driver->tapNode(sheep->getSheep(3)));
    EXPECT_EQ(lastPick(42), 3);
    tmtest::dispatch(tmtest::replyBytes(42, [](CMessage& m) {
        m.setChar(3);
        m.setChar(3);
        m.setBool(false);
        m.setInt(90);
        m.setInt(90);
    }));
    EXPECT_EQ(sheep->getMeter()->getChildren().size(), 3u);
    EXPECT_EQ(sheep->getScorePanel()->getTarget(), 90);
    EXPECT_FALSE(sheep->getSheep(3)->isVisible());
    EXPECT_EQ(pickable(), 0u) << "the giant eats first";
    // The eaten sheep is back after this wait and all six can be picked again, sheep 3 included.
    driver->stepSeconds(2.05f);
    EXPECT_TRUE(sheep->getSheep(3)->isVisible());
    EXPECT_EQ(pickable(), 6u);
    ASSERT_TRUE(driver->tapNode(sheep->getSheep(0)));
    // The flag is true here although only two of the four picks were used: the server's flag ends
    // the game, not the number of picks. The total of 90 from the first pick is kept.
    tmtest::dispatch(tmtest::replyBytes(42, [](CMessage& m) {
        m.setChar(0);
        m.setChar(2);
        m.setBool(true);
        m.setInt(0);
        m.setInt(90);
    }));
    EXPECT_TRUE(showsPicture(sheep, "odysseus_box/2.png"));
    ASSERT_TRUE(driver->stepUntil([&] { return sheep->getBalance() != nullptr; }, 90));
    EXPECT_EQ(sheep->getBalance()->getTotal(), 90);
    EXPECT_EQ(sheep->getBalance()->getBalanceType(), BALANCE_MACHINE_FOUR);
}

TEST_F(FourGames, ABattleResumesFromItsStoredHitPoints) {
    // A stored battle is written as its total followed by the hit point code, unlike the wine's
    // board of cups.
    machineList({Entry{}, Entry{}, Entry{}, Entry{true, 2, [](CMessage& m) {
                     m.setInt(1000);
                     m.setChar(44);
                 }}});
    ASSERT_NE(open(3), nullptr);
    CWinScoullarBattle* battle = CWinScoullarBattle::getSharedPtr();
    ASSERT_TRUE(battle->isRunning());
    EXPECT_NEAR(percent(battle->getRoot(), "ProgressBar_5"), 100.f * 4 / 6, 0.01f);
    EXPECT_FLOAT_EQ(percent(battle->getRoot(), "ProgressBar_4"), 100.f);
    EXPECT_EQ(battle->getScorePanel()->getTarget(), 1000);
    // A stray reply before any pick changes nothing.
    battleReply(0, 6, 40, true, 0, 1000);
    // The stray reply carried code 40 and the end flag. Had it been taken, the code would have
    // changed and a balance would have followed.
    EXPECT_EQ(battle->getHpCode(), 44);
    EXPECT_EQ(battle->getBalance(), nullptr);
}

}  // namespace
