/*
 * Runs one shared wheel panel through a small state machine kept in m_wheelState: 0 idle, 1
 * spinning while the request is out, 2 sector known, 3 stopped. enter() builds the panel and flies
 * the wheel in, spin() sends the request that fits the model, and receiveMsg() supplies the
 * sector. update() then moves the reel frame by frame until it rests there, and reelComplete()
 * reports the end and may bring the panel back as the gem wheel. exit() returns the state to idle
 * for the next opening, so the model must be chosen before the panel is shown.
 */
#include "Classes/ui/bonus/CWinCollectBonusPanel.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/PanelOpening.h"
#include "Classes/ui/bonus/BonusPanels.h"
#include "engine/action/Actions.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Skeleton.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"

#include <cmath>
#include <string>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinCollectBonusPanel* s_shared = nullptr;

constexpr int kMaxSpeed = 12;
constexpr int kStopSpeed = 2;
constexpr int kFastFrames = 119;
constexpr int kSlowStepFrames = 30;

// The atlas is expected beside the json under the same name: the last five characters, ".json",
// are replaced, so "a/skeleton.json" gives "a/skeleton.atlas". The path must end that way.
CSpineAnimation* makeAnim(const std::string& json) {
    return CSpineAnimation::create(json, json.substr(0, json.size() - 5) + ".atlas", 1.f);
}

// The % operator keeps the sign of a negative value, so 360 is added before the second one: -4
// becomes 356 and 364 becomes 4.
int mod360(int v) {
    return ((v % 360) + 360) % 360;
}

void send(short id) {
    CMessage msg;
    msg.setCmdId(id);
    CMessageSend::sharedMessageSend()->sendMsg(msg);
}
}  // namespace

CWinCollectBonusPanel* CWinCollectBonusPanel::sharedPtr() {
    // The reference from new stays with s_shared, so the panel outlives removeFromParent() and can
    // be shown again; destroyInstance() gives that reference back.
    if (!s_shared) s_shared = new CWinCollectBonusPanel();
    return s_shared;
}

void CWinCollectBonusPanel::destroyInstance() {
    if (!s_shared) return;
    s_shared->removeFromParent();
    s_shared->release();
    s_shared = nullptr;
}

float CWinCollectBonusPanel::getRotation() const {
    Widget* reel = m_content ? m_content->seekByName("Image_reel") : nullptr;
    return reel ? reel->getRotation() : 0.f;
}

void CWinCollectBonusPanel::receiveMsg(char sector) {
    if (sector < 1 || sector > 10) {
        // The wheel could never stop there: give the player the buttons back.
        engine::log("Bonus wheel: sector %d outside 1-10 ignored", sector);
        requestRefused();
        return;
    }
    m_sector = sector;
    // With state 2 the reel does not brake at once: stepWheel() still finishes the fast phase
    // first.
    m_wheelState = 2;
}

void CWinCollectBonusPanel::requestRefused() {
    // Only a waiting wheel is reset. Once a sector is known the spin runs to its end, and a late
    // refusal changes nothing.
    if (m_wheelState != 1 || !m_content) return;
    engine::log("Bonus wheel: the spin was refused; the wheel waits again");
    // State 0 stops the reel where it is, since update() moves it only in states 1 and 2, and lets
    // spin() send a new request.
    m_wheelState = 0;
    m_frames = 1;
    m_speed = 1;
    if (m_gemLight) {
        m_gemLight->removeFromParent();
        m_gemLight = nullptr;
    }
    if (m_idleLight) m_idleLight->setVisible(true);
    if (Widget* image = m_content->seekByName("Image_spin")) image->setVisible(true);
    if (Widget* b = m_content->seekByName("Button_spin")) b->setTouchEnabled(true);
    // A wheel without a close button must not keep the player.
    if (m_rootPanel)
        if (Widget* close = m_rootPanel->seekByName("Button_close")) {
            close->setVisible(true);
            close->setTouchEnabled(true);
        }
}

