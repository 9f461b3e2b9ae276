/*
 * Runs a board of buttons beside a ladder of pictures, of which one is shown at a time. On
 * re-entry setData has to come before enter, which restores the total and the spent buttons from
 * it and then asks the server for the bet. Each accepted reply goes through parseMsg, which
 * updates the total and the ladder and then either marks the button spent and frees the board, or
 * ends the game with the balance window. exit clears all of this state, the earlier picks
 * included, because the shared instance is used again.
 */
#include "Classes/bonus/third/CWinGoddessOrdeal.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinGoddessOrdeal* s_instance = nullptr;
const char* const kBalanceKey = "ordeal_balance";
}  // namespace

CWinGoddessOrdeal* CWinGoddessOrdeal::getSharedPtr() {
    if (!s_instance) s_instance = new CWinGoddessOrdeal();
    return s_instance;
}

// Does not create the instance, so the result is null before the first getSharedPtr.
CWinGoddessOrdeal* CWinGoddessOrdeal::getInstanceIfMade() { return s_instance; }

void CWinGoddessOrdeal::destroyInstance() { destroyBonusInstance(s_instance); }

CWinGoddessOrdeal::CWinGoddessOrdeal() : CThirdBonusBoard("goddess ordeal", kPickCmd) {}

// Slots 0 to 4 give pictures 105 to 109, and slots from 5 on start again at 100: slot 7 gives 102.
int CWinGoddessOrdeal::ladderPicture(int slot) { return slot < 5 ? 105 + slot : 100 + (slot - 5); }

void CWinGoddessOrdeal::setData(int total, const std::vector<uint8_t>& selected) {
    m_continueValue = total;
    m_selected = selected;
}

void CWinGoddessOrdeal::enter() {
    m_total = m_continueValue;
    openBoard(kLayoutSuffix);

    Widget* buttonPanel = Helper::seekWidgetByName(m_root, "Panel_btn");
    for (int tag = 0; tag < kButtons; ++tag) {
        auto* button = dynamic_cast<engine::ui::Button*>(
            Helper::seekWidgetByName(buttonPanel ? buttonPanel : m_root, "Button_" + std::to_string(tag)));
        // A button absent from the layout is stored as null, and getButton then reports it as null
        // to markSpent and parseMsg.
        m_buttons[static_cast<size_t>(tag)] = button;
        if (!button) {
            engine::log("Goddess ordeal: no Button_%d", tag);
            continue;
        }
        addBoardItem(button, tag);
    }
    // Taken on an earlier visit: a spent face and no touch.
    for (size_t i = 0; i < m_selected.size() && i < kButtons; ++i)
        if (m_selected[i] != 0)
            markSpent(static_cast<int>(i), m_selected[i] > 5 ? "/res/ui/goddessOrdeal/3.png" : "/res/ui/goddessOrdeal/2.png");

    m_ladderPanel = Helper::seekWidgetByName(m_root, "Panel_ladder");
    engine::Node* ladderParent = m_ladderPanel ? static_cast<engine::Node*>(m_ladderPanel) : m_root;
    for (int slot = 0; slot < kLevels; ++slot) {
        const std::string file =
            minigame::thirdPath("/res/ui/goddessOrdeal/" + std::to_string(ladderPicture(slot)) + ".png");
        // Slots are stacked 69 units apart from the bottom up: slot 0 at y 46, slot 3 at 46 + 207
        // = 253.
        engine::Node* picture = minigame::putPicture(ladderParent, file, engine::Vec2(108.f, 46.f + 69.f * slot), 3);
        // The name carries the picture number, not the slot, so slot 0 is "ladder_105".
        picture->setName("ladder_" + std::to_string(ladderPicture(slot)));
        picture->setVisible(false);
        m_ladder[static_cast<size_t>(slot)] = picture;
    }
    showSlot(0, false);

    m_scorePanel = addScorePanelIn(m_root, m_total, engine::Vec2(700.f, 670.f));

    // The bet the ordeal's prizes are counted in.
    CMessage request;
    // The answer arrives later through parseBetMsg, so the board is already usable without it.
    request.setCmdId(kBetCmd);
    CMessageSend::sharedMessageSend()->sendMsg(request);
    executeEnterFinishCallFunc();
}

void CWinGoddessOrdeal::exit() {
    stopBoard();
    // Cancels a balance window still pending from a win; it reads m_total when it fires, and reset
    // is about to zero that.
    unscheduleAllCallbacks();
    reset();
    removeAllChildren();
    m_ladderPanel = nullptr;
    closeBoard();
    m_scorePanel = nullptr;
    // These are plain pointers to children that have just been removed, so they must not outlive
    // this call.
    m_buttons.fill(nullptr);
    m_ladder.fill(nullptr);
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_MACHINE_THIRD);
}

void CWinGoddessOrdeal::reset() {
    CFreeGame::reset();
    resetBoard();
    m_selected.clear();
    m_spent.fill(nullptr);
    m_shownSlot = 0;
    m_bet = 0;
    m_total = 0;
    m_over = false;
}

