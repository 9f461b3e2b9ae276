/*
 * Runs the climb from box to box. setData brings the total and the boxes already opened, enter()
 * rebuilds the board and the level from them, and receiveMsg stores each reply and starts the
 * opening animation. After a fixed delay boxOpened settles the reply: a climb moves to the next
 * level and lets the player pick again, a final box pays out and leads to the balance window.
 * m_level decides which layer takes touches, and m_playing blocks clicks from the reply until a
 * climb is settled.
 */
#include "Classes/bonus/second/CWinMermaidGift.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "Classes/slots/CSpineAnimation.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"

#include <algorithm>
#include <string>

using engine::ui::Widget;

namespace {
CWinMermaidGift* s_CWinMermaidGift = nullptr;
const char* const kOpenKey = "gift_open";
const char* const kBalanceKey = "gift_balance";
}  // namespace

CWinMermaidGift* CWinMermaidGift::sharedWinMermaidGift() {
    if (!s_CWinMermaidGift) s_CWinMermaidGift = new CWinMermaidGift();
    return s_CWinMermaidGift;
}

void CWinMermaidGift::destroyInstance() {
    if (!s_CWinMermaidGift) return;
    CWinMermaidGift* instance = s_CWinMermaidGift;
    // Cleared before the window is removed, so code that asks for the gift during the removal does
    // not get the one going away.
    s_CWinMermaidGift = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinMermaidGift::CWinMermaidGift() : CSecondBonusWindow("mermaid gift", kPickCmd) {}

// Tested from the top down, so the first match wins: level 6 fails the test for 7, passes the one
// for 5 and gives 5. Levels 1 and 2 pay the plain win.
int CWinMermaidGift::multiplierFor(int level) {
    if (level >= 7) return 10;
    if (level >= 5) return 5;
    if (level >= 3) return 3;
    return 1;
}

int CWinMermaidGift::finalAmount(int level, int pickWin) {
    // Multiplied in 64 bits, since 300,000,000 at level 7 makes 3,000,000,000, more than an int
    // holds; the result is then capped at INT32_MAX.
    const long long amount = static_cast<long long>(pickWin) * multiplierFor(level);
    return static_cast<int>(std::min<long long>(amount, INT32_MAX));
}

void CWinMermaidGift::setData(int total, const std::vector<uint8_t>& selected) {
    setContinueData(total);
    m_selected = selected;
}

void CWinMermaidGift::reset() {
    m_selected.clear();
    m_level = 1;
    m_lastBox = -1;
    m_replyLevel = 0;
    m_final = false;
    m_pickWin = 0;
    m_replyTotal = 0;
    m_shownAmount = 0;
    m_playing = false;
}

void CWinMermaidGift::enter() {
    CAudioManager::sharedPtr()->playMachineSecondMiniGameAppear();
    buildLayout(kLayout, "Panel_20");
    // Pads a short or empty list with zeros, meaning unopened, and cuts a longer one, so each tag
    // below has its entry.
    m_selected.resize(kBoxes, 0);
    int reached = 0;
    for (int tag = 0; tag < kBoxes; ++tag) {
        Widget* box = seek("Button_box_" + std::to_string(tag));
        if (!box) {
            engine::log("Mermaid gift: no Button_box_%d", tag);
            continue;
        }
        addBoardItem(box, tag);
        const uint8_t opened = m_selected[static_cast<size_t>(tag)];
        if (opened == 0) continue;
        // A box opened on an earlier visit shows as climbed.
        reached = std::max<int>(reached, opened);
        takeBoardItem(tag);
        engine::Sprite* mark = engine::Sprite::create(kClimbed);
        mark->setName("climbed_" + std::to_string(tag));
        mark->setPosition(box->getPosition());
        if (box->getParent()) box->getParent()->addChild(mark);
    }
    // The climb goes on one level above the highest one reached: boxes opened at 1 and 2 give
    // level 3. After level 7 it stays at 7.
    m_level = std::min(reached + 1, kTopLevel);
    addScorePanelTo("Panel_score", m_continueValue);
    showLevel();
    engine::log("Mermaid gift: total %d, level %d", m_continueValue, m_level);
    executeEnterFinishCallFunc();
}

void CWinMermaidGift::exit() {
    leaveAudio();
    reset();
    tearDown();
    // Named with its class because reset() alone would call this class's own once more.
    CFreeGame::reset();
}

// Brings layers, arrows and touches in line with m_level, so it has to run after each change of
// level. At level 4 the second layer shows, arrows 1 to 4 are lit and 5 to 7 are faded.
void CWinMermaidGift::showLevel() {
    const int layer = getActiveLayer();
    if (Widget* one = seek("Panel_layer_1")) one->setVisible(layer == 1);
    if (Widget* two = seek("Panel_layer_2")) two->setVisible(layer == 2);
    for (int k = 1; k <= kTopLevel; ++k)
        if (Widget* arrow = seek("Image_arror_" + std::to_string(k))) {
            // Levels reached are lit, the ones above faded.
            arrow->setBright(k <= m_level);
            arrow->setOpacity(k <= m_level ? 255 : 110);
        }
    setBoxesTouchEnable(true);
}

void CWinMermaidGift::setBoxesTouchEnable(bool on) {
    const int layer = getActiveLayer();
    for (int tag = 0; tag < kBoxes; ++tag) {
        Widget* box = getBox(tag);
        if (!box) continue;
        const bool onLayer = (tag < kBoxesPerLayer ? 1 : 2) == layer;
        // Visibility is the only sign of an opened box looked at here: a box on the active layer
        // that is still visible takes touches again.
        box->setTouchEnabled(on && onLayer && box->isVisible());
    }
}

void CWinMermaidGift::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (m_playing) return;
    CBonusBoard::onClick(sender, type);
    if (isWaitingForReply()) m_lastBox = getPickedTag();
}

