// The four machines of the classic list on the desktop, driven through the
// real paths: the lobby card, reply 1001 and reply 1002 through the
// dispatch, taps on the bottom menu's spin button. Covers the reels, one
// completion per spin, the jackpot meter and panel, the blood moon and the
// vampire mark, the column multipliers, the collectible and free spins
// through to the summary.
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/machine/reels/CSingleReel.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CommandIds.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/resource/CResourceData.h"
#include "Classes/slots/classic/CWinClassicSlot.h"
#include "Classes/slots/classic/CWinJackpot.h"
#include "Classes/ui/panels/CWinHallowmasActivityPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/panels/CWinJackpotWin.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Value.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "tests/game/support/ReplyBuilder.h"
#include "tests/game/support/WindowFixture.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::RefPtr;

using tmtest::deliver;

// A level-25 player with the ladder 100 to 800.
void login(int coins) {
    // The record's other fields keep the defaults of LoginRecord.
    tmtest::LoginRecord r;
    r.coins = coins;
    r.level = 25;
    deliver(101, [&](CMessage& m) { r.write(m); });
}

// Reply 102: four plain video machines, all four classic entries open.
void machineList() {
    // The list is handed straight to the manager's parser instead of going through the dispatch as
    // the other replies do. The bytes are built once, then loaded into a second message and
    // unpacked before they can be read.
    std::string raw = tmtest::replyBytes(102, [&](CMessage& m) {
        m.setChar(4);
        for (int k = 0; k < 4; ++k) {
            m.setBool(true);
            m.setBool(false);
            m.setChar(7);
        }
        m.setShort(0);
        for (int c = 0; c < 4; ++c) m.setBool(true);
    });
    CMessage m;
    m.setBytes(raw.data(), raw.size());
    m.unpack();
    CMachineManager::sharedMachineManager()->parseMachineList(&m);
}

// Indexed by classic entry, as are kLines and kMachines: 0 vampires, 1 multipliers, 2 ninja, 3
// egypt. All three tables must keep this order.
const char* const kPackages[] = {"classic_first", "classic_third", "slot_ninja", "slot_egypt"};
// Number of win lines for each entry. answer sizes its two line arrays from it, so a line index
// used in Spin::wins has to be below this number.
const int kLines[] = {50, 30, 40, 40};

// Reply 1002 of classic entry `classic`.
struct Spin {
    int classic = 1;
    // Twenty icons row by row from the top: cell = 5 * row + reel, so cell 9 is row 1 on reel 4.
    std::vector<uint8_t> stops;
    // The line index counts from 0. In the mask each bit is a reel: 0x07 lights the first three
    // cells of the line and 0x1F all five.
    std::vector<std::pair<int, uint8_t>> wins;   // line, mask
    int total = 0;
    bool freeGame = false;
    bool freeSpin = false;
    // What the free spins have won so far; left is the number of free spins still to come after
    // this answer.
    int freeTotal = 0;
    int left = 0;
    int bonus = 0;
    bool vampire = false;
    int jackpot = 0;
    // Sent for egypt alone, like pumpkinTotal, which is the player's whole count and not the gain
    // of this spin.
    int pumpkins = 0;
    int pumpkinTotal = 0;
    std::vector<int> special, ninja, shadow;         // ninja free spins: cells flagged 1
    std::vector<std::pair<int, uint8_t>> freeWins;   // egypt free spins: reversed line, mask
};

// Icons 5 to 11 only: no line of the table wins by accident, no bonus, no moon.
std::vector<uint8_t> plainStops() {
    std::vector<uint8_t> m;
    // Stepping by 3 modulo 7 keeps the five icons of a row different: row 0 is 5, 8, 11, 7, 10.
    // Tests then overwrite single cells with 0, 12 or 13 when they want a feature.
    for (int cell = 0; cell < 20; ++cell) m.push_back(static_cast<uint8_t>(5 + (cell * 3) % 7));
    return m;
}

