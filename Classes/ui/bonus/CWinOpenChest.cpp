/*
 * Runs the lucky chest window, from the tap on the open button to the counted-up reward, and fills
 * its ranking. enter() builds the window and asks for the ranking; onClick() sends the open
 * request and locks the button. The reply in parseMessage() starts the opening animation, after
 * which update() counts the amount up over a number of frames and schedules openChestComplete().
 * That puts the closed chest and the button back, so the next chest can be opened in the same
 * window. exit() clears this progress and cancels the pending completion.
 */
#include "Classes/ui/bonus/CWinOpenChest.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/resource/ImageDownloader.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/PanelOpening.h"
#include "engine/base/Log.h"
#include "engine/media/Clipping.h"
#include "engine/media/Skeleton.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

#include <algorithm>
#include <string>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinOpenChest* s_shared = nullptr;

const char* const kClosedJson = "anim/effect/dabaoxiangchu1010001/baoxiang0609.json";
const char* const kOpenJson = "anim/effect/dabaoxiangkai1010001/baoxiang0609.json";
constexpr float kCountFrom = 0.8f;

// The path must end in ".json": those five characters are cut off to name the atlas beside it.
CSpineAnimation* makeAnim(const std::string& json) {
    return CSpineAnimation::create(json, json.substr(0, json.size() - 5) + ".atlas", 1.f);
}
}  // namespace

CWinOpenChest* CWinOpenChest::sharedPtr() {
    if (!s_shared) s_shared = new CWinOpenChest();
    return s_shared;
}

void CWinOpenChest::destroyInstance() {
    if (!s_shared) return;
    s_shared->removeFromParent();
    s_shared->release();
    s_shared = nullptr;
}

// Looked up through its background picture each time, so no pointer to it has to be cleared in
// exit(); null while the window is not built.
Widget* CWinOpenChest::openButton() const {
    Widget* bg = m_rootPanel ? m_rootPanel->seekByName("Image_btn_bg") : nullptr;
    return bg ? bg->seekByName("Button_open") : nullptr;
}

void CWinOpenChest::enter() {
    using namespace engine::ui;
    CAudioManager::sharedPtr()->PlayEasyRecharge();
    Widget* root = openPoppedPanel(this, m_touchGroup, kTouchPriority, kLayout, "Panel_20", "Lucky chest");
    if (!root) return;
    m_rootPanel = root;
    for (Widget* b : {m_rootPanel->seekByName("Button_close"), openButton()}) {
        if (!b) continue;
        b->setTouchEnabled(true);
        b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
    }
    // The rows stay hidden until parseRankMessage() has an entry for them, so a short ranking
    // leaves no empty rows.
    for (int i = 1; i <= 3; ++i)
        if (Widget* row = m_rootPanel->seekByName("Image_rank_" + std::to_string(i))) row->setVisible(false);
    if (Widget* spot = m_rootPanel->seekByName("Image_2")) {
        m_closedAnim = makeAnim(kClosedJson);
        m_closedAnim->setPosition(0, 225);
        m_closedAnim->setAnimation("animation", false);
        spot->addChild(m_closedAnim, 1);
        m_openAnim = makeAnim(kOpenJson);
        m_openAnim->setPosition(0, 225);
        // Both chests share one place; the open one waits hidden until a reward arrives, then they
        // change over.
        m_openAnim->setVisible(false);
        spot->addChild(m_openAnim, 2);
    }
    scheduleUpdate();
    sendRank();
}

void CWinOpenChest::exit() {
    unscheduleUpdate();
    // Closing during the two seconds after the count would otherwise leave a completion waiting
    // for a later opening.
    unschedule("CWinOpenChest::complete");
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    m_closedAnim = m_openAnim = nullptr;
    m_gemIcon = nullptr;
    m_amountLabel = nullptr;
    m_opening = m_counting = false;
    m_shown = m_amount = 0;
    m_step = 1;
}

void CWinOpenChest::sendRank() {
    CMessage msg;
    msg.setCmdId(cmd::out::LuckyChestRank);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
}

