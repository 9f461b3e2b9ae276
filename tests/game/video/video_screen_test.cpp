// The four video machines on the desktop, driven through the real paths:
// the lobby card, reply 11 and reply 12 through the dispatch, taps on the
// bottom menu's spin button. Covers the reels, the lit cells and the line
// cycle, one completion per spin, the hand-over to a bonus, the cascade and
// the re-entry of an unfinished feature.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/slots/video/CWinMachines.h"
#include "Classes/slots/video/VideoFeature.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Value.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::RefPtr;

using tmtest::deliver;

// A level-25 player with the ladder 100 to 800.
void login(int coins) {
    // Fields not set here keep the defaults of LoginRecord. SetUp calls this once for each test,
    // with 100000 coins.
    tmtest::LoginRecord r;
    r.coins = coins;
    r.level = 25;
    deliver(101, [&](CMessage& m) { r.write(m); });
}

// One machine entry of reply 102.
struct Entry {
    // True means the player left a feature unfinished. The entries that set it also supply extra,
    // because the feature's own data follows.
    bool pending = false;
    // 7 is what the tests send when no feature is pending; the entries with pending set replace
    // it.
    int feature = 7;
    // Writes the feature's own fields straight after the feature byte. Order and widths depend on
    // the feature, so a wrong write shifts what is read after it.
    std::function<void(CMessage&)> extra;
};

// Builds reply 102 as bytes, unpacks it again and hands it straight to the manager's parser,
// without going through deliver. An entry's position in the list is its machine index.
void machineList(std::vector<Entry> entries) {
    std::string raw = tmtest::replyBytes(102, [&](CMessage& m) {
        m.setChar(static_cast<char>(entries.size()));
        for (const Entry& e : entries) {
            m.setBool(true);
            m.setBool(e.pending);
            m.setChar(static_cast<char>(e.feature));
            if (e.extra) e.extra(m);
        }
        m.setShort(0);
        // Four flags are written whatever the size of the list, which fits the four-entry lists
        // the tests pass.
        for (int c = 0; c < 4; ++c) m.setBool(true);
    });
    // raw is declared before m and so outlives it; the bytes stay valid for as long as the message
    // is in use.
    CMessage m;
    m.setBytes(raw.data(), raw.size());
    m.unpack();
    CMachineManager::sharedMachineManager()->parseMachineList(&m);
}

// Tests that need an unfinished feature overwrite one of these four default entries, for example
// list[1] for the machine that open(1) shows.
std::vector<Entry> plainMachines() { return std::vector<Entry>(4); }

// Reply 12 of a three-row machine (not the cascade).
struct Spin {
    // Fifteen icons, row by row from the top, five per row: cell = 5 * row + reel. Cell 6 is
    // therefore row 1 of reel 1.
    std::vector<uint8_t> stops;
    // Bit n of the mask stands for reel n, so 0x07 lights reels 0 to 2 of the line and 0x03 lights
    // reels 0 and 1.
    std::vector<std::pair<int, uint8_t>> wins;   // line, mask
    int total = 0;
    bool freeGame = false;
    int feature = 7;
    bool freeSpin = false;
    int freeSpinNum = 0;
    // Must match the machine that is open, since answer() adds different trailing fields for
    // machines 0 and 1.
    int machine = 0;
    std::vector<bool> bigWild;   // second machine in free spins
};

// Gives a fixed screen with values from 1 to 11: the top row is 1, 5, 9, 2, 6. The value 12 never
// occurs, so a test that needs bonus icons plants them itself and no other test meets them by
// accident.
std::vector<uint8_t> plainStops() {
    std::vector<uint8_t> m;
    for (int cell = 0; cell < 15; ++cell) m.push_back(static_cast<uint8_t>(1 + (cell * 4) % 11));
    return m;
}

