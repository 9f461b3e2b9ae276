/*
 * Fetches news items as JSON, keeps them in m_entries and shows them as a list in which one row at
 * a time is unfolded. requestMsg() sends the request and starts a one-second poll; onResponse()
 * fills m_entries, and the next check() stops the poll and puts the panel on the desktop. enter()
 * builds one row per entry, and taps run through onOpenClick() to toggle(), openRow() and
 * closeRow(). The open flags live in the entries and not in the widgets, so they outlast exit()
 * and a rebuild of the list.
 */
#include "Classes/ui/panels/CWinAnnouncementPanel.h"

#include "Classes/app/GameSetting.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

#include <rapidjson/document.h>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
// Together with the panel pointer this names the poll timer; scheduling and unscheduling must use
// the same pair or the poll would go on.
constexpr const char* kCheckKey = "announcement_check";
}

namespace {
CWinAnnouncementPanel* s_sharedCWinAnnouncementPanel = nullptr;
}  // namespace

CWinAnnouncementPanel* CWinAnnouncementPanel::getSharedPtr() {
    if (!s_sharedCWinAnnouncementPanel) s_sharedCWinAnnouncementPanel = new CWinAnnouncementPanel();
    return s_sharedCWinAnnouncementPanel;
}

void CWinAnnouncementPanel::destroyInstance() {
    if (!s_sharedCWinAnnouncementPanel) return;
    s_sharedCWinAnnouncementPanel->clearEntries();   // held by raw pointer
    // Detached before release(), so the panel's own reference from new still keeps it alive while
    // the parent lets go of it.
    s_sharedCWinAnnouncementPanel->removeFromParent();
    s_sharedCWinAnnouncementPanel->release();
    s_sharedCWinAnnouncementPanel = nullptr;
}

std::vector<AnnouncementData> CWinAnnouncementPanel::parseBulletin(const std::string& body) {
    std::vector<AnnouncementData> out;
    rapidjson::Document doc;
    doc.Parse(body.c_str(), body.size());
    if (doc.HasParseError() || !doc.IsArray()) {
        engine::log("Announcement: the news is not a JSON array");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < doc.Size(); ++i) {
        const auto& e = doc[i];
        // A bad element ends the loop instead of being skipped, which keeps each index equal to
        // the entry's position in the result. If element 1 were skipped, element 2 would sit at
        // position 1 but carry index 2, and a tap on its row would open the wrong entry.
        if (!e.IsObject()) break;
        auto id = e.FindMember("id");
        auto title = e.FindMember("title");
        auto content = e.FindMember("content");
        // The id has to be present and fit an int, but its value is not kept; entries are known by
        // their position.
        if (id == e.MemberEnd() || !id->value.IsInt() || title == e.MemberEnd() || !title->value.IsString() ||
            content == e.MemberEnd() || !content->value.IsString()) {
            break;
        }
        AnnouncementData d;
        d.index = static_cast<int>(i);
        d.title.assign(title->value.GetString(), title->value.GetStringLength());
        d.content.assign(content->value.GetString(), content->value.GetStringLength());
        d.date = kDate;
        out.push_back(std::move(d));
    }
    return out;
}

// m_isRequest is a latch: it is set before the address is even looked at and stays set after a
// failure, so later calls do nothing until resetForRun() clears it.
void CWinAnnouncementPanel::requestMsg() {
    if (m_isRequest) return;
    std::string url = GameSetting::getInstance()->getBulletinBoardURL();
    m_isRequest = true;
    m_isRequestComplete = false;
    if (url.empty()) {
        // Nothing to ask: the board simply stays unshown for this run.
        engine::log("Announcement: no bulletin-board address");
        // Marked complete with no entries, so the first poll tick ends the poll and leaves the
        // board unavailable.
        m_isRequestComplete = true;
    } else {
        auto* request = engine::network::HttpRequest::create();
        request->setUrl(url);
        request->setRequestType(engine::network::HttpRequest::Type::POST);
        request->setHeaders({"Content-Type: application/x-www-form-urlencoded; charset=utf-8"});
        request->setRequestData("test", 4);
        request->setResponseCallback(
            [this](engine::network::HttpClient* c, engine::network::HttpResponse* r) { onResponse(c, r); });
        engine::network::HttpClient::getInstance()->send(request);
    }
    m_checking = true;
    // The timer sits on the scheduler itself because the panel need not be on screen yet; check()
    // is what adds it. It repeats without limit until check() or resetForRun() removes it.
    engine::Director::getInstance()->getScheduler()->scheduleAlwaysRunning(
        [this](float dt) { check(dt); }, this, 1.f, engine::Scheduler::REPEAT_FOREVER, 0.f, kCheckKey);
}

