// The mail panel on the headless driver: rows from the mailbox, the detail
// view, the read and collect requests, and rebuilds on mailbox updates.
#include <algorithm>

#include "Classes/common/CGameCommon.h"
#include "Classes/data/CMailManager.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/ui/mail/CWinMailPanel.h"
#include "engine/base/EventBus.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "tests/game/mail/MailTestSupport.h"
#include "tests/game/panels/PanelsFixture.h"

namespace {

using engine::ui::ImageView;
using engine::ui::TextBMFont;
using engine::ui::Widget;
using mailtest::MailSpec;

// Title and content are made from the id, so a row or detail filled from the wrong mail shows up
// in the text comparison.
MailSpec mail(int id, long long t, int gold = 0, int gem = 0, bool read = false, bool received = false) {
    MailSpec m;
    m.id = id;
    m.sendTime = t;
    m.gold = gold;
    m.gem = gem;
    m.read = read;
    m.received = received;
    m.title = "Mail " + std::to_string(id);
    m.content = "Content of " + std::to_string(id);
    return m;
}

constexpr long long kDay = 1766448000000LL;   // a December 2026 afternoon in ms

class MailPanelTest : public panels_test::PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        // The mailbox is shared between tests, so it is emptied before the desktop starts.
        CMailManager::sharedPtr()->clear();
        registerMail();
        startDesktop();
    }
    void TearDown() override {
        // The panel is a shared object too; a test may leave it attached, and the next one expects
        // to add it itself.
        if (panel()->getParent()) panel()->removeFromParent();
        CMailManager::sharedPtr()->clear();
        PanelsFixture::TearDown();
    }
    static CWinMailPanel* panel() { return CWinMailPanel::sharedPtr(); }
    void deliver(CMessage m) { CMessageReceive::sharedMessageReceive()->handleRev(&m); }
    void open() {
        desk()->addTipsChild(panel());
        driver->stepSeconds(0.6f);   // past the pop-in
    }
    // Reads the list afresh at each call. Row pointers taken before a mailbox update may no longer
    // belong to the list.
    static std::vector<Widget*> rows() { return panel()->getListView()->getItems(); }
    static Widget* detail(const char* name) { return panel()->getDetailPanel()->seekByName(name); }
    // A missing or wrongly typed widget gives "<missing>", so the comparison fails with a readable
    // value instead of a null access.
    static std::string text(Widget* root, const char* name) {
        auto* t = dynamic_cast<TextBMFont*>(root->seekByName(name));
        return t ? t->getString() : "<missing>";
    }
    static std::string texture(Widget* root, const char* name) {
        auto* i = dynamic_cast<ImageView*>(root->seekByName(name));
        return i ? i->getTextureFile() : "<missing>";
    }
    // The detail object exists even while closed; being a child of the root panel is what makes it
    // shown.
    bool detailShown() const { return panel()->getDetailPanel()->getParent() == panel()->getRootPanel(); }
    // Picks the collect (621) and read (622) requests out of the sent traffic and reads the mail
    // id back from each body.
    std::vector<std::pair<short, int>> mailRequests() {
        std::vector<std::pair<short, int>> out;
        for (auto& s : sent)
            if (s.cmd == 621 || s.cmd == 622) out.push_back({s.cmd, CMessage(s.body).getInt()});
        return out;
    }
};

TEST_F(MailPanelTest, LobbyHooksOpenThePanelAndCountUnread) {
    LobbyHooks& h = CWinGameMain::hooks();
    ASSERT_TRUE(h.mailPanel);
    ASSERT_TRUE(h.unreadMailCount);
    EXPECT_EQ(h.mailPanel(), panel());
    EXPECT_EQ(h.unreadMailCount(), 0);
    // Of the two mails, the second is already read, so the lobby count is 1.
    deliver(mailtest::mailList(620, {mail(1, kDay), mail(2, kDay, 0, 0, true)}));
    EXPECT_EQ(h.unreadMailCount(), 1);
}