// Serialises a Spin in the order in which the screen's parser reads it; a field moved or added
// here shifts everything behind it. The machine extras at the end depend on the entry and on
// freeSpin, so s.classic must match the screen that is open.
void answer(const Spin& s) {
    deliver(cmd::in::ClassicSpin, [&](CMessage& m) {
        m.setChar(static_cast<char>(s.stops.size()));
        for (uint8_t v : s.stops) m.setChar(static_cast<char>(v));
        const int lines = kLines[s.classic];
        // The reply carries a value for every line, not just for the winners, so both arrays start
        // at 0 and the listed lines are filled in.
        std::vector<uint8_t> wins(static_cast<size_t>(lines), 0), masks(static_cast<size_t>(lines), 0);
        for (const auto& w : s.wins) {
            wins[static_cast<size_t>(w.first)] = 20;
            masks[static_cast<size_t>(w.first)] = w.second;
        }
        m.setChar(static_cast<char>(lines));
        for (uint8_t v : wins) m.setChar(static_cast<char>(v));
        m.setChar(static_cast<char>(lines));
        for (uint8_t v : masks) m.setChar(static_cast<char>(v));
        m.setInt(s.total);
        m.setBool(s.freeGame);
        m.setBool(s.freeSpin);
        m.setInt(s.freeTotal);
        m.setChar(static_cast<char>(s.left));
        m.setChar(static_cast<char>(s.bonus));
        m.setBool(s.vampire);
        m.setInt(s.jackpot);
        if (s.classic == 2 && s.freeSpin) {
            // One count of 20 covers all three lists that follow, 60 flags in all, in the order
            // special, ninja, shadow. Each list of cell numbers is turned into one flag per cell.
            m.setChar(20);
            for (const std::vector<int>* list : {&s.special, &s.ninja, &s.shadow})
                for (int k = 0; k < 20; ++k)
                    m.setChar(std::find(list->begin(), list->end(), k) != list->end() ? 1 : 0);
        }
        if (s.classic == 3) {
            // The two pumpkin fields go out with every egypt spin; the reversed lines follow in
            // free spins alone.
            m.setShort(static_cast<short>(s.pumpkins));
            m.setInt(s.pumpkinTotal);
            if (s.freeSpin) {
                std::vector<uint8_t> fw(40, 0), fm(40, 0);
                for (const auto& w : s.freeWins) {
                    fw[static_cast<size_t>(w.first)] = 1;
                    fm[static_cast<size_t>(w.first)] = w.second;
                }
                // One count of 40 serves both arrays here, while the ordinary wins and masks each
                // carry their own.
                m.setChar(40);
                for (uint8_t v : fw) m.setChar(static_cast<char>(v));
                for (uint8_t v : fm) m.setChar(static_cast<char>(v));
            }
        }
    });
}

// Runs a whole desktop without a display: requests gather in sent, replies are delivered by hand,
// and time passes only as the driver steps frames. The desktop and the screens are shared objects,
// so a test that opens several machines takes the desktop off the scene after each.
class ClassicScreenTest : public tmtest::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(openDevice("classic"));
        installPackages({kPackages[0], kPackages[1], kPackages[2], kPackages[3]});
        auto& files = engine::FileUtils::getInstance();
        files.addSearchPath(files.getWritablePath());
        // The listener and the hooks are static and outlive a test, so they are set to their
        // defaults both here and in TearDown.
        CMachineManager::sharedMachineManager()->listener() = CMachineManager::Listener();
        CWinMenuBottom::hooks() = MenuBottomHooks();
        CWinBaseSlot::hooks() = SlotScreenHooks();
        driver = std::make_unique<engine::test::HeadlessDriver>();
        login(100000);
        // The player is shared as well. With auto-spin left on, a screen could ask for spins that
        // no test tapped for.
        CPlayer::sharedPlayer()->setAutoSpinTimes(0);
        registerClassicMachines();
        // Notes each spin event in order. An event without a Bool as its payload is stored as
        // false.
        engine::EventBus::getInstance().observe(this, CWinBaseSlot::kSpiningEvent, [this](engine::Ref* o) {
            auto* b = dynamic_cast<engine::Bool*>(o);
            spining.push_back(b && b->getValue());
        });
    }
    void TearDown() override {
        // The observer captures this, so it has to go before the fixture does.
        engine::EventBus::getInstance().unobserveAll(this);
        // The desktop hangs in the driver's scene and is detached before the driver is destroyed.
        if (desk()->getParent()) desk()->removeFromParent();
        driver.reset();
        CMachineManager::sharedMachineManager()->listener() = CMachineManager::Listener();
        CWinMenuBottom::hooks() = MenuBottomHooks();
        CWinBaseSlot::hooks() = SlotScreenHooks();
        closeDevice();
    }

    static CWinDesktop* desk() { return CWinDesktop::sharedWinDesktop(); }
    size_t count(short cmd) const {
        size_t n = 0;
        for (const auto& s : sent) n += s.cmd == cmd;
        return n;
    }
    // Events whose value was false; the win test uses the number to tell one completion from two.
    size_t falseSpinings() const {
        size_t n = 0;
        for (bool b : spining) n += !b;
        return n;
    }
    // Reply 1001 makes the entry current; the desktop then shows its screen.
    CWinBaseSlot* open(int classic) {
        // The order matters: the list creates the entries, reply 1001 chooses the current one, and
        // changeGame then builds the screen for it. The game types of the four entries follow one
        // another, so adding the index gives the right one. The result is null if the layer is
        // empty or its first child is not a slot screen.
        machineList();
        CWinDesktop::attachToScene(driver->scene());
        deliver(cmd::in::ClassicSelected, [&](CMessage& m) { m.setChar(static_cast<char>(classic)); });
        desk()->changeGame(GAME_TYPE_CLASSIC_FIRST + classic);
        driver->stepFrames(1);
        auto& children = desk()->getGameLayer()->getChildren();
        return children.empty() ? nullptr : dynamic_cast<CWinBaseSlot*>(children[0]);
    }
    bool tapSpin() { return driver->tapPath("Button_spin"); }
    // Looks for an exact status after each frame, so a phase that passes between two waits would
    // be missed. Callers wait for SPIN_SHOWING before they wait for SPIN_IDLE.
    bool runUntilStatus(CWinBaseSlot* s, SPIN_STATUS want, int frames = 400) {
        return driver->stepUntil([&] { return s->getSpinStatus() == want; }, frames);
    }
    // The two families keep their reels in different containers: the CWinClassicSlot screens in
    // getSingleReels, the four-row ones in getReels.
    static size_t reelCount(CWinBaseSlot* s) {
        if (auto* c = dynamic_cast<CWinClassicSlot*>(s)) return c->getSingleReels().size();
        return s->getReels().size();
    }

    std::unique_ptr<engine::test::HeadlessDriver> driver;
    std::vector<bool> spining;
};

