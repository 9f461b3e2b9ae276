// The free rewards by taps against the real server: the daily bonus on
// consecutive days of the moved --dev clock, the bonus wheel in each of its
// three uses, the lucky chest opened for gems and the treasure vault filled
// by a spin and opened. After each, the balance the client shows is the
// server's, and the server's ledger explains it.
#include "Classes/slots/BigWinPanel.h"
#include "Classes/ui/bonus/CWinCollectBonusPanel.h"
#include "Classes/ui/bonus/CWinDailyBonusPanel.h"
#include "Classes/ui/bonus/CWinOpenChest.h"
#include "Classes/ui/bonus/CWinTreasureLibrary.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/ui/Controls.h"
#include "server/Db.h"
#include "server/Store.h"
#include "Classes/ui/vip/CWinVipPanel.h"
#include "tests/e2e/ClientE2E.h"

#include <ctime>
#include <filesystem>
#include <regex>

namespace {

class BonusE2E : public e2e::ClientE2E {
protected:
    void login() {
        const int lists = count(replies, 102);
        tapGuest();
        ASSERT_TRUE(waitFor([&] { return count(replies, 102) > lists && inPlay(); })) << "did not reach the play state";
    }
    void relogin() {
        CState::switchState(STATE_START);
        ASSERT_TRUE(waitFor([] { return CState::getCurrentStateId() == STATE_LOGIN; }));
        login();
    }
    void send(CMessage& m) { CMessageSend::sharedMessageSend()->sendMsg(m); }
    void grant(int coins, int gems) {
        CMessage m;
        m.setCmdId(9001);
        m.setInt(coins);
        m.setInt(gems);
        m.setInt(0);
        const int before = count(replies, gems ? 202 : 201);
        send(m);
        ASSERT_TRUE(waitFor([&] { return count(replies, gems ? 202 : 201) > before; }));
    }
    // The test's one outside step: the server's bonus clock moves forward.
    void moveClock(int seconds) {
        CMessage m;
        m.setCmdId(9011);
        m.setInt(seconds);
        const int before = count(replies, 304);
        send(m);
        ASSERT_TRUE(waitFor([&] { return count(replies, 304) > before; }));
    }
    bool tap(engine::ui::Widget* w) { return w && driver->tapNode(w); }

    // The wheel of that use, from its intro to the balance after it stopped.
    void spinWheel(COLLECT_BONUS_MODEL model) {
        CWinCollectBonusPanel* wheel = CWinCollectBonusPanel::sharedPtr();
        ASSERT_TRUE(waitFor([&] {
            return wheel->isRunning() && wheel->getModel() == model && wheel->getContent() &&
                   wheel->getContent()->getParent() == wheel->getRootPanel();
        })) << "wheel " << model << " did not open";
        const int balances = count(replies, 201);
        ASSERT_TRUE(tap(wheel->getContent()->seekByName("Button_spin")));
        ASSERT_TRUE(waitFor([&] { return wheel->getWheelState() == 3; }, 30)) << "the wheel did not stop";
        EXPECT_EQ(static_cast<int>(wheel->getRotation()), CWinCollectBonusPanel::restingRotation(wheel->getSector()));
        ASSERT_TRUE(waitFor([&] { return count(replies, 201) > balances; })) << "no balance after the wheel";
        expectServersBalance("the wheel");
    }
};

TEST_F(BonusE2E, DailyBonusOnConsecutiveDaysAndTheWheelInEachUse) {
    startServer({"--dev", "--daily-bonus", "on"});
    startClient();
    login();
    grant(0, 30);
    CPlayer* player = CPlayer::sharedPlayer();
    // The bonus days begin at midnight UTC and the chests below take 8.5 hours
    // of the clock: it starts just after a midnight, so that the day after is
    // day 2 at whatever hour the test runs (the player's clock offset is 0).
    // The new day that move begins is told in the session; the day 1 panel
    // is the one of the next login.
    moveClock(static_cast<int>(86400 - std::time(nullptr) % 86400 + 60));
    relogin();

    // Day 1 at login, then the daily free wheel and the gem wheel after it.
    CWinDailyBonusPanel* daily = CWinDailyBonusPanel::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return daily->isRunning() && daily->getRootPanel(); })) << "no daily bonus";
    EXPECT_EQ(daily->getDay(), 1);
    EXPECT_TRUE(daily->getRootPanel()->seekByName("Image_day1")->seekByName("Image_today")->isVisible());
    const int gold = player->getGold();
    ASSERT_TRUE(tap(daily->getRootPanel()->seekByName("Button_collect")));
    ASSERT_TRUE(waitFor([&] { return player->getGold() == gold + 2000; }));
    expectServersBalance("day 1");
    spinWheel(COLLECT_BONUS_DAILY);
    spinWheel(COLLECT_BONUS_GEM);
    EXPECT_EQ(player->getGem(), 20);
    ASSERT_TRUE(waitFor([] { return !CWinCollectBonusPanel::sharedPtr()->isRunning(); }))
        << "the gem wheel closes after its turn";

    // The timed chests through the lobby's chest button, then its wheel.
    CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
    const int waits[9] = {600, 1200, 1800, 1800, 3600, 3600, 5400, 5400, 7200};
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        moveClock(waits[n]);
        engine::ui::Widget* button = nullptr;
        ASSERT_TRUE(waitFor([&] {
            button = lobby->getRootPanel()->seekByName("Image_chest")->seekByName("Button_chest");
            return button->isVisible() && button->isTouchEnabled();
        })) << "the chest button did not show";
        ASSERT_TRUE(tap(button));
        ASSERT_TRUE(waitFor([&] { return player->getCollectCount() == n + 1; }));
    }
    expectServersBalance("eight chests");
    moveClock(waits[8]);
    engine::ui::Widget* reel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        reel = lobby->getRootPanel()->seekByName("Image_chest")->seekByName("Button_chest_reel");
        return reel->isVisible() && reel->isTouchEnabled();
    }));
    ASSERT_TRUE(tap(reel));
    spinWheel(COLLECT_BONUS_CHEST);
    EXPECT_EQ(player->getCollectCount(), 0) << "the cycle starts again";
    // The gem wheel follows; closing it costs nothing.
    CWinCollectBonusPanel* wheel = CWinCollectBonusPanel::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return wheel->isRunning() && wheel->getModel() == COLLECT_BONUS_GEM; }));
    engine::ui::Widget* close = wheel->getRootPanel()->seekByName("Button_close");
    ASSERT_TRUE(close->isVisible());
    ASSERT_TRUE(tap(close));
    ASSERT_TRUE(waitFor([&] { return !wheel->isRunning(); }));

    // The next day of the clock: a fresh login offers day 2.
    moveClock(86400);
    relogin();
    ASSERT_TRUE(waitFor([&] { return daily->isRunning() && daily->getRootPanel(); })) << "no daily bonus on day 2";
    EXPECT_EQ(daily->getDay(), 2);
    EXPECT_TRUE(daily->getRootPanel()->seekByName("Image_day1")->seekByName("Image_done")->isVisible());
    const int before = player->getGold();
    ASSERT_TRUE(tap(daily->getRootPanel()->seekByName("Button_close")));
    ASSERT_TRUE(waitFor([&] { return player->getGold() == before + 4000; })) << "closing collects too";
    expectServersBalance("day 2");
    spinWheel(COLLECT_BONUS_DAILY);
}

