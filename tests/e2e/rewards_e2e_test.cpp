// The reward economy against the real server, by taps: a VIP level reached
// by a paid spin and both VIP rewards collected from the VIP panel; a locked
// machine unlocked with gems from the lobby's offer panel and opened; a win
// gambled, won and taken, then gambled, won and lost (forced cards, --dev).
// Each ends with the balances the client shows equal to the server's.
#include "Classes/bonus/CWinGameble.h"
#include "Classes/data/CVip.h"
#include "Classes/slots/video/CWinMachines.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/levelup/LevelUpPanels.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "Classes/ui/vip/CWinVipPanel.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "server/Db.h"
#include "server/Store.h"
#include "tests/e2e/ClientE2E.h"

#include <functional>
#include <regex>

namespace {

using engine::ui::Helper;
using engine::ui::Widget;

// The tests drive the client through the driver and judge it by the logs of message ids sent
// (requests) and received (replies). Those logs grow as a test runs, so a check for one answer
// takes the count beforehand and waits for it to pass that.
class RewardsE2E : public e2e::ClientE2E {
protected:
    // The extra arguments go to the server's command line. A failed ASSERT here returns from
    // start() and not from the test that called it, so the test's next lines still run.
    void start(const std::vector<std::string>& extra) {
        startServer(extra);
        startClient();
        tapGuest();
        ASSERT_TRUE(waitFor([] { return inPlay(); })) << "did not reach the play state";
        CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
        ASSERT_TRUE(waitFor([&] { return top->isRunning(); }));
    }
    // A null widget gives false, so the result of a name lookup can be passed straight in and a
    // missing button fails the caller's ASSERT_TRUE.
    bool tap(engine::Node* w) {
        if (!w) return false;
        return driver->tapNode(w);
    }
    // Sends a request the way a test panel would (the --dev commands).
    void sendDev(short command, const std::function<void(CMessage&)>& payload) {
        // The payload writes its fields after the command id, and their types and order are the
        // message format: a setInt in place of a setBool would change what the server reads.
        CMessage m;
        m.setCmdId(command);
        payload(m);
        CMessageSend::sharedMessageSend()->sendMsg(m);
    }
    // The panels over the desk that are not the one asked for, closed as a
    // player closes them (their close or collect button).
    void closePanelsExcept(engine::Node* keep = nullptr) {
        // One call taps at most one button per panel and does not wait for the panel to go.
        // Callers therefore put it inside a waitFor condition, which calls it again on each poll.
        engine::Node* tips = CWinDesktop::sharedWinDesktop()->getTipsLayer();
        if (!tips) return;
        // The loop walks a copy of the child list, because a tap can close a panel and take it out
        // of the layer while the loop is running.
        for (engine::Node* n : std::vector<engine::Node*>(tips->getChildren())) {
            if (n == keep || !n->isVisible()) continue;
            // Depth-first search, where the first usable button in tree order wins. A
            // std::function is used because the lambda has to call itself.
            std::function<Widget*(engine::Node*)> find = [&](engine::Node* at) -> Widget* {
                if (auto* w = dynamic_cast<Widget*>(at)) {
                    const std::string& nm = w->getName();
                    // A button that is still hidden or disabled is passed over, so a panel that is
                    // animating in is left for a later poll.
                    if ((nm == "closeBtn" || nm == "Button_close" || nm == "collectBtn" || nm == "Button_collect") &&
                        w->isVisible() && w->isEnabled())
                        return w;
                }
                for (engine::Node* c : at->getChildren())
                    if (Widget* f = find(c)) return f;
                return nullptr;
            };
            if (Widget* b = find(n)) tap(b);
        }
    }
    // ASSERT needs a void function, so the checks here are EXPECTs and the code runs on after a
    // failure. Null comes back just for a missing card; a screen that did not open is recorded as
    // a failure but still returned.
    CWinMachineFirst* enterFirstMachine() {
        CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
        EXPECT_TRUE(waitFor([&] { return lobby->isRunning() && lobby->getRootPanel(); }));
        Widget* card = Helper::seekWidgetByName(lobby->getRootPanel(), "machine0");
        EXPECT_NE(card, nullptr);
        if (!card) return nullptr;
        tap(card->seekByName("startBtn"));
        CWinMachineFirst* s = CWinMachineFirst::sharedWinMachineFirst();
        EXPECT_TRUE(waitFor([&] { return s->isRunning() && s->getMenuBottom() && s->getMenuBottom()->getRootPanel(); }, 30))
            << "the first machine did not open";
        driver->stepFrames(30);
        return s;
    }
    // The reply is awaited before the idle state: right after the tap the machine may still read
    // SPIN_IDLE from before, and the spin would seem over at once.
    bool spin(CWinMachineFirst* s) {
        const int before = count(replies, cmd::in::VideoSpin);
        if (!tap(Helper::seekWidgetByName(s->getMenuBottom()->getRootPanel(), "Button_spin"))) return false;
        if (!waitFor([&] { return count(replies, cmd::in::VideoSpin) > before; })) return false;
        return waitFor([&] {
            // Panels that come up during the spin are closed while it is awaited. The VIP level-up
            // panel is spared, since the first test inspects it and closes it itself.
            closePanelsExcept(CWinVipLevelUpPanel::sharedPtr());
            return s->getSpinStatus() == SPIN_IDLE;
        }, 60);
    }
    // The balances the top bar shows are the server's (a take, 302, is not
    // waited for: its 201 comes when it comes).
    void expectBalancesAreTheServers() {
        // Reads the server's own database file through a second connection, so the client's
        // numbers are compared with what was stored and not with another message.
        const int64_t player = CPlayer::sharedPlayer()->getId();
        auto database = gameserver::Database::open("sqlite:" + dir + "/x.db", 1);
        auto c = database->acquire();
        gameserver::Store store(*c);
        // The top bar's figure counts just while the bar is running. A player who cannot be loaded
        // makes this false, so the wait goes on.
        auto same = [&] {
            auto p = store.loadPlayer(player);
            CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
            return p && p->coins == CPlayer::sharedPlayer()->getGold() && p->gems == CPlayer::sharedPlayer()->getGem() &&
                   (!top->isRunning() || top->getShownGold() == CPlayer::sharedPlayer()->getGold());
        };
        // The result is dropped on purpose: if the balances do not meet within 20 seconds, the
        // checks below fail and print both values.
        waitFor(same, 20);
        // One snapshot: a request committing between two reads would tell
        // them apart.
        gameserver::inTransaction(*c, [&] {
            auto p = store.loadPlayer(player);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->coins, CPlayer::sharedPlayer()->getGold());
            EXPECT_EQ(p->gems, CPlayer::sharedPlayer()->getGem());
            // The ledger's entries must add up to the whole balance, so a starting grant has to be
            // in it as well as later wins and payments.
            EXPECT_EQ(store.ledgerSum(player, gameserver::Currency::Coins), p->coins);
            EXPECT_EQ(store.ledgerSum(player, gameserver::Currency::Gems), p->gems);
        });
    }
};

