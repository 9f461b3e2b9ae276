/*
 * Takes the lobby's free rewards one after another, driven by one call of step per frame. Each
 * sub-step returns true when it has tapped or is waiting and false when it has nothing to do, so
 * their order in step is their priority. Taps go out through one helper that also sets a cooldown,
 * during which the screen is not looked at. A failure is kept as a text, and once it is set step
 * does nothing more.
 */
#include "host/play/BonusCollector.h"

#include "Classes/data/CPlayer.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/bonus/CWinCollectBonusPanel.h"
#include "Classes/ui/bonus/CWinDailyBonusPanel.h"
#include "Classes/ui/bonus/CWinOpenChest.h"
#include "Classes/ui/bonus/CWinTreasureLibrary.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/ui/Widget.h"
#include "host/common/Drawing.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {

// A model that is neither chest nor gem is called daily.
const char* modelName(int model) {
    return model == COLLECT_BONUS_CHEST ? "chest" : model == COLLECT_BONUS_GEM ? "gem" : "daily";
}

bool tappable(Widget* w) {
    return w && w->isVisible() && w->isTouchEnabled() && w->isEnabled();
}

}  // namespace

// The wait is counted in calls of step: a cooldown of 30 makes the next 30 calls return true
// before anything is looked at again. That gives a tapped panel time to react, so the same tap is
// not sent twice in a row.
void BonusCollector::tap(Widget* w, const char* what, int cooldown) {
    m_tap(w, what);
    m_cooldown = cooldown;
}

bool BonusCollector::step() {
    if (failed()) return false;
    if (m_cooldown > 0) {
        --m_cooldown;
        return true;
    }
    // Daily bonus and wheel come before the settle count, so m_lobbyFrames grows only in frames
    // when neither has the screen. The first 14 such frames wait and the 15th goes on; the count
    // is not reset, so later visits do not settle again.
    if (dailyStep() || wheelStep()) return true;
    // The login's last replies (the vault's among them) follow the lobby by a few frames.
    if (++m_lobbyFrames < kSettleFrames) return true;
    // The lobby queues its panels as it enters; they show once the tips
    // layer is free.
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    // Panels are queued but the layer is still empty, so one is about to show. Going on now could
    // tap the lobby just as the panel covers it.
    if (desk->getDelayTipCount() > 0 && desk->getTipsLayer() && desk->getTipsLayer()->getChildrenCount() == 0)
        return true;
    return vaultStep() || lobbyChestStep() || luckyChestStep();
}

bool BonusCollector::dailyStep() {
    CWinDailyBonusPanel* daily = CWinDailyBonusPanel::sharedPtr();
    if (!daily->isRunning() || !daily->getRootPanel()) return false;
    host::captureScreen("daily-bonus");
    // The reward is printed and counted as the tap is sent. The cooldown of 30 keeps a panel that
    // is still closing from being counted again in the next frame.
    m_print("bonus daily day " + std::to_string(daily->getDay()) + " collected");
    ++m_collected;
    tap(daily->getRootPanel()->seekByName("Button_collect"), "Button_collect (daily bonus)", 30);
    return true;
}

bool BonusCollector::wheelStep() {
    CWinCollectBonusPanel* wheel = CWinCollectBonusPanel::sharedPtr();
    if (!wheel->isRunning() || !wheel->getContent()) {
        // With no wheel on screen the last state is forgotten, so the next wheel gets its own
        // picture and its own count.
        m_lastState = -1;
        return false;
    }
    const int state = wheel->getWheelState();
    const int model = wheel->getModel();
    // The wheel settles on the panel when its intro has played.
    if (wheel->getContent()->getParent() != wheel->getRootPanel()) return true;
    if (state == 0) {
        m_wheelFrames = 0;
        // State 0 may be met again when the cooldown of the tap runs out. The picture is taken on
        // the first meeting only, while the tap is repeated.
        if (m_lastState != 0) host::captureScreen(std::string("wheel-") + modelName(model));
        m_lastState = 0;
        if (model == COLLECT_BONUS_GEM) {
            m_print("bonus gem wheel closed");
            tap(wheel->getRootPanel()->seekByName("Button_close"), "Button_close (gem wheel)", 20);
        } else {
            tap(wheel->getContent()->seekByName("Button_spin"), "Button_spin (bonus wheel)", 5);
        }
        return true;
    }
    // Only the change to state 3 reports the sector and counts the reward. Later frames in state 3
    // just wait for the panel to go.
    if (state == 3 && m_lastState != 3) {
        host::captureScreen(std::string("wheel-") + modelName(model) + "-stopped");
        m_print(std::string("bonus wheel ") + modelName(model) + " stopped on sector " +
                std::to_string(wheel->getSector()) + " at " + std::to_string(static_cast<int>(wheel->getRotation())) +
                " degrees");
        ++m_collected;
    }
    m_lastState = state;
    // Only frames outside states 0 and 3 count towards the limit, and state 0 starts the count
    // again. The failing frame still returns true; the next call of step returns false.
    if (state != 3 && ++m_wheelFrames > kWheelTimeoutFrames) m_why = "the bonus wheel did not stop";
    return true;
}

