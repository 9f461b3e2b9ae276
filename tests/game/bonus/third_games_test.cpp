// The third video machine's mini-games: the artifact and its gold chariot,
// the crown and the olive, and the goddess's ordeal they lead to, played by
// taps with the server's replies delivered as they would arrive.
#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/BonusFrame.h"
#include "Classes/bonus/BonusPickable.h"
#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/bonus/GUIFacadeThird.h"
#include "Classes/bonus/third/CWinGoddessOrdeal.h"
#include "Classes/bonus/third/CWinGoddessPick.h"
#include "Classes/bonus/third/CWinGoldChariot.h"
#include "Classes/bonus/third/CWinPoseidonArtifact.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "tests/game/bonus/BonusFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture for the machine's game windows. They are shared instances, so a test holds the same
// object that the dispatched replies change. The holder node is the parent under which the
// selector is opened and under which the following game then appears, which lets one search from
// holder count what can be picked.
class ThirdGames : public tmtest::BonusFixture {
protected:
    void SetUp() override {
        BonusFixture::SetUp();
        holder = new engine::Node();
        driver->scene()->addChild(holder.get());
        // Gives up the reference that came with new; the RefPtr and the scene go on holding the
        // node.
        holder->release();
    }
    void TearDown() override {
        // getInstanceIfMade yields null for a window that was not created, so tearing down does
        // not build windows just to remove them. Those that exist are shared between tests and
        // must lose their parent here, before the next test adds them to a new holder.
        for (engine::Node* w : std::vector<engine::Node*>{
                 CWinPoseidonGameSelect::getInstanceIfMade(), CWinPoseidonArtifact::getInstanceIfMade(),
                 CWinGoldChariot::getInstanceIfMade(), CWinGiantCrown::getInstanceIfMade(),
                 CWinGoddessOliver::getInstanceIfMade(), CWinGoddessOrdeal::getInstanceIfMade()})
            if (w && w->getParent()) w->removeFromParent();
        holder->removeFromParent();
        BonusFixture::TearDown();
    }
    // The selector on screen, a chest picked and answered with kind; the
    // game behind it is up once the selector has handed over.
    void selectorOpens(int kind) {
        // Box 2 is tapped and the first char of reply 32 repeats it; the second char chooses the
        // game: 1 the artifact, 2 the crown, 3 the olive. A failed ASSERT leaves this helper but
        // not the calling test, which is why callers check isRunning themselves.
        CWinPoseidonGameSelect* select = CWinPoseidonGameSelect::getSharedPtr();
        holder->addChild(select);
        driver->stepFrames(1);
        ASSERT_TRUE(driver->tapNode(select->getBox(2)));
        reply(32, {2, kind, 0});
        ASSERT_TRUE(driver->stepUntil([select] { return !select->isRunning(); }, 200));
    }
    // Writes every char before the first int, so it suits replies laid out in that order. Reply 31
    // has an int between its chars and is therefore built by chariotReply.
    static void reply(short cmd, const std::vector<int>& chars, const std::vector<int>& ints = {}) {
        tmtest::dispatch(tmtest::replyBytes(cmd, [&](CMessage& m) {
            for (int c : chars) m.setChar(static_cast<char>(c));
            for (int i : ints) m.setInt(i);
        }));
    }
    // Counts what a player could pick at this moment below holder. A blocked game gives 0, so the
    // same number shows both how many items remain and whether input is open.
    size_t pickable() const { return bonusPickableItems(holder.get()).size(); }
    engine::RefPtr<engine::Node> holder;
};

// Artifact 30: chest, kind, pickWin, total. Chariot 31: cell, multiplier,
// pickWin, kind, total.
void artifactReply(int chest, int kind, int pickWin, int total) {
    // Kind 0 pays coins, 1 ends the game and 2 opens the chariot.
    tmtest::dispatch(tmtest::itemReply(30, chest, kind, pickWin, total));
}
// The field order is the wire order and must stay as written. In the calls below kind 1 pays
// coins, 3 brings the unicorns and 4 ends the chariot; the total also includes what the artifact
// had won before.
void chariotReply(int cell, int multiplier, int pickWin, int kind, int total) {
    tmtest::dispatch(tmtest::replyBytes(31, [&](CMessage& m) {
        m.setChar(static_cast<char>(cell));
        m.setChar(static_cast<char>(multiplier));
        m.setInt(pickWin);
        m.setChar(static_cast<char>(kind));
        m.setInt(total);
    }));
}

