// The VIP table, level-up, status and dot replies; the VIP panel's columns,
// points against the next threshold and reward buttons; the VIP level-up
// panel; the activity list, detail and clock; the boost prices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/data/CPlayer.h"
#include "Classes/data/CVip.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/vip/CWinVipPanel.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "tests/game/panels/PanelsFixture.h"
#include "tests/game/support/ReplyBuilder.h"

namespace {

using engine::ui::Widget;
using tmtest::deliver;

// One table row as the reply carries it. The level is not a field: it is the row's position in the
// vector, which sendTable() sends as the index.
struct Row {
    std::string text;
    int v1, v2, v3, points;
    bool flag;
};

// Six rows, so the levels run from 0 to 5. The text departs from the index in the last two (level
// 4 reads "5", level 5 reads "10"), which lets a test tell the two apart. Row 0 is all zeros to
// exercise the empty display.
const std::vector<Row> kTable = {
    {"0", 0, 0, 0, 0, false},        {"1", 10, 5000, 20000, 1000, false}, {"2", 20, 10000, 50000, 5000, true},
    {"3", 30, 25000, 100000, 20000, true}, {"5", 40, 50000, 250000, 100000, true}, {"10", 50, 100000, 500000, 500000, true},
};

// Writes the count as a single char, so a table passed here must stay below 128 rows. The fields
// of each row follow in the order the reader takes them, and changing one side alone shifts every
// later value.
void sendTable(const std::vector<Row>& rows = kTable) {
    deliver(cmd::in::VipBase, [&](CMessage& m) {
        m.setChar(static_cast<char>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            m.setInt(static_cast<int>(i));
            m.setString(rows[i].text);
            m.setInt(rows[i].v1);
            m.setInt(rows[i].v2);
            m.setInt(rows[i].v3);
            m.setInt(rows[i].points);
            m.setBool(rows[i].flag);
        }
    });
}

// The two flags sit side by side and have the same type: the first drives the daily dot, the
// second the level-up dot.
void sendStatus(int points, bool daily, bool levelUp) {
    deliver(cmd::in::VipList, [&](CMessage& m) {
        m.setInt(points);
        m.setBool(daily);
        m.setBool(levelUp);
    });
}

class VipTest : public panels_test::PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        registerVip();
        startDesktop();
        // The table arrives before any test body runs, so a panel opened later finds its six rows.
        // The status is not sent here, and tests that need points or dots call sendStatus()
        // themselves.
        sendTable();
    }
    static CWinVipPanel* panel() { return CWinVipPanel::sharedPtr(); }
    void open() {
        desk()->addTipsChild(panel());
        driver->stepSeconds(0.6f);  // past the pop-in
    }
    // Looks among the direct children of root, which must not be null. A child that is absent or
    // is not a TextBMFont gives "<missing>", so a comparison fails with readable text, and a test
    // can also assert that a label is gone.
    static std::string label(engine::Node* root, const std::string& name) {
        auto* t = dynamic_cast<engine::ui::TextBMFont*>(root->getChildByName(name));
        return t ? t->getString() : "<missing>";
    }
    static std::string points(const std::string& name) {
        engine::Node* n = panel()->getRootPanel()->getChildByName("VipPoints");
        return n ? label(n, name) : "<missing>";
    }
    // Returns what follows the nine-character prefix, in child order: "VipBadge_10" gives "10".
    static std::vector<std::string> badges() {
        std::vector<std::string> out;
        if (engine::Node* n = panel()->getRootPanel()->getChildByName("VipPoints"))
            for (engine::Node* c : n->getChildren())
                if (c->getName().rfind("VipBadge_", 0) == 0) out.push_back(c->getName().substr(9));
        return out;
    }
    // A percentage from 0 to 100, not a fraction.
    static float bar() { return dynamic_cast<engine::ui::LoadingBar*>(panel()->getRootPanel()->seekByName("ProgressBar"))->getPercent(); }
    // A failed ASSERT_TRUE returns from this helper only; the calling test carries on.
    void tap(Widget* w) { ASSERT_TRUE(driver->tapNode(w)); }
};

}  // namespace