// This getter and the two below return null for an index out of range as well as for an empty
// place, so callers need only one test.
engine::Node* CWinGoddessOrdeal::getSpentPicture(int tag) const {
    return tag >= 0 && tag < kButtons ? m_spent[static_cast<size_t>(tag)] : nullptr;
}

engine::ui::Button* CWinGoddessOrdeal::getButton(int tag) const {
    return tag >= 0 && tag < kButtons ? m_buttons[static_cast<size_t>(tag)] : nullptr;
}

engine::Node* CWinGoddessOrdeal::getLadderPicture(int slot) const {
    return slot >= 0 && slot < kLevels ? m_ladder[static_cast<size_t>(slot)] : nullptr;
}

// The slot must lie between 0 and kLevels - 1, as it indexes the ladder directly; enter passes 0
// and parseMsg a remainder.
void CWinGoddessOrdeal::showSlot(int slot, bool pop) {
    m_shownSlot = slot;
    for (int k = 0; k < kLevels; ++k) {
        engine::Node* picture = m_ladder[static_cast<size_t>(k)];
        if (!picture) continue;
        // A pop still running would go on changing the scale, so it is stopped before the scale is
        // put back to 1.
        picture->stopAllActions();
        picture->setScale(1.f);
        picture->setVisible(k == slot);
    }
    engine::Node* shown = m_ladder[static_cast<size_t>(slot)];
    if (pop && shown) {
        // The picture starts at sixteen times its size and drops to normal within a tenth of a
        // second.
        shown->setScale(16.f);
        shown->runAction(engine::ScaleTo::create(0.1f, 1.f));
    }
}

// A spent button leaves the board; its spent face stands in its place.
void CWinGoddessOrdeal::markSpent(int tag, const char* picture) {
    engine::ui::Button* b = getButton(tag);
    // A button that already has its spent face is left alone, so a second call cannot stack
    // another face on it.
    if (!b || m_spent[static_cast<size_t>(tag)]) return;
    takeBoardItem(tag);
    // The spent face takes the button's room (its own size when the picture is there).
    auto* face = engine::ui::ImageView::create();
    face->setContentSize(b->getContentSize());
    face->loadTexture(minigame::thirdPath(picture));
    face->setPosition(b->getPosition());
    face->setName("spent_" + std::to_string(tag));
    // Same parent, position and depth as the button, so the face lands exactly where the button
    // stands.
    b->getParent()->addChild(face, b->getLocalZOrder());
    m_spent[static_cast<size_t>(tag)] = face;
}

void CWinGoddessOrdeal::parseMsg(char kind, char button, char level, int total) {
    if (!acceptReply("reply 35")) return;
    const int tag = repliedTag(button, "Goddess ordeal", "button");
    m_total = total;
    m_continueValue = total;
    if (m_scorePanel) m_scorePanel->setNumber(total);
    // The cast keeps the remainder from going negative where char is signed: a level byte of 255
    // counts as 255, not -1.
    showSlot(static_cast<unsigned char>(level) % kLevels, true);
    engine::ui::Button* picked = getButton(tag);
    // Without a button the outcome is still shown, at a fixed point on the root.
    const engine::Vec2 at = picked ? picked->getPosition() : engine::Vec2(700.f, 390.f);
    engine::Node* board = picked && picked->getParent() ? picked->getParent() : m_root;
    // A win returns early and skips unblock and setBoardTouchable, so no further pick can be made
    // during the second before the balance opens.
    if (kind == kWinKind) {
        m_over = true;
        takeBoardItem(tag);
        minigame::putPicture(board, minigame::thirdPath("/res/ui/goddessOrdeal/4.png"), at, 6)->setName("ordeal_win");
        CAudioManager::sharedPtr()->playMachineThirdOrdealWin();
        scheduleOnce([this](float) { showBalance(BALANCE_MACHINE_THIRD, m_total); }, 1.f, kBalanceKey);
        return;
    }
    // The same two faces enter uses: 2.png for kind 0, 3.png for other kinds that are not the win.
    markSpent(tag, kind == 0 ? "/res/ui/goddessOrdeal/2.png" : "/res/ui/goddessOrdeal/3.png");
    const std::string star = minigame::thirdPath("/res/anim/goddessOrdeal/star/skeleton");
    CSpineAnimation* effect = CSpineAnimation::create(star + ".json", star + ".atlas", 1.f);
    effect->setName("ordeal_star");
    effect->setPosition(at);
    effect->setAnimation("animation", false);
    effect->setAnimationCompleteRemove();
    board->addChild(effect, 7);
    // The board is freed at once, without waiting for the star, which removes itself when its
    // animation ends.
    unblock();
    setBoardTouchable(true);
}

void CWinGoddessOrdeal::parseBetMsg(int bet) {
    // The answer to the request made in enter can come after the window has closed, when m_root is
    // already null.
    if (!isRunning()) {
        engine::log("Goddess ordeal: reply 36 while not on screen, ignored");
        return;
    }
    m_bet = bet;
    if (auto* label = dynamic_cast<engine::ui::TextBMFont*>(Helper::seekWidgetByName(m_root, "BitmapLabel_bet")))
        label->setString(std::to_string(bet));
}
