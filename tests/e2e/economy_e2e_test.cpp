// What changes with time while a player plays, by taps against the real
// server: activity pages that start and end during the session (118 / 114
// through the heartbeats) and what a tap on each opens; a new day of the
// --dev bonus clock, whose bonus shows in the lobby or at the top bar's
// lobby button; the boost prices beside the boost choices. The play bot
// does the same by its own taps.
#include "Classes/slots/video/CWinMachines.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/bonus/CWinCollectBonusPanel.h"
#include "Classes/ui/bonus/CWinDailyBonusPanel.h"
#include "Classes/ui/bonus/CWinOpenChest.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "server/Db.h"
#include "server/Rules.h"
#include "server/Store.h"
#include "tests/e2e/BotE2E.h"
#include "tests/e2e/ClientE2E.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

using engine::ui::Helper;
using engine::ui::Widget;

uint32_t crc32Of(const std::string& bytes) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A picture of the given size (the head of a PNG is all the client reads of it).
std::string pngHead(uint32_t w, uint32_t h) {
    auto be = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    std::string ihdr = "IHDR" + be(w) + be(h) + std::string("\x08\x02\x00\x00\x00", 5);
    const uint32_t crc = crc32Of(ihdr);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(crc);
}

// The activity packages act_<id> (marker and page picture) into OUT, as the
// operator puts them on the resource server.
void buildActivityPackages(const std::string& dir, const std::string& out, const std::vector<int>& ids) {
    const std::string src = dir + "/acts";
    for (int id : ids) {
        const std::string res = src + "/act_" + std::to_string(id) + "/res";
        std::filesystem::create_directories(res);
        std::ofstream(res + "/act_" + std::to_string(id) + ".xml") << "<package/>\n";
        std::ofstream(res + "/act.png", std::ios::binary) << pngHead(260, 380);
    }
    const std::string tool = std::string(TM_SOURCE_DIR) + "/tools/build-packages";
    ASSERT_EQ(std::system(("'" + tool + "' --src '" + src + "' '" + out + "' >/dev/null").c_str()), 0);
}

class EconomyE2E : public e2e::ClientE2E {
protected:
    void login() {
        tapGuest();
        ASSERT_TRUE(waitFor([] { return inPlay(); })) << "did not reach the play state";
        ASSERT_TRUE(waitFor([] { return CWinGameMain::sharedWinGameMain()->isRunning(); }));
    }
    bool tap(engine::Node* w) { return w && driver->tapNode(w); }
    void send(short command, int value) {
        CMessage m;
        m.setCmdId(command);
        m.setInt(value);
        CMessageSend::sharedMessageSend()->sendMsg(m);
    }
    static CWinGameMain* lobby() { return CWinGameMain::sharedWinGameMain(); }
    static Widget* topButton(const char* name) {
        CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
        return top->getRootPanel() ? Helper::seekWidgetByName(top->getRootPanel(), name) : nullptr;
    }
    // The lobby's page of an activity, once it is the top one on show (until
    // the carousel first turns every page is up and a tap takes the top one).
    Widget* pageOnShow(int id, double seconds = 20) {
        Widget* found = nullptr;
        waitFor([&] {
            found = nullptr;
            if (!lobby()->isRunning()) return false;
            Widget* top = nullptr;
            for (Widget* p : lobby()->getPages())
                if (p->isVisible() && p->isTouchEnabled()) top = p;
            if (top && top->getName() == "actionBtn" && top->getTag() == id) found = top;
            return found != nullptr;
        }, seconds);
        return found;
    }
    std::vector<int> pageIds() const {
        std::vector<int> ids;
        for (Widget* p : lobby()->getPages())
            if (p->getName() == "actionBtn") ids.push_back(p->getTag());
        return ids;
    }
    CWinMachineFirst* enterFirstMachine() {
        Widget* card = Helper::seekWidgetByName(lobby()->getRootPanel(), "machine0");
        EXPECT_NE(card, nullptr);
        if (!card || !tap(card->seekByName("startBtn"))) return nullptr;
        CWinMachineFirst* s = CWinMachineFirst::sharedWinMachineFirst();
        EXPECT_TRUE(waitFor([&] { return s->isRunning() && s->getMenuBottom() && s->getMenuBottom()->getRootPanel(); },
                            30))
            << "the first machine did not open";
        driver->stepFrames(30);
        return s;
    }
    bool backToLobby() {
        Widget* back = nullptr;
        if (!waitFor([&] {
                back = topButton("Button_lobby");
                return back && back->isVisible() && back->isTouchEnabled();
            }))
            return false;
        return tap(back) && waitFor([] { return lobby()->isRunning(); });
    }
};

