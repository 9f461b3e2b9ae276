// The classic list against the real server: a guest raised to level 25
// through the dev grant opens each of the four classic cards of the lobby
// (the package comes from the server), presses spin, and the answer is
// shown to the end with the screen back at rest.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/slots/classic/CWinClassicSlot.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/ui/Controls.h"
#include "tests/e2e/ClientE2E.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class ClassicPlayE2E : public e2e::ClientE2E {
protected:
    static CWinBaseSlot* screen(int classic) {
        switch (classic) {
        case 0: return CWinClassicFirst::sharedPtr();
        case 1: return CWinClassicThird::sharedPtr();
        case 2: return CWinSlotNinja::sharedPtr();
        default: return CWinSlotEgypt::sharedPtr();
        }
    }
    // The panels over the desk (level-up and the like), closed as a player
    // closes them: their first visible button.
    bool clearPanels() {
        CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
        return waitFor([&] {
            engine::Node* tips = desk->getTipsLayer();
            if (!tips || tips->getChildren().empty()) return true;
            engine::ui::Button* button = nullptr;
            std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
                if (button || !n->isVisible()) return;
                if (auto* b = dynamic_cast<engine::ui::Button*>(n))
                    if (b->isEnabled() && b->isTouchEnabled()) button = b;
                for (engine::Node* c : n->getChildren()) walk(c);
            };
            walk(tips->getChildren().back());
            if (button) tap(button);
            return false;
        }, 60);
    }
    // A guest at level 25 (every classic entry open), with the four
    // packages on the resource server.
    void startAtLevel25(const std::vector<std::string>& extra = {}) {
        const std::string content = dir + "/content";
        const std::string tool = std::string(TM_SOURCE_DIR) + "/tools/build-packages";
        ASSERT_EQ(std::system(("'" + tool + "' '" + content +
                               "/res' classic_first classic_third slot_ninja slot_egypt >/dev/null")
                                  .c_str()),
                  0);
        std::vector<std::string> args = {"--dev", "--content", content};
        args.insert(args.end(), extra.begin(), extra.end());
        startServer(args);
        startClient();
        tapGuest();
        ASSERT_TRUE(waitFor([] { return inPlay(); })) << "did not reach the play state";
        // The classic entries open at levels 3, 8, 15 and 25.
        CMessage grant;
        grant.setCmdId(9001);
        grant.setInt(0);
        grant.setInt(0);
        grant.setInt(400000);
        CMessageSend::sharedMessageSend()->sendMsg(grant);
        ASSERT_TRUE(waitFor([] { return CPlayer::sharedPlayer()->getLevel() >= 25; }))
            << "level " << CPlayer::sharedPlayer()->getLevel();
        driver->stepFrames(30);
        ASSERT_TRUE(clearPanels()) << "the level-up panels stayed";
    }
    // From the lobby by the card's button; the screen at rest, lowest bet.
    void enterByCard(int classic) {
        CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
        desk->changeGame(GAME_TYPE_LOBBY);
        CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
        ASSERT_TRUE(waitFor([&] { return lobby->isRunning() && lobby->getRootPanel(); }));
        engine::ui::Widget* card =
            engine::ui::Helper::seekWidgetByName(lobby->getRootPanel(), "classic" + std::to_string(classic));
        ASSERT_NE(card, nullptr);
        const int selects = count(replies, cmd::in::ClassicSelected);
        ASSERT_TRUE(tap(card->seekByName("classicBtn")));
        ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::ClassicSelected) > selects; }))
            << "the card's 1001 was not answered";
        CWinBaseSlot* s = screen(classic);
        ASSERT_TRUE(waitFor([&] { return s->isRunning() && s->getParent() == desk->getGameLayer(); }, 60))
            << "the screen did not open";
        EXPECT_EQ(s->getMachine(), CMachineManager::sharedMachineManager()->getClassicByIndex(classic));
        ASSERT_TRUE(waitFor([&] { return s->getMenuBottom() && s->getMenuBottom()->getRootPanel(); }));
        ASSERT_TRUE(clearPanels());
        // The lowest bet of the machine's list, so that the coins last.
        engine::ui::Widget* bar = s->getMenuBottom()->getRootPanel();
        for (int k = 0; k < 12; ++k) tap(engine::ui::Helper::seekWidgetByName(bar, "Button_bet_down"));
        ASSERT_LE(s->getMenuBottom()->getTotalBet(), static_cast<int>(CPlayer::sharedPlayer()->getGold()));
    }
    bool tapSpin(int classic) {
        CWinBaseSlot* s = screen(classic);
        return tap(engine::ui::Helper::seekWidgetByName(s->getMenuBottom()->getRootPanel(), "Button_spin"));
    }
    // The close button of a panel a spin opened (big win, jackpot), tapped once shown.
    void closeShownPanels() {
        if (engine::Node* tips = CWinDesktop::sharedWinDesktop()->getTipsLayer())
            for (engine::Node* n : tips->getChildren())
                if (auto* close = engine::ui::Helper::seekWidgetByName(n, "closeBtn"))
                    if (close->isVisible()) tap(close);
    }
    bool waitIdle(CWinBaseSlot* s) {
        return waitFor([&] {
            closeShownPanels();
            return s->getSpinStatus() == SPIN_IDLE;
        }, 60);
    }
    bool tap(engine::ui::Widget* w) {
        if (!w) return false;
        driver->tapAndStep(engine::ui::Helper::worldCenter(w));
        return true;
    }
};

