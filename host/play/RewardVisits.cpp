// The play bot's visits to the reward economy around the spins: the lobby's
// activity pages, the boost choices and their prices, and a new day that
// begins while the bot plays. All by taps; one transcript line per step.
#include "Classes/data/CPlayer.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "host/common/Drawing.h"
#include "host/play/SpinBot.h"

#include <algorithm>

using engine::ui::Helper;
using engine::ui::Widget;

namespace {

constexpr int kPageFrames = 30 * 20;       // a tapped page shows its outcome within 20 s
constexpr int kCarouselFrames = 30 * 120;  // the activity pictures download within 120 s
constexpr int kPricesFrames = 30 * 10;     // the boost prices (310) within 10 s
constexpr int kNewDayFrames = 30 * 60;

bool tappable(Widget* w) {
    return w && w->isVisible() && w->isTouchEnabled() && w->isEnabled();
}

engine::Node* tipsWindow() {
    engine::Node* tips = CWinDesktop::sharedWinDesktop()->getTipsLayer();
    if (!tips) return nullptr;
    engine::Node* top = nullptr;
    for (engine::Node* n : tips->getChildren())
        if (n->isVisible()) top = n;
    return top;
}

}  // namespace

// One page at a time: the carousel shows one page, the bot taps the one on
// show when it has not tapped it yet, then reads what the tap opened (the
// panel itself is closed by the bot's usual answer to panels).
bool SpinBot::activityStep() {
    CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
    CWinDesktop* desk = CWinDesktop::sharedWinDesktop();
    if (m_pageTapped) {
        ++m_pageFrames;
        if (desk->getCurrentWinNodeType() == CWinDesktop::NODE_MACHINE) {
            // The page featured a machine: back to the lobby as a player goes back.
            if (!m_pageMachine) {
                m_pageMachine = true;
                host::captureScreen("activity-" + std::to_string(m_pageTapped) + "-machine");
                m_print("activity page " + std::to_string(m_pageTapped) + " opened a machine");
            }
            if (m_cooldown > 0) return true;
            CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
            Widget* back = top->getRootPanel() ? Helper::seekWidgetByName(top->getRootPanel(), "Button_lobby") : nullptr;
            if (tappable(back)) {
                m_tap(back, "Button_lobby (top menu)");
                m_cooldown = 30;
            }
            if (m_pageFrames > kPageFrames * 3) fail("the machine of activity page " + std::to_string(m_pageTapped) +
                                                     " did not let the bot back to the lobby");
            return true;
        }
        if (engine::Node* w = tipsWindow()) {
            std::string what = "the panel " + windowName(w);
            CWinAlertPanel* alert = CWinAlertPanel::getSharedPtr();
            if (w == alert) what = "the text \"" + alert->getString() + "\"";
            host::captureScreen("activity-" + std::to_string(m_pageTapped));
            m_print("activity page " + std::to_string(m_pageTapped) + " opened " + what);
            m_pageTapped = 0;
            return false;   // the usual answer closes it
        }
        if (m_pageMachine && lobby->isRunning()) {
            m_print("activity page " + std::to_string(m_pageTapped) + ": the bot is back in the lobby");
            m_pageTapped = 0;
            m_cooldown = 30;
            return true;
        }
        if (m_pageDetails > 0) {
            // A page that ended meanwhile is answered 114 and goes.
            const std::vector<ActivityData> list = CPlayer::sharedPlayer()->getActivityListVec();
            const bool gone = std::none_of(list.begin(), list.end(), [&](const ActivityData& a) { return a.getId() == m_pageTapped; });
            if (gone) {
                m_print("activity page " + std::to_string(m_pageTapped) + " is over: its page went");
                m_pageTapped = 0;
                return true;
            }
        }
        if (m_pageFrames > kPageFrames) fail("activity page " + std::to_string(m_pageTapped) + " opened nothing");
        return true;
    }
    if (!lobby->isRunning() || tipsWindow() || m_cooldown > 0) return false;
    const std::vector<ActivityData> list = CPlayer::sharedPlayer()->getActivityListVec();
    const bool allTapped = std::all_of(list.begin(), list.end(), [&](const ActivityData& a) {
        return std::find(m_pagesTapped.begin(), m_pagesTapped.end(), a.getId()) != m_pagesTapped.end();
    });
    if (allTapped) return false;
    if (lobby->getPages().empty()) {
        if (++m_pageFrames > kCarouselFrames) {
            fail("the lobby's activity pages never came (their pictures did not load)");
            return true;
        }
        return true;   // the pictures are on their way
    }
    // Until the carousel first turns every page is up and a tap takes the
    // top one (the last put up); so the bot taps only the top visible page.
    Widget* top = nullptr;
    for (Widget* page : lobby->getPages())
        if (page->isVisible() && page->isTouchEnabled()) top = page;
    if (Widget* page = top; page && page->getName() == "actionBtn") {
        const int id = page->getTag();
        if (std::find(m_pagesTapped.begin(), m_pagesTapped.end(), id) != m_pagesTapped.end()) return true;
        m_pagesTapped.push_back(id);
        m_pageTapped = id;
        m_pageFrames = 0;
        m_pageDetails = 0;
        m_pageMachine = false;
        if (m_pagesTapped.size() == 1) host::captureScreen("activity-pages");
        m_tap(page, ("actionBtn " + std::to_string(id) + " (activity page)").c_str());
        m_cooldown = 10;
        return true;
    }
    return true;   // the page on show was tapped already: the carousel turns
}

