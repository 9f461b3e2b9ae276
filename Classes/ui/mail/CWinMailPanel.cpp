/*
 * Shows the mailbox: a list with one row per mail, and a detail view laid over it for the mail
 * being read. enter() loads the layout and splits it into a hidden row template, a detached detail
 * view and the list, which initMailList() fills from the mail manager and refills on each mail
 * update event. A tap on a row tells the server the mail is read, fills the detail view and
 * attaches it; the button there collects an attachment if there is one, then closes the view. The
 * open mail is remembered by its id, not by a pointer. registerMail() connects all this to the
 * lobby.
 */
#include "Classes/ui/mail/CWinMailPanel.h"

#include <string>

#include "Classes/common/CGameCommon.h"
#include "Classes/data/CMailManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {

constexpr float kContentWidth = 730.f;
constexpr float kScrollWidth = 740.f;
constexpr float kScrollHeight = 176.f;

void sendMailCmd(short cmd, int id) {
    CMessage msg;
    msg.setCmdId(cmd);
    msg.setInt(id);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
}

// Gives null for a null root, an unknown name or a widget of another type, so callers need a
// single check and lookups can be nested.
template <class T>
T* seek(Widget* root, const char* name) {
    return root ? dynamic_cast<T*>(root->seekByName(name)) : nullptr;
}

}  // namespace

namespace {
CWinMailPanel* s_sharedCWinMailPanel = nullptr;
}  // namespace

// The reference from new belongs to the static pointer, so the panel outlives being closed until
// destroyInstance() releases it.
CWinMailPanel* CWinMailPanel::sharedPtr() {
    if (!s_sharedCWinMailPanel) s_sharedCWinMailPanel = new CWinMailPanel();
    return s_sharedCWinMailPanel;
}

void CWinMailPanel::destroyInstance() {
    if (!s_sharedCWinMailPanel) return;
    s_sharedCWinMailPanel->removeFromParent();
    s_sharedCWinMailPanel->release();
    s_sharedCWinMailPanel = nullptr;
}

void CWinMailPanel::enter() {
    using namespace engine::ui;
    m_touchGroup = UILayer::create();
    m_touchGroup->setTouchPriority(kTouchPriority);
    Widget* layout = LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("Mail: layout %s missing", kLayout);
        addChild(m_touchGroup);
        return;
    }
    m_touchGroup->addWidget(layout);
    m_rootPanel = Helper::seekWidgetByName(layout, "Panel_20");
    // Without the named panel the whole layout serves as root, so the lookups below always have a
    // starting point.
    if (!m_rootPanel) m_rootPanel = layout;
    m_rowTemplate = m_rootPanel->seekByName("Panel_mail");
    // The template stays in the tree but hidden; initMailList() makes each clone visible again.
    if (m_rowTemplate) m_rowTemplate->setVisible(false);

    if (Widget* detail = m_rootPanel->seekByName("Panel_item")) {
        // Taken before the detach below: this reference keeps the detail view alive while it has
        // no parent.
        m_detailPanel = detail;
        if (auto* label = seek<Text>(detail, "Label_content")) {
            label->setFontSize(24);
            label->setTextColor(engine::Color3B(56, 56, 56));
        }
        // The backdrop and its button share onClick(), which tells them apart by name. The button
        // may be missing from the layout, hence the null check.
        for (Widget* w : {detail, detail->seekByName("Button_mail")}) {
            if (!w) continue;
            w->setTouchEnabled(true);
            w->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
        }
        // Taps on the mail's body must not close the detail view.
        if (Widget* body = detail->seekByName("Image_15")) body->setTouchEnabled(true);
        // Detached until a row is tapped. From here on it is reached through m_detailPanel, since
        // a search from m_rootPanel no longer finds it.
        detail->removeFromParent();
    }
    if (Widget* list = m_rootPanel->seekByName("Panel_list")) {
        list->setTouchEnabled(false);
        m_listView = seek<ListView>(list, "ListView_mail");
        if (Widget* close = list->seekByName("Button_close")) {
            close->setTouchEnabled(true);
            close->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
        }
    }
    m_hasCurrentMail = false;
    // Needs the list and the row template found above; without either it does nothing.
    initMailList();
    engine::EventBus::getInstance().observe(this, kMailUpdateEvent, [this](engine::Ref* o) { updateMail(o); });
    CWinDesktop::popIn(this, m_touchGroup, m_rootPanel);
}

// Stops the update events first, then clears every pointer into the layout, because enter() loads
// a new one each time.
void CWinMailPanel::exit() {
    engine::EventBus::getInstance().unobserve(this, kMailUpdateEvent);
    m_detailPanel = nullptr;
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = m_rowTemplate = nullptr;
    m_listView = nullptr;
    m_hasCurrentMail = false;
}