TEST_F(RewardsE2E, AVipLevelReachedByPlayAndBothVipRewardsCollectedFromThePanel) {
    start({"--dev", "--start-level", "30", "--start-coins", "5000000"});
    ASSERT_TRUE(waitFor([] { return CVip::sharedVip()->getVipList().size() == 6; })) << "no VIP table";
    EXPECT_EQ(CPlayer::sharedPlayer()->getVipLevel(), 0);
    CWinMachineFirst* s = enterFirstMachine();
    ASSERT_NE(s, nullptr);
    // The bar starts at the highest bet the coins cover: 250000, 2500 VIP points.
    ASSERT_EQ(s->getMenuBottom()->getTotalBet(), 250000);
    // With no win in the spin, the level comes from the stake alone: the 250000 bet brings the
    // 2500 points that lift the player from VIP 0 to 1.
    forceLosingSpin(0);
    ASSERT_TRUE(spin(s)) << "the spin did not end";
    ASSERT_TRUE(waitFor([] { return CPlayer::sharedPlayer()->getVipLevel() == 1; })) << "no VIP level-up";
    CWinVipLevelUpPanel* up = CWinVipLevelUpPanel::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return up->isRunning(); })) << "the VIP level-up panel did not show";
    engine::ui::Widget* close = Helper::seekWidgetByName(up->getRootPanel(), "Button_close");
    // A running panel is not enough: the close button is tapped once Panel_1 is enabled.
    ASSERT_TRUE(waitFor([&] { return up->getRootPanel()->seekByName("Panel_1")->isEnabled(); }, 10));
    ASSERT_TRUE(tap(close));
    ASSERT_TRUE(waitFor([&] { return !up->isRunning(); }));
    // Closing one panel may bring up the next, so the poll repeats until the layer is empty. A
    // panel left there could cover the VIP button tapped next.
    ASSERT_TRUE(waitFor([&] {
        closePanelsExcept();
        engine::Node* tips = CWinDesktop::sharedWinDesktop()->getTipsLayer();
        return !tips || tips->getChildren().empty();
    }, 30)) << "panels stayed over the machine";

    // The top bar's VIP button opens the panel with both rewards waiting.
    CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
    ASSERT_TRUE(tap(Helper::seekWidgetByName(top->getRootPanel(), "Button_vip")));
    CWinVipPanel* panel = CWinVipPanel::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return panel->isRunning() && panel->getDailyDot() && panel->getDailyDot()->isVisible() &&
                                     panel->getLevelUpDot()->isVisible(); }))
        << "the status did not show both rewards";
    driver->stepSeconds(0.6f);  // past the pop-in
    const int gold = CPlayer::sharedPlayer()->getGold();
    const int gems = CPlayer::sharedPlayer()->getGem();
    ASSERT_TRUE(tap(Helper::seekWidgetByName(panel->getRootPanel(), "dailyBtn")));
    // Both the reply and the higher balance are awaited. The count can be compared with exactly 1
    // because no daily reward was asked for earlier in this test.
    ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::VipDailyReward) == 1 && CPlayer::sharedPlayer()->getGold() > gold; }))
        << "the daily reward was not paid";
    EXPECT_EQ(CPlayer::sharedPlayer()->getGem(), gems);  // VIP 1 pays coins only
    // A new baseline, so that the coins of the daily reward cannot pass for those of the level-up
    // reward.
    const int afterDaily = CPlayer::sharedPlayer()->getGold();
    ASSERT_TRUE(tap(Helper::seekWidgetByName(panel->getRootPanel(), "levelUpBtn")));
    ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::VipLevelUpReward) == 1 && CPlayer::sharedPlayer()->getGold() > afterDaily; }))
        << "the level-up reward was not paid";
    EXPECT_FALSE(panel->getDailyDot()->isVisible());
    EXPECT_FALSE(panel->getLevelUpDot()->isVisible());
    // Tapped again: nothing is sent, nothing is paid twice.
    tap(Helper::seekWidgetByName(panel->getRootPanel(), "dailyBtn"));
    EXPECT_EQ(count(requests, cmd::out::VipDailyReward), 1);
    EXPECT_TRUE(tap(Helper::seekWidgetByName(panel->getRootPanel(), "closeBtn")));
    EXPECT_FALSE(panel->isRunning());
    expectBalancesAreTheServers();
}

