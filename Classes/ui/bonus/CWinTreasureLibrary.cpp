/*
 * Shows the vault window, lets the player open it in three taps and tells the server at the third.
 * enter builds two animations, two amount labels and a hint, then starts the frame updates. update
 * notes when an animation has ended, and tapOpen moves m_openStep on from 0 to 3 only after that.
 * updateDisplay copies the player record into the widgets. exit resets the fields, so the shared
 * instance can be shown again from the start.
 */
#include "Classes/ui/bonus/CWinTreasureLibrary.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/PanelOpening.h"
#include "Classes/ui/bonus/BonusPanels.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/media/Skeleton.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

#include <string>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinTreasureLibrary* s_shared = nullptr;

const char* const kAmountFont = "ui/menu_bottom/goldNum.fnt";

// Cuts the last five characters and adds the atlas ending: skeleton.json gives skeleton.atlas in
// the same folder. The path has to end in .json, or the atlas name comes out wrong.
CSpineAnimation* makeAnim(const std::string& json) {
    return CSpineAnimation::create(json, json.substr(0, json.size() - 5) + ".atlas", 1.f);
}

engine::ui::TextBMFont* amountLabel() {
    auto* label = engine::ui::TextBMFont::create(
        "$" + CGameCommon::sharedGameCommon()->getNumberString(CPlayer::sharedPlayer()->getTreasureAmount()),
        kAmountFont);
    label->setScale(1.4f);
    return label;
}

void hide(Widget* w) {
    if (w) w->setVisible(false);
}
}  // namespace

CWinTreasureLibrary* CWinTreasureLibrary::sharedPtr() {
    if (!s_shared) s_shared = new CWinTreasureLibrary();
    return s_shared;
}

// The static pointer holds the reference from new, so the node is first taken off its parent and
// then released. A later sharedPtr call builds a fresh window.
void CWinTreasureLibrary::destroyInstance() {
    if (!s_shared) return;
    s_shared->removeFromParent();
    s_shared->release();
    s_shared = nullptr;
}

void CWinTreasureLibrary::enter() {
    using namespace engine::ui;
    CAudioManager::sharedPtr()->PlayEasyRecharge();
    Widget* root = openPoppedPanel(this, m_touchGroup, kTouchPriority, kLayout, "Panel_20", "Treasure library");
    // Without a panel nothing more is built and no updates are scheduled; updateDisplay then
    // returns early on the null m_rootPanel.
    if (!root) return;
    m_rootPanel = root;
    for (const char* name : {"Button_close", "Panel_open"}) {
        if (Widget* w = m_rootPanel->seekByName(name)) {
            w->setTouchEnabled(true);
            w->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
        }
    }
    Widget* stage = m_rootPanel->seekByName("Image_1");
    if (!stage) stage = m_rootPanel;
    m_appearAnim = makeAnim("anim/effect/baozangkuchuxian1029/skeleton.json");
    m_appearAnim->setPosition(18, 180);
    m_appearAmountLabel = amountLabel();
    m_appearAmountLabel->setName("BitmapLabel_vault");
    m_appearAmountLabel->setPosition(engine::Vec2(0, 5));
    engine::SkeletonAnimation* skeleton = m_appearAnim->getSkeleton();
    // In the slot the label moves with the skeleton. Without a skeleton or that slot it hangs on
    // the animation node, so the amount is still shown.
    if (!skeleton || !skeleton->addChildToSlot("banzi1029001", m_appearAmountLabel))
        m_appearAnim->addChild(m_appearAmountLabel);
    m_appearAnim->setAnimation("animation", false);
    stage->addChild(m_appearAnim);
    m_openAnim = makeAnim("anim/effect/baozangkukai1029001/skeleton.json");
    m_openAnim->setPosition(18, 180);
    m_openAnim->setVisible(false);
    stage->addChild(m_openAnim);
    m_openAmountLabel = amountLabel();
    m_openAmountLabel->setName("BitmapLabel_open");
    m_openAmountLabel->setPosition(engine::Vec2(686, 542));
    m_openAmountLabel->setVisible(false);
    m_rootPanel->addChild(m_openAmountLabel, 3);
    for (const char* name : {"Image_13", "CheckBox_14", "Image_collect"}) hide(m_rootPanel->seekByName(name));

    m_clickHint = ImageView::create("ui/treasure_library/click.png");
    m_clickHint->setName("Image_click_hint");
    m_clickHint->setPosition(engine::Vec2(685, 450));
    m_clickHint->setVisible(false);
    ImageView* head = ImageView::create("ui/treasure_library/head.png");
    head->setPosition(engine::Vec2(10, -120));
    // Bobs the picture between y -120 and -100, half a second each way, for as long as the hint
    // exists.
    head->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::MoveTo::create(0.5f, engine::Vec2(10, -100)),
                                 engine::MoveTo::create(0.5f, engine::Vec2(10, -120)), nullptr)));
    m_clickHint->addChild(head);
    m_rootPanel->addChild(m_clickHint, 4);
    updateDisplay();
    scheduleUpdate();
}