TEST_F(MailPanelTest, EmptyBoxShowsAnEmptyListAndTheTemplateStaysHidden) {
    open();
    ASSERT_NE(panel()->getListView(), nullptr);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(detailShown());
    // The rows' template must stay in the layout but hidden, or it would appear as an extra row.
    Widget* tmpl = panel()->getRootPanel()->seekByName("Panel_mail");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_FALSE(tmpl->isVisible());
    EXPECT_EQ(panel()->getTouchGroup()->getTouchPriority(), CWinMailPanel::kTouchPriority);
}

TEST_F(MailPanelTest, RowsFollowTheMailboxOrderWithMarksAndDates) {
    deliver(mailtest::mailList(620, {mail(1, kDay, 500, 0, true), mail(2, kDay + 1000, 0, 0),
                                     mail(3, kDay - 86400000LL, 0, 4), mail(4, kDay + 5, 900, 0, false, true)}));
    open();
    // Unread mails come first by time: 2 (plus 1000 ms), 4 (plus 5 ms), 3 (a day earlier), then
    // the read mail 1. Mail 4 carries gold but it is already taken, so its row has no gift mark;
    // mail 1 is read but untaken and keeps it.
    struct Expect {
        int id;
        bool gift, read;
    } expected[] = {{2, false, false}, {4, false, false}, {3, true, false}, {1, true, true}};
    auto rs = rows();
    ASSERT_EQ(rs.size(), 4u);
    for (size_t i = 0; i < rs.size(); ++i) {
        const Expect& e = expected[i];
        SCOPED_TRACE("row " + std::to_string(i));
        CMail* m = CMailManager::sharedPtr()->getMailById(e.id);
        EXPECT_EQ(rs[i]->getTag(), e.id);
        EXPECT_TRUE(rs[i]->isVisible());
        EXPECT_EQ(rs[i]->seekByName("Image_7")->isVisible(), e.gift);
        // Comparing two booleans checks both directions: read rows must have the picture and
        // unread rows must not.
        EXPECT_EQ(texture(rs[i], "Image_mail") == "ui/images/readBg.png", e.read);
        EXPECT_EQ(texture(rs[i], "Image_8") == "ui/mail/read.png", e.read);
        EXPECT_EQ(rs[i]->seekByName("Image_mail")->getPosition(), engine::Vec2(300, 50));
        EXPECT_EQ(text(rs[i], "BitmapLabel_name"), m->getTitle());
        std::string date;
        // The expected text comes from the same formatter as the game's, so this checks which time
        // is shown and not the format.
        CGameCommon::sharedGameCommon()->longToDateString(m->getSendTime(), &date);
        EXPECT_EQ(text(rs[i], "BitmapLabel_date"), date);
    }
}

