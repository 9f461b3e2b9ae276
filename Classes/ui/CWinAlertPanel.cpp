/*
 * Builds a message box out of pictures chosen by a numeric type, and acts on its one button.
 * Callers store the type, text and friend count in the shared panel first, because enter() reads
 * them while it builds the widgets; a setter called during a showing changes the stored value but
 * not the drawing. onButton() reads the type and text again at the moment of the tap. exit() drops
 * the widgets, while the stored values and the invite action stay for the next showing.
 */
#include "Classes/ui/CWinAlertPanel.h"

#include "Classes/app/CState.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/platform/JavaBridges.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

#include <map>

namespace {

// Both members point to string literals, which live as long as the program, so the table can hold
// bare pointers.
struct Pictures {
    const char* title;
    const char* text;
};

// Built on the first call and then shared. A type with no row, such as 12, gives empty strings
// from both lookups, and enter() then draws only the frame, its title background and the button.
const std::map<int, Pictures>& pictureTable() {
    static const std::map<int, Pictures> table = {
        {0, {"ui/images/alert/loading.png", "ui/images/alert/loadTxt.png"}},
        {1, {"ui/images/alert/connect.png", "ui/images/alert/connectTxt.png"}},
        {2, {"ui/images/alert/version.png", "ui/images/alert/versionTxt.png"}},
        {3, {"ui/images/alert/inviteBonus.png", ""}},
        {4, {"ui/images/alert/inviteFriends.png", "ui/images/alert/inviteFriendsTxt.png"}},
        {5, {"ui/ad/3.png", "ui/images/alert/12.png"}},
        {6, {"ui/images/alert/15.png", "ui/images/alert/13.png"}},
        {7, {"ui/images/alert/16.png", "ui/images/alert/14.png"}},
        {8, {"ui/liveTip/5.png", "ui/images/alert/2.png"}},
        {9, {"ui/liveTip/5.png", ""}},
        {10, {"ui/liveTip/5.png", "ui/images/alert/101.png"}},
        {11, {"ui/liveTip/5.png", "ui/images/alert/100.png"}},
        {13, {"ui/liveTip/5.png", "ui/images/alert/serverMaintenanceTxt.png"}},
        {14, {"ui/liveTip/5.png", "ui/images/alert/lootsie_loading.png"}},
        {15, {"ui/liveTip/5.png", "ui/images/alert/lootsie_excharg_failed.png"}},
        {16, {"ui/images/alert/tips.png", "ui/images/alert/tipTxt1.png"}},
    };
    return table;
}

bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

engine::ui::ImageView* picture(const std::string& file, float x, float y, const char* name) {
    auto* image = engine::ui::ImageView::create(file);
    image->setPosition(x, y);
    image->setName(name);
    return image;
}

}  // namespace

namespace {
CWinAlertPanel* s_sharedCWinAlertPanel = nullptr;
}  // namespace

CWinAlertPanel* CWinAlertPanel::getSharedPtr() {
    if (!s_sharedCWinAlertPanel) s_sharedCWinAlertPanel = new CWinAlertPanel();
    return s_sharedCWinAlertPanel;
}

// Detaching comes before release(), so a showing panel runs its exit() while this reference still
// keeps it alive. Pointers taken earlier from getSharedPtr() must not be used afterwards.
void CWinAlertPanel::destroyInstance() {
    if (!s_sharedCWinAlertPanel) return;
    s_sharedCWinAlertPanel->removeFromParent();
    s_sharedCWinAlertPanel->release();
    s_sharedCWinAlertPanel = nullptr;
}

// Both branches must have one type, so the missing case returns an empty std::string and never a
// null pointer.
std::string CWinAlertPanel::titlePicture(int type) {
    auto it = pictureTable().find(type);
    return it == pictureTable().end() ? std::string() : it->second.title;
}

std::string CWinAlertPanel::textPicture(int type) {
    auto it = pictureTable().find(type);
    return it == pictureTable().end() ? std::string() : it->second.text;
}