// A picture whose file ends with suffix somewhere below n.
bool showsPicture(engine::Node* n, const std::string& suffix) {
    // Accepts null, so the result of a getter that may find nothing can be passed straight in. The
    // search goes depth first and stops at the first match.
    if (!n) return false;
    std::string f;
    if (auto* s = dynamic_cast<engine::Sprite*>(n)) f = s->getFileName();
    if (auto* v = dynamic_cast<engine::ui::ImageView*>(n)) f = v->getTextureFile();
    if (!f.empty()) {
        // The length test comes first because f.size() - suffix.size() is unsigned and would wrap
        // for a name shorter than the suffix. Visibility is the node's own flag; the flags of its
        // parents are not consulted.
        if (n->isVisible() && f.size() >= suffix.size() && f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    for (engine::Node* c : n->getChildren())
        if (showsPicture(c, suffix)) return true;
    return false;
}

// Plays one whole game in the order coins, chariot, end. The running total goes 250, 350, 400,
// 1600, and each step relies on the state left by the one before.
TEST_F(ThirdGames, TheArtifactPaysChestsSendsThePlayerToTheChariotAndTakesItsTotalBack) {
    selectorOpens(1);
    CWinPoseidonArtifact* artifact = CWinPoseidonArtifact::getSharedPtr();
    ASSERT_TRUE(artifact->isRunning());
    EXPECT_EQ(artifact->getParent(), holder.get()) << "in the selector's place";
    EXPECT_TRUE(GUIFacadeThird::isAnyFreeGameRunning());
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_NONE);
    EXPECT_EQ(pickable(), 20u);

    // A chest: blocked until its reply, the coins after 1 s, the score once open.
    ASSERT_TRUE(driver->tapNode(artifact->getChest(7)));
    EXPECT_EQ(lastPick(30), 7);
    EXPECT_TRUE(artifact->isBlocked());
    EXPECT_EQ(pickable(), 0u);
    driver->tapNode(artifact->getChest(8));
    // The result of the second tap is left unchecked on purpose: what matters is that command 30
    // still went out once while the first pick was waiting.
    EXPECT_EQ(count(30), 1u) << "one exchange per pick";
    artifactReply(7, 0, 250, 250);
    EXPECT_FALSE(artifact->getChest(7)->isVisible());
    driver->stepSeconds(1.05f);
    EXPECT_TRUE(tmtest::hasChildNamed(artifact, "pick_coins"));
    ASSERT_TRUE(driver->stepUntil([&] { return !artifact->isBlocked(); }, 60));
    EXPECT_EQ(artifact->getScorePanel()->getTarget(), 250);
    // Chest 7 is gone, so 19 of the 20 remain.
    EXPECT_EQ(pickable(), 19u);

    // The chariot chest: its picture, then the chariot over the board.
    ASSERT_TRUE(driver->tapNode(artifact->getChest(0)));
    artifactReply(0, 2, 0, 250);
    // The shared chariot is fetched before it is on screen so that the wait can be pinned from
    // both sides: not running after 2 s, running within the next 30 frames.
    CWinGoldChariot* chariot = CWinGoldChariot::getSharedPtr();
    driver->stepSeconds(2.0f);
    EXPECT_FALSE(chariot->isRunning());
    EXPECT_TRUE(showsPicture(artifact, "machineThirdGameSelect/freeGame_5.png"));
    ASSERT_TRUE(driver->stepUntil([&] { return chariot->isRunning(); }, 30));
    EXPECT_TRUE(artifact->isRunning()) << "the board waits under its side game";
    EXPECT_EQ(chariot->getParent(), holder.get());
    // The chariot's panel starts from 0 although the board already stands at 250; the first paying
    // cell then sets it to the reply's total.
    EXPECT_EQ(chariot->getScorePanel()->getTarget(), 0);

    // Cells: coins, and the cell back 0.6 s later; then the unicorns.
    ASSERT_TRUE(driver->tapNode(chariot->getCell(3)));
    EXPECT_EQ(lastPick(31), 3);
    EXPECT_FALSE(chariot->getCell(3)->isVisible());
    // 250 from the board plus this cell's 100 gives the total of 350, and that total, not the 100,
    // is what the panel counts to.
    chariotReply(3, 0, 100, 1, 350);
    driver->stepSeconds(0.65f);
    EXPECT_TRUE(chariot->getCell(3)->isVisible());
    EXPECT_EQ(chariot->getScorePanel()->getTarget(), 350);
    ASSERT_TRUE(driver->tapNode(chariot->getCell(5)));
    chariotReply(5, 0, 50, 3, 400);
    // Both conditions are needed: the phase flag says that the unicorns have replaced the cells,
    // and 4 pickable items say that they accept a tap.
    ASSERT_TRUE(driver->stepUntil([&] { return chariot->isUnicornPhase() && pickable() == 4u; }, 60));
    ASSERT_TRUE(driver->tapNode(chariot->getUnicorn(2)));
    EXPECT_EQ(lastPick(31), 2);
    // Unicorn picks use command 31 like the cells, with the unicorn's index in the first field.
    // Multiplier 3 selects x3.png; 3 times the 400 so far is 1200, and 400 + 1200 gives the total
    // of 1600. In this last step the panel shows the 1200, while the board later takes the 1600.
    chariotReply(2, 3, 1200, 4, 1600);
    EXPECT_TRUE(showsPicture(chariot, "ui/navyAttackPirate/x3.png"));
    EXPECT_EQ(chariot->getScorePanel()->getTarget(), 1200);
    // 1.2 s later the chariot leaves and the board counts on from its total.
    ASSERT_TRUE(driver->stepUntil([&] { return !chariot->isRunning(); }, 60));
    EXPECT_EQ(artifact->getTotal(), 1600);
    EXPECT_EQ(artifact->getScorePanel()->getTarget(), 1600);
    EXPECT_FALSE(artifact->isBlocked());
    // 20 chests less number 7, which paid, and number 0, which held the chariot.
    EXPECT_EQ(pickable(), 18u);

    // The end: the over picture and, once the chest is open, the balance.
    ASSERT_TRUE(driver->tapNode(artifact->getChest(12)));
    artifactReply(12, 1, 0, 1600);
    ASSERT_TRUE(driver->stepUntil([&] { return artifact->getBalance() != nullptr; }, 60));
    EXPECT_TRUE(showsPicture(artifact, "machineThirdGameSelect/freeGame_over.png"));
    EXPECT_EQ(artifact->getBalance()->getBalanceType(), BALANCE_MACHINE_THIRD);
    EXPECT_EQ(artifact->getBalance()->getTotal(), 1600);
    // No tap is made on the balance, so it has to finish by itself within 300 frames. Its event
    // comes with the return to the machine, where no free game is running and the machine's own
    // audio screen is set again.
    ASSERT_TRUE(driver->stepUntil([&] { return balanceEvents == 1; }, 300));
    EXPECT_FALSE(artifact->isRunning());
    EXPECT_FALSE(GUIFacadeThird::isAnyFreeGameRunning());
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_MACHINE_THIRD);
}