void CWinTreasureLibrary::updateDisplay() {
    if (!isRunning() || !m_rootPanel) return;
    CPlayer* player = CPlayer::sharedPlayer();
    const std::string text = "$" + CGameCommon::sharedGameCommon()->getNumberString(player->getTreasureAmount());
    // Once opened the label keeps the amount that was paid out.
    if (m_appearAmountLabel && m_openStep < 3) m_appearAmountLabel->setString(text);
    if (m_openAmountLabel && m_openStep < 3) m_openAmountLabel->setString(text);
    if (Widget* note = m_rootPanel->seekByName("Image_btn_bg")) {
        note->setBright(!player->getTreasureDone());
        if (Widget* fill = note->seekByName("Label_fill")) fill->setVisible(!player->getTreasureDone());
    }
    if (m_clickHint) m_clickHint->setVisible(player->getTreasureDone() && m_openStep < 3);
}

void CWinTreasureLibrary::update(float dt) {
    if (!m_appearAnim || !m_openAnim) return;
    engine::SkeletonAnimation* appear = m_appearAnim->getSkeleton();
    // A missing skeleton counts as finished; otherwise m_appearDone would stay false and tapOpen
    // would refuse every tap.
    if (!m_appearDone && (!appear || appear->isCurrentTrackComplete())) m_appearDone = true;
    engine::SkeletonAnimation* open = m_openAnim->getSkeleton();
    if (m_openStep > 0 && !m_openIdle && (!open || open->isCurrentTrackComplete())) m_openIdle = true;
    const bool idle = m_openStep == 0 || m_openIdle;
    if (CPlayer::sharedPlayer()->getTreasureDone() && idle && m_openStep <= 2) {
        // The wait is counted only while no opening animation plays. With frames of 0.5 s, ten of
        // them reach 5.0, which is not above kHintSeconds, so the hint comes with the eleventh.
        m_hintTimer += dt;
        if (m_hintTimer > kHintSeconds && m_clickHint) m_clickHint->setVisible(true);
    }
}

void CWinTreasureLibrary::tapOpen() {
    // Taps count only once the player record marks the vault as done and the entry animation has
    // ended.
    if (!CPlayer::sharedPlayer()->getTreasureDone() || !m_appearDone || !m_openAnim) return;
    m_appearAnim->setVisible(false);
    m_openAnim->setVisible(true);
    if (m_openAmountLabel) m_openAmountLabel->setVisible(true);
    if (m_openStep == 0) {
        m_openAnim->setAnimation("animation", false);
        m_openStep = 1;
        // Cleared with each new animation, so the next step has to wait until update sees this one
        // end.
        m_openIdle = false;
    } else if (m_openStep == 1 && m_openIdle) {
        m_openAnim->setAnimation("animation2", false);
        m_openStep = 2;
        m_openIdle = false;
    } else if (m_openStep == 2 && m_openIdle) {
        m_openAnim->setAnimation("animation3", false);
        // No branch matches step 3, so further taps send nothing more, and updateDisplay stops
        // rewriting the two amounts.
        m_openStep = 3;
        CMessage msg;
        msg.setCmdId(cmd::out::TreasureLibrary);
        CMessageSend::sharedMessageSend()->sendMsg(msg);
        for (const char* name : {"Image_13", "CheckBox_14", "Image_collect"})
            if (Widget* w = m_rootPanel->seekByName(name)) w->setVisible(true);
        if (Widget* collect = m_rootPanel->seekByName("Image_collect"))
            if (Widget* b = collect->seekByName("Button_collect")) {
                b->setTouchEnabled(true);
                // Step 3 is reached once per showing, so the button gets this listener once.
                b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
            }
        if (Widget* note = m_rootPanel->seekByName("Image_btn_bg")) note->setBright(false);
    }
    // Also reached by taps that change no step: one during a running animation still hides the
    // hint and restarts its wait.
    if (m_clickHint) m_clickHint->setVisible(false);
    m_hintTimer = 0.f;
}

void CWinTreasureLibrary::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const std::string& name = w->getName();
    if (name == "Panel_open") {
        tapOpen();
    } else if (name == "Button_collect") {
        // The tick is read and the share made before the window closes, since exit removes the
        // check box.
        auto* tick = dynamic_cast<engine::ui::CheckBox*>(m_rootPanel->seekByName("CheckBox_14"));
        if (tick && tick->isSelected()) {
            if (bonuspanels::hooks().share) bonuspanels::hooks().share("TreasureLibrary");
            else engine::log("Treasure library: no share to the social network");
        }
        removeFromParent();
    } else if (name == "Button_close") {
        removeFromParent();
    }
}

// The pointers refer to widgets under this node, so they are nulled along with removeAllChildren.
// A window closed before the third tap has sent nothing, and the next showing begins at step 0.
void CWinTreasureLibrary::exit() {
    unscheduleUpdate();
    m_openStep = 0;
    m_appearDone = m_openIdle = false;
    m_hintTimer = 0.f;
    removeAllChildren();
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    m_openAmountLabel = m_appearAmountLabel = nullptr;
    m_clickHint = nullptr;
    m_appearAnim = m_openAnim = nullptr;
}