void CWinMailPanel::initMailList() {
    using namespace engine::ui;
    if (!m_listView || !m_rowTemplate) return;
    // The list is rebuilt from scratch, so repeated updates don't double the rows.
    m_listView->removeAllItems();
    CGameCommon* common = CGameCommon::sharedGameCommon();
    for (const auto& mail : CMailManager::sharedPtr()->getMailVec()) {
        Widget* row = m_rowTemplate->clone();
        row->setVisible(true);
        if (auto* image = seek<ImageView>(row, "Image_mail")) {
            image->setPosition(300, 50);
            if (mail->getIsRead()) {
                image->loadTexture("ui/images/readBg.png");
                if (auto* mark = seek<ImageView>(image, "Image_8")) mark->loadTexture("ui/mail/read.png");
            }
        }
        if (Widget* gift = row->seekByName("Image_7")) gift->setVisible(mail->hasAttachment());
        if (auto* name = seek<TextBMFont>(row, "BitmapLabel_name")) name->setString(mail->getTitle());
        if (auto* date = seek<TextBMFont>(row, "BitmapLabel_date")) {
            std::string text;
            common->longToDateString(mail->getSendTime(), &text);
            date->setString(text);
        }
        // The tag carries the mail's id to onOpenClick(), so a row never holds a pointer to a
        // mail.
        row->setTag(mail->getId());
        row->setTouchEnabled(true);
        row->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onOpenClick(s, t); });
        m_listView->pushBackCustomItem(row);
    }
}

// Only the list is rebuilt; an open detail view keeps its text.
void CWinMailPanel::updateMail(engine::Ref*) { initMailList(); }

// Looks the mail up afresh on each call, since the mailbox may have changed while the detail view
// was open. Null when no mail is open.
CMail* CWinMailPanel::getCurrentMail() const {
    return m_hasCurrentMail ? CMailManager::sharedPtr()->getMailById(m_currentMailId) : nullptr;
}

void CWinMailPanel::initMail(CMail* mail) {
    using namespace engine::ui;
    if (!mail || !m_detailPanel) return;
    m_currentMailId = mail->getId();
    m_hasCurrentMail = true;
    Widget* detail = m_detailPanel.get();
    auto* label = seek<Text>(detail, "Label_content");
    if (label) {
        label->setTextAreaSize(engine::Size(kContentWidth, 0));
        label->setString(mail->getContent());
        label->enableOutline(engine::Color3B(90, 90, 90), 1);
    }
    Widget* attachment = detail->seekByName("Image_attachment");
    auto* face = seek<ImageView>(detail->seekByName("Button_mail"), "Image_19");
    // Both branches set the attachment's visibility and the button's face, because the same detail
    // view is reused for every mail and would otherwise show the previous one's state.
    if (!mail->hasAttachment()) {
        if (attachment) attachment->setVisible(false);
        if (face) face->loadTexture("ui/mail/close.png");
    } else {
        if (attachment) attachment->setVisible(true);
        if (face) face->loadTexture("ui/mail/receive.png");
        std::string text;
        CGameCommon* common = CGameCommon::sharedGameCommon();
        if (auto* gold = seek<TextBMFont>(attachment, "BitmapLabel_gold")) {
            common->intToCommaString(mail->getGold(), &text);
            gold->setString(text);
        }
        if (auto* gem = seek<TextBMFont>(attachment, "BitmapLabel_gem")) {
            common->intToCommaString(mail->getGem(), &text);
            gem->setString(text);
        }
    }
    auto* scroll = seek<ScrollView>(detail, "ScrollView_content");
    if (scroll && label) {
        // The text's height plus a margin of 20 decides the layout: 150 gives 170, which fits in
        // 176 and leaves the label alone; 200 gives 220, so the label moves to y 220, the top of
        // the inner area.
        float height = label->getContentSize().height + 20.f;
        scroll->setInnerContainerSize(engine::Size(kScrollWidth, height));
        // Short texts keep the layout's place; long ones start at the top.
        if (height > kScrollHeight) label->setPosition(3, height);
    }
}

void CWinMailPanel::closeDetail() {
    if (m_detailPanel) m_detailPanel->removeFromParent();
    m_hasCurrentMail = false;
}

void CWinMailPanel::onOpenClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* row = dynamic_cast<Widget*>(sender);
    if (!row) return;
    const int id = row->getTag();
    sendMailCmd(cmd::out::MailRead, id);
    CMail* mail = CMailManager::sharedPtr()->getMailById(id);
    if (!mail) {
        engine::log("Mail %d: no longer in the mailbox", id);
        return;
    }
    initMail(mail);
    if (m_detailPanel && m_rootPanel) {
        // The view may still be attached from an earlier mail, so it is detached before being
        // added again, which also puts it above the other children.
        m_detailPanel->removeFromParent();
        m_rootPanel->addChild(m_detailPanel.get());
    }
}

void CWinMailPanel::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const std::string& name = w->getName();
    if (name == "Button_close") {
        removeFromParent();
    } else if (name == "Button_mail") {
        // Fetched before closeDetail(), which forgets the current mail. With no attachment, or
        // with the mail gone, the button only closes the view.
        CMail* mail = getCurrentMail();
        if (mail && mail->hasAttachment()) sendMailCmd(cmd::out::MailCollect, mail->getId());
        closeDetail();
    } else if (name == "Panel_item") {
        closeDetail();
    }
}

void registerMail() {
    LobbyHooks& h = CWinGameMain::hooks();
    // The panel is looked up at each call, so it is first created when the lobby asks for it, and
    // one made after destroyInstance() is picked up too.
    h.mailPanel = [] { return CWinMailPanel::sharedPtr(); };
    h.unreadMailCount = [] { return CMailManager::sharedPtr()->getUnreadMailNum(); };
}