void CWinMermaidGift::receiveMsg(char box, char level, bool final, int pickWin, int total) {
    if (!acceptReply("reply 24")) return;
    int tag = static_cast<unsigned char>(box);
    if (tag >= kBoxes) tag = m_lastBox;
    // Keeps the level between 1 and 7, so a 0 counts as 1 and a 9 as 7.
    m_replyLevel = std::max(1, std::min<int>(static_cast<unsigned char>(level), kTopLevel));
    m_final = final;
    m_pickWin = pickWin;
    m_replyTotal = total;
    engine::log("Mermaid gift: box %d level %d %s win %d total %d", tag, static_cast<int>(level),
                final ? "final" : "climb", pickWin, total);
    m_playing = true;
    Widget* b = getBox(tag);
    takeBoardItem(tag);
    if (b) {
        if (engine::Node* layer = b->getParent()) {
            const std::string o = kOpening;
            CSpineAnimation* opening = CSpineAnimation::create(o + ".json", o + ".atlas", 1.f);
            opening->setName("gift_opening");
            opening->setPosition(b->getPosition());
            opening->setAnimation("animation", false);
            opening->setAnimationCompleteRemove(0.f);
            layer->addChild(opening, 5);
        }
    }
    CAudioManager::sharedPtr()->playMachineSecondMermaidBoxExplode();
    // Only the tag travels with the timer. boxOpened reads level, win and total from the members,
    // so they must stay as they are until it has run.
    scheduleOnce([this, tag](float) { boxOpened(tag); }, kOpenTime, kOpenKey);
}

void CWinMermaidGift::boxOpened(int tag) {
    Widget* b = getBox(tag);
    // The tag can still be -1 when the reply named no valid box and no pick was remembered; the
    // outcome is then settled without marking a box.
    if (tag >= 0 && tag < kBoxes) m_selected[static_cast<size_t>(tag)] = static_cast<uint8_t>(m_replyLevel);
    if (m_final) {
        m_shownAmount = finalAmount(m_replyLevel, m_pickWin);
        // With 1000 so far, a win of 200 at level 5 pays 200 x 5 = 1000 and makes 2000. If the
        // server says 2100, the score shows 2100 while the coins still show 1000.
        m_continueValue += m_shownAmount;
        // Re-entered, the gift starts without its total: the server's counts.
        if (m_continueValue != m_replyTotal) {
            engine::log("Mermaid gift: total %d here, the server's %d", m_continueValue, m_replyTotal);
            m_continueValue = m_replyTotal;
        }
        if (b && b->getParent()) floatCoins(b->getParent(), m_shownAmount, b->getPosition());
        setScore(m_continueValue);
        CAudioManager::sharedPtr()->playMachineSecondShowMoney();
        // m_playing stays set on this path, so no box can be picked while the coins are showing.
        scheduleOnce([this](float) { showBalance(m_replyTotal); }, kBalanceDelay, kBalanceKey);
        return;
    }
    if (b && b->getParent()) {
        engine::Sprite* mark = engine::Sprite::create(kClimbed);
        mark->setName("climbed_" + std::to_string(tag));
        mark->setPosition(b->getPosition());
        b->getParent()->addChild(mark);
    }
    // A climb adds nothing up here: the server's total is taken as it is.
    m_continueValue = m_replyTotal;
    setScore(m_continueValue);
    m_level = std::min(m_replyLevel + 1, kTopLevel);
    // The arrow of the new level lights up and the other layer comes up.
    if (Widget* arrow = seek("Image_arror_" + std::to_string(m_level))) {
        arrow->setScale(1.f);
        arrow->runAction(engine::Sequence::create(engine::ScaleTo::create(0.2f, 1.3f), engine::ScaleTo::create(0.2f, 1.f)));
    }
    m_playing = false;
    showLevel();
}
