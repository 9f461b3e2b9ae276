/*
 * Runs the bottle wheel from the press of the spin button to the hand-back of its total.
 * sendPick() asks the server for a spin; receiveMsg() keeps the answer, fills the roulette labels
 * and starts update(), which walks the highlight over the bottles and then steps the roulette down
 * to the server's label. Both stops and the total come from the reply, and the animation only
 * leads up to them. stop() schedules quit(), which takes the window off its parent, and exit()
 * puts the counters back because the shared instance is used again.
 */
#include "Classes/bonus/CWinRotateBottle.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/ui/menu/CWinBet.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/base/Log.h"
#include "engine/media/Armature.h"
#include "engine/ui/Text.h"

using engine::ui::Widget;

namespace {
CWinRotateBottle* s_instance = nullptr;
const char* const kQuitKey = "rotate_bottle_quit";
}  // namespace

// The row is the bottle less one and the column the label less one, so bottle 2 with label 3 shows
// 9000. These numbers are only written on the labels; the total comes with the reply.
const std::array<std::array<int, 8>, 4> CWinRotateBottle::kValues = {{
    {18000, 15000, 12000, 9000, 7500, 6000, 4500, 3000},
    {15000, 12000, 9000, 7500, 6000, 4500, 3000, 1500},
    {9750, 6000, 3750, 3000, 2250, 1500, 750, 500},
    {13500, 10500, 7500, 6000, 4500, 3000, 1500, 750},
}};

CWinRotateBottle* CWinRotateBottle::sharedPtr() {
    if (!s_instance) s_instance = new CWinRotateBottle();
    return s_instance;
}