TEST_F(BonusE2E, ALuckyChestForGemsAndTheVaultFilledByASpin) {
    startServer({"--dev", "--start-level", "30", "--start-coins", "1000000"});
    startClient();
    login();
    grant(0, 20);
    CPlayer* player = CPlayer::sharedPlayer();

    // The lucky chest from the top menu.
    CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
    ASSERT_TRUE(waitFor([&] { return top->isRunning() && top->getRootPanel(); }));
    ASSERT_TRUE(tap(top->getRootPanel()->seekByName("Image_chest")));
    CWinOpenChest* chest = CWinOpenChest::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return chest->isRunning() && count(replies, 315) == 1; }));
    driver->stepSeconds(0.6f);  // past the pop-in
    const int gems = player->getGem();
    ASSERT_TRUE(tap(chest->getRootPanel()->seekByName("Image_btn_bg")->seekByName("Button_open")));
    ASSERT_TRUE(waitFor([&] { return count(replies, 314) == 1; }));
    ASSERT_TRUE(waitFor([&] { return !chest->isCounting() && chest->getShown() == chest->getAmount(); }, 30));
    EXPECT_GT(chest->getAmount(), 0);
    const int won = chest->getRewardType() == 1 ? chest->getAmount() : 0;
    EXPECT_EQ(player->getGem(), gems - 3 + won);
    expectServersBalance("the lucky chest");
    ASSERT_TRUE(tap(chest->getRootPanel()->seekByName("Button_close")));
    ASSERT_TRUE(waitFor([&] { return !chest->isRunning(); }));

    // One spin at the top bet fills the vault past its opening amount.
    CMessage open;
    open.setCmdId(11);
    open.setChar(0);
    send(open);
    engine::Node* spin = nullptr;
    ASSERT_TRUE(waitFor([&] { return (spin = driver->find("Button_spin")) != nullptr && driver->isShown(spin); }));
    ASSERT_TRUE(driver->tapNode(spin));
    ASSERT_TRUE(waitFor([&] { return player->getTreasureDone(); }, 30)) << "the vault did not fill";
    const int vault = player->getTreasureAmount();
    EXPECT_GE(vault, 10000);
    // A big win's panel closes first, as a player would close it.
    driver->stepSeconds(4.f);
    if (BigWinPanel::sharedBigWinPanel()->isRunning())
        driver->tapNode(driver->find("collectBtn"));
    ASSERT_TRUE(waitFor([] { return !BigWinPanel::sharedBigWinPanel()->isRunning(); }, 20));
    // The top bet's stake may also reach VIP level 1 (502 comes with the
    // spin): its panel is queued behind the others, so wait for it however
    // late it shows, or it would take the vault's taps.
    CWinVipLevelUpPanel* vipUp = CWinVipLevelUpPanel::sharedPtr();
    if (count(replies, 502) > 0) {
        ASSERT_TRUE(waitFor([&] { return vipUp->isRunning(); }, 30)) << "the VIP level-up panel did not show";
        ASSERT_TRUE(waitFor([&] { return vipUp->getRootPanel()->seekByName("Panel_1")->isEnabled(); }, 10));
        ASSERT_TRUE(driver->tapNode(vipUp->getRootPanel()->seekByName("Button_close")));
        ASSERT_TRUE(waitFor([&] { return !vipUp->isRunning(); }));
    }
    expectServersBalance("the spin");

    ASSERT_TRUE(tap(top->getRootPanel()->seekByName("Image_treasure_library")));
    CWinTreasureLibrary* library = CWinTreasureLibrary::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return library->isRunning() && library->isAppearDone(); }));
    EXPECT_TRUE(library->getClickHint()->isVisible());
    engine::ui::Widget* door = library->getRootPanel()->seekByName("Panel_open");
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(tap(door));
        ASSERT_EQ(library->getOpenStep(), step);
        if (step < 3) {
            ASSERT_TRUE(waitFor([&] { return library->isOpenIdle(); }));
        }
    }
    const int gold = player->getGold();
    ASSERT_TRUE(waitFor([&] { return count(replies, 317) >= 2 && player->getGold() == gold + vault; }))
        << "the vault did not pay";
    EXPECT_FALSE(player->getTreasureDone());
    EXPECT_EQ(player->getTreasureAmount(), 0);
    ASSERT_TRUE(tap(library->getRootPanel()->seekByName("Image_collect")->seekByName("Button_collect")));
    ASSERT_TRUE(waitFor([&] { return !library->isRunning(); }));
    expectServersBalance("the vault");
}