void CWinAnnouncementPanel::onResponse(engine::network::HttpClient*, engine::network::HttpResponse* response) {
    // Set on failure too, because check() keeps polling until it sees this flag.
    m_isRequestComplete = true;
    clearEntries();
    if (!response || !response->isSucceed()) {
        // Not asked again in this run; the lobby just goes without news.
        engine::log("Announcement: no news (%s)", response ? response->getErrorBuffer() : "no response");
        return;
    }
    // Each item is copied to the heap and belongs to m_entries until clearEntries() deletes it.
    for (auto& d : parseBulletin(response->getResponseDataString())) m_entries.push_back(new AnnouncementData(d));
    engine::log("Announcement: %d news items", static_cast<int>(m_entries.size()));
}

void CWinAnnouncementPanel::check(float) {
    if (!m_isRequestComplete) return;
    // Unscheduled before anything else, so the steps below run once per request, whether or not
    // there is news.
    engine::Director::getInstance()->getScheduler()->unschedule(kCheckKey, this);
    m_checking = false;
    if (m_entries.empty()) return;
    m_isAvailable = true;
    CWinDesktop* desktop = CWinDesktop::sharedWinDesktop();
    // If the desktop is not ready the panel is not added here, but m_isAvailable is already true,
    // so the lobby can still offer it.
    if (desktop->isRunning() && desktop->getTipsLayer() && !getParent()) desktop->addTipsChild(this);
    // A single item is unfolded at once. This works even when the panel was not added, since
    // openRow() records the flag first and enter() unfolds the row later.
    if (m_entries.size() == 1 && !m_entries[0]->isOpen) toggle(0);
    // Comes after m_isAvailable is set, so a lobby that asks through the announcementAvailable
    // hook while being entered gets the new answer.
    if (CWinGameMain::sharedWinGameMain()->isRunning()) desktop->changeGame(GAME_TYPE_LOBBY);
}

void CWinAnnouncementPanel::enter() {
    using namespace engine::ui;
    m_touchGroup = UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    Widget* layout = LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("Announcement: layout %s missing", kLayout);
        addChild(m_touchGroup);
        return;
    }
    m_touchGroup->addWidget(layout);
    m_rootPanel = Helper::seekWidgetByName(layout, "Panel_0");
    if (!m_rootPanel) m_rootPanel = layout;
    Widget* content = Helper::seekWidgetByName(m_rootPanel, "Panel_2");
    if (content) {
        if (Widget* close = content->seekByName("Button_close")) {
            close->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType t) {
                if (t == Widget::TouchEventType::ENDED) removeFromParent();
            });
        }
    }
    m_listView = dynamic_cast<ListView*>(Helper::seekWidgetByName(m_rootPanel, "ListView_1"));
    CWinDesktop::popIn(this, m_touchGroup, m_rootPanel);
    // Without the list widget the panel still shows, just without rows.
    if (!m_listView) return;
    m_listView->removeAllItems();
    Widget* model = LayoutLoader::getInstance().widgetFromFile(kItemLayout);
    if (model) {
        for (AnnouncementData* d : m_entries) {
            Widget* row = model->clone();
            if (Widget* body = row->seekByName("Image_32")) {
                body->setVisible(false);
                if (auto* text = dynamic_cast<Text*>(body->seekByName("Label_22"))) {
                    // The fixed width wraps the text and the zero height lets it grow, so both
                    // this and the string must be set before the size is measured. A text measured
                    // at 490 by 120 gives a body of 510 by 130 with the text placed at 255, 65.
                    text->setTextAreaSize(engine::Size(kWrapWidth, 0));
                    text->setString(d->content);
                    const engine::Size s = text->getContentSize();
                    body->setContentSize(engine::Size(s.width + 20, s.height + 10));
                    text->setPosition(body->getContentSize().width * 0.5f, body->getContentSize().height * 0.5f);
                }
            }
            if (auto* index = dynamic_cast<TextBMFont*>(row->seekByName("BitmapLabel_index"))) index->setString("");
            if (auto* name = dynamic_cast<TextBMFont*>(row->seekByName("BitmapLabel_name"))) name->setString(d->title);
            if (Widget* date = row->seekByName("BitmapLabel_date")) date->setVisible(false);
            // The tag is how onOpenClick() finds the entry again, so it must match the position in
            // m_entries.
            row->setTag(d->index);
            row->setTouchEnabled(true);
            row->addTouchEventListener(
                [this](engine::Ref* s, Widget::TouchEventType t) { onOpenClick(s, t); });
            m_listView->pushBackCustomItem(row);
        }
    }
    // An empty item closes the list because openRow() makes room by stretching the item after the
    // opened one. With three entries the list holds items 0 to 3, and opening entry 2 stretches
    // item 3. It must be in place before the rows are reopened below.
    auto* tail = Layout::create();
    tail->setContentSize(engine::Size(kRowWidth, kRowHeight));
    m_listView->pushBackCustomItem(tail);
    m_listView->setBounceEnabled(true);
    // Rows reopen as they were when the board shows again.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->isOpen) openRow(static_cast<int>(i));
    }
    m_listView->refreshView();
}