void CWinRotateBottle::destroyInstance() {
    if (!s_instance) return;
    CWinRotateBottle* instance = s_instance;
    // Cleared before the removal, so a sharedPtr() call made while the window leaves gets a new
    // instance and not the one being released.
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinRotateBottle::CWinRotateBottle() : CBonusBoard("rotate bottle", kSpinCmd) {}

void CWinRotateBottle::enter() {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    startBoard();
    buildLayout(kLayout, kRoot);
    m_scorePanel = addScorePanel(seek("Panel_score"), engine::Vec2(700.f, 634.f), m_continueValue);
    if (Widget* rotate = seek("Image_rotate")) {
        // The reference taken here keeps the highlight alive once it has left the layout; update()
        // then hangs it on one bottle after another.
        m_highlight = rotate;
        rotate->removeFromParent();
        if (Widget* roulette = rotate->seekByName("Panel_rotate")) roulette->setVisible(false);
    }
    if (Widget* spin = seek("Button_spin")) {
        addBoardItem(spin, 0);
        // Loaded before create(), which looks the armature up by name; exit() unloads the same
        // file.
        engine::ArmatureDataManager::getInstance().addArmatureFileInfo(kArmatureFile);
        engine::Armature* turn = engine::Armature::create("anniuzhuan");
        turn->setName("anniuzhuan");
        turn->setPosition(5.f, 5.f);
        turn->getAnimation()->playWithIndex(0);
        spin->addChild(turn);
    }
    m_betDisplay = CWinBet::create();
    m_betDisplay->setPosition(100.f, 640.f);
    m_betDisplay->setVisible(false);
    if (getRoot()) getRoot()->addChild(m_betDisplay, 5);
}

void CWinRotateBottle::sendPick(int) {
    CMessage request;
    request.setCmdId(kSpinCmd);
    CMessageSend::sharedMessageSend()->sendMsg(request);
    if (Widget* spin = getBoardItem(0)) spin->removeChildByName("anniuzhuan");
}

void CWinRotateBottle::exit() {
    // The board gets the wheel's total first.
    executeCallFunc();
    reset();
    if (m_highlight) m_highlight->removeFromParent();
    m_highlight = nullptr;
    m_scorePanel = nullptr;
    m_betDisplay = nullptr;
    stopBoard();
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    engine::ArmatureDataManager::getInstance().removeArmatureFileInfo(kArmatureFile);
}

void CWinRotateBottle::reset() {
    m_cursor = 0;
    m_shownLabel = 1;
    m_stopIndex = 0;
    m_rouletteIndex = 0;
    m_frameCounter = 1;
    m_stepInterval = 1;
    m_stepCounter = 1;
    m_rouletteRunning = 0;
    m_stopped = false;
    resetBoard();
    CFreeGame::reset();
}

void CWinRotateBottle::receiveMsg(char stopIndex, char rouletteIndex, short bet, int total) {
    if (!acceptReply("reply 15")) return;
    // As uint8_t a negative char turns large, so -1 becomes 255 and the range check below refuses
    // it.
    m_stopIndex = static_cast<uint8_t>(stopIndex);
    m_rouletteIndex = static_cast<uint8_t>(rouletteIndex);
    // Stored before the range check, because stop() shows this value on both paths.
    m_continueValue = total;
    if (m_betDisplay) m_betDisplay->setBet(bet);
    if (m_stopIndex < 1 || m_stopIndex > 4 || m_rouletteIndex < 1 || m_rouletteIndex > 8) {
        // No bottle or label to stop on: the total stands without the walk.
        engine::log("Bonus rotate bottle: stop %d label %d out of range, total %d shown", m_stopIndex,
                    m_rouletteIndex, total);
        stop();
        return;
    }
    Widget* roulette = m_highlight ? m_highlight->seekByName("Panel_rotate") : nullptr;
    for (int k = 1; k <= 8; ++k)
        setRotateLabel(roulette, static_cast<char>(k), kValues[m_stopIndex - 1][static_cast<size_t>(k - 1)]);
    m_rouletteRunning = 0;
    scheduleUpdate();
}

// std::to_string() takes label as an int, so label 3 gives AtlasLabel_3 and AtlasLabel_show_3.
// Both get the same text, and a missing widget or one of another type is skipped.
void CWinRotateBottle::setRotateLabel(Widget* rotate, char label, int value) {
    if (!rotate) return;
    const std::string text = std::to_string(value);
    for (const std::string name : {"AtlasLabel_", "AtlasLabel_show_"})
        if (auto* atlas = dynamic_cast<engine::ui::TextAtlas*>(rotate->seekByName(name + std::to_string(label))))
            atlas->setString(text);
}

void CWinRotateBottle::setRotateShow(char label) {
    Widget* roulette = m_highlight ? m_highlight->seekByName("Panel_rotate") : nullptr;
    if (roulette)
        for (int k = 1; k <= 8; ++k)
            if (Widget* show = roulette->seekByName("AtlasLabel_show_" + std::to_string(k))) show->setVisible(k == label);
    if (m_betDisplay) m_betDisplay->setVisible(true);
}

// Two phases share one frame counter that starts at 1. The highlight moves every 10 frames,
// reaching bottle 1 at frame 10. It may stop from frame 140 on, where it is on bottle 2; bottles
// 3, 4 and 1 follow at 150, 160 and 170.
void CWinRotateBottle::update(float) {
    if (m_stopped) return;
    if (m_frameCounter % 10 == 0 && !m_rouletteRunning && m_highlight) {
        m_highlight->removeFromParent();
        m_cursor = static_cast<uint8_t>(m_cursor + 1 > 4 ? 1 : m_cursor + 1);
        if (Widget* bottle = seek(("Image_select_" + std::to_string(m_cursor)).c_str())) {
            // On the bottle: a picture widget places children from its anchor point.
            m_highlight->setPosition(0.f, 0.f);
            bottle->addChild(m_highlight.get(), 5);
        }
        if (m_frameCounter > 130 && m_cursor == m_stopIndex) {
            if (Widget* roulette = m_highlight->seekByName("Panel_rotate")) roulette->setVisible(true);
            setRotateShow(static_cast<char>(m_shownLabel));
            CAudioManager::sharedPtr()->playMachineFirstBottleRoulette();
            m_rouletteRunning = 1;
        }
        CAudioManager::sharedPtr()->playMachineFirstBottleTurn();
    }
    // The first step falls in the same frame that starts the roulette, so label 1 gives way to 8
    // at once. The interval starts at 1 and only grows, so the modulo never divides by zero.
    if (m_rouletteRunning && m_frameCounter % m_stepInterval == 0) {
        m_shownLabel = static_cast<uint8_t>(m_shownLabel - 1 == 0 ? 8 : m_shownLabel - 1);
        setRotateShow(static_cast<char>(m_shownLabel));
        if (m_stepCounter % 10 == 0) ++m_stepInterval;
        ++m_stepCounter;
        // The interval reaches 8 on step 70, where label 3 is showing. A server label of 3 stops
        // right there, while label 4 comes last, on step 77.
        if (m_stepInterval > 7 && m_shownLabel == m_rouletteIndex) {
            stop();
            return;
        }
    }
    ++m_frameCounter;
}

void CWinRotateBottle::stop() {
    m_stopped = true;
    if (m_scorePanel) m_scorePanel->setNumber(m_continueValue);
    scheduleOnce([this](float dt) { quit(dt); }, kQuitDelay, kQuitKey);
    unscheduleUpdate();
}

void CWinRotateBottle::quit(float) {
    if (getParent()) removeFromParent();
}