// The play bot collects what is due as it enters the lobby, by taps, and
// pictures each panel; its last balance is the server's and the ledger's.
TEST_F(BonusE2E, ThePlayBotCollectsTheDailyBonusAndTheWheelsAndOpensAFullVault) {
    startServer({"--dev", "--daily-bonus", "on", "--start-gems", "30"});
    auto play = [&](const std::string& shots, std::string& out) {
        return e2e::runProgram(TM_BINARY_DIR "/bin/tidemarrow-play",
                               {"--directory", server.address(), "--writable", dir + "/bot", "--fast", "--seconds",
                                "120", "--bot", "play", "--spins", "1", "--lucky-chest", "--screenshot", shots},
                               out);
    };
    std::string out;
    ASSERT_EQ(play(dir + "/shots1", out), 0) << out;
    for (const char* line : {"bonus daily day 1 collected", "bonus wheel daily stopped on sector",
                             "bonus gem wheel closed", "bonus lucky chest gave"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    const std::regex stopped(R"(bonus wheel daily stopped on sector (\d+) at (\d+) degrees)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, stopped)) << out;
    EXPECT_EQ(std::stoi(m[2]), 36 * std::stoi(m[1]) - 36);
    for (const char* picture : {"daily-bonus", "wheel-daily", "wheel-daily-stopped", "wheel-gem", "lucky-chest"}) {
        bool found = false;
        for (const auto& f : std::filesystem::directory_iterator(dir + "/shots1"))
            found = found || f.path().filename().string().find(std::string("-") + picture + ".png") != std::string::npos;
        EXPECT_TRUE(found) << "no picture of " << picture;
    }
    EXPECT_EQ(out.find("bot gives up"), std::string::npos) << out;

    // Many spins later the vault is full: the next visit opens it.
    const std::regex summary(R"(summary: goal reached, .*player (\d+), coins (\d+),)");
    ASSERT_TRUE(std::regex_search(out, m, summary)) << out;
    const long long playerId = std::stoll(m[1]);
    {
        auto db = gameserver::Database::open("sqlite:" + dir + "/x.db", 1);
        auto c = db->acquire();
        c->exec("UPDATE player_bonuses SET vault = vault + 20000 WHERE player_id = ?", {static_cast<int64_t>(playerId)});
    }
    out.clear();
    ASSERT_EQ(play(dir + "/shots2", out), 0) << out;
    EXPECT_NE(out.find("bonus vault opened"), std::string::npos) << out;
    EXPECT_EQ(out.find("bonus daily day"), std::string::npos) << "the day's bonus is collected once\n" << out;
    ASSERT_TRUE(std::regex_search(out, m, summary)) << out;
    auto db = gameserver::Database::open("sqlite:" + dir + "/x.db", 1);
    auto c = db->acquire();
    gameserver::Store store(*c);
    EXPECT_EQ(store.loadPlayer(playerId)->coins, std::stoll(m[2])) << out;
    EXPECT_EQ(store.ledgerSum(playerId, gameserver::Currency::Coins), std::stoll(m[2])) << out;
}

}  // namespace