TEST_F(RewardsE2E, ALockedMachineUnlockedWithGemsFromTheOfferPanelOpens) {
    const std::string content = dir + "/content";
    // The package must be built before start(), since the server is pointed at this content
    // directory. Single quotes keep paths with spaces whole in the shell.
    ASSERT_EQ(std::system(("'" TM_SOURCE_DIR "/tools/build-packages' '" + content + "/res' machine_second >/dev/null").c_str()), 0);
    start({"--dev", "--content", content});
    // Index 1 here is the card named machine1 in the lobby and idx 1 in the unlock table; the
    // first machine has index 0.
    CMachine* second = CMachineManager::sharedMachineManager()->getMachineByIndex(1);
    ASSERT_FALSE(second->getIsActived());
    CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
    ASSERT_TRUE(waitFor([&] { return lobby->isRunning() && lobby->getRootPanel(); }));
    // The lobby is rebuilt whenever the activities change: the card is looked up afresh.
    auto card = [&] { return Helper::seekWidgetByName(lobby->getRootPanel(), "machine1"); };
    ASSERT_NE(card(), nullptr);
    CWinMachineUnlockPanel* offer = CWinMachineUnlockPanel::getSharedPtr();
    // Too few gems (10): the offer shows, its button sends nothing.
    ASSERT_TRUE(tap(card()));
    ASSERT_TRUE(waitFor([&] { return offer->isRunning(); })) << "no unlock offer";
    EXPECT_EQ(offer->getGemPrice(), 40);
    // The panel is given time to settle before the tap. Otherwise a tap lost to the opening
    // animation would also send nothing, and the zero count would prove nothing.
    driver->stepSeconds(0.6f);
    tap(Helper::seekWidgetByName(offer->getRootPanel(), "Button_unlock"));
    EXPECT_EQ(count(requests, cmd::out::UnlockMachine), 0);
    ASSERT_TRUE(tap(Helper::seekWidgetByName(offer->getRootPanel(), "Button_close")));
    ASSERT_TRUE(waitFor([&] { return !offer->isRunning(); }));

    // The middle value is the gems to add: 10 + 100 = 110, enough for the price of 40.
    sendDev(9001, [](CMessage& m) {
        m.setInt(0);
        m.setInt(100);
        m.setInt(0);
    });
    ASSERT_TRUE(waitFor([] { return CPlayer::sharedPlayer()->getGem() == 110; }));
    ASSERT_TRUE(tap(card()));
    ASSERT_TRUE(waitFor([&] { return offer->isRunning(); })) << "no unlock offer";
    driver->stepSeconds(0.6f);
    ASSERT_TRUE(tap(Helper::seekWidgetByName(offer->getRootPanel(), "Button_unlock")));
    ASSERT_TRUE(waitFor([&] { return second->getIsActived(); })) << "the unlock was not answered";
    // Exactly one request over both visits to the offer: the tap with too few gems added none.
    EXPECT_EQ(count(requests, cmd::out::UnlockMachine), 1);
    // The price came off once: 110 - 40 = 70.
    ASSERT_TRUE(waitFor([] { return CPlayer::sharedPlayer()->getGem() == 70; }));
    // The lobby selects the machine by itself; it downloads and opens.
    CWinMachineSecond* screen = CWinMachineSecond::sharedWinMachineSecond();
    // The long limit covers the download. Panels are closed on each poll so that none stays over
    // the lobby or the new screen.
    ASSERT_TRUE(waitFor([&] {
        closePanelsExcept();
        return screen->isRunning();
    }, 60)) << "the unlocked machine did not open";
    expectBalancesAreTheServers();
    // For good: the next login lists it open.
    auto database = gameserver::Database::open("sqlite:" + dir + "/x.db", 1);
    auto c = database->acquire();
    // The query does not filter by player, so the count of 1 relies on this guest being the sole
    // player to have unlocked the machine in this database.
    EXPECT_EQ(c->query("SELECT COUNT(*) FROM machine_unlocks WHERE list = 0 AND idx = 1").at(0).getInt(0), 1);
}

