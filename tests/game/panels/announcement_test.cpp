// The news board: what of the bulletin answer becomes rows, one request per
// run against a loopback bulletin service, the board and the lobby's news
// page after the check, wrapped long texts, and the accordion.
#include "Classes/app/GameSetting.h"
#include "Classes/ui/panels/CWinAdPanel.h"
#include "Classes/ui/panels/CWinAnnouncementPanel.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "tests/game/panels/PanelsFixture.h"

#include <httplib.h>

#include <atomic>
#include <mutex>

namespace {

using engine::ui::Helper;
using engine::ui::Widget;
using panels_test::PanelsFixture;

// An element that lacks a member or has one of the wrong type ends the list instead of being
// skipped, so the complete fifth entry after a broken fourth is dropped too. Malformed JSON gives
// no rows at all, even if its first element is complete.
TEST(BulletinParse, EntriesUpToTheFirstIncompleteElement) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> titles;
    } cases[] = {
        {"three then one without content",
         R"([{"id":1,"title":"a","content":"x"},{"id":2,"title":"b","content":"y"},)"
         R"({"id":3,"title":"c","content":"z"},{"id":4,"title":"d"}, {"id":5,"title":"e","content":"w"}])",
         {"a", "b", "c"}},
        {"empty array", "[]", {}},
        {"malformed", R"([{"id":1,"title":"a","content":"x"})", {}},
        {"object, not array", R"({"id":1,"title":"a","content":"x"})", {}},
        {"id as text ends the list", R"([{"id":1,"title":"a","content":"x"},{"id":"2","title":"b","content":"y"}])",
         {"a"}},
        {"title as number ends the list", R"([{"id":1,"title":7,"content":"x"}])", {}},
        {"element not an object", R"([{"id":1,"title":"a","content":"x"}, 3])", {"a"}},
        {"empty body", "", {}},
        {"extra members are fine", R"([{"id":9,"title":"t","content":"c","img":"u"}])", {"t"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entries = CWinAnnouncementPanel::parseBulletin(c.body);
        ASSERT_EQ(entries.size(), c.titles.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].title, c.titles[i]);
            // The index is the place in the list from 0, not the id from the answer; the rows use
            // it as their tag.
            EXPECT_EQ(entries[i].index, static_cast<int>(i));
            // The answer carries no date here, so each entry gets this fixed one. The board hides
            // the date label.
            EXPECT_EQ(entries[i].date, "2015-12-12");
            EXPECT_FALSE(entries[i].isOpen);
        }
    }
    // In the raw string the backslash and n are two characters, a JSON escape, and parsing has to
    // turn them into a real line break.
    auto one = CWinAnnouncementPanel::parseBulletin(R"([{"id":1,"title":"T","content":"line one\nline two"}])");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].content, "line one\nline two");
}

// A bulletin service on loopback answering every POST with a set body.
class BulletinPeer {
public:
    // Returns only once the server is running, so url() can be used at once. The handler and the
    // thread hold a pointer to this object, which therefore has to stay where it was built.
    explicit BulletinPeer(std::string body, int status = 200, int delayMs = 0)
        : body_(std::move(body)), status_(status), delayMs_(delayMs) {
        server_.Post("/bulletin", [this](const httplib::Request& req, httplib::Response& res) {
            // The wait comes before the lock is taken, so lastBody() and lastType() do not block
            // during a delayed answer.
            if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lastBody_ = req.body;
                lastType_ = req.get_header_value("Content-Type");
            }
            // Counted after the body and type are stored and before the answer goes out, so a test
            // that has seen the answer finds all three up to date.
            ++hits_;
            res.status = status_;
            res.set_content(body_, "application/json");
        });
        // The port is bound before the thread starts, so its number is known here, and a free port
        // avoids clashes between runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~BulletinPeer() {
        // Stopping the server makes the listening call return. The join then has to finish before
        // the members go, because the handler uses them and a std::thread may not be destroyed
        // while joinable.
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/bulletin"; }
    int hits() const { return hits_; }
    std::string lastBody() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastBody_;
    }
    std::string lastType() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastType_;
    }

