/*
 * Runs a pick game in which the server decides what a pick brings. setData comes before enter(),
 * which builds the score panel and the meter from the total and the picks left. receiveMsg turns
 * an answer either into coins and a replacement sheep, after which the board takes touches again,
 * or into strikeGiant, which leads to the balance. Both ways finish in timers, so the game moves
 * on only while the window stays entered.
 */
#include "Classes/bonus/four/CWinGiantSheep.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/family/MiniGameKit.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/menu/CWinMeter.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
CWinGiantSheep* s_instance = nullptr;
// Shared by the sheep's return and the final balance, since a reply leads to only one of them.
const char* const kOutcomeKey = "sheep_outcome";
}  // namespace

CWinGiantSheep::CWinGiantSheep() : CFourBonusBoard("giant sheep", kPickCmd) {}

CWinGiantSheep* CWinGiantSheep::getSharedPtr() {
    if (!s_instance) s_instance = new CWinGiantSheep();
    return s_instance;
}
// Null until getSharedPtr has made the window, so asking here never creates it.
CWinGiantSheep* CWinGiantSheep::getInstanceIfMade() { return s_instance; }
void CWinGiantSheep::destroyInstance() { destroyBonusInstance(s_instance); }

void CWinGiantSheep::setData(int total, int selectNum) {
    m_total = total;
    m_picksLeft = selectNum;
}

// Null for a tag outside 0 to 5 and for a button the layout lacks, so callers must check.
Widget* CWinGiantSheep::getSheep(int tag) const {
    return tag >= 0 && tag < kSheep ? m_sheep[static_cast<size_t>(tag)] : nullptr;
}

void CWinGiantSheep::enter() {
    openBoard(kLayout);
    m_board = Helper::seekWidgetByName(m_root, "Panel_sheep");
    // Without the panel, the sheep are looked up from the root and the effects are placed there.
    if (!m_board) m_board = m_root;
    for (int tag = 0; tag < kSheep; ++tag) {
        Widget* sheep = Helper::seekWidgetByName(m_board, "Button_" + std::to_string(tag));
        m_sheep[static_cast<size_t>(tag)] = sheep;
        // A missing button leaves its slot null, so the other sheep keep the tags that match their
        // button numbers.
        if (!sheep) {
            engine::log("Giant sheep: no Button_%d", tag);
            continue;
        }
        addBoardItem(sheep, tag);
    }
    if (Widget* anim = Helper::seekWidgetByName(m_root, "Panel_anim")) {
        const std::string giant = "machine_four/res/anim/juren0610001/skeleton";
        CSpineAnimation* figure = CSpineAnimation::create(giant + ".json", giant + ".atlas", 1.f);
        figure->setName("sheep_giant");
        // The eaten sheep fly to (700, 450): the giant's mouth.
        figure->setPosition(700.f, 420.f);
        figure->setAnimation("animation", true);
        anim->addChild(figure);
    }
    putScorePanel();
    m_meter = CWinMeter::create();
    // The maximum is the picks left on entry: a game resumed with 2 left gets a meter of 2, not of
    // kStartPicks.
    m_meter->setMaxNumber(static_cast<char>(m_picksLeft));
    Widget* countAt = Helper::seekWidgetByName(m_root, "Panel_count");
    (countAt ? countAt : m_root)->addChild(m_meter);
}

void CWinGiantSheep::exit() {
    // Timers stop before the children go, because the pending callback holds a plain pointer to a
    // sheep. reset() also puts back 4 picks and a zero total, so values from setData last for one
    // showing only.
    stopBoard();
    unscheduleAllCallbacks();
    reset();
    removeAllChildren();
    m_board = nullptr;
    m_sheep.fill(nullptr);
    m_meter = nullptr;
    closeBoard();
}

void CWinGiantSheep::reset() {
    resetBoard();
    m_picksLeft = kStartPicks;
    m_total = 0;
    m_over = false;
}

