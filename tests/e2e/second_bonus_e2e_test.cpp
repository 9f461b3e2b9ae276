// The second video machine's bonus games between the client core and the
// real server, by taps: a level-30 guest enters the machine, the --dev
// server is told which games the boxes hold and how the picks turn out
// (request 200 with a board and pick outcomes), the spin button triggers
// the free game, the mermaid box is tapped, then whatever the bonus window
// on show offers is tapped until the balance window has closed and the
// server has ended the free game (205). The chains (the witch's wheel and
// back, the treasure and the prince to the gift) are played on the way; a
// client that quits in the middle of the witch's room (wheel and all), the
// treasure, the prince's wife or the gift gets it back on its next start.
// At the end the coins the client shows are the server's.
#include "Classes/bonus/BonusPickable.h"
#include "Classes/bonus/CWinOpeningBox.h"
#include "Classes/bonus/second/CWinMermaidGift.h"
#include "Classes/bonus/second/CWinMermaidTreasure.h"
#include "Classes/bonus/second/CWinPrinceWife.h"
#include "Classes/bonus/second/CWinSeaWitchRoom.h"
#include "Classes/bonus/second/CWinWitchMagic.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "Classes/machine/CMachine.h"
#include "Classes/ui/CWinDesktop.h"
#include "server/Db.h"
#include "server/Store.h"
#include "tests/e2e/ClientE2E.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <typeinfo>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kMachine = 1;

struct Play {
    const char* name;
    int kind;                      // behind every box
    std::vector<uint8_t> picks;    // the server's outcome codes, in pick order
    std::vector<short> expected;   // replies the bonus must have shown, in order
};

void PrintTo(const Play& p, std::ostream* os) { *os << p.name; }