void CWinOpenChest::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    if (w->getName() == "Button_close") {
        removeFromParent();
    } else if (w->getName() == "Button_open") {
        // Two gems bring up the alert and leave the button usable; three let the request go out.
        if (CPlayer::sharedPlayer()->getGem() < kGemPrice) {
            CMessageReceive::showAlert(ALERT_TEXT, "The lucky chest needs 3 gems", false);
            return;
        }
        CMessage msg;
        msg.setCmdId(cmd::out::LuckyChestOpen);
        CMessageSend::sharedMessageSend()->sendMsg(msg);
        // Locked until openChestComplete() or requestRefused() unlocks it, so repeated taps do not
        // send, and pay for, further chests.
        w->setTouchEnabled(false);
    }
}

void CWinOpenChest::requestRefused() {
    // While a reward is opening or counting the button stays locked; openChestComplete() gives it
    // back.
    if (!isRunning() || m_opening || m_counting) return;
    if (Widget* b = openButton()) b->setTouchEnabled(true);
}

void CWinOpenChest::parseMessage(CMessage* m) {
    const char type = m->getChar();
    const int amount = m->getInt();
    // A reply that comes after the window was closed starts nothing, so no half-run count is left
    // for the next opening.
    if (!isRunning() || !m_rootPanel) return;
    m_rewardType = type;
    m_amount = std::max(amount, 0);
    // A tenth of the amount per frame, but at least 1, or a small amount would never be reached.
    // An amount of 95 gives step 9 and takes 11 frames, the last one cut from 99 to 95; an amount
    // of 7 takes 7 frames.
    m_step = std::max(m_amount / 10, 1);
    m_shown = 0;
    if (m_openAnim) {
        m_openAnim->setVisible(true);
        m_openAnim->setAnimation("animation", false);
    }
    if (m_closedAnim) m_closedAnim->setVisible(false);
    CWinDesktop::sharedWinDesktop()->playGoldRainEffect();
    CAudioManager::sharedPtr()->playOpenChest();
    m_opening = true;
}

void CWinOpenChest::update(float) {
    Widget* treasure = m_rootPanel ? m_rootPanel->seekByName("Panel_treasure") : nullptr;
    if (m_opening) {
        engine::SkeletonAnimation* s = m_openAnim ? m_openAnim->getSkeleton() : nullptr;
        // Counting starts once the lid animation has run past 0.8 on its track. A missing skeleton
        // or an animation that is already complete counts as well, so the reward cannot get stuck
        // behind it.
        if (!s || s->getCurrentTrackTime() > kCountFrom || s->isCurrentTrackComplete()) {
            m_opening = false;
            m_counting = true;
            // Type 1 is paid in gems: icon and label are created once and then only updated. For
            // other types showShown() builds the coin digits itself.
            if (m_rewardType == 1 && treasure) {
                m_gemIcon = engine::ui::ImageView::create("ui/menu_top/gem.png");
                m_gemIcon->setName("Image_gem");
                treasure->addChild(m_gemIcon);
                m_amountLabel = engine::ui::TextBMFont::create("0", "ui/images/bmpTxt/betNum.fnt");
                m_amountLabel->setName("BitmapLabel_amount");
                m_amountLabel->setPosition(engine::Vec2(24, 15));
                treasure->addChild(m_amountLabel);
            }
        }
    }
    if (!m_counting) return;
    m_shown += m_step;
    // The last step is cut to the exact amount. An amount of 0 ends here in its first frame and
    // shows 0.
    if (m_shown >= m_amount) {
        m_shown = m_amount;
        m_counting = false;
        // The final amount stays on screen for two seconds; with m_counting off, update() leaves
        // it alone meanwhile.
        scheduleOnce([this](float) { openChestComplete(); }, 2.f, "CWinOpenChest::complete");
    }
    showShown();
}