// The tree is touch group, veil, frame, then the rest; positions below the frame are relative to
// it, so the button at y -86 sits under the text.
void CWinAlertPanel::enter() {
    using namespace engine::ui;
    m_touchGroup = UILayer::create();
    // One step ahead of the -127 of the desktop lock and the loading veil, so the box can be
    // answered while either of them is up.
    m_touchGroup->setTouchPriority(kTouchPriority);
    addChild(m_touchGroup);

    // The veil takes every touch around the box, so nothing below reacts.
    auto* veil = Layout::create();
    veil->setName("Panel_alert");
    veil->setContentSize(engine::Size(1400, 780));
    veil->setPosition(CGameCamera::sharedGameCamera()->getOffsetX(), 0);
    veil->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    veil->setBackGroundColor(engine::Color3B(18, 3, 17));
    veil->setBackGroundColorOpacity(220);
    veil->setTouchEnabled(true);
    m_background = veil;
    m_touchGroup->addWidget(veil);

    // x 700 is half of the veil's 1400, so the box stays in the middle of the veil wherever the
    // camera offset puts it.
    auto* frame = picture("ui/images/alert/1.png", 700, 430, "Image_frame");
    veil->addChild(frame);
    frame->addChild(picture("ui/images/title.png", 0, 154, "Image_titleBg"));

    int type = static_cast<int>(m_alertType);
    std::string title = titlePicture(type);
    if (!title.empty()) {
        float y = type == ALERT_TIPS ? 152.f : 154.f;
        frame->addChild(picture(title, 0, y, "Image_title"));
    }
    std::string text = textPicture(type);
    if (!text.empty()) {
        float y = 20.f;
        if (type >= 13 && type <= 15) y = 35.f;
        if (type == ALERT_TIPS) y = 38.f;
        auto* textImage = picture(text, 0, y, "Image_text");
        frame->addChild(textImage);
        if (type == ALERT_CONNECT) {
            // This type shows its picture and the caller's text together, the label at -15 lying
            // below the picture at 20.
            auto* label = Text::create(m_text, "", 24);
            label->setName("Label_text");
            label->setPosition(0, -15);
            frame->addChild(label);
        }
    } else if (type == ALERT_TEXT) {
        // Reached only when the type gave no text picture; the message is then drawn from m_text
        // with a bitmap font.
        auto* label = TextBMFont::create(m_text, "ui/images/bmpTxt/tutorialTxt.fnt");
        label->setName("Label_text");
        label->setPosition(0, 20);
        frame->addChild(label);
    } else if (type == ALERT_INVITE_BONUS) {
        // A bare widget groups the pieces of the sentence under the name that the single text
        // picture has in the other branch.
        auto* textNode = Widget::create();
        textNode->setName("Image_text");
        textNode->setPosition(0, 20);
        frame->addChild(textNode);
        auto* count = TextBMFont::create(std::to_string(m_friendNum), "ui/images/bmpTxt/alertTxt.fnt");
        count->setName("Label_friends");
        // Anchored at its left edge, the number grows to the right from x 70 and never into the
        // picture before it.
        count->setAnchorPoint(engine::Vec2(0, 0.5f));
        count->setPosition(70, 10);
        textNode->addChild(count);
        textNode->addChild(picture("ui/images/alert/inviteBonusTxt.png", -50, 15, "Image_t0"));
        // The next picture follows the number's measured width: a number 40 wide ends at 110, and
        // the picture is centred at 160.
        float countRight = 70 + count->getContentSize().width;
        textNode->addChild(picture("ui/images/alert/inviteBonusTxt1.png", countRight + 50, 15, "Image_t1"));
        // Each friend is worth 2500 coins, so 3 friends show 7500. The count is widened before
        // multiplying, as an int product would overflow from 858994 friends on.
        auto* coins = TextBMFont::create(std::to_string(static_cast<long long>(m_friendNum) * 2500),
                                         "ui/images/bmpTxt/alertTxt.fnt");
        coins->setName("Label_coins");
        coins->setPosition(-35, -20);
        textNode->addChild(coins);
        textNode->addChild(picture("ui/images/alert/inviteBonusTxt2.png", -110, -13, "Image_t2"));
        // The coin number is centred on -35, so half its width leads to its right edge, and 10
        // more is the gap. At a width of 100 this picture starts at 25, which is why it is
        // anchored on the left.
        auto* last = picture("ui/images/alert/inviteBonusTxt3.png",
                             -35 + coins->getContentSize().width * 0.5f + 10, -12, "Image_t3");
        last->setAnchorPoint(engine::Vec2(0, 0.5f));
        textNode->addChild(last);
    }

    auto* button = Button::create("ui/images/btn_4.png");
    button->setName(kButtonName);
    button->setPosition(0, -86);
    button->addChild(picture("ui/images/alert/10.png", 0, 0, "Image_label"));
    // Acts on release, not on press. onButton() may detach the panel and with it this button, so
    // nothing should follow that call here.
    button->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType t) {
        if (t == Widget::TouchEventType::ENDED) onButton();
    });
    frame->addChild(button);
}

// The two pointers do not own their widgets, so they are cleared along with the children;
// otherwise getTouchGroup() would hand out a dangling pointer.
void CWinAlertPanel::exit() {
    removeAllChildren();
    m_touchGroup = nullptr;
    m_background = nullptr;
}

void CWinAlertPanel::onButton() {
    switch (m_alertType) {
    case ALERT_CONNECT:
        // The shared box leaves the old state's tree before the state changes.
        removeFromParent();
        CState::switchState(STATE_START);
        break;
    case ALERT_VERSION:
        // The address comes from the server: only web pages are opened.
        if (isWebAddress(m_text)) {
            // The box is not removed in this case, so the version alert stays up after the page
            // opens.
            AnroidCheckUDID::openURL(m_text.c_str());
        } else {
            engine::log("CWinAlertPanel: not opening a non-web address");
        }
        break;
    case ALERT_INVITE_BONUS:
        // Runs before the box closes and stays set for later showings; with no action set the
        // button only closes the box.
        if (m_inviteAction) m_inviteAction();
        removeFromParent();
        break;
    default:
        removeFromParent();
        break;
    }
}