// The machine entered by a level-30 guest, and the taps on its games.
class SecondBonusMachine : public e2e::ClientE2E {
protected:
    void SetUp() override {
        ClientE2E::SetUp();
        const std::string tool = std::string(TM_SOURCE_DIR) + "/tools/build-packages";
        ASSERT_EQ(std::system(("'" + tool + "' '" + dir + "/content/res' >/dev/null").c_str()), 0);
        startServer({"--dev", "--start-level", "30", "--content", dir + "/content"});
        startClient();
        // As the launch does: downloaded machine packages are found by name.
        auto& files = engine::FileUtils::getInstance();
        files.addSearchPath(files.getWritablePath());
        login();
    }
    void login() {
        tapGuest();
        ASSERT_TRUE(waitFor([] { return inPlay(); })) << "did not reach the play state";
    }
    static CMachine* record() { return CMachineManager::sharedMachineManager()->getMachineByIndex(kMachine); }
    bool answered(short id, int times, double seconds = 15) {
        return waitFor([&] { return count(replies, id) >= times; }, seconds);
    }
    // The test panel's request with the next board and the picks' outcomes.
    void force(int kind, const std::vector<uint8_t>& picks) {
        CMessage m;
        m.setCmdId(200);
        m.setBool(false);   // no stops
        m.setBool(true);    // free game
        m.setBool(false);
        m.setBool(false);
        m.setChar(4);
        for (int i = 0; i < 4; ++i) m.setChar(static_cast<char>(kind));
        m.setChar(static_cast<char>(picks.size()));
        for (uint8_t p : picks) m.setChar(static_cast<char>(p));
        const int before = count(replies, 200);
        CMessageSend::sharedMessageSend()->sendMsg(m);
        ASSERT_TRUE(answered(200, before + 1));
    }
    // Into the machine from the lobby's selection, its screen on show.
    void enterMachine() {
        CMessage open;
        open.setCmdId(11);
        open.setChar(static_cast<char>(kMachine));
        const int before = count(replies, 11);
        CMessageSend::sharedMessageSend()->sendMsg(open);
        ASSERT_TRUE(answered(11, before + 1));
        ASSERT_TRUE(waitFor([&] { return spinButton() != nullptr; }, 60)) << "the machine screen did not open";
    }
    engine::Node* spinButton() {
        engine::Node* spin = driver->find("Button_spin");
        return spin && driver->isShown(spin) ? spin : nullptr;
    }
    std::vector<CBonusPickable::Item> pickable() {
        return bonusPickableItems(CWinDesktop::sharedWinDesktop()->getGameLayer());
    }
    // A panel over the board (the trigger's big win, a level up) is closed
    // as a player would: its collect or close button.
    bool closePanel() {
        for (engine::Node* n : CWinDesktop::sharedWinDesktop()->getTipsLayer()->getChildren()) {
            for (const char* name : {"collectBtn", "closeBtn", "Button_close", "Button_ok"}) {
                engine::ui::Widget* b = engine::ui::Helper::seekWidgetByName(n, name);
                if (b && driver->isShown(b) && b->isTouchEnabled()) {
                    driver->tapNode(b);
                    driver->stepSeconds(1.f);
                    return true;
                }
            }
        }
        return false;
    }
    int picksSent() const {
        int n = 0;
        for (short id : requests) n += id == 20 || (id >= 21 && id <= 25);
        return n;
    }
    int picksAnswered() const {
        int n = 0;
        for (short id : replies) n += id == 20 || (id >= 21 && id <= 25);
        return n;
    }
    // Taps what the bonus on show offers until the server ends the free game
    // (or `stopAfter` picks); true when it ended.
    bool playByTaps(int stopAfter = 1000) {
        const int ended = count(replies, 205);
        for (int picks = 0; picks < stopAfter;) {
            std::vector<CBonusPickable::Item> items;
            if (!waitFor([&] { return count(replies, 205) > ended || !(items = pickable()).empty(); }, 60)) {
                CBonusPickable* on = findBonusOnShow(CWinDesktop::sharedWinDesktop()->getGameLayer());
                ADD_FAILURE() << "nothing to pick for 60 s; on show: " << (on ? typeid(*on).name() : "none");
                return false;
            }
            if (count(replies, 205) > ended) return true;
            if (closePanel()) continue;
            const int sent = picksSent();
            driver->tapNode(items.front().widget);
            if (!waitFor([&] { return picksSent() > sent; })) {
                std::string tips;
                for (engine::Node* n : CWinDesktop::sharedWinDesktop()->getTipsLayer()->getChildren())
                    tips += typeid(*n).name() + std::string(" ");
                ADD_FAILURE() << "a tap on item " << items.front().tag << " of " << items.size()
                              << " sent nothing; tips layer: " << tips << "; locked "
                              << CWinDesktop::sharedWinDesktop()->isScreenLocked();
                return false;
            }
            ++picks;
            // Its answer comes before the next tap.
            if (!waitFor([&] { return picksAnswered() >= picksSent(); }, 15)) {
                ADD_FAILURE() << "pick " << picks << " not answered";
                return false;
            }
        }
        return false;
    }
    // The server's coins for the player the client is.
    long long serverCoins() {
        auto database = gameserver::Database::open("sqlite:" + dir + "/x.db", 1);
        auto c = database->acquire();
        gameserver::Store store(*c);
        const long long id = CPlayer::sharedPlayer()->getId();
        return gameserver::inTransaction(*c, [&] {  // one snapshot of the balance and its ledger
            const long long coins = store.loadPlayer(id)->coins;
            EXPECT_EQ(store.ledgerSum(id, gameserver::Currency::Coins), coins) << "the ledger does not explain the balance";
            return coins;
        });
    }
    void trigger() {
        ASSERT_NE(spinButton(), nullptr);
        ASSERT_TRUE(driver->tapNode(spinButton()));
        CWinMermaidBox* box = CWinMermaidBox::sharedWinMermaidBox();
        ASSERT_TRUE(waitFor([&] { return box->isRunning() && !box->getPickableItems().empty(); }, 30))
            << "the mermaid box did not open; sent " << ids(requests) << "; received " << ids(replies) << "; pending " << record()->getIsFreeGame() << " feature "
            << int(record()->getFreeGameIndex()) << " box parent " << (box->getParent() != nullptr) << " running " << box->isRunning() << " box1 "
            << (box->getBox(1) != nullptr) << " picked " << box->isPicked();
    }
    static std::string ids(const std::vector<short>& v) {
        std::string s;
        for (short id : v)
            if (id != 100) s += std::to_string(id) + " ";
        return s;
    }
    // The replies of the second machine's games, in the order they came.
    std::vector<short> bonusReplies() const {
        std::vector<short> out;
        for (short id : replies)
            if (id >= 21 && id <= 25) out.push_back(id);
        return out;
    }
};