// Writes the fields in the order in which the reply is read. Some are conditional, so a field
// added or dropped here moves all that follow it.
void answer(const Spin& s) {
    deliver(12, [&](CMessage& m) {
        m.setChar(static_cast<char>(s.stops.size()));
        for (uint8_t v : s.stops) m.setChar(static_cast<char>(v));
        // One slot for each of the 30 lines, zero where the line does not win. The line number in
        // wins is used as an index without a check and must stay within 0 to 29.
        std::vector<uint8_t> wins(30, 0), masks(30, 0);
        for (const auto& w : s.wins) {
            // The same 20 goes to each winning line. The total is sent separately from s.total and
            // is not summed from these values.
            wins[static_cast<size_t>(w.first)] = 20;
            masks[static_cast<size_t>(w.first)] = w.second;
        }
        m.setChar(30);
        for (uint8_t v : wins) m.setChar(static_cast<char>(v));
        m.setChar(30);
        for (uint8_t v : masks) m.setChar(static_cast<char>(v));
        m.setInt(s.total);
        m.setBool(s.freeGame);
        m.setChar(static_cast<char>(s.feature));
        // The four selector bytes exist just for feature 0. The bonus test expects to find them,
        // in this order, in the record's getBonusSelect().
        if (s.freeGame && s.feature == 0)
            for (int k : {2, 4, 1, 3}) m.setChar(static_cast<char>(k));
        m.setBool(s.freeSpin);
        m.setInt(0);
        m.setChar(static_cast<char>(s.freeSpinNum));
        m.setChar(0);   // gamble history
        // The flags carry their own count, so the list may be shorter than the five reels.
        if (s.machine == 1 && s.freeSpin) {
            m.setChar(static_cast<char>(s.bigWild.size()));
            for (bool b : s.bigWild) m.setBool(b);
        }
        if (s.machine == 0) m.setBool(false);   // wild reward
    });
}

using tmtest::StubWindow;

// Each test gets a fresh desktop scene, player and event log. The requests the client sends are
// collected in sent, which comes from the base fixture.
class VideoScreenTest : public tmtest::WindowFixture {
protected:
    void SetUp() override {
        // A failed assertion leaves SetUp at once. The test body is then skipped but TearDown
        // still runs, so TearDown has to cope with a driver that was never made.
        ASSERT_TRUE(openDevice("video"));
        // The downloaded machines, as the updater leaves them.
        installPackages({"machine_second", "machine_third", "machine_four"});
        auto& files = engine::FileUtils::getInstance();
        files.addSearchPath(files.getWritablePath());
        // The manager, the hooks and the opener are shared by the whole process. They are set back
        // here so that no callback from an earlier test, with references to its dead locals, can
        // run in this one.
        CMachineManager::sharedMachineManager()->listener() = CMachineManager::Listener();
        CWinMenuBottom::hooks() = MenuBottomHooks();
        CWinBaseSlot::hooks() = SlotScreenHooks();
        videofeature::setOpener(nullptr);
        driver = std::make_unique<engine::test::HeadlessDriver>();
        login(100000);
        // Automatic spins would send request 12 on their own and upset the exact counts the tests
        // check.
        CPlayer::sharedPlayer()->setAutoSpinTimes(0);
        registerVideoMachines();
        // Logs the value of each spinning event in order. An event without an object, or with one
        // that is not a Bool, is logged as false.
        engine::EventBus::getInstance().observe(this, CWinBaseSlot::kSpiningEvent, [this](engine::Ref* o) {
            auto* b = dynamic_cast<engine::Bool*>(o);
            spining.push_back(b && b->getValue());
        });
    }
    void TearDown() override {
        // The observer captures this, so it has to go before the fixture does.
        engine::EventBus::getInstance().unobserveAll(this);
        // The desktop is a shared object that outlives the test. It leaves the scene before the
        // driver is destroyed; some tests have already detached it, hence the check.
        if (desk()->getParent()) desk()->removeFromParent();
        driver.reset();
        videofeature::setOpener(nullptr);
        CMachineManager::sharedMachineManager()->listener() = CMachineManager::Listener();
        CWinMenuBottom::hooks() = MenuBottomHooks();
        closeDevice();
    }

    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }
    // Counts the requests with this command since sent was last cleared; the comparison adds 0 or
    // 1.
    size_t count(short cmd) const {
        size_t n = 0;
        for (const auto& s : sent) n += s.cmd == cmd;
        return n;
    }
    // The tests use the number of false events as the number of completion signals, so a repeated
    // completion shows up as an extra one.
    size_t falseSpinings() const {
        size_t n = 0;
        for (bool b : spining) n += !b;
        return n;
    }
    // Reply 11 makes the machine current; the desktop then shows it.
    CWinVideoSlot* open(int index) {
        deliver(11, [&](CMessage& m) { m.setChar(static_cast<char>(index)); });
        // Game numbers lie one above machine indexes: open(2) shows game 3.
        desk()->changeGame(index + 1);
        driver->stepFrames(1);
        // The screen is the first child of the game layer; a feature window may already have
        // joined it there. The result is null when the layer is empty or holds another kind of
        // window, so callers check it.
        auto* screen = dynamic_cast<CWinVideoSlot*>(desk()->getGameLayer()->getChildren().empty()
                                                        ? nullptr
                                                        : desk()->getGameLayer()->getChildren()[0]);
        return screen;
    }
    // True says that the button was tapped, not that a spin began: the tap succeeds even while the
    // free-game summary blocks spinning.
    bool tapSpin() { return driver->tapPath("Button_spin"); }
    // Steps until the status is reached and returns false when the frames run out. At 30 frames a
    // second the default of 300 allows ten seconds.
    bool runUntilStatus(CWinVideoSlot* s, SPIN_STATUS want, int frames = 300) {
        return driver->stepUntil([&] { return s->getSpinStatus() == want; }, frames);
    }

    std::unique_ptr<engine::test::HeadlessDriver> driver;
    std::vector<bool> spining;
};

