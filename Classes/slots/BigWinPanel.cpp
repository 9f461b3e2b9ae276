/*
 * Shows the celebration for a large win: an animation, then a counter running up to the amount,
 * then the buttons or an automatic close. The win bar reaches the shared panel through a hook that
 * calls setData; start runs once the panel is on screen, and the end of the animation lets update
 * drive the counting and waiting. A tap, a frame limit or a share reward message ends in close,
 * and exit clears the state and posts the completion event. Since exit also drops the target and
 * callback, setData must be called before each showing.
 */
#include "Classes/slots/BigWinPanel.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/levelup/LevelUpPanels.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/media/Particle.h"
#include "engine/ui/Controls.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/UILayer.h"

#include <algorithm>
#include <cmath>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
// Indexed by the panel level, so the order matters. The last two values place the counter inside
// the layout.
const BigWinPanel::Level kLevels[] = {
    {"anim/effect/BIGWIN0428001/skeleton", "particle/qianbi0918001.plist", "bigWin", 685.f, 295.f},
    {"anim/effect/HUGEWIN0812001/skeleton", "particle/qianbi0918002.plist", "hugeWin", 660.f, 190.f},
    {"anim/effect/MEGNWIN0812001/skeleton", "particle/qianbi0918003.plist", "megaWin", 660.f, 190.f},
};
}  // namespace

const BigWinPanel::Level& BigWinPanel::levelData(int level) { return kLevels[std::clamp(level, 0, 2)]; }

// Tested from the highest multiple down, as a mega win passes the lower tests too. With a total
// bet of 100, a win of 499 gives -1, 500 big, 1000 huge and 2000 mega. Without the first check, a
// zero bet would make even a zero win mega.
int BigWinPanel::levelFor(long long win, long long totalBet) {
    if (totalBet <= 0) return -1;
    if (win >= 20 * totalBet) return BIG_WIN_MEGA;
    if (win >= 10 * totalBet) return BIG_WIN_HUGE;
    if (win >= 5 * totalBet) return BIG_WIN_BIG;
    return -1;
}

namespace {
BigWinPanel* s_BigWinPanel = nullptr;
}  // namespace

BigWinPanel* BigWinPanel::sharedBigWinPanel() {
    // The reference from new is kept here, so the panel survives being taken off screen and is
    // reused; destroyInstance gives it back.
    if (!s_BigWinPanel) s_BigWinPanel = new BigWinPanel();
    return s_BigWinPanel;
}

void BigWinPanel::destroyInstance() {
    if (!s_BigWinPanel) return;
    BigWinPanel* instance = s_BigWinPanel;
    // Cleared before the removal, so code that runs during it and asks for the shared panel isn't
    // handed the one being destroyed.
    s_BigWinPanel = nullptr;
    instance->removeFromParent();
    instance->release();
}

void BigWinPanel::registerPanel() {
    // Only fills and returns the panel; putting it on screen is left to the caller.
    CWinMenuBottom::hooks().bigWinPanel = [](int level, int amount, CWinMenuBottom* bar) -> engine::Node* {
        BigWinPanel* panel = sharedBigWinPanel();
        panel->setData(level, amount, bar, &CWinMenuBottom::bigWinShareCallFunc);
        return panel;
    };
}

Widget* BigWinPanel::seek(const std::string& name) const {
    return m_root ? Helper::seekWidgetByName(m_root, name) : nullptr;
}

void BigWinPanel::setData(int level, int value, engine::Node* target, std::function<void(int)> callback) {
    m_level = std::clamp(level, 0, 2);
    m_targetValue = value;
    m_target = target;
    m_callback = std::move(callback);
    m_shareReward = 0;
    m_sharingAllowed = false;
    m_shownValue = 0;
    m_step = 0;
    m_counting = false;
    m_counted = false;
    m_buttonsShown = false;
    m_frameCounter = 0;
    m_waitFrames = 0;
    // The celebration starts once the panel is on screen.
    m_pendingStart = true;
    // A panel already on screen won't go through enter again, so the new celebration has to start
    // here.
    if (isRunning()) start();
}