TEST_F(ThirdGames, RepliesNobodyWaitsForAndLostPicksLeaveTheBoardPlayable) {
    // Nothing made yet: nobody to reach.
    artifactReply(1, 0, 10, 10);
    chariotReply(1, 0, 10, 0, 10);
    reply(35, {0, 1, 1}, {10});
    selectorOpens(1);
    CWinPoseidonArtifact* artifact = CWinPoseidonArtifact::getSharedPtr();
    // A reply with no pick waiting is ignored.
    artifactReply(4, 1, 0, 999);
    EXPECT_EQ(artifact->getBalance(), nullptr);
    EXPECT_EQ(pickable(), 20u);
    // The pick got no answer (400): pick again.
    ASSERT_TRUE(driver->tapNode(artifact->getChest(4)));
    // The second int names the command that failed; 30 matches the waiting pick, and the board
    // puts chest 4 back.
    tmtest::dispatch(tmtest::replyBytes(400, [](CMessage& m) {
        m.setInt(7);
        m.setInt(30);
    }));
    CWinAlertPanel::getSharedPtr()->removeFromParent();
    EXPECT_FALSE(artifact->isBlocked());
    EXPECT_TRUE(artifact->getChest(4)->isVisible());
    EXPECT_EQ(pickable(), 20u);
    // A reply cut short: the same.
    ASSERT_TRUE(driver->tapNode(artifact->getChest(4)));
    // Carries the chest and nothing after it. The pick has to be undone as a whole; reading the
    // absent kind as 0 would count the chest as paid.
    tmtest::dispatch(tmtest::replyBytes(30, [](CMessage& m) { m.setChar(4); }));
    EXPECT_FALSE(artifact->isBlocked());
    EXPECT_EQ(pickable(), 20u);
    ASSERT_TRUE(driver->tapNode(artifact->getChest(4)));
    // Three taps on chest 4 make three requests: one lost, one cut short and one still waiting.
    EXPECT_EQ(count(30), 3u);
}