TEST_F(VideoScreenTest, LobbyCardOpensTheFirstMachineWithItsReelsAndBar) {
    machineList(plainMachines());
    CWinGameMain::registerLobby();
    CWinDesktop::attachToScene(driver->scene());
    driver->stepFrames(1);
    engine::Node* card = driver->find("machine0/startBtn");
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(driver->tapNode(card));
    // The tap just sends request 11. The machine appears after the reply has been delivered below.
    ASSERT_EQ(count(11), 1u);
    deliver(11, [](CMessage& m) { m.setChar(0); });
    driver->stepFrames(1);
    CWinMachineFirst* screen = CWinMachineFirst::sharedWinMachineFirst();
    ASSERT_EQ(screen->getParent(), desk()->getGameLayer());
    EXPECT_EQ(desk()->getCurrentWinNodeType(), CWinDesktop::NODE_MACHINE);
    ASSERT_EQ(screen->getSingleReels().size(), 5u);
    engine::Node* reelPanel = screen->seek("ScrollView_reel");
    ASSERT_NE(reelPanel, nullptr);
    for (const auto& reel : screen->getSingleReels()) {
        // Four icon views per reel, one more than the three rows of the screen.
        ASSERT_EQ(reel->getIconNum(), 4);
        EXPECT_EQ(reel->getIconView(0)->getParent(), reelPanel);
        EXPECT_TRUE(driver->isShown(reel->getIconView(0)));
    }
    // The opening icons of the first strip, bottom first.
    EXPECT_EQ(screen->getSingleReels()[0]->getIconView(0)->getFileName().find("icon/icon_0/icon_3.png") !=
                  std::string::npos,
              true);
    EXPECT_NE(screen->getShow(), nullptr);
    EXPECT_NE(driver->find("Button_spin"), nullptr);
    EXPECT_FALSE(screen->seek("Image_cover")->isVisible());
}