void CWinGiantSheep::receiveMsg(char sheep, char picksLeft, bool end, int pickWin, int total) {
    // A reply that is not accepted leaves the total, the picks and the board as they were.
    if (!acceptReply("reply 42")) return;
    const int tag = repliedTag(sheep, "Giant sheep", "sheep");
    // Going through unsigned char keeps large counts positive where char is signed: the byte 200
    // stays 200 instead of becoming -56.
    m_picksLeft = static_cast<unsigned char>(picksLeft);
    m_total = total;
    if (m_meter) m_meter->setNumber(static_cast<char>(m_picksLeft));
    Widget* picked = getSheep(tag);
    // When the tag matches no sheep, the effects still play, at a fixed spot.
    const engine::Vec2 at = picked ? picked->getPosition() : engine::Vec2(700.f, 170.f);
    // The end shows no coins and leaves the score panel alone; m_total is already set for the
    // balance to show.
    if (end) {
        m_over = true;
        strikeGiant(at);
        return;
    }
    floatCoins(m_board, pickWin, at);
    if (m_scorePanel) m_scorePanel->setNumber(total);
    CAudioManager::sharedPtr()->playMachineFourFGSheepMie();
    if (picked) picked->setVisible(false);
    // The sheep flies up to the giant while another runs in to take its place.
    engine::Node* flying =
        minigame::putPicture(m_root, "machine_four/res/ui/giant_sheep/5.png", at, 8);
    flying->setName("sheep_eaten");
    // Spin, flight and shrinking run together for half a second, then RemoveSelf takes the picture
    // away so that none pile up.
    flying->runAction(engine::Sequence::create(
        engine::Spawn::create(engine::RotateBy::create(0.5f, 720.f), engine::MoveTo::create(0.5f, engine::Vec2(700.f, 450.f)),
                              engine::ScaleTo::create(0.5f, 0.5f)),
        engine::RemoveSelf::create()));
    // The runner comes in at the height of the picked sheep and arrives after kEatTime, when the
    // timer below shows the real button again.
    engine::Node* runner = minigame::putPicture(m_board, "machine_four/res/ui/giant_sheep/run.png",
                                                engine::Vec2(1400.f, at.y), 8);
    runner->setName("sheep_running");
    runner->runAction(engine::Sequence::create(engine::MoveTo::create(kEatTime, at), engine::RemoveSelf::create()));
    scheduleOnce(
        [this, picked](float) {
            if (picked) picked->setVisible(true);
            setBoardTouchable(true);
        },
        kEatTime, kOutcomeKey);
}

// The spear fades for one second, then the hit animations start, and the balance follows one
// second later: two seconds after the reply.
void CWinGiantSheep::strikeGiant(const engine::Vec2& at) {
    engine::Node* spear = minigame::putPicture(m_board, "machine_four/res/ui/odysseus_box/2.png", at, 8, 0.5f);
    spear->runAction(engine::FadeOut::create(1.f));
    CAudioManager::sharedPtr()->playMachineFourFGThunder();
    scheduleOnce(
        [this](float) {
            if (Widget* anim = Helper::seekWidgetByName(m_root, "Panel_anim")) {
                for (const char* file : {"machine_four/res/anim/kanjuren0610001/skeleton",
                                         "machine_four/res/anim/kanjurentexiao0610001/skeleton"}) {
                    const std::string f = file;
                    CSpineAnimation* hit = CSpineAnimation::create(f + ".json", f + ".atlas", 1.f);
                    hit->setPosition(1050.f, 250.f);
                    hit->setAnimation("animation", false);
                    anim->addChild(hit, 2);
                }
            }
            CAudioManager::sharedPtr()->playMachineFourFGHit();
            // Outside the panel check, so the game still finishes when the layout has no
            // Panel_anim.
            showBalanceAfter(1.f, kOutcomeKey);
        },
        1.f, "sheep_strike");
}
