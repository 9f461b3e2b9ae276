/*
 * Lays out three rows of cups, sends the player's picks and lets the witch react to each reply.
 * Coins are paid at once and the board stays open, whereas the end and the wheel set m_reacting,
 * which blocks clicks until the witch's animation is over. witchAnimFinish then opens the balance
 * window or the wheel, a side bonus that hands its total back through witchMagicCallBack. setData
 * has to come before enter(), which builds the cups, the score and a pending wheel from it.
 */
#include "Classes/bonus/second/CWinSeaWitchRoom.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/second/CWinWitchMagic.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "Classes/slots/CSpineAnimation.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"

using engine::ui::Widget;

namespace {
CWinSeaWitchRoom* s_CWinSeaWitchRoom = nullptr;
// Cups per row from the top; rows at these heights.
constexpr int kRowFirst[] = {0, 6, 13};
// kRowFirst is the running sum of these counts: 0, then 6, then 6 + 7 = 13, which gives tags 0 to
// 19. The three arrays have to change together.
constexpr int kRowCount[] = {6, 7, 7};
constexpr float kRowY[] = {345.f, 215.f, 80.f};
}  // namespace

CWinSeaWitchRoom* CWinSeaWitchRoom::sharedWinSeaWitchRoom() {
    if (!s_CWinSeaWitchRoom) s_CWinSeaWitchRoom = new CWinSeaWitchRoom();
    return s_CWinSeaWitchRoom;
}

void CWinSeaWitchRoom::destroyInstance() {
    if (!s_CWinSeaWitchRoom) return;
    CWinSeaWitchRoom* instance = s_CWinSeaWitchRoom;
    s_CWinSeaWitchRoom = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinSeaWitchRoom::CWinSeaWitchRoom() : CSecondBonusWindow("sea witch room", kPickCmd) {}

void CWinSeaWitchRoom::setData(int total, const std::vector<uint8_t>& selected, const std::vector<uint8_t>& chips,
                               bool isWheel) {
    m_total = total;
    m_selected = selected;
    m_chips = chips;
    m_openWheel = isWheel;
}

void CWinSeaWitchRoom::reset() {
    m_total = 0;
    m_lastKind = 0;
    m_lastPickWin = 0;
    m_lastCup = -1;
    m_selected.clear();
    m_chips.clear();
    m_openWheel = false;
    m_reacting = false;
}

// A cup is live while it is both shown and open to touches; a tag without a cup counts as not
// live.
bool CWinSeaWitchRoom::isCupLive(int tag) const {
    Widget* cup = getCup(tag);
    return cup && cup->isVisible() && cup->isTouchEnabled();
}

void CWinSeaWitchRoom::enter() {
    CAudioManager::sharedPtr()->playMachineSecondMiniGameAppear();
    buildLayout(kLayout, "Panel_20");
    initUI();
    engine::log("Sea witch room: total %d, wheel %s", m_total, m_openWheel ? "pending" : "no");
    // The wheel was turning when the player left: it comes back first.
    if (m_openWheel) openWheel();
}

void CWinSeaWitchRoom::initUI() {
    Widget* witch = seek("Panel_witch");
    engine::Node* witchParent = witch ? static_cast<engine::Node*>(witch) : m_root;
    const std::string a = kAngryWitch;
    m_angryWitch = CSpineAnimation::create(a + ".json", a + ".atlas", 1.f);
    m_angryWitch->setName("witch_angry");
    m_angryWitch->setPosition(180.f, 0.f);
    // Both witches are made once and share one place. The laughing one greets the player, and
    // receiveMessage later shows one and hides the other.
    m_angryWitch->setVisible(false);
    witchParent->addChild(m_angryWitch);
    const std::string l = kLaughWitch;
    m_laughWitch = CSpineAnimation::create(l + ".json", l + ".atlas", 1.f);
    m_laughWitch->setName("witch_laugh");
    m_laughWitch->setPosition(180.f, 0.f);
    m_laughWitch->setAnimation("animation", false);
    witchParent->addChild(m_laughWitch);

    // Cups at screen positions: the panels move back by the root's offset.
    Widget* cups = seek("Panel_cup");
    Widget* selected = seek("Panel_selected");
    if (cups) cups->setPositionX(-m_offset);
    if (selected) selected->setPositionX(-m_offset);
    const int width = CGameCamera::sharedGameCamera()->getDesignWidth();
    // The division drops the fraction, so a width of 1280 gives a step of 182. The long rows then
    // run from 91 to 1183 and the short one from 182 to 1092, each of its cups midway between two
    // of the row below.
    const float step = static_cast<float>(width / 7);
    for (int row = 0; row < 3; ++row) {
        // A short row is centred between the long ones.
        const float first = kRowCount[row] == 7 ? step / 2.f : step;
        for (int k = 0; k < kRowCount[row]; ++k) {
            // The tag runs on from row to row: the third cup of the middle row is 6 + 2 = 8.
            const int tag = kRowFirst[row] + k;
            auto* cup = engine::ui::Button::create(kCupTexture);
            cup->setName("cup_" + std::to_string(tag));
            cup->setPosition(first + static_cast<float>(k) * step, kRowY[row]);
            (cups ? static_cast<engine::Node*>(cups) : m_root)->addChild(cup);
            addBoardItem(cup, tag);
        }
    }
    // Cups already taken stay taken; the staff cup shows the staff.
    for (size_t i = 0; i < m_selected.size() && i < static_cast<size_t>(kCupCount); ++i) {
        // Zero means untouched. Any other value takes the cup away, but only the staff mark also
        // puts a picture in its place.
        if (m_selected[i] == 0) continue;
        takeBoardItem(static_cast<int>(i));
        if (m_selected[i] == kStaffMark) markAt(static_cast<int>(i), kStaff);
    }
    addScorePanelTo("Panel_score", m_total);
}

void CWinSeaWitchRoom::exit() {
    leaveAudio();
    // The witches go with the layout; with null pointers a later call skips them instead of using
    // old nodes.
    m_angryWitch = nullptr;
    m_laughWitch = nullptr;
    reset();
    tearDown();
}

void CWinSeaWitchRoom::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    // The witch's reaction to the staff or the end plays out first.
    if (m_reacting) return;
    CBonusBoard::onClick(sender, type);
    if (isWaitingForReply()) m_lastCup = getPickedTag();
}