struct MachineCase {
    const char* name;
    int classic;
};
const MachineCase kMachines[] = {{"vampires", 0}, {"multipliers", 1}, {"ninja", 2}, {"egypt", 3}};

// Takes the player's own way in for each machine. Unlike open, it goes through the lobby card, so
// it also covers the package check and the selection request.
TEST_F(ClassicScreenTest, LobbyCardOpensEachScreenWithItsReelsMeterAndBar) {
    for (const MachineCase& c : kMachines) {
        SCOPED_TRACE(c.name);
        sent.clear();
        machineList();
        CWinGameMain::registerLobby();
        CWinDesktop::attachToScene(driver->scene());
        desk()->changeGame(GAME_TYPE_LOBBY);
        driver->stepFrames(1);
        engine::Node* card = driver->find("classic" + std::to_string(c.classic) + "/classicBtn");
        ASSERT_NE(card, nullptr);
        // The package is on the device and its updater found it current:
        // the lobby opens the machine at once.
        CGameResourceManager::sharedGameResourceManager()->getLoadResByName(kPackages[c.classic])->onSuccess();
        ASSERT_TRUE(CGameResourceManager::sharedGameResourceManager()->isMachineLoaded(kPackages[c.classic]));
        ASSERT_TRUE(driver->tapNode(card));
        // The tap just sends the request; the screen is built after reply 1001 has been delivered.
        ASSERT_EQ(count(cmd::out::SelectClassic), 1u);
        deliver(cmd::in::ClassicSelected, [&](CMessage& m) { m.setChar(static_cast<char>(c.classic)); });
        driver->stepFrames(2);
        auto& children = desk()->getGameLayer()->getChildren();
        ASSERT_FALSE(children.empty());
        auto* screen = dynamic_cast<CWinBaseSlot*>(children[0]);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(desk()->getCurrentWinNodeType(), CWinDesktop::NODE_MACHINE);
        EXPECT_EQ(screen->getMachine(), CMachineManager::sharedMachineManager()->getClassicByIndex(c.classic));
        EXPECT_EQ(reelCount(screen), 5u);
        EXPECT_NE(driver->find("Button_spin"), nullptr);
        // The meter sits on the root and asks for the jackpots at once.
        EXPECT_GE(count(cmd::out::ClassicJackpots), 1u);
        // Vampires and multipliers are CWinClassicSlot screens, ninja and egypt CWinSlot4X5 ones.
        // They share no accessor for the jackpot meter, so each branch makes the same checks
        // through its own type.
        if (auto* classic = dynamic_cast<CWinClassicSlot*>(screen)) {
            ASSERT_NE(classic->getJackpot().getMeter(), nullptr);
            EXPECT_EQ(classic->getJackpot().getMeter()->getParent(), screen->getRootPanel());
            for (const auto& reel : classic->getSingleReels()) EXPECT_TRUE(driver->isShown(reel->getIconView(0)));
        } else {
            auto* four = dynamic_cast<CWinSlot4X5*>(screen);
            ASSERT_NE(four, nullptr);
            ASSERT_NE(four->getJackpot().getMeter(), nullptr);
            EXPECT_EQ(four->getJackpot().getMeter()->getParent(), screen->getRootPanel());
            for (const auto& reel : screen->getReels()) {
                // Four visible rows take five icon views, one more than the rows.
                ASSERT_EQ(reel->getIconNum(), 5);
                EXPECT_TRUE(driver->isShown(reel->getIconView(0)));
            }
        }
        desk()->changeGame(GAME_TYPE_LOBBY);
        driver->stepFrames(1);
        desk()->removeFromParent();
    }
}

TEST_F(ClassicScreenTest, WinningAnswerPresentsAndCompletesOnce) {
    for (const MachineCase& c : kMachines) {
        SCOPED_TRACE(c.name);
        sent.clear();
        CWinBaseSlot* screen = open(c.classic);
        ASSERT_NE(screen, nullptr);
        // Cleared after the screen is open, so that the count below covers this spin and not the
        // opening.
        spining.clear();
        ASSERT_TRUE(tapSpin());
        ASSERT_EQ(count(cmd::out::ClassicSpin), 1u);
        driver->stepFrames(10);
        Spin s;
        s.classic = c.classic;
        s.stops = plainStops();
        s.wins = {{0, 0x07}};
        s.total = 300;
        answer(s);
        ASSERT_TRUE(runUntilStatus(screen, SPIN_SHOWING));
        // The winning cells are lit: their icons give way to the effects.
        const CMachineShowBase* show = nullptr;
        if (auto* classic = dynamic_cast<CWinClassicSlot*>(screen)) show = classic->getClassicShow();
        else show = dynamic_cast<CWinSlot4X5*>(screen)->getShow();
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->getHiddenCells().size(), 3u);
        EXPECT_EQ(show->getWinLines(), std::vector<int>{0});
        ASSERT_TRUE(runUntilStatus(screen, SPIN_IDLE, 600));
        driver->stepFrames(200);   // the line keeps cycling; no second completion
        // A full spin accounts for two false events. A second completion during the 200 extra
        // frames would push the number higher.
        EXPECT_EQ(falseSpinings(), 2u);
        EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
        EXPECT_EQ(count(cmd::out::ClassicSpin), 1u);
        // The screen got back to idle by itself, without a take-win request.
        EXPECT_EQ(count(cmd::out::TakeWin), 0u);
        desk()->removeFromParent();
    }
}