TEST_F(RewardsE2E, AWinGambledWonAndTakenThenWonAndLost) {
    start({"--dev"});
    CWinMachineFirst* s = enterFirstMachine();
    ASSERT_NE(s, nullptr);
    CWinGameble* g = CWinGameble::sharedWinGameble();
    // Asks for a big win on the next spin, then plays it. The ASSERTs in this and the following
    // lambdas leave just the lambda, not the test.
    auto bigWin = [&] {
        sendDev(200, [](CMessage& m) {
            m.setBool(false);
            m.setBool(false);
            m.setBool(false);
            m.setBool(true);
        });
        ASSERT_TRUE(waitFor([&] { return count(replies, 200) > 0; }));
        // Emptying the log lets the next bigWin() wait for its own 200 reply and not find the old
        // one. Any reply count taken before this call is void afterwards.
        replies.clear();
        ASSERT_TRUE(spin(s));
        // The score is the stake of the gamble, so it must be above zero.
        ASSERT_GT(s->getMachine()->getTotalScore(), 0);
    };
    // Sends the number of cards, then one code per card in the order they are drawn: {3, 0} goes
    // out as 2, 3, 0. No reply is awaited; the stepped frames give the command time to arrive
    // before the gamble opens.
    auto forceCards = [&](std::vector<char> cards) {
        sendDev(9004, [&](CMessage& m) {
            m.setChar(static_cast<char>(cards.size()));
            for (char c : cards) m.setChar(c);
        });
        driver->stepFrames(20);
    };
    auto openGamble = [&] {
        Widget* button = Helper::seekWidgetByName(s->getMenuBottom()->getRootPanel(), "Button_gamble");
        ASSERT_TRUE(waitFor([&] { return button->isVisible() && button->isTouchEnabled(); })) << "no gamble button";
        ASSERT_TRUE(tap(button));
        ASSERT_TRUE(waitFor([&] { return g->isRunning() && g->getBottomBar(); }));
        driver->stepFrames(10);
    };
    // Waits until the window takes input, taps red, then waits for the answer and for the window
    // to finish showing it. A closed window also counts as finished, because a gamble may end with
    // the guess.
    auto guessRed = [&] {
        const int before = count(replies, cmd::in::GambleResult);
        ASSERT_TRUE(waitFor([&] { return !g->isBlocked(); }, 10));
        ASSERT_TRUE(tap(Helper::seekWidgetByName(g->getBottomBar(), "RedButton")));
        ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::GambleResult) > before; }));
        ASSERT_TRUE(waitFor([&] { return !g->isRunning() || (!g->isReacting() && !g->isAwaitingReply()); }, 15));
    };

    // Won (a red card), then taken: the doubled stake is paid.
    bigWin();
    const int win = s->getMachine()->getTotalScore();
    forceCards({1});
    openGamble();
    guessRed();
    EXPECT_FALSE(g->getLost());
    // One right guess doubles the score: a win of 500 would stand at 1000.
    EXPECT_EQ(s->getMachine()->getTotalScore(), 2 * win);
    // Both counts are read before the tap. The request is checked straight after it without a
    // wait, so the take has to be sent within the tap itself.
    const int takes = count(requests, cmd::out::TakeWin);
    const int balances = count(replies, 201);
    ASSERT_TRUE(tap(Helper::seekWidgetByName(g->getPanelRoot(), "takeWin")));
    EXPECT_EQ(count(requests, cmd::out::TakeWin), takes + 1);
    ASSERT_TRUE(waitFor([&] { return !g->isRunning(); }));
    // The take's answer (its balance) before the balances are compared.
    ASSERT_TRUE(waitFor([&] { return count(replies, 201) > balances; })) << "the take was not answered";
    expectBalancesAreTheServers();

    // Won, then lost with a retry offered and declined: nothing comes back.
    bigWin();
    // Against a guess of red, 3 wins and 0 loses, so the first guess doubles the stake and the
    // second one takes it all.
    forceCards({3, 0});
    openGamble();
    guessRed();
    EXPECT_FALSE(g->getLost());
    guessRed();
    EXPECT_TRUE(g->getLost());
    ASSERT_TRUE(waitFor([&] { return g->isYouLoseShown(); }, 10));
    EXPECT_TRUE(g->getRetryOffered());
    // Declining the retry is what closes the gamble; the score must then be zero and the balances
    // unchanged by the lost win.
    ASSERT_TRUE(tap(Helper::seekWidgetByName(g->getYouLosePanel(), "Button_next_time")));
    ASSERT_TRUE(waitFor([&] { return !g->isRunning(); }, 10)) << "the gamble did not close";
    EXPECT_EQ(s->getMachine()->getTotalScore(), 0);
    expectBalancesAreTheServers();
}

}  // namespace

