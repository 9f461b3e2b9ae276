/*
 * Draws a jackpot amount that counts up, and runs the jackpot side of a classic screen. The screen
 * attaches the duty to its root, then ticks it; a tick reads the amount for the current bet from
 * the machine manager, passes it to the meter and periodically asks the server for fresh figures.
 * When a spin has been scored, showWin decides between the plain win display and the jackpot
 * panel. Attaching comes first, since without a meter a tick still sends requests but shows
 * nothing.
 */
#include "Classes/slots/classic/CWinJackpot.h"

#include "Classes/common/CGameCommon.h"
#include "Classes/machine/CMachine.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/net/CommandIds.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/panels/CWinJackpotWin.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <limits>

CWinJackpot* CWinJackpot::create() {
    auto* meter = new CWinJackpot();
    meter->initMeter();
    // The pool takes over the creation reference, so a caller that wants to keep the meter must
    // retain it or add it to a parent, as attach does with both.
    meter->autorelease();
    return meter;
}

bool CWinJackpot::initMeter() {
    if (engine::Sprite* back = engine::Sprite::create(kPicture)) {
        back->setPosition(0.f, 0.f);
        addChild(back);
    }
    m_label = engine::ui::TextBMFont::create("$0", kFont);
    // Anchored at its left edge, the number grows to the right as digits are added.
    m_label->setAnchorPoint(engine::Vec2(0.f, 0.5f));
    m_label->setPosition(-30.f, -14.f);
    m_label->setScale(0.62f);
    addChild(m_label);
    return true;
}

void CWinJackpot::setNumber(int value, char betIndex) {
    // A shown amount of 0 counts as nothing shown yet, so the first real amount appears at once
    // instead of climbing from zero. With 500 shown and 503 wanted on the same bet, three calls
    // give 501, 502 and 503.
    if (m_shown != 0 && betIndex == m_betIndex && m_shown < value)
        setJackpot(m_shown + 1, betIndex);
    else
        setJackpot(value, betIndex);
}

void CWinJackpot::setJackpot(int value, char betIndex) {
    m_shown = value;
    m_betIndex = betIndex;
    if (m_label) m_label->setString("$" + CGameCommon::sharedGameCommon()->getNumberString(value));
}

void JackpotDuty::attach(engine::Node* root) {
    // Clearing first keeps a second attach from leaving the old meter on its root.
    detach();
    m_frame = 0;
    m_meter = CWinJackpot::create();
    m_meter->setPosition(270.f, 675.f);
    if (root) root->addChild(m_meter.get(), 10);
}

void JackpotDuty::detach() {
    if (m_meter && m_meter->getParent()) m_meter->removeFromParent();
    m_meter = nullptr;
}

void JackpotDuty::tick(int classicIndex, CWinMenuBottom* menu) {
    const short betIndex = menu ? menu->getTotalBetIndex() : 0;
    const int value = CMachineManager::sharedMachineManager()->getJackpotByClassicAndIndex(classicIndex, betIndex);
    if (m_meter) m_meter->setNumber(value, static_cast<char>(betIndex));
    // The counter is 0 after attach, so the first tick sends a request straight away and the next
    // follows 150 ticks later.
    if (m_frame % kRefreshFrames == 0) {
        CMessage m;
        m.setCmdId(cmd::out::ClassicJackpots);
        CMessageSend::sharedMessageSend()->sendMsg(m);
    }
    // Wraps well before overflow and stays a multiple of the period.
    m_frame = (m_frame + 1) % (kRefreshFrames * 1000);
}

bool JackpotDuty::showWin(CMachine* machine, CWinMenuBottom* menu) {
    if (!machine || !menu) return false;
    const int win = machine->getTotalScore();
    const int jackpot = machine->getJackpot();
    if (jackpot < 1) {
        menu->setYouWinChips(win, true, false);
        return false;
    }
    CWinJackpotWin* panel = CWinJackpotWin::getSharedPtr();
    if (!panel->getParent()) CWinDesktop::sharedWinDesktop()->addTipsChild(panel);
    // The sum is made in 64 bits because two large ints can overflow: 2,000,000,000 plus
    // 500,000,000 would be shown as 2,147,483,647. The menu below still gets the spin's win
    // without the jackpot.
    const long long amount = static_cast<long long>(jackpot) + win;
    panel->setNumber(static_cast<int>(std::min<long long>(amount, std::numeric_limits<int>::max())));
    menu->setYouWinChips(win, true, true);
    engine::log("Classic machine %d: jackpot %d won", machine->getIndex(), jackpot);
    return true;
}

bool jackpotWinShown() {
    CWinJackpotWin* panel = CWinJackpotWin::getSharedPtr();
    return panel && panel->getParent() != nullptr;
}