bool BonusCollector::vaultStep() {
    CWinTreasureLibrary* vault = CWinTreasureLibrary::sharedPtr();
    CPlayer* player = CPlayer::sharedPlayer();
    if (vault->isRunning() && vault->getRootPanel()) {
        Widget* root = vault->getRootPanel();
        if (!m_vaultSeen) {
            m_vaultSeen = true;
            host::captureScreen("vault");
        }
        // Below step 3 the panel is tapped each time it comes to rest. At step 0 it is enough that
        // the appearance is done; at steps 1 and 2 the opening must be idle as well.
        if (vault->getOpenStep() < 3) {
            if (!vault->isAppearDone() || (vault->getOpenStep() > 0 && !vault->isOpenIdle())) return true;
            tap(root->seekByName("Panel_open"), "Panel_open (vault)", 5);
            return true;
        }
        if (!vault->isOpenIdle() && vault->getOpenStep() == 3) {
            // The third step plays while the server pays.
            Widget* collect = root->seekByName("Button_collect");
            if (!tappable(collect)) return true;
        }
        host::captureScreen("vault-opened");
        m_print("bonus vault opened, balance " + std::to_string(player->getGold()));
        ++m_collected;
        tap(root->seekByName("Button_collect"), "Button_collect (vault)", 30);
        return true;
    }
    if (m_vaultTried || !player->getTreasureDone()) return false;
    // Set before the icon is looked for, so the top menu is tried once only, even when the icon is
    // missing.
    m_vaultTried = true;
    CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
    Widget* icon = top->isRunning() && top->getRootPanel() ? top->getRootPanel()->seekByName("Image_treasure_library")
                                                           : nullptr;
    if (!icon) return false;
    m_print("bonus vault holds " + std::to_string(player->getTreasureAmount()) + " coins and may be opened");
    tap(icon, "Image_treasure_library (top menu)", 20);
    return true;
}

bool BonusCollector::lobbyChestStep() {
    CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
    Widget* chest = lobby->isRunning() && lobby->getRootPanel() ? lobby->getRootPanel()->seekByName("Image_chest")
                                                                : nullptr;
    if (!chest) return false;
    CPlayer* player = CPlayer::sharedPlayer();
    if (player->getCollectBonusTime() >= 0) return false;
    Widget* button = chest->seekByName("Button_chest");
    // Counts 0 to 7 belong to the timed chest and 8 to the chest wheel. At count 7 the line says
    // chest 8; at count 8 the reel is tapped, and wheelStep counts that reward when the wheel
    // stops.
    if (tappable(button) && player->getCollectCount() < 8) {
        m_print("bonus timed chest " + std::to_string(player->getCollectCount() + 1) + " collected");
        ++m_collected;
        tap(button, "Button_chest (timed chest)", 30);
        return true;
    }
    Widget* reel = chest->seekByName("Button_chest_reel");
    if (tappable(reel) && player->getCollectCount() == 8) {
        m_print("bonus the chest wheel is due");
        tap(reel, "Button_chest_reel (chest wheel)", 20);
        return true;
    }
    return false;
}

// m_luckyStep goes 0, 1, 2, 3 and never back. Too few gems, or a panel that is not up after the
// tap, leads straight to 3 without a failure; a missing icon leaves it at 0 to be looked for
// again.
bool BonusCollector::luckyChestStep() {
    if (!m_luckyChest || m_luckyStep == 3) return false;
    CWinOpenChest* chest = CWinOpenChest::sharedPtr();
    CPlayer* player = CPlayer::sharedPlayer();
    if (m_luckyStep == 0) {
        if (player->getGem() < CWinOpenChest::kGemPrice) {
            m_print("bonus lucky chest skipped: " + std::to_string(player->getGem()) + " gems");
            m_luckyStep = 3;
            return false;
        }
        CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
        Widget* icon = top->isRunning() && top->getRootPanel() ? top->getRootPanel()->seekByName("Image_chest") : nullptr;
        if (!icon) return false;
        m_luckyStep = 1;
        tap(icon, "Image_chest (top menu)", 30);
        return true;
    }
    if (!chest->isRunning() || !chest->getRootPanel()) {
        m_luckyStep = 3;
        return false;
    }
    Widget* root = chest->getRootPanel();
    if (m_luckyStep == 1) {
        host::captureScreen("lucky-chest");
        m_luckyStep = 2;
        // The frame counter is shared with wheelStep, so it must start from zero here or old wheel
        // frames would shorten the wait for the chest.
        m_wheelFrames = 0;
        tap(root->seekByName("Image_btn_bg")->seekByName("Button_open"), "Button_open (lucky chest)", 10);
        return true;
    }
    // Counting up, then the button comes back.
    Widget* open = root->seekByName("Image_btn_bg")->seekByName("Button_open");
    // An amount of 0 counts as not answered yet. The picture is asked for from the half-way point:
    // with an amount of 1000, once 500 or more is shown.
    if (chest->isCounting() || chest->getAmount() == 0 || !tappable(open)) {
        if (++m_wheelFrames > kWheelTimeoutFrames) m_why = "the lucky chest did not open";
        if (chest->isCounting() && chest->getShown() * 2 >= chest->getAmount()) host::noteScreen("lucky-chest-counting");
        return true;
    }
    m_print(std::string("bonus lucky chest gave ") + std::to_string(chest->getAmount()) +
            (chest->getRewardType() == 1 ? " gems" : " coins"));
    ++m_collected;
    m_luckyStep = 3;
    tap(root->seekByName("Button_close"), "Button_close (lucky chest)", 20);
    return true;
}