namespace {

// The bot of tidemarrow-play: every win gambled by taps (--gamble 1), the
// highest bet, then both VIP rewards collected from the top bar (--vip).
TEST_F(RewardsE2E, TheBotGamblesItsWinsAndCollectsTheVipRewardsByTaps) {
    // Only the server is started here: the client is a separate program, so the fixture's driver
    // and message logs play no part. Without --dev no cards or spins are forced, and the checks
    // allow for chance.
    startServer({"--start-level", "30", "--start-coins", "50000000"});
    std::string out;
    const int rc = e2e::runProgram(TM_BINARY_DIR "/bin/tidemarrow-play",
                                   {"--directory", server.address(), "--writable", dir + "/bot", "--fast", "--seconds",
                                    "400", "--bot", "play", "--machine", "0", "--spins", "20", "--gamble", "1", "--vip"},
                                   out);
    ASSERT_EQ(rc, 0) << out;
    // The program's output is the evidence: exit code 0 shows it finished, and these phrases show
    // which steps the bot really took.
    EXPECT_EQ(out.find("bot gives up"), std::string::npos) << out;
    EXPECT_NE(out.find("gamble 1 stakes "), std::string::npos) << "no win was gambled in 20 spins\n" << out;
    EXPECT_NE(out.find("bot taps RedButton"), std::string::npos) << out;
    EXPECT_NE(out.find("bot collects the VIP daily reward"), std::string::npos) << out;
    EXPECT_NE(out.find("bot collects the VIP level-up reward"), std::string::npos) << out;
    EXPECT_NE(out.find("wins gambled"), std::string::npos) << out;
    // The match points into out, which must stay alive and unchanged while m is used.
    std::smatch m;
    // Group 1 is the player id and group 2 the final coins: "player 7, coins 1200," gives 7 and
    // 1200. A dot does not match a line break, so the whole summary must be on one line.
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(summary: goal reached, .*player (\d+), coins (\d+),)"))) << out;
    auto database = gameserver::Database::open("sqlite:" + dir + "/x.db", 1);
    auto c = database->acquire();
    gameserver::Store store(*c);
    // The id comes from the bot's output, because the player logged in inside the other process
    // and not in this one.
    auto p = store.loadPlayer(std::stoll(m[1]));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->coins, std::stoll(m[2])) << "the client's last balance is not the server's\n" << out;
    EXPECT_EQ(store.ledgerSum(p->id, gameserver::Currency::Coins), p->coins);
    // A lower bound, since 20 spins at high bets may lift the player by more than one level.
    EXPECT_GE(p->vip, 1);
}

}  // namespace
