/*
 * Runs a shooting bonus in two waves on top of CBonusBoard, as one shared instance. In the first
 * wave each accepted reply drops the pirate that was hit and lets another land there, until
 * m_selectNum reaches kMaleShots; then the points fade and the second wave appears. The first
 * reply in the second wave ends the bonus with a multiplier and the balance. m_selectNum,
 * m_femaleWave and m_ended hold this progress, and the delayed steps check them or are cancelled,
 * so that a late timer cannot revive a point.
 */
#include "Classes/bonus/CWinNavyAttackPirate.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/ui/menu/CWinScorePanel.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"

#include <string>
#include <vector>

using engine::ui::Widget;

namespace {
CWinNavyAttackPirate* s_instance = nullptr;
const char* const kWaveKey = "navy_female_wave";
const char* const kBalanceKey = "navy_balance";
// Each point has its own timer key, so its landing can be looked up or cancelled without touching
// the others.
std::string landKey(int point) { return "navy_land_" + std::to_string(point); }
}  // namespace

CWinNavyAttackPirate* CWinNavyAttackPirate::sharedPtr() {
    if (!s_instance) s_instance = new CWinNavyAttackPirate();
    return s_instance;
}

void CWinNavyAttackPirate::destroyInstance() {
    if (!s_instance) return;
    CWinNavyAttackPirate* instance = s_instance;
    // Cleared before the removal, so the accessor cannot return an instance that is going away.
    s_instance = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinNavyAttackPirate::CWinNavyAttackPirate() : CBonusBoard("navy attack", kPickCmd) {}

void CWinNavyAttackPirate::enter() {
    CAudioManager::sharedPtr()->setAudioScreenType(AUDIO_SCREEN_NONE);
    startBoard();
    buildLayout(kLayout, kRoot);
    // The running total starts from m_continueValue, so a continued bonus shows what was already
    // won.
    m_total = m_continueValue;
    // The widgets are numbered from 1 and the tags from 0: "point1" gets tag 0.
    for (int n = 0; n < kPoints; ++n) addBoardItem(seek(("point" + std::to_string(n + 1)).c_str()), n);
    m_scorePanel = addScorePanel(seek("Panel_score"), engine::Vec2(252.f, 634.f), m_total);
    // A bonus continued after the first wave goes straight to the second one.
    if (m_selectNum >= kMaleShots) {
        startFemaleWave();
    } else {
        for (int n = 0; n < kPoints; ++n) landMale(n);
    }
    executeEnterFinishCallFunc();
}

void CWinNavyAttackPirate::exit() {
    reset();
    restoreMachineAudio(AUDIO_SCREEN_MACHINE_FIRST);
    m_scorePanel = nullptr;
    stopBoard();
}

// Brings the shared instance back to its starting state, since the next bonus uses the same
// object.
void CWinNavyAttackPirate::reset() {
    m_selectNum = 0;
    m_total = 0;
    m_femaleWave = false;
    m_ended = false;
    resetBoard();
    CFreeGame::reset();
}

// Takes the point's current position as its landing place, so the point must be at rest: from y
// 390 it jumps to 590 and comes down to 390 in 0.3 seconds. The picture, opacity and touch are
// restored because a hit took them away.
void CWinNavyAttackPirate::landMale(int point) {
    auto* p = dynamic_cast<engine::ui::Button*>(getPoint(point));
    if (!p) return;
    p->loadTextureNormal(kMale);
    p->setOpacity(255);
    p->setVisible(true);
    p->setTouchEnabled(true);
    // Lands from above.
    const engine::Vec2 home = p->getPosition();
    p->setPositionY(home.y + 200.f);
    p->runAction(engine::MoveTo::create(0.3f, home));
}

// Handles the answer to a shot in one of three ways: a hit in the second wave ends the bonus, a
// hit before the last of the first wave brings a new pirate, and the last one starts the change of
// waves. A reply that acceptReply() turns down changes nothing.
void CWinNavyAttackPirate::receiveMessage(char point, char multiplier, int pickWin, char selectNum, int total) {
    if (!acceptReply("reply 18")) return;
    // If the reply names no existing point, the effects go to the point the player picked.
    if (!getPoint(point)) point = static_cast<char>(getPickedTag());
    CAudioManager::sharedPtr()->playMachineFirstPickShot();
    m_total = total;
    m_continueValue = total;
    Widget* p = getPoint(point);
    Widget* root = getRoot();
    // The effects are children of the root, so the point's centre is converted into the root's
    // coordinates; a fixed spot is used when either is missing.
    const engine::Vec2 at = p && root ? root->convertToNodeSpace(engine::ui::Helper::worldCenter(p))
                                      : engine::Vec2(700.f, 390.f);
    if (m_femaleWave) {
        // The bonus is over: nothing still to come makes a point live again.
        m_ended = true;
        unschedule(kWaveKey);
        for (int n = 0; n < kPoints; ++n) unschedule(landKey(n));
        setBoardTouchable(false);
        engine::Sprite* times = engine::Sprite::create("ui/navyAttackPirate/x" + std::to_string(multiplier) + ".png");
        times->setName("multiplier");
        times->setPosition(at.x + 95.f, at.y + 50.f);
        if (root) root->addChild(times, 20);
        if (m_scorePanel) m_scorePanel->setNumber(total);
        scheduleOnce([this](float) { showBalance(BALANCE_MACHINE_FIRST, m_total); }, kBalanceDelay, kBalanceKey);
        return;
    }
    // Read as unsigned, because char may be signed and a count above 127 would turn negative.
    m_selectNum = static_cast<uint8_t>(selectNum);
    // The pirate falls; coins at the point.
    if (p) {
        p->setTouchEnabled(false);
        // Tips over in 0.3 seconds, hides, and then turns upright while unseen, so the next pirate
        // lands straight.
        p->runAction(engine::Sequence::create(engine::RotateTo::create(0.3f, 90.f), engine::Hide::create(),
                                              engine::RotateTo::create(0.f, 0.f)));
    }
    floatCoins(root, pickWin, engine::Vec2(at.x + 65.f, at.y + 50.f));
    if (m_scorePanel) m_scorePanel->setNumber(total);
    if (m_selectNum < kMaleShots) {
        const int tag = point;
        // The landing waits 0.5 seconds, longer than the 0.3-second fall, so the two do not
        // overlap. The conditions are checked again when the timer fires, because the wave may
        // have changed by then.
        scheduleOnce(
            [this, tag](float) {
                if (!m_femaleWave && !m_ended && m_selectNum < kMaleShots) landMale(tag);
            },
            0.5f, landKey(tag));
        // A pirate still falling is not a target until it has landed again.
        setBoardTouchable(true);
        // A pending landing timer marks a point as down, the one just hit included, which is why
        // this loop comes after the timer is set. landMale() makes the point touchable again.
        for (int n = 0; n < kPoints; ++n)
            if (isScheduled(landKey(n)))
                if (Widget* down = getPoint(n)) down->setTouchEnabled(false);
        return;
    }
    // The male wave is beaten: it fades out, the females land; the fallen
    // do not land again (the server takes only females now).
    for (int n = 0; n < kPoints; ++n) unschedule(landKey(n));
    setBoardTouchable(false);
    // The fade takes 1 second and the next wave starts after 1.7, so the points are gone before
    // the pictures change.
    for (int n = 0; n < kPoints; ++n)
        if (Widget* other = getPoint(n)) other->runAction(engine::FadeOut::create(1.f));
    scheduleOnce([this](float) { startFemaleWave(); }, 1.7f, kWaveKey);
}

// Offers nothing to pick once the bonus has ended, matching the check in onClick().
std::vector<CBonusPickable::Item> CWinNavyAttackPirate::getPickableItems() const {
    if (m_ended) return {};
    return CBonusBoard::getPickableItems();
}

void CWinNavyAttackPirate::onClick(engine::Ref* sender, Widget::TouchEventType type) {
    if (m_ended) return;
    CBonusBoard::onClick(sender, type);
}

// Sets up the second wave, either after the fade or directly on entering. Points below kMaleShots
// are hidden and switched off, and the remaining ones become the targets.
void CWinNavyAttackPirate::startFemaleWave() {
    if (m_ended) return;
    m_femaleWave = true;
    // Registered before the loop, because Armature::create() below looks the armature up by name.
    engine::ArmatureDataManager::getInstance().addArmatureFileInfo(
        "anim/freeGameFirst/nvdaodi0408001/nvdaodi0408001.ExportJson");
    for (int n = 0; n < kPoints; ++n) {
        auto* p = dynamic_cast<engine::ui::Button*>(getPoint(n));
        if (!p) continue;
        // A fall or fade cut off here could leave the point tilted or transparent, so the rotation
        // is reset now and the opacity further down.
        p->stopAllActions();
        p->setRotation(0.f);
        if (n < kMaleShots) {
            p->setVisible(false);
            p->setTouchEnabled(false);
            continue;
        }
        p->loadTextureNormal(kFemale);
        p->setOpacity(255);
        p->setVisible(true);
        p->setTouchEnabled(true);
        if (auto* shadow = dynamic_cast<engine::ui::ImageView*>(p->seekByName("shadow" + std::to_string(n + 1))))
            shadow->loadTexture(kFemaleShadow);
        // The name check keeps a point that already has its figure from getting a second one.
        if (!p->getChildByName("female")) {
            engine::Armature* female = engine::Armature::create("nvdaodi0408001");
            female->setName("female");
            // A picture widget places its children from its anchor point.
            female->setPosition(0.f, 0.f);
            female->getAnimation()->playWithIndex(0);
            p->addChild(female);
        }
    }
}