// Mail 8 has gems only and still shows a gold amount of "0". Mail 10 has amounts but was already
// taken, so it looks like a mail without a gift. A null gold means that the amounts are not
// compared.
TEST_F(MailPanelTest, OpeningAMailSendsReadAndFillsTheDetail) {
    struct Case {
        MailSpec m;
        bool attachment;
        const char* face;
        const char* gold;
        const char* gem;
    } cases[] = {
        {mail(7, kDay, 1234567, 25), true, "ui/mail/receive.png", "1,234,567", "25"},
        {mail(8, kDay, 0, 3000), true, "ui/mail/receive.png", "0", "3,000"},
        {mail(9, kDay), false, "ui/mail/close.png", nullptr, nullptr},
        {mail(10, kDay, 500, 5, true, true), false, "ui/mail/close.png", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mail " + std::to_string(c.m.id));
        deliver(mailtest::mailList(620, {c.m}));
        // The first pass opens the panel; the later ones rely on the open panel rebuilding its
        // rows from the new list.
        if (!panel()->getParent()) open();
        sent.clear();
        ASSERT_EQ(rows().size(), 1u);
        ASSERT_TRUE(driver->tapNode(rows()[0]));
        // The read request goes out even for mail 10, which is already read.
        EXPECT_EQ(mailRequests(), (std::vector<std::pair<short, int>>{{622, c.m.id}}));
        ASSERT_TRUE(detailShown());
        EXPECT_EQ(panel()->getCurrentMailId(), c.m.id);
        auto* label = dynamic_cast<engine::ui::Text*>(detail("Label_content"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), c.m.content);
        EXPECT_EQ(label->getFontSize(), 24.f);
        EXPECT_EQ(label->getTextColor(), engine::Color3B(56, 56, 56));
        EXPECT_EQ(label->getOutlineColor(), engine::Color3B(90, 90, 90));
        EXPECT_EQ(label->getTextAreaSize().width, 730.f);
        EXPECT_EQ(detail("Image_attachment")->isVisible(), c.attachment);
        EXPECT_EQ(texture(detail("Button_mail"), "Image_19"), c.face);
        if (c.gold) {
            EXPECT_EQ(text(detail("Image_attachment"), "BitmapLabel_gold"), c.gold);
            EXPECT_EQ(text(detail("Image_attachment"), "BitmapLabel_gem"), c.gem);
        }
        // The detail button collects only an untaken gift, and always closes.
        sent.clear();
        // For an untaken gift this tap sends 621; in the other cases it sends no mail request.
        ASSERT_TRUE(driver->tapNode(detail("Button_mail")));
        if (c.attachment) {
            EXPECT_EQ(mailRequests(), (std::vector<std::pair<short, int>>{{621, c.m.id}}));
        } else {
            EXPECT_TRUE(mailRequests().empty());
        }
        EXPECT_FALSE(detailShown());
    }
}

TEST_F(MailPanelTest, RepliesUpdateTheRowsButLeaveTheDetailAlone) {
    deliver(mailtest::mailList(620, {mail(1, kDay, 100), mail(2, kDay - 10)}));
    open();
    ASSERT_TRUE(driver->tapNode(rows()[0]));
    ASSERT_TRUE(detailShown());
    // Mail 1 is ten milliseconds newer and leads at first. Once read, it falls behind the unread
    // mail 2, and the second reply takes away its gift mark.
    deliver(mailtest::mailId(622, 1));
    deliver(mailtest::mailId(621, 1));
    auto rs = rows();
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0]->getTag(), 2);   // the read mail moved down
    EXPECT_EQ(rs[1]->getTag(), 1);
    EXPECT_FALSE(rs[1]->seekByName("Image_7")->isVisible());
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(panel()->getCurrentMailId(), 1);
    // The gift is taken now: the button only closes.
    sent.clear();
    // The detail was opened while the gift was untaken, so the button has to go by the mail's
    // present state and not by what it was at opening.
    ASSERT_TRUE(driver->tapNode(detail("Button_mail")));
    EXPECT_TRUE(mailRequests().empty());
}

TEST_F(MailPanelTest, ANewListRemovingTheOpenMailCollectsNothing) {
    deliver(mailtest::mailList(620, {mail(5, kDay, 1000)}));
    open();
    ASSERT_TRUE(driver->tapNode(rows()[0]));
    deliver(mailtest::mailList(620, {mail(6, kDay, 50)}));   // mail 5 is gone
    // The new list dropped mail 5, so the open mail must come back as null and not as a stale
    // pointer.
    EXPECT_EQ(panel()->getCurrentMail(), nullptr);
    sent.clear();
    ASSERT_TRUE(driver->tapNode(detail("Button_mail")));
    EXPECT_TRUE(mailRequests().empty());
    EXPECT_FALSE(detailShown());
}