private:
    httplib::Server server_;
    std::string body_;
    int status_;
    int delayMs_;
    int port_ = 0;
    std::thread thread_;
    // Raised on a server thread and read by the test, hence atomic.
    std::atomic<int> hits_{0};
    std::mutex mutex_;
    std::string lastBody_, lastType_;
};

// Builds an answer with n entries, with ids from 10 and titles from News 0. The content goes into
// the JSON without escaping, so it must not hold quotes, backslashes or line breaks.
std::string news(int n, const std::string& content = "body") {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        if (i) out += ",";
        out += R"({"id":)" + std::to_string(i + 10) + R"(,"title":"News )" + std::to_string(i) +
               R"(","content":")" + content + R"("})";
    }
    return out + "]";
}

class AnnouncementTest : public PanelsFixture {
protected:
    static CWinAnnouncementPanel* board() { return CWinAnnouncementPanel::getSharedPtr(); }
    // The lobby asks on entry; the answer and then the 1-s check.
    void fetchThroughLobby(const std::string& url) {
        // The address has to be set first, because entering the lobby sends the request.
        GameSetting::getInstance()->setBulletinBoardURL(url);
        startDesktop();
        ASSERT_TRUE(board()->getIsRequest());
        ASSERT_TRUE(driver->waitUntil([] { return board()->getIsRequestComplete(); }));
        // An arrived answer is only acted on by the check that runs once a second, so 1.1 s is
        // enough to pass the next one.
        driver->stepSeconds(1.1f);
    }
    // The list holds one item more than there are entries: the index after the last entry gives
    // the empty tail.
    static Widget* rowItem(size_t i) { return board()->getListView()->getItem(i); }
    static Widget* body(size_t i) { return rowItem(i)->seekByName("Image_32"); }
    static std::string mailPicture(size_t i) {
        auto* img = dynamic_cast<engine::ui::ImageView*>(rowItem(i)->seekByName("Image_mail"));
        // A missing picture gives a text that no file name matches, so the comparison fails with a
        // readable value instead of a crash.
        return img ? img->getTextureFile() : "(none)";
    }
};