TEST_F(ClassicPlayE2E, EachClassicCardOpensItsScreenAndASpinIsShownToTheEnd) {
    startAtLevel25();
    for (int classic = 0; classic < 4; ++classic) {
        SCOPED_TRACE("classic " + std::to_string(classic));
        enterByCard(classic);
        CWinBaseSlot* s = screen(classic);
        const int spins = count(replies, cmd::in::ClassicSpin);
        ASSERT_TRUE(tapSpin(classic));
        ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::ClassicSpin) > spins; }))
            << "no 1002 answer; 1002 sent " << count(requests, cmd::out::ClassicSpin) << ", state "
            << s->getSpinStatus() << ", bet " << s->getMenuBottom()->getTotalBet();
        ASSERT_TRUE(waitIdle(s)) << "the spin stayed in state " << s->getSpinStatus();
        EXPECT_EQ(count(requests, cmd::out::ClassicSpin), classic + 1);
    }
}

// The server's forced trigger (bonus icons on the middle row of reels 0 to
// 2) starts each machine's free spins; the screen plays them all by itself
// and its summary ends the feature with 201.
TEST_F(ClassicPlayE2E, ForcedFreeSpinsRunToTheSummaryOnEachMachine) {
    startAtLevel25();
    // The series: 8 on the multipliers, 5 on the four-row machines, 5, 7 or 9
    // for 3, 4 or 5 bonus icons on the vampires (the forced three and maybe a
    // drawn one).
    const std::vector<int> series[] = {{5, 7, 9}, {8}, {5}, {5}};
    for (int classic = 0; classic < 4; ++classic) {
        SCOPED_TRACE("classic " + std::to_string(classic));
        enterByCard(classic);
        CWinBaseSlot* s = screen(classic);
        CMessage force;
        force.setCmdId(200);
        force.setBool(false);
        force.setBool(true);
        force.setBool(false);
        force.setBool(false);
        const int forced = count(replies, 200);
        CMessageSend::sharedMessageSend()->sendMsg(force);
        ASSERT_TRUE(waitFor([&] { return count(replies, 200) > forced; }));
        const int before = count(requests, cmd::out::ClassicSpin);
        const int over = count(requests, cmd::out::FeatureOver);
        const int answers = count(replies, cmd::in::ClassicSpin);
        ASSERT_TRUE(tapSpin(classic));
        ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::ClassicSpin) > answers; }));
        const int length = s->getMachine()->getFreeSpinNum();
        EXPECT_NE(std::find(series[classic].begin(), series[classic].end(), length), series[classic].end()) << length;
        EXPECT_TRUE(s->isFreeSpinStart());
        ASSERT_TRUE(waitFor([&] {
            closeShownPanels();
            return count(requests, cmd::out::FeatureOver) > over && s->getSpinStatus() == SPIN_IDLE;
        }, 120)) << "state " << s->getSpinStatus() << ", spins " << count(requests, cmd::out::ClassicSpin) - before;
        EXPECT_EQ(count(requests, cmd::out::ClassicSpin) - before, 1 + length);
        EXPECT_FALSE(s->getMachine()->getIsFreeSpin() && s->getMachine()->getFreeSpinNum() > 0);
        EXPECT_FALSE(CWinDesktop::sharedWinDesktop()->isScreenLocked());
    }
}

}  // namespace