TEST_F(MailPanelTest, ARowWhoseMailWentAwayDoesNotOpen) {
    deliver(mailtest::mailList(620, {mail(5, kDay)}));
    open();
    Widget* row = rows()[0];
    // Keeps the row usable for the direct call below even if clearing the box should remove it
    // from the list; the release balances it.
    row->retain();
    // Gone from the box without a rebuild reaching the panel.
    CMailManager::sharedPtr()->clear();
    sent.clear();
    // The read request still carries id 5 although the box is empty, so the id has to come from
    // the row. The detail then stays closed because there is no mail to show.
    panel()->onOpenClick(row, Widget::TouchEventType::ENDED);
    row->release();
    EXPECT_EQ(mailRequests(), (std::vector<std::pair<short, int>>{{622, 5}}));
    EXPECT_FALSE(detailShown());
}

TEST_F(MailPanelTest, TapsOutsideTheBodyCloseTheDetailTapsOnItDoNot) {
    deliver(mailtest::mailList(620, {mail(1, kDay)}));
    open();
    ASSERT_TRUE(driver->tapNode(rows()[0]));
    ASSERT_TRUE(driver->tapNode(detail("Image_15")));
    EXPECT_TRUE(detailShown());
    // A corner of "Panel_item", outside the body.
    Widget* item = panel()->getDetailPanel();
    engine::Vec2 corner = engine::test::HeadlessDriver::worldCenterOf(item);
    // 45 percent of the size away from the centre lands just inside the panel's edges, clear of
    // the body picture.
    corner.x -= item->getContentSize().width * 0.45f;
    corner.y -= item->getContentSize().height * 0.45f;
    driver->tapAndStep(corner);
    EXPECT_FALSE(detailShown());
}

TEST_F(MailPanelTest, LongContentScrollsFromTheTop) {
    struct Case {
        std::string content;
        bool moved;
    } cases[] = {{"Short", false}, {"", true}};
    for (int i = 0; i < 120; ++i) cases[1].content += "wave ";   // ten lines or so, within one message
    for (const Case& c : cases) {
        MailSpec m = mail(1, kDay);
        m.content = c.content;
        deliver(mailtest::mailList(620, {m}));
        if (!panel()->getParent()) open();
        ASSERT_TRUE(driver->tapNode(rows()[0]));
        auto* label = dynamic_cast<engine::ui::Text*>(detail("Label_content"));
        auto* scroll = dynamic_cast<engine::ui::ScrollView*>(detail("ScrollView_content"));
        ASSERT_TRUE(label && scroll);
        // The container is the text height plus 20, but at least 176. A label 100 high gives 120,
        // which is raised to 176, while one 300 high gives 320 and scrolls.
        float h = label->getContentSize().height + 20.f;
        // The view never shrinks its container below its own height.
        EXPECT_EQ(scroll->getInnerContainerSize(), engine::Size(740.f, std::max(h, 176.f)));
        EXPECT_EQ(h > 176.f, c.moved);
        if (c.moved) {
            // The label's y equals the container height, which puts the start of the text at the
            // top.
            EXPECT_EQ(label->getPosition(), engine::Vec2(3, h));
        }
        // Closing the detail lets the next pass tap the row again.
        ASSERT_TRUE(driver->tapNode(detail("Button_mail")));
    }
}

TEST_F(MailPanelTest, CloseButtonRemovesThePanelAndStopsObserving) {
    open();
    ASSERT_TRUE(driver->tapNode(panel()->getRootPanel()->seekByName("Button_close")));
    EXPECT_EQ(panel()->getParent(), nullptr);
    EXPECT_FALSE(engine::EventBus::getInstance().isObserving(panel(), kMailUpdateEvent));
    // Updates after closing reach nothing.
    deliver(mailtest::mailList(620, {mail(1, kDay)}));
    // Opening reads the mailbox as it is now, so the mail that came while the panel was closed has
    // its row.
    open();
    EXPECT_EQ(rows().size(), 1u);
}

}  // namespace