TEST_F(VideoScreenTest, WinningAnswerLightsTheCellsThenCyclesTheLinesAndCompletesOnce) {
    machineList(plainMachines());
    CWinDesktop::attachToScene(driver->scene());
    CWinVideoSlot* screen = open(0);
    ASSERT_NE(screen, nullptr);
    // Opening the machine already posts a false event. Clearing the log makes the counts below
    // start at the tap.
    spining.clear();
    ASSERT_TRUE(tapSpin());
    ASSERT_EQ(count(12), 1u);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_REQUESTED);
    // The reels turn for a while without an answer, as they would on a slow connection.
    driver->stepFrames(20);
    Spin s;
    s.stops = plainStops();
    s.wins = {{0, 0x07}, {1, 0x03}};   // middle row x3, top row x2
    s.total = 500;
    answer(s);
    ASSERT_TRUE(runUntilStatus(screen, SPIN_SHOWING));
    CMachineShow* show = screen->getShow();
    EXPECT_EQ(show->getHiddenCells().size(), 5u);
    // Views count from the bottom and rows from the top, so row r is view 2 - r: row 1 is view 1
    // and row 0 is view 2. The icon of a lit cell is hidden.
    EXPECT_FALSE(screen->getSingleReels()[0]->getIconView(1)->isVisible());   // row 1 of reel 0
    EXPECT_FALSE(screen->getSingleReels()[1]->getIconView(2)->isVisible());   // row 0 of reel 1
    EXPECT_TRUE(screen->getSingleReels()[3]->getIconView(1)->isVisible());
    EXPECT_TRUE(screen->seek("Image_cover")->isVisible());
    EXPECT_EQ(screen->seek("LineLayer")->getChildrenCount(), 2u);
    EXPECT_EQ(falseSpinings(), 1u);   // state 4

    driver->stepFrames(46);
    EXPECT_EQ(show->getCurrentLine(), 0);
    EXPECT_EQ(screen->seek("LineLayer")->getChildrenCount(), 1u);
    EXPECT_EQ(show->getHiddenCells().size(), 3u);
    ASSERT_TRUE(driver->stepUntil([&] { return show->getCurrentLine() == 1; }, 60));
    EXPECT_EQ(show->getHiddenCells().size(), 2u);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_SHOWING);
    // Idle comes once the lines have been presented and brings the second false event. The line
    // display itself goes on until the next spin.
    ASSERT_TRUE(runUntilStatus(screen, SPIN_IDLE, 60));
    driver->stepFrames(200);   // the lines keep cycling; no second completion
    EXPECT_EQ(falseSpinings(), 2u);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
    EXPECT_EQ(count(12), 1u);
    EXPECT_TRUE(show->isShowing());

    // The next spin clears the lit cells.
    ASSERT_TRUE(tapSpin());
    EXPECT_EQ(count(12), 2u);
    EXPECT_TRUE(show->getHiddenCells().empty());
    EXPECT_EQ(screen->seek("LineLayer")->getChildrenCount(), 0u);
}

// Runs the same trigger twice: once with an opener that returns a window, once with one that
// returns null. The second shows that the game does not hang on a feature it cannot open.
TEST_F(VideoScreenTest, BonusTriggerHandsOverAfterTheIntro) {
    struct Case {
        const char* name;
        bool window;
    } cases[] = {{"selector window", true}, {"no window in this build", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so requests from the first would otherwise count in the
        // second.
        sent.clear();
        machineList(plainMachines());
        CWinDesktop::attachToScene(driver->scene());
        CWinVideoSlot* screen = open(0);
        ASSERT_NE(screen, nullptr);
        // The reference keeps the window alive for the whole pass, while the opener hands out a
        // plain pointer.
        RefPtr<StubWindow> selector = StubWindow::make();
        std::vector<std::pair<int, int>> asked;
        videofeature::setOpener([&](int machine, int feature, CMachine* record) -> engine::Node* {
            asked.emplace_back(machine, feature);
            EXPECT_EQ(record->getBonusSelect(), (std::vector<uint8_t>{2, 4, 1, 3}));
            return c.window ? selector.get() : nullptr;
        });
        ASSERT_TRUE(tapSpin());
        Spin s;
        s.stops = plainStops();
        // Cell 0 is reel 0 in the top row, cell 7 reel 2 in the middle row and cell 14 reel 4 in
        // the bottom row: three bonus icons on three reels.
        s.stops[0] = s.stops[7] = s.stops[14] = 12;
        s.freeGame = true;
        s.feature = 0;
        answer(s);
        ASSERT_TRUE(runUntilStatus(screen, SPIN_SHOWN));
        // The status is reached before the intro has ended, so the opener must not have been asked
        // yet.
        EXPECT_TRUE(asked.empty());
        ASSERT_TRUE(driver->stepUntil([&] { return !asked.empty(); }, 200));
        EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 0}}));
        if (c.window) {
            EXPECT_EQ(selector->getParent(), desk()->getGameLayer());
            EXPECT_EQ(screen->getSpinStatus(), SPIN_SHOWN);   // the bonus owns the screen now
            EXPECT_EQ(count(201), 0u);
        } else {
            // With no window to finish the feature, the screen sends request 201 itself and
            // returns to idle.
            EXPECT_EQ(count(201), 1u);
            EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
        }
        // Waits on to prove that the opener is not asked a second time.
        driver->stepFrames(60);
        EXPECT_EQ(asked.size(), 1u);
        desk()->removeFromParent();
    }
}