class SecondBonusE2E : public SecondBonusMachine, public ::testing::WithParamInterface<Play> {};

TEST_P(SecondBonusE2E, TheGameIsPlayedByTapsToItsBalance) {
    enterMachine();
    force(GetParam().kind, GetParam().picks);
    trigger();
    ASSERT_TRUE(playByTaps()) << "the free game did not end; sent " << ids(requests) << "; received " << ids(replies);
    EXPECT_EQ(bonusReplies(), GetParam().expected);
    EXPECT_EQ(count(requests, 20), 1) << "one box picked";
    EXPECT_GE(count(requests, 201), 1) << "the balance window's close";
    EXPECT_FALSE(record()->getIsFreeGame());
    ASSERT_TRUE(waitFor([&] { return spinButton() != nullptr; }, 10));
    // Every coin shown came from the server.
    ASSERT_TRUE(answered(201, 1));
    EXPECT_EQ(CPlayer::sharedPlayer()->getGold(), serverCoins());
}

INSTANTIATE_TEST_SUITE_P(
    Games, SecondBonusE2E,
    ::testing::Values(
        // Coins, the staff and a hit on the wheel (prize 2, value 3), coins, the end.
        Play{"WitchRoomAndWheel", 1, {0, 2, 23, 0, 1}, {21, 21, 23, 21, 21}},
        // Coins, the gift: two climbs, then the final box.
        Play{"TreasureToGift", 2, {0, 2, 0, 0, 1}, {22, 22, 24, 24, 24}},
        // Coins, the gift, one climb, the final box.
        Play{"PrinceToGift", 3, {1, 3, 0, 1}, {25, 25, 24, 24}},
        // Coins, then the witch under a cloth.
        Play{"PrinceWitchEnds", 3, {1, 2}, {25, 25}}),
    [](const ::testing::TestParamInfo<Play>& i) { return std::string(i.param.name); });

// The player quits with the witch's wheel pending and starts again: the
// room comes back with its taken cups and the wheel over it; the game ends
// as it would have.
class SecondBonusResumeE2E : public SecondBonusE2E {};

TEST_F(SecondBonusResumeE2E, TheWitchRoomAndItsWheelComeBackAfterARestart) {
    enterMachine();
    force(1, {0, 2, 0, 1});
    trigger();
    // The box, a cup of coins, the staff cup: then the player is gone.
    ASSERT_FALSE(playByTaps(3));
    CWinSeaWitchRoom* room = CWinSeaWitchRoom::sharedWinSeaWitchRoom();
    ASSERT_TRUE(waitFor([&] { return CWinWitchMagic::sharedWinWitchMagic()->isRunning(); }, 10));
    const int totalBefore = room->getTotal();

    // A fresh start of the client on the same device: a new login.
    const int listsBefore = count(replies, 102);
    CState::switchState(STATE_START);
    ASSERT_TRUE(waitFor([] { return CState::getCurrentStateId() == STATE_LOGIN; }));
    tapGuest();
    ASSERT_TRUE(waitFor([&] { return count(replies, 102) > listsBefore && inPlay(); }));
    EXPECT_TRUE(record()->getIsFreeGame());
    EXPECT_EQ(record()->getFreeGameIndex(), 1);
    EXPECT_TRUE(record()->getIsRotateBottle()) << "the wheel is pending";
    enterMachine();
    ASSERT_TRUE(waitFor([&] { return room->isRunning() && CWinWitchMagic::sharedWinWitchMagic()->isRunning(); }, 10));
    EXPECT_EQ(room->getTotal(), totalBefore);
    int taken = 0;
    for (int cup = 0; cup < CWinSeaWitchRoom::kCupCount; ++cup) taken += room->getCup(cup)->isVisible() ? 0 : 1;
    EXPECT_EQ(taken, 2) << "the coins cup and the staff cup";
    // The wheel (a miss), then the end.
    ASSERT_TRUE(playByTaps());
    EXPECT_FALSE(record()->getIsFreeGame());
    ASSERT_TRUE(waitFor([&] { return spinButton() != nullptr; }, 10));
    EXPECT_EQ(CPlayer::sharedPlayer()->getGold(), serverCoins());
}