void CWinCollectBonusPanel::enter() {
    using namespace engine::ui;
    Widget* root = openCenteredPanel(this, m_touchGroup, kTouchPriority, kLayout, "Panel_20", "Bonus wheel");
    if (!root) return;
    m_rootPanel = root;

    const bool gem = m_model == COLLECT_BONUS_GEM;
    Widget* keep = m_rootPanel->seekByName(gem ? "Panel_gem" : "Panel_free");
    if (Widget* other = m_rootPanel->seekByName(gem ? "Panel_free" : "Panel_gem")) other->removeFromParent();
    if (Widget* close = m_rootPanel->seekByName("Button_close")) {
        // The free wheels hide the close button, so the player leaves them by spinning;
        // requestRefused() shows it again if the spin fails.
        close->setVisible(gem);
        close->setTouchEnabled(gem);
        close->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
    }
    if (!keep) {
        engine::log("Bonus wheel: the layout has no wheel for model %d", m_model);
        return;
    }
    m_content = keep;
    const int vip = CPlayer::sharedPlayer()->getVipLevel();
    if (Widget* v = m_content->seekByName("Image_v"))
        if (auto* badge = dynamic_cast<ImageView*>(v->seekByName("Image_vip")))
            badge->loadTexture("ui/gameMain/vip" + std::to_string(vip) + ".png");
    // Each VIP level adds ten percent: level 3 reads "+30%". Level 0 gets no extra zero and reads
    // "+0%".
    if (auto* label = dynamic_cast<TextBMFont*>(m_content->seekByName("BitmapLabel_vip")))
        label->setString("+" + std::to_string(vip) + (vip > 0 ? "0" : "") + "%");
    if (Widget* b = m_content->seekByName("Button_spin")) {
        b->setTouchEnabled(true);
        b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
    }

    // The wheel flies in on the intro animation, then settles on the panel.
    engine::RefPtr<Widget> hold(m_content.get());
    m_content->removeFromParent();
    m_intro = makeAnim("anim/effect/liwuxitong0729001/skeleton.json");
    m_intro->setPosition(700, 0);
    // The -700 cancels the 700 given to the intro node, so the wheel lines up with the place
    // introComplete() gives it at (0, 0) on the panel.
    m_content->setPosition(engine::Vec2(-700, 0));
    engine::SkeletonAnimation* skeleton = m_intro->getSkeleton();
    // Without a skeleton or the slot the wheel hangs on the intro node itself, so it is still
    // shown and still moved over to the panel later.
    if (!skeleton || !skeleton->addChildToSlot("touming3", m_content.get())) m_intro->addChild(m_content.get());
    m_intro->addCompleteCallFuncN([this](engine::Node*) { introComplete(); });
    m_intro->setAnimation("animation", false);
    m_rootPanel->addChild(m_intro);
    scheduleUpdate();
}

void CWinCollectBonusPanel::introComplete() {
    // A wheel that already sits on the panel has settled; another completion call must not create
    // the lights a second time.
    if (!m_content || !m_rootPanel || m_content->getParent() == m_rootPanel) return;
    engine::RefPtr<Widget> hold(m_content.get());
    m_content->removeFromParent();
    m_content->setPosition(engine::Vec2(0, 0));
    m_rootPanel->addChild(m_content.get());
    if (m_intro) m_intro->setVisible(false);
    startLights();
}

void CWinCollectBonusPanel::startLights() {
    const bool gem = m_model == COLLECT_BONUS_GEM;
    m_idleLight = makeAnim(gem ? "anim/effect/liwuxitong0803002/skeleton.json" : "anim/effect/liwuxitong0803001/skeleton.json");
    m_idleLight->setPosition(-48, -40);
    m_idleLight->setAnimation("animation", false, 0, true, true, 0.5f);
    m_idleLight->setIntervalPlay(2.f, false);
    if (Widget* spot = m_content->seekByName("Image_3")) spot->addChild(m_idleLight);
    else m_content->addChild(m_idleLight);
    // Spun before the lights came: they wait hidden.
    if (m_wheelState == 1 || m_wheelState == 2) m_idleLight->setVisible(false);
    CSpineAnimation* ring = makeAnim(gem ? "anim/effect/liwuxitong0803003/skeleton.json" : "anim/effect/liwuxitong0803005/skeleton.json");
    ring->setPosition(740, 400);
    ring->setAnimation("animation", true);
    m_rootPanel->addChild(ring);
}