// Re-entry with the chariot open: the board comes back with its taken
// chests (20 marks the chariot's) and the chariot opens over it.
TEST_F(ThirdGames, ReEnteringTheArtifactRebuildsItsChestsAndReopensTheChariot) {
    // The third entry is machine index 2. Its stored board holds the total of 900 and pairs of
    // chest and value: chest 3 with 1 and chest 9 with 20.
    machineList({Entry{}, Entry{}, Entry{true, 1, tmtest::storedBoard(900, {{3, 1}, {9, 20}}, 0, true)}});
    CMachine* machine = record(2);
    engine::RefPtr<engine::Node> window(openFreeGameWindow(2, 1, machine));
    ASSERT_EQ(window.get(), CWinPoseidonArtifact::getSharedPtr());
    holder->addChild(window.get());
    CWinPoseidonArtifact* artifact = CWinPoseidonArtifact::getSharedPtr();
    EXPECT_FALSE(artifact->getChest(3)->isVisible());
    EXPECT_FALSE(artifact->getChest(9)->isVisible());
    EXPECT_TRUE(artifact->getChest(4)->isVisible());
    EXPECT_TRUE(showsPicture(artifact, "machineThirdGameSelect/freeGame_5.png"));
    EXPECT_EQ(artifact->getScorePanel()->getTarget(), 900);
    // Reopening takes at most 5 frames here, without the pause of about 2 s that a fresh chariot
    // pick has for its picture.
    ASSERT_TRUE(driver->stepUntil([] { return CWinGoldChariot::getSharedPtr()->isRunning(); }, 5));
    EXPECT_EQ(bonusPickableItems(holder.get()).size(), 8u) << "the chariot's cells, not the chests";
}

