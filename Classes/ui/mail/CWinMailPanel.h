#pragma once
// The mailbox window: the list of mails, a detail view that marks a mail
// read on the server, and the collect button for its coins and gems.
#include "Classes/ui/CWinNode.h"
#include "engine/base/Ref.h"
#include "engine/ui/Widget.h"

class CMail;
namespace engine {
namespace ui {
class UILayer;
class ListView;
}
}

class CWinMailPanel : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/mail.csb";

    static CWinMailPanel* sharedPtr();
    // Drops the shared one; the next sharedPtr() makes a fresh one (tests start clean).
    static void destroyInstance();

    void enter() override;
    void exit() override;

    void initMailList();
    void updateMail(engine::Ref* obj);
    // Fills the detail view; a null mail (removed meanwhile) leaves it alone.
    void initMail(CMail* mail);

    void onOpenClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup; }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    engine::ui::Widget* getDetailPanel() const { return m_detailPanel.get(); }
    engine::ui::ListView* getListView() const { return m_listView; }
    // The mail in the detail view, looked up afresh: a new list or a trim may
    // have removed it.
    CMail* getCurrentMail() const;
    int getCurrentMailId() const { return m_currentMailId; }

private:
    CWinMailPanel() = default;
    void closeDetail();

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    engine::ui::Widget* m_rowTemplate = nullptr;
    engine::ui::ListView* m_listView = nullptr;
    engine::RefPtr<engine::ui::Widget> m_detailPanel;
    int m_currentMailId = 0;
    bool m_hasCurrentMail = false;
};

// Gives the lobby its mail button and unread count.
void registerMail();
