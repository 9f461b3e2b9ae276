#pragma once
// The news board: fetched once per run from the bulletin-board address and
// shown as an accordion list, one row per news item.
#include "Classes/ui/CWinNode.h"
#include "engine/ui/Widget.h"

#include <string>
#include <vector>

namespace engine {
namespace ui {
class UILayer;
class ListView;
}
namespace network {
class HttpClient;
class HttpResponse;
}
}

struct AnnouncementData {
    int index = 0;
    std::string title;
    std::string date;
    std::string content;
    bool isOpen = false;
};

class CWinAnnouncementPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/announcement_panel.csb";
    static constexpr const char* kItemLayout = "ui/announcement_item.csb";
    static constexpr const char* kDate = "2015-12-12";
    static constexpr float kWrapWidth = 490.f;
    static constexpr float kRowWidth = 400.f;
    static constexpr float kRowHeight = 100.f;

    static CWinAnnouncementPanel* getSharedPtr();
    // Drops the shared one; the next getSharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    // Elements are taken in order while each has an integer "id" and string
    // "title" and "content"; anything that is not such an array gives none.
    static std::vector<AnnouncementData> parseBulletin(const std::string& body);

    void requestMsg();
    bool getIsAvailable() const { return m_isAvailable; }
    bool getIsRequest() const { return m_isRequest; }
    bool getIsRequestComplete() const { return m_isRequestComplete; }
    const std::vector<AnnouncementData*>& getEntries() const { return m_entries; }
    int getCurrentOpen() const { return m_currentOpen; }
    int getLastOpen() const { return m_lastOpen; }
    engine::ui::ListView* getListView() const { return m_listView; }
    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup; }

    void enter() override;
    void exit() override;

    void onOpenClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void toggle(int tag);

    // Back to the state of a fresh run (tests).
    void resetForRun();

private:
    CWinAnnouncementPanel() = default;
    void onResponse(engine::network::HttpClient*, engine::network::HttpResponse* response);
    void check(float dt);
    void openRow(int i);
    void closeRow(int i);
    void clearEntries();

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    std::vector<AnnouncementData*> m_entries;
    engine::ui::ListView* m_listView = nullptr;
    int m_lastOpen = -1;
    int m_currentOpen = -1;
    bool m_isRequest = false;
    bool m_isRequestComplete = false;
    bool m_isAvailable = false;
    bool m_checking = false;
};
