// Each machine of the classic list by taps against the real server started
// with --dev --start-level 25: entered from the lobby, a paid spin that wins
// and is presented, the machine's own feature reached with forced stops (the
// vampire reel under the blood moon, the multipliers, the ninja's clones, the
// pumpkins and their exchange, the reversed lines), its free spins to the
// summary, and back to the lobby. The ledger then explains the balance the
// client shows and every jackpot pool.
#include "Classes/machine/show/CClassicShow.h"
#include "Classes/machine/show/CMachineShowBase.h"
#include "Classes/ui/panels/CWinHallowmasActivityPanel.h"
#include "server/Store.h"
#include "server/slot/Jackpot.h"
#include "tests/e2e/ClassicE2E.h"

#include <algorithm>

namespace {

class ClassicFeaturesE2E : public e2e::ClassicE2E {
protected:
    void startAtStartLevel() {
        const std::string content = dir + "/content";
        const std::string tool = std::string(TM_SOURCE_DIR) + "/tools/build-packages";
        ASSERT_EQ(std::system(("'" + tool + "' '" + content +
                               "/res' classic_first classic_third slot_ninja slot_egypt >/dev/null")
                                  .c_str()),
                  0);
        startServer({"--dev", "--content", content, "--start-level", "25"});
        startClient();
        tapGuest();
        ASSERT_TRUE(waitFor([] { return inPlay(); })) << "did not reach the play state";
        ASSERT_GE(CPlayer::sharedPlayer()->getLevel(), 25);
        driver->stepFrames(30);
        ASSERT_TRUE(clearPanels());
    }
    static std::vector<uint8_t> winningStops() {
        std::vector<uint8_t> s = losingStops();
        for (size_t c = 0; c < 5; ++c) s[c] = 5;  // the top row
        return s;
    }
    static CMachineShowBase* fourRowShow(int classic) {
        return dynamic_cast<CWinSlot4X5*>(screen(classic))->getShow();
    }
    // The paid spin that wins: its lines are presented.
    void winAndPresent(int classic) {
        CWinBaseSlot* s = screen(classic);
        const std::vector<uint8_t> stops = winningStops();
        force(&stops, false);
        ASSERT_TRUE(spinOnce(classic));
        EXPECT_GT(s->getMachine()->getTotalScore(), 0);
        ASSERT_TRUE(waitIdle(s));
        const size_t lines = classic < 2 ? dynamic_cast<CWinClassicSlot*>(s)->getClassicShow()->getWinLines().size()
                                         : fourRowShow(classic)->getWinLines().size();
        EXPECT_GE(lines, 1u) << "the winning lines were not presented";
    }
    // Free spins forced on, with `during` forced on the first free spin;
    // `seen` is asked every frame until the summary has ended the feature.
    void freeSpins(int classic, const std::vector<uint8_t>* during, const std::function<bool()>& seen) {
        CWinBaseSlot* s = screen(classic);
        force(nullptr, true);
        const int over = count(requests, cmd::out::FeatureOver);
        ASSERT_TRUE(spinOnce(classic)) << "state " << s->getSpinStatus() << " locked "
                                       << CWinDesktop::sharedWinDesktop()->isScreenLocked() << " coins "
                                       << CPlayer::sharedPlayer()->getGold() << " bet "
                                       << s->getMenuBottom()->getTotalBet() << " sent "
                                       << count(requests, cmd::out::ClassicSpin) << " answered "
                                       << count(replies, cmd::in::ClassicSpin);
        ASSERT_TRUE(s->isFreeSpinStart()) << "left " << static_cast<int>(s->getMachine()->getFreeSpinNum());
        if (during) force(during, false);
        bool saw = !seen;
        ASSERT_TRUE(waitFor([&] {
            closeShownPanels();
            if (seen && seen()) saw = true;
            return count(requests, cmd::out::FeatureOver) > over && s->getSpinStatus() == SPIN_IDLE;
        }, 150)) << "the free spins did not end, state " << s->getSpinStatus();
        EXPECT_TRUE(saw) << "the free-spin feature was not shown";
        EXPECT_FALSE(CWinDesktop::sharedWinDesktop()->isScreenLocked());
    }
    void expectLedgerExplains() {
        const int64_t player = CPlayer::sharedPlayer()->getId();
        // The last balance the server sent has been shown.
        driver->stepFrames(30);
        auto database = gameserver::Database::open("sqlite:" + dir + "/x.db", 1);
        auto c = database->acquire();
        gameserver::Store store(*c);
        gameserver::inTransaction(*c, [&] {  // one snapshot of balances, pools and ledgers
            EXPECT_EQ(store.ledgerSum(player, gameserver::Currency::Coins), store.loadPlayer(player)->coins);
            EXPECT_EQ(store.loadPlayer(player)->coins, CPlayer::sharedPlayer()->getGold());
            gameserver::slot::JackpotStore pools(*c);
            EXPECT_EQ(pools.poolSum(), pools.ledgerSum()) << "a pool not explained by its ledger";
        });
    }
};

TEST_F(ClassicFeaturesE2E, EachMachineWinsReachesItsFeatureAndFreeSpinsAndReturns) {
    startAtStartLevel();

    {
        SCOPED_TRACE("vampires");
        enterByCard(0);
        auto* s = dynamic_cast<CWinClassicSlot*>(screen(0));
        winAndPresent(0);
        // A reel of vampires in the middle, the blood moon on the last reel.
        std::vector<uint8_t> stops = losingStops();
        stops[2] = stops[7] = stops[12] = 1;
        stops[14] = 13;
        force(&stops, false);
        ASSERT_TRUE(spinOnce(0));
        ASSERT_TRUE(waitIdle(s));
        EXPECT_TRUE(s->getMachine()->getIsReelVampire());
        EXPECT_TRUE(s->isBloodMoon());
        EXPECT_EQ(s->getVampireMark(), 3);
        engine::ui::Widget* blood = engine::ui::Helper::seekWidgetByName(s->getRootPanel(), "ScrollView_anim2");
        ASSERT_NE(blood, nullptr);
        EXPECT_FALSE(blood->getChildren().empty()) << "no blood on the vampire reel";
        freeSpins(0, nullptr, {});
        ASSERT_TRUE(backToLobby());
    }
    {
        SCOPED_TRACE("multipliers");
        enterByCard(1);
        auto* s = dynamic_cast<CWinClassicThird*>(screen(1));
        winAndPresent(1);
        std::vector<uint8_t> stops = losingStops();
        stops[0] = stops[1] = stops[3] = stops[4] = 5;
        stops[2] = 0;  // a wild in column 2 multiplies its line by 3
        freeSpins(1, &stops, [&] {
            CClassicMachineThirdShow* show = s->getThirdShow();
            if (!show) return false;
            for (const auto& m : show->getMultiples())
                if (m.first == 2 && m.second.find("/3.png") != std::string::npos) return true;
            return false;
        });
        ASSERT_TRUE(backToLobby());
    }
    {
        SCOPED_TRACE("ninja");
        enterByCard(2);
        winAndPresent(2);
        std::vector<uint8_t> stops = losingStops();
        stops[2] = stops[12] = 13;
        freeSpins(2, &stops, [&] {
            auto* show = dynamic_cast<CMachineShow4X5*>(fourRowShow(2));
            return show && show->getShadowTargets().size() == 4;
        });
        ASSERT_TRUE(backToLobby());
    }
    {
        SCOPED_TRACE("egypt");
        enterByCard(3);
        auto* s = dynamic_cast<CWinSlot4X5*>(screen(3));
        winAndPresent(3);
        // Twenty pumpkins: the bird, the count, then the exchange by taps.
        std::vector<uint8_t> stops(20, 13);
        force(&stops, false);
        ASSERT_TRUE(spinOnce(3));
        ASSERT_TRUE(waitIdle(s));
        EXPECT_TRUE(dynamic_cast<CMachineShowEgypt*>(s->getShow())->isBirdShown());
        ASSERT_TRUE(waitFor([&] { return !s->arePumpkinsFlying(); }));
        EXPECT_GE(CPlayer::sharedPlayer()->getPumpkinNum(), 20);
        ASSERT_TRUE(tap(engine::ui::Helper::seekWidgetByName(s->getRootPanel(), "Image_pumpkin")));
        CWinHallowmasActivityPanel* panel = CWinHallowmasActivityPanel::getSharedPtr();
        ASSERT_TRUE(waitFor([&] { return panel->isRunning() && panel->getRedeemButton(0); }));
        driver->stepFrames(20);
        const int coins = CPlayer::sharedPlayer()->getGold();
        const int pumpkins = CPlayer::sharedPlayer()->getPumpkinNum();
        const int answers = count(replies, cmd::in::SeasonalCount);
        ASSERT_TRUE(tap(panel->getRedeemButton(0)));
        ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::SeasonalCount) > answers; }));
        ASSERT_TRUE(waitFor([&] { return CPlayer::sharedPlayer()->getGold() == coins + 20000; }))
            << "coins " << CPlayer::sharedPlayer()->getGold() << " before " << coins;
        EXPECT_EQ(CPlayer::sharedPlayer()->getPumpkinNum(), pumpkins - 20);
        EXPECT_EQ(panel->getPumpkins(), pumpkins - 20);
        ASSERT_TRUE(tap(panel->getRootPanel()->seekByName("Button_close")));
        // Free spins pay both ways: the reversed lines come after the others.
        std::vector<uint8_t> both = losingStops();
        both[2] = both[3] = both[4] = 6;
        freeSpins(3, &both, [&] {
            auto* show = dynamic_cast<CMachineShowEgypt*>(s->getShow());
            return show && show->getReversedLineCount() >= 1;
        });
        ASSERT_TRUE(backToLobby());
    }
    expectLedgerExplains();
}

}  // namespace