// Drops the widgets but keeps the entries and their open flags. The null m_listView tells
// toggle(), openRow() and closeRow() that there is nothing on screen to change.
void CWinAnnouncementPanel::exit() {
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    m_listView = nullptr;
}

void CWinAnnouncementPanel::onOpenClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* row = dynamic_cast<Widget*>(sender);
    if (row) toggle(row->getTag());
}

// Keeps at most one row open. From the start value -1, toggle(0) opens row 0; toggle(2) closes 0
// and opens 2; a second toggle(2) closes it again. m_currentOpen then still says 2, so a third
// toggle(2) has to look at isOpen to know that it must open the row.
void CWinAnnouncementPanel::toggle(int t) {
    if (t < 0 || t >= static_cast<int>(m_entries.size())) return;
    m_lastOpen = m_currentOpen;
    m_currentOpen = t;
    if (t != m_lastOpen) {
        if (m_lastOpen >= 0) closeRow(m_lastOpen);
        openRow(t);
    } else if (m_entries[t]->isOpen) {
        closeRow(t);
    } else {
        openRow(t);
    }
    if (m_listView) m_listView->refreshView();
}

void CWinAnnouncementPanel::openRow(int i) {
    if (i < 0 || i >= static_cast<int>(m_entries.size())) return;
    // Recorded before the list is checked, so a row can be opened while the panel is off screen.
    m_entries[i]->isOpen = true;
    if (!m_listView) return;
    Widget* row = m_listView->getItem(static_cast<size_t>(i));
    if (!row) return;
    Widget* body = row->seekByName("Image_32");
    if (body) body->setVisible(true);
    // The unfolded body gets its space from the next item, not from this row: a body 130 high
    // makes that item 130 + 100 = 230 high. closeRow() sets it back to 100.
    if (Widget* next = m_listView->getItem(static_cast<size_t>(i) + 1)) {
        next->setContentSize(engine::Size(kRowWidth, (body ? body->getContentSize().height : 0.f) + kRowHeight));
    }
    if (auto* mail = dynamic_cast<engine::ui::ImageView*>(row->seekByName("Image_mail"))) {
        mail->loadTexture("ui/images/readBg.png");
    }
}

void CWinAnnouncementPanel::closeRow(int i) {
    if (i < 0 || i >= static_cast<int>(m_entries.size())) return;
    m_entries[i]->isOpen = false;
    if (!m_listView) return;
    Widget* row = m_listView->getItem(static_cast<size_t>(i));
    if (!row) return;
    if (Widget* body = row->seekByName("Image_32")) body->setVisible(false);
    if (Widget* next = m_listView->getItem(static_cast<size_t>(i) + 1)) {
        next->setContentSize(engine::Size(kRowWidth, kRowHeight));
    }
    if (auto* mail = dynamic_cast<engine::ui::ImageView*>(row->seekByName("Image_mail"))) {
        mail->loadTexture("ui/images/unreadBg.png");
    }
}

void CWinAnnouncementPanel::clearEntries() {
    for (AnnouncementData* d : m_entries) delete d;
    m_entries.clear();
}

// The timer goes first so that no check() runs on the cleared state; the -1 values make the next
// toggle() count as a first opening.
void CWinAnnouncementPanel::resetForRun() {
    engine::Director::getInstance()->getScheduler()->unschedule(kCheckKey, this);
    removeFromParent();
    clearEntries();
    m_lastOpen = m_currentOpen = -1;
    m_isRequest = m_isRequestComplete = m_isAvailable = m_checking = false;
}