TEST_F(VideoScreenTest, CascadeDropsNewIconsBetweenStepsThenPresentsTheWin) {
    machineList(plainMachines());
    CWinDesktop::attachToScene(driver->scene());
    auto* screen = dynamic_cast<CWinMachineThird*>(open(2));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->getM3Reels().size(), 5u);
    ASSERT_TRUE(tapSpin());
    driver->stepFrames(10);
    for (const auto& r : screen->getM3Reels()) EXPECT_FALSE(r->isReelRunning());   // not before the answer

    // One full screen per cascade step. Each later step differs from the plain one in a single
    // cell: step 1 has 9 in cell 0, and step 2 has 8 in cell 1, where the plain value is 5.
    std::vector<std::vector<uint8_t>> matrices(3, plainStops());
    matrices[1][0] = 9;
    matrices[2][1] = 8;
    deliver(12, [&](CMessage& m) {
        m.setChar(3);
        // The last step wins nothing, which ends the cascade. The scores 100 and 60 add up to the
        // total of 160 sent after the steps.
        const uint8_t stepMask[3] = {0x07, 0x03, 0};
        const int stepScore[3] = {100, 60, 0};
        for (int k = 0; k < 3; ++k) {
            m.setChar(15);
            for (uint8_t v : matrices[static_cast<size_t>(k)]) m.setChar(static_cast<char>(v));
            m.setChar(0);
            m.setChar(30);
            for (int line = 0; line < 30; ++line)
                m.setChar(static_cast<char>(line == k ? stepMask[k] : 0));   // step 0 middle row, 1 top row
            m.setInt(stepScore[k]);
        }
        // From here the fields follow the order used in answer(), without the extras of machines 0
        // and 1.
        m.setInt(160);
        m.setBool(false);
        m.setChar(7);
        m.setBool(false);
        m.setInt(0);
        m.setChar(0);
        m.setChar(0);
    });
    ASSERT_TRUE(driver->stepUntil([&] { return screen->getM3Reels()[4]->isReelRunning(); }, 30));
    ASSERT_TRUE(runUntilStatus(screen, SPIN_SHOWING));
    int drops = 0;
    bool was = false;
    // Counts the changes from not dropping to dropping, so a drop that lasts many frames counts
    // once. Three steps have two drops between them.
    ASSERT_TRUE(driver->stepUntil([&] {
        if (screen->isDropping() && !was) ++drops;
        was = screen->isDropping();
        return screen->getSpinStatus() == SPIN_IDLE;
    }, 600));
    EXPECT_EQ(drops, 2);
    EXPECT_EQ(falseSpinings(), 3u);   // idle at entry, showing, idle
    // The reels hold the last step's icons.
    const std::string folder = "machine_third/res/icon_2/icon_";
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k < 3; ++k) {
            engine::Sprite* view = screen->getM3Reels()[static_cast<size_t>(c)]->getIconView(k);
            // Turns a view back into a cell of the row-by-row screen: view 2 of reel 1 is 5 * 0 +
            // 1 = cell 1, which must show icon 8.
            const int icon = matrices[2][static_cast<size_t>(5 * (2 - k) + c)];
            EXPECT_NE(view->getFileName().find(folder + std::to_string(icon) + ".png"), std::string::npos)
                << "reel " << c << " view " << k << ": " << view->getFileName();
            // Icons hidden while their cells were lit have to be back by the end.
            EXPECT_TRUE(view->isVisible());
        }
    // Pressing spin during a cascade does nothing; in idle it spins.
    ASSERT_TRUE(tapSpin());
    EXPECT_EQ(count(12), 2u);
}