TEST_F(VipTest, TheTableIsReadInWireOrder) {
    std::vector<CVipData> list = CVip::sharedVip()->getVipList();
    ASSERT_EQ(list.size(), 6u);
    // Row 3 has a different number in each numeric field, so two fields read in the wrong order
    // would show up here.
    EXPECT_EQ(list[3].getLevel(), 3);
    EXPECT_EQ(list[3].getText(), "3");
    EXPECT_EQ(list[3].getValue1(), 30);
    EXPECT_EQ(list[3].getValue2(), 25000);
    EXPECT_EQ(list[3].getValue3(), 100000);
    EXPECT_EQ(list[3].getPointsNeeded(), 20000);
    EXPECT_TRUE(list[3].getFlag());
    // Six rows end at index 5, so 6 is the first level without data.
    EXPECT_EQ(CVip::sharedVip()->getVipData(6), nullptr);
}

TEST_F(VipTest, ColumnsShowEachRowWithXForNothingAndHighlightTheOwnLevel) {
    CPlayer::sharedPlayer()->m_vipLevel = 2;
    open();
    std::vector<CWinVipUnit*> units = panel()->getUnits();
    ASSERT_EQ(units.size(), 6u);
    EXPECT_FLOAT_EQ(units[3]->getPositionX(), 845.f);
    EXPECT_FLOAT_EQ(units[3]->getPositionY(), 525.f);
    // The rows run flag, text, value 1, value 2, value 3, points. A false flag or a zero shows as
    // X, except in the points row, where zero stays "$0".
    const std::vector<std::string> level0 = {"X", "X", "X", "X", "X", "$0"};
    const std::vector<std::string> level4 = {"*", "5", "40%", "50,000", "250,000", "$100,000"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(label(units[0], "VipRow_" + std::to_string(i)), level0[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(label(units[4], "VipRow_" + std::to_string(i)), level4[static_cast<size_t>(i)]) << i;
    }
    // Adds each comparison as 0 or 1. The own column is expected to hold six highlights, one for
    // each of its rows.
    auto highlights = [](CWinVipUnit* u) {
        int n = 0;
        for (engine::Node* c : u->getChildren()) n += c->getName() == "VipHighlight";
        return n;
    };
    EXPECT_EQ(highlights(units[2]), 6);
    EXPECT_EQ(highlights(units[1]), 0);
    EXPECT_EQ(sentCount(cmd::out::VipList), 1u);  // the status is asked for once the columns stand
}

TEST_F(VipTest, PointsAgainstTheNextThresholdAndTheTopLevel) {
    CPlayer::sharedPlayer()->m_vipLevel = 0;
    open();
    // Level 0 is measured against row 1, which needs 1,000 points: 300 of 1,000 fills the bar to
    // 30 percent.
    sendStatus(300, true, false);
    EXPECT_EQ(points("VipPoints_have"), "$300");
    EXPECT_EQ(points("VipPoints_next"), "$1,000");
    EXPECT_EQ(badges(), (std::vector<std::string>{"9", "10"}));
    EXPECT_FLOAT_EQ(bar(), 30.f);
    EXPECT_TRUE(panel()->getDailyDot()->isVisible());
    EXPECT_FALSE(panel()->getLevelUpDot()->isVisible());

    // Level 5 is the last row, so there is no next threshold. The same open panel takes this
    // second status, so the old "next" label and the second badge have to be removed, not merely
    // left undrawn.
    CPlayer::sharedPlayer()->m_vipLevel = 5;
    sendStatus(600000, false, false);
    EXPECT_EQ(points("VipPoints_have"), "$600,000");
    EXPECT_EQ(points("VipPoints_next"), "<missing>");
    EXPECT_EQ(badges(), (std::vector<std::string>{"14"}));
    EXPECT_FLOAT_EQ(bar(), 30.f);  // left as it was
}

TEST_F(VipTest, ARewardButtonSendsOnlyWhileItsDotShows) {
    open();
    Widget* daily = panel()->getRootPanel()->seekByName("dailyBtn");
    Widget* levelUp = panel()->getRootPanel()->seekByName("levelUpBtn");
    // No status has arrived yet, so neither dot shows and both taps must send nothing.
    tap(daily);
    tap(levelUp);
    EXPECT_EQ(sentCount(cmd::out::VipDailyReward) + sentCount(cmd::out::VipLevelUpReward), 0u);
    sendStatus(2500, true, true);
    tap(daily);
    EXPECT_EQ(sentCount(cmd::out::VipDailyReward), 1u);
    // The daily dot goes out on the tap itself, before any reply, which is why the second tap
    // sends nothing more.
    EXPECT_FALSE(panel()->getDailyDot()->isVisible());
    tap(daily);
    EXPECT_EQ(sentCount(cmd::out::VipDailyReward), 1u);
    tap(levelUp);
    EXPECT_EQ(sentCount(cmd::out::VipLevelUpReward), 1u);
    deliver(cmd::in::VipLevelUpReward, [](CMessage& m) { m.setBool(true); });
    EXPECT_FALSE(panel()->getLevelUpDot()->isVisible());
    // A status after a refusal shows the truth again.
    sendStatus(2500, true, false);
    EXPECT_TRUE(panel()->getDailyDot()->isVisible());
    tap(panel()->getRootPanel()->seekByName("closeBtn"));
    EXPECT_EQ(panel()->getParent(), nullptr);
    sendStatus(2500, false, false);  // closed: nothing to update, nothing breaks
}

TEST_F(VipTest, ALevelUpRedrawsTheBadgesAndShowsTheLevelUpPanel) {
    deliver(cmd::in::VipLevelUp, [](CMessage& m) { m.setInt(3); });
    EXPECT_EQ(CPlayer::sharedPlayer()->getVipLevel(), 3);
    CWinVipLevelUpPanel* up = CWinVipLevelUpPanel::sharedPtr();
    // The reply alone puts this panel on screen; the test never calls open().
    ASSERT_NE(up->getParent(), nullptr);
    EXPECT_EQ(up->getLevel(), 3);
    auto* level = dynamic_cast<engine::ui::TextBMFont*>(up->getRootPanel()->seekByName("BitmapLabel_2"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getString(), "3");
    driver->stepSeconds(5.f);  // the animation has played
    EXPECT_TRUE(up->getRootPanel()->seekByName("Panel_1")->isEnabled());
    deliver(cmd::in::VipLevelUp, [](CMessage& m) { m.setInt(9); });  // past the ladder
    // A level beyond the table is held at its last row, so 9 becomes 5.
    EXPECT_EQ(CPlayer::sharedPlayer()->getVipLevel(), 5);

    deliver(cmd::in::VipDotChange, [](CMessage& m) { m.setBool(true); });
    EXPECT_TRUE(CVip::sharedVip()->getVipDot());
    // Each hook is checked for being set before it is called. The first must report the dot just
    // delivered, the second must hand out the shared panel.
    ASSERT_TRUE(CWinGameMain::hooks().vipHasReward);
    EXPECT_TRUE(CWinGameMain::hooks().vipHasReward());
    ASSERT_TRUE(CWinGameMain::hooks().vipPanel);
    EXPECT_EQ(CWinGameMain::hooks().vipPanel(), panel());
}

// ---- activities and boost ----------------------------------------------------

namespace {

// Sends the same number as id and as resource id, enough for tests that look only at ids and their
// order.
void activityList(const std::vector<int>& ids) {
    deliver(cmd::in::ActivityList, [&](CMessage& m) {
        m.setShort(static_cast<short>(ids.size()));
        for (int id : ids) {
            m.setInt(id);
            m.setInt(id);
        }
    });
}

std::vector<int> activityIds() {
    std::vector<int> out;
    for (const ActivityData& a : CPlayer::sharedPlayer()->getActivityListVec()) out.push_back(a.getId());
    return out;
}

}  // namespace

TEST(Activities, AddedEntriesKeepIdOrderAndOverOnesGo) {
    // Every case starts again from {3, 7}, because a new list replaces the old one. The four
    // additions cover a duplicate, the middle, the end and the front.
    const struct {
        int add;
        std::vector<int> after;
    } cases[] = {{7, {3, 7}} /* already listed: one page */, {5, {3, 5, 7}}, {9, {3, 7, 9}}, {1, {1, 3, 7}}};
    for (const auto& c : cases) {
        activityList({3, 7});
        deliver(cmd::in::ActivityAdded, [&](CMessage& m) {
            m.setInt(c.add);
            m.setInt(c.add);
        });
        EXPECT_EQ(activityIds(), c.after) << c.add;
    }
    // Works on what the last case left, {1, 3, 7}, so reordering the cases changes the result
    // expected below.
    deliver(cmd::in::ActivityOver, [](CMessage& m) { m.setInt(3); });
    EXPECT_EQ(activityIds(), (std::vector<int>{1, 7}));
    activityList({});
    deliver(cmd::in::ActivityAdded, [](CMessage& m) {
        // Id and resource id differ here, which proves that the id comes first.
        m.setInt(4);
        m.setInt(40);
    });
    ASSERT_EQ(activityIds(), (std::vector<int>{4}));
    EXPECT_EQ(CPlayer::sharedPlayer()->getActivityListVec()[0].getResourceId(), 40);
}

TEST(Activities, DetailsOfEachKindAndTheirClock) {
    activityList({2, 6});
    // An unknown id reads nothing more: the next reply in the record is untouched.
    CMessage unknown = tmtest::reply(cmd::in::ActivityDetail, [](CMessage& m) {
        m.setInt(99);
        m.setChar(1);
    });
    // Handled directly so that the message's read position can be inspected afterwards. Id 99 is
    // not in the list {2, 6}, and the char behind it must still be unread.
    CMessageReceive::sharedMessageReceive()->handleRev(&unknown);
    EXPECT_EQ(unknown.getChar(), 1);

    deliver(cmd::in::ActivityDetail, [](CMessage& m) {
        m.setInt(2);
        m.setChar(1);
        m.setChar(1);
        // Times travel in milliseconds and are kept in seconds: 90000 becomes 90.
        m.setLong(90000);
        m.setInt(3);
        m.setString("Chest week");
        m.setChar(0);
        m.setInt(20);
    });
    CPlayer* p = CPlayer::sharedPlayer();
    ActivityData* a = p->getActivityById(2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getDetailKind(), 1);
    EXPECT_EQ(a->getWindowType(), 3);
    EXPECT_EQ(a->getText(), "Chest week");
    EXPECT_EQ(a->getAmount(), 20);
    EXPECT_EQ(a->getActivityTime(), 90);
    // One step more than the 90 seconds left, so the clock must stop at 0 and not go to -1.
    for (int i = 0; i < 91; ++i) p->update(1.f);
    EXPECT_EQ(p->getActivityById(2)->getActivityTime(), 0);

    deliver(cmd::in::ActivityDetail, [](CMessage& m) {
        m.setInt(6);
        // Kind 2 ends differently from kind 1: no text, but an amount of 40, a machine kind of 1
        // and a machine index of 3 sent as a short.
        m.setChar(2);
        m.setChar(1);
        m.setLong(5000);
        m.setInt(0);
        m.setInt(40);
        m.setChar(1);
        m.setShort(3);
    });
    a = p->getActivityById(6);
    EXPECT_EQ(a->getAmount(), 40);
    EXPECT_EQ(a->getMachineKind(), 1);
    EXPECT_EQ(a->getMachineIndex(), 3);
    EXPECT_EQ(a->getFlag(), 1);

    // This clock belongs to the player and is separate from those of the single activities, though
    // the same update() counts it down.
    deliver(cmd::in::ActivityData, [](CMessage& m) {
        m.setChar(1);
        m.setLong(60000);
    });
    EXPECT_EQ(p->getActivityTime(), 60);
    p->update(1.f);
    EXPECT_EQ(p->getActivityTime(), 59);
}

TEST(Boost, ThePricesArriveOnceAndAreKept) {
    // The player is shared by the whole process, so this holds only while no earlier test has
    // delivered boost data.
    EXPECT_FALSE(CPlayer::sharedPlayer()->getHaveBoost());
    deliver(cmd::in::BoostData, [](CMessage& m) {
        m.setBool(true);
        m.setChar(2);
        // Two entries follow the count of 2. All three bytes of an entry carry the same number, so
        // the second entry's gems read 3.
        for (int level : {2, 3}) {
            m.setChar(static_cast<char>(level));
            m.setChar(static_cast<char>(level));
            m.setChar(static_cast<char>(level));
        }
    });
    CPlayer* p = CPlayer::sharedPlayer();
    EXPECT_TRUE(p->getHaveBoost());
    EXPECT_TRUE(p->getBoostFirstFree());
    ASSERT_EQ(p->getBoostPrices().size(), 2u);
    EXPECT_EQ(p->getBoostPrices()[1].gems, 3);
}