TEST_F(ClassicScreenTest, BloodMoonTurnsTheVampireIconsAndMarksTheVampireReel) {
    auto* screen = dynamic_cast<CWinClassicSlot*>(open(0));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(tapSpin());
    Spin s;
    s.classic = 0;
    s.stops = plainStops();
    s.stops[9] = 13;   // the moon on the last reel
    // Cells 3, 8, 13 and 18: reel 3 has four rows on this machine, so it takes all four to fill
    // it.
    for (int row = 0; row < 4; ++row) s.stops[static_cast<size_t>(5 * row + 3)] = 1;   // reel 3 all vampire
    // Icon 3 is one of the two that the blood moon changes, so the winning line is made of icons
    // that turn.
    s.stops[0] = 3;
    s.stops[1] = 3;
    s.stops[2] = 3;
    s.wins = {{0, 0x07}};
    s.total = 200;
    s.vampire = true;
    answer(s);
    // Known as soon as the answer is in, while the reels are still turning.
    EXPECT_TRUE(screen->isBloodMoon());
    ASSERT_TRUE(driver->stepUntil([&] { return screen->getReelStopCount() == 5; }, 300));
    EXPECT_EQ(screen->getVampireMark(), 4);
    // The moon, one second, the vampire step, two seconds: then the win.
    EXPECT_EQ(screen->getSpinStatus(), SPIN_STOPPING);
    ASSERT_TRUE(runUntilStatus(screen, SPIN_SHOWING, 600));
    engine::Node* blood = screen->seek("ScrollView_anim2");
    ASSERT_NE(blood, nullptr);
    auto* bloodPanel = dynamic_cast<engine::ui::ScrollView*>(blood);
    ASSERT_NE(bloodPanel, nullptr);
    EXPECT_EQ(bloodPanel->getChildrenCount(), 2u);
    CClassicShow* show = screen->getClassicShow();
    EXPECT_TRUE(show->isBloodMoon());
    // shownIcon maps an icon, not a cell. Under the blood moon 3 is drawn as 1 and 4 as 2, while 5
    // stays as it is.
    EXPECT_EQ(show->shownIcon(3), 1);
    EXPECT_EQ(show->shownIcon(4), 2);
    EXPECT_EQ(show->shownIcon(5), 5);
    ASSERT_TRUE(runUntilStatus(screen, SPIN_IDLE, 600));
    // The reel feature goes on: the blood stays through the next spin.
    ASSERT_TRUE(tapSpin());
    driver->stepFrames(5);
    EXPECT_EQ(bloodPanel->getChildrenCount(), 2u);
}

TEST_F(ClassicScreenTest, ShapedGridPlacesTheFourRowReelsLower) {
    auto* screen = dynamic_cast<CWinClassicSlot*>(open(0));
    ASSERT_NE(screen, nullptr);
    CClassicShow* show = screen->getClassicShow();
    // Cell 16: row 3 of reel 1.
    EXPECT_EQ(show->anchor(3, 1), engine::Vec2(103.f + 204.f, 78.f - 78.f));
    // Rows count from the top while y grows upwards. Row 0 of a three-row reel is two steps of 144
    // above 78, at y = 366; x grows by 204 for each reel.
    EXPECT_EQ(show->anchor(0, 0), engine::Vec2(103.f, 78.f + 2 * 144.f));
    // A four-row reel is lowered by 78 as a whole: its row 0 is at 78 + 432 - 78 = 432 and its row
    // 3 at 0. It therefore reaches beyond the three-row reels at both ends.
    EXPECT_EQ(show->anchor(0, 3), engine::Vec2(103.f + 3 * 204.f, 78.f + 3 * 144.f - 78.f));
    EXPECT_EQ(show->rowsOf(1), 4);
    EXPECT_EQ(show->rowsOf(2), 3);
    // Line 3 runs through row 3 of reel 3.
    EXPECT_EQ(show->rowsOfLine(2), (std::vector<int>{0, 0, 1, 3, 2}));
    // Reels 1 and 3 take four icons.
    EXPECT_EQ(screen->getSingleReels()[1]->getIconNum(), 5);
    // getIconNum is one more than the rows: 5 for a four-row reel, 4 for a three-row one.
    EXPECT_EQ(screen->getSingleReels()[2]->getIconNum(), 4);
}