TEST_F(VideoScreenTest, EnteringWithAnUnfinishedFeatureReopensItsWindow) {
    struct Case {
        const char* name;
        int machine;
        Entry entry;
        // Called from inside the opener, so it proves that the feature's fields are in the record
        // by the time the window is requested.
        std::function<void(CMachine*)> check;
    } cases[] = {
        {"pirates, octopus attack", 0,
         {true, 2, [](CMessage& m) { m.setInt(5000); m.setChar(3); }},
         [](CMachine* r) {
             EXPECT_EQ(r->getFreeGameTotalScore(), 5000);
             EXPECT_EQ(r->getFreeGameSelectNum(), 3);
         }},
        {"mermaids, gift", 1,
         {true, 6, [](CMessage& m) { m.setChar(2); m.setChar(4); m.setChar(1); }},
         [](CMachine* r) { EXPECT_EQ(r->getMermaidGiftSelected(), (std::vector<uint8_t>{4, 1})); }},
        {"gods of the sea, selector", 2,
         {true, 0, [](CMessage& m) { for (int k = 0; k < 4; ++k) m.setChar(static_cast<char>(k)); }},
         [](CMachine* r) { EXPECT_EQ(r->getBonusSelect().size(), 4u); }},
        {"heroes, sweet wine", 3,
         {true, 1, [](CMessage& m) { m.setInt(700); m.setChar(0); m.setChar(0); m.setBool(false); }},
         [](CMachine* r) { EXPECT_EQ(r->getFreeGameTotalScore(), 700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        std::vector<Entry> list = plainMachines();
        list[static_cast<size_t>(c.machine)] = c.entry;
        machineList(list);
        CWinDesktop::attachToScene(driver->scene());
        RefPtr<StubWindow> window = StubWindow::make();
        std::vector<std::pair<int, int>> asked;
        videofeature::setOpener([&](int machine, int feature, CMachine* record) -> engine::Node* {
            asked.emplace_back(machine, feature);
            c.check(record);
            return window.get();
        });
        CWinVideoSlot* screen = open(c.machine);
        ASSERT_NE(screen, nullptr);
        // One request during the opening itself, without a tap, naming the machine and the pending
        // feature.
        EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{c.machine, c.entry.feature}}));
        EXPECT_EQ(window->getParent(), desk()->getGameLayer());
        EXPECT_EQ(count(12), 0u);
        window->removeFromParent();
        desk()->removeFromParent();
        // The opener refers to locals of this pass, which are gone once the pass ends.
        videofeature::setOpener(nullptr);
    }
}

TEST_F(VideoScreenTest, EnteringDuringFreeSpinsSpinsAtOnceAndLocksTheScreen) {
    std::vector<Entry> list = plainMachines();
    // Feature 4 carries a flag and the number of free spins left, here 5. With spins left the
    // screen plays on; the summary test sends 0 instead.
    list[1] = {true, 4, [](CMessage& m) { m.setBool(true); m.setChar(5); }};
    machineList(list);
    CWinDesktop::attachToScene(driver->scene());
    int asked = 0;
    videofeature::setOpener([&](int, int, CMachine*) -> engine::Node* {
        ++asked;
        return nullptr;
    });
    CWinVideoSlot* screen = open(1);
    ASSERT_NE(screen, nullptr);
    // Free spins run on the machine's own screen, so no feature window is requested, and the first
    // request 12 goes out without a tap.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(count(12), 1u);
    EXPECT_TRUE(desk()->isScreenLocked());
    EXPECT_TRUE(screen->seek("Panel_wave")->isVisible());
    // The second machine's sea: the still weeds give way to moving ones.
    for (const char* side : {"leftBg", "rightBg"}) {
        engine::ui::Widget* bg = screen->seek(side);
        ASSERT_NE(bg, nullptr) << side;
        EXPECT_FALSE(bg->seekByName("grass1")->isVisible()) << side;
        EXPECT_FALSE(bg->seekByName("bubble2")->isVisible()) << side;
    }
    // The lock sits on the shared desktop, so leaving for the lobby has to release it.
    desk()->changeGame(GAME_TYPE_LOBBY);
    EXPECT_FALSE(desk()->isScreenLocked());
}

TEST_F(VideoScreenTest, EnteringAfterTheLastFreeSpinShowsTheSummaryThenCloses) {
    std::vector<Entry> list = plainMachines();
    list[3] = {true, 4, [](CMessage& m) { m.setBool(true); m.setChar(0); }};
    machineList(list);
    CWinDesktop::attachToScene(driver->scene());
    RefPtr<engine::Node> summary;
    int type = -1;
    CWinBaseSlot::hooks().freeGameBalance = [&](int t, int) -> engine::Node* {
        type = t;
        // The outer reference keeps the node alive after the hook returns, so the test can check
        // that the screen put it into the running scene.
        summary = engine::Node::create();
        return summary.get();
    };
    CWinVideoSlot* screen = open(3);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(type, 3);
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isRunning());
    EXPECT_EQ(count(12), 0u);
    ASSERT_TRUE(tapSpin());   // the summary is up: no spin
    EXPECT_EQ(count(12), 0u);
    // Posted by hand in place of the summary's own closing. The screen then sends 201 and becomes
    // idle.
    engine::EventBus::getInstance().post(CWinBaseSlot::kFreeGameBalanceEvent);
    EXPECT_EQ(count(201), 1u);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
}