void CWinCollectBonusPanel::spin() {
    // Leaving state 0 further down makes a second tap harmless: one spin sends one request.
    if (m_wheelState != 0 || !m_content) return;
    CPlayer* player = CPlayer::sharedPlayer();
    if (m_model == COLLECT_BONUS_GEM) {
        // With 19 gems the alert appears and the wheel stays idle, nothing sent; with 20 the
        // request goes out.
        if (player->getGem() < kGemPrice) {
            CMessageReceive::showAlert(ALERT_TEXT, "The gem wheel needs 20 gems", false);
            return;
        }
        send(cmd::out::GemWheel);
        m_gemLight = makeAnim("anim/effect/liwuxitong0803004/skeleton.json");
        m_gemLight->setPosition(-48, -40);
        m_gemLight->setAnimation("animation", true);
        if (Widget* spot = m_content->seekByName("Image_3")) spot->addChild(m_gemLight);
        else m_content->addChild(m_gemLight);
    } else {
        send(m_model == COLLECT_BONUS_CHEST ? cmd::out::CollectChest : cmd::out::FreeWheel);
    }
    CAudioManager::sharedPtr()->playTurntableStart();
    m_wheelState = 1;
    m_frames = 1;
    m_speed = 1;
    m_jumped = false;
    m_endSound = false;
    if (m_idleLight) m_idleLight->setVisible(false);
    if (Widget* image = m_content->seekByName("Image_spin")) image->setVisible(false);
    if (Widget* b = m_content->seekByName("Button_spin")) b->setTouchEnabled(false);
    // The close button is locked while the gem wheel spins; onClick() also refuses to close in any
    // state but 0.
    if (m_model == COLLECT_BONUS_GEM && m_rootPanel)
        if (Widget* close = m_rootPanel->seekByName("Button_close")) close->setTouchEnabled(false);
}

void CWinCollectBonusPanel::update(float) {
    if (m_wheelState == 1 || m_wheelState == 2) stepWheel();
}