void CWinSeaWitchRoom::markAt(int cup, const char* picture) {
    Widget* c = getCup(cup);
    Widget* selected = seek("Panel_selected");
    if (!c || !selected) return;
    engine::Sprite* mark = engine::Sprite::create(picture);
    mark->setName("mark_" + std::to_string(cup));
    // The cup's position can be used unchanged in the other panel because initUI moved both panels
    // to the same x.
    mark->setPosition(c->getPosition());
    selected->addChild(mark);
}

void CWinSeaWitchRoom::receiveMessage(char cup, char kind, int pickWin, int total) {
    if (!acceptReply("reply 21")) return;
    int tag = static_cast<unsigned char>(cup);
    // The byte is read as unsigned, so a value such as 255 ends up here too and is replaced by the
    // cup the player picked.
    if (tag >= kCupCount) {
        engine::log("Sea witch room: reply names cup %d, the pick was cup %d", tag, m_lastCup);
        tag = m_lastCup;
    }
    m_lastKind = kind;
    m_lastPickWin = pickWin;
    m_total = total;
    engine::log("Sea witch room: cup %d kind %d win %d total %d", tag, kind, pickWin, total);
    Widget* c = getCup(tag);
    takeBoardItem(tag);
    if (c) {
        if (Widget* panel = seek("Panel_cup")) {
            const std::string b = kBurst;
            CSpineAnimation* burst = CSpineAnimation::create(b + ".json", b + ".atlas", 1.f);
            burst->setPosition(c->getPosition());
            burst->setAnimation("animation", false);
            burst->setAnimationCompleteRemove(0.f);
            panel->addChild(burst, 10);
        }
    }
    // Only the end and the wheel are tested for; any other kind is paid as coins.
    if (kind == KIND_END) {
        markAt(tag, kPiece);
    } else if (kind == KIND_WHEEL) {
        markAt(tag, kStaff);
        CAudioManager::sharedPtr()->playMachineSecondShowIcon();
    } else {
        if (c) floatCoins(seek("Panel_selected"), pickWin, engine::Vec2(c->getPositionX() - 12.f, c->getPositionY()));
        CAudioManager::sharedPtr()->playMachineSecondShowMoney();
        setScore(total);
        // After coins the next cup can be picked at once, while the witch is still moving.
        setBoardTouchable(true);
    }
    // The witch laughs at the end and is angry at every other pick.
    m_reacting = kind == KIND_END || kind == KIND_WHEEL;
    CSpineAnimation* shown = kind == KIND_END ? m_laughWitch : m_angryWitch;
    CSpineAnimation* hidden = kind == KIND_END ? m_angryWitch : m_laughWitch;
    if (hidden) hidden->setVisible(false);
    if (shown) {
        shown->setVisible(true);
        shown->setAnimation("animation", false);
        shown->addCompleteCallFuncN(this, &CWinSeaWitchRoom::witchAnimFinish);
    } else {
        // Without an animation nothing would report its end, so the outcome is settled directly;
        // otherwise the end or the wheel would never follow.
        witchAnimFinish(nullptr);
    }
    if (kind == KIND_END)
        CAudioManager::sharedPtr()->playMachineSecondWitchLaugh();
    else
        CAudioManager::sharedPtr()->playMachineSecondWitchAngry();
}

void CWinSeaWitchRoom::witchAnimFinish(engine::Node*) {
    // After coins m_reacting is false, so the end of that animation changes nothing. Clearing the
    // flag next makes each outcome act only once.
    if (!m_reacting) return;
    m_reacting = false;
    if (m_lastKind == KIND_END) {
        showBalance(m_total);
    } else if (m_lastKind == KIND_WHEEL) {
        openWheel();
        // The cups open again even when the wheel could not be shown, since openWheel only logs
        // that; the room can then go on.
        setBoardTouchable(true);
    }
}

void CWinSeaWitchRoom::openWheel() {
    if (!openSideBonus(this, CWinWitchMagic::sharedWinWitchMagic(), m_total, &CWinSeaWitchRoom::witchMagicCallBack))
        engine::log("Sea witch room: no screen to open the wheel on");
}

void CWinSeaWitchRoom::witchMagicCallBack(engine::Ref* value) {
    // The call gets the address of m_total, so the score is redrawn from the member afterwards;
    // when it returns false the score stays as it was.
    if (!continueValue(this, value, &m_total, "sea witch room")) return;
    setScore(m_total);
}