TEST_F(ThirdGames, TheCrownCountsItsPicksAndLeadsToTheOrdealWithItsTotal) {
    selectorOpens(2);
    CWinGiantCrown* crown = CWinGiantCrown::getSharedPtr();
    ASSERT_TRUE(crown->isRunning());
    EXPECT_EQ(crown->getPicksLeft(), 5);
    // The meter has one child for each pick left, so its child count follows getPicksLeft.
    EXPECT_EQ(crown->getMeter()->getChildren().size(), 5u);
    EXPECT_EQ(pickable(), 12u) << "six crowns and their six bags";
    // A bag picks the crown above it.
    ASSERT_TRUE(driver->tapPath("Button_121"));
    EXPECT_EQ(lastPick(34), 1);
    EXPECT_TRUE(crown->isBlocked());
    // Here the kind comes first and the item second, the reverse of the artifact's reply; the call
    // with 2 and 4 below shows the order. The ints are the win of this pick and the total.
    reply(34, {1, 1}, {300, 300});
    EXPECT_EQ(crown->getMeter()->getChildren().size(), 4u);
    EXPECT_EQ(crown->getScorePanel()->getTarget(), 300);
    driver->stepSeconds(0.15f);
    EXPECT_TRUE(tmtest::hasChildNamed(crown, "pick_coins"));
    // The meter and the score have already moved with the reply, but picking stays closed while
    // the coins play and opens again about 1.25 s after it.
    EXPECT_EQ(pickable(), 0u);
    driver->stepSeconds(1.1f);
    EXPECT_FALSE(crown->isBlocked());
    EXPECT_EQ(pickable(), 12u) << "a crown that paid can be picked again";

    ASSERT_TRUE(driver->tapNode(crown->getItem(4)));
    // Kind 2 pays nothing and leads on, so the total stays at 300 and is what the ordeal starts
    // from.
    reply(34, {2, 4}, {0, 300});
    EXPECT_TRUE(showsPicture(crown, "machineThirdGameSelect/freeGame_6.png"));
    CWinGoddessOrdeal* ordeal = CWinGoddessOrdeal::getSharedPtr();
    ASSERT_TRUE(driver->stepUntil([&] { return ordeal->isRunning(); }, 90));
    EXPECT_FALSE(crown->isRunning()) << "the crown left once the ordeal was up";
    EXPECT_EQ(ordeal->getParent(), holder.get());
    EXPECT_EQ(ordeal->getScorePanel()->getTarget(), 300);
    EXPECT_EQ(count(36), 1u) << "the ordeal asks for its bet";
    EXPECT_EQ(CAudioManager::sharedPtr()->getAudioScreenType(), AUDIO_SCREEN_NONE);
    EXPECT_TRUE(GUIFacadeThird::isAnyFreeGameRunning());
}

TEST_F(ThirdGames, TheOliveEndsOnItsOverPictureOrOnItsLastCoins) {
    selectorOpens(3);
    CWinGoddessOliver* olive = CWinGoddessOliver::getSharedPtr();
    ASSERT_TRUE(olive->isRunning());
    ASSERT_TRUE(driver->tapNode(olive->getItem(5)));
    EXPECT_EQ(lastPick(33), 5);
    // Kind 3 pays the last coins: the game ends after them without an over picture, while kind 0
    // further down ends on the picture without coins.
    reply(33, {3, 5}, {80, 480});
    EXPECT_EQ(olive->getScorePanel()->getTarget(), 480);
    // The olive's chest plays below it, then the coins.
    ASSERT_TRUE(driver->stepUntil([&] { return tmtest::hasChildNamed(olive, "pick_coins"); }, 60));
    ASSERT_TRUE(driver->stepUntil([&] { return olive->getBalance() != nullptr; }, 60));
    EXPECT_EQ(olive->getBalance()->getTotal(), 480);
    EXPECT_EQ(pickable(), 0u);
    ASSERT_TRUE(driver->stepUntil([&] { return balanceEvents == 1; }, 300));

    // Another bonus, from its stored state: 2 picks left, 150 won; kind 0 ends.
    holder->addChild(openFreeGameWindow(2, 3, [&] {
        machineList({Entry{}, Entry{}, Entry{true, 3, [](CMessage& m) {
                         m.setInt(150);
                         m.setChar(2);
                     }}});
        return record(2);
    }()));
    ASSERT_TRUE(olive->isRunning());
    EXPECT_EQ(olive->getPicksLeft(), 2);
    EXPECT_EQ(olive->getScorePanel()->getTarget(), 150);
    EXPECT_EQ(olive->getBalance(), nullptr) << "a new bonus gets its own balance";
    ASSERT_TRUE(driver->tapNode(olive->getItem(0)));
    reply(33, {0, 0}, {0, 150});
    EXPECT_TRUE(showsPicture(olive, "machineThirdGameSelect/freeGame_over.png"));
    ASSERT_TRUE(driver->stepUntil([&] { return olive->getBalance() != nullptr; }, 90));
    EXPECT_EQ(olive->getBalance()->getTotal(), 150);
}