void CWinOpenChest::showShown() {
    Widget* treasure = m_rootPanel ? m_rootPanel->seekByName("Panel_treasure") : nullptr;
    if (!treasure) return;
    if (m_rewardType == 1) {
        if (!m_amountLabel) return;
        m_amountLabel->setString(std::to_string(m_shown));
        // The icon moves left as the number grows wider: a label 40 wide puts it at -20 - 6 = -26.
        if (m_gemIcon) m_gemIcon->setPositionX(-(m_amountLabel->getContentSize().width * 0.5f) - 6.f);
        return;
    }
    // The digits are built anew for each value, so the previous ones must go first or the numbers
    // would pile up.
    treasure->removeAllChildren();
    if (Widget* digits = CGameCommon::sharedGameCommon()->getGoldNumMoney(m_shown)) {
        digits->setName("Coin_amount");
        digits->setPosition(engine::Vec2(-20, 0));
        treasure->addChild(digits);
    }
}

void CWinOpenChest::openChestComplete() {
    m_counting = m_opening = false;
    // Icon and label are children of the treasure panel, which is emptied below, so the pointers
    // are dropped with them.
    m_gemIcon = nullptr;
    m_amountLabel = nullptr;
    if (m_openAnim) m_openAnim->setVisible(false);
    if (m_rootPanel)
        if (Widget* treasure = m_rootPanel->seekByName("Panel_treasure")) treasure->removeAllChildren();
    if (m_closedAnim) m_closedAnim->setVisible(true);
    if (Widget* b = openButton()) b->setTouchEnabled(true);
}

void CWinOpenChest::parseRankMessage(CMessage* m) {
    // Read as unsigned, a count byte above 127 stays positive; as a negative number it would skip
    // the loop.
    const int n = static_cast<unsigned char>(m->getChar());
    struct Entry {
        std::string name, url;
        long long amount;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < n && !m->isOverrun(); ++i) {
        Entry e;
        e.name = m->getString();
        e.url = m->getString();
        e.amount = m->getLong();
        // The message may end in the middle of an entry; that entry is dropped, and the complete
        // ones before it are still shown.
        if (!m->isOverrun()) entries.push_back(std::move(e));
    }
    if (!isRunning() || !m_rootPanel) return;
    CGameCommon* common = CGameCommon::sharedGameCommon();
    // The window has three rows, named from 1, so entry 0 goes to Image_rank_1 and entries past
    // the third are ignored.
    for (size_t i = 0; i < entries.size() && i < 3; ++i) {
        Widget* row = m_rootPanel->seekByName("Image_rank_" + std::to_string(i + 1));
        if (!row) continue;
        const Entry& e = entries[i];
        if (auto* name = dynamic_cast<engine::ui::Text*>(row->seekByName("Label_name"))) name->setString(e.name);
        if (auto* icon = dynamic_cast<engine::ui::ImageView*>(row->seekByName("Image_icon"))) {
            // A repeated ranking reuses the same rows; the old portrait is removed before a new
            // one is added.
            icon->removeAllChildren();
            icon->setScale(0.6f);
            // This picture stands in until the download delivers a frame, and stays if there is no
            // address or no frame comes.
            icon->loadTexture("ui/live/19.png");
            if (!e.url.empty()) {
                // The rectangle reaches 50 to each side of the clip node, which sits in the middle
                // of the icon, so a larger portrait is cut to its central 100 by 100.
                auto* clip = engine::ClippingRectangleNode::create(engine::Rect(-50, -50, 100, 100));
                clip->setPosition(icon->getContentSize().width * 0.5f, icon->getContentSize().height * 0.5f);
                engine::Sprite* face = engine::Sprite::create();
                clip->addChild(face);
                icon->addChild(clip);
                // The file name is reduced to a safe one by the downloader.
                ImageDownloader* loader = ImageDownloader::create();
                loader->SendHttpRequest(
                    [](engine::Node* node, engine::SpriteFrame* frame, imgstruct*) {
                        if (auto* s = dynamic_cast<engine::Sprite*>(node))
                            if (frame) s->setSpriteFrame(frame);
                    },
                    e.url.c_str(), face, e.name + "_.png");
            }
        }
        // Amounts arrive as long long but are formatted as int, so a larger one is capped first:
        // 3000000000 is shown as 2147483647.
        if (auto* gold = dynamic_cast<engine::ui::TextBMFont*>(row->seekByName("BitmapLabel_gold")))
            gold->setString(common->getNumberString(static_cast<int>(std::min<long long>(e.amount, 2147483647LL))));
        row->setVisible(true);
    }
}