TEST_F(AnnouncementTest, OneFormPostPerRunAndTheBoardShowsWithTheLobbysNewsPage) {
    BulletinPeer peer(news(3) + "");
    fetchThroughLobby(peer.url());
    // One request per run is the rule here; the count is checked again after the lobby has been
    // entered a second time.
    EXPECT_EQ(peer.hits(), 1);
    EXPECT_EQ(peer.lastBody(), "test");
    EXPECT_EQ(peer.lastType(), "application/x-www-form-urlencoded; charset=utf-8");
    ASSERT_EQ(board()->getEntries().size(), 3u);
    EXPECT_TRUE(board()->getIsAvailable());
    EXPECT_EQ(board()->getParent(), desk()->getTipsLayer());
    // Several entries: none opened by itself.
    EXPECT_EQ(board()->getCurrentOpen(), -1);
    // Three rows and the empty tail.
    ASSERT_NE(board()->getListView(), nullptr);
    EXPECT_EQ(board()->getListView()->getItems().size(), 4u);
    auto* name = dynamic_cast<engine::ui::TextBMFont*>(rowItem(1)->seekByName("BitmapLabel_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getString(), "News 1");
    EXPECT_FALSE(rowItem(0)->seekByName("BitmapLabel_date")->isVisible());
    EXPECT_FALSE(body(0)->isVisible());
    EXPECT_EQ(rowItem(2)->getTag(), 2);
    // The lobby was rebuilt with the news page in its carousel.
    Widget* page = Helper::seekWidgetByName(CWinGameMain::sharedWinGameMain()->getRootPanel(), "actionBtn1");
    EXPECT_NE(page, nullptr);

    // Entering the lobby again and asking again sends nothing more.
    board()->removeFromParent();
    desk()->changeGame(GAME_TYPE_LOBBY);
    // Asked directly as well, so the rule has to hold in requestMsg() itself. The 1.5 s that
    // follow leave time for another check.
    board()->requestMsg();
    driver->stepSeconds(1.5f);
    EXPECT_EQ(peer.hits(), 1);
    EXPECT_EQ(board()->getParent(), nullptr);

    // The lobby's news page opens the board again; the free-coins button its panel.
    Widget* newsPage = Helper::seekWidgetByName(CWinGameMain::sharedWinGameMain()->getRootPanel(), "actionBtn1");
    ASSERT_NE(newsPage, nullptr);
    CWinGameMain::sharedWinGameMain()->onClick(newsPage, Widget::TouchEventType::ENDED);
    EXPECT_EQ(board()->getParent(), desk()->getTipsLayer());
    Widget* freeCoins = Helper::seekWidgetByName(CWinGameMain::sharedWinGameMain()->getRootPanel(), "getCoinFree");
    ASSERT_NE(freeCoins, nullptr);
    CWinGameMain::sharedWinGameMain()->onClick(freeCoins, Widget::TouchEventType::ENDED);
    EXPECT_EQ(CWinAdPanel::getSharedPtr()->getParent(), desk()->getTipsLayer());
    CWinAdPanel::getSharedPtr()->removeFromParent();

    // The close button takes the board away.
    if (!board()->getParent()) desk()->addTipsChild(board());
    driver->stepSeconds(0.6f);   // past the pop-in
    Widget* close = Helper::seekWidgetByName(board()->getTouchGroup()->getRootWidget(), "Button_close");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(driver->tapNode(close));
    EXPECT_EQ(board()->getParent(), nullptr);
}

// The last row sends two good entries with status 500, so the status has to be looked at and not
// just the body.
TEST_F(AnnouncementTest, NoEntriesShowNoBoardAndNoNewsPage) {
    struct Case {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"empty array", "[]", 200},
        {"malformed", "[{\"id\":1,", 200},
        {"server error", news(2), 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the once-per-run state; without this the later rows would send no request and the
        // hit count would be 0.
        board()->resetForRun();
        // The desktop has to leave the scene, so that startDesktop() enters the lobby anew and
        // triggers the request.
        if (desk()->getParent()) desk()->removeFromParent();
        BulletinPeer peer(c.body, c.status);
        fetchThroughLobby(peer.url());
        EXPECT_EQ(peer.hits(), 1);
        EXPECT_TRUE(board()->getEntries().empty());
        EXPECT_FALSE(board()->getIsAvailable());
        EXPECT_EQ(board()->getParent(), nullptr);
        EXPECT_EQ(Helper::seekWidgetByName(CWinGameMain::sharedWinGameMain()->getRootPanel(), "actionBtn1"), nullptr);
    }
}

TEST_F(AnnouncementTest, TheCheckWaitsForALateAnswer) {
    // The 1500 ms pass in real time, while the steps below move the driver's clock. The stepping
    // has to finish sooner than that for the next assertion to hold.
    BulletinPeer peer(news(2), 200, 1500);
    GameSetting::getInstance()->setBulletinBoardURL(peer.url());
    startDesktop();
    // Several checks go by before the answer: nothing shows, the check goes on.
    driver->stepSeconds(3.2f);
    ASSERT_FALSE(board()->getIsRequestComplete());
    EXPECT_EQ(board()->getParent(), nullptr);
    // The pending check is found by its key together with the board as its target.
    EXPECT_TRUE(engine::Director::getInstance()->getScheduler()->isScheduled("announcement_check", board()));
    ASSERT_TRUE(driver->waitUntil([] { return board()->getIsRequestComplete(); }));
    driver->stepSeconds(1.1f);
    EXPECT_EQ(board()->getParent(), desk()->getTipsLayer());
    // The check removes itself once it has acted on the answer; left in place it would go on
    // running each second.
    EXPECT_FALSE(engine::Director::getInstance()->getScheduler()->isScheduled("announcement_check", board()));
    EXPECT_EQ(peer.hits(), 1);
}

TEST_F(AnnouncementTest, NoAnswerAtAllEndsTheCheckQuietly) {
    // Nothing listens on this port: the transfer fails and the board stays away.
    fetchThroughLobby("http://127.0.0.1:9/bulletin");
    // A failed transfer also counts as complete. Otherwise the check would go on waiting for an
    // answer that never comes.
    EXPECT_TRUE(board()->getIsRequestComplete());
    EXPECT_TRUE(board()->getEntries().empty());
    EXPECT_FALSE(board()->getIsAvailable());
    EXPECT_EQ(board()->getParent(), nullptr);
    EXPECT_FALSE(engine::Director::getInstance()->getScheduler()->isScheduled("announcement_check", board()));
}

TEST_F(AnnouncementTest, ASingleEntryOpensAndALongTextIsWrapped) {
    std::string longText;
    // The sixty words make 410 characters with their spaces, enough to need more than three lines
    // at the fixed text width. They hold nothing that news() would have to escape.
    for (int i = 0; i < 60; ++i) longText += "word" + std::to_string(i) + " ";
    BulletinPeer peer(news(1, longText));
    fetchThroughLobby(peer.url());
    ASSERT_EQ(board()->getEntries().size(), 1u);
    // With a single entry there is nothing to choose from, so the board opens it without a tap.
    EXPECT_TRUE(board()->getEntries()[0]->isOpen);
    EXPECT_EQ(board()->getCurrentOpen(), 0);
    ASSERT_NE(board()->getListView(), nullptr);
    EXPECT_TRUE(body(0)->isVisible());
    EXPECT_EQ(mailPicture(0), "ui/images/readBg.png");
    auto* text = dynamic_cast<engine::ui::Text*>(body(0)->seekByName("Label_22"));
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->getLines().size(), 3u);
    // The text keeps a width of 490 and grows downwards. Its background is 20 wider and 10 higher
    // than the text, so it follows the wrapped height.
    EXPECT_FLOAT_EQ(text->getContentSize().width, 490.f);
    EXPECT_FLOAT_EQ(body(0)->getContentSize().width, 510.f);
    EXPECT_FLOAT_EQ(body(0)->getContentSize().height, text->getContentSize().height + 10.f);
    // The tail below the open row makes room for its body.
    EXPECT_FLOAT_EQ(rowItem(1)->getContentSize().height, body(0)->getContentSize().height + 100.f);
}

// At most one row is open at a time. The steps build on each other, so each starts from the rows
// that the step before left open, and their order matters.
TEST_F(AnnouncementTest, TappingRowsWorksAsAnAccordion) {
    BulletinPeer peer(news(3));
    fetchThroughLobby(peer.url());
    ASSERT_EQ(board()->getEntries().size(), 3u);
    // Tapped row, then which rows are open afterwards.
    struct Step {
        int tap;
        std::vector<bool> open;
    } steps[] = {
        {0, {true, false, false}},
        {0, {false, false, false}},   // tapping the open row closes it
        {0, {true, false, false}},    // and again opens it
        {2, {false, false, true}},    // another row: the first closes
        {1, {false, true, false}},
        {1, {false, false, false}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.tap);
        // The handler is called directly, so the steps do not depend on where a row is after the
        // layout has moved.
        board()->onOpenClick(rowItem(static_cast<size_t>(s.tap)), Widget::TouchEventType::ENDED);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(board()->getEntries()[i]->isOpen, s.open[i]) << i;
            EXPECT_EQ(body(i)->isVisible(), s.open[i]) << i;
            EXPECT_EQ(mailPicture(i), s.open[i] ? "ui/images/readBg.png" : "ui/images/unreadBg.png") << i;
            // The space for an open body belongs to the item below its row, which is why item i +
            // 1 is measured. A body of height 60 makes that item 160 high, and a closed one leaves
            // it at 100. For the last row this is the tail.
            const float below = s.open[i] ? body(i)->getContentSize().height + 100.f : 100.f;
            EXPECT_FLOAT_EQ(rowItem(i + 1)->getContentSize().height, below) << i;
        }
    }
    // A real tap on a row goes the same way.
    driver->stepSeconds(0.6f);
    // The last step left the rows closed, so this tap opens row 1. It lands on the picture inside
    // the row, which shows that a touch there reaches the row's handler.
    ASSERT_TRUE(driver->tapNode(rowItem(1)->seekByName("Image_mail")));
    EXPECT_TRUE(board()->getEntries()[1]->isOpen);
}

}  // namespace