void BigWinPanel::enter() {
    m_uiLayer = engine::ui::UILayer::create();
    m_uiLayer->setTouchPriority(kTouchPriority);
    addChild(m_uiLayer.get());
    Widget* layout = engine::ui::LayoutLoader::getInstance().widgetFromFile(kLayout);
    if (!layout) {
        engine::log("Big win: layout %s could not be loaded", kLayout);
        // An empty widget stands in for the layout. Named lookups then find nothing, which the
        // code using them checks for, and the counter and effects still have a parent.
        layout = Widget::create();
    }
    m_uiLayer->addWidget(layout);
    m_root = Helper::seekWidgetByName(layout, "Panel_10");
    if (!m_root) m_root = layout;
    const float width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // Centres the panel on a whole coordinate: a width of 1280 and a panel of 1135 give 72.5, cut
    // to 72.
    m_root->setPositionX(std::trunc((width - m_root->getContentSize().width) * 0.5f));
    for (const char* name : {"collectBtn", "closeBtn"}) {
        if (Widget* b = seek(name)) {
            b->addTouchEventListener([this](engine::Ref* s, Widget::TouchEventType t) { onClick(s, t); });
            b->setLocalZOrder(1);
            b->setVisible(false);
        }
    }
    if (Widget* img = seek("Image_11")) img->setVisible(false);
    if (auto* share = dynamic_cast<engine::ui::CheckBox*>(seek("shareBtn"))) {
        share->setVisible(false);
        // An unset hook counts as not signed in. The box is then disabled up to and including
        // kShareLevel; above that it keeps the layout's state.
        const bool signedIn = levelUpHooks().socialSignedIn && levelUpHooks().socialSignedIn();
        if (signedIn) {
            share->setSelected(false);
        } else if (CPlayer::sharedPlayer()->getLevel() <= kShareLevel) {
            share->setSelected(false);
            share->setEnabled(false);
        }
    }
    scheduleUpdate();
    if (m_pendingStart) start();
}

void BigWinPanel::start() {
    m_pendingStart = false;
    const Level& data = levelData(m_level);
    // setData can restart a panel that is still showing, so the previous effects are taken off
    // first.
    if (m_animation && m_animation->getParent()) m_animation->removeFromParent();
    if (m_particle && m_particle->getParent()) m_particle->removeFromParent();
    const std::string path = data.animation;
    m_animation = CSpineAnimation::create(path + ".json", path + ".atlas", 1.f);
    m_animation->setName("big_win_anim");
    m_animation->setPosition(700.f, 360.f);
    m_animation->setAnimation("animation", false);
    // Counting waits for the animation to complete. An amount of zero or less has nothing to count
    // and goes straight to finishCount.
    m_animation->addCompleteCallFuncN([this](engine::Node*) {
        if (m_shownValue >= m_targetValue) {
            finishCount();
            return;
        }
        // A tenth per frame, at least a coin: a small win still arrives.
        m_step = std::max<int32_t>(1, (m_targetValue - m_shownValue) / 10);
        m_counting = true;
    });
    CAudioManager* audio = CAudioManager::sharedPtr();
    if (m_level == BIG_WIN_MEGA)
        audio->playMegaWin();
    else if (m_level == BIG_WIN_HUGE)
        audio->playHugeWin();
    else
        audio->playBigWin();
    m_particle = engine::ParticleSystem::create(data.particle);
    m_particle->setPosition(700.f, 360.f);
    engine::Node* stars = engine::ParticleSystem::create(kStars);
    stars->setPosition(700.f, 360.f);
    engine::Node* holder = m_root ? static_cast<engine::Node*>(m_root) : this;
    holder->addChild(m_particle, 2);
    holder->addChild(stars, 2);
    holder->addChild(m_animation, 3);
}

void BigWinPanel::showNumber() {
    if (!m_root) return;
    const Level& data = levelData(m_level);
    // The counter is a new widget for each value, found and replaced by its name.
    if (Widget* old = seek("goldNumTxt")) old->removeFromParent();
    Widget* number = CGameCommon::sharedGameCommon()->getGoldNumMoney(m_shownValue);
    number->setName("goldNumTxt");
    number->setPosition(data.numberX, data.numberY);
    number->setScale(1.5f);
    m_root->addChild(number, 4);
}

void BigWinPanel::finishCount() {
    m_counting = false;
    m_counted = true;
    // Decided by player level alone, not by sign-in. At or below kShareLevel no button appears,
    // and update closes the panel by itself.
    m_sharingAllowed = CPlayer::sharedPlayer()->getLevel() > kShareLevel;
    if (m_sharingAllowed) {
        for (const char* name : {"shareBtn", "Image_11", "collectBtn"})
            if (Widget* w = seek(name)) w->setVisible(true);
    }
    // Restarted so that kCloseFrames is measured from the end of the count.
    m_frameCounter = 0;
}