TEST_F(EconomyE2E, ActivityPagesComeAndGoDuringTheSessionAndEveryTapOpensSomething) {
    // The packages first: the 30 s until page 4 starts are the server's start
    // and the login's, not the packaging tool's too.
    buildActivityPackages(dir, dir + "/content/res", {1, 2, 3, 4, 5});
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    auto at = [&](int64_t d) { return std::to_string(now + d); };
    // 1 the lucky chest, 2 the tournament list (no window here), 3 the first
    // video machine's offer, 4 starts and 5 ends while the player plays.
    const std::string file = dir + "/activities.txt";
    std::ofstream(file) << "1 " << at(-60) << " " << at(3600) << " 3 1 1 20 Lucky chest week\n"
                        << "2 " << at(-60) << " " << at(3600) << " 6 1 0 0 Tournament week\n"
                        << "3 " << at(-60) << " " << at(3600) << " 0 2 40 0 0\n"
                        << "4 " << at(30) << " " << at(3600) << " 3 0\n"
                        << "5 " << at(-60) << " " << at(32) << " 0 0\n";
    startServer({"--dev", "--activities", file, "--content", dir + "/content"});
    startClient();
    login();
    ASSERT_TRUE(waitFor([&] { return pageIds() == std::vector<int>{1, 2, 3, 5}; }, 30))
        << "the carousel did not show the running activities, " << std::time(nullptr) - now
        << " s after the activity file was written (page 4 starts at 30 s)";

    // The lucky chest (type 3).
    Widget* page = pageOnShow(1);
    ASSERT_TRUE(tap(page));
    CWinOpenChest* chest = CWinOpenChest::sharedPtr();
    ASSERT_TRUE(waitFor([&] { return chest->isRunning() && chest->getRootPanel(); })) << "the chest did not open";
    driver->stepFrames(30);   // its pop-in
    ASSERT_TRUE(tap(chest->getRootPanel()->seekByName("Button_close")));
    ASSERT_TRUE(waitFor([&] { return !chest->isRunning(); }));

    // The tournament list is not built: its text and time left instead.
    ASSERT_TRUE(tap(pageOnShow(2)));
    CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
    ASSERT_TRUE(waitFor([&] { return alert->isRunning(); })) << "the tournament page opened nothing";
    driver->stepFrames(30);
    EXPECT_EQ(alert->getType(), ALERT_TEXT);
    EXPECT_EQ(alert->getString().rfind("Tournament week - ends in 00:", 0), 0u) << alert->getString();
    ASSERT_TRUE(tap(Helper::seekWidgetByName(alert->getTouchGroup()->getRootWidget(), CWinAlertPanel::kButtonName)));
    ASSERT_TRUE(waitFor([&] { return !alert->isRunning(); }));

    // The offer of the first video machine opens it; the top bar brings the player back.
    ASSERT_TRUE(tap(pageOnShow(3)));
    CWinMachineFirst* machine = CWinMachineFirst::sharedWinMachineFirst();
    ASSERT_TRUE(waitFor([&] { return machine->isRunning(); }, 30)) << "the machine of the offer did not open";
    ASSERT_TRUE(backToLobby());

    // Within the session, by the heartbeats: 4 starts, 5 ends.
    ASSERT_TRUE(waitFor([&] { return pageIds() == std::vector<int>{1, 2, 3, 4}; }, 60))
        << "the lobby did not follow the activities that started and ended";
    EXPECT_GE(count(replies, 118), 1);
    EXPECT_GE(count(replies, 114), 1);
    const std::vector<ActivityData> list = CPlayer::sharedPlayer()->getActivityListVec();
    ASSERT_EQ(list.size(), 4u);
    ASSERT_TRUE(tap(pageOnShow(4, 30)));
    ASSERT_TRUE(waitFor([&] { return chest->isRunning(); })) << "the new page's chest did not open";
}