// The one way out of a machine mid-game would be the top bar's lobby
// button: it is refused from the box to the balance window (the wheel over
// the room included), so a game is only left with the app or a new login
// and comes back from the server's record. Once the free game is over the
// button takes the player to the lobby.
TEST_F(SecondBonusResumeE2E, TheLobbyButtonKeepsThePlayerInTheMachineFromTheBoxToTheBalance) {
    enterMachine();
    force(1, {0, 2, 23, 0, 1});
    trigger();
    auto tapLobby = [&] {
        engine::Node* lobby = driver->find("Button_lobby");
        ASSERT_NE(lobby, nullptr);
        driver->tapNode(lobby);
        driver->stepFrames(2);
    };
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    int picks = 0;
    for (bool over = false; !over; ++picks) {
        ASSERT_LT(picks, 10) << "the free game did not end";
        tapLobby();
        ASSERT_EQ(desk->getCurrentWinNodeType(), CWinDesktop::NODE_MACHINE) << "left after " << picks << " picks";
        over = playByTaps(1);
    }
    EXPECT_EQ(bonusReplies(), (std::vector<short>{21, 21, 23, 21, 21}));
    ASSERT_TRUE(waitFor([&] { return spinButton() != nullptr; }, 10));
    ASSERT_TRUE(waitFor([&] {
        tapLobby();
        return desk->getCurrentWinNodeType() == CWinDesktop::NODE_LOBBY;
    }, 10)) << "the lobby button stays refused after the free game";
}

// The player quits after a pick of the treasure, the prince's wife or the
// gift and starts again: the machine's entry names the game, its window
// comes back (rebuilt from the entry alone: the old windows are gone) with
// the total on its score, the picks left (the gift: its level) and the
// cloths already lifted as they were, and is played to the end the forced
// picks give.
struct Resume {
    const char* name;
    int kind;
    std::vector<uint8_t> picks;
    int picksBefore;               // taps before the quit, the box's included
    int feature;                   // the game the entry names
    std::vector<short> expected;   // replies after the restart, in order
    std::string takenBefore;       // items no longer offered at the quit
    bool sameRun = false;          // a new login in the same run (the session ended, 105): the windows stay made
};

void PrintTo(const Resume& r, std::ostream* os) { *os << r.name; }

class SecondBonusGameResumeE2E : public SecondBonusMachine, public ::testing::WithParamInterface<Resume> {
protected:
    // What the game on show holds: its window, the total and the picks
    // left (the gift: its level).
    struct Shown {
        std::string window;
        int score = -1;         // what the score panel shows
        int left = -1;
        std::string taken;      // the items no longer offered
        bool operator==(const Shown& o) const {
            return window == o.window && score == o.score && left == o.left && taken == o.taken;
        }
    };
    static Shown of(const char* window, CSecondBonusWindow* w, int left, int items) {
        Shown s{window, w->getScorePanel() ? w->getScorePanel()->getTarget() : -1, left, ""};
        for (int tag = 0; tag < items; ++tag) {
            engine::ui::Widget* item = w->getBoardItem(tag);
            if (item && !(item->isVisible() && item->isTouchEnabled())) s.taken += std::to_string(tag) + " ";
        }
        return s;
    }
    static Shown shown() {
        if (CWinMermaidGift::sharedWinMermaidGift()->isRunning()) {
            CWinMermaidGift* w = CWinMermaidGift::sharedWinMermaidGift();
            return of("gift", w, w->getLevel(), 0);
        }
        if (CWinMermaidTreasure::sharedWinMermaidTreasure()->isRunning()) {
            CWinMermaidTreasure* w = CWinMermaidTreasure::sharedWinMermaidTreasure();
            return of("treasure", w, w->getPicksLeft(), 0);
        }
        if (CWinPrinceWife::sharedWinPrinceWife()->isRunning()) {
            CWinPrinceWife* w = CWinPrinceWife::sharedWinPrinceWife();
            return of("prince", w, w->getPicksLeft(), CWinPrinceWife::kCloths);
        }
        return {"none", -1, -1, ""};
    }
    static std::string describe(const Shown& s) {
        return s.window + " score " + std::to_string(s.score) + " left " + std::to_string(s.left) + " taken [" +
               s.taken + "]";
    }
    // The game's window back with something to pick.
    bool gameOnShow() {
        return waitFor([&] { return shown().window != "none" && !pickable().empty(); }, 15);
    }
};