TEST_F(VideoScreenTest, BigWildsOfTheSecondMachineCoverTheirReelsAndFreeSpinsGoOnAfterABigWin) {
    std::vector<Entry> list = plainMachines();
    list[1] = {true, 4, [](CMessage& m) { m.setBool(true); m.setChar(5); }};
    machineList(list);
    CWinDesktop::attachToScene(driver->scene());
    CWinVideoSlot* screen = open(1);
    ASSERT_NE(screen, nullptr);
    // This request was sent by entering with free spins left; no tap comes before it.
    ASSERT_EQ(count(12), 1u);
    Spin s;
    s.machine = 1;
    s.stops = plainStops();
    s.freeGame = true;
    s.feature = 4;
    s.freeSpin = true;
    s.freeSpinNum = 4;
    s.total = 5000000;          // a big win, and no big-win panel in this build
    s.bigWild = {false, true};  // shorter than the reels: the rest are plain
    answer(s);
    ASSERT_TRUE(driver->stepUntil([&] { return screen->getSingleReels()[4]->isStopping(); }, 120));
    // Just reel 1 is flagged. Reel 0 has an explicit false, and reels 2 to 4 lie beyond the end of
    // the list.
    ASSERT_TRUE(driver->stepUntil([&] { return screen->getSingleReels()[1]->getBigWildAnim() != nullptr; }, 60));
    for (size_t k : {0u, 2u, 3u, 4u}) EXPECT_EQ(screen->getSingleReels()[k]->getBigWildAnim(), nullptr) << k;
    // The covered reel reports its stop only after the wild's first cycle.
    driver->stepFrames(10);
    EXPECT_EQ(screen->getSpinStatus(), SPIN_STOPPING);
    // The second request is the next free spin. It has to go out by itself although the win was
    // big and there is no panel whose closing could trigger it.
    ASSERT_TRUE(driver->stepUntil([&] { return count(12) == 2; }, 120));
    EXPECT_TRUE(desk()->isScreenLocked());
}

TEST_F(VideoScreenTest, TwoBonusIconsHoldTheNextReelUntilSpinIsPressedAgain) {
    machineList(plainMachines());
    CWinDesktop::attachToScene(driver->scene());
    CWinVideoSlot* screen = open(0);
    ASSERT_TRUE(tapSpin());
    Spin s;
    // Two bonus icons on the first two reels leave a third possible, so reel 2 is held back with
    // the anticipation effect.
    s.stops = plainStops();
    s.stops[0] = 12;   // reel 0
    s.stops[6] = 12;   // reel 1
    answer(s);
    ASSERT_TRUE(runUntilStatus(screen, SPIN_STOPPING, 60));
    ASSERT_TRUE(driver->stepUntil([&] { return screen->getAnticipationEffect() != nullptr; }, 30));
    // About one second, half of the hold, so reel 2 must still be turning.
    driver->stepFrames(30);
    EXPECT_FALSE(screen->getSingleReels()[2]->isStopping());
    ASSERT_TRUE(tapSpin());   // released at once
    // Six frames are far less than what remains of the hold, so an early stop can only come from
    // the tap.
    ASSERT_TRUE(driver->stepUntil([&] { return screen->getSingleReels()[2]->isStopping(); }, 6));
    EXPECT_EQ(screen->getAnticipationEffect(), nullptr);
    // Without the press the hold ends by itself after 2 s.
    ASSERT_TRUE(runUntilStatus(screen, SPIN_IDLE, 300));
    ASSERT_TRUE(tapSpin());
    answer(s);
    ASSERT_TRUE(driver->stepUntil([&] { return screen->getAnticipationEffect() != nullptr; }, 60));
    int held = 0;
    ASSERT_TRUE(driver->stepUntil([&] {
        ++held;
        return screen->getSingleReels()[2]->isStopping();
    }, 120));
    // Two seconds at 30 frames a second are 60 steps; the margin covers the few frames between the
    // effect appearing and the reel stopping.
    EXPECT_NEAR(held, 60, 4);
}

}  // namespace