std::string SpinBot::boostPricesShown(CWinMenuBottom* bar) const {
    std::string out;
    for (int n = 2; n <= 5; ++n) {
        Widget* choice = bar->seekUnder("boostarea", "boost" + std::to_string(n));
        engine::Node* tag = choice ? choice->getChildByName(CWinMenuBottom::kBoostPriceName) : nullptr;
        auto* label = tag ? dynamic_cast<engine::ui::TextBMFont*>(tag->getChildByName("Label_price")) : nullptr;
        if (!label) return "";
        out += (out.empty() ? "" : ", ") + std::to_string(n) + "x " + label->getString() +
               (tag->getChildByName("Image_gem") ? " gems" : "");
    }
    return out;
}

// Before the first spin: the choices open with their prices and the asked
// level is picked; after it the boost is ended and the prices read again.
bool SpinBot::boostStep(CWinMenuBottom* bar) {
    if (!bar || m_boostStep >= 5 || m_cooldown > 0) return m_boostStep < 5 && bar;
    Widget* button = bar->seek("Button_boost");
    Widget* area = bar->seekUnder("Button_boost", "boostarea");
    if (!button || !area) {
        fail("the bottom menu has no boost button");
        return true;
    }
    switch (m_boostStep) {
    case 0:
    case 3:
        if (m_boostStep == 3 && m_completed < 1) return false;   // the boosted spin first
        if (m_boostStep == 3 && bar->getBoostNum() > 0) {
            m_tap(button, "Button_boost (ends the boost)");
            m_cooldown = 10;
            return true;
        }
        m_tap(button, "Button_boost");
        m_boostFrames = 0;
        ++m_boostStep;
        m_cooldown = 10;
        return true;
    case 1:
    case 4: {
        // The prices come with 310 (asked at the opening while the first use is free).
        const std::string prices = boostPricesShown(bar);
        const bool fresh = m_boostStep == 1 || !CPlayer::sharedPlayer()->getBoostFirstFree();
        if (prices.empty() || !fresh) {
            if (++m_boostFrames > kPricesFrames) fail("the boost choices show no prices");
            return true;
        }
        host::captureScreen(m_boostStep == 1 ? "boost-prices" : "boost-prices-after");
        m_print("boost prices shown: " + prices);
        if (m_boostStep == 4) {
            m_tap(button, "Button_boost (closes the choices)");
            m_boostStep = 5;
            m_cooldown = 10;
            return true;
        }
        Widget* choice = area->seekByName("boost" + std::to_string(m_boost));
        m_tap(choice, ("boost" + std::to_string(m_boost)).c_str());
        m_boostStep = 2;
        m_cooldown = 5;
        return true;
    }
    case 2:
        if (bar->getBoostNum() != m_boost) {
            fail("boost " + std::to_string(m_boost) + " was not taken (" +
                 std::to_string(CPlayer::sharedPlayer()->getGem()) + " gems)");
            return true;
        }
        m_print("boost " + std::to_string(m_boost) + " picked for the next spin");
        m_boostStep = 3;
        return false;   // now the spin
    }
    return false;
}

// A day later by the bonus clock: the server tells the new day (306 state 0),
// the lobby button brings its panel at once, the bonus collector takes it.
bool SpinBot::nextDayStep() {
    if (m_nextDayStep >= 5) return false;
    if (m_cooldown > 0) return true;
    if (++m_nextDayFrames > kNewDayFrames) {
        fail(m_nextDayStep < 2 ? "the server told no new day" : "the new day's bonus was not collected");
        return true;
    }
    CPlayer* player = CPlayer::sharedPlayer();
    switch (m_nextDayStep) {
    case 0:
        if (answerWindows(false)) return true;
        m_newDayTold = -1;
        m_print("bot moves the bonus clock a day on");
        m_moveClock(86400);
        m_nextDayStep = 1;
        return true;
    case 1:
        if (m_newDayTold < 0) return true;
        m_print("the server told a new day: daily bonus day " + std::to_string(m_newDayTold) +
                (player->getIsFreeDailyTurntable() ? " with its free wheel" : ""));
        m_nextDayStep = 2;
        return true;
    case 2: {
        if (answerWindows(false)) return true;
        CWinMenuTop* top = CWinMenuTop::sharedWinMenuTop();
        Widget* back = top->getRootPanel() ? Helper::seekWidgetByName(top->getRootPanel(), "Button_lobby") : nullptr;
        if (!tappable(back)) return true;
        m_tap(back, "Button_lobby (top menu)");
        m_nextDayStep = 3;
        m_cooldown = 15;
        return true;
    }
    case 3: {
        CWinGameMain* lobby = CWinGameMain::sharedWinGameMain();
        if (!lobby->isRunning()) return true;
        m_nextDayStep = 4;
        m_nextDayFrames = 0;
        return true;
    }
    default: {
        if (m_bonuses.step()) return true;
        if (m_bonuses.failed()) {
            fail(m_bonuses.why());
            return true;
        }
        if (answerWindows(false)) return true;
        if (player->getDailyBonusState() == 0) return true;   // not shown yet
        m_print("bot collected the new day's rewards in the session (" + std::to_string(m_bonuses.collected()) +
                " rewards so far)");
        m_nextDayStep = 5;
        return false;
    }
    }
}