TEST_P(SecondBonusGameResumeE2E, TheGameComesBackAfterARestartAndIsPlayedOut) {
    const Resume& r = GetParam();
    enterMachine();
    force(r.kind, r.picks);
    trigger();
    ASSERT_FALSE(playByTaps(r.picksBefore)) << "the game ended before the quit";
    ASSERT_TRUE(gameOnShow()) << "no game to quit from; sent " << ids(requests);
    const Shown before = shown();
    EXPECT_GT(before.score, 0) << "every case pays before the quit: " << describe(before);
    EXPECT_EQ(before.taken, r.takenBefore) << describe(before);
    const long long coinsBefore = serverCoins();

    // A fresh start of the client on the same device: a new login.
    const int listsBefore = count(replies, 102);
    CState::switchState(STATE_START);
    ASSERT_TRUE(waitFor([] { return CState::getCurrentStateId() == STATE_LOGIN; }));
    if (!r.sameRun) {
        CWinMermaidTreasure::destroyInstance();
        CWinPrinceWife::destroyInstance();
        CWinMermaidGift::destroyInstance();
    }
    const size_t repliesBefore = replies.size();
    tapGuest();
    ASSERT_TRUE(waitFor([&] { return count(replies, 102) > listsBefore && inPlay(); }));
    EXPECT_TRUE(record()->getIsFreeGame());
    EXPECT_EQ(record()->getFreeGameIndex(), r.feature);
    enterMachine();
    ASSERT_TRUE(gameOnShow()) << "the game did not come back; on show: " << describe(shown());
    EXPECT_TRUE(shown() == before) << "before the quit: " << describe(before) << "; after: " << describe(shown());
    EXPECT_EQ(serverCoins(), coinsBefore) << "the restart moved coins";

    ASSERT_TRUE(playByTaps()) << "the free game did not end; sent " << ids(requests) << "; received " << ids(replies);
    std::vector<short> after;
    for (size_t i = repliesBefore; i < replies.size(); ++i)
        if (replies[i] >= 21 && replies[i] <= 25) after.push_back(replies[i]);
    EXPECT_EQ(after, r.expected);
    EXPECT_EQ(count(replies, 307), 0) << "a pick was refused";
    EXPECT_FALSE(record()->getIsFreeGame());
    ASSERT_TRUE(waitFor([&] { return spinButton() != nullptr; }, 10));
    ASSERT_TRUE(answered(201, 1));
    EXPECT_EQ(CPlayer::sharedPlayer()->getGold(), serverCoins());
}

INSTANTIATE_TEST_SUITE_P(
    Games, SecondBonusGameResumeE2E,
    ::testing::Values(
        // The box, a shell of coins: quit; four more shells of coins end it
        // (a shell is offered again after its coins).
        Resume{"Treasure", 2, {0, 0, 0, 0, 0}, 2, 2, {22, 22, 22, 22}, ""},
        // The box, a cloth of coins: quit; three more cloths end it, none
        // of them the lifted one.
        Resume{"PrinceWife", 3, {1, 1, 1, 1}, 2, 3, {25, 25, 25}, "0 "},
        // The box, two cloths of coins: quit; the board comes back with
        // both lifted and two cloths end it: no pick is refused or answered
        // twice.
        Resume{"PrinceWifeTwoLifted", 3, {1, 1, 1, 1}, 3, 3, {25, 25}, "0 1 "},
        Resume{"PrinceWifeTwoLiftedSameRun", 3, {1, 1, 1, 1}, 3, 3, {25, 25}, "0 1 ", true},
        // The box, a shell of coins, the shell of the gift, a climb: quit;
        // the gift comes back with the treasure's total, a climb, the final box.
        Resume{"MermaidGift", 2, {0, 2, 0, 0, 1}, 4, 6, {24, 24}, ""},
        Resume{"MermaidGiftSameRun", 2, {0, 2, 0, 0, 1}, 4, 6, {24, 24}, "", true}),
    [](const ::testing::TestParamInfo<Resume>& i) { return std::string(i.param.name); });

}  // namespace