// The machine entered with the crown unfinished: the screen adds the crown
// beside itself with its stored total and picks, not the selector.
TEST_F(ThirdGames, EnteringTheMachineWithTheCrownUnfinishedOpensTheCrown) {
    // The same stored layout as the olive's, total first and picks second, but with game kind 2,
    // which makes the machine open the crown.
    machineList({Entry{}, Entry{}, Entry{true, 2, [](CMessage& m) {
                     m.setInt(640);
                     m.setChar(3);
                 }}});
    ASSERT_NE(open(2), nullptr);
    CWinGiantCrown* crown = CWinGiantCrown::getSharedPtr();
    ASSERT_TRUE(driver->stepUntil([crown] { return crown->isRunning(); }, 30));
    EXPECT_EQ(crown->getParent(), screen->getParent());
    EXPECT_FALSE(CWinPoseidonGameSelect::getSharedPtr()->isRunning());
    EXPECT_EQ(crown->getPicksLeft(), 3);
    EXPECT_EQ(crown->getMeter()->getChildren().size(), 3u);
    EXPECT_EQ(crown->getScorePanel()->getTarget(), 640);
    EXPECT_EQ(bonusPickableItems(screen->getParent()).size(), 12u);
}

class Ordeal : public ThirdGames {
protected:
    // An empty selected list means that no button has been taken. setData runs before addChild so
    // that the window enters the scene with its total and its taken buttons already known.
    CWinGoddessOrdeal* show(int total, std::vector<uint8_t> selected = {}) {
        CWinGoddessOrdeal* ordeal = CWinGoddessOrdeal::getSharedPtr();
        ordeal->setData(total, selected);
        holder->addChild(ordeal);
        return ordeal;
    }
    // Joins the names of all visible ladder pictures. Comparing the result with one name therefore
    // also proves that one picture is visible: two would give a longer string and none an empty
    // one.
    static std::string shownPicture(CWinGoddessOrdeal* ordeal) {
        std::string shown;
        for (int slot = 0; slot < CWinGoddessOrdeal::kLevels; ++slot)
            if (engine::Node* p = ordeal->getLadderPicture(slot); p && p->isVisible()) shown += p->getName();
        return shown;
    }
};