TEST_F(EconomyE2E, ANewDayDuringTheSessionShowsItsBonusInTheLobbyAndAtTheLobbyButton) {
    startServer({"--dev", "--daily-bonus", "on"});
    startClient();
    login();
    CPlayer* player = CPlayer::sharedPlayer();
    CWinDailyBonusPanel* daily = CWinDailyBonusPanel::sharedPtr();
    CWinCollectBonusPanel* wheel = CWinCollectBonusPanel::sharedPtr();
    // Collects the panel on show, and closes the wheels that follow it.
    auto collect = [&](int day) {
        ASSERT_TRUE(waitFor([&] { return daily->isRunning() && daily->getRootPanel(); })) << "no daily bonus";
        EXPECT_EQ(daily->getDay(), day);
        const int gold = player->getGold();
        ASSERT_TRUE(tap(daily->getRootPanel()->seekByName("Button_collect")));
        ASSERT_TRUE(waitFor([&] { return player->getGold() > gold; }));
        for (COLLECT_BONUS_MODEL model : {COLLECT_BONUS_DAILY, COLLECT_BONUS_GEM}) {
            ASSERT_TRUE(waitFor([&] {
                return wheel->isRunning() && wheel->getModel() == model && wheel->getContent() &&
                       wheel->getContent()->getParent() == wheel->getRootPanel();
            })) << "wheel " << model;
            if (model == COLLECT_BONUS_GEM) {
                ASSERT_TRUE(tap(wheel->getRootPanel()->seekByName("Button_close")));
                break;
            }
            ASSERT_TRUE(tap(wheel->getContent()->seekByName("Button_spin")));
            ASSERT_TRUE(waitFor([&] { return wheel->getWheelState() == 3; }, 30)) << "the wheel did not stop";
        }
        ASSERT_TRUE(waitFor([&] { return !wheel->isRunning() && !daily->isRunning(); }));
        expectServersBalance();
    };
    collect(1);

    // In the lobby: the next day's panels come at once.
    send(9011, 86400);
    ASSERT_TRUE(waitFor([&] { return daily->isRunning(); })) << "the new day did not show in the lobby";
    collect(2);

    // In a machine: the day waits for the top bar's lobby button.
    ASSERT_TRUE(enterFirstMachine());
    const int told = count(replies, 306);
    send(9011, 86400);
    ASSERT_TRUE(waitFor([&] { return count(replies, 306) > told; }));
    driver->stepFrames(30);
    EXPECT_FALSE(daily->isRunning()) << "not over the machine";
    EXPECT_EQ(player->getDailyBonusState(), 0);
    ASSERT_TRUE(backToLobby());
    collect(3);
}