// Sets the record's fields directly instead of playing, since isFreeSpinStart decides from the
// record. For the vampires the spins left must fit the number of bonus icons: 3 with 5, 4 with 7,
// 5 with 9, so 3 with 7 is not a start. The other machines go by the spins left alone.
TEST_F(ClassicScreenTest, FreeSpinStartSpinOfEachMachine) {
    struct Case {
        const char* name;
        int classic, bonus, left;
        bool start;
    } cases[] = {
        {"vampires 3 for 5", 0, 3, 5, true}, {"vampires 4 for 7", 0, 4, 7, true}, {"vampires 5 for 9", 0, 5, 9, true},
        {"vampires 3 for 7", 0, 3, 7, false}, {"vampires later spin", 0, 0, 5, false},
        {"multipliers 8 left", 1, 0, 8, true}, {"multipliers 7 left", 1, 0, 7, false},
        {"ninja 5 left", 2, 0, 5, true}, {"egypt 4 left", 3, 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The casts give all four branches the one type that the conditional operator needs.
        CWinBaseSlot* screen = c.classic == 0   ? static_cast<CWinBaseSlot*>(CWinClassicFirst::sharedPtr())
                               : c.classic == 1 ? static_cast<CWinBaseSlot*>(CWinClassicThird::sharedPtr())
                               : c.classic == 2 ? static_cast<CWinBaseSlot*>(CWinSlotNinja::sharedPtr())
                                                : static_cast<CWinBaseSlot*>(CWinSlotEgypt::sharedPtr());
        CMachine* record = CMachineManager::sharedMachineManager()->getClassicByIndex(c.classic);
        open(c.classic);
        record->setIsFreeGame(true);
        record->setIsFreeSpin(true);
        record->setBonusNum(static_cast<uint8_t>(c.bonus));
        record->setFreeSpinNum(static_cast<uint8_t>(c.left));
        EXPECT_EQ(screen->isFreeSpinStart(), c.start);
        // The record belongs to the shared manager, so the flags are taken back before the next
        // case opens a machine.
        record->setIsFreeGame(false);
        record->setIsFreeSpin(false);
        desk()->removeFromParent();
    }
}

// Shows the same board three times and changes just the mode. Manual play yields no multipliers,
// which proves that winning wilds alone are not enough.
TEST_F(ClassicScreenTest, MultipliersShowOnWinningWildsOnlyInFreeSpinsOrAutoSpin) {
    struct Case {
        const char* name;
        bool freeSpin;
        short autoSpin;
        size_t shown;
    } cases[] = {{"manual play", false, 0, 0}, {"auto-spin", false, 1, 2}, {"free spins", true, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* screen = dynamic_cast<CWinClassicThird*>(open(1));
        ASSERT_NE(screen, nullptr);
        CMachine* record = screen->getMachine();
        std::vector<uint8_t> stops = plainStops();
        // Cell 7 is row 1 on reel 2, and cell 9 is row 1 on reel 4. Cell 2 lies above cell 7 in
        // row 0, outside both winning lines, and must not appear in the result.
        stops[5 + 2] = 0;   // line 0 (middle row) through a wild on reel 2
        stops[5 + 4] = 0;   // and one on reel 4
        stops[2] = 0;       // a wild off the winning line
        record->setStopsVec(stops);
        std::vector<uint8_t> wins(30, 0), masks(30, 0);
        wins[0] = 20;
        masks[0] = 0x1F;
        // Cell 7 now belongs to two winning lines but may be listed once: the expected number is
        // 2, not 3.
        wins[7] = 20;       // line 8 also runs through the wild on reel 2
        masks[7] = 0x07;
        record->setLineWinVec(wins);
        record->setLineMaskVec(masks);
        record->setIsFreeSpin(c.freeSpin);
        record->setFreeSpinNum(c.freeSpin ? 3 : 0);
        CClassicMachineThirdShow* show = screen->getThirdShow();
        // The display is started straight from the record without a spin, so the vectors and the
        // free-spin fields have to be in place by now.
        show->startDisplay(record, false, c.autoSpin, false);
        show->showMultiple();
        ASSERT_EQ(show->getMultiples().size(), c.shown);
        if (c.shown) {
            // The picture depends on the column: the wild on reel 2 carries 3.png and the one on
            // reel 4 carries 5.png. The entries come in cell order.
            EXPECT_EQ(show->getMultiples()[0], (std::pair<int, std::string>{7, "classic_third/res/ui/multiple/3.png"}));
            EXPECT_EQ(show->getMultiples()[1], (std::pair<int, std::string>{9, "classic_third/res/ui/multiple/5.png"}));
        }
        // Ends the display before the desktop and its screen leave the scene.
        show->stopDisplay();
        record->setIsFreeSpin(false);
        desk()->removeFromParent();
    }
}

TEST_F(ClassicScreenTest, JackpotWinOpensItsPanelInsteadOfTheBigWin) {
    struct Case {
        const char* name;
        int jackpot;
        bool panel;
    } cases[] = {{"jackpot", 5000, true}, {"no jackpot", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a panel, so a jackpot shown in the previous one cannot satisfy
        // the check.
        CWinJackpotWin::destroyInstance();
        int bigWins = 0;
        // Counts the requests for a big-win panel and supplies none. It captures bigWins by
        // reference, so the hooks must be reset before this pass of the loop ends.
        CWinMenuBottom::hooks().bigWinPanel = [&](int, int, CWinMenuBottom*) -> engine::Node* {
            ++bigWins;
            return nullptr;
        };
        CWinBaseSlot* screen = open(2);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(tapSpin());
        Spin s;
        s.classic = 2;
        s.stops = plainStops();
        s.wins = {{0, 0x1F}};
        s.total = 100000;   // a mega win for any bet
        s.jackpot = c.jackpot;
        answer(s);
        ASSERT_TRUE(runUntilStatus(screen, SPIN_SHOWING));
        EXPECT_EQ(jackpotWinShown(), c.panel);
        // The two panels exclude each other: the same win of 100000 asks for the big-win panel
        // once without a jackpot and not at all with one.
        EXPECT_EQ(bigWins, c.panel ? 0 : 1);
        if (c.panel) {
            EXPECT_EQ(CWinJackpotWin::getSharedPtr()->getParent(), desk()->getTipsLayer());
            engine::Node* amount = driver->find("Jackpot_anim");
            EXPECT_NE(amount, nullptr);
            CWinJackpotWin::getSharedPtr()->removeFromParent();
        }
        CWinMenuBottom::hooks() = MenuBottomHooks();
        desk()->removeFromParent();
    }
}

// First checks the meter by itself, where each setNumber call is one frame, then the meter on a
// real screen with its request timer and reply.
TEST_F(ClassicScreenTest, JackpotMeterClimbsOneCoinPerFrameAndJumpsOnABetChange) {
    RefPtr<CWinJackpot> meter = CWinJackpot::create();
    // The second argument is the bet index. The first amount is taken over at once, with no climb
    // from 0.
    meter->setNumber(1000, 0);
    EXPECT_EQ(meter->getShown(), 1000);
    std::vector<int> seen;
    for (int k = 0; k < 4; ++k) {
        meter->setNumber(1003, 0);
        seen.push_back(meter->getShown());
    }
    // One coin for each call until the target is reached; the fourth call leaves 1003 as it is and
    // does not overshoot.
    EXPECT_EQ(seen, (std::vector<int>{1001, 1002, 1003, 1003}));
    EXPECT_EQ(meter->getLabel()->getString(), "$1,003");
    meter->setNumber(500000, 1);   // another bet
    EXPECT_EQ(meter->getShown(), 500000);
    meter->setNumber(400, 1);      // the amount dropped (won)
    EXPECT_EQ(meter->getShown(), 400);

    // On the screen: the catalogue's amount for the bet, and 1004 every 150 frames.
    CWinBaseSlot* screen = open(1);
    ASSERT_NE(screen, nullptr);
    // Opening the screen has already sent a request, so the later count is taken as a difference:
    // 300 frames at one request per 150 make 2.
    const size_t before = count(cmd::out::ClassicJackpots);
    driver->stepFrames(300);
    EXPECT_EQ(count(cmd::out::ClassicJackpots) - before, 2u);
    deliver(cmd::in::ClassicJackpots, [](CMessage& m) {
        // One amount for each of 11 bets, each different, so the number shown tells which entry
        // was used.
        m.setChar(11);
        for (int k = 0; k < 11; ++k) m.setInt(7000 + k);
    });
    driver->stepFrames(1);
    const short bet = screen->getMenuBottom()->getTotalBetIndex();
    auto* third = dynamic_cast<CWinClassicSlot*>(screen);
    ASSERT_NE(third, nullptr);
    // With bet index 4, for example, the meter shows 7004. A negative index is expected to show
    // the first amount, hence the max with 0.
    EXPECT_EQ(third->getJackpot().getMeter()->getShown(), 7000 + std::max<short>(bet, 0));
}

TEST_F(ClassicScreenTest, CollectibleCountShowsThePlayersTotal) {
    CWinBaseSlot* screen = open(3);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(tapSpin());
    Spin s;
    s.classic = 3;
    s.stops = plainStops();
    // One pumpkin at the end of the top row, matching the single one in s.pumpkins.
    s.stops[4] = 13;
    s.pumpkins = 1;
    s.pumpkinTotal = 1234567;
    answer(s);
    ASSERT_TRUE(runUntilStatus(screen, SPIN_IDLE, 600));
    auto* egypt = CWinSlotEgypt::sharedPtr();
    auto* show = dynamic_cast<CMachineShowEgypt*>(egypt->getShow());
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->isBirdShown()) << "the bird over the first pumpkin";
    auto* label = dynamic_cast<engine::ui::TextBMFont*>(
        engine::ui::Helper::seekWidgetByName(screen->getRootPanel(), "BitmapLabel_num"));
    ASSERT_NE(label, nullptr);
    // The count changes once the pumpkins have flown in.
    ASSERT_TRUE(driver->stepUntil([&] { return !egypt->arePumpkinsFlying(); }, 200));
    EXPECT_EQ(label->getString(), "1,234,567");
    // Pumpkins won with none on the reels: no bird, the count at once.
    ASSERT_TRUE(tapSpin());
    // The same Spin is sent again with a clean board. pumpkins is still 1, so the answer reports a
    // gain that no cell shows, and the total rises by one.
    s.stops = plainStops();
    s.pumpkinTotal = 1234568;
    answer(s);
    ASSERT_TRUE(runUntilStatus(screen, SPIN_IDLE, 600));
    EXPECT_FALSE(show->isBirdShown());
    // A tap on the counter opens the exchange with the player's total.
    ASSERT_TRUE(driver->tapPath("Image_pumpkin"));
    driver->stepFrames(30);
    CWinHallowmasActivityPanel* panel = CWinHallowmasActivityPanel::getSharedPtr();
    ASSERT_TRUE(panel->isRunning());
    // The panel gets the plain number after the second spin, not the text of the label.
    EXPECT_EQ(panel->getPumpkins(), 1234568);
}

// Plays a full series for each machine. The test taps once; each later request has to come from
// the screen, and the number of requests tells where the series stands.
TEST_F(ClassicScreenTest, FreeSpinsRunAndEndOnTheBalanceWindow) {
    struct Case {
        const char* name;
        int classic, bonus, count, balanceType;
    } cases[] = {{"vampires", 0, 3, 5, 4}, {"multipliers", 1, 0, 8, 5}, {"ninja", 2, 0, 5, 6}, {"egypt", 3, 0, 5, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        int type = -1, total = -1;
        RefPtr<engine::Node> summary;
        // Takes the place of the real summary window and records what it is asked to show. The
        // locals are captured by reference, so the hooks are reset before this pass of the loop
        // ends; summary keeps the node alive for the later check.
        CWinBaseSlot::hooks().freeGameBalance = [&](int t, int sum) -> engine::Node* {
            type = t;
            total = sum;
            summary = engine::Node::create();
            return summary.get();
        };
        CWinBaseSlot* screen = open(c.classic);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(tapSpin());
        Spin s;
        s.classic = c.classic;
        s.stops = plainStops();
        // Three bonus icons in row 1 on reels 0 to 2. bonus itself is set for the vampires alone,
        // whose start depends on it.
        s.stops[5] = s.stops[6] = s.stops[7] = 12;
        s.freeGame = true;
        s.freeSpin = true;
        s.left = c.count;
        s.bonus = c.bonus;
        s.total = 50;
        answer(s);
        // The start spin hands over to the transition, then the free spins ask by themselves.
        ASSERT_TRUE(driver->stepUntil([&] { return count(cmd::out::ClassicSpin) == 2; }, 900));
        // Sends one answer for each free spin, with left counting down to 0.
        for (int left = c.count - 1; left >= 0; --left) {
            SCOPED_TRACE(left);
            Spin f;
            f.classic = c.classic;
            f.stops = plainStops();
            f.freeGame = true;
            f.freeSpin = true;
            f.left = left;
            // The sum so far, at 40 a spin. With 5 spins the answers carry 40, 80, 120, 160 and
            // 200.
            f.freeTotal = 40 * (c.count - left);
            answer(f);
            // After an answer the screen asks again. With 5 spins and left at 4, that is the third
            // request: the start spin, the free spin just answered and the next one. After the
            // last answer no request follows, so there is nothing to wait for.
            if (left > 0) {
                ASSERT_TRUE(driver->stepUntil(
                    [&] { return count(cmd::out::ClassicSpin) == static_cast<size_t>(c.count - left + 2); }, 900));
            }
        }
        ASSERT_TRUE(driver->stepUntil([&] { return type != -1; }, 900));
        EXPECT_EQ(type, c.balanceType);
        // The 50 won by the start spin is not part of the summary's total.
        EXPECT_EQ(total, 40 * c.count);
        EXPECT_EQ(count(cmd::out::ClassicSpin), static_cast<size_t>(c.count + 1));
        EXPECT_TRUE(summary->isRunning());
        // The event that reports the summary as finished. Until it is posted the machine stays in
        // its free game; handling it sends FeatureOver, unlocks the screen and returns the status
        // to idle.
        engine::EventBus::getInstance().post(CWinBaseSlot::kFreeGameBalanceEvent);
        EXPECT_EQ(count(cmd::out::FeatureOver), 1u);
        EXPECT_EQ(screen->getSpinStatus(), SPIN_IDLE);
        EXPECT_FALSE(desk()->isScreenLocked());
        CMachine* record = screen->getMachine();
        // No 205 on the classic list: the summary ends the record's free game.
        EXPECT_FALSE(record->getIsFreeGame());
        EXPECT_FALSE(record->getIsFreeSpin());
        record->setIsFreeGame(false);
        record->setIsFreeSpin(false);
        CWinBaseSlot::hooks() = SlotScreenHooks();
        desk()->removeFromParent();
    }
}

}  // namespace

// A free spin of each four-row machine with its extra: the ninja's clones
// (two ninjas, three free shadow cells: the fourth shadow stays) with the
// icon-13 overlays on the special stops, and egypt's reversed lines lit on
// mirrored cells; each then asks for the next free spin by itself.
TEST_F(ClassicScreenTest, FourRowFreeSpinExtrasPlayAndTheSeriesGoesOn) {
    // Entries 2 and 3 are the two four-row machines. The start spin and the waiting are common to
    // both; just the extras of the free spin and their checks differ.
    for (int classic : {2, 3}) {
        SCOPED_TRACE(classic);
        sent.clear();
        CWinBaseSlot* screen = open(classic);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(tapSpin());
        Spin start;
        start.classic = classic;
        start.stops = plainStops();
        start.stops[5] = start.stops[6] = start.stops[7] = 12;
        start.freeGame = start.freeSpin = true;
        start.left = 5;
        answer(start);
        // The second request is for the first free spin, so the answer below belongs to it.
        ASSERT_TRUE(driver->stepUntil([&] { return count(cmd::out::ClassicSpin) == 2; }, 900));
        Spin f;
        f.classic = classic;
        f.stops = plainStops();
        f.freeGame = f.freeSpin = true;
        f.left = 4;
        if (classic == 2) {
            // The two ninjas stand on cells 2 and 12, both on reel 2, in rows 0 and 2. The special
            // cells 3, 7 and 19 lie on reels 3, 2 and 4.
            f.stops[2] = f.stops[12] = 13;
            f.ninja = {2, 12};
            f.shadow = f.special = {3, 7, 19};
            for (int c : f.special) f.stops[static_cast<size_t>(c)] = 13;
        } else {
            f.freeWins = {{0, 0x07}};
        }
        answer(f);
        auto* show = dynamic_cast<CMachineShow4X5*>(dynamic_cast<CWinSlot4X5*>(screen)->getShow());
        ASSERT_NE(show, nullptr);
        if (classic == 2) {
            ASSERT_TRUE(driver->stepUntil([&] { return show->getShadowTargets().size() == 4; }, 600));
            // Two ninjas give four shadows. The first three take the free cells in order, and -1
            // marks the one that has nowhere to go.
            EXPECT_EQ(show->getShadowTargets(), (std::vector<int>{3, 7, 19, -1}));
            driver->stepFrames(20);  // the overlays come 0.5 s after the shadows leave
            // Each special stop carries an icon-13 picture on its reel's special layer.
            for (int cell : f.special) {
                // The remainder by 5 gives the reel of a cell: 19 is on reel 4.
                auto* reel = dynamic_cast<CMachineReel4X5*>(screen->getReels()[static_cast<size_t>(cell % 5)].get());
                ASSERT_NE(reel, nullptr);
                EXPECT_GE(reel->getSpecialLayer()->getChildren().size(), 1u) << cell;
            }
            ASSERT_TRUE(driver->stepUntil([&] { return count(cmd::out::ClassicSpin) == 3; }, 900))
                << "the clones never completed";
        } else {
            auto* egypt = dynamic_cast<CMachineShowEgypt*>(show);
            ASSERT_NE(egypt, nullptr);
            ASSERT_TRUE(driver->stepUntil([&] { return count(cmd::out::ClassicSpin) == 3; }, 900))
                << "the reversed lines never completed";
            EXPECT_EQ(egypt->getReversedLineCount(), 1u);
            std::vector<int> cells = egypt->getReversedCells();
            std::sort(cells.begin(), cells.end());
            EXPECT_EQ(cells, (std::vector<int>{2, 3, 4})) << "line 0's first three cells, mirrored";
        }
        CMachine* record = screen->getMachine();
        record->setIsFreeGame(false);
        record->setIsFreeSpin(false);
        desk()->removeFromParent();
    }
}

// A four-row win lights its cells and hides the reel icons under them: the
// top row's cells are the top views of their reels (views count from the bottom).
TEST_F(ClassicScreenTest, FourRowWinHidesTheIconsUnderItsCells) {
    CWinBaseSlot* screen = open(2);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(tapSpin());
    Spin s;
    s.classic = 2;
    s.stops = plainStops();
    s.stops[0] = s.stops[1] = s.stops[2] = 5;
    s.wins = {{0, 0x07}};  // line 0: the top row
    s.total = 100;
    answer(s);
    // Accepts SPIN_SHOWING and the statuses after it, so the wait also ends if the screen has
    // already moved on.
    ASSERT_TRUE(driver->stepUntil([&] { return screen->getSpinStatus() >= SPIN_SHOWING; }, 600));
    driver->stepFrames(2);
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        CMachineReel* reel = screen->getReels()[static_cast<size_t>(column)].get();
        // Views count from the bottom and rows from the top, so with four rows the view is 3 -
        // row: row 0 is view 3 and row 3 is view 0.
        ASSERT_NE(reel->getIconView(3), nullptr);
        EXPECT_FALSE(reel->getIconView(3)->isVisible()) << "the top cell is under its frame";
        EXPECT_TRUE(reel->getIconView(0)->isVisible()) << "the bottom cell stays";
    }
    // Reel 3 is outside mask 0x07, so its icon in the top row stays visible although the line runs
    // through it.
    EXPECT_TRUE(screen->getReels()[3]->getIconView(3)->isVisible());
}