TEST_F(Ordeal, ShowsPicture105BeforeTheFirstPickAndClimbsByTheLevelModTen) {
    CWinGoddessOrdeal* ordeal = show(300);
    EXPECT_EQ(shownPicture(ordeal), "ladder_105");
    EXPECT_EQ(ordeal->getLadderPicture(0)->getPositionY(), 46.f);
    // Slots are 69 apart from 46 upwards, so slot 9 lies at 46 + 621 = 667.
    EXPECT_EQ(ordeal->getLadderPicture(9)->getPositionY(), 46.f + 69.f * 9);
    EXPECT_EQ(ordeal->getLadderPicture(0)->getPositionX(), 108.f);
    EXPECT_EQ(count(36), 1u);
    reply(36, {}, {2500});
    auto* bet = dynamic_cast<engine::ui::TextBMFont*>(engine::ui::Helper::seekWidgetByName(ordeal->getRoot(), "BitmapLabel_bet"));
    ASSERT_NE(bet, nullptr);
    EXPECT_EQ(bet->getString(), "2500");

    struct Step {
        int button, kind, level;
        const char* picture;
        const char* spent;
    };
    // The slot is the level modulo 10, and slot 0 is ladder_105. Level 4 gives slot 4 and 109,
    // level 5 gives 100, level 19 gives slot 9 and 104, and level 12 gives slot 2 and 107. Going
    // from 19 to 12 shows that the picture follows the reply's level and not the number of picks.
    // Kind 1 leaves 3.png on the button, kind 0 leaves 2.png.
    const Step steps[] = {{3, 1, 1, "ladder_106", "goddessOrdeal/3.png"},
                          {4, 0, 4, "ladder_109", "goddessOrdeal/2.png"},
                          {5, 1, 5, "ladder_100", "goddessOrdeal/3.png"},
                          {6, 1, 19, "ladder_104", "goddessOrdeal/3.png"},
                          {7, 0, 12, "ladder_107", "goddessOrdeal/2.png"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        ASSERT_TRUE(driver->tapNode(ordeal->getButton(s.button)));
        EXPECT_EQ(lastPick(35), s.button);
        EXPECT_TRUE(ordeal->isBlocked());
        reply(35, {s.kind, s.button, s.level}, {300});
        EXPECT_EQ(shownPicture(ordeal), s.picture);
        EXPECT_EQ(ordeal->getLadderPicture(ordeal->getShownSlot())->getScale(), 16.f) << "pops in";
        ASSERT_NE(ordeal->getSpentPicture(s.button), nullptr);
        EXPECT_TRUE(showsPicture(ordeal->getSpentPicture(s.button), s.spent));
        EXPECT_FALSE(ordeal->isBlocked());
        driver->stepSeconds(0.15f);
        EXPECT_EQ(ordeal->getLadderPicture(ordeal->getShownSlot())->getScale(), 1.f);
    }
    // 12 buttons less the 5 picked in the loop.
    EXPECT_EQ(pickable(), 7u) << "spent buttons are out";
    ASSERT_TRUE(driver->tapNode(ordeal->getButton(0)));
    // Kind 2 ends the ordeal with 4200. The balance is held back: still absent after 0.9 s, there
    // within 10 more frames.
    reply(35, {2, 0, 9}, {4200});
    EXPECT_TRUE(showsPicture(ordeal, "goddessOrdeal/4.png"));
    EXPECT_EQ(pickable(), 0u);
    driver->stepSeconds(0.9f);
    EXPECT_EQ(ordeal->getBalance(), nullptr);
    ASSERT_TRUE(driver->stepUntil([&] { return ordeal->getBalance() != nullptr; }, 10));
    EXPECT_EQ(ordeal->getBalance()->getTotal(), 4200);
    EXPECT_EQ(ordeal->getBalance()->getBalanceType(), BALANCE_MACHINE_THIRD);
}

TEST_F(Ordeal, ReEntryMarksTheTakenButtonsByTheirStoredValues) {
    machineList({Entry{}, Entry{}, Entry{true, 6, [](CMessage& m) {
                     m.setChar(12);
                     // The count of 12 comes first, then one value for each button, with 0 for
                     // untaken. These values are not the kinds of reply 35: stored 1 shows 2.png,
                     // which a live pick shows for kind 0, and stored 6 shows 3.png.
                     for (int i = 0; i < 12; ++i) m.setChar(static_cast<char>(i == 2 ? 1 : i == 8 ? 6 : 0));
                 }}});
    // The total so far, as the server sends it after the list.
    record(2)->setFreeGameTotalScore(2600);
    holder->addChild(openFreeGameWindow(2, 6, record(2)));
    CWinGoddessOrdeal* ordeal = CWinGoddessOrdeal::getSharedPtr();
    ASSERT_TRUE(ordeal->isRunning());
    // The stored data gives values for the buttons but no level, so the ladder begins again at its
    // first picture.
    EXPECT_EQ(shownPicture(ordeal), "ladder_105");
    EXPECT_TRUE(showsPicture(ordeal->getSpentPicture(2), "goddessOrdeal/2.png"));
    EXPECT_TRUE(showsPicture(ordeal->getSpentPicture(8), "goddessOrdeal/3.png"));
    EXPECT_EQ(ordeal->getSpentPicture(0), nullptr);
    EXPECT_EQ(pickable(), 10u);
    EXPECT_EQ(ordeal->getScorePanel()->getTarget(), 2600);
}

TEST(OrdealLadder, PicturesRun105To109Then100To104) {
    // Slots 0 to 4 map to 105 + slot and slots 5 to 9 to 95 + slot. The function is static, so no
    // window or fixture is needed.
    const int expected[] = {105, 106, 107, 108, 109, 100, 101, 102, 103, 104};
    for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(CWinGoddessOrdeal::ladderPicture(slot), expected[slot]) << slot;
}

}  // namespace