void CWinCollectBonusPanel::stepWheel() {
    Widget* reel = m_content ? m_content->seekByName("Image_reel") : nullptr;
    if (!reel) return;
    // Both conditions are needed: the sector must be known and the fast phase over. An early reply
    // waits for frame 120, while a late one lets the reel keep turning at full speed until it
    // comes.
    if (m_wheelState == 2 && m_frames > kFastFrames && !m_jumped) {
        // From here the wheel turns two more times and stops on the sector.
        m_jumped = true;
        m_speed = kMaxSpeed;
        // Putting the reel on the resting angle now makes the distance still to run the same for
        // every sector, so the braking below can use fixed steps.
        reel->setRotation(static_cast<float>(restingRotation(m_sector)));
        m_speed = 10;
        m_slowFrames = 1;
        return;
    }
    reel->setRotation(reel->getRotation() + static_cast<float>(m_speed));
    ++m_frames;
    if (m_wheelState == 1 || !m_jumped) {
        // The speed grows by one degree per frame at every tenth frame count, from 1 up to 12,
        // which is reached at count 110, shortly before the braking may begin.
        if (m_frames % 10 == 0 && m_speed < kMaxSpeed) ++m_speed;
    } else {
        ++m_slowFrames;
        if (m_slowFrames % kSlowStepFrames == 0 && m_speed > kStopSpeed) {
            // m_slowFrames starts at 1, so each speed lasts 29 frames: 290 degrees at 10, 232 at 8
            // and 116 at 4, together 638. The 82 degrees left to two full turns take 41 frames at
            // 2. Changing a speed or kSlowStepFrames changes where this last stretch begins.
            m_speed = m_speed == 10 ? 8 : m_speed == 8 ? 4 : 2;
            m_slowFrames = 1;
        }
        if (m_speed == kStopSpeed) {
            if (m_gemLight) m_gemLight->setVisible(false);
            const int at = mod360(static_cast<int>(reel->getRotation()));
            // Four degrees before the stop is two frames at speed 2. For sector 1 the target is 0
            // - 4, which mod360() turns into 356.
            if (!m_endSound && at == mod360(restingRotation(m_sector) - 4)) {
                m_endSound = true;
                CAudioManager::sharedPtr()->playTurntableEnd();
            }
            // An exact match is enough because resting angles and braking speeds are all even:
            // sector 3 rests at 72, and the reel passes 68 and 70 on its way there. An odd speed
            // could step over the angle and the reel would never stop.
            if (at == mod360(restingRotation(m_sector))) {
                reel->setRotation(static_cast<float>(at));
                m_wheelState = 3;
                if (m_idleLight) m_idleLight->setVisible(true);
                scheduleOnce([this](float) { reelComplete(); }, kCompleteDelay, "CWinCollectBonusPanel::reelComplete");
            }
        }
    }
    // The pointer clicks over every second peg.
    const int step = static_cast<int>(std::floor(reel->getRotation() / 18.f));
    // Steps are 18 degrees wide and only the odd ones click, so entering 18, 54 or 90 moves the
    // pointer once per sector. Resting angles are multiples of 36 and fall on even steps.
    if (step != m_pointerStep && (step & 1)) {
        if (Widget* pointer = m_content->seekByName("Image_12")) {
            pointer->stopAllActions();
            pointer->runAction(engine::Sequence::create(engine::RotateTo::create(0.03f, -36.f),
                                                        engine::RotateTo::create(0.03f, 0.f), nullptr));
        }
    }
    m_pointerStep = step;
}

void CWinCollectBonusPanel::reelComplete() {
    if (m_wheelState != 3) return;
    send(cmd::out::FeatureOver);
    // The model is noted before the panel is removed and changed only afterwards, because exit()
    // reads it to decide on the sign-in prompt: a free wheel turned into a gem wheel too early
    // would ask for it.
    const COLLECT_BONUS_MODEL was = m_model;
    removeFromParent();
    // The gem wheel is offered after every free wheel.
    if (was != COLLECT_BONUS_GEM) {
        setModle(COLLECT_BONUS_GEM);
        CWinDesktop::sharedWinDesktop()->addTipsChild(this);
    }
}

void CWinCollectBonusPanel::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    if (w->getName() == "Button_spin") spin();
    else if (w->getName() == "Button_close" && m_wheelState == 0) removeFromParent();
}

void CWinCollectBonusPanel::exit() {
    unscheduleUpdate();
    // A completion still pending from this showing must not fire into the next one.
    unschedule("CWinCollectBonusPanel::reelComplete");
    const bool gem = m_model == COLLECT_BONUS_GEM;
    m_sector = 0;
    m_wheelState = 0;
    m_frames = 1;
    m_speed = 1;
    m_gemLight = nullptr;
    m_idleLight = nullptr;
    m_intro = nullptr;
    m_slowFrames = 1;
    m_pointerStep = 0;
    m_jumped = false;
    m_content = nullptr;
    removeAllChildren();
    // The layer and the root were children and went with removeAllChildren(), so the plain
    // pointers to them are cleared.
    m_touchGroup = nullptr;
    m_rootPanel = nullptr;
    if (gem) {
        if (bonuspanels::hooks().signInPrompt) bonuspanels::hooks().signInPrompt();
        else engine::log("Bonus wheel: no social sign-in prompt to request");
    }
}