TEST_F(EconomyE2E, TheBoostChoicesShowTheServersPricesBeforeAndAfterTheFreeUse) {
    startServer({"--dev", "--start-level", "30"});
    startClient();
    login();
    CWinMachineFirst* s = enterFirstMachine();
    ASSERT_TRUE(s);
    CWinMenuBottom* bar = s->getMenuBottom();
    auto shown = [&](int level) -> std::string {
        Widget* choice = bar->seekUnder("boostarea", "boost" + std::to_string(level));
        engine::Node* tag = choice ? choice->getChildByName(CWinMenuBottom::kBoostPriceName) : nullptr;
        auto* label = tag ? dynamic_cast<engine::ui::TextBMFont*>(tag->getChildByName("Label_price")) : nullptr;
        return label ? label->getString() : "";
    };
    ASSERT_TRUE(tap(bar->seek("Button_boost")));
    ASSERT_TRUE(waitFor([&] { return shown(2) == "FREE"; })) << "no prices beside the choices";
    for (int level = 3; level <= 5; ++level) EXPECT_EQ(shown(level), "FREE");
    ASSERT_TRUE(tap(bar->seekUnder("boostarea", "boost2")));
    ASSERT_EQ(bar->getBoostNum(), 2);
    const int gems = CPlayer::sharedPlayer()->getGem();
    const int spins = count(replies, cmd::in::VideoSpin);
    forceLosingSpin(0);
    ASSERT_TRUE(tap(Helper::seekWidgetByName(bar->getRootPanel(), "Button_spin")));
    ASSERT_TRUE(waitFor([&] { return count(replies, cmd::in::VideoSpin) > spins && s->getSpinStatus() == SPIN_IDLE; }, 60));
    EXPECT_EQ(CPlayer::sharedPlayer()->getGem(), gems) << "the first boosted spin is free";

    // A win's panel (a big win) closes first, as a player closes it.
    ASSERT_TRUE(waitFor([&] {
        engine::Node* tips = CWinDesktop::sharedWinDesktop()->getTipsLayer();
        if (!tips || tips->getChildrenCount() == 0) return true;
        for (engine::Node* n : std::vector<engine::Node*>(tips->getChildren()))
            for (const char* name : {"Button_close", "closeBtn", "Button_collect", "collectBtn"})
                if (Widget* b = Helper::seekWidgetByName(n, name); b && b->isVisible() && b->isEnabled()) tap(b);
        return false;
    }, 30)) << "a panel stayed over the machine";
    ASSERT_TRUE(waitFor([&] { return bar->seek("Button_boost")->isTouchEnabled(); }));
    ASSERT_TRUE(tap(bar->seek("Button_boost")));   // ends the boost
    ASSERT_EQ(bar->getBoostNum(), 0);
    ASSERT_TRUE(tap(bar->seek("Button_boost")));   // the choices again: the free use is spent
    ASSERT_TRUE(waitFor([&] { return shown(2) != "FREE" && !shown(2).empty(); })) << "the prices were not asked again";
    for (int level = 2; level <= 5; ++level) EXPECT_EQ(shown(level), std::to_string(gameserver::boostGemPrice(level)));
}

class EconomyBotE2E : public ::testing::Test {
protected:
    e2e::BotServer bot{"economy-bot"};
};

TEST_F(EconomyBotE2E, ThePlayBotTapsTheActivityPagesReadsTheBoostPricesAndCollectsANewDay) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::string file = bot.dir + "/activities.txt";
    std::ofstream(file) << "1 " << now - 60 << " " << now + 3600 << " 3 1 1 20 Lucky chest week\n"
                        << "2 " << now - 60 << " " << now + 3600 << " 6 1 0 0 Tournament week\n";
    bot.start("sqlite", true, {"--activities", file, "--daily-bonus", "on"});
    buildActivityPackages(bot.dir, bot.dir + "/content/res", {1, 2});
    std::string out;
    ASSERT_EQ(bot.play("device", {"--bot", "play", "--spins", "2", "--activity-pages", "--boost", "2", "--next-day"}, out),
              0)
        << out;
    EXPECT_NE(out.find("activity page 1 opened the panel CWinOpenChest"), std::string::npos) << out;
    EXPECT_NE(out.find("activity page 2 opened the text \"Tournament week - ends in"), std::string::npos) << out;
    EXPECT_NE(out.find("boost prices shown: 2x FREE, 3x FREE, 4x FREE, 5x FREE"), std::string::npos) << out;
    EXPECT_NE(out.find("boost prices shown: 2x 2 gems, 3x 3 gems, 4x 4 gems, 5x 5 gems"), std::string::npos) << out;
    EXPECT_NE(out.find("the server told a new day: daily bonus day 2"), std::string::npos) << out;
    EXPECT_NE(out.find("bonus daily day 2 collected"), std::string::npos) << out;
    bot.expectLedgerExplains(e2e::readSummary(out), out);
}

}  // namespace