bool BigWinPanel::automaticRun() const {
    if (CPlayer::sharedPlayer()->getAutoSpinTimes() > 0) return true;
    CMachine* machine = CMachineManager::sharedMachineManager()->getCurrentMachine();
    return machine && machine->getIsFreeGame() && machine->getIsFreeSpin() && machine->getFreeSpinNum() != 0;
}

void BigWinPanel::update(float) {
    if (m_counting) {
        // Added in 64 bits, as the last step can pass the 32-bit limit before it is cut back to
        // the target. For 1234 the step is 123: ten frames reach 1230 and the eleventh stops at
        // 1234.
        const long long next = static_cast<long long>(m_shownValue) + m_step;
        m_shownValue = next > m_targetValue ? m_targetValue : static_cast<int32_t>(next);
        showNumber();
        if (m_shownValue >= m_targetValue) finishCount();
        return;
    }
    if (!m_counted) return;
    if (!m_buttonsShown) {
        // Holds the final amount on screen for kCloseFrames updates before the close button
        // appears or the panel closes.
        if (++m_frameCounter < kCloseFrames) return;
        m_buttonsShown = true;
        if (!m_sharingAllowed) {
            close();
            tutorialSteps(3, 10);
            return;
        }
        if (Widget* c = seek("closeBtn")) c->setVisible(true);
        m_waitFrames = 0;
        return;
    }
    // An automatic run goes on without waiting for a tap.
    if (automaticRun() && ++m_waitFrames >= kRunCloseFrames) {
        engine::log("Big win: closed for the running spins");
        close();
        tutorialSteps(10, 3);
    }
}

void BigWinPanel::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    if (w->getName() == "collectBtn") {
        // The box must be read before close, because exit clears m_root and seek then finds
        // nothing.
        auto* share = dynamic_cast<engine::ui::CheckBox*>(seek("shareBtn"));
        if (share && share->isSelected()) {
            const std::string key = levelData(m_level).shareKey;
            if (levelUpHooks().share)
                levelUpHooks().share(key);
            else
                engine::log("Big win: no share module for %s", key.c_str());
        }
    }
    if (w->getName() == "collectBtn" || w->getName() == "closeBtn") {
        close();
        tutorialSteps(10, 3);
    }
}

void BigWinPanel::tutorialSteps(int first, int second) {
    const auto& next = CWinMenuBottom::hooks().tutorialNextStep;
    if (!next) return;
    next(first);
    next(second);
}

void BigWinPanel::parseShareMsg(CMessage* message) {
    // Read before the screen check, so the value is taken out of the message even when the reward
    // is dropped.
    const int reward = message->getInt();
    if (!isRunning()) {
        engine::log("Big win: share reward %d with no panel on screen, dropped", reward);
        return;
    }
    m_shareReward = reward;
    const long long raised = static_cast<long long>(m_targetValue) + reward;
    // Keeps the total within 0 and INT32_MAX: a target of 100 with a reward of -150 gives 0.
    const int amount = raised > INT32_MAX ? INT32_MAX : raised < 0 ? 0 : static_cast<int>(raised);
    // The bar that opened the panel may have left with its machine.
    if (m_callback && m_target && m_target->isRunning()) m_callback(amount);
    // Comes after the callback, since exit clears both the callback and its target.
    close();
}

void BigWinPanel::close() {
    // Without a parent this does nothing, so closing twice does no harm.
    if (getParent()) removeFromParent();
}

void BigWinPanel::exit() {
    unscheduleUpdate();
    m_counting = false;
    m_counted = false;
    m_pendingStart = false;
    m_animation = nullptr;
    m_particle = nullptr;
    m_root = nullptr;
    removeAllChildren();
    m_uiLayer = nullptr;
    // The shared panel lives on between showings, so it lets go of the bar and callback here
    // instead of holding them until the next win.
    m_target = nullptr;
    m_callback = nullptr;
    // Posted last, so a listener finds the panel cleared, and anything it sets through setData
    // isn't wiped by the lines above.
    engine::EventBus::getInstance().post(kCompleteEvent);
}
